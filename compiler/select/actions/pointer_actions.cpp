// Code of the addresses and pointer loads: identifiers as addresses known at
// assembly time (access RAM, banked RAM, program memory, stack slots), the
// folding of constant offsets into them and the widenings between them;
// addresses written as values; dereferences of known addresses and of
// pointers loaded into FSR0 or TBLPTR; and the byte-wise copies of a value
// read through those pointers.
#include "action_support.h"
#include "actions.h"
#include "compiler/front/driver.h"
#include "compiler/front/type.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-pointers.grm";

// Indexed literal-offset addressing reaches this many slots from FSR2; the
// front end refuses larger frames, so every slot keeps its offset.
constexpr int32_t kStackSlots = 96;

// ---- Addresses known at assembly time ----

enum class AddrForm {
    Identifier,   // the node's symbol, offset 0
    StackSlot,    // the frame offset of an automatic variable
    AsConstant,   // the address as a relocatable general constant
    OffsetRight,  // address + constant: kid 0 the address, kid 1 the constant
    OffsetLeft,   // constant + address: kid 0 the constant, kid 1 the address
    Widen,        // the same address in a wider class
};

struct AddrRule {
    int rule;
    AddrForm form;
    bool stack;  // a stack slot, reached from FSR2
};

constexpr AddrRule kAddrRules[] = {
    {2369, AddrForm::Identifier, false},  {2370, AddrForm::AsConstant, false},
    {2371, AddrForm::OffsetRight, false}, {2372, AddrForm::OffsetLeft, false},
    {2373, AddrForm::Identifier, false},  {2374, AddrForm::AsConstant, false},
    {2375, AddrForm::OffsetRight, false}, {2376, AddrForm::OffsetLeft, false},
    {2377, AddrForm::StackSlot, true},    {2378, AddrForm::OffsetRight, true},
    {2379, AddrForm::OffsetLeft, true},   {2380, AddrForm::Identifier, false},
    {2381, AddrForm::AsConstant, false},  {2382, AddrForm::OffsetRight, false},
    {2383, AddrForm::OffsetLeft, false},  {2384, AddrForm::Identifier, false},
    {2385, AddrForm::AsConstant, false},  {2386, AddrForm::OffsetRight, false},
    {2387, AddrForm::OffsetLeft, false},  {2388, AddrForm::Widen, false},
    {2389, AddrForm::Widen, false},
};
constexpr int kFirstAddr = 2369;
static_assert(sizeof kAddrRules / sizeof kAddrRules[0] == 2389 - kFirstAddr + 1);

// The remainder of the signed division, so a negative sum stays negative.
int32_t stackSlot(int32_t offset) { return offset % kStackSlots; }

void knownAddress(pcodell_t* p, int rule) {
    const AddrRule& r = kAddrRules[rule - kFirstAddr];
    Frame& o = own();
    switch (r.form) {
        case AddrForm::Identifier:
            o.sym = p->data.expr.var.sym;
            o.offset = 0;
            o.ilist = nullptr;
            break;
        case AddrForm::StackSlot: {
            const int32_t frameOffset = p->data.expr.var.sym ? p->data.expr.var.sym->data.var.offset : 0;
            ruleCheck(frameOffset >= 0, "p->data.expr.var.sym->data.var.offset >= 0", kPart, rule);
            o.sym = nullptr;
            o.offset = stackSlot(frameOffset);
            o.ilist = nullptr;
            break;
        }
        case AddrForm::AsConstant: {
            const Frame& l = kid(0);
            o.gcnst.type = RELOC_CONST;
            o.gcnst.sym = l.sym;
            o.gcnst.offset = l.offset;
            o.ilist = l.ilist;
            break;
        }
        case AddrForm::OffsetRight:
        case AddrForm::OffsetLeft: {
            // Only a sum folds into an address; the labeler prices the other
            // operators out, so meeting one here is a broken tree.
            ruleCheck(p->data.expr.cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
            const bool right = r.form == AddrForm::OffsetRight;
            const Frame& addr = kid(right ? 0 : 1);
            const Frame& cnst = kid(right ? 1 : 0);
            // The constant's code (if any) comes first.
            Code c(p, cnst.ilist);
            c.add(addr.ilist);
            // A constant of a signed type is a signed offset. The
            // non-extended build's constant leaves are never sign-extended
            // (0xFFFF there stands for -1), so the sign is taken from the
            // constant's type at the sum's width; the extended build's
            // leaves already carry it.
            int32_t delta = cnst.icnst;
            const pcodell_t* k = right ? RIGHT_CHILD(p) : LEFT_CHILD(p);
            if (k && k->type && is_basic_signed(k->type)) {
                const int bits = p->opcode == I_cop24 ? 24 : 16;
                const uint32_t raw = static_cast<uint32_t>(cnst.icnst) & ((1u << bits) - 1);
                delta = static_cast<int32_t>(raw ^ (1u << (bits - 1))) - (1 << (bits - 1));
            }
            const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(addr.offset) + static_cast<uint32_t>(delta));
            // A stack address keeps its whole offset: the address one past
            // an array that ends at the edge of FSR2's reach is FSR2 + 96,
            // a value, even though no indexed access may use it.
            if (r.stack) {
                o.offset = sum;
            } else {
                o.sym = addr.sym;
                o.offset = sum;
            }
            o.ilist = c.head();
            break;
        }
        case AddrForm::Widen:
            o = kid(0);
            break;
    }
}

