#!/usr/bin/env python3
"""Writes the non-extended build's grammar files from its design text.

Usage: transcribe_traditional.py DESIGN_TEXT ACTIONS_TEXT EXTENDED_GRAMMAR_DIR OUT_DIR

DESIGN_TEXT holds the non-extended grammar (vocabulary, chain rules, matcher
figures and one cost table per operator); ACTIONS_TEXT the lists of rules
that run the extended build's actions. The script reads every rule layout
of the labeler text (rule tables, signed/unsigned pairs, the conditional and
call matrices, the I_cop8 pair families, the fourteen-position I_cop8A
scheme, prose lists), turns each cost wording into an integer or a brace
expression over cost_helpers.h, pairs the shared rules with the extended
rules of the same text and writes the grammar files with every figure the
text states as directives, so that selgen checks them. A wording it does not
understand stops it. crosscheck_traditional.py reads the text another way.
"""
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from transcribe_labelers import parse_pattern, node_expr  # noqa: E402

FAMILIES = [
    ("trad-main", [(1, 211)]),
    ("trad-assign", [(212, 484)]),
    ("trad-conversions", [(485, 583)]),
    ("trad-arithmetic8", [(584, 948)]),
    ("trad-arithmetic16", [(949, 1223)]),
    ("trad-arithmetic24", [(1224, 1369)]),
    ("trad-arithmetic32", [(1370, 1556)]),
    ("trad-float", [(1557, 1607)]),
    ("trad-branch", [(1608, 1672)]),
    ("trad-conditional8", [(1673, 1714)]),
    ("trad-conditional16", [(1715, 1810)]),
    ("trad-conditional24", [(1811, 1937)]),
    ("trad-conditional32", [(1938, 2054)]),
    ("trad-pointers", [(2055, 2151)]),
    ("trad-arith-assign8", [(2152, 2587)]),
    ("trad-arith-assign16", [(2588, 2709)]),
    ("trad-arith-assign24", [(2710, 2883)]),
    ("trad-arith-assign32", [(2884, 3064)]),
    ("trad-shift8", [(3065, 3199)]),
    ("trad-shift16", [(3200, 3349)]),
    ("trad-shift24", [(3350, 3408)]),
    ("trad-shift32", [(3409, 3480)]),
    ("trad-float-assign", [(3481, 3500)]),
    ("trad-members", [(3501, 3662)]),
    ("trad-call", [(3663, 3766)]),
    ("trad-bitfields", [(3767, 3931)]),
    ("trad-switch", [(3932, 3948)]),
    ("trad-bitmasks", [(3949, 3980)]),
]

rules = {}  # number -> [lhs, pattern, cost]
costs_text = {}  # number -> cost wording as written


def fail(msg):
    sys.exit("transcribe_traditional: " + msg)


def add(num, lhs, pattern, cost, wording=None):
    lhs = lhs.strip().strip("`")
    pattern = pattern.replace("`", "").replace(" ", "")
    if num in rules and rules[num][:2] != [lhs, pattern]:
        fail("rule %d given twice differently: %s / %s" % (num, rules[num], (lhs, pattern)))
    rules[num] = [lhs, pattern, cost]
    if wording is not None:
        costs_text[num] = wording


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def section(lines, first, last):
    return lines[first - 1:last]


def tables(block):
    """(header cells, rows, index of the header line) of every table in block."""
    i = 0
    while i < len(block):
        if block[i].startswith("|") and i + 1 < len(block) and block[i + 1].startswith("|---"):
            head = cells(block[i])
            rows = []
            j = i + 2
            while j < len(block) and block[j].startswith("|"):
                rows.append(cells(block[j]))
                j += 1
            yield head, rows, i
            i = j
        else:
            i += 1


def names(s):
    return re.findall(r"`(\w+)`", s)


# ---- costs ------------------------------------------------------------------

def num(s):
    s = s.strip()
    if s.lower().startswith("0x"):
        v = int(s, 16)
        return "0x%x" % v + ("u" if v > 0x7fffffff else "")
    return str(int(s))


class Pat:
    def __init__(self, number, pattern):
        self.number = number
        self.nodes = parse_pattern(pattern)

    def consts(self):
        return [(p, n) for p, n in self.nodes if n.startswith("I_CNST")]

    def const(self):
        cs = self.consts()
        if len(cs) != 1:
            fail("rule %d: %d constants" % (self.number, len(cs)))
        return cs[0]

    def read(self, width=None):
        """The pattern's one constant read at width (default: its own)."""
        path, op = self.const()
        own = {"I_CNST8": 8, "I_CNST16": 16, "I_CNST24": 32, "I_CNST32": 32, "I_CNSTF": 32}[op]
        w = width or own
        if w > own and own != 32:
            w = own
        fn = {8: "cnst8_at", 16: "cnst16_at", 24: "cnst32_at", 32: "cnst32_at"}[w]
        return "%s(%s)" % (fn, node_expr(path))

    def node(self, prefix):
        ps = [p for p, n in self.nodes if n.startswith(prefix) and not n.startswith("I_CNST")]
        if len(ps) != 1:
            fail("rule %d: %d nodes %s*" % (self.number, len(ps), prefix))
        return node_expr(ps[0])

    def member(self):
        ps = [p for p, n in self.nodes if n.startswith("I_MEMBER") or n.startswith("I_BITF")]
        if len(ps) != 1:
            fail("rule %d: %d member nodes" % (self.number, len(ps)))
        return node_expr(ps[0])

    def cop(self):
        return "cop(%s)" % self.node("I_cop")


