#!/usr/bin/env python3
"""Adds the rules of the arithmetic, move, compare and conversion labelers to
the grammar files.

Usage: transcribe_labelers.py FIRST_DESIGN_TEXT SECOND_DESIGN_TEXT OUT_DIR

FIRST_DESIGN_TEXT holds the rule tables that transcribe.py reads; this script
runs that reading unchanged, adds the rows of the second text's
"| Rule | Rule text | Cost |" tables and writes all grammar files together,
so the files never hold half of the grammar. Every cost cell becomes an
integer or a brace expression over the helpers of cost_helpers.h; a cell
whose wording is not understood stops the script. crosscheck_labelers.py
reads the second text another way and compares.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transcribe as base  # noqa: E402

# Sections of the second text whose tables give rules.
SECTIONS = [
    "Costs of moves",
    "Costs of constants, statement operators, tests and logical operators",
    "Costs of multiplication",
    "Costs of division and modulus",
    "Costs of 8-bit compares",
    "Costs of 16-bit compares",
    "Costs of 24-bit, 32-bit and floating-point compares",
    "Costs of add, and, or and xor",
    "Costs of compound add, and, or and xor",
    "Costs of indirection and member access",
    "Costs of conversions",
]


def fail(msg):
    sys.exit("transcribe_labelers: " + msg)


# ---- patterns ------------------------------------------------------------

def parse_pattern(s):
    """'I_X(a,I_Y(b))' -> list of (path, name); path '' is the root, 'L'/'R' the kids."""
    out = []
    pos = 0

    def node(path):
        nonlocal pos
        m = re.match(r"\w+", s[pos:])
        if not m:
            fail("pattern %r at %d" % (s, pos))
        name = m.group(0)
        pos += len(name)
        out.append((path, name))
        if pos < len(s) and s[pos] == "(":
            pos += 1
            node(path + "L")
            if s[pos] == ",":
                pos += 1
                node(path + "R")
            if s[pos] != ")":
                fail("pattern %r at %d" % (s, pos))
            pos += 1

    node("")
    if pos != len(s):
        fail("pattern %r has trailing text" % s)
    return out


def node_expr(path):
    e = "p"
    for step in path:
        e = ("lkid(%s)" if step == "L" else "rkid(%s)") % e
    return e


def const_expr(path, width):
    """The constant at path read at width 8, 16 or 32 (24 reads all 32 bits too)."""
    if width == 8 and path in ("L", "R"):
        return "%scnst8(p)" % path.lower()
    if width == 16 and path in ("L", "R"):
        return "%scnst16(p)" % path.lower()
    if width == 16 and path == "":
        return "cnst16(p)"
    fn = {8: "cnst8_at", 16: "cnst16_at", 24: "cnst32_at", 32: "cnst32_at"}[width]
    return "%s(%s)" % (fn, node_expr(path))


class Rule:
    def __init__(self, num, lhs, pattern):
        self.num, self.lhs, self.pattern = num, lhs, pattern
        self.nodes = parse_pattern(pattern)

    def consts(self):
        return [p for p, n in self.nodes if n.startswith("I_CNST")]

    def the_const(self, side=None):
        cs = self.consts()
        if side:
            cs = [p for p in cs if p.endswith(side[0].upper())]
        if len(cs) != 1:
            fail("rule %d: %d constants %s in %s" % (self.num, len(cs), "on the " + side if side else "", self.pattern))
        return cs[0]

    def named(self, op):
        ps = [p for p, n in self.nodes if n == op]
        if len(ps) != 1:
            fail("rule %d: %s occurs %d times" % (self.num, op, len(ps)))
        return ps[0]

    def cop_node(self):
        ps = [p for p, n in self.nodes if n.startswith("I_cop")]
        if len(ps) != 1:
            fail("rule %d: %d operation nodes" % (self.num, len(ps)))
        return node_expr(ps[0])


# ---- costs ---------------------------------------------------------------

COPS = {"B_ADD": "COP_ADD", "B_AND": "COP_AND", "B_OR": "COP_OR", "B_XOR": "COP_XOR"}


def terms(rule, t):
    """Replaces the wording of operands by C++ operands."""
    t = t.replace("−", "-").replace("≥", ">=").replace("≤", "<=")

    def cnst(m, side=None, width=None):
        return const_expr(rule.the_const(side), width)

    subs = [
        (r"the (left|right) `I_CNST\d+`'s `data\.expr\.cnst\.value\.value\.int(\d+)`",
         lambda m: const_expr(rule.the_const(m.group(1)), int(m.group(2)))),
        (r"the low byte of the `I_CNST\d+`'s `data\.expr\.cnst\.value\.value\.int\d+`",
         lambda m: const_expr(rule.the_const(), 8)),
        (r"the `I_CNST\d+`'s `data\.expr\.cnst\.value\.value\.int(\d+)`",
         lambda m: const_expr(rule.the_const(), int(m.group(1)))),
        (r"the number of non-zero bytes of the right constant's `int16` \([\d, or]+\)",
         lambda m: "nonzero_bytes16(%s)" % const_expr(rule.the_const("right"), 16)),
        (r"the (left|right) constant's `int(\d+)`", lambda m: const_expr(rule.the_const(m.group(1)), int(m.group(2)))),
        (r", plus 1 for each byte of `int16` \(low byte, byte 1\) that is neither 0 nor 0xFF \(so 2, 3 or 4\)",
         lambda m: " + mixed_bytes16(%s)" % const_expr(rule.the_const(), 16)),
        (r"`int(8|16|24|32)`", lambda m: const_expr(rule.the_const(), int(m.group(1)))),
        (r"the `?(I_\w+)`? (?:node|kid)'s `data\.expr\.cop`", lambda m: "cop(%s)" % node_expr(rule.named(m.group(1)))),
        (r"the (I_\w+) node's `data\.expr\.member\.offset`", lambda m: "member_offset(%s)" % node_expr(rule.named(m.group(1)))),
        (r"the (I_\w+) node's `data\.expr\.member\.bit_size`", lambda m: "bit_size_at(%s)" % node_expr(rule.named(m.group(1)))),
        (r"the type of the (I_\w+) node's symbol \(`data\.expr\.var\.sym`\) does not have `is_volatile` set",
         lambda m: "!is_volatile(%s)" % node_expr(rule.named(m.group(1)))),
        (r"`o18(SH[LR])8InPlaceByConstCost(_idx)?`", lambda m: "%s8_in_place%s" % (m.group(1).lower(), m.group(2) or "")),
        (r"`log2`", lambda m: "exact_log2"),
    ]
    for pat, make in subs:
        t = re.sub(pat, make, t)
    return t


def balanced_operand(t):
    """Splits 'EXPR rest' where EXPR is an identifier call or a parenthesised term."""
    m = re.match(r"[\w.]*\(", t)
    if not m:
        m = re.match(r"[\w.]+", t)
        return m.group(0), t[m.end():]
    depth, i = 0, 0
    for i, c in enumerate(t):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                break
    return t[:i + 1], t[i + 1:]


def condition(rule, c):
    c = c.strip()
    if " and " in c:
        return " && ".join(condition(rule, part) for part in c.split(" and "))
    m = re.fullmatch(r"not (B_\w+)", c)
    if m:
        return "cop(%s) != %s" % (rule.cop_node(), COPS[m.group(1)])
    m = re.fullmatch(r"(B_\w+)(?: or (B_\w+))?", c)
    if m:
        n = rule.cop_node()
        if m.group(2):
            return "(cop(%s) == %s || cop(%s) == %s)" % (n, COPS[m.group(1)], n, COPS[m.group(2)])
        return "cop(%s) == %s" % (n, COPS[m.group(1)])
    m = re.fullmatch(r"(.+) a power of two", c)
    if m:
        return "exact_log2(%s) >= 0" % m.group(1)
    m = re.fullmatch(r"(.+) with exactly one 0 bit", c)
    if m:
        return "exact_log2(~%s & 0xff) >= 0" % m.group(1)
    m = re.fullmatch(r"(-?\d+) <= (.+) <= (-?\d+)", c)
    if m:
        return "%s >= %s && %s <= %s" % (m.group(2), m.group(1), m.group(2), m.group(3))
    m = re.fullmatch(r"(.+?) (?:=|is) `?(B_\w+)`?", c)
    if m:
        return "%s == %s" % (m.group(1), COPS[m.group(2)])
    m = re.fullmatch(r"(.+?) (?:=|is) (\w+) or (\w+)", c)
    if m:
        return "(%s == %s || %s == %s)" % (m.group(1), num(m.group(2)), m.group(1), num(m.group(3)))
    m = re.fullmatch(r"(.+?) (?:=|is) (\w+)", c)
    if m:
        return "%s == %s" % (group_amp(m.group(1)), num(m.group(2)))
    m = re.fullmatch(r"(.+?) (>=|>|<) (-?\d+)", c)
    if m:
        return "%s %s %s" % (m.group(1), m.group(2), m.group(3))
    m = re.fullmatch(r"!\w+\(.*\)", c)
    if m:
        return c
    fail("rule %d: condition not understood: %r" % (rule.num, c))


def group_amp(e):
    if "&" not in e or e.startswith("exact_log2"):
        return e
    return "(%s)" % re.sub(r"0x[0-9A-Fa-f]+", lambda m: num(m.group(0)), e)


def num(s):
    if s.lower().startswith("0x"):
        v = int(s, 16)
        return "0x%x" % v + ("u" if v > 0x7fffffff else "")
    return str(int(s))


def value(rule, v):
    """A computed own cost: digits, helper calls, '+' and '-'."""
    v = v.strip()
    v = re.sub(r"\(?number of 1 bits of (\w+\(.*?\)|\w+)\)?", lambda m: "count_set_bits(%s)" % m.group(1), v)
    if not re.fullmatch(r"[\w()&+\- ]+", v):
        fail("rule %d: own cost not understood: %r" % (rule.num, v))
    return v


def fix_neg(e):
    # exact_log2(-c & 0xFF): the two's complement of the byte, kept to 8 bits.
    return re.sub(r"exact_log2\(-(\w+\([^()]*(?:\([^()]*\))?[^()]*\)) & 0xFF\)", r"exact_log2((0 - \1) & 0xff)", e)


def cost_expr(rule, text, prev):
    """One Cost cell -> an int or a '{ expression }' string."""
    t = text.strip()
    if re.fullmatch(r"\d+", t):
        return int(t)
    m = re.fullmatch(r"as rule (\d+)", t)
    if m:
        return cost_expr(rule, rows_text[int(m.group(1))], prev)
    m = re.fullmatch(r"(\d+) under the same condition; else (\d+)", t)
    if m:
        cm = re.fullmatch(r"\d+( if .*)", prev)
        return cost_expr(rule, m.group(1) + cm.group(1), prev)
    m = re.fullmatch(r"B_ADD (\d+), B_AND (\d+), B_OR or B_XOR (\d+)", t)
    if m:
        n = rule.cop_node()
        return "{ cop(%s) == COP_ADD ? %s : cop(%s) == COP_AND ? %s : %s }" % (n, m.group(1), n, m.group(2), m.group(3))
    t = fix_neg(terms(rule, t))
    m = re.fullmatch(r"(.+?) if (.+?)[,;] else (\d+)", t)
    if m:
        v, c, other = m.groups()
        return "{ %s ? %s : %s }" % (condition(rule, c), value(rule, v), other)
    if re.search(r"\bif\b|\belse\b", t):
        fail("rule %d: cost not understood: %r" % (rule.num, text))
    return "{ %s }" % value(rule, t)


rows_text = {}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    first, second, out_dir = sys.argv[1:]
    captured = []
    real_write = base.write
    base.write = lambda d: captured.append(d)
    sys.argv = [sys.argv[0], first, out_dir]
    base.main()
    base.write = real_write
    text = open(second).read()
    rows = []
    for part in SECTIONS:
        block = base.section(text, part)
        for head, body, _ in base.table_rows(block):
            if head != ["Rule", "Rule text", "Cost"]:
                continue
            for r in body:
                m = re.fullmatch(r"`(\w+): (\S+)`", r[1])
                if not m or not r[0].isdigit():
                    fail("row not understood: %r" % r)
                rows.append((int(r[0]), m.group(1), m.group(2), r[2]))
                rows_text[int(r[0])] = r[2]
    added = 0
    prev = ""
    for n, lhs, pattern, cost in rows:
        c = cost_expr(Rule(n, lhs, pattern), cost, prev)
        prev = cost
        if n in base.rules:
            # Rules the first reading already holds: the two texts must agree
            # on the rule; the first reading's cost form stays.
            old = base.rules[n]
            if old[:2] != (lhs, pattern) or str(old[2]).replace(" ", "") != str(c).replace(" ", ""):
                print("transcribe_labelers: rule %d: first text %s, second %s" % (n, old, (lhs, pattern, c)))
            if old[:2] != (lhs, pattern):
                fail("rule %d given twice differently" % n)
            continue
        base.add(n, lhs, pattern, c)
        added += 1
    base.write(out_dir)
    print("transcribe_labelers: %d rules added, %d in all" % (added, len(base.rules)))


if __name__ == "__main__":
    main()
