// Code of the 16-bit pre- and post-increments and decrements (++ and -- on
// ints and pointers) of variables, stack slots and values behind FSR0 or
// TBLPTR, as statements or with the new (pre) or old (post) value handed
// on. The amount is the node's step; the high byte always takes the carry
// or borrow of the low byte, and nothing between the two halves changes
// the carry. A result that is to become the very pointer the value is
// reached through waits in PRODL:PRODH until the last access.
#include "action_support.h"
#include "actions.h"
#include "rule_script.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic16";
constexpr Join L = Join::L;

#define VAR "STEP L.0,L.1"
#define VAR_BANKED "BANKSEL L; STEP L.0,L.1"
#define VAR_OLD_TO_RAM "MOVFF L.0,D.0; MOVFF L.1,D.1; STEP L.0,L.1"
#define FSR0_STMT "STEP POSTINC0,INDF0"
#define FSR0_OLD_TO_RAM                                                                                     \
    "@!fsr0: MOVFF POSTINC0,D.0; MOVFF POSTDEC0,D.1; STEP POSTINC0,INDF0 | "                              \
    "@fsr0: MOVFF POSTINC0,PRODL; MOVFF POSTDEC0,PRODH; STEP POSTINC0,INDF0; MOVFF PRODL,FSR0L; "          \
    "MOVFF PRODH,FSR0H"
#define FSR0_NEW_TO_RAM                                                                                     \
    "@!fsr0: STEP POSTINC0,POSTDEC0; MOVFF POSTINC0,D.0; MOVFF POSTDEC0,D.1 | "                           \
    "@fsr0: STEP POSTINC0,POSTDEC0; MOVFF POSTINC0,PRODL; MOVFF POSTDEC0,PRODH; MOVFF PRODL,D.0; "         \
    "MOVFF PRODH,D.1"
#define FSR0_OLD_TO_SLOT \
    "MOVF POSTINC0,W; MOVWF [D.0]; MOVF POSTDEC0,W; MOVWF [D.1]; STEP POSTINC0,POSTDEC0"
#define FSR0_NEW_TO_SLOT \
    "STEP POSTINC0,POSTDEC0; MOVF POSTINC0,W; MOVWF [D.0]; MOVF POSTDEC0,W; MOVWF [D.1]"
#define SLOT "STEP [L.0],[L.1]"
#define SLOT_OLD_TO_RAM "MOVSF [L.0],D.0; MOVSF [L.1],D.1; STEP [L.0],[L.1]"
#define SLOT_OLD_TO_SLOT "@!L: MOVSS [L.0],[D.0]; MOVSS [L.1],[D.1] | STEP [L.0],[L.1]"
#define SLOT_NEW_TO_RAM "STEP [L.0],[L.1]; MOVSF [L.0],D.0; MOVSF [L.1],D.1"
#define SLOT_NEW_TO_SLOT "STEP [L.0],[L.1] | @!L: MOVSS [L.0],[D.0]; MOVSS [L.1],[D.1]"
#define VAR_OLD_TO_SLOT "MOVF L.0,W; MOVWF [D.0]; MOVF L.1,W; MOVWF [D.1]; STEP L.0,L.1"
#define ROM_STMT "TBLRD*; RSTEPLO; TBLWT*+; TBLRD*; RSTEPHI; TBLWT*"
#define ROM_NEW_TO_RAM                                                                                      \
    "@!tbl: TBLRD*; RSTEPLO; TBLWT*+; MOVFF TABLAT,D.0; TBLRD*; RSTEPHI; TBLWT*; MOVFF TABLAT,D.1 | "     \
    "@tbl: TBLRD*; RSTEPLO; TBLWT*+; MOVFF TABLAT,PRODL; TBLRD*; RSTEPHI; TBLWT*; MOVFF PRODL,TBLPTRL; "   \
    "MOVFF TABLAT,TBLPTRH"
