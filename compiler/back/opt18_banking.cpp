// Banking optimisation with W register tracking over a function's blocks:
// bank selections of the bank already selected go, MOVFF to or from W
// becomes the one-word MOVF or MOVWF where the variable's bank is selected,
// a MOVLW of the value W already holds goes, and PLUSW with W known to be 0
// becomes INDF.
//
// What is known at a block's entry comes from its predecessors' exits
// (with -On+ only): a fact holds at entry when every predecessor's exit
// holds it. The states are computed to a fixed point first, and the
// rewrites, which change no state, are made in a last walk over the blocks.
#include <cstring>

#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_local.h"

using namespace opt_local;

namespace {

bool has_section(const symbol* s) { return s && (s->placement & SYM_HAS_SECTION) && s->section_name; }
bool has_bank(const symbol* s) { return s && (s->placement & SYM_HAS_BANK); }
bool is_ram_variable(const symbol* s) {
    return s->kind == VARIABLE && s->data.var.type && s->data.var.type->location == RAM_LOC;
}

bool same_bank_state(const bank_state& a, const bank_state& b) {
    if (a.flags != b.flags) return false;
    if ((a.flags & BANK_KNOWS_SYM) && a.sym != b.sym) return false;
    if ((a.flags & BANK_KNOWS_SECTION) && std::strcmp(a.section, b.section) != 0) return false;
    if ((a.flags & BANK_KNOWS_NUMBER) && a.bank != b.bank) return false;
    return true;
}

bool same_wreg_state(const wreg_state& a, const wreg_state& b) {
    return a.valid == b.valid && (!a.valid || a.value == b.value);
}

// The facts both states hold. Every fact of one state names the same bank,
// so keeping the common ones is always right.
bank_state meet(const bank_state& a, const bank_state& b) {
    bank_state r{};
    if ((a.flags & b.flags & BANK_KNOWS_SYM) && a.sym == b.sym) {
        r.flags |= BANK_KNOWS_SYM;
        r.sym = a.sym;
    }
    if ((a.flags & b.flags & BANK_KNOWS_SECTION) && std::strcmp(a.section, b.section) == 0) {
        r.flags |= BANK_KNOWS_SECTION;
        r.section = a.section;
    }
    if ((a.flags & b.flags & BANK_KNOWS_NUMBER) && a.bank == b.bank) {
        r.flags |= BANK_KNOWS_NUMBER;
        r.bank = a.bank;
    }
    return r;
}

wreg_state meet(const wreg_state& a, const wreg_state& b) {
    if (a.valid && b.valid && a.value == b.value) return a;
    return wreg_state{};
}

// What MOVLB of symbol `m` tells about the bank.
void add_symbol_facts(bank_state& st, symbol* m) {
    st.flags |= BANK_KNOWS_SYM;
    st.sym = m;
    if (has_section(m)) {
        st.flags |= BANK_KNOWS_SECTION;
        st.section = m->section_name;
    }
    if (has_bank(m)) {
        st.flags |= BANK_KNOWS_NUMBER;
        st.bank = m->bank_number;
    }
}

bool selects_known_bank(const inst_operand& m, const bank_state& st) {
    if (m.type == SYMBOL_OP) return m.reloc == RELOCT_HIGH && s_is_sym_in_bank(m.data.symbol.sym, &st);
    return (st.flags & BANK_KNOWS_NUMBER) && (m.data.literal & 0xFF) == st.bank;
}

bool writes_bsr(const inst* ins) {
    return ins->opcode != MOVLB && ins->operand[0].type == SYMBOL_OP && ins->operand[0].data.symbol.sym == BSRsym;
}

bool in_selected_bank(symbol* s, const bank_state& st) { return is_ram_variable(s) && s_is_sym_in_bank(s, &st); }

constexpr int kMaxPasses = 10000;

struct Walk {
    bank_state bank;
    wreg_state w;
};

// One block from its entry states; with `rewrite` the rewrites are made.
Walk walk_block(block* b, bool rewrite) {
    Walk st{b->entry_bank, b->entry_wreg};
    bool track_w = do_wreg_tracking != 0;
    for (ocode* n = b->bblock; n;) {
        ocode* next = n->next;
        if (n->type != OC_INST) {
            n = next;
            continue;
        }
        inst* ins = n->data.inst.ins;
        bool maybe_skipped = follows_skip(b, n);
        bool editable = rewrite && !n->immutable && !ins->from_asm;
        int32_t op = ins->opcode;
        if (op == CALL || op == RCALL || op == CALLW) {
            st = Walk{};
        } else if (op == MOVSF) {
            ocode* second = n->next;
            COMPILER_ASSERT(second && second->type == OC_INST && second->data.inst.ins->opcode == WORD2);
            if (names(second->data.inst.ins->operand[0], WREGsym)) {
                st.w = wreg_state{};
                next = second->next;
            } else {
                next = second;
            }
        } else if (op == MOVFF) {
            ocode* second = n->next;
            COMPILER_ASSERT(second && second->type == OC_INST && second->data.inst.ins->opcode == WORD2);
            const inst_operand src = ins->operand[0];
            const inst_operand dst = second->data.inst.ins->operand[0];
            bool to_w = names(dst, WREGsym) && src.type == SYMBOL_OP;
            bool from_w = names(src, WREGsym) && dst.type == SYMBOL_OP;
            if (to_w && !n->immutable && !second->immutable && in_selected_bank(src.data.symbol.sym, st.bank)) {
                // The one-word MOVF sets Z and N, which MOVFF leaves alone.
                if (editable && !zn_live_after(b, second)) {
                    symbol* s = src.data.symbol.sym;
                    inst_free(ins);
                    n->data.inst.ins = i18_opWF(MOVF, s, src.data.symbol.offset, 0, inst_access_bit(s));
                    next = second->next;
                    drop_instruction(b, second);
                }
                // Rewritten or not, W no longer holds a known literal: the
                // second word clears it below when it stays.
                if (n->data.inst.ins->opcode == MOVF) st.w = wreg_state{};
            } else if (from_w && !n->immutable && !second->immutable &&
                       in_selected_bank(dst.data.symbol.sym, st.bank) && editable) {
                symbol* d = dst.data.symbol.sym;
                inst_free(ins);
                n->data.inst.ins = i18_MOVWF(d, dst.data.symbol.offset, inst_access_bit(d));
                next = second->next;
                drop_instruction(b, second);
                if (writes_bsr(n->data.inst.ins)) st.bank = bank_state{};
            } else if (track_w && st.w.valid && st.w.value == 0 && editable) {
                // MOVFF writes W only through its second word.
                if (names(ins->operand[0], PLUSW2sym)) ins->operand[0].data.symbol.sym = INDF2sym;
                if (names(ins->operand[0], PLUSW0sym)) ins->operand[0].data.symbol.sym = INDF0sym;
            }
        } else if (op == MOVLB) {
            const inst_operand m = ins->operand[0];
            COMPILER_ASSERT((m.type == SYMBOL_OP || m.type == LITERAL_OP) &&
                            "oc->data.inst.ins->operand[0].type == LITERAL_OP");
            if (selects_known_bank(m, st.bank)) {
                if (m.type == SYMBOL_OP) {
                    add_symbol_facts(st.bank, m.data.symbol.sym);
                } else {
                    st.bank.flags |= BANK_KNOWS_NUMBER;
                    st.bank.bank = m.data.literal & 0xFF;
                }
                // Removing a selection that a skip guards would make the
                // skip pass over the next instruction instead.
                if (editable && do_banking_optimizations && !(b->bblock == n && b->eblock == n) && !maybe_skipped)
                    drop_instruction(b, n);
            } else if (maybe_skipped) {
                st.bank = bank_state{};
            } else if (m.type == SYMBOL_OP && m.reloc == RELOCT_HIGH) {
                st.bank = bank_state{};
                add_symbol_facts(st.bank, m.data.symbol.sym);
            } else if (m.type == LITERAL_OP) {
                st.bank = bank_state{BANK_KNOWS_NUMBER, nullptr, nullptr, m.data.literal & 0xFF};
            } else {
                st.bank = bank_state{};
            }
        } else {
            if (writes_bsr(ins)) st.bank = bank_state{};
            if (track_w && s_does_clobber_w(n)) {
                const inst_operand& k = ins->operand[0];
                bool literal = k.type == LITERAL_OP;
                if (op == MOVLW && literal && st.w.valid && st.w.value == k.data.literal) {
                    if (editable && !(b->bblock == n && b->eblock == n) && !maybe_skipped) drop_instruction(b, n);
                } else if (maybe_skipped || !literal) {
                    st.w = wreg_state{};
                } else if (op == MOVLW) {
                    st.w = wreg_state{1, k.data.literal};
                } else if (op == IORLW || op == ADDLW || op == ANDLW || op == XORLW) {
                    if (st.w.valid) {
                        int32_t v = st.w.value, lit = k.data.literal;
                        st.w.value = op == IORLW   ? (v | lit)
                                     : op == ADDLW ? v + lit
                                     : op == ANDLW ? (v & lit)
                                                   : (v ^ lit);
                    }
                } else {
                    st.w = wreg_state{};
                }
            } else if (!track_w && s_does_clobber_w(n)) {
                st.w = wreg_state{};
            } else if (track_w && st.w.valid && st.w.value == 0 && editable) {
                if (names(ins->operand[0], PLUSW2sym)) ins->operand[0].data.symbol.sym = INDF2sym;
                if (names(ins->operand[0], PLUSW0sym)) ins->operand[0].data.symbol.sym = INDF0sym;
            }
        }
        n = next;
    }
    if (rewrite) {
        COMPILER_ASSERT(b->bblock->prev == nullptr && "block->bblock->prev == NULL");
        COMPILER_ASSERT(b->eblock->next == nullptr && "block->eblock->next == NULL");
    }
    return st;
}

}  // namespace