COP = {"B_ADD": "COP_ADD", "B_AND": "COP_AND", "B_OR": "COP_OR", "B_XOR": "COP_XOR"}


def cond_of(pat, c, width_hint=None):
    """A condition wording -> C++ condition."""
    c = c.strip().replace("−", "-")
    m = re.fullmatch(r"(.+?) and (.+)", c)
    if m and not re.match(r"bits \d", c):
        return "%s && %s" % (cond_of(pat, m.group(1)), cond_of(pat, m.group(2)))
    m = re.fullmatch(r"`(B_\w+)`", c)
    if m:
        return "%s == %s" % (pat.cop(), COP[m.group(1)])
    m = re.fullmatch(r"the `I_cop\w+` (?:node's )?operator is `(B_\w+)`", c)
    if m:
        return "%s == %s" % (pat.cop(), COP[m.group(1)])
    m = re.fullmatch(r"c(16)? = (\w+)", c)
    if m:
        return "%s == %s" % (pat.read(16 if m.group(1) else None), num(m.group(2)))
    m = re.fullmatch(r"c has one bit set", c)
    if m:
        return "exact_log2(%s) >= 0" % pat.read(8)
    m = re.fullmatch(r"c has one bit clear", c)
    if m:
        return "exact_log2(~%s & 0xff) >= 0" % pat.read(8)
    m = re.fullmatch(r"the (?:count|byte) is (\w+)(?: \(-\d+\))?", c)
    if m:
        return "%s == %s" % (pat.read(8), num(m.group(1)))
    m = re.fullmatch(r"the byte is (\w+) or (\w+)(?: \(-\d+\))?", c)
    if m:
        r = pat.read(8)
        return "(%s == %s || %s == %s)" % (r, num(m.group(1)), r, num(m.group(2)))
    m = re.fullmatch(r"the byte is a power of two from (\d+) to (\d+)", c)
    if m:
        r = pat.read(8)
        lo, hi = int(m.group(1)).bit_length() - 1, int(m.group(2)).bit_length() - 1
        return "exact_log2(%s) >= %d && exact_log2(%s) <= %d" % (r, lo, r, hi)
    m = re.fullmatch(r"the byte is 256 - 2\^n \(n from (\d+) to (\d+)\)", c)
    if m:
        r = "((0 - %s) & 0xff)" % pat.read(8)
        return "exact_log2(%s) >= %s && exact_log2(%s) <= %s" % (r, m.group(1), r, m.group(2))
    m = re.fullmatch(r"the byte is 2\^n \(n from (\d+) to (\d+)\)", c)
    if m:
        r = pat.read(8)
        return "exact_log2(%s) >= %s && exact_log2(%s) <= %s" % (r, m.group(1), r, m.group(2))
    m = re.fullmatch(r"the constant's low byte is (\w+)", c)
    if m:
        return "%s == %s" % (pat.read(8), num(m.group(1)))
    m = re.fullmatch(r"the low byte of its `I_CNST\d+` value is (\w+)", c)
    if m:
        return "%s == %s" % (pat.read(8), num(m.group(1)))
    m = re.fullmatch(r"the constant's (low|high) byte is zero \(value & (0x\w+) = 0\)", c)
    if m:
        return "(%s & %s) == 0" % (pat.read(16), num(m.group(2)))
    m = re.fullmatch(r"the constant's low (\d+) bits are (\d+)", c)
    if m:
        return "(%s & 0x%x) == %s" % (pat.read(), (1 << int(m.group(1))) - 1, m.group(2))
    m = re.fullmatch(r"the constant is (\w+)", c)
    if m:
        return "%s == %s" % (pat.read(), num(m.group(1)))
    m = re.fullmatch(r"the shifted constant is (\w+)", c)
    if m:
        return "%s == %s" % (pat.read(), num(m.group(1)))
    m = re.fullmatch(r"the `I_CNST\d+` divisor is (\w+)(?: \(-?\d+\))?", c)
    if m:
        return "%s == %s" % (pat.read(), num(m.group(1)))
    m = re.fullmatch(r"the (\d+)-bit value is (\w+)(?: \(-\d+\))?", c)
    if m:
        return "%s == %s" % (pat.read(int(m.group(1))), num(m.group(2)))
    m = re.fullmatch(r"bits (\d+)-(\d+) of the (\d+)-bit value are clear", c)
    if m:
        mask = ((1 << (int(m.group(2)) + 1)) - 1) & ~((1 << int(m.group(1))) - 1)
        return "(%s & 0x%x) == 0" % (pat.read(int(m.group(3))), mask)
    m = re.fullmatch(r"bit (\d+) of the byte is (set|clear)", c)
    if m:
        return "((%s >> %s) & 1) == %d" % (pat.read(8), m.group(1), m.group(2) == "set")
    m = re.fullmatch(r"bit (\d+) of the constant is (\d)", c)
    if m:
        return "((%s >> %s) & 1) == %s" % (pat.read(), m.group(1), m.group(2))
    m = re.fullmatch(r"the (?:`I_MEMBER\w+` node's |member node's |)member offset is (\d+)", c)
    if m:
        return "member_offset(%s) == %s" % (pat.member(), m.group(1))
    m = re.fullmatch(r"the member node's offset is (\d+)", c)
    if m:
        return "member_offset(%s) == %s" % (pat.member(), m.group(1))
    m = re.fullmatch(r"(?:the `I_BITF\w+` node's |its |the )bit-field (?:width is|is) (\d+)(?: bits?(?: wide)?)?", c)
    if m:
        return "bit_size_at(%s) == %s" % (pat.node("I_BITF"), m.group(1))
    m = re.fullmatch(r"the node's step is (\d+)", c)
    if m:
        return "amount(p) == %s" % m.group(1)
    m = re.fullmatch(r"the switch has exactly one case label", c)
    if m:
        return "one_case(p)"
    m = re.fullmatch(r"the variable of the `I_IDRAM\d+` leaf is not volatile", c)
    if m:
        return "!is_volatile(%s)" % pat.node("I_IDRAM")
    m = re.fullmatch(r"the identifier's frame offset is (\d+)", c)
    if m:
        return "sym_offset(p) == %s" % m.group(1)
    fail("rule %d: condition not understood: %r" % (pat.number, c))


