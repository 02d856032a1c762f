#!/usr/bin/env python3
"""Writes the selector's grammar files from the rule tables of the design text.

Usage: transcribe.py DESIGN_TEXT OUT_DIR

The grammar files are the readable source of the selector; this script only
saves hand work and typos when rule tables are added. crosscheck.py reads the
same text a second, independent way and compares the result.
"""
import re
import sys

# Which file holds which rule numbers. A family may own several ranges.
FAMILIES = [
    ("gen18-main", [(1, 177)]),
    ("gen18-assign", [(178, 464)]),
    ("gen18-arithmetic8", [(465, 756)]),
    ("gen18-arithmetic16", [(757, 1169)]),
    ("gen18-arithmetic32", [(1170, 1454)]),
    ("gen18-branch", [(1455, 1536)]),
    ("gen18-conditional8", [(1537, 1653)]),
    ("gen18-conditional16", [(1654, 1978)]),
    ("gen18-conditional24", [(1979, 2164)]),
    ("gen18-conditional32", [(2165, 2368)]),
    ("gen18-pointers", [(2369, 2455), (3665, 3821)]),
    ("gen18-arith-assign8", [(2456, 2676)]),
    ("gen18-arith-assign16", [(2677, 2874)]),
    ("gen18-shift8", [(2875, 2981)]),
    ("gen18-shift16", [(2982, 3537)]),
    ("gen18-shift32", [(3538, 3664)]),
    ("gen18-call", [(3822, 3906)]),
    ("gen18-bitfields", [(3907, 4088)]),
    ("gen18-bitmasks", [(4089, 4109)]),
    ("gen18-mlib8", [(4110, 4159)]),
    ("gen18-mlib16", [(4160, 4207)]),
    ("gen18-mlib24", [(4208, 4253)]),
    ("gen18-mlib32", [(4254, 4373)]),
]

rules = {}  # number -> (lhs, pattern, cost)


def fail(msg):
    sys.exit("transcribe: " + msg)


def add(num, lhs, pattern, cost):
    lhs = lhs.strip().strip("`")
    pattern = pattern.replace("`", "").replace(" ", "")
    if num in rules and rules[num] != (lhs, pattern, cost):
        fail("rule %d given twice differently: %s / %s" % (num, rules[num], (lhs, pattern, cost)))
    rules[num] = (lhs, pattern, cost)


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def section(text, title):
    """The text under the heading that ends in ': TITLE', up to the next heading."""
    start = re.search(r"\n# [^\n]*: " + re.escape(title) + r"\n", text).start()
    end = text.find("\n# ", start + 1)
    return text[start:end]


def nums(s):
    """'2923-2924' or '576, 578' or '2902' -> list of ints (a '-' entry is None)."""
    out = []
    for part in s.split(","):
        part = part.strip()
        if part == "-":
            out.append(None)
        elif re.fullmatch(r"\d+-\d+", part):
            a, b = map(int, part.split("-"))
            out.extend(range(a, b + 1))
        else:
            out.append(int(part))
    return out


# ---- costs -------------------------------------------------------------

def cond(test, yes, no):
    return "{ %s ? %s : %s }" % (test, yes, no)


def parse_cost(text, count_acc="rcnst8(p)"):
    """One cost cell whose value does not vary along a run."""
    t = text.strip()
    m = re.fullmatch(r"(\d+)( \(the whole total\))?", t)
    if m:
        return int(m.group(1))
    table = [
        (r"(\d+) if the count is (\d+), otherwise (\d+)", lambda g: cond("%s == %s" % (count_acc, g[1]), g[0], g[2])),
        (r"(\d+) if the 16-bit value of the left constant is 1, otherwise (\d+)", lambda g: cond("lcnst16(p) == 1", g[0], g[1])),
        (r"(\d+) if the low byte of the `I_CNST16` count is (\d+), otherwise (\d+)", lambda g: cond("rcnst8(p) == %s" % g[1], g[0], g[2])),
        (r"(\d+) if the node's width is 1, otherwise (\d+)", lambda g: cond("bit_size(p) == 1", g[0], g[1])),
        (r"(\d+) if the switch has exactly one case, otherwise (\d+)", lambda g: cond("one_case(p)", g[0], g[1])),
        (r"(\d+) if the named symbol's `data.var.offset` is 0 or more, otherwise (\d+)", lambda g: cond("sym_offset(p) >= 0", g[0], g[1])),
        (r"(\d+) if the right kid's constant byte is (0x[0-9A-Fa-f]+|\d+), otherwise (\d+)", lambda g: cond("rcnst8(p) == %s" % hexnorm(g[1]), g[0], g[2])),
        (r"(\d+) if the increment amount is 1, otherwise (\d+)", lambda g: cond("amount(p) == 1", g[0], g[1])),
        (r"(\d+) if bit 0 of the right constant's `int8` is set, otherwise (\d+)", lambda g: cond("(rcnst8(p) & 0x01) == 1", g[0], g[1])),
        (r"(\d+) if the right constant's `int8` is (0x[0-9A-Fa-f]+|\d+), otherwise (\d+)", lambda g: cond("rcnst8(p) == %s" % hexnorm(g[1]), g[0], g[2])),
        (r"(\d+) if the left constant's `int8` is (0x[0-9A-Fa-f]+|\d+), otherwise (\d+)", lambda g: cond("lcnst8(p) == %s" % hexnorm(g[1]), g[0], g[2])),
        (r"(\d+) if the right constant's `int16` is (\d+), otherwise (\d+)", lambda g: cond("rcnst16(p) == %s" % g[1], g[0], g[2])),
        (r"`o18(SH[LR])8InPlaceByConstCost(_idx)?`\(count\)( \+ (\d+))?", in_place),
    ]
    for pat, make in table:
        m = re.fullmatch(pat, t)
        if m:
            return make(m.groups())
    fail("cost not understood: %r" % t)