int s_does_clobber_w(const ocode* node) {
    if (node->type != OC_INST) return 0;
    const inst* ins = node->data.inst.ins;
    const inst_operand& f = ins->operand[0];
    bool wreg = f.type == SYMBOL_OP && f.data.symbol.sym && f.data.symbol.sym->name &&
                std::strcmp(f.data.symbol.sym->name, "WREG") == 0;
    switch (ins->opcode) {
    case ADDWF: case ADDWFC: case ANDWF: case COMF: case DCFSNZ: case DECF: case DECFSZ: case INCF: case INCFSZ:
    case INFSNZ: case IORWF: case MOVF: case RLCF: case RLNCF: case RRCF: case RRNCF: case SUBFWB: case SUBWF:
    case SUBWFB: case SWAPF: case XORWF:
        return wreg || (ins->operand[1].type == LITERAL_OP && ins->operand[1].data.literal == 0);
    case BCF: case BSF: case BTG: case CLRF: case NEGF: case SETF: case MOVWF: return wreg;
    case ADDLW: case ANDLW: case DAW: case IORLW: case MOVLW: case RETLW: case SUBLW: case XORLW: return 1;
    case WORD2: return wreg && f.reloc == RELOCT_FF2;
    default: return 0;
    }
}

int s_is_sym_in_bank(symbol* sym, const bank_state* st) {
    COMPILER_ASSERT(sym != nullptr && "sym != NULL");
    if ((st->flags & BANK_KNOWS_SYM) && st->sym == sym) return 1;
    // Only what a variable in data memory tells about its place counts.
    if (!is_ram_variable(sym)) return 0;
    if ((st->flags & BANK_KNOWS_SYM) && st->sym && st->sym->name && st->sym->name[0] == '#' && sym->name) {
        // "#f:a" and "#f:b" share their function's frame; the ':' belongs
        // to the compared prefix, or "#f" would match "#fg:c".
        const char* colon = std::strchr(st->sym->name, ':');
        if (colon && std::strncmp(st->sym->name, sym->name, static_cast<size_t>(colon - st->sym->name) + 1) == 0)
            return 1;
    }
    if ((st->flags & BANK_KNOWS_SECTION) && has_section(sym) && std::strcmp(sym->section_name, st->section) == 0)
        return 1;
    if ((st->flags & BANK_KNOWS_NUMBER) && has_bank(sym) && sym->bank_number == st->bank) return 1;
    return 0;
}

