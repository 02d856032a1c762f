// Local copy propagation: walking a block, remember which register byte
// holds a copy of which other byte, and let instructions read the original
// instead of the copy where that costs nothing (MOVFF reads any address;
// the other instructions only a near one, through the access bank). Reads
// of a copy that nothing else reads afterwards leave its store dead for
// the later passes.
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_local.h"

using namespace opt_local;

namespace {

struct Copy {
    const symbol* dst;
    int32_t dst_offset;
    symbol* src;
    int32_t src_offset;
};

// Available copies, oldest first.
class Copies : public Knowledge {
public:
    void forget(const symbol* s, int32_t offset) override {
        std::erase_if(list_, [&](const Copy& c) {
            return (c.dst == s && c.dst_offset == offset) || (c.src == s && c.src_offset == offset);
        });
    }
    void forget_all() override { list_.clear(); }

    // d <- s; a location that may change by itself, or one read through a
    // pointer register, holds no copy.
    void record(const inst_operand& d, const inst_operand& s) {
        if (d.type != SYMBOL_OP || s.type != SYMBOL_OP) return;
        const symbol* ds = d.data.symbol.sym;
        symbol* ss = s.data.symbol.sym;
        int32_t doff = d.data.symbol.offset, soff = s.data.symbol.offset;
        if (ds == ss && doff == soff) return;
        if (is_volatile_symbol(ds) || is_volatile_symbol(ss) || is_indirect_register(ds) || is_indirect_register(ss))
            return;
        if (const Copy* c = source_of(ss, soff)) {
            list_.push_back({ds, doff, c->src, c->src_offset});
            return;
        }
        list_.push_back({ds, doff, ss, soff});
    }

    const Copy* source_of(const symbol* s, int32_t offset) const {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it)
            if (it->dst == s && it->dst_offset == offset) return &*it;
        return nullptr;
    }

private:
    std::vector<Copy> list_;
};

inst_operand symbol_operand(symbol* s, int32_t offset) {
    inst_operand op{};
    op.type = SYMBOL_OP;
    op.data.symbol.sym = s;
    op.data.symbol.offset = offset;
    return op;
}

// Reads operand `op` from its copy's source when that costs nothing; the
// access bit (operand `access_slot`, -1 for MOVFF) follows the source.
bool copy_value(const Copies& copies, inst* ins, int slot, int access_slot) {
    inst_operand& op = ins->operand[slot];
    if (op.type != SYMBOL_OP) return false;
    const Copy* c = copies.source_of(op.data.symbol.sym, op.data.symbol.offset);
    if (!c) return false;
    COMPILER_ASSERT(!is_volatile_symbol(op.data.symbol.sym) && "!op->data.symbol.sym->data.var.type->is_volatile");
    if (access_slot >= 0) {
        if (!is_near_symbol(c->src)) return false;
        if (ins->operand[access_slot].type == LITERAL_OP) ins->operand[access_slot].data.literal = 0;
    }
    op.data.symbol.sym = c->src;
    op.data.symbol.offset = c->src_offset;
    return true;
}

bool propagate_block(block* b) {
    Copies copies;
    bool changed = false;
    for (ocode* n = b->bblock; n; n = n->next) {
        if (n->type != OC_INST) continue;
        inst* ins = n->data.inst.ins;
        int32_t op = ins->opcode;
        // A skipped instruction may not run: what it records may not hold.
        bool certain = !follows_skip(b, n);
        bool editable = !n->immutable && !ins->from_asm;
        if (op == MOVFF) {
            ocode* second = n->next;
            COMPILER_ASSERT(second && second->type == OC_INST && second->data.inst.ins->opcode == WORD2);
            if (editable && copy_value(copies, ins, 0, -1)) changed = true;
            forget_effects(copies, n);
            if (certain) copies.record(second->data.inst.ins->operand[0], ins->operand[0]);
        } else if (is_fd_instruction(op)) {
            bool to_w = destination(ins) == 0;
            if (editable && (op == MOVF || to_w) && copy_value(copies, ins, 0, 2)) changed = true;
            forget_effects(copies, n);
            if (op == MOVF && to_w && certain) copies.record(symbol_operand(WREGsym, 0), ins->operand[0]);
        } else if (op == MOVWF) {
            forget_effects(copies, n);
            if (certain) copies.record(ins->operand[0], symbol_operand(WREGsym, 0));
        } else {
            forget_effects(copies, n);
        }
        if (has_second_word(op) && n->next) n = n->next;
    }
    return changed;
}

}  // namespace

bool opt_copy_propagation_block(block* b) { return propagate_block(b); }

int opt_copy_propagation(block* first) {
    int changed = 0;
    for (block* b = first; b; b = b->next)
        if (propagate_block(b)) changed = 1;
    return changed;
}