def in_place(g):
    fn = "%s8_in_place%s(rcnst8(p))" % (g[0].lower(), g[1] or "")
    if g[3]:
        fn += " + " + g[3]
    return "{ %s }" % fn


def hexnorm(s):
    return "0x%02x" % int(s, 0) if s.lower().startswith("0x") else str(int(s))


def run_costs(rule_list, text, acc="rcnst8(p)"):
    """'counts 1-15 (rules a-b in order): c1, ...; count above 15 (rule r): c; otherwise 10000'."""
    m = re.fullmatch(r"counts (\d+)-(\d+) \(rules (\d+)-(\d+) in order\): ([\d, ]+)(?:; count above (\d+) \(rule (\d+)\): (\d+))?; otherwise (\d+)", text.strip())
    if not m:
        fail("run not understood: %r" % text)
    lo, hi, ra, rb = map(int, m.group(1, 2, 3, 4))
    costs = [int(c) for c in m.group(5).split(",")]
    other = m.group(9)
    if rb - ra != hi - lo or len(costs) != hi - lo + 1:
        fail("run lengths disagree: %r" % text)
    out = {}
    for i, r in enumerate(range(ra, rb + 1)):
        out[r] = cond("%s == %d" % (acc, lo + i), costs[i], other)
    if m.group(6):
        out[int(m.group(7))] = cond("%s > %s" % (acc, m.group(6)), m.group(8), other)
    if sorted(out) != rule_list:
        fail("run rules %s disagree with row %s" % (sorted(out), rule_list))
    return out


# ---- tables ------------------------------------------------------------

def table_rows(block):
    """Yields (header cells, [row cells]) for every markdown table of a block."""
    lines = block.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("|") and i + 1 < len(lines) and lines[i + 1].startswith("|---"):
            head = cells(lines[i])
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            # The sentence before the table names the operator(s) for OP tables.
            yield head, rows, lines[max(0, i - len(rows) - 4):i - len(rows) - 2]
        else:
            i += 1


def op_names(head0):
    return re.findall(r"`(I_\w+)`", head0)


def standard_row(head, r, before):
    """| rules | lhs | pattern | rule cost | and its variants."""
    ops = op_names(head[0])
    if len(head) == 3:  # | rules | pattern | rule cost | with a fixed lhs
        lhs = "args" if r[1].startswith("`I_ARG") else "stmt"
        r = [r[0], lhs, r[1], r[2]]
    rule_col, lhs_col, pat, cost = r
    if ops:  # one row serves two or three operators: OP(...)
        numbers = nums(rule_col)
        pats = [pat.replace("OP(", op + "(") for op in ops]
        for n, p in zip(numbers, pats):
            if n is None:
                continue
            add(n, lhs_col, p, parse_cost(cost))
        return
    numbers = nums(rule_col)
    xm = re.fullmatch(r"(.*), X = (.*)", pat)
    if "(constant 0xFF, 1, 0)" in head[0] and len(numbers) == 3:
        lhss = [x.strip() for x in lhs_col.split(",")]
        if len(lhss) == 1:
            lhss = lhss * 3
        costs = [int(c) for c in cost.split(",")]
        for n, l, c, k in zip(numbers, lhss, costs, ["0xff", "0x01", "0x00"]):
            add(n, l, pat, cond("rcnst8(p) == %s" % k, c, 10000))
        return
    if xm:  # I_SUB8(X,I_CNST8), X = a, b, c | costs list [+ condition]
        shape, xs = xm.group(1), [x.strip().strip("`") for x in xm.group(2).split(",")]
        cm = re.fullmatch(r"([\d, ]+?)( if .*)?", cost)
        values = [v.strip() for v in cm.group(1).split(",")]
        tail = cm.group(2) or ""
        if len(values) == 1:
            values = values * len(xs)
        if not (len(numbers) == len(xs) == len(values)):
            fail("X row lengths disagree: %r" % r)
        for n, x, v in zip(numbers, xs, values):
            l = x if lhs_col.startswith("X") else lhs_col
            add(n, l, shape.replace("X", x), parse_cost(v + tail))
        return
    if len(numbers) == 1:
        add(numbers[0], lhs_col, pat, parse_cost(cost))
        return
    if cost.startswith("counts") or cost.startswith("by count"):
        if cost.startswith("by count"):
            return  # the count table below gives these rules
        lhs = lhs_col
        for n, c in run_costs(numbers, cost).items():
            add(n, lhs, pat, c)
        return
    fail("row not understood: %r" % r)