void opt_banking(block* first, void (*prepare)(block*)) {
    for (block* b = first; b; b = b->next) {
        b->entry_bank = b->exit_bank = bank_state{};
        b->entry_wreg = b->exit_wreg = wreg_state{};
        b->processed = 0;
    }
    // With -On+ knowledge flows along the edges. Starting from nothing
    // known and only ever adding what all predecessors agree on, the states
    // grow to the least fixed point, which is safe on every path.
    bool changed = true;
    for (int pass = 0; changed; ++pass) {
        changed = false;
        if (pass == kMaxPasses) {
            // The states only grow, so this is never reached; should it be,
            // knowing nothing is always safe.
            for (block* b = first; b; b = b->next) {
                b->entry_bank = bank_state{};
                b->entry_wreg = wreg_state{};
            }
            break;
        }
        for (block* b = first; b; b = b->next) {
            if (pass == 0 && prepare) prepare(b);
            if (do_banking_optimizations && b != first && b->pred) {
                bank_state bank = b->pred->node->exit_bank;
                wreg_state w = b->pred->node->exit_wreg;
                for (blockset* p = b->pred->next; p; p = p->next) {
                    bank = meet(bank, p->node->exit_bank);
                    w = meet(w, p->node->exit_wreg);
                }
                if (!same_bank_state(bank, b->entry_bank) || !same_wreg_state(w, b->entry_wreg)) {
                    b->entry_bank = bank;
                    b->entry_wreg = w;
                    b->processed = 0;
                }
            }
            if (b->processed) continue;
            b->processed = 1;
            Walk out = walk_block(b, false);
            if (!same_bank_state(out.bank, b->exit_bank) || !same_wreg_state(out.w, b->exit_wreg)) {
                b->exit_bank = out.bank;
                b->exit_wreg = out.w;
                changed = true;
            }
        }
        if (!do_banking_optimizations) break;
    }
    for (block* b = first; b;) {
        block* next = b->next;
        walk_block(b, true);
        b = next;
    }
}
