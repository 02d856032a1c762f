#!/usr/bin/env python3
"""Checks the grammar files against the rule tables of the design text.

Usage: crosscheck.py DESIGN_TEXT GRAMMAR_DIR

A second reading, independent of transcribe.py: it does not rebuild rules
table by table but picks single facts out of the text wherever they stand
(rule numbers, "rule: cost" cells, run lists, one-rule rows, per-operator
counts, chain triples) and asks the grammar files whether each holds. Exits
with status 1 and lists every disagreement.
"""
import glob
import re
import sys

SECTIONS = [
    "Tree-pattern matcher",
    "Costs of right shifts",
    "Costs of left shifts",
    "Costs of complements, bit-fields and switches",
    "Costs of statements, returns, calls, arguments, sequencing, conditions and identifiers",
    "Costs of subtraction and floating-point compound operators",
    "Costs of increments and decrements",
]
# Rules the selector needs now whose costs come from the services list of
# the next labeler group rather than from these tables.
EXTRA = {13, 102, 103, 104, 105, 110, 429}

problems = []


def problem(msg):
    problems.append(msg)


def read_grammar(d):
    g = {}
    for path in glob.glob(d + "/*.grm"):
        for line in open(path):
            m = re.match(r"(\d+)\s+(\w+): (\S+) = (.*)$", line.strip())
            if m:
                g[int(m.group(1))] = (m.group(2), m.group(3), m.group(4))
    return g


def part_text(text, title):
    """The text under the heading that ends in ': TITLE', up to the next heading."""
    a = re.search(r"\n# [^\n]*: " + re.escape(title) + r"\n", text).start()
    b = text.find("\n# ", a + 1)
    return text[a:b]


def cost_allows(cost, value, other=None):
    """Does the grammar cost give `value` (and `other` when its test fails)?"""
    if cost.strip() == str(value):
        return other is None
    if "? %s :" % value not in cost:
        return False
    return other is None or cost.rstrip().endswith(": %s }" % other)


def expand(col):
    out = []
    for part in col.split(","):
        part = part.strip()
        m = re.fullmatch(r"(\d+)-(\d+)", part)
        if m:
            out += range(int(m.group(1)), int(m.group(2)) + 1)
        elif part.isdigit():
            out.append(int(part))
    return out