def value_of(pat, v, k=None, neg=False):
    v = v.strip()
    if re.fullmatch(r"\d+", v):
        return v
    if v == "k" and k is not None:
        return str(k)
    m = re.fullmatch(r"(?:(\d+) \+ )?`o18(SH[LR])8InPlaceByConstCost`\(count\)", v)
    if m:
        e = "%s8_in_place(%s)" % (m.group(2).lower(), pat.read(8))
        return "%s + %s" % (m.group(1), e) if m.group(1) else e
    m = re.fullmatch(r"(?:(\d+) \+ )?\*(sh[lr])\(n\)\*", v)
    if m:
        r = "((0 - %s) & 0xff)" % pat.read(8) if neg else pat.read(8)
        e = "%s8_in_place(exact_log2(%s))" % (m.group(2), r)
        return "%s + %s" % (m.group(1), e) if m.group(1) else e
    m = re.fullmatch(r"log2\(c\) \+ (\d+)", v)
    if m:
        return "exact_log2(%s) + %s" % (pat.read(8), m.group(1))
    m = re.fullmatch(r"the `I_BITF\w+` node's member offset", v)
    if m:
        return "member_offset(%s)" % pat.node("I_BITF")
    fail("rule %d: value not understood: %r" % (pat.number, v))


def cost_of(number, pattern, text, k=None):
    t = text.strip().replace("−", "-")
    t = re.sub(r" \(`I_\w+` only\)$", "", t)
    t = re.sub(r" \(never (matches|chosen)[^)]*\)$", "", t)
    if re.fullmatch(r"\d+", t):
        return int(t)
    pat = Pat(number, pattern)
    m = re.fullmatch(r"(\d+), plus (\d+) for each non-zero byte of the constant", t)
    if m:
        path, op = pat.const()
        width = {"I_CNST8": 1, "I_CNST16": 2, "I_CNST24": 3, "I_CNST32": 4}[op]
        r = "cnst32_at(%s)" % node_expr(path)
        parts = " + ".join("((%s >> %d) & 0xff ? %s : 0)" % (r, 8 * i, m.group(2)) for i in range(width))
        return "{ %s + %s }" % (m.group(1), parts)
    m = re.fullmatch(r"(\d+) if `B_ADD`, (\d+) if `B_AND`, (\d+) if `B_OR` or `B_XOR`", t)
    if m:
        c = pat.cop()
        return "{ %s == COP_ADD ? %s : %s == COP_AND ? %s : %s }" % (c, m.group(1), c, m.group(2), m.group(3))
    m = re.fullmatch(r"(.+?) if (.+), else (\d+)", t)
    if m:
        neg = "256 - 2^n" in m.group(2) or "256 − 2^n" in m.group(2)
        return "{ %s ? %s : %s }" % (cond_of(pat, m.group(2)), value_of(pat, m.group(1), k, neg), m.group(3))
    if "if" in t or "else" in t:
        fail("rule %d: cost not understood: %r" % (number, text))
    return "{ %s }" % value_of(pat, t, k)


# ---- layouts ------------------------------------------------------------------

def rule_tables(block):
    for head, rows, _ in tables(block):
        if head != ["Rule", "Rule text", "Cost"]:
            continue
        for r in rows:
            m = re.fullmatch(r"`(\w+): (\S+)`", r[1])
            if not m or not r[0].isdigit():
                fail("row not understood: %r" % r)
            n = int(r[0])
            add(n, m.group(1), m.group(2), cost_of(n, m.group(2), r[2]), r[2])


