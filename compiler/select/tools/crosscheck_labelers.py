#!/usr/bin/env python3
"""Checks the grammar files against the cost tables of the move, constant,
arithmetic, compare and conversion labelers.

Usage: crosscheck_labelers.py DESIGN_TEXT GRAMMAR_DIR

A second reading, independent of transcribe_labelers.py: it shares no code
with it and does not turn cost wording into expressions. It takes each table
row apart by plain splitting and asks the grammar file whether
- the rule number holds that rule text;
- a plain number is the rule's cost;
- for a worded cost, every number of the wording (own cost, fallback, the
  constants compared with, as values) occurs in the grammar's expression,
  and every operand the wording names (an 8-, 16- or 32-bit constant read,
  an operation code, a member offset or width, a power-of-two or bit-count
  test) has its helper there;
and whether each labeler's rule count in its table heading is the number of
grammar rules rooted at its operator. Exits with status 1 listing every
disagreement.
"""
import glob
import re
import sys

problems = []


def read_grammar(d):
    g = {}
    for path in glob.glob(d + "/*.grm"):
        for line in open(path):
            m = re.match(r"(\d+)\s+(\w+): (\S+) = (.*)$", line.strip())
            if m:
                g[int(m.group(1))] = (m.group(2), m.group(3), m.group(4))
    return g


def numbers(s):
    out = set()
    for tok in re.findall(r"0[xX][0-9A-Fa-f]+|\d+", s):
        out.add(int(tok, 16) if tok.lower().startswith("0x") else int(tok))
    return out


# Wording -> a piece the grammar expression must contain.
NAMED = [
    ("`int8`", ("cnst8(", "cnst8_at(")),
    ("`int16`", ("cnst16(", "cnst16_at(")),
    ("`int24`", ("cnst32_at(",)),
    ("`int32`", ("cnst32_at(",)),
    ("low byte of", ("cnst8_at(",)),
    ("B_ADD", ("COP_ADD",)),
    ("B_AND", ("COP_AND",)),
    ("B_OR", ("COP_OR",)),
    ("B_XOR", ("COP_XOR",)),
    ("member.offset", ("member_offset(",)),
    ("bit_size", ("bit_size_at(",)),
    ("is_volatile", ("is_volatile(",)),
    ("`log2`", ("exact_log2(",)),
    ("power of two", ("exact_log2(",)),
    ("exactly one 0 bit", ("exact_log2(~",)),
    ("number of 1 bits", ("count_set_bits(",)),
    ("non-zero bytes", ("nonzero_bytes16(",)),
    ("neither 0 nor 0xFF", ("mixed_bytes16(",)),
    ("InPlaceByConstCost_idx", ("_in_place_idx(",)),
    ("SHL8InPlace", ("shl8_in_place",)),
    ("SHR8InPlace", ("shr8_in_place",)),
]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    text = open(sys.argv[1], encoding="utf-8").read()
    g = read_grammar(sys.argv[2])
    seen = {}
    heading = None
    per_op = {}
    # Only the cost sections: the action sections name the same rules in rows of
    # their own.
    start = re.search(r"\n# [^\n]*: Costs of moves\n", text).start()
    last = re.search(r"\n# [^\n]*: Costs of conversions\n", text).start()
    end = text.index("\n# ", last + 1)
    lines = text[start:end].split("\n")
    costs = {}
    for i, line in enumerate(lines):
        m = re.match(r"(I_\w+) \(`_label_(I_\w+)`, (\d+) rules?\):", line)
        if m:
            heading = m.group(1)
            per_op[heading] = int(m.group(3))
            continue
        m = re.match(r"Rules of `(I_\w+)`:", line)
        if m:
            heading = m.group(1)
            continue
        if line.strip() and not line.startswith("|"):
            heading = None  # a table under prose that names several operators
        if not line.startswith("| ") or line.startswith("| Rule |"):
            continue
        parts = line.split(" | ")
        if len(parts) != 3 or not parts[0][2:].isdigit():
            continue
        n = int(parts[0][2:])
        rule_text = parts[1].strip("`")
        cost = parts[2].rstrip(" |")
        if n in seen:
            problems.append("rule %d in two rows (lines %d and %d)" % (n, seen[n], i + 1))
        seen[n] = i + 1
        costs[n] = cost
        if n not in g:
            problems.append("rule %d missing from the grammar" % n)
            continue
        lhs, pat, gcost = g[n]
        if "%s: %s" % (lhs, pat) != rule_text:
            problems.append("rule %d: text %r, grammar %r" % (n, rule_text, "%s: %s" % (lhs, pat)))
        if heading and not (pat == heading or pat.startswith(heading + "(")):
            problems.append("rule %d stands under %s but is rooted elsewhere" % (n, heading))
        m = re.fullmatch(r"as rule (\d+)", cost)
        if m:
            cost = costs[int(m.group(1))]
        m = re.fullmatch(r"(\d+) under the same condition; else (\d+)", cost)
        if m and n - 1 in costs:
            cond = re.fullmatch(r"\d+ if (.*); else \d+", costs[n - 1]).group(1)
            cost = "%s if %s; else %s" % (m.group(1), cond, m.group(2))
        if cost.isdigit():
            if gcost != cost:
                problems.append("rule %d: cost %s, grammar %s" % (n, cost, gcost))
            continue
        if not gcost.startswith("{"):
            problems.append("rule %d: worded cost %r, grammar a plain %s" % (n, cost, gcost))
            continue
        # Numbers written in the wording, without those in operand names
        # (int8, int16, I_CNST16, o18SHL8...) and in the hints in brackets.
        words = re.sub(r"`[^`]*`|\b(?!0[xX])\w*[A-Za-z_]\d+\w*|plus 1 for each byte|\([\d, or]+\)|\(so [\d, or]+\)|\(low byte, byte 1\)|neither 0 nor 0xFF|number of 1 bits|exactly one 0 bit", " ", cost)
        words = words.replace("−", "-")
        want = numbers(words)
        have = numbers(re.sub(r"\b[A-Za-z_]\w*", " ", gcost))
        if not want <= have:
            problems.append("rule %d: numbers %s of %r not in %s" % (n, sorted(want - have), cost, gcost))
        # The expression may add only the byte mask and the tests against 0
        # that its helpers need.
        if have - want - {0, 0xFF}:
            problems.append("rule %d: numbers %s of %s not in %r" % (n, sorted(have - want - {0, 0xFF}), gcost, cost))
        # "B_ADD 5, B_AND 3, B_OR or B_XOR 4": the last pair is what is left.
        if re.fullmatch(r"B_ADD \d+, B_AND \d+, B_OR or B_XOR \d+", cost):
            cost = cost.replace("B_OR or B_XOR", "")
        for word, pieces in NAMED:
            if word in cost and not any(p in gcost for p in pieces):
                problems.append("rule %d: %r names %s, grammar %s" % (n, cost, word, gcost))
    for op, count in per_op.items():
        have = [n for n, (l, p, c) in g.items() if p == op or p.startswith(op + "(")]
        if len(have) != count:
            problems.append("%s roots %d grammar rules, its table heading says %d" % (op, len(have), count))
    if len(seen) != 2440:
        problems.append("the tables give %d rules" % len(seen))
    for p in problems:
        print("crosscheck_labelers: " + p)
    print("crosscheck_labelers: %d rows, %d disagreements" % (len(seen), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