#define ROM_OLD_TO_RAM                                                                                      \
    "@!tbl: TBLRD*; MOVFF TABLAT,D.0; RSTEPLO; TBLWT*+; TBLRD*; MOVFF TABLAT,D.1; RSTEPHI; TBLWT* | "     \
    "@tbl: TBLRD*; MOVFF TABLAT,PRODL; RSTEPLO; TBLWT*+; TBLRD*; MOVFF TABLAT,PRODH; RSTEPHI; TBLWT*; "    \
    "MOVFF PRODL,TBLPTRL; MOVFF PRODH,TBLPTRH"
#define ROM_NEW_TO_SLOT \
    "TBLRD*; RSTEPLO; TBLWT*+; MOVF TABLAT,W; MOVWF [D.0]; TBLRD*; RSTEPHI; TBLWT*; MOVF TABLAT,W; MOVWF [D.1]"
#define ROM_OLD_TO_SLOT \
    "TBLRD*; MOVF TABLAT,W; MOVWF [D.0]; RSTEPLO; TBLWT*+; TBLRD*; MOVF TABLAT,W; MOVWF [D.1]; RSTEPHI; TBLWT*"

// Increments 1201-1224 and decrements 1225-1248 follow the same order.
constexpr const char* kDataMemory[] = {
    VAR_BANKED,       // 1201 stmt_Z, banked
    VAR,              // 1202 stmt_Z, access
    VAR_BANKED,       // 1203 the variable is the value
    VAR,              // 1204
    VAR_BANKED,       // 1205 stmt
    VAR,              // 1206
    "BANKSEL L; " VAR_OLD_TO_RAM,  // 1207
    VAR_OLD_TO_RAM,   // 1208
    FSR0_STMT,        // 1209
    FSR0_OLD_TO_RAM,  // 1210
    FSR0_STMT,        // 1211
    FSR0_NEW_TO_RAM,  // 1212
    SLOT,             // 1213
    SLOT_OLD_TO_RAM,  // 1214
    SLOT_OLD_TO_RAM,  // 1215
    VAR_OLD_TO_SLOT,  // 1216
    "BANKSEL L; " VAR_OLD_TO_SLOT,  // 1217
    SLOT_OLD_TO_SLOT, // 1218
    FSR0_OLD_TO_SLOT, // 1219
    SLOT,             // 1220
    SLOT_NEW_TO_RAM,  // 1221
    SLOT_NEW_TO_RAM,  // 1222
    SLOT_NEW_TO_SLOT, // 1223
    FSR0_NEW_TO_SLOT, // 1224
};
static_assert(sizeof kDataMemory / sizeof kDataMemory[0] == 24);

// Program memory: 1249-1252 increments, 1253-1256 decrements, then the
// stack results 1257-1260.
const char* romScript(int rule) {
    switch (rule) {
        case 1249: case 1251: case 1253: case 1255: return ROM_STMT;
        case 1250: case 1254: return ROM_NEW_TO_RAM;
        case 1252: case 1256: return ROM_OLD_TO_RAM;
        case 1257: case 1258: return ROM_NEW_TO_SLOT;
        default: return ROM_OLD_TO_SLOT;  // 1259, 1260
    }
}

bool decrements(int rule) {
    return (rule >= 1225 && rule <= 1248) || (rule >= 1253 && rule <= 1256) || rule == 1258 || rule == 1259;
}

void step16(pcodell_t* p, int rule) {
    Frame& o = own();
    const Frame& k0 = kid(0);
    Code c(p);
    joinKids(c, L);
    ScriptEnv env{p, rule, kPart};
    env.l = &k0;
    env.d = &o;
    env.dStack = true;  // only the stack results compare D with L
    env.step = static_cast<uint32_t>(p->data.incr);
    env.dec = decrements(rule);
    const int index = rule <= 1224 ? rule - 1201 : rule - 1225;
    runScript(c, env, rule <= 1248 ? kDataMemory[index] : romScript(rule));
    // A pre-operation on a variable hands on the variable itself.
    if (index == 2 || index == 3) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

}  // namespace

void registerStep16Actions() { bindRules(2, {{1201, 1260}}, step16); }

}  // namespace act
}  // namespace sel