def pair_tables(block):
    """| `I_XS` | `I_XU` | Rule text (`I_XS` form) | Cost |: the second column's
    rule has the same text with the second operator."""
    for head, rows, _ in tables(block):
        if len(head) != 4 or not head[2].startswith("Rule text ("):
            continue
        ops = [h.strip("`") for h in head[:2]]
        for r in rows:
            m = re.fullmatch(r"`(\w+): (\S+)`", r[2])
            if not m:
                fail("pair row %r" % r)
            lhs, pat = m.groups()
            for col, op in enumerate(ops):
                if r[col] in ("—", "-"):
                    continue
                n = int(r[col])
                p = pat.replace(ops[0] + "(", op + "(", 1) if col == 1 else pat
                if col == 0 and ops[1] + "(" in pat:
                    p = pat  # the row gives the second operator's own form
                elif col == 1 and ops[1] + "(" in pat:
                    p = pat
                cost = r[3]
                per = dict(re.findall(r"`(I_\w+)`: (\d+)", cost)) if re.fullmatch(r"`I_\w+`: \d+; `I_\w+`: \d+", cost) else {}
                if per:
                    cost = per[op]
                m2 = re.fullmatch(r"`(I_\w+)`: (.*?); `(I_\w+)`: (.*)", cost)
                if m2:
                    cost = m2.group(2) if m2.group(1) == op else m2.group(4)
                m2 = re.search(r"\(n from (\d+) to (\d+); `(I_\w+)`: (\d+) to (\d+)\)", cost)
                if m2:
                    lo, hi = (m2.group(4), m2.group(5)) if m2.group(3) == op else (m2.group(1), m2.group(2))
                    cost = cost[:m2.start()] + "(n from %s to %s)" % (lo, hi) + cost[m2.end():]
                add(n, lhs, p, cost_of(n, p, cost), cost)


def cond_matrix(block):
    for head, rows, _ in tables(block):
        if head[:3] != ["Operator", "Left side", "Arms"]:
            continue
        kinds = names(head[3])
        for r in rows:
            op, lhs, arms = names(r[0])[0], r[1].strip("`"), r[2].strip("`")
            m = re.fullmatch(r"only `(\w+)`: (\d+)", r[3])
            pairs = [(m.group(1), int(m.group(2)))] if m else list(zip(kinds, map(int, r[3].split(","))))
            for kind, n in pairs:
                add(n, lhs, "%s(%s,I_LEFT(%s,label))" % (op, kind, arms), int(r[4]), r[4])


def call_matrix(block):
    for head, rows, at in tables(block):
        if head[:3] != ["Operator", "Left side", "Rules, in the callee order above"]:
            continue
        intro = " ".join(block[max(0, at - 3):at])
        m = re.search(r"one per callee class in the order ((?:`\w+`,? (?:and )?)+)", intro)
        callees = names(m.group(1))
        if len(callees) != 5:
            fail("callee list %r" % callees)
        for r in rows:
            op, lhs = names(r[0])[0], r[1].strip("`")
            for callee, n in zip(callees, map(int, r[2].split(","))):
                add(n, lhs, "%s(%s,args)" % (op, callee), int(r[3]), r[3])


def prose(block_text):
    m = re.search(r"The rules and their classes X, in rule order: (.*?)\. Inside", block_text, re.S)
    for n, x in re.findall(r"(\d+) `(\w+)`", m.group(1)):
        add(int(n), x, "I_RIGHT(stmt,%s)" % x, 0, "0")
    m = re.search(r"each have one rule at cost 0: (.*?)\. The stack", block_text, re.S)
    for n, lhs, pat in re.findall(r"(\d+) `(\w+): (\w+)`", m.group(1)):
        add(int(n), lhs, pat, 0, "0")
    m = re.search(r"`I_ASM` has one rule, (\d+) `(\w+): (\S+)`, at cost (\d+)", block_text)
    add(int(m.group(1)), m.group(2), m.group(3), int(m.group(4)), m.group(4))
    m = re.search(r"`I_ARGNOP` has one rule, (\d+) `(\w+): (\S+)`, at cost (\d+)", block_text)
    add(int(m.group(1)), m.group(2), m.group(3), int(m.group(4)), m.group(4))


def cop8_pairs(block):
    """The I_cop8 pair families: R: I_cop8(X,I_CNST8) and R: I_cop8(I_CNST8,X)."""
    text = "\n".join(block)
    m = re.search(r"The seven classes are, in this order, ((?:`\w+`(?:, )?)+)", text)
    seven = names(m.group(1))
    for head, rows, _ in tables(block):
        if head[:3] != ["Rules", "R", "X, with the pair's rule numbers"]:
            continue
        for r in rows:
            rlhs = r[1].strip("`")
            cell = r[2]
            explicit = re.findall(r"`(\w+)` (\d+)/(\d+)", cell)
            if explicit:
                pairs = [(x, int(a), int(b)) for x, a, b in explicit]
            else:
                lo = int(re.match(r"(\d+)", r[0]).group(1))
                pairs = [(x, lo + 2 * i, lo + 2 * i + 1) for i, x in enumerate(seven)]
            cost = r[3]
            kk = {}
            km = re.search(r"; k = (\d+) for (.*?) and (\d+) for (.*)$", cost)
            if km:
                for x in names(km.group(2)):
                    kk[x] = int(km.group(1))
                for x in names(km.group(4)):
                    kk[x] = int(km.group(3))
                cost = cost[:km.start()]
            km = re.search(r"; k as for .*$", cost)
            if km:
                cost = cost[:km.start()]
                kk = last_k[0]
            if kk:
                last_k[0] = kk
            for x, a, b in pairs:
                lhs = x if rlhs == "X" else rlhs
                for n, p in ((a, "I_cop8(%s,I_CNST8)" % x), (b, "I_cop8(I_CNST8,%s)" % x)):
                    add(n, lhs, p, cost_of(n, p, cost, kk.get(x)), cost)


last_k = [{}]


