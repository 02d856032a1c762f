// The early actions that hand information down to leaves not yet reduced:
// destinations to compute into, fresh temporaries, the jump labels of
// logical values, and the marker before a call where live temporaries are
// saved. Pass 0 runs before the first leaf is reduced, pass 1 after it.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trn18.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-branch.grm";

symbol* freshLabel(const pcodell_t* p) { return sym_temp_label(p->line, p->file); }

void setLoc(Frame& to, const Frame& from) {
    to.sym = from.sym;
    to.offset = from.offset;
}

void setLabels(Frame& to, symbol* t, symbol* f, int32_t sense) {
    to.true_lbl = t;
    to.false_lbl = f;
    to.branch_on_false = sense;
}

void freshTemp(Frame& to, int32_t size) {
    sAllocTempStorage(&to, size);
    to.size = size;
}

// ---- Pass 0 ----

void firstIntoOwnDestination(pcodell_t*, int) { setLoc(kid(0), own()); }
void firstIntoOwnAggregate(pcodell_t*, int) {
    setLoc(kid(0), own());
    kid(0).size = own().size;
}
void spillIntoTemporary(pcodell_t*, int rule) { sAllocTempStorage(&kid(0), rule - 131); }
void firstIntoOwnStackSlot(pcodell_t*, int) { kid(0).offset = own().offset; }

void logicalNot(pcodell_t*, int rule) {
    const Frame& o = own();
    ruleCheck(o.true_lbl != nullptr, "LOGIC.true_lbl", kPart, rule);
    ruleCheck(o.false_lbl != nullptr, "LOGIC.false_lbl", kPart, rule);
    // Only the sense bit flips; the kid keeps whatever else its word holds.
    Frame& k = kid(0);
    setLabels(k, o.false_lbl, o.true_lbl, (k.branch_on_false & ~1) | ((o.branch_on_false & 1) ^ 1));
}

void logicAsNumber(pcodell_t* p, int) {
    symbol* t = freshLabel(p);
    symbol* f = freshLabel(p);
    setLabels(kid(0), t, f, 0);
}

void conditionalJump(pcodell_t* p, int) { setLabels(kid(0), p->data.jmp.label, freshLabel(p), 0); }

void passLabelsThrough(pcodell_t*, int) {
    const Frame& o = own();
    setLabels(kid(0), o.true_lbl, o.false_lbl, o.branch_on_false);
}

void logicalAndFirst(pcodell_t* p, int) { setLabels(kid(0), freshLabel(p), own().false_lbl, 1); }
void logicalOrFirst(pcodell_t* p, int) { setLabels(kid(0), own().true_lbl, freshLabel(p), 0); }

void pointerIntoFsr0(pcodell_t*, int) {
    kid(0).sym = FSR0Lsym;
    kid(0).offset = 0;
}
void pointerIntoTblptr(pcodell_t*, int) {
    kid(0).sym = TBLPTRLsym;
    kid(0).offset = 0;
}

// Live temporaries are saved at this marker before the call; the code of
// an interrupt function or of a tmpdata pragma keeps its own area.
void callMarker(pcodell_t* p, int) { own().ilist = tmp_non_default() ? nullptr : objPushTemps(p->line, p->file); }

void aggregateReturn(pcodell_t* p, int) { freshTemp(kid(0), p->data.jmp.size); }
// An aggregate value whose member is read: a conditional's or a sequence's
// value has no place of its own, so it is computed into a fresh temporary.
void aggregateIntoTempOfItsType(pcodell_t* p, int) { freshTemp(kid(0), ll_sizeof_type(LEFT_CHILD(p)->type)); }

// ---- Pass 1 ----

void valueIntoPointedObject(pcodell_t*, int) { setLoc(kid(1), kid(0)); }
void valueIntoStackObject(pcodell_t*, int) { kid(1).offset = kid(0).offset; }
void aggregateIntoPointedObject(pcodell_t* p, int) {
    setLoc(kid(1), kid(0));
    kid(1).size = LEFT_CHILD(p)->data.value_size;
}
void aggregateIntoTempBySize(pcodell_t* p, int) { freshTemp(kid(1), LEFT_CHILD(p)->data.value_size); }
void aggregateIntoTempLikeTarget(pcodell_t*, int) { freshTemp(kid(1), kid(0).size); }
void secondIntoOwnDestination(pcodell_t*, int) { setLoc(kid(1), own()); }
void secondIntoOwnStackSlot(pcodell_t*, int) { kid(1).offset = own().offset; }
// k1 is a label leaf whose reduction pushes nothing above its frame, so
// what is written into k2 here survives until k2 is reduced.
void thirdIntoOwnDestination(pcodell_t*, int) { setLoc(kid(2), own()); }
void secondIntoOwnAggregate(pcodell_t*, int) {
    setLoc(kid(1), own());
    kid(1).size = own().size;
}
void thirdIntoOwnAggregate(pcodell_t*, int) {
    setLoc(kid(2), own());
    kid(2).size = own().size;
}