// ---- Addresses as values ----

struct AddrValueRule {
    int rule;
    bool stack;  // the address of a stack slot, computed from FSR2
    int bytes;   // 2, or 3 for a 24-bit program-memory address
    bool banked; // the destination needs its bank selected
};

constexpr AddrValueRule kAddrValueRules[] = {
    {2390, false, 2, false}, {2391, false, 2, true}, {2392, true, 2, false}, {2393, true, 2, true},
    {2394, false, 2, false}, {2395, false, 2, true}, {2396, false, 3, false}, {2397, false, 3, true},
};
constexpr int kFirstAddrValue = 2390;
static_assert(sizeof kAddrValueRules / sizeof kAddrValueRules[0] == 2397 - kFirstAddrValue + 1);

void addressValue(pcodell_t* p, int rule) {
    const AddrValueRule& r = kAddrValueRules[rule - kFirstAddrValue];
    Frame& d = own();
    const Frame& l = kid(0);
    Code c(p, l.ilist);
    const int32_t line = p->line;
    const char* file = p->file;
    if (!r.stack) {
        if (r.banked) c << o18Banksel(d.sym, d.offset, line, file);
        c << i18_LADDRL(l.sym, l.offset) << i18_MOVWF(d.sym, d.offset, 0);
        c << i18_LADDRH(l.sym, l.offset) << i18_MOVWF(d.sym, d.offset + 1, 0);
        if (r.bytes == 3) c << i18_LADDRU(l.sym, l.offset) << i18_MOVWF(d.sym, d.offset + 2, 0);
    } else if (l.offset == 0) {
        c << o18MovFFX(2, FSR2Lsym, 0, d.sym, d.offset, line, file);
    } else {
        const int32_t k = l.offset;
        if (r.banked) c << o18Banksel(d.sym, d.offset, line, file);
        c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(k & 0xFF) << i18_MOVWF(d.sym, d.offset, 0);
        const int32_t high = (k >> 8) & 0xFF;
        if (high != 0 || stack_multi_bank_flag) {
            // The frame may cross a bank boundary: carry into the high byte.
            c << i18_MOVLW(high) << i18_opWF(ADDWFC, FSR2Lsym, 1, 0, 0) << i18_MOVWF(d.sym, d.offset + 1, 0);
        } else {
            // Within one bank every slot shares the frame pointer's high byte.
            c << o18MovFFX(1, FSR2Lsym, 1, d.sym, d.offset + 1, line, file);
        }
    }
    d.ilist = c.head();
}

// ---- Values read through FSR0 or TBLPTR into a RAM destination ----

struct ReadRule {
    int rule;
    bool tblptr;      // program memory through TBLPTR/TABLAT, else data memory through FSR0
    int bytes;        // 0: an aggregate whose size the consumer handed down in word 2
    bool pointerForm; // the value may be a pointer its consumer wants in the pointer register itself
    bool banked;      // that form selects the destination's bank first
};

constexpr ReadRule kReadRules[] = {
    {2398, false, 1, false, false}, {2399, false, 2, true, false}, {2400, false, 2, true, true},
    {2401, false, 3, false, false}, {2402, false, 4, false, false}, {2403, false, 0, false, false},
    {2404, true, 1, false, false},  {2405, true, 2, true, false},  {2406, true, 2, true, true},
    {2407, true, 3, true, false},   {2408, true, 3, true, true},   {2409, true, 4, false, false},
    {2410, true, 0, false, false},
};
constexpr int kFirstRead = 2398;
static_assert(sizeof kReadRules / sizeof kReadRules[0] == 2410 - kFirstRead + 1);