def cop8a_scheme(block):
    """Fourteen positions of R: I_cop8A(T,I_CNST8) for five targets."""
    positions = None
    for head, rows, _ in tables(block):
        if head == ["Position", "Result", "Cost"]:
            positions = [(int(r[0]), r[1].strip("`"), r[2]) for r in rows]
        if head[:3] == ["Target T", "R", "k"]:
            if not positions or len(positions) != 14:
                fail("positions table")
            for r in rows:
                target, rr, k = r[0].strip("`"), r[1].strip("`"), int(r[2])
                numbering = r[3]
                numbers = {}
                m = re.fullmatch(r"(\d+)-(\d+)", numbering)
                if m:
                    for i, n in enumerate(range(int(m.group(1)), int(m.group(2)) + 1)):
                        numbers[i + 1] = n
                else:
                    m = re.fullmatch(r"(\d+)-(\d+) at positions 1-12, (\d+) at 13, (\d+) at 14", numbering)
                    for i, n in enumerate(range(int(m.group(1)), int(m.group(2)) + 1)):
                        numbers[i + 1] = n
                    numbers[13], numbers[14] = int(m.group(3)), int(m.group(4))
                if sorted(numbers) != list(range(1, 15)):
                    fail("target row %r" % r)
                for pos, result, cost in positions:
                    n = numbers[pos]
                    lhs = rr if result == "R" else result
                    p = "I_cop8A(%s,I_CNST8)" % target
                    add(n, lhs, p, cost_of(n, p, cost, k), cost)


# ---- vocabulary, chains and figures -----------------------------------------------

def vocabulary(lines):
    nts = []
    for head, rows, _ in tables(section(lines, 1133, 1693)):
        if head[:3] == ["No.", "Nonterminal", "Rules"]:
            for r in rows:
                nts.append((int(r[0]), r[1].strip("`"), int(r[2])))
    if [n for n, _, _ in nts] != list(range(1, 156)):
        fail("nonterminal table")
    return nts


def chain_rules(lines):
    order = []
    for head, rows, _ in tables(section(lines, 1133, 1693)):
        if head[:2] == ["Source", "Rule"]:
            for r in rows:
                m = re.fullmatch(r"`(\w+): (\w+)`", r[2])
                if m.group(2) != r[0].strip("`"):
                    fail("chain row %r" % r)
                n = int(r[1])
                add(n, m.group(1), m.group(2), int(r[3]), r[3])
                order.append(n)
    return order


def field_widths(lines):
    """Rule-field widths as the matcher text lists them."""
    widths = {}
    text = "\n".join(section(lines, 1694, 1815))
    for bits, body in re.findall(r"  - (\d+) bits?: (.*)", text):
        for name in names(body):
            widths[name] = int(bits)
    return widths


def kid_paths(lines):
    words = {
        "none": "-", "the node itself (chain rules)": "p",
    }
    out = {}
    for head, rows, _ in tables(section(lines, 1694, 1815)):
        if head[:2] != ["Nodes stored, in order", "Rules"]:
            continue
        for r in rows:
            d = r[0]
            if d in words:
                s = words[d]
            else:
                parts = []
                for piece in d.split(", "):
                    steps = re.findall(r"(first|second) kid", piece)
                    parts.append("".join("L" if s == "first" else "R" for s in steps))
                s = ",".join(parts)
            out[s] = int(r[1])
    return out


def operator_lists(lines):
    """Per labeler heading '*`OP`: rules a-b, c (`_label_OP`).*' the operator's rule numbers."""
    out = []
    for i in range(1815, 6835):
        line = lines[i]
        for m in re.finditer(r"\*`(I_\w+)`(?: and `(I_\w+)`)?: rules? ([\d\-, ]+?)(?: \(|\.?\*)", line):
            out.append((m.group(1), m.group(3)))
    return out


def shared_lists(text):
    """Rule numbers that the action text says run the extended actions: every
    number before 'run(s) the same action(s) as the extended grammar' or
    'runs the extended grammar's action' in its sentence."""
    shared = set()
    for m in re.finditer(r"\b(Rules? \d[^\n]*?) runs? (?:the same actions? as the extended grammar|the extended grammar's action)",
                         text):
        s = re.sub(r"`[^`]*`", "", m.group(1))
        while re.search(r"\([^()]*\)", s):
            s = re.sub(r"\([^()]*\)", "", s)
        s = s.split(". ")[-1]
        shared.update(expand(re.sub(r"[A-Za-z]+", ",", s)))
    return shared


def expand(s):
    out = []
    for part in re.split(r",\s*|\s+and\s+", s):
        part = part.strip().rstrip(",")
        if not part:
            continue
        m = re.fullmatch(r"(\d+)-(\d+)", part)
        if m:
            out.extend(range(int(m.group(1)), int(m.group(2)) + 1))
        elif part.isdigit():
            out.append(int(part))
    return out


def read_extended(d):
    g = {}
    for path in glob.glob(d + "/*.grm"):
        for line in open(path):
            m = re.match(r"(\d+)\s+(\w+: \S+) = (.*?)\s*$", line)
            if m:
                g[int(m.group(1))] = (m.group(2), m.group(3))
    return g