void logicalAndSecond(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c << objLabel(kid(0).true_lbl, p->line, p->file);
    o.ilist = c.head();
    setLabels(kid(1), o.true_lbl, o.false_lbl, o.branch_on_false);
}

void logicalOrSecond(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c << objLabel(kid(0).false_lbl, p->line, p->file);
    o.ilist = c.head();
    setLabels(kid(1), o.true_lbl, o.false_lbl, o.branch_on_false);
}

void argumentIntoTemp(pcodell_t* p, int) { freshTemp(kid(1), p->data.value_size); }

struct Kind {
    int pass;
    const char* rules;  // numbers and ranges, blank-separated
    RuleHandler fn;
};

// Every early action of the grammar, by what it hands down.
const Kind kKinds[] = {
    {0,
     "116-119 430 431 433 434 436-443 447 448 451 452 455-462 905-910 1048-1051 1173-1180 1186 1187 1285 "
     "1286 1313 1314 1380 1381 1417 1418 1420 1459 1464 1653 1973 1978 2159 2164 2980 2981 2988-3001 3004 "
     "3005 3008 3009 3012 3013 3018 3019 3024 3025 3030 3031 3036 3037 3042 3043 3232-3242 3245 3246 3249 "
     "3250 3253 3254 3259 3260 3265 3266 3271 3272 3277 3278 3520 3521 3594 3595 3657 3658",
     firstIntoOwnDestination},
    {0, "120 1469 1474", firstIntoOwnAggregate},
    {0, "132-135", spillIntoTemporary},
    {0, "1010 1012 1013 3066-3081 3297-3312 3524", firstIntoOwnStackSlot},
    {0, "1492", logicalNot},
    {0, "1493 1498 1503 1508 1513 1518 1523", logicAsNumber},
    {0, "1528", conditionalJump},
    {0, "1529", passLabelsThrough},
    {0, "1534", logicalAndFirst},
    {0, "1535", logicalOrFirst},
    {0, "2411 2413 2416 2418 2421 2423 2426 2428 2431 2433", pointerIntoFsr0},
    {0, "2436 2438 2440 2442 2444 2446 2448 2450 2452 2454", pointerIntoTblptr},
    {0, "3805-3809 3857-3861 3863-3867 3869-3893", callMarker},
    {0, "3906", aggregateReturn},
    {0, "4375", aggregateIntoTempOfItsType},
    {1, "185 197 238 252 304 309 330 339", valueIntoPointedObject},
    {1, "276", valueIntoStackObject},
    {1, "361 365", aggregateIntoPointedObject},
    {1, "368", aggregateIntoTempBySize},
    {1, "374 378", aggregateIntoTempLikeTarget},
    {1,
     "911 912 1052 1053 1287 1288 1382 1383 1455-1458 1460-1463 1652 1969-1972 1974-1977 2155-2158 "
     "2160-2163",
     secondIntoOwnDestination},
    {1, "1011", secondIntoOwnStackSlot},
    {1, "1459 1464 1653 1973 1978 2159 2164", thirdIntoOwnDestination},
    {1, "1465-1468 1470-1473 4374", secondIntoOwnAggregate},
    {1, "1469 1474", thirdIntoOwnAggregate},
    {1, "1534", logicalAndSecond},
    {1, "1535", logicalOrSecond},
    {1, "3855", argumentIntoTemp},
};

void bindList(int pass, const char* list, RuleHandler fn) {
    const char* s = list;
    while (*s) {
        if (*s == ' ') {
            ++s;
            continue;
        }
        int lo = 0;
        while (*s >= '0' && *s <= '9') lo = lo * 10 + (*s++ - '0');
        int hi = lo;
        if (*s == '-') {
            ++s;
            hi = 0;
            while (*s >= '0' && *s <= '9') hi = hi * 10 + (*s++ - '0');
        }
        reduceCheck(lo >= 1 && hi >= lo && (*s == ' ' || *s == 0), "well-formed rule list");
        bindRules(pass, {{lo, hi}}, fn);
    }
}

}  // namespace

void registerInheritedActions() {
    for (const Kind& k : kKinds) bindList(k.pass, k.rules, k.fn);
}

}  // namespace act
}  // namespace sel
