// Code of the byte multiply, divide and modulus: a general product by the
// hardware multiplier (the low byte in PRODL), and products, quotients and
// remainders by a suitable constant done in W by masks, rotations and
// nibble swaps, or not at all. The mask clears the bits that the rotations
// would carry round from one end of the byte to the other. Signed and
// unsigned products share their low byte and so their code.
#include "action_support.h"
#include "actions.h"
#include "rule_script.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic8";

enum class Form {
    Script,  // the script's instructions after the kids' code
    PassOn,  // the operand is the result, no code
    Zero,    // the result is the constant 0; the operand's code stays
    ModMask, // W & (c - 1) for a power of two c
};

// Where a passed-on operand lives.
enum class At { Ram, Slot, Pointer };

struct Mul8 {
    int rule;
    Form form;
    Join join;
    const char* script;
    At at;
};

constexpr Join LR = Join::LR, RL = Join::RL, L = Join::L;

#define PRODUCTS(a, b, c, d, e, f)                                                                    \
    {a, Form::Script, RL, "MULWF R.0", At::Ram}, {b, Form::Script, LR, "MULWF L.0", At::Ram},         \
        {c, Form::Script, RL, "BANKSEL R; MULWF R.0", At::Ram},                                       \
        {d, Form::Script, LR, "BANKSEL L; MULWF L.0", At::Ram}, {e, Form::Script, RL, "MULWF [R.0]", At::Ram}, \
        {f, Form::Script, LR, "MULWF [L.0]", At::Ram}
#define BY_CONST(a, b) {a, Form::Script, RL, "MULLW int(R)", At::Ram}, {b, Form::Script, LR, "MULLW int(L)", At::Ram}
#define PASS(rule, at) {rule, Form::PassOn, L, nullptr, at}
#define PASS_PAIR(rule, at) PASS(rule, at), PASS(rule + 1, at)
// Operand classes s8ram8, v8ram8, v8ram16, v8stk_i, rv8fsr0, rv8tblptr.
#define PASS_SIX_PAIRS(first)                                                                         \
    PASS_PAIR(first, At::Ram), PASS_PAIR(first + 2, At::Ram), PASS_PAIR(first + 4, At::Ram),          \
        PASS_PAIR(first + 6, At::Slot), PASS_PAIR(first + 8, At::Pointer), PASS_PAIR(first + 10, At::Pointer)
#define PASS_SIX(first)                                                                               \
    PASS(first, At::Ram), PASS(first + 1, At::Ram), PASS(first + 2, At::Ram), PASS(first + 3, At::Slot), \
        PASS(first + 4, At::Pointer), PASS(first + 5, At::Pointer)
#define W(rule, script) {rule, Form::Script, L, script, At::Ram}
#define W_PAIR(rule, script) W(rule, script), W(rule + 1, script)

#define TIMES2 "ANDLW 0x7F; RLNCF WREG,F"
#define TIMES4 "ANDLW 0x3F; RLNCF WREG,F; RLNCF WREG,F"
#define TIMES8 "ANDLW 0x1F; RLNCF WREG,F; RLNCF WREG,F; RLNCF WREG,F"
#define TIMES16 "ANDLW 0x0F; SWAPF WREG,F"
#define TIMES32 "ANDLW 0x07; SWAPF WREG,F; RLNCF WREG,F"
#define TIMES64 "ANDLW 0x03; RRNCF WREG,F; RRNCF WREG,F"
#define TIMES128 "ANDLW 0x01; RRNCF WREG,F"
#define NEGATED "; NEGF WREG"

