// Code of the 16-bit products and quotients that need no library call: a
// product of two banked variables, a product by a constant in place, by
// -1, 2 and 4, a zero-extended byte times or divided by 2, a byte times a
// constant below 256 into PRODH:PRODL, and the low byte of an unsigned
// quotient by 256, which is the dividend's high byte.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "rule_script.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic16";
constexpr Join L = Join::L;

#define NEGATE "NEGF D.0; COMF D.1,F; MOVLW 0; ADDWFC D.1,F"
#define DOUBLE "BCF STATUS,C; RLCF L.0,F; RLCF L.1,F"
// Bit 7 of the byte goes through the carry into the cleared high byte.
#define W_TIMES2_TO_BANKED "BANKSEL D; CLRF D.1; RLCF WREG,W; ANDLW 0xFE; RLCF D.1,F; MOVWF D.0"
#define W_TIMES2 "CLRF D.1; RLCF WREG,W; ANDLW 0xFE; RLCF D.1,F; MOVWF D.0"
#define W_HALF_TO_BANKED "BANKSEL D; CLRF D.1; RRCF WREG,W; ANDLW 0x7F; MOVWF D.0"
#define W_HALF "CLRF D.1; RRCF WREG,W; ANDLW 0x7F; MOVWF D.0"

// The rules whose code is a fixed script over their one kid.
constexpr ScriptRow kScripted[] = {
    {1171, L, "MOVSF [L.0],D.0; MOVSF [L.1],D.1; " NEGATE},
    {1172, L, "MOVSF [L.0],D.0; MOVSF [L.1],D.1; BANKSEL D; " NEGATE},
    {1174, L, "BANKSEL L; " NEGATE},
    {1175, L, NEGATE},
    {1176, L, "BANKSEL L; " DOUBLE},
    {1177, L, DOUBLE},
    {1178, L, "BANKSEL L; " DOUBLE "; " DOUBLE},
    {1179, L, DOUBLE "; " DOUBLE},
    {1181, L, W_TIMES2_TO_BANKED},
    {1182, L, "CLRF D.1; RLCF [L.0],W; ANDLW 0xFE; MOVWF D.0; RLCF D.1,F"},
    {1183, L, "RLCF INDF0,W; CLRF D.1; ANDLW 0xFE; RLCF D.1,F; MOVWF D.0"},
    {1184, L, W_TIMES2},
    {1185, L, "MULLW int(L)"},
    {1188, L, W_TIMES2_TO_BANKED},
    {1189, L, W_TIMES2},
    {1190, L, "MULLW int(L)"},
    {1191, L, W_HALF_TO_BANKED},
    {1192, L, W_HALF},
    {1196, L, W_HALF_TO_BANKED},
    {1197, L, W_HALF},
};

void mulDiv16(pcodell_t* p, int rule) {
    Frame& o = own();
    const Frame& k0 = kid(0);
    if (rule >= 1193 && rule != 1196 && rule != 1197) {
        // The low byte of the quotient by 256 is the dividend's high byte,
        // in place; no code.
        ruleCheck(cnst16(RIGHT_CHILD(LEFT_CHILD(p))) == 256,
                  "RIGHT_CHILD(LEFT_CHILD(p))->data.expr.cnst.value.value.int16 == 256", kPart, rule);
        o = k0;
        o.offset += 1;
        return;
    }
    Code c(p);
    if (rule == 1170) {
        const Frame& k1 = kid(1);
        c.add(k0.ilist).add(k1.ilist);
        c << o18Banksel(k0.sym, k0.offset, p->line, p->file)
          << o18Mul16(o.sym, o.offset, 1, k0.sym, k0.offset, k1.sym, k1.offset, p->line, p->file);
    } else if (rule == 1173 || rule == 1180 || rule == 1186 || rule == 1187) {
        // The value was computed into D by kid 0; D *= the constant.
        const Frame& k1 = kid(1);
        c.add(k1.ilist).add(k0.ilist);
        const bool bankedDest = rule == 1173 || rule == 1186;
        c << o18MUL16A_Iconst(o.sym, o.offset, bankedDest, static_cast<uint32_t>(k1.icnst) & 0xFFFF, p->line,
                              p->file);
    } else {
        if (rule == 1185 || rule == 1190)
            ruleCheck((static_cast<uint16_t>(cnst16(RIGHT_CHILD(p))) & 0xFF00) == 0,
                      "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & 0xff00) == 0", kPart, rule);
        const ScriptRow& row = rowOf(kScripted, rule, kPart);
        joinKids(c, row.join);
        // The constant of a product into PRODH:PRODL is the tree's.
        Frame konst{};
        konst.icnst = cnst16(RIGHT_CHILD(p));
        ScriptEnv env{p, rule, kPart};
        env.l = rule == 1185 || rule == 1190 ? &konst : &k0;
        env.d = &o;
        runScript(c, env, row.script);
    }
    o.ilist = c.head();
}

}  // namespace

void registerMulDiv16Actions() { bindRules(2, {{1170, 1200}}, mulDiv16); }

}  // namespace act
}  // namespace sel