void readThroughPointer(pcodell_t* p, int rule) {
    const ReadRule& r = kReadRules[rule - kFirstRead];
    Frame& d = own();
    Code c(p, kid(0).ilist);
    const int32_t line = p->line;
    const char* file = p->file;
    symbol* pointerReg = r.tblptr ? TBLPTRLsym : FSR0Lsym;
    if (r.pointerForm && d.sym == pointerReg) {
        // The old pointer is still needed for the later bytes, so the new
        // one is held aside and its low byte written last.
        if (r.banked) c << o18Banksel(d.sym, d.offset, line, file);
        if (!r.tblptr) {
            c << i18_opWF(MOVF, POSTINC0sym, 0, 0, 0) << o18MovFFX(1, INDF0sym, 0, d.sym, d.offset + 1, line, file);
        } else if (r.bytes == 2) {
            c << i18_TBLRDPOSTINC() << i18_opWF(MOVF, TABLATsym, 0, 0, 0) << i18_TBLRD()
              << o18MovFFX(1, TABLATsym, 0, d.sym, d.offset + 1, line, file);
        } else {
            // The middle byte waits in the free byte on top of the software stack.
            c << i18_TBLRDPOSTINC() << i18_opWF(MOVF, TABLATsym, 0, 0, 0) << i18_TBLRDPOSTINC()
              << o18MovFFX(1, TABLATsym, 0, INDF1sym, 0, line, file) << i18_TBLRD()
              << o18MovFFX(1, TABLATsym, 0, d.sym, d.offset + 2, line, file)
              << o18MovFFX(1, INDF1sym, 0, d.sym, d.offset + 1, line, file);
        }
        c << i18_MOVWF(d.sym, d.offset, 0);
    } else {
        const uint32_t n = r.bytes ? static_cast<uint32_t>(r.bytes) : static_cast<uint32_t>(d.size);
        // Every byte but the last steps the pointer on, so it ends on the
        // value's last byte.
        for (uint32_t i = 0; i < n; ++i) {
            const bool last = i + 1 == n;
            const int32_t off = d.offset + static_cast<int32_t>(i);
            if (r.tblptr) {
                c << (last ? i18_TBLRD() : i18_TBLRDPOSTINC()) << o18MovFFX(1, TABLATsym, 0, d.sym, off, line, file);
            } else {
                c << o18MovFFX(1, last ? INDF0sym : POSTINC0sym, 0, d.sym, off, line, file);
            }
        }
    }
    d.ilist = c.head();
}

// ---- Dereferences ----

enum class Deref { RunTime, Known };

struct DerefRule {
    int rule;
    Deref kind;
    bool aggregate;  // the value's size comes from the indirection node
};

constexpr DerefRule kDerefRules[] = {
    {2411, Deref::RunTime, false}, {2412, Deref::Known, false},   {2413, Deref::RunTime, false},
    {2414, Deref::Known, false},   {2415, Deref::Known, false},   {2416, Deref::RunTime, false},
    {2417, Deref::Known, false},   {2418, Deref::RunTime, false}, {2419, Deref::Known, false},
    {2420, Deref::Known, false},   {2421, Deref::RunTime, false}, {2422, Deref::Known, false},
    {2423, Deref::RunTime, false}, {2424, Deref::Known, false},   {2425, Deref::Known, false},
    {2426, Deref::RunTime, false}, {2427, Deref::Known, false},   {2428, Deref::RunTime, false},
    {2429, Deref::Known, false},   {2430, Deref::Known, false},   {2431, Deref::RunTime, true},
    {2432, Deref::Known, true},    {2433, Deref::RunTime, true},  {2434, Deref::Known, true},
    {2435, Deref::Known, true},    {2436, Deref::RunTime, false}, {2437, Deref::Known, false},
    {2438, Deref::RunTime, false}, {2439, Deref::Known, false},   {2440, Deref::RunTime, false},
    {2441, Deref::Known, false},   {2442, Deref::RunTime, false}, {2443, Deref::Known, false},
    {2444, Deref::RunTime, false}, {2445, Deref::Known, false},   {2446, Deref::RunTime, false},
    {2447, Deref::Known, false},   {2448, Deref::RunTime, false}, {2449, Deref::Known, false},
    {2450, Deref::RunTime, false}, {2451, Deref::Known, false},   {2452, Deref::RunTime, true},
    {2453, Deref::Known, true},    {2454, Deref::RunTime, true},  {2455, Deref::Known, true},
};
constexpr int kFirstDeref = 2411;
static_assert(sizeof kDerefRules / sizeof kDerefRules[0] == 2455 - kFirstDeref + 1);

void dereference(pcodell_t* p, int rule) {
    const DerefRule& r = kDerefRules[rule - kFirstDeref];
    Frame& o = own();
    if (r.kind == Deref::Known) {
        // The pointed-to variable is the value: its address is its place.
        o = kid(0);
    } else {
        // The pointer's code left it in FSR0 or TBLPTR; the consumer reads
        // the value through it.
        o.ilist = kid(0).ilist;
    }
    if (r.aggregate) o.size = p->data.value_size;
}

}  // namespace

void registerPointerActions() {
    bindRules(2, {{2369, 2389}}, knownAddress);
    bindRules(2, {{2390, 2397}}, addressValue);
    bindRules(2, {{2398, 2410}}, readThroughPointer);
    bindRules(2, {{2411, 2455}}, dereference);
}

}  // namespace act
}  // namespace sel
