// Local redundant-store removal: walking a block, remember what register
// bytes are known to hold (a constant, a part of an address, a copy of
// another byte) and remove MOVFF, MOVWF, MOVLW, MOVLB and LFSR where the
// destination already holds what they would write. None of these touches
// STATUS, so the flags stay as they were.
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_local.h"

using namespace opt_local;

namespace {

enum store_kind_t : int32_t { STORE_CONSTANT = 0, STORE_ADDRESS = 1, STORE_COPY = 2 };

struct Fact {
    const symbol* dst;
    int32_t dst_offset;
    int32_t kind;
    uint8_t constant;  // STORE_CONSTANT
    const symbol* sym;  // STORE_ADDRESS: the address; STORE_COPY: the copied location
    int32_t offset;
    uint16_t part;  // STORE_ADDRESS: the relocation type of the part

    bool same_value(const Fact& o) const {
        if (kind != o.kind) return false;
        switch (kind) {
        case STORE_CONSTANT: return constant == o.constant;
        case STORE_ADDRESS: return sym == o.sym && offset == o.offset && part == o.part;
        default: return sym == o.sym && offset == o.offset;
        }
    }
};

bool unknowable(const symbol* s) { return is_volatile_symbol(s) || is_indirect_register(s); }

// Known stores, oldest first.
class Stores : public Knowledge {
public:
    void forget(const symbol* s, int32_t offset) override {
        // An address fact naming the location stays: addresses do not change.
        std::erase_if(list_, [&](const Fact& f) {
            return (f.dst == s && f.dst_offset == offset) ||
                   (f.kind == STORE_COPY && f.sym == s && f.offset == offset);
        });
    }
    void forget_all() override { list_.clear(); }

    void add_copy(const symbol* d, int32_t doff, const symbol* s, int32_t soff) {
        if ((d == s && doff == soff) || unknowable(d) || unknowable(s)) return;
        std::vector<Fact> more;
        for (const Fact& f : list_)
            if (f.dst == s && f.dst_offset == soff) {
                Fact g = f;
                g.dst = d;
                g.dst_offset = doff;
                more.push_back(g);
            }
        list_.push_back(Fact{d, doff, STORE_COPY, 0, s, soff, 0});
        list_.insert(list_.end(), more.begin(), more.end());
    }
    void add_address(const symbol* d, int32_t doff, const symbol* s, int32_t soff, uint16_t part) {
        if (!unknowable(d)) list_.push_back(Fact{d, doff, STORE_ADDRESS, 0, s, soff, part});
    }
    void add_constant(const symbol* d, int32_t doff, int32_t value) {
        if (!unknowable(d)) list_.push_back(Fact{d, doff, STORE_CONSTANT, static_cast<uint8_t>(value), nullptr, 0, 0});
    }