def ranges_text(ns):
    ns = sorted(ns)
    out = []
    i = 0
    while i < len(ns):
        j = i
        while j + 1 < len(ns) and ns[j + 1] == ns[j] + 1:
            j += 1
        out.append("%d-%d" % (ns[i], ns[j]) if j > i else str(ns[i]))
        i = j + 1
    return out


HEADER = """# Tree grammar of the non-extended instruction selector.
# One rule per line:   NUMBER  LHS: PATTERN = COST [@ EXTENDED | @! EXTENDED]
# PATTERN and COST are written as in the extended grammar (../grammar). A rule
# whose code is the extended build's names that grammar's rule after '@':
# the generator checks that both texts are equal and the selector runs the
# extended rule's actions for it. '@!' pairs a rule whose text differs
# (an exception the generator accepts as declared).
# %nt NUMBER NAME RULES FIELD-BITS lists the vocabulary in number order.
"""


def fieldbits(count):
    bits = 1
    while (1 << bits) <= count:
        bits += 1
    return 1 if count <= 1 else bits


EXCEPTIONS = {538: 433, 539: 434}
OPS = re.findall(r'"(I_\w+)",', open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "opcodes.h")).read())


def norm_cost(c):
    """A cost in one canonical spelling, so equal conditions compare equal."""
    c = str(c).replace(" ", "")
    for side, kid in (("l", "lkid"), ("r", "rkid")):
        for w in ("8", "16"):
            c = c.replace("%scnst%s(p)" % (side, w), "cnst%s_at(%s(p))" % (w, kid))
    c = c.replace("cnst16(p)", "cnst16_at(p)")
    c = re.sub(r"0x[0-9a-fA-F]+u?", lambda m: str(int(m.group(0).rstrip("u"), 16)), c)
    return c


# ---- cost meaning: evaluates a cost expression for sample node data, so two
# spellings of one condition are found equal.

TOKEN = re.compile(r"\s*(0x[0-9a-fA-F]+u?|\d+|\w+|&&|\|\||==|!=|>=|<=|>>|<<|[-+*&|^~!?:()<>,])")


def c_to_py(expr):
    toks = TOKEN.findall(expr)
    pos = [0]

    def peek():
        return toks[pos[0]] if pos[0] < len(toks) else None

    def take():
        pos[0] += 1
        return toks[pos[0] - 1]

    def primary():
        t = take()
        if t == "(":
            e = ternary()
            take()
            return "(%s)" % e
        if t in ("!", "~", "-"):
            return {"!": "(not %s)", "~": "(~%s)", "-": "(-%s)"}[t] % primary()
        if re.match(r"0x", t):
            return str(int(t.rstrip("u"), 16))
        if peek() == "(":
            take()
            args = []
            while peek() != ")":
                args.append(ternary())
                if peek() == ",":
                    take()
            take()
            return "%s(%s)" % (t, ", ".join(args))
        return t

    levels = [["*"], ["+", "-"], [">>", "<<"], ["<", ">", "<=", ">="], ["==", "!="], ["&"], ["^"], ["|"], ["&&"], ["||"]]

    def binary(level):
        if level < 0:
            return primary()
        e = binary(level - 1)
        while peek() in levels[level]:
            op = take()
            op = {"&&": "and", "||": "or"}.get(op, op)
            e = "(%s %s %s)" % (e, op, binary(level - 1))
        return e

    def ternary():
        c = binary(len(levels) - 1)
        if peek() == "?":
            take()
            a = ternary()
            take()
            b = ternary()
            return "(%s if %s else %s)" % (a, c, b)
        return c

    return ternary()


def _log2(v):
    v &= 0xffffffff
    return v.bit_length() - 1 if v and not v & (v - 1) else -1


def _shift_words(n):
    return {1: 2, 2: 4, 3: 4, 4: 3, 5: 4, 6: 4, 7: 3}.get(n, 0)


def cost_meaning(cost, samples=[0, 1, 2, 3, 4, 7, 8, 9, 16, 32, 64, 128, 192, 224, 240, 248, 252, 254, 255, 256,
                                0x100, 0x101, 0x1ff, 0xff00, 0xffff, 0x10100, 0xffffffff]):
    """The cost's values over sample constants and operations."""
    text = str(cost).strip()
    if not text.startswith("{"):
        return (int(text),)
    py = c_to_py(text.strip("{} "))
    out = []
    for v in samples:
        for c in range(4):
            env = {
                "p": None, "lkid": lambda n: n, "rkid": lambda n: n,
                "cnst8_at": lambda n: v & 0xff, "cnst16_at": lambda n: v & 0xffff, "cnst32_at": lambda n: v & 0xffffffff,
                "rcnst8": lambda n: v & 0xff, "lcnst8": lambda n: v & 0xff, "rcnst16": lambda n: v & 0xffff,
                "lcnst16": lambda n: v & 0xffff, "cnst16": lambda n: v & 0xffff,
                "cop": lambda n: c, "COP_ADD": 0, "COP_AND": 1, "COP_OR": 2, "COP_XOR": 3,
                "exact_log2": _log2, "count_set_bits": lambda x: bin(x & 0xffffffff).count("1"),
                "nonzero_bytes16": lambda x: ((x & 0xff) != 0) + ((x & 0xff00) != 0),
                "mixed_bytes16": lambda x: sum(b not in (0, 0xff) for b in (x & 0xff, (x >> 8) & 0xff)),
                "shl8_in_place": _shift_words, "shr8_in_place": _shift_words,
                "shl8_in_place_idx": _shift_words, "shr8_in_place_idx": _shift_words,
                "amount": lambda n: v, "bit_size": lambda n: v, "bit_size_at": lambda n: v,
                "member_offset": lambda n: v, "sym_offset": lambda n: v, "one_case": lambda n: v == 1,
                "is_volatile": lambda n: v == 1,
            }
            try:
                out.append(int(eval(py, {"__builtins__": {}}, env)))
            except Exception as e:  # noqa: BLE001
                fail("cost %r not evaluable: %s" % (text, e))
    return tuple(out)


