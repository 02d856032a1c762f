// Code of the non-extended build's own value classes: the chain rules
// between stack slots, the math library's operand areas and access-RAM
// temporaries; the initial data of aggregates; the sequencing rules and the
// statements of the slot classes; the integer constant leaves; and W with
// carry widened into a 16-bit destination.
#include "value_actions.h"

#include <vector>

#include "actions/action_support.h"
#include "compiler/back/initializer_item.h"
#include "stack_slot.h"
#include "actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "gen18-main.grm";

void frameCopy(pcodell_t*, int) { own() = kid(0); }

// ---- Initial data of aggregates ----

void initStackBlock(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    std::vector<init_byte_item> bytes = initializerBytes(p->data.init);
    c << o18InitializeStackBlock(kid(0).offset, bytes.empty() ? nullptr : bytes.data(), p->line, p->file);
    own().ilist = c.head();
}

// Every byte stored on its own: a literal with the CLRF/SETF shortcuts, an
// address byte through W.
void initRamBlock(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    Code c(p, k.ilist);
    if (rule == 8) c << o18Banksel(k.sym, k.offset, p->line, p->file);
    std::vector<init_byte_item> bytes = initializerBytes(p->data.init);
    int32_t at = k.offset;
    for (const init_byte_item& b : bytes) {
        ruleCheck(b.kind == INIT_LITERAL || b.kind == INIT_ADDRESS, "initial byte is a value or an address", kPart,
                  rule);
        if (b.kind == INIT_LITERAL) {
            slot::storeLiteral(c, k.sym, at, static_cast<uint8_t>(b.value));
        } else {
            ruleCheck(b.byte >= INIT_LOW && b.byte <= INIT_UPPER, "address byte selector 0, 1 or 2", kPart, rule);
            c << (b.byte == INIT_LOW    ? i18_LADDRL(b.sym, b.offset)
                  : b.byte == INIT_HIGH ? i18_LADDRH(b.sym, b.offset)
                                        : i18_LADDRU(b.sym, b.offset));
            c << i18_MOVWF(k.sym, at, 0);
        }
        ++at;
    }
    own().ilist = c.head();
}

// ---- Sequencing: the statement's code, then the value's ----

void sequence(pcodell_t*, int rule) {
    const Frame& value = kid(1);
    Frame& o = own();
    switch (rule) {
        case 19:
            o.sym = value.sym;
            o.offset = value.offset;
            break;
        case 41:
        case 42:
        case 64: o.offset = 0; break;
        case 47:
            o.offset = value.offset;
            o.size = value.size;
            break;
        default: o.offset = value.offset; break;  // 43-46, 65
    }
    o.ilist = objAppend(kid(0).ilist, value.ilist);
}

// ---- Integer constant leaves: never sign-extended ----

void integerConstant(pcodell_t* p, int rule) {
    const auto& v = p->data.expr.cnst.value.value;
    Frame& o = own();
    switch (rule) {
        case 112: o.icnst = v.int8; break;
        case 113: o.icnst = v.int16; break;
        default: o.icnst = static_cast<int32_t>(v.int24); break;
    }
    o.ilist = nullptr;
}

// ---- Chain rules of the value classes ----

// A slot byte into W: INDF2 for the 0 form, else the offset in W first.
void slotIntoW(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    if (rule == 134)
        slot::loadW(c, 0);
    else
        slot::loadW(c, kid(0).offset, slot::Form::PlusW2);
    own().ilist = c.head();
}

void freshTemporary(pcodell_t*, int rule) { sAllocTempStorage(&kid(0), rule - 142); }

// Values copied into a math-library operand area; consumers find them there.
struct AreaCopy {
    int rule;
    int bytes;
    symbol** area;
};
const AreaCopy kAreaCopies[] = {
    {147, 1, &AARGB0sym}, {148, 1, &BARGB0sym}, {151, 2, &AARGB1sym}, {152, 2, &BARGB1sym},
    {154, 3, &AARGB2sym}, {155, 3, &BARGB2sym}, {156, 4, &AARGB3sym}, {158, 4, &BARGB3sym},
    {159, 4, &AARGB2sym}, {160, 4, &BARGB2sym},
};

void ramIntoArea(pcodell_t* p, int rule) {
    for (const AreaCopy& a : kAreaCopies) {
        if (a.rule != rule) continue;
        const Frame& k = kid(0);
        Code c(p, k.ilist);
        c << o18MovFFX(a.bytes, k.sym, k.offset, *a.area, 0, p->line, p->file);
        Frame& o = own();
        o.sym = *a.area;
        o.offset = 0;
        o.ilist = c.head();
        return;
    }
    ruleFailed("rule copies into a library area", kPart, rule);
}

// A 32-bit program-memory value read byte by byte into operand A; TBLPTR
// is left at its last byte.
void tableIntoArea(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    for (int i = 0; i < 4; ++i) {
        c << (i < 3 ? i18_TBLRDPOSTINC() : i18_TBLRD());
        slot::movff(c, TABLATsym, 0, AARGB3sym, i);
    }
    own().ilist = c.head();
}