def main():
    text = open(sys.argv[1]).read()
    g = read_grammar(sys.argv[2])
    mentioned = set()
    for part in SECTIONS:
        block = part_text(text, part)
        tables = "\n".join(l for l in block.split("\n") if l.startswith("|"))
        # Rule numbers in the first column of rule tables.
        for head, body in re.findall(r"^(\|[^\n]*)\n\|[-|]+\n((?:\|[^\n]*\n?)+)", block, re.M):
            head0 = head.strip("|").split("|")[0].strip()
            rows = [[c.strip() for c in r.strip("|").split("|")] for r in body.strip().split("\n")]
            if head0.startswith("rules"):
                for r in rows:
                    mentioned.update(expand(r[0]))
            elif head0 == "operator":
                # Conditional and call matrices: bare rule numbers in cells.
                cols = [c.strip().strip("`") for c in head.strip("|").split("|")]
                for r in rows:
                    op = re.search(r"`(I_\w+)`", r[0]).group(1)
                    for col, cell in list(zip(cols, r))[3:]:
                        if not cell.isdigit():
                            continue
                        n = int(cell)
                        mentioned.add(n)
                        if cols[2] == "arms":
                            want = (r[1].strip("`"), "%s(%s,I_LEFT(%s,label))" % (op, col, r[2].strip("`")), "1")
                        else:
                            want = (r[1].strip("`"), "%s(%s,args)" % (op, col), r[2])
                        if g.get(n) != want:
                            problem("rule %d: %s, grammar %s" % (n, want, g.get(n)))
        # Sequencing rules and the lone float subtraction are given in prose.
        m = re.search(r"X runs, in rule order from 14 to 62: (.*?) \(rule 62", block)
        if m:
            for i, x in enumerate(re.findall(r"`(\w+)`", m.group(1))):
                mentioned.add(14 + i)
                if g.get(14 + i) != (x, "I_RIGHT(stmt,%s)" % x, "0"):
                    problem("rule %d: I_RIGHT(stmt,%s), grammar %s" % (14 + i, x, g.get(14 + i)))
        for n, lhs, pat, c in re.findall(r"one rule, (\d+) `(\w+)`: `([^`]+)`, rule cost (\d+)", block):
            mentioned.add(int(n))
            if g.get(int(n)) != (lhs, pat, c):
                problem("rule %s: %s: %s = %s, grammar %s" % (n, lhs, pat, c, g.get(int(n))))
        # "N: C" cells of matrices and count tables.
        for n, c, star in re.findall(r"\b(\d{2,4}): (\d+)(\*?)", tables):
            n, c = int(n), int(c)
            mentioned.add(n)
            if n not in g:
                problem("rule %d (cell) missing" % n)
            elif not cost_allows(g[n][2], c):
                problem("rule %d: cell cost %d, grammar %s" % (n, c, g[n][2]))
        # Runs: "(rules a-b in order): c1, c2, ...".
        for lo, a, b, costs in re.findall(r"counts (\d+)-\d+ \(rules (\d+)-(\d+) in order\): ([\d, ]+)", block):
            for i, c in enumerate(costs.split(",")):
                n = int(a) + i
                if n not in g or not cost_allows(g[n][2], int(c), 10000) or "== %d ?" % (int(lo) + i) not in g[n][2]:
                    problem("rule %d: run count %d cost %s, grammar %s" % (n, int(lo) + i, c.strip(), g.get(n)))
        for k, n, c in re.findall(r"count above (\d+) \(rule (\d+)\): (\d+)", block):
            n = int(n)
            if n not in g or "> %s ? %s :" % (k, c) not in g[n][2]:
                problem("rule %d: closing rule above %s at %s, grammar %s" % (n, k, c, g.get(n)))
        # One-rule rows with an explicit left side and pattern.
        for n, lhs, pat, cost in re.findall(r"^\| (\d+) \| `(\w+)` \| `([^`]+)` \| ([^|]+) \|$", block, re.M):
            n = int(n)
            if n not in g:
                problem("rule %d missing" % n)
                continue
            if g[n][0] != lhs or g[n][1] != pat:
                problem("rule %d: text %s: %s, grammar %s: %s" % (n, lhs, pat, g[n][0], g[n][1]))
            m = re.match(r"(\d+)(?: if .*, otherwise (\d+))?", cost.strip())
            if m and not cost.strip().startswith("`") and not cost_allows(g[n][2], int(m.group(1)), m.group(2) and int(m.group(2))):
                problem("rule %d: cost %s, grammar %s" % (n, cost.strip(), g[n][2]))
        # Rows that serve an increment and a decrement (or three float operators).
        for ops, body in re.findall(r"\| rules \(((?:`I_\w+`(?:, )?)+)\) \|[^\n]*\n\|[-|]+\n((?:\|[^\n]*\n)+)", block):
            names = re.findall(r"`(I_\w+)`", ops)
            for row in body.strip().split("\n"):
                cells = [c.strip() for c in row.strip("|").split("|")]
                for op, n in zip(names, cells[0].split(",")):
                    n = n.strip()
                    if n == "-":
                        continue
                    want = cells[2].replace("`", "").replace("OP(", op + "(")
                    if int(n) not in g or g[int(n)][1] != want or g[int(n)][0] != cells[1].strip("`"):
                        problem("rule %s: %s: %s, grammar %s" % (n, cells[1], want, g.get(int(n))))
                    mentioned.add(int(n))
        # Per-operator counts.
        for op, count, ranges in re.findall(r"`(I_\w+)` \(\d+\), `_label_\w+`: (\d+) rules?(?:, ([\d\- and]+\d))?", block):
            have = [n for n, (l, p, c) in g.items() if p == op or p.startswith(op + "(")]
            if len(have) != int(count):
                problem("%s roots %d rules, text says %s" % (op, len(have), count))
            if ranges:
                allowed = set(expand(ranges.replace(" and ", ",")))
                for n in have:
                    if n not in allowed:
                        problem("rule %d of %s outside %s" % (n, op, ranges))
        m = re.search(r"has (\d+) rules rooted at", block)
        if m:
            first_ops = set(re.findall(r"`_label_(I_\w+)`", block))
            if part == "Costs of increments and decrements":
                first_ops = set(re.findall(r"`(I_P(?:RE|ST)(?:INC|DEC)\w+)`", block))
            have = [n for n, (l, p, c) in g.items() if re.match(r"(I_\w+)", p) and re.match(r"(I_\w+)", p).group(1) in first_ops]
            if len(have) != int(m.group(1)):
                problem("%s: %d rules rooted at its operators, text says %s" % (part, len(have), m.group(1)))
    # Chain triples of the chain table.
    chains = 0
    for src, entries in re.findall(r"^\| (\w+) \| ((?:\d+ \w+ \d+;? ?)+) \|$", part_text(text, "Tree-pattern matcher"), re.M):
        for n, target, cost in re.findall(r"(\d+) (\w+) (\d+)", entries):
            chains += 1
            n = int(n)
            mentioned.add(n)
            if g.get(n) != (target, src, cost):
                problem("chain rule %d: %s: %s = %s, grammar %s" % (n, target, src, cost, g.get(n)))
    if chains != 310:
        problem("chain table has %d rules" % chains)
    # Every rule number the tables mention is in the grammar and vice versa.
    # The grammar also holds the rules of other labeler groups; a rule these
    # tables do not mention is missing from them only when it is a chain
    # rule or rooted at an operator whose rules the tables give.
    def root(n):
        m = re.match(r"(I_\w+)", g[n][1])
        return m.group(1) if m else None
    covered = {root(n) for n in mentioned if n in g and root(n)}
    for n in sorted(set(g) - mentioned - EXTRA):
        if root(n) is None or root(n) in covered:
            problem("rule %d in the grammar but in no table" % n)
    for n in sorted(mentioned - set(g)):
        problem("rule %d in a table but not in the grammar" % n)
    for p in problems:
        print("crosscheck: " + p)
    print("crosscheck: %d rules, %d disagreements" % (len(g), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
