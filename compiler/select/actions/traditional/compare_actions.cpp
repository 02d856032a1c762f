// The non-extended build's own compares and tests. Each rule leaves its
// answer in one flag for a consumer of the branch classes: bncarry (C clear),
// bzero (Z set) or bnzero (Z clear).
//
// Ordered compares subtract so that C ends clear exactly when the compare
// holds: a - b for a < b, b - a for a > b. A signed compare first XORs the
// top bytes; when the signs differ, C is set from the sign of the operand
// that must be negative for the compare to fail and the subtraction is
// skipped. Stack slots are reached through INDF2, PLUSW2 (W holding the
// slot's offset) or a POSTINC2/POSTDEC2 pair, so FSR2 always ends where it
// started; W is parked in INDF1 or PRODL where an instruction destroys it.
//
// The rows are written in the notation of compare_code.h: L and R are kids 0
// and 1 in pattern order (a pattern with one kid names it L), #R.i a byte of
// a constant, #M.i a byte of the tested mask, [L.i] the offset of a slot.
#include <string_view>

#include "actions/compare_code.h"
#include "compiler/back/gen18seq.h"
#include "grammar_tables.h"
#include "float_compare.h"

namespace sel::act {
namespace {

const char* partOf(int rule) {
    return rule <= 1714   ? "trad-conditional8.grm"
           : rule <= 1810 ? "trad-conditional16.grm"
           : rule <= 1937 ? "trad-conditional24.grm"
                          : "trad-conditional32.grm";
}

struct Row {
    int rule;
    Join join;
    const char* code;
    bool refuseFloat = false;  // a float general constant is an internal error
};

// The signed compare of a 16-bit variable with a general constant: an
// address's sign is tested at run time; an integer's is known, so C is
// preset to the answer for operands of different signs and a branch on the
// variable's sign skips the subtraction.
#define LT16S_XC(X, C)                                                                 \
    "?addr MOVLW #" C ".1; RLCF WREG,W; MOVLW #" C ".1; XORWF " X ".1,W; BN +5; "      \
    "?pos BCF STATUS,C; MOVF " X ".1,W; BN +5; "                                       \
    "?neg BSF STATUS,C; MOVF " X ".1,W; BNN +5; "                                      \
    "?all MOVLW #" C ".0; SUBWF " X ".0,W; MOVLW #" C ".1; SUBWFB " X ".1,W"
// c < x: the variable's sign goes to C first.
#define LT16S_CX(X, C)                                                                 \
    "RLCF " X ".1,W; ?addr MOVLW #" C ".1; XORWF " X ".1,W; BN +5; "                   \
    "?pos BC +5; ?neg BNC +5; "                                                        \
    "?all MOVF " X ".0,W; SUBLW #" C ".0; MOVLW #" C ".1; SUBFWB " X ".1,W"

// 24 bits against an integer constant: x - c and c - x.
#define X_MINUS_C(X, C)                                                                \
    "MOVLW #" C ".0; SUBWF " X ".0,W; MOVLW #" C ".1; SUBWFB " X ".1,W; "              \
    "MOVLW #" C ".2; SUBWFB " X ".2,W"
#define C_MINUS_X(X, C)                                                                \
    "BSF STATUS,C; MOVLW #" C ".0; SUBFWB " X ".0,W; MOVLW #" C ".1; SUBFWB " X ".1,W; " \
    "MOVLW #" C ".2; SUBFWB " X ".2,W"
// Signed x < c: C preset from the constant's sign, the subtraction skipped
// when the signs differ.
#define LT24S_XC(X, C)                                                                 \
    "?pos BCF STATUS,C; ?neg BSF STATUS,C; "                                           \
    "?all MOVF " X ".2,W; XORLW #" C ".2; BN +7; " X_MINUS_C(X, C)
// Signed c < x: C from the variable's sign.
#define LT24S_CX(X, C) "RLCF " X ".2,W; MOVLW #" C ".2; XORWF " X ".2,W; BN +8; " C_MINUS_X(X, C)

#define LT8S(BANK) BANK "MOVWF INDF1; XORWF L.0,W; BTFBC WREG,7,+3; RLCF INDF1,W; BRA +3; MOVF INDF1,W; SUBWF L.0,W"
#define GT8S(BANK) \
    BANK "MOVWF INDF1; XORWF L.0,W; BTFBC WREG,7,+3; RLCF L.0,W; BRA +4; MOVF INDF1,W; BSF STATUS,C; SUBFWB L.0,W"
#define LT16S(BANK)                                                                                            \
    BANK "MOVF L.1,W; XORWF R.1,W; BTFBC WREG,7,+3; RLCF R.1,W; BRA +5; MOVF R.0,W; SUBWF L.0,W; MOVF R.1,W; " \
         "SUBWFB L.1,W"
#define GT16S(BANK)                                                                                            \
    BANK "MOVF R.1,W; XORWF L.1,W; BTFBC WREG,7,+3; RLCF L.1,W; BRA +5; MOVF L.0,W; SUBWF R.0,W; MOVF L.1,W; " \
         "SUBWFB R.1,W"

constexpr Row kRows[] = {
    // 8 bits: a variable or a stack slot against W or the constant 1.
    {1675, Join::LR, LT8S("")},
    {1676, Join::LR, LT8S("BANKSEL L; ")},
    {1682, Join::LR, GT8S("")},
    {1683, Join::LR, GT8S("BANKSEL L; ")},
    {1680, Join::LR, "SUBWF INDF2,W"},
    {1681, Join::LR, "MOVWF PRODL; MOVLW [L.0]; MOVFF PLUSW2,PRODL+1; MOVF PRODL,W; SUBWF PRODL+1,W"},
    {1686, Join::LR, "BSF STATUS,C; SUBFWB INDF2,W"},
    {1690, Join::LR, "SUBWF INDF2,W"},
    {1691, Join::LR, "MOVWF PRODL; MOVLW [L.0]; MOVF PLUSW2,W; SUBWF PRODL,W"},
    {1695, Join::L, "MOVLW [L.0]; DECF PLUSW2,W"},
    {1696, Join::L, "MOVLW [L.0]; DECF PLUSW2,W"},
    {1697, Join::L, "DECF INDF2,W"},
    {1698, Join::L, "DECF INDF2,W"},

    // 16 bits, unsigned, the general constant as the minuend.
    {1721, Join::LR, "MOVLW #L.0; BSF STATUS,C; SUBFWB R.0,W; MOVLW #L.1; SUBFWB R.1,W"},
    {1722, Join::LR, "BANKSEL R; MOVLW #L.0; BSF STATUS,C; SUBFWB R.0,W; MOVLW #L.1; SUBFWB R.1,W"},
    {1741, Join::RL, "MOVLW #R.0; BSF STATUS,C; SUBFWB L.0,W; MOVLW #R.1; SUBFWB L.1,W"},
    {1742, Join::RL, "BANKSEL L; MOVLW #R.0; BSF STATUS,C; SUBFWB L.0,W; MOVLW #R.1; SUBFWB L.1,W"},

    // 16 bits, signed, two variables.
    {1727, Join::LR, LT16S("")},
    {1728, Join::LR, LT16S("BANKSEL L; ")},
    {1730, Join::LR, LT16S("BANKSEL R; ")},
    {1731, Join::LR,
     "BANKSEL L; MOVF L.1,W; BANKSEL R; XORWF R.1,W; BTFBC WREG,7,+3; RLCF R.1,W; BRA +8; MOVF R.0,W; "
     "BANKSEL L; SUBWF L.0,W; BANKSEL R; MOVF R.1,W; BANKSEL L; SUBWFB L.1,W"},
    {1750, Join::LR, GT16S("")},
    {1751, Join::LR, GT16S("BANKSEL L; ")},
    {1752, Join::LR, GT16S("BANKSEL R; ")},
    {1753, Join::LR,
     "BANKSEL R; MOVF R.1,W; BANKSEL L; XORWF L.1,W; BTFBC WREG,7,+3; RLCF L.1,W; BRA +8; MOVF L.0,W; "
     "BANKSEL R; SUBWF R.0,W; BANKSEL L; MOVF L.1,W; BANKSEL R; SUBWFB R.1,W"},
    // A negative variable is below every zero-extended W.
    {1729, Join::LR, "BANKSEL L; BTFBC L.1,7,+3; BCF STATUS,C; BRA +4; SUBWF L.0,W; MOVLW 0; SUBWFB L.1,W"},
    // x < 0 is the sign bit.
    {1736, Join::L, "BANKSEL L; MOVLW 0x80; ANDWF L.1,W"},

    // 16 bits, signed, against a general constant.
    {1732, Join::RL, LT16S_XC("L", "R"), true},
    {1733, Join::RL, "BANKSEL L; " LT16S_XC("L", "R"), true},
    {1756, Join::LR, LT16S_XC("R", "L"), true},
    {1757, Join::LR, "BANKSEL R; " LT16S_XC("R", "L"), true},
    {1734, Join::LR, LT16S_CX("R", "L"), true},
    {1755, Join::RL, "BANKSEL L; " LT16S_CX("L", "R"), true},

    // 16-bit equality with stack slots: byte 0 decides when it differs.
    {1762, Join::LR, "MOVF R.0,W; XORWF INDF2,W; BNZ +4; MOVF R.1,W; MOVF POSTINC2,F; XORWF POSTDEC2,W"},
    {1763, Join::LR, "MOVLW [R.0]; MOVF PLUSW2,W; XORWF L.0,W; BNZ +4; MOVLW [R.1]; MOVF PLUSW2,W; XORWF L.1,W"},
    {1764, Join::LR,
     "MOVLW [R.0]; MOVF PLUSW2,W; XORWF INDF2,W; BNZ +5; MOVLW [R.1]; MOVF PLUSW2,W; MOVF POSTINC2,F; "
     "XORWF POSTDEC2,W"},
    {1765, Join::RL, "MOVF INDF2,W; XORWF L.0,W; BNZ +4; MOVF POSTINC2,F; MOVF POSTDEC2,W; XORWF L.1,W"},

    // A 16-bit value ANDed with a constant that lies within one byte: the
    // first rule of each pair tests the low byte, the second the high byte.
    {1783, Join::L, "MOVF INDF2,W; ANDLW #M.0"},
    {1784, Join::L, "MOVLW 1; MOVF PLUSW2,W; ANDLW #M.1"},
    {1785, Join::L, "MOVLW [L.0]; MOVF PLUSW2,W; ANDLW #M.0"},
    {1786, Join::L, "MOVLW [L.1]; MOVF PLUSW2,W; ANDLW #M.1"},
    {1787, Join::L, "TBLRD*; MOVF TABLAT,W; ANDLW #M.0"},
    {1788, Join::L, "TBLRD+*; MOVF TABLAT,W; ANDLW #M.1"},
    {1789, Join::L, "MOVF L.0,W; ANDLW #M.0"},
    {1790, Join::L, "MOVF L.1,W; ANDLW #M.1"},
    {1791, Join::L, "MOVF L.0,W; ANDLW #M.0"},
    {1792, Join::L, "MOVF L.1,W; ANDLW #M.1"},
    {1793, Join::L, "BANKSEL L; MOVF L.0,W; ANDLW #M.0"},
    {1794, Join::L, "BANKSEL L; MOVF L.1,W; ANDLW #M.1"},
    {1795, Join::L, "MOVF INDF2,W; ANDLW #M.0"},
    {1796, Join::L, "MOVLW 1; MOVF PLUSW2,W; ANDLW #M.1"},
    {1797, Join::L, "MOVLW [L.0]; MOVF PLUSW2,W; ANDLW #M.0"},
    {1798, Join::L, "MOVLW [L.1]; MOVF PLUSW2,W; ANDLW #M.1"},
    {1799, Join::L, "TBLRD*; MOVF TABLAT,W; ANDLW #M.0"},
    {1800, Join::L, "TBLRD+*; MOVF TABLAT,W; ANDLW #M.1"},

    // 24 bits against an integer constant.
    {1827, Join::RL, X_MINUS_C("L", "R")},
    {1876, Join::RL, C_MINUS_X("L", "R")},
    {1871, Join::LR, X_MINUS_C("R", "L")},
    {1832, Join::LR, C_MINUS_X("R", "L")},
    {1847, Join::RL, LT24S_XC("L", "R")},
    {1848, Join::RL, LT24S_XC("L", "R")},
    {1891, Join::LR, LT24S_XC("R", "L")},
    {1893, Join::LR, "BANKSEL R; " LT24S_XC("R", "L")},
    {1851, Join::LR, LT24S_CX("R", "L")},
    {1895, Join::RL, LT24S_CX("L", "R")},
};

#undef LT16S_XC
#undef LT16S_CX
#undef X_MINUS_C
#undef C_MINUS_X
#undef LT24S_XC
#undef LT24S_CX
#undef LT8S
#undef GT8S
#undef LT16S
#undef GT16S

const Row& rowOf(int rule) {
    for (const Row& r : kRows)
        if (r.rule == rule) return r;
    ruleFailed("rule of the compare table", partOf(rule), rule);
}

void scripted(pcodell_t* p, int rule) {
    const Row& row = rowOf(rule);
    CompareCode c(p, rule, partOf(rule), _string[rule]);
    if (row.refuseFloat) c.refuseFloat();
    c.join(row.join).emit(row.code).finish();
}

// ---- 24 bits through the multi-byte builders ----

// A 24-bit compare or equality of two variables, one of them in the
// access-RAM special locations, whose code list comes last.
void wideVariables(pcodell_t* p, int rule) {
    const std::string_view text = _string[rule];
    CompareCode c(p, rule, partOf(rule), text);
    const bool leftSpecial = c.kidClass('L') == "s24ram8";
    c.join(leftSpecial ? Join::RL : Join::LR);
    const Frame &l = kid(0), &r = kid(1);
    const int32_t la = c.kidClass('L') == "v24ram16", ra = c.kidClass('R') == "v24ram16";
    const int32_t line = p->line;
    const char* file = p->file;
    if (c.op() == "EQ24")
        c.add(o18Equal(3, l.sym, l.offset, la, r.sym, r.offset, ra, line, file));
    else if (c.lessThan())
        c.add(o18CompareLong(c.isSigned(), 3, l.sym, l.offset, la, r.sym, r.offset, ra, line, file));
    else
        c.add(o18CompareLong(c.isSigned(), 3, r.sym, r.offset, ra, l.sym, l.offset, la, line, file));
    c.finish();
}

// 24-bit equality of the special locations with a general constant.
void wideEqualsConstant(pcodell_t* p, int rule) {
    CompareCode c(p, rule, partOf(rule), _string[rule]);
    const bool constLeft = c.kidClass('L') == "gcnst";
    c.join(constLeft ? Join::LR : Join::RL);
    const Frame& x = kid(constLeft ? 1 : 0);
    const Frame& k = kid(constLeft ? 0 : 1);
    c.add(o18Equal_Gconst(3, x.sym, x.offset, 0, k.gcnst.type, static_cast<uint32_t>(k.gcnst.value), k.gcnst.sym,
                          k.gcnst.offset, p->line, p->file));
    c.finish();
}

// Operand A of the math library against zero: its bytes ORed into W.
void libraryValueNonZero(pcodell_t* p, int rule) {
    symbol* a = rule == 1927 ? AARGB2sym : AARGB3sym;
    const int n = rule == 1927 ? 3 : 4;
    Code c(p, kid(0).ilist);
    c << i18_opWF(MOVF, a, 0, 0, 0);
    for (int i = 1; i < n; ++i) c << i18_opWF(IORWF, a, i, 0, 0);
    own().ilist = c.head();
}

}  // namespace

void registerTradCompareActions() {
    for (const Row& r : kRows) bindOwnRule(2, r.rule, scripted);
    bindOwnRules(2, {{1815, 1818}, {1841, 1844}, {1859, 1862}, {1885, 1888}, {1902, 1905}}, wideVariables);
    bindOwnRule(2, 1915, wideEqualsConstant);
    bindOwnRule(2, 1920, wideEqualsConstant);
    bindOwnRule(2, 1927, libraryValueNonZero);
    bindOwnRule(2, 2054, libraryValueNonZero);
}

}  // namespace sel::act