void slotIntoArea(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    Code c(p, k.ilist);
    switch (rule) {
        case 161: slot::readSlot(c, k.offset, 2, AARGB1sym, 0, slot::Form::PlusW2); break;
        case 162:
        case 163:
            // The slot holds a pointer: through FSR0 to the value.
            if (rule == 162)
                slot::readSlot(c, k.offset, 2, FSR0Lsym, 0, slot::Form::PlusW2);
            else
                slot::walkRead(c, 2, FSR0Lsym, 0);
            slot::movff(c, POSTINC0sym, 0, AARGB1sym, 0);
            slot::movff(c, POSTDEC0sym, 0, AARGB1sym, 1);
            break;
        case 165: slot::readSlot(c, k.offset, 4, AARGB2sym, 0, slot::Form::PlusW2); break;
        default: slot::walkRead(c, 4, AARGB2sym, 0); break;  // 166
    }
    own().ilist = c.head();
}

void constantIntoArea(pcodell_t* p, int) {
    Code c(p);
    slot::storeLiteral(c, AARGB1sym, 0, p->data.expr.cnst.value.value.int16, 2);
    own().ilist = c.head();
}

// A library area named as an access-RAM place.
struct AreaName {
    int rule;
    symbol** area;
};
const AreaName kAreaNames[] = {
    {167, &AARGB0sym}, {168, &REMB0sym}, {171, &AARGB1sym}, {172, &AARGB3sym},
    {173, &REMB1sym},  {175, &AARGB2sym}, {176, &AARGB5sym}, {177, &REMB2sym},
    {178, &AARGB3sym}, {179, &AARGB7sym}, {180, &REMB3sym}, {181, &AARGB2sym},
};

void areaAsPlace(pcodell_t*, int rule) {
    for (const AreaName& a : kAreaNames) {
        if (a.rule != rule) continue;
        Frame& o = own();
        o.sym = *a.area;
        o.offset = 0;
        o.ilist = kid(0).ilist;
        return;
    }
    ruleFailed("rule names a library area", kPart, rule);
}

// W and the carry as a 9-bit value: CLRF keeps the carry, which the
// ADDWFC of 0 then brings into the high byte.
void wAndCarryIntoDestination(pcodell_t* p, int rule) {
    const Frame& o = own();
    Code c(p, kid(0).ilist);
    if (rule == 185) c << o18Banksel(o.sym, o.offset, p->line, p->file);
    c << i18_MOVWF(o.sym, o.offset, 0) << i18_CLRF(o.sym, o.offset + 1, 0) << i18_MOVLW(0)
      << i18_opWF(ADDWFC, o.sym, o.offset + 1, 1, 0);
    own().ilist = c.head();
}

void s24IntoDestination(pcodell_t* p, int) {
    const Frame& k = kid(0);
    Frame& o = own();
    Code c(p, k.ilist);
    c << o18MovFFX(3, k.sym, k.offset, o.sym, o.offset, p->line, p->file);
    o.ilist = c.head();
}

// A slot value copied into the destination the consumer handed down.
void slotIntoDestination(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    Frame& o = own();
    Code c(p, k.ilist);
    switch (rule) {
        case 197: slot::movff(c, INDF2sym, 0, o.sym, o.offset); break;
        case 198: slot::readSlot(c, k.offset, 1, o.sym, o.offset, slot::Form::PlusW2); break;
        case 199: slot::walkRead(c, 2, o.sym, o.offset); break;
        default: {
            const int n = rule == 203 ? o.size : rule - 198;  // 200-202: 2, 3, 4 bytes
            slot::readSlot(c, k.offset, n, o.sym, o.offset);
            break;
        }
    }
    o.ilist = c.head();
}

}  // namespace

void registerTradValueActions() {
    bindOwnRule(2, 6, initStackBlock);
    bindOwnRules(2, {{7, 8}}, initRamBlock);
    bindOwnRules(2, {{19, 19}, {41, 47}, {64, 65}}, sequence);
    bindOwnRules(2, {{74, 74}, {81, 88}, {124, 125}, {139, 146}}, frameCopy);
    bindOwnRules(2, {{112, 114}}, integerConstant);
    bindOwnRules(2, {{134, 135}}, slotIntoW);
    bindOwnRules(0, {{143, 146}}, freshTemporary);
    bindOwnRules(2, {{147, 148}, {151, 152}, {154, 156}, {158, 160}}, ramIntoArea);
    bindOwnRule(2, 157, tableIntoArea);
    bindOwnRules(2, {{161, 163}, {165, 166}}, slotIntoArea);
    bindOwnRule(2, 164, constantIntoArea);
    bindOwnRules(2, {{167, 168}, {171, 173}, {175, 181}}, areaAsPlace);
    bindOwnRules(2, {{184, 185}}, wAndCarryIntoDestination);
    bindOwnRule(2, 190, s24IntoDestination);
    bindOwnRules(2, {{197, 203}}, slotIntoDestination);
    registerTradValueMoveActions();
}

}  // namespace sel::act