    bool holds(const Fact& want) const {
        for (const Fact& f : list_)
            if (f.dst == want.dst && f.dst_offset == want.dst_offset && f.same_value(want)) return true;
        return false;
    }
    bool holds_copy(const symbol* d, int32_t doff, const symbol* s, int32_t soff) const {
        return holds(Fact{d, doff, STORE_COPY, 0, s, soff, 0});
    }
    bool holds_address(const symbol* d, int32_t doff, const symbol* s, int32_t soff, uint16_t part) const {
        return holds(Fact{d, doff, STORE_ADDRESS, 0, s, soff, part});
    }
    bool holds_constant(const symbol* d, int32_t doff, int32_t value) const {
        return holds(Fact{d, doff, STORE_CONSTANT, static_cast<uint8_t>(value), nullptr, 0, 0});
    }

private:
    std::vector<Fact> list_;
};

symbol* fsr_low(int32_t n) { return n == 0 ? FSR0Lsym : n == 1 ? FSR1Lsym : FSR2Lsym; }

// What a load of operand `k` into (d, doff) would write is already there.
bool loads_known(const Stores& st, const symbol* d, int32_t doff, const inst_operand& k) {
    if (k.type == LITERAL_OP) return st.holds_constant(d, doff, k.data.literal);
    COMPILER_ASSERT(k.type == SYMBOL_OP && "oc->data.inst.ins->operand[0].type == SYMBOL_OP");
    return st.holds_address(d, doff, k.data.symbol.sym, k.data.symbol.offset, k.reloc);
}

void record_load(Stores& st, const symbol* d, int32_t doff, const inst_operand& k) {
    if (k.type == LITERAL_OP)
        st.add_constant(d, doff, k.data.literal);
    else
        st.add_address(d, doff, k.data.symbol.sym, k.data.symbol.offset, k.reloc);
}

// Removes the instruction (both words of a two-word one); the result is
// false when an immutable word keeps it.
bool remove_store(block* b, ocode* n, bool two_words) {
    ocode* second = two_words ? n->next : nullptr;
    if (n->immutable || (second && second->immutable)) return false;
    drop_instruction(b, n);
    if (second) drop_instruction(b, second);
    return true;
}

bool eliminate_block(block* b) {
    Stores st;
    bool changed = false;
    for (ocode* n = b->bblock; n;) {
        if (n->type != OC_INST) {
            n = n->next;
            continue;
        }
        inst* ins = n->data.inst.ins;
        int32_t op = ins->opcode;
        ocode* next = has_second_word(op) && n->next ? n->next->next : n->next;
        // An instruction a skip guards stays, and what it would record may
        // not hold afterwards.
        bool certain = !follows_skip(b, n);
        bool removable = certain && !ins->from_asm;
        const inst_operand& f = ins->operand[0];
        switch (op) {
        case MOVFF: {
            const inst_operand& d = n->next->data.inst.ins->operand[0];
            bool symbols = f.type == SYMBOL_OP && d.type == SYMBOL_OP;
            if (removable && symbols &&
                st.holds_copy(d.data.symbol.sym, d.data.symbol.offset, f.data.symbol.sym, f.data.symbol.offset) &&
                remove_store(b, n, true)) {
                changed = true;
                break;
            }
            forget_effects(st, n);
            if (certain && symbols)
                st.add_copy(d.data.symbol.sym, d.data.symbol.offset, f.data.symbol.sym, f.data.symbol.offset);
            break;
        }
        case MOVWF:
            if (f.type == SYMBOL_OP && removable &&
                st.holds_copy(f.data.symbol.sym, f.data.symbol.offset, WREGsym, 0) && remove_store(b, n, false)) {
                changed = true;
                break;
            }
            forget_effects(st, n);
            if (certain && f.type == SYMBOL_OP) st.add_copy(f.data.symbol.sym, f.data.symbol.offset, WREGsym, 0);
            break;
        case MOVLW: case MOVLB: {
            symbol* reg = op == MOVLW ? WREGsym : BSRsym;
            if (removable && loads_known(st, reg, 0, f) && remove_store(b, n, false)) {
                changed = true;
                break;
            }
            forget_effects(st, n);
            if (certain) record_load(st, reg, 0, f);
            break;
        }
        case LFSR: {
            COMPILER_ASSERT(f.type == LITERAL_OP && f.data.literal >= 0 && f.data.literal <= 2);
            const inst_operand& a = ins->operand[1];
            symbol* low = fsr_low(f.data.literal);
            // Both bytes must be known: a store to FSRnH alone leaves FSRnL's
            // fact standing.
            if (removable && a.type == SYMBOL_OP &&
                st.holds_address(low, 0, a.data.symbol.sym, a.data.symbol.offset, a.reloc) &&
                st.holds_address(low, 1, a.data.symbol.sym, a.data.symbol.offset + 1, a.reloc) &&
                remove_store(b, n, true)) {
                changed = true;
                break;
            }
            forget_effects(st, n);
            if (certain && a.type == SYMBOL_OP) {
                st.add_address(low, 0, a.data.symbol.sym, a.data.symbol.offset, a.reloc);
                st.add_address(low, 1, a.data.symbol.sym, a.data.symbol.offset + 1, a.reloc);
            }
            break;
        }
        case CLRF: case SETF:
            forget_effects(st, n);
            if (certain && f.type == SYMBOL_OP)
                st.add_constant(f.data.symbol.sym, f.data.symbol.offset, op == CLRF ? 0 : 0xFF);
            break;
        case MOVF:
            forget_effects(st, n);
            if (certain && destination(ins) == 0 && f.type == SYMBOL_OP)
                st.add_copy(WREGsym, 0, f.data.symbol.sym, f.data.symbol.offset);
            break;
        default:
            // A second word on its own has no effect of its own.
            if (op != WORD2) forget_effects(st, n);
            break;
        }
        n = next;
    }
    return changed;
}

}  // namespace

bool opt_redundant_store_elimination_block(block* b) { return eliminate_block(b); }

int opt_redundant_store_elimination(block* first) {
    int changed = 0;
    for (block* b = first; b;) {
        // Removals never empty a block: what makes a store redundant was
        // recorded by an earlier instruction of the same block.
        block* next = b->next;
        if (eliminate_block(b)) changed = 1;
        b = next;
    }
    return changed;
}