constexpr Mul8 kMul8[] = {
    PRODUCTS(594, 595, 596, 597, 598, 599),
    BY_CONST(600, 601),
    PASS_SIX_PAIRS(602),
    {614, Form::Script, L, "MOVFF L.0,D.0; BANKSEL D; NEGF D.0", At::Ram},
    {615, Form::Script, L, "MOVFF L.0,D.0; NEGF D.0", At::Ram},
    W_PAIR(616, TIMES2), W_PAIR(618, TIMES4), W_PAIR(620, TIMES8), W_PAIR(622, TIMES16), W_PAIR(624, TIMES32),
    W_PAIR(626, TIMES64),
    W_PAIR(628, TIMES2 NEGATED), W_PAIR(630, TIMES4 NEGATED), W_PAIR(632, TIMES8 NEGATED),
    W_PAIR(634, TIMES16 NEGATED), W_PAIR(636, TIMES32 NEGATED), W_PAIR(638, TIMES64 NEGATED),
    W_PAIR(640, TIMES128 NEGATED),
    W_PAIR(642, "ADDWF WREG,W"), W_PAIR(644, "ADDWF WREG,W; ADDWF WREG,W"), W_PAIR(646, "CLRF WREG"),
    PRODUCTS(648, 649, 650, 651, 652, 653),
    PASS_SIX_PAIRS(654),
    BY_CONST(666, 667),
    W_PAIR(668, TIMES2), W_PAIR(670, TIMES4), W_PAIR(672, TIMES8), W_PAIR(674, TIMES16), W_PAIR(676, TIMES32),
    W_PAIR(678, TIMES64), W_PAIR(680, TIMES128),
    W_PAIR(682, "ADDWF WREG,W"), W_PAIR(684, "ADDWF WREG,W; ADDWF WREG,W"), W_PAIR(686, "CLRF WREG"),
    PASS_SIX(688),
    W(694, "NEGF WREG"),
    PASS_SIX(695),
    W(701, "ANDLW 0xFE; RRNCF WREG,F"),
    W(702, "ANDLW 0xFC; RRNCF WREG,F; RRNCF WREG,F"),
    W(703, "ANDLW 0xF8; RRNCF WREG,F; RRNCF WREG,F; RRNCF WREG,F"),
    W(704, "ANDLW 0xF0; SWAPF WREG,F"),
    W(705, "ANDLW 0xE0; SWAPF WREG,F; RRNCF WREG,F"),
    W(706, "ANDLW 0xC0; RLNCF WREG,F; RLNCF WREG,F"),
    W(707, "ANDLW 0x80; RLNCF WREG,F"),
    {708, Form::Zero, L, nullptr, At::Ram}, {709, Form::Zero, L, nullptr, At::Ram},
    {710, Form::Zero, L, nullptr, At::Ram}, {711, Form::Zero, L, nullptr, At::Ram},
    {712, Form::Zero, L, nullptr, At::Ram}, {713, Form::Zero, L, nullptr, At::Ram},
    {714, Form::Zero, L, nullptr, At::Ram}, {715, Form::Zero, L, nullptr, At::Ram},
    {716, Form::ModMask, L, nullptr, At::Ram},
};
#undef PRODUCTS
#undef BY_CONST
#undef PASS
#undef PASS_PAIR
#undef PASS_SIX_PAIRS
#undef PASS_SIX
#undef W
#undef W_PAIR

constexpr int kFirst = 594, kLast = 716;
static_assert(sizeof kMul8 / sizeof kMul8[0] == kLast - kFirst + 1);
constexpr bool rowsInOrder() {
    for (int i = 0; i <= kLast - kFirst; ++i)
        if (kMul8[i].rule != kFirst + i) return false;
    return true;
}
static_assert(rowsInOrder());

uint8_t cnst8(const pcodell_t* n) { return static_cast<uint8_t>(n->data.expr.cnst.value.value.int8); }

// The ADDWF and CLRF forms hold for one constant only.
void checkConstant(const pcodell_t* p, int rule) {
    struct Check {
        int rule;
        uint8_t value;
        bool right;
        const char* text;
    };
    static const Check kChecks[] = {
        {642, 2, true, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 2"},
        {643, 2, false, "LEFT_CHILD(p)->data.expr.cnst.value.value.int8 == 2"},
        {644, 4, true, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 4"},
        {645, 4, false, "LEFT_CHILD(p)->data.expr.cnst.value.value.int8 == 4"},
        {646, 0, true, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 0"},
        {647, 0, false, "LEFT_CHILD(p)->data.expr.cnst.value.value.int8 == 0"},
    };
    const int base = rule >= 682 ? rule - 40 : rule;
    for (const Check& c : kChecks)
        if (c.rule == base) ruleCheck(cnst8(c.right ? RIGHT_CHILD(p) : LEFT_CHILD(p)) == c.value, c.text, kPart, rule);
}

void mul8(pcodell_t* p, int rule) {
    const Mul8& m = kMul8[rule - kFirst];
    checkConstant(p, rule);
    Frame& o = own();
    const Frame& k0 = kid(0);
    Code c(p);
    joinKids(c, m.join);
    switch (m.form) {
        case Form::Script: {
            ScriptEnv env{p, rule, kPart};
            env.l = &k0;
            env.r = m.join == Join::L ? nullptr : &kid(1);
            env.d = &o;
            runScript(c, env, m.script);
            break;
        }
        case Form::PassOn:
            if (m.at == At::Ram) o.sym = k0.sym;
            if (m.at != At::Pointer) o.offset = k0.offset;
            break;
        case Form::Zero: o.icnst = 0; break;
        case Form::ModMask: {
            // c is a power of two; the mask keeps the bits below it.
            const uint8_t divisor = cnst8(RIGHT_CHILD(p));
            int n = 0;
            while (n < 8 && (1u << n) != divisor) ++n;
            c << i18_ANDLW(0xFF >> (8 - n));
            break;
        }
    }
    o.ilist = c.head();
}

}  // namespace

void registerMul8Actions() { bindRules(2, {{kFirst, kLast}}, mul8); }

}  // namespace act
}  // namespace sel