def count_table(head, rows):
    """Count table: one column per pattern, one row per count."""
    cols = []
    for h in head[1:]:
        m = re.fullmatch(r"`(\w+): (.*)`", h)
        cols.append((m.group(1), m.group(2)))
    for r in rows:
        count = int(r[0])
        for (lhs, pat), cell in zip(cols, r[1:]):
            if cell == "-":
                continue
            m = re.fullmatch(r"(\d+): (\d+)(?: \(`(\w+): (.*)`\))?", cell)
            if not m:
                fail("count cell %r" % cell)
            l, p = (m.group(3), m.group(4)) if m.group(3) else (lhs, pat)
            add(int(m.group(1)), l, p, cond("rcnst8(p) == %d" % count, m.group(2), 10000))


def matrix(head, rows, op, lhs_fixed):
    """Matrix: row = left operand (maybe 'pattern into lhs'), column = right operand."""
    rights = [h.strip("`") for h in head[1:]]
    for r in rows:
        left = r[0]
        m = re.fullmatch(r"`(.*)` into `(\w+)`", left)
        lpat, lhs = (m.group(1), m.group(2)) if m else (left.strip("`"), lhs_fixed)
        for right, cell in zip(rights, r[1:]):
            if not cell:
                continue
            for one in cell.split(";"):
                mm = re.fullmatch(r"(\d+): (\d+)(\*?)", one.strip())
                if not mm:
                    fail("matrix cell %r" % cell)
                c = int(mm.group(2))
                cost = cond("rcnst16(p) == 1", c, 10000) if mm.group(3) else c
                add(int(mm.group(1)), lhs, "%s(%s,%s)" % (op, lpat, right), cost)


# ---- the rule tables -----------------------------------------------------------

def chains(text):
    block = section(text, "Tree-pattern matcher")
    for head, rows, _ in table_rows(block):
        if head[0] != "Source":
            continue
        for src, entries in rows:
            for e in entries.split(";"):
                n, target, cost = e.split()
                add(int(n), target, src, int(cost))


def shifts_and_complements(text, part):
    block = section(text, part)
    for head, rows, before in table_rows(block):
        if head[0] == "count":
            count_table(head, rows)
        elif head[0].startswith("rules") and head[1] in ("lhs", "pattern"):
            for r in rows:
                standard_row(head, r, before)


def part_107(text):
    block = section(text, "Costs of statements, returns, calls, arguments, sequencing, conditions and identifiers")
    for head, rows, before in table_rows(block):
        if head[0].startswith("rules") and head[1] in ("lhs", "pattern"):
            for r in rows:
                standard_row(head, r, before)
        elif head[0] == "operator" and head[2] == "arms":  # conditionals
            kinds = [h.strip("`") for h in head[3:]]
            for r in rows:
                op = op_names(r[0])[0]
                lhs, arms = r[1].strip("`"), r[2].strip("`")
                for kind, cell in zip(kinds, r[3:]):
                    if cell != "-":
                        add(int(cell), lhs, "%s(%s,I_LEFT(%s,label))" % (op, kind, arms), 1)
        elif head[0] == "rules" and head[1] == "lhs (arms)":
            for r in rows:
                v = r[2].strip("`")
                add(int(r[0]), r[1], "I_CONDSEP(%s,I_RIGHT(label,%s))" % (v, v), 1)
        elif head[0] == "operator" and head[2] == "rule cost":  # calls
            callees = [h.strip("`") for h in head[3:]]
            for r in rows:
                op = op_names(r[0])[0]
                for callee, cell in zip(callees, r[3:]):
                    add(int(cell), r[1], "%s(%s,args)" % (op, callee), int(r[2]))
    # Sequencing is given as a list in prose.
    m = re.search(r"X runs, in rule order from 14 to 62: (.*?) \(rule 62", block)
    xs = re.findall(r"`(\w+)`", m.group(1))
    if len(xs) != 49:
        fail("I_RIGHT list has %d entries" % len(xs))
    for i, x in enumerate(xs):
        add(14 + i, x, "I_RIGHT(stmt,%s)" % x, 0)


