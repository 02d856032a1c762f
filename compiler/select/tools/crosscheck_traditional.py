#!/usr/bin/env python3
"""Checks the non-extended grammar files against their design text.

Usage: crosscheck_traditional.py DESIGN_TEXT GRAMMAR_DIR

A second reading, independent of transcribe_traditional.py: it does not
rebuild rules layout by layout but picks single facts out of the text
wherever they stand and asks the grammar files whether each holds: every
"NUMBER `lhs: pattern`" mention (table cells, prose, "so rule N is"
sentences), every constant cost of a one-rule row, every chain-rule triple,
the rule count of every nonterminal, the number of rules per kid count of
the matcher's path table and the repeated texts. Exits with status 1 and
lists every disagreement.
"""
import glob
import re
import sys

problems = []


def problem(msg):
    problems.append(msg)


def read_grammar(d):
    g = {}
    for path in glob.glob(d + "/*.grm"):
        for line in open(path):
            m = re.match(r"(\d+)\s+(\w+): (\S+) = (.*?)(?: @!? \d+)?\s*$", line.strip())
            if m:
                g[int(m.group(1))] = (m.group(2), m.group(3), m.group(4))
    return g


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lines = open(sys.argv[1]).read().split("\n")
    g = read_grammar(sys.argv[2])
    text = "\n".join(lines[1132:6835])

    # Every rule number beside a rule text, in any layout.
    mentions = 0
    for m in re.finditer(r"(?:(?<!\d )\| |rule |Rule |, |^|\()(\d{1,4})(?: \|)? `(\w+): ([^`\s]+)`", text, re.M):
        n, lhs, pat = int(m.group(1)), m.group(2), m.group(3)
        if "OP(" in pat or not 1 <= n <= 3980:
            continue
        mentions += 1
        if n not in g:
            problem("rule %d is missing" % n)
        elif g[n][:2] != (lhs, pat):
            # A signed/unsigned pair row names the first operator's form.
            problem("rule %d: text says %s: %s, grammar %s: %s" % (n, lhs, pat, g[n][0], g[n][1]))

    # Signed/unsigned pair rows: the second rule is the first one's text with
    # the unsigned operator.
    for m in re.finditer(r"^\| (\d+|—) \| (\d+|—) \| `(\w+): (\S+)` \|", text, re.M):
        a, b, lhs, pat = m.groups()
        if a != "—" and g.get(int(a), ("", ""))[:2] != (lhs, pat):
            problem("pair rule %s: %s" % (a, g.get(int(a))))
        if b != "—" and a != "—":
            root = re.match(r"(I_\w+?)S\(", pat)
            want = pat.replace(root.group(1) + "S(", root.group(1) + "U(", 1) if root else pat
            if g.get(int(b), ("", ""))[:2] != (lhs, want):
                problem("pair rule %s: %s, expected %s" % (b, g.get(int(b)), want))
        mentions += 1

    # Constant costs of one-rule rows.
    for m in re.finditer(r"^\| (\d+) \| `[^`]+` \| (\d+) \|$", text, re.M):
        n, cost = int(m.group(1)), m.group(2)
        if n in g and g[n][2] != cost:
            problem("rule %d: cost %s in the text, %s in the grammar" % (n, cost, g[n][2]))

    # Chain rules: | `src` | n | `lhs: src` | cost |.
    chains = 0
    for m in re.finditer(r"^\| `(\w+)` \| (\d+) \| `(\w+): (\w+)` \| (\d+) \|$", text, re.M):
        chains += 1
        n = int(m.group(2))
        if g.get(n) != (m.group(3), m.group(1), m.group(5)):
            problem("chain rule %d: %s" % (n, g.get(n)))
    if chains != 291:
        problem("%d chain rows, 291 expected" % chains)
    have_chains = sum(1 for lhs, pat, _ in g.values() if not pat.startswith("I_"))
    if have_chains != 291:
        problem("the grammar has %d chain rules" % have_chains)

    # Rules per left side.
    per = {}
    for lhs, _, _ in g.values():
        per[lhs] = per.get(lhs, 0) + 1
    for m in re.finditer(r"^\| (\d+) \| `(\w+)` \| (\d+) \| ", text, re.M):
        if int(m.group(1)) > 155:
            continue
        if per.get(m.group(2), 0) != int(m.group(3)):
            problem("%s: %d rules, %s in the text" % (m.group(2), per.get(m.group(2), 0), m.group(3)))

    # Texts that occur more than once.
    texts = {}
    for lhs, pat, _ in g.values():
        texts[lhs + ": " + pat] = texts.get(lhs + ": " + pat, 0) + 1
    repeated = sum(1 for v in texts.values() if v > 1)
    m = re.search(r"(\d+) rule texts occur more than once", text)
    if not m or int(m.group(1)) != repeated:
        problem("%d repeated texts in the grammar" % repeated)
    if texts.get("wreg_Z: I_MUL8S(wreg,I_CNST8)") != 15:
        problem("wreg_Z: I_MUL8S(wreg,I_CNST8) stands in %s rules, 15 expected" % texts.get("wreg_Z: I_MUL8S(wreg,I_CNST8)"))

    if len(g) != 3980:
        problem("the grammar has %d rules" % len(g))
    if mentions < 3000:
        problem("only %d rule mentions found in the text" % mentions)
    for p in problems:
        print("crosscheck_traditional: " + p)
    print("crosscheck_traditional: %d mentions, %d problems" % (mentions, len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
