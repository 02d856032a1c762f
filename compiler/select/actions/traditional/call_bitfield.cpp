// Code of the non-extended build's own bit-field, bit-mask and switch
// rules: where a field in a stack slot or behind FSR0 lies, constants
// stored into fields in stack slots bit by bit, W stored into a field
// behind FSR0 or TBLPTR, post-increments and post-decrements of such
// fields, single-bit tests of stack bytes and the 24-bit switch. A field
// never straddles a byte: a store reads the byte, changes the field's bits
// and writes the byte once, so the neighbouring bits keep their values.
#include <vector>

#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "compiler/front/trnlayer.h"
#include "stack_slot.h"
#include "call_actions.h"

namespace sel::act {
namespace {

constexpr const char* kBitfields = "gen18-bitfields.grm";
constexpr const char* kBitmasks = "gen18-bitmasks.grm";

// The field's bits in a frame: first bit b, width w, signedness.
struct Field {
    int32_t b;
    int32_t w;
    bool signd;
    uint8_t mask() const { return static_cast<uint8_t>((1u << w) - 1); }      // M(w)
    uint8_t inPlace() const { return static_cast<uint8_t>(mask() << b); }    // FM
    uint8_t others() const { return static_cast<uint8_t>(~inPlace()); }      // N
};

Field fieldOf(const Frame& k, int rule) {
    const Field f{k.bit_offset, k.bit_size, (k.bit_signed & 1) != 0};
    ruleCheck(f.b >= 0 && f.w >= 1 && f.b + f.w <= 8, "bit-field within one byte", kBitfields, rule);
    return f;
}

void memberBits(Frame& o, const pcodell_t* member) {
    o.bit_offset = member->data.expr.member.bit_offset;
    o.bit_size = member->data.expr.member.bit_size;
    o.bit_signed = (o.bit_signed & ~1) | (member->data.expr.member.is_signed ? 1 : 0);
}

// ---- Where a field lies ----

// Behind FSR0: the pointer moves on to the field's byte with its own
// short forms.
void fieldThroughFsr0(pcodell_t* p, int rule) {
    const pcodell_t* m = LEFT_CHILD(p);
    if (rule == 3806)
        ruleCheck(m->data.expr.member.bit_size == 1, "LEFT_CHILD(p)->data.expr.member.bit_size == 1", kBitfields,
                  rule);
    Frame& o = own();
    memberBits(o, m);
    const uint32_t off = static_cast<uint32_t>(m->data.expr.member.offset);
    Code c(p, kid(0).ilist);
    if (off <= 3) {
        for (uint32_t i = 0; i < off; ++i) c << i18_opWF(MOVF, POSTINC0sym, 0, 1, 0);
    } else {
        c << i18_MOVLW(off & 0xFF) << i18_opWF(ADDWF, FSR0Lsym, 0, 1, 0) << i18_MOVLW((off >> 8) & 0xFF)
          << i18_opWF(ADDWFC, FSR0Hsym, 0, 1, 0);
    }
    o.ilist = c.head();
}

// In a stack slot: the field's byte is the structure's slot plus the
// member's offset (0 for the 0 forms).
void fieldInSlot(pcodell_t* p, int rule) {
    const int32_t m = p->data.expr.member.offset;
    if (rule == 3814 || rule == 3816)
        ruleCheck(p->data.expr.member.bit_size == 1, "p->data.expr.member.bit_size == 1", kBitfields, rule);
    if (rule == 3813 || rule == 3815)
        ruleCheck(m == 0, "p->data.expr.member.offset == 0", kBitfields, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    memberBits(o, p);
    o.offset = rule == 3812 || rule == 3814 ? k0.offset + m : rule == 3813 ? k0.offset : 0;
    o.ilist = k0.ilist;
}

// ---- A constant into a field in a stack slot, bit by bit ----

void constantIntoSlotField(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Field f = fieldOf(k0, rule);
    const uint8_t c = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    const bool oneBit = rule == 3854 || rule == 3855;
    const bool atZero = rule == 3855 || rule == 3856;
    const int32_t bits = oneBit ? 1 : f.w;
    Code code(p, k0.ilist);
    symbol* at = atZero ? INDF2sym : PLUSW2sym;
    if (!atZero) code << i18_MOVLW(k0.offset & 0xFF);
    for (int32_t i = 0; i < bits; ++i)
        code << ((c >> i) & 1 ? i18_BSF(at, 0, f.b + i) : i18_BCF(at, 0, f.b + i));
    // The value the field now holds, as its 8-bit value.
    const uint8_t held = static_cast<uint8_t>(c & ((1u << bits) - 1));
    const bool negative = f.signd && ((held >> (bits - 1)) & 1);
    Frame& o = own();
    o.icnst = negative ? static_cast<uint8_t>(held | static_cast<uint8_t>(~((1u << bits) - 1))) : held;
    o.ilist = code.head();
}

// ---- W into a field behind FSR0 or TBLPTR ----

// The value is parked in a fresh temporary while the field's pointer is
// computed; then the new bits go into place in PRODL and are merged into
// the byte.
void wIntoField(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& k1 = kid(1);
    const Field f = fieldOf(k0, rule);
    sAllocTempStorage(&k1, 1);
    Code c(p, k1.ilist);
    c << i18_MOVWF(k1.sym, k1.offset, 0);
    c.add(k0.ilist);
    c << i18_opWF(MOVF, k1.sym, k1.offset, 0, 0) << i18_ANDLW(f.mask()) << i18_MOVWF(PRODLsym, 0, 0);
    for (int32_t i = 0; i < f.b; ++i) c << i18_opWF(RLNCF, PRODLsym, 0, 1, 0);
    if (rule == 3866) {
        c << i18_MOVLW(f.others()) << i18_opWF(ANDWF, INDF0sym, 0, 0, 0) << i18_opWF(IORWF, PRODLsym, 0, 0, 0)
          << i18_MOVWF(INDF0sym, 0, 0);
    } else {
        c << i18_TBLRD() << i18_MOVLW(f.others()) << i18_opWF(ANDWF, TABLATsym, 0, 0, 0)
          << i18_opWF(IORWF, PRODLsym, 0, 0, 0) << i18_MOVWF(TABLATsym, 0, 0) << i18_TBLWT();
    }
    own().ilist = c.head();
}

// ---- Post-increment and post-decrement of a field behind FSR0 or TBLPTR ----

struct Step {
    int rule;
    bool rom;        // the byte is in program memory at TBLPTR, read into TABLAT
    bool increment;
    bool oldValue;   // the old value is the result, in __AARGB0
};

constexpr Step kSteps[] = {
    {3922, false, true, true},  {3924, false, false, true}, {3925, false, false, false},
    {3928, true, true, true},   {3930, true, false, true},  {3931, true, false, false},
};

void stepField(pcodell_t* p, int rule) {
    const Step* s = nullptr;
    for (const Step& x : kSteps)
        if (x.rule == rule) s = &x;
    if (s == nullptr) ruleFailed("rule in the field step table", kBitfields, rule);
    const Frame& k0 = kid(0);
    const Field f = fieldOf(k0, rule);
    symbol* x = s->rom ? TABLATsym : INDF0sym;
    Code c(p, k0.ilist);
    if (s->rom) c << i18_TBLRD();
    // The field, right-aligned in W, sign-extended when it is signed.
    c << i18_opWF(MOVF, x, 0, 0, 0) << i18_ANDLW(f.inPlace());
    for (int32_t i = 0; i < f.b; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    if (f.signd)
        c << objBTFBCLiteral(WREGsym, 0, 0, f.w - 1, 2, p->line, p->file)
          << i18_IORLW(static_cast<uint8_t>(~f.mask()));
    if (s->oldValue) c << i18_MOVWF(AARGB0sym, 0, 0);
    c << i18_opWF(s->increment ? INCF : DECF, WREGsym, 0, 1, 0);
    // The new value cut to the field's width and moved into place.
    c << i18_MOVWF(PRODLsym, 0, 0) << i18_opWF(MOVF, PRODLsym, 0, 0, 0) << i18_ANDLW(f.mask())
      << i18_MOVWF(PRODLsym, 0, 0) << i18_MOVWF(PRODLsym, 1, 0);
    for (int32_t i = 0; i < f.b; ++i) c << i18_opWF(RLNCF, PRODLsym, 0, 1, 0);
    if (f.others() == 0xFF)
        c << i18_opWF(MOVF, x, 0, 0, 0);
    else
        c << i18_MOVLW(f.others()) << i18_opWF(ANDWF, x, 0, 0, 0);
    c << i18_opWF(IORWF, PRODLsym, 0, 0, 0) << i18_MOVWF(x, 0, 0);
    if (s->rom) c << i18_TBLWT();
    own().ilist = c.head();
}

// ---- The 24-bit switch on an access-RAM value ----

void switch24(pcodell_t* p, int) {
    const switch_info* s = p->data.switch_data;
    const Frame& k0 = kid(0);
    // The chain tests the cases in the front end's order.
    std::vector<switch_case_view> cases;
    for (const case_cell* k = s->cases; k; k = k->next) cases.push_back({k->value, k->label, nullptr});
    for (size_t i = 0; i + 1 < cases.size(); ++i) cases[i].next = &cases[i + 1];
    const switch_case_view* list = cases.empty() ? nullptr : &cases[0];
    own().ilist = objAppend(
        k0.ilist, o18Switch24(k0.sym, k0.offset, 0, list, s->default_label, s->exit_label, p->line, p->file));
}

// ---- Single-bit masks of stack bytes and RAM bytes ----

// x & (1 << b): the byte's place and the bit number, no instruction.
void maskOf(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const uint32_t c = RIGHT_CHILD(p)->data.expr.cnst.value.value.int8;
    ruleCheck(p->data.expr.cop == B_AND, "p->data.expr.cop == B_AND", kBitmasks, rule);
    ruleCheck(::log2(c) >= 0, "log2(c) >= 0", kBitmasks, rule);
    Frame& o = own();
    o.sym = k0.sym;
    o.offset = k0.offset;
    o.bit_offset = ::log2(c);
    o.ilist = k0.ilist;
}

// A test or a logical not: the class alone carries the polarity.
void sameMask(pcodell_t*, int) { own() = kid(0); }

// Jumps to the if's label when the bit is set (3973, 3975) or clear (3974,
// 3976).
void jumpOnBit(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const bool whenSet = rule == 3973 || rule == 3975;
    symbol* label = p->data.jmp.label;
    Code c(p, k0.ilist);
    symbol* at = rule <= 3974 ? slot::plusW2Form(c, k0.offset) : INDF2sym;
    c << (whenSet ? objBTFBSSymbol(at, 0, 0, k0.bit_offset, label, p->line, p->file)
                  : objBTFBCSymbol(at, 0, 0, k0.bit_offset, label, p->line, p->file));
    own().ilist = c.head();
}

}  // namespace

void registerTradCallBitfieldActions() {
    bindOwnRules(2, {{3806, 3806}, {3817, 3817}}, fieldThroughFsr0);
    bindOwnRules(2, {{3812, 3816}}, fieldInSlot);
    bindOwnRules(2, {{3853, 3856}}, constantIntoSlotField);
    bindOwnRules(2, {{3866, 3867}}, wIntoField);
    bindOwnRules(2, {{3922, 3922}, {3924, 3925}, {3928, 3928}, {3930, 3931}}, stepField);
    bindOwnRule(2, 3940, switch24);
    bindOwnRules(2, {{3954, 3956}}, maskOf);
    bindOwnRules(2, {{3965, 3972}}, sameMask);
    bindOwnRules(2, {{3973, 3976}}, jumpOnBit);
}

}  // namespace sel::act