def pair_rules(shared, ext):
    """Trad rule -> (extended rule, exact) for every shared rule."""
    by_text = {}
    for n, (text, cost) in sorted(ext.items()):
        by_text.setdefault(text, []).append(n)
    mine = {}
    for n in sorted(shared):
        mine.setdefault("%s: %s" % tuple(rules[n][:2]), []).append(n)
    pairs = {}
    ambiguous = 0
    unmatched = []
    for text, ns in mine.items():
        cands = by_text.get(text, [])
        if not cands:
            for n in ns:
                if n not in EXCEPTIONS:
                    fail("shared rule %d %s has no extended rule of the same text" % (n, text))
                pairs[n] = (EXCEPTIONS[n], False)
            continue
        same_here = [n for n, r in rules.items() if "%s: %s" % tuple(r[:2]) == text]
        if len(cands) > 1 or len(same_here) > 1:
            ambiguous += len(ns)
        left = list(cands)
        # First by an equal cost condition, then in rule order.
        for n in ns:
            cost = cost_meaning(rules[n][2])
            hit = [e for e in left if cost_meaning(ext[e][1]) == cost]
            if len(hit) >= 1 and len(cands) > 1:
                pairs[n] = (hit[0], True)
                left.remove(hit[0])
        for n in ns:
            if n in pairs:
                continue
            if len(cands) > 1:
                unmatched.append(n)
            if not left:
                left = list(cands)
            pairs[n] = (left.pop(0), True)
    if unmatched:
        print("transcribe_traditional: paired in rule order, no extended rule of equal cost: %s" %
              " ".join(map(str, unmatched)))
    return pairs, ambiguous


# The high byte is the quotient by 256 only for an unsigned dividend: a
# negative one would be rounded down, not towards zero (-1 / 256 is 0, not
# -1). As in the extended grammar, the signed rules keep their numbers but
# are never chosen.
NEVER_CHOSEN = [1151, 1152, 1153]
NEVER_CHOSEN_NOTE = ("# The high byte is the quotient by 256 only for an unsigned dividend: a\n"
                     "# negative one would be rounded down, not towards zero (-1 / 256 is 0, not\n"
                     "# -1). The signed rules are kept for their numbers but never chosen.\n")


# Rules of this grammar's own whose early actions hand something to a kid:
# a fresh access-RAM temporary (143-146, and the aggregates computed into
# one before a pointer store), the destination handed down to the kid that
# is computed into it, the operand that a 16-, 24- or 32-bit operation works
# on in place, or the library's operand area.
OWN_PASSES = {"%pass0": [143, 144, 145, 146, 1114, 1115, 1147, 1148, 1160, 1161, 1174, 1175, 1182, 1183,
                         1302, 1303, 1314, 1315, 1322, 1323, 1328, 1329, 1334, 1335, 1340, 1341,
                         1454, 1455, 1459, 1468, 1470, 1473, 1478, 1479, 1480, 1485, 1486, 1489,
                         1494, 1495, 1496, 1501, 1502, 1503,
                         # shifts whose destination is handed to their first kid
                         3214, 3277,
                         # the save marker of the calls whose result is the
                         # library's area or a member of a returned aggregate,
                         # and the temporary of an aggregate return
                         3669, 3671, 3672, 3673, 3674, 3733, 3734, 3735, 3736, 3737,
                         3739, 3740, 3741, 3742, 3743, 3766],
              "%pass1": [472, 478, 482, 978, 980, 1304, 1305, 1316, 1317, 1456, 1457, 1471, 1472, 1504]}


def pass_lists(ext_dir):
    out = {}
    for line in open(os.path.join(ext_dir, "gen18-stats.grm")):
        w = line.split()
        if w and w[0] in ("%pass0", "%pass1"):
            out[w[0]] = set(expand(" ".join(w[2:]).replace(" ", ", ")))
    return out


def group_counts(lines):
    out = []
    for i in range(1815, 6835):
        m = re.search(r"rooted at (.*?): (\d[\d,]*) rules", lines[i])
        if m:
            ops = []
            for a, dots, b in re.findall(r"`(I_\w+)`((?:\.\.| … )`(I_\w+)`)?", m.group(1)):
                for o in (OPS[OPS.index(a):OPS.index(b) + 1] if dots else [a]):
                    if o not in ops:
                        ops.append(o)
            out.append((int(m.group(2).replace(",", "")), ops))
    return out


