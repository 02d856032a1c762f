// Code of the addresses and pointer loads: identifiers as addresses known at
// assembly time (access RAM, banked RAM, program memory, stack slots), the
// folding of constant offsets into them, and the widenings between them.
#include "action_support.h"
#include "actions.h"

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
    bool stack;  // a stack slot: the offset wraps at the reach of FSR2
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
            const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(addr.offset) + static_cast<uint32_t>(cnst.icnst));
            if (r.stack) {
                o.offset = stackSlot(sum);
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

}  // namespace

void registerPointerActions() { bindRules(2, {{2369, 2389}}, knownAddress); }

}  // namespace act
}  // namespace sel
