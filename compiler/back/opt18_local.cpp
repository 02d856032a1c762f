// Helpers shared by the optimiser's local passes.
#include "compiler/back/opt18_local.h"

#include <set>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/front/mode.h"

namespace opt_local {

namespace {

// A volatile member makes every byte of the aggregate one the passes leave
// alone: they know locations by symbol and offset, not by member.
bool type_has_volatile(const type* t, int depth = 0) {
    // The walk enters arrays and struct or union members only; for other kinds of type their own
    // qualifiers decide. A null type counts as not volatile.
    if (!t || depth > 32) return false;
    if (t->qualifiers & TQ_VOLATILE) return true;
    if (t->type == ARRAY_TYPE) return type_has_volatile(t->next, depth + 1);
    // A tag that has no type yet offers no members to look at, so such an aggregate is judged by
    // its own qualifiers alone.
    if (t->type == SUE_TYPE && t->data.sue.tag && t->data.sue.tag->type) {
        for (const su_member* m = t->data.sue.tag->type->su.members; m; m = m->next)
            if (type_has_volatile(m->type, depth + 1)) return true;
    }
    return false;
}

// Lists only opcodes that replace both flags. CLRF is left out because it sets Z but not N, so an
// N computed earlier could still be read after it.
bool sets_z_and_n(int32_t opcode) {
    switch (opcode) {
    case ADDWF: case ADDWFC: case ANDWF: case COMF: case DECF: case INCF: case IORWF: case MOVF: case NEGF:
    case RLCF: case RLNCF: case RRCF: case RRNCF: case SUBFWB: case SUBWF: case SUBWFB: case XORWF:
    case ADDLW: case ANDLW: case IORLW: case SUBLW: case XORLW:
        return true;
    default: return false;
    }
}

// Handles the pseudo branches as well as real instructions. A bit test of STATUS counts whichever
// bit it tests, so a test of carry also keeps Z and N alive; that errs towards keeping flags.
bool reads_z_or_n(const ocode* n) {
    switch (n->type) {
    case OC_BZ: case OC_BNZ: case OC_BN: case OC_BNN: return true;
    case OC_BTFBS: case OC_BTFBC:
        return n->data.branch.data.src_type == SRC_SYMBOL && n->data.branch.data.sym == STATUSsym;
    case OC_INST: break;
    default: return false;
    }
    const inst* ins = n->data.inst.ins;
    switch (ins->opcode) {
    case BZ: case BNZ: case BN: case BNN: return true;
    default: break;
    }
    // Anything naming STATUS may look at the flags.
    for (const inst_operand& op : ins->operand)
        if (op.type == SYMBOL_OP && op.data.symbol.sym == STATUSsym) return true;
    return false;
}

// Live means a read of the flags was met first, Dead that this path needs no further search, Open
// that the block ran out undecided and its successors must be asked.
enum class Scan { Live, Dead, Open };

Scan scan(const block* b, const ocode* from, const ocode* stop) {
    for (const ocode* n = from; n && n != stop; n = n->next) {
        // The read test comes before the write test: MOVF STATUS, W both reads the flags and sets
        // them, and must count as Live.
        if (reads_z_or_n(n)) return Scan::Live;
        if (n->type != OC_INST) continue;
        const inst* ins = n->data.inst.ins;
        int32_t op = ins->opcode;
        // The interrupted code still needs its flags, unless the fast
        // return restores STATUS from the shadow register.
        if (op == RETFIE)
            return ins->operand[0].type == LITERAL_OP && ins->operand[0].data.literal != 0 ? Scan::Dead : Scan::Live;
        if (op == CALL || op == RCALL || op == CALLW || is_return(n)) return Scan::Dead;
        // An instruction after a skip may not run, so the old flags can survive it and the scan
        // goes on.
        if (sets_z_and_n(op) && !follows_skip(b, n)) return Scan::Dead;
    }
    return stop ? Scan::Dead : Scan::Open;
}

}  // namespace

// Symbols are compared by identity. Without the null check, a null `s` would match any register
// symbol that is itself null.
bool is_indirect_register(const symbol* s) {
    if (!s) return false;
    for (const symbol* r : {INDF0sym, INDF1sym, INDF2sym, POSTINC0sym, POSTINC1sym, POSTINC2sym, POSTDEC0sym,
                            POSTDEC1sym, POSTDEC2sym, PREINC0sym, PREINC1sym, PREINC2sym, PLUSW0sym, PLUSW1sym,
                            PLUSW2sym})
        if (s == r) return true;
    return false;
}

bool is_volatile_symbol(const symbol* s) {
    // Whatever is not a plain variable is treated as volatile: nothing is
    // known about it.
    if (!s || s->kind != VARIABLE || !s->data.var.type) return true;
    return type_has_volatile(s->data.var.type);
}

// Also false for a null symbol or a variable without a type, where is_volatile_symbol answers
// true.
bool is_near_symbol(const symbol* s) {
    return s && s->kind == VARIABLE && s->data.var.type && s->data.var.type->range == NEAR_RANGE;
}

// The match is exact in symbol and offset, so one byte reachable under two names is not recognised
// under the other.
bool names(const inst_operand& op, const symbol* s, int32_t offset) {
    return op.type == SYMBOL_OP && op.data.symbol.sym == s && op.data.symbol.offset == offset;
}

bool follows_skip(const block* b, const ocode* node) {
    const ocode* prev = node->prev;
    // A skip passes over the next instruction in the code, so for the first node of a block the
    // last node of the block before it in list order matters, not a predecessor in the flow graph.
    // With a null `b` the block boundary is not crossed.
    if (!prev && b && node == b->bblock && b->prev) prev = b->prev->eblock;
    return prev && prev->type == OC_INST && is_skip_conditional(prev);
}

// Only this one node goes. The WORD2 of a two-word instruction is a node of its own, which the
// caller has to remove as well.
bool drop_instruction(block* b, ocode* node) {
    COMPILER_ASSERT(node->type == OC_INST);
    if (node->immutable) return false;
    // Fetched before the removal, so that the node need not be read once it has left the block.
    inst* ins = node->data.inst.ins;
    remove_instruction_from_block(b, node);
    inst_free(ins);
    return true;
}

// Scans the rest of the node's own block first, and searches the successors only if that leaves
// the question open. The answer is true as soon as one path reads the flags; a path that ends in a
// block without successors adds nothing.
bool zn_live_after(block* b, const ocode* node) {
    Scan s = scan(b, node->next, nullptr);
    if (s != Scan::Open) return s == Scan::Live;
    std::vector<block*> work;
    // `b` is not entered here at the start: a loop may lead back to it, and its part before `node`
    // then still has to be scanned once.
    std::set<const block*> seen;
    for (blockset* e = b->succ; e; e = e->next) work.push_back(e->node);
    while (!work.empty()) {
        block* at = work.back();
        work.pop_back();
        if (!seen.insert(at).second) continue;
        // Back at the start node's own block, the path from `node` on was
        // scanned already.
        Scan r = scan(at, at->bblock, at == b ? node : nullptr);
        if (r == Scan::Live) return true;
        if (r == Scan::Dead) continue;
        for (blockset* e = at->succ; e; e = e->next) work.push_back(e->node);
    }
    return false;
}

// These are the opcodes for which destination() may be called. NEGF, CLRF and MOVWF are absent
// because they have no destination operand and write the register itself.
bool is_fd_instruction(int32_t opcode) {
    switch (opcode) {
    case ADDWF: case ADDWFC: case ANDWF: case COMF: case DCFSNZ: case DECF: case DECFSZ: case INCF: case INCFSZ:
    case INFSNZ: case IORWF: case MOVF: case RLCF: case RLNCF: case RRCF: case RRNCF: case SUBFWB: case SUBWF:
    case SUBWFB: case SWAPF: case XORWF:
        return true;
    default: return false;
    }
}

bool has_second_word(int32_t opcode) {
    return opcode == MOVFF || opcode == MOVSF || opcode == MOVSS || opcode == GOTO || opcode == LFSR || opcode == CALL;
}

int32_t destination(const inst* ins) {
    COMPILER_ASSERT(ins->operand[1].type == LITERAL_OP && "oc->data.inst.ins->operand[1].type == LITERAL_OP");
    return ins->operand[1].data.literal;
}

// The high byte goes by two names, the low symbol at offset 1 and the high symbol at offset 0.
// Records are kept by symbol and offset, so both must be forgotten.
void forget_fsr(Knowledge& k, int n) {
    static symbol** const low[] = {&FSR0Lsym, &FSR1Lsym, &FSR2Lsym};
    static symbol** const high[] = {&FSR0Hsym, &FSR1Hsym, &FSR2Hsym};
    COMPILER_ASSERT(n >= 0 && n <= 2);
    k.forget(*low[n], 0);
    k.forget(*low[n], 1);
    k.forget(*high[n], 0);
}

// INDF and PLUSW are not listed because access through them leaves the FSR as it was.
void read_through(Knowledge& k, const inst_operand& f) {
    if (f.type != SYMBOL_OP) return;
    const symbol* s = f.data.symbol.sym;
    if (s == POSTINC0sym || s == POSTDEC0sym || s == PREINC0sym) forget_fsr(k, 0);
    if (s == POSTINC1sym || s == POSTDEC1sym || s == PREINC1sym) forget_fsr(k, 1);
    if (s == POSTINC2sym || s == POSTDEC2sym || s == PREINC2sym) forget_fsr(k, 2);
}

void write_through(Knowledge& k, const inst_operand& f) {
    if (f.type != SYMBOL_OP) return;
    const symbol* s = f.data.symbol.sym;
    // FSR0 is the pointer register: a store through it may hit anything.
    // FSR1 and FSR2 address the software stack, which no symbol names.
    if (s == INDF0sym || s == POSTINC0sym || s == POSTDEC0sym || s == PREINC0sym || s == PLUSW0sym) k.forget_all();
    if (s == POSTINC1sym || s == POSTDEC1sym || s == PREINC1sym) forget_fsr(k, 1);
    if (s == POSTINC2sym || s == POSTDEC2sym || s == PREINC2sym) forget_fsr(k, 2);
}

void forget_operand(Knowledge& k, const inst* ins, const inst_operand& f) {
    if (f.type == SYMBOL_OP) {
        k.forget(f.data.symbol.sym, f.data.symbol.offset);
        return;
    }
    // A literal register of the indexed literal-offset form is a stack slot
    // of the extended instruction set; any other literal address may be a
    // variable's.
    const bool slot = compiler_extended_mode && f.type == LITERAL_OP && isIndexedLiteralOffset(inst_word(ins, INSTSET_Q8X));
    if (!slot) k.forget_all();
}

void forget_effects(Knowledge& k, const ocode* node) {
    const inst* ins = node->data.inst.ins;
    const inst_operand& f = ins->operand[0];
    int32_t op = ins->opcode;
    if (is_fd_instruction(op)) {
        read_through(k, f);
        // ADDWF x, W forgets W and STATUS but keeps what is known of x; ADDWF x, F forgets x and
        // STATUS and keeps W.
        if (destination(ins) != 0) {
            write_through(k, f);
            forget_operand(k, ins, f);
        } else {
            k.forget(WREGsym, 0);
        }
        // Some opcodes of this group, such as SWAPF and DECFSZ, leave the flags alone. Forgetting
        // STATUS for them too costs knowledge but is never wrong.
        k.forget(STATUSsym, 0);
        return;
    }
    switch (op) {
    case MOVFF: case MOVSF: {
        // The destination of the move is held by the WORD2 node, so that node must directly
        // follow.
        const ocode* second = node->next;
        COMPILER_ASSERT(second && second->type == OC_INST && second->data.inst.ins->opcode == WORD2);
        const inst_operand& d = second->data.inst.ins->operand[0];
        // The source of MOVSF is a stack offset, not a register, so only MOVFF can move an FSR by
        // reading.
        if (op == MOVFF) read_through(k, f);
        forget_operand(k, second->data.inst.ins, d);
        write_through(k, d);
        break;
    }
    case CLRF: case NEGF: case SETF:
        read_through(k, f);
        write_through(k, f);
        forget_operand(k, ins, f);
        k.forget(STATUSsym, 0);
        break;
    // Bit operations do not touch the flags. If the operand is STATUS itself, forget_operand
    // covers it.
    case BCF: case BSF: case BTG:
        read_through(k, f);
        write_through(k, f);
        forget_operand(k, ins, f);
        break;
    // Nothing is read from the register and no flag changes, so W and STATUS stay known.
    case MOVWF:
        write_through(k, f);
        forget_operand(k, ins, f);
        break;
    case MOVLW: k.forget(WREGsym, 0); break;
    case ADDLW: case ANDLW: case DAW: case IORLW: case SUBLW: case XORLW:
        k.forget(STATUSsym, 0);
        k.forget(WREGsym, 0);
        break;
    case MOVLB: k.forget(BSRsym, 0); break;
    case MULLW: case MULWF:
        if (op == MULWF) read_through(k, f);
        k.forget(PRODLsym, 0);
        k.forget(PRODLsym, 1);
        break;
    case POP: case PUSH:
        for (int i = 0; i < 3; ++i) k.forget(TOSsym, i);
        k.forget(STKPTRsym, 0);
        break;
    case PUSHL:
        forget_fsr(k, 2);
        k.forget(INDF2sym, 0);
        break;
    case ADDFSR: case SUBFSR: case LFSR: {
        COMPILER_ASSERT(f.type == LITERAL_OP && "oc->data.inst.ins->operand[0].type == LITERAL_OP");
        int32_t n = f.data.literal;
        COMPILER_ASSERT(n >= 0 && n <= 2);
        forget_fsr(k, n);
        // Once the pointer has moved, INDF names another byte, and a value known for the old one
        // no longer holds.
        k.forget(n == 0 ? INDF0sym : n == 1 ? INDF1sym : INDF2sym, 0);
        break;
    }
    case TBLRD: k.forget(TABLATsym, 0); break;
    case TBLRDPOSTDEC: case TBLRDPOSTINC: case TBLRDPREINC: case TBLWTPOSTDEC: case TBLWTPOSTINC: case TBLWTPREINC:
        // The table pointer moves as a whole, and its bytes can be named from the low, high or
        // upper symbol, so each such name is dropped.
        for (int i = 0; i < 3; ++i) k.forget(TBLPTRLsym, i);
        k.forget(TBLPTRHsym, 0);
        k.forget(TBLPTRHsym, 1);
        k.forget(TBLPTRUsym, 0);
        // Only the reads load TABLAT; a table write leaves it unchanged.
        if (op == TBLRDPOSTDEC || op == TBLRDPOSTINC || op == TBLRDPREINC) k.forget(TABLATsym, 0);
        break;
    case CALL: case CALLW: case RCALL: k.forget_all(); break;
    // These only test and skip. DECFSZ and its kin also write a result, and were dealt with above
    // as byte instructions with a destination.
    case BTFSC: case BTFSS: case CPFSEQ: case CPFSGT: case CPFSLT: case TSTFSZ:
        // Reading through a post-increment register still moves the FSR.
        read_through(k, f);
        break;
    // RETLW loads W and ADDULNK and SUBULNK change FSR2, but they also return, so no later
    // instruction on that path sees it. MOVSS writes only to the software stack.
    case MOVSS: case GOTO: case ADDULNK: case SUBULNK: case BC: case BN: case BNC: case BNN: case BNOV: case BNZ:
    case BOV: case BRA: case BZ: case CLRWDT: case NOP: case RESET: case RETFIE: case RETLW: case RETURN:
    case SLEEP: case TBLWT:
        break;
    // WORD2 has no case either, so a caller walking the nodes must step over second words instead
    // of passing them in.
    default: COMPILER_ASSERT(!"opcode a local pass does not know"); break;
    }
}

}  // namespace opt_local