def part_108(text):
    block = section(text, "Costs of subtraction and floating-point compound operators")
    lines = block.split("\n")
    for head, rows, before in table_rows(block):
        h0 = head[0]
        if h0.startswith("rules") and head[1] == "lhs":
            for r in rows:
                standard_row(head, r, before)
        elif h0.startswith("left"):
            # Which operator and lhs: from the heading cell or the sentence before the table.
            ctx = "\n".join(before)
            op = re.findall(r"`(I_SUB\w+)` \(\d+\)", ctx)
            m = re.search(r"into `(\w+)`", h0)
            lhs = m.group(1) if m else None
            if not lhs:
                m = re.search(r"`I_SUB16` into `(\w+)`", ctx)
                lhs = m.group(1) if m else None
            if not op:
                op = ["I_SUB16"] if "I_SUB16` into" in ctx else None
            if not op:
                # Second matrix of a pair: the operator of the previous one.
                op = [last_op[0]]
            last_op[0] = op[0]
            matrix(head, rows, op[0], lhs)
    m = re.search(r"one rule, (\d+) `(\w+)`: `(I_SUBF\(\w+,\w+\))`, rule cost (\d+)", block)
    add(int(m.group(1)), m.group(2), m.group(3), int(m.group(4)))


last_op = [None]


def part_06(text):
    """The few rules of the next labeler group whose costs the matcher relies on now."""
    block = section(text, "Services of Instruction selector: labelers for arithmetic, moves, compares and conversions")
    m = re.search(r"`icnst` at (\d+) \(rule 102\)", block)
    add(102, "icnst", "I_CNST8", int(m.group(1)))
    m = re.search(r"`icnst` at (\d+) \(rule 103\)", block)
    add(103, "icnst", "I_CNST16", int(m.group(1)))
    m = re.search(r"`_label_I_CNST24`, `_label_I_CNST32`: `icnst` at (\d+) \(rules 104, 105\)", block)
    add(104, "icnst", "I_CNST24", int(m.group(1)))
    add(105, "icnst", "I_CNST32", int(m.group(1)))
    m = re.search(r"`wregZE` \(rule 110\) at (\d+) when the high byte of `data.expr.cnst.value.value.int16` is 0, else (\d+)", block)
    add(110, "wregZE", "I_CNST16", "{ (cnst16(p) & 0xff00) == 0 ? %s : %s }" % m.groups())
    m = re.search(r"`label` at (\d+) \(rule 13\)", block)
    add(13, "label", "I_LABEL", int(m.group(1)))
    m = re.search(r"`wregZE: (I_C8TO16U\(wreg\))` \(rule 429\) at the operand's `wreg` cost plus (\d+)", block)
    add(429, "wregZE", m.group(1), int(m.group(2)))


def family_of(n):
    for name, ranges in FAMILIES:
        for a, b in ranges:
            if a <= n <= b:
                return name
    fail("rule %d belongs to no family" % n)


def write(out_dir):
    by_family = {name: [] for name, _ in FAMILIES}
    for n in sorted(rules):
        by_family[family_of(n)].append(n)
    for name, ranges in FAMILIES:
        path = "%s/%s.grm" % (out_dir, name)
        keep = []
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith("%") or line.startswith("#"):
                        keep.append(line)
                    else:
                        break
        except FileNotFoundError:
            keep = ["%%family %s\n" % name,
                    "%%rules %s\n" % ", ".join("%d-%d" % r for r in ranges)]
        with open(path, "w") as f:
            f.writelines(keep)
            if keep and keep[-1].strip():
                f.write("\n")
            for n in by_family[name]:
                lhs, pat, cost = rules[n]
                f.write("%-5d %s: %s = %s\n" % (n, lhs, pat, cost))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    text = open(sys.argv[1]).read()
    part_06(text)
    chains(text)
    for part in ("Costs of right shifts", "Costs of left shifts", "Costs of complements, bit-fields and switches"):
        shifts_and_complements(text, part)
    part_107(text)
    part_108(text)
    shifts_and_complements(text, "Costs of increments and decrements")
    write(sys.argv[2])
    print("transcribe: %d rules" % len(rules))


if __name__ == "__main__":
    main()