def write(out_dir, nts, pairs, shared_count, ambiguous, passes, lines):
    os.makedirs(out_dir, exist_ok=True)
    by_family = {name: [] for name, _ in FAMILIES}
    for n in sorted(rules):
        for name, ranges in FAMILIES:
            if any(a <= n <= b for a, b in ranges):
                by_family[name].append(n)
    for name, ranges in FAMILIES:
        with open(os.path.join(out_dir, name + ".grm"), "w") as f:
            if name == "trad-main":
                f.write(HEADER)
                for num_, nt, cnt in nts:
                    f.write("%%nt %d %s %d %d\n" % (num_, nt, cnt, fieldbits(cnt)))
                f.write("%opalias I_copF I_ADDF\n%opalias I_copFA I_ADDFA\n")
                f.write("%extended ../grammar/gen18-main.grm\n")
            f.write("%%family %s\n%%rules %s\n\n" % (name, ", ".join("%d-%d" % r for r in ranges)))
            for n in by_family[name]:
                lhs, pat, cost = rules[n]
                if n in NEVER_CHOSEN:
                    if n == NEVER_CHOSEN[0]:
                        f.write(NEVER_CHOSEN_NOTE)
                    cost = "10000"
                tail = ""
                if n in pairs:
                    e, exact = pairs[n]
                    tail = " %s %d" % ("@" if exact else "@!", e)
                f.write("%-5d %s: %s = %s%s\n" % (n, lhs, pat, cost, tail))
            if name == "trad-main":
                f.write("\n")
                for other, _ in FAMILIES[1:]:
                    f.write("%%include %s.grm\n" % other)
                f.write("%include trad-stats.grm\n")
    # Figures.
    shapes = kid_paths(lines)
    kids = {}
    for s, c in shapes.items():
        k = 0 if s == "-" else 1 if s == "p" else s.count(",") + 1
        kids[k] = kids.get(k, 0) + c
    by_op = {}
    for n, (lhs, pat, cost) in rules.items():
        m = re.match(r"(I_\w+)", pat)
        if m:
            by_op.setdefault(m.group(1), []).append(n)
    stated = dict(operator_lists(lines))
    with open(os.path.join(out_dir, "trad-stats.grm"), "w") as f:
        f.write("""# Figures the grammar must agree with; the generator refuses a grammar that
# breaks one of them (see ../grammar/gen18-stats.grm for their meaning);
# %repeats counts the texts that stand in more than one rule.
%total 3980
%chains 291
%closures 112
%repeats 169
""")
        for k in sorted(kids):
            f.write("%%kids %d %d\n" % (k, kids[k]))
        f.write("# Kid paths of a rule and how many rules have each.\n")
        for s, c in shapes.items():
            f.write("%%shape %s %d\n" % (s, c))
        f.write("# Rules rooted at one operator: count and the rule numbers they lie in.\n")
        for op in sorted(by_op):
            ns = by_op[op]
            rng = stated.get(op)
            rtext = " ".join(x.strip() for x in rng.split(",")) if rng else " ".join(ranges_text(ns))
            rtext = re.sub(r"\s+and\s+", " ", rtext)
            f.write("%%opcount %s %d %s\n" % (op, len(ns), rtext))
        f.write("%opcount I_RET 0\n%opcount I_LEFT 0\n%opcount I_GOTO 0\n%opcount I_SECTION 0\n")
        f.write("# Rules rooted at the operators of one labeler group.\n")
        for count, ops in group_counts(lines):
            f.write("%%groupcount %d %s\n" % (count, " ".join(ops)))
        f.write("%norule I_RET I_GOTO I_SECTION I_LEFT\n%allops\n%inneronly I_LEFT\n")
        f.write("# Rules that run the extended build's actions, and how many of them share\n"
                "# a text that occurs more than once in either grammar.\n")
        f.write("%%shared %d\n%%ambiguous %d\n" % (shared_count, ambiguous))
        for k in ("%pass0", "%pass1"):
            ns = sorted([n for n, (e, _) in pairs.items() if e in passes[k]] + OWN_PASSES[k])
            f.write("%s %d %s\n" % (k, len(ns), " ".join(ranges_text(ns))))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    design, actions, ext_dir, out_dir = sys.argv[1:]
    lines = open(design).read().split("\n")
    nts = vocabulary(lines)
    chain_rules(lines)
    labelers = section(lines, 1816, 6835)
    rule_tables(labelers)
    pair_tables(labelers)
    cond_matrix(labelers)
    call_matrix(labelers)
    prose("\n".join(labelers))
    cop8_pairs(labelers)
    cop8a_scheme(labelers)
    missing = [n for n in range(1, 3981) if n not in rules]
    if missing:
        fail("%d rules not found: %s" % (len(missing), " ".join(ranges_text(missing))))
    extra = [n for n in rules if not 1 <= n <= 3980]
    if extra:
        fail("rule numbers outside 1-3980: %s" % extra)
    widths = field_widths(lines)
    counts = {nt: cnt for _, nt, cnt in nts}
    for nt, bits in widths.items():
        if nt in counts and fieldbits(counts[nt]) != bits:
            fail("field width of %s: %d stated, %d from its count" % (nt, bits, fieldbits(counts[nt])))
    ext = read_extended(ext_dir)
    shared = shared_lists(open(actions).read()) | set(EXCEPTIONS)
    pairs, ambiguous = pair_rules(shared, ext)
    write(out_dir, nts, pairs, len(pairs), ambiguous, pass_lists(ext_dir), lines)
    print("transcribe_traditional: %d rules, %d shared (%d by ambiguous text)" % (len(rules), len(pairs), ambiguous))


if __name__ == "__main__":
    main()
