// Peephole patterns on one basic block, and the peephole that runs over a
// whole section once procedural abstraction is done (CALL + RETURN to GOTO).
// Neither reports a change: their rewrites alone never make the driver
// iterate again.
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_local.h"

using namespace opt_local;

namespace {

// Replaces the node's record by `ins`, keeping the node.
void replace_record(ocode* n, inst* ins) {
    inst_free(n->data.inst.ins);
    n->data.inst.ins = ins;
}

// The patterns of a MOVFF X; the result is the node to go on with.
ocode* movff_patterns(block* b, ocode* x) {
    ocode* second = x->next;
    COMPILER_ASSERT(second && second->type == OC_INST && second->data.inst.ins->opcode == WORD2);
    ocode* after = second->next;
    const inst_operand src = x->data.inst.ins->operand[0];
    const inst_operand dst = second->data.inst.ins->operand[0];
    if (second->immutable) return after;
    // MOVFF s,WREG -> MOVF s,W: one word less, but MOVF sets Z and N.
    if (names(dst, WREGsym) && src.type == SYMBOL_OP && is_near_symbol(src.data.symbol.sym) &&
        !zn_live_after(b, second)) {
        replace_record(x, i18_opWF(MOVF, src.data.symbol.sym, src.data.symbol.offset, 0, 0));
        drop_instruction(b, second);
        return after;
    }
    // MOVFF WREG,d -> MOVWF d.
    if (names(src, WREGsym) && dst.type == SYMBOL_OP && is_near_symbol(dst.data.symbol.sym)) {
        replace_record(x, i18_MOVWF(dst.data.symbol.sym, dst.data.symbol.offset, 0));
        drop_instruction(b, second);
        return after;
    }
    // MOVFF x,x moves nothing, unless reading or writing x does something
    // (a port, a post-increment register), or the block would become empty,
    // or a skip before it would then pass over the next instruction.
    if (src.type == SYMBOL_OP && dst.type == SYMBOL_OP && src.data.symbol.sym == dst.data.symbol.sym &&
        src.data.symbol.offset == dst.data.symbol.offset && !is_volatile_symbol(src.data.symbol.sym) &&
        !is_indirect_register(src.data.symbol.sym) && !(x == b->bblock && second == b->eblock) &&
        !follows_skip(b, x)) {
        drop_instruction(b, x);
        drop_instruction(b, second);
    }
    return after;
}

// MOVLW k; RETURN 0 -> RETLW k.
void movlw_return(block* b, ocode* x) {
    ocode* r = x->next;
    while (r && r->type != OC_INST && !is_branch_pseudo_inst(r) && r->type != OC_EFUNCT) r = r->next;
    if (!r || r->type != OC_INST || r->immutable) return;
    inst* ret = r->data.inst.ins;
    if (ret->opcode != RETURN || ret->operand[0].type != LITERAL_OP || ret->operand[0].data.literal != 0) return;
    if (follows_skip(b, x)) return;
    ret->opcode = RETLW;
    ret->operand[0] = x->data.inst.ins->operand[0];
    drop_instruction(b, x);
}

// The instruction word before a node, labels passed over.
const ocode* previous_word(const ocode* n) {
    for (n = n->prev; n; n = n->prev)
        if (n->type == OC_INST || is_branch_pseudo_inst(n)) return n;
    return nullptr;
}

}  // namespace

void opt_peephole_block(block* b) {
    for (ocode* x = b->bblock; x;) {
        ocode* next = x->next;
        if (x->type == OC_INST && !x->immutable && !x->data.inst.ins->from_asm) {
            switch (x->data.inst.ins->opcode) {
            case MOVFF: next = movff_patterns(b, x); break;
            case MOVLW: movlw_return(b, x); break;
            default: break;
            }
        }
        x = next;
    }
    COMPILER_ASSERT(b->bblock->prev == nullptr && "block->bblock->prev == NULL");
}

void opt_post_abstraction_peephole(ocode* list) {
    for (ocode* n = list; n; n = n->next) {
        if (n->type != OC_INST || n->immutable || n->data.inst.ins->opcode != CALL) continue;
        ocode* second = n->next;
        COMPILER_ASSERT(second && second->type == OC_INST && "oc->next->data.inst.ins->opcode == WORD2");
        COMPILER_ASSERT(second->data.inst.ins->opcode == WORD2 && "oc->next->data.inst.ins->opcode == WORD2");
        ocode* ret = second->next;
        if (!ret || ret->type != OC_INST || ret->immutable || ret->data.inst.ins->opcode != RETURN) continue;
        inst* call = n->data.inst.ins;
        const inst_operand& fast_call = call->operand[1];
        const inst_operand& fast_return = ret->data.inst.ins->operand[0];
        // A fast call saves W, STATUS and BSR for a fast return to restore;
        // a GOTO saves nothing, and the callee's return would skip ours.
        if (fast_call.type == LITERAL_OP && fast_call.data.literal != 0) continue;
        if (fast_return.type == LITERAL_OP && fast_return.data.literal != 0) continue;
        // A skip before the CALL would pass over the GOTO and then miss the
        // RETURN that is no longer there.
        const ocode* before = previous_word(n);
        if (before && before->type == OC_INST && is_skip_conditional(before)) continue;
        call->opcode = GOTO;
        if (call->operand[0].type == SYMBOL_OP) {
            call->operand[0].reloc = RELOCT_GOTO;
            second->data.inst.ins->operand[0].reloc = RELOCT_CALL2;
        }
        call->operand[1] = inst_operand{};
        inst* gone = ret->data.inst.ins;
        if (remove_instruction(ret) == 0) inst_free(gone);
    }
}
