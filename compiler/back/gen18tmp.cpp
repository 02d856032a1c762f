#include "compiler/back/gen18tmp.h"
#include "compiler/front/mode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/front/mode.h"

symbol* s_main_tmp_sym = nullptr;
int32_t s_main_tmp_next_off = 0, s_main_tmp_scn_sz = 0;
symbol* s_int_tmp_sym = nullptr;
int32_t s_int_tmp_next_off = 0, s_int_tmp_scn_sz = 0;
symbol* s_pragma_tmp_sym = nullptr;
int32_t s_pragma_tmp_next_off = 0, s_pragma_tmp_scn_sz = 0;
uint8_t s_in_int = 0, s_in_pragmatmp = 0;
int32_t s_popped_temps_index = 0;

namespace {

using Bitmap = uint32_t[TMP_BITMAP_WORDS];

Bitmap s_live;
Bitmap s_popped_temps[POPPED_TEMPS_SZ];
ocode* s_pop_markers[POPPED_TEMPS_SZ];  // each waits for its push marker

struct Scope {
    symbol*& sym;
    int32_t& next;
    int32_t& size;
};

Scope active() {
    if (s_in_int) return {s_int_tmp_sym, s_int_tmp_next_off, s_int_tmp_scn_sz};
    if (s_in_pragmatmp) return {s_pragma_tmp_sym, s_pragma_tmp_next_off, s_pragma_tmp_scn_sz};
    return {s_main_tmp_sym, s_main_tmp_next_off, s_main_tmp_scn_sz};
}

// The non-extended build keeps every temporary in access RAM, addressed
// without bank selection.
constexpr int kTmpAccess = compiler_extended_mode ? 0 : 1;

void enter(Scope s) {
    s.next = 0;
    s.size = 0;
    s.sym = sym_temp_symbol(0);
    // Access-RAM temporaries are reached without bank selection.
    if (kTmpAccess && s.sym && s.sym->data.var.type) s.sym->data.var.type->range = NEAR_RANGE;
}

void set_count(symbol* s, int32_t size) {
    type* t = s->data.var.type;
    COMPILER_ASSERT(t != nullptr && t->type == ARRAY_TYPE);
    t->data.array.count = static_cast<uint32_t>(size);
}


// Closes an interrupt or pragma scope into its own (non-overlay) section.
void exit_own_section(Scope s, const char* section_name) {
    COMPILER_ASSERT(section_name != nullptr);
    COMPILER_ASSERT(s.sym != nullptr);
    if (s.size != 0) {
        set_count(s.sym, s.size);
        sym_enter_section(SCN_TMPDATA, section_name, 0, 0, kTmpAccess, 0, 0);
        sym_declare_symbol(s.sym, 1, 0, "");
    }
    // An unused array is never declared, so no object refers to it.
    s.sym = nullptr;
}

// The byte a temporary operand names, checked against the bitmap's room.
// Running out is a user-visible limit of the compiler, not a crash: the
// diagnostic is counted and the compilation stops with a failing status.
int32_t temp_byte(int32_t offset) {
    if (offset < 0 || offset >= TMP_MAX_BYTES) {
        post_error(1511);
        throw compile_abort{};
    }
    return offset;
}

void s_gen_temp(int32_t b) {
    b = temp_byte(b);
    s_live[b / 32] |= 1u << (b % 32);
}

void s_kill_temp(int32_t b) {
    b = temp_byte(b);
    s_live[b / 32] &= ~(1u << (b % 32));
}

bool is_word2(const ocode* n) {
    return n && n->type == OC_INST && n->data.inst.ins->opcode == WORD2;
}

bool is_two_word(const ocode* n) {
    return n && n->type == OC_INST && n->data.inst.ins->opcode != WORD2 &&
           hasWord2(static_cast<InstType>(n->data.inst.ins->opcode), INSTSET_Q8X);
}

// Word-aware steps: a WORD2 record is part of the instruction before it,
// except a stray one written in in-line assembly, which stands alone.
ocode* s_next_oc(ocode* n) {
    ocode* succ = n->next;
    if (is_word2(succ) && (is_two_word(n) || !succ->data.inst.ins->from_asm)) return succ->next;
    return succ;
}

ocode* s_prev_oc(ocode* n) {
    ocode* pred = n->prev;
    if (!is_word2(pred)) return pred;
    if (is_two_word(pred->prev)) return pred->prev;
    COMPILER_ASSERT(pred->data.inst.ins->from_asm);
    return pred;
}

bool names_temp(const inst_operand& op, const symbol* tmp) {
    return op.type == SYMBOL_OP && op.data.symbol.sym == tmp;
}

void visit_inst(ocode* n, const symbol* tmp) {
    const inst* i = n->data.inst.ins;
    int op = i->opcode;
    if ((op == MOVWF || op == CLRF || op == SETF) && names_temp(i->operand[0], tmp))
        s_kill_temp(i->operand[0].data.symbol.offset);
    if (op == MOVFF && is_word2(n->next) && names_temp(n->next->data.inst.ins->operand[0], tmp))
        s_kill_temp(n->next->data.inst.ins->operand[0].data.symbol.offset);
    if (op == LFSR) {
        if (names_temp(i->operand[1], tmp)) s_gen_temp(i->operand[1].data.symbol.offset);
    } else if (op != MOVWF && op != CLRF && op != SETF) {
        if (names_temp(i->operand[0], tmp)) s_gen_temp(i->operand[0].data.symbol.offset);
    }
}

// Puts `code` where `marker` was and frees the marker; returns the new head.
ocode* replace(ocode* head, ocode* marker, ocode* code) {
    ocode* before = marker->prev;
    ocode* after = marker->next;
    ocode* first = code ? code : after;
    if (code) {
        ocode* last = code;
        while (last->next) last = last->next;
        last->next = after;
        if (after) after->prev = last;
        code->prev = before;
    } else if (after) {
        after->prev = before;
    }
    if (before) before->next = first;
    ocodeFree(marker);
    return marker == head ? first : head;
}

// The map has room for thousands of bytes, of which a call keeps a few,
// and the markers come with every statement that calls: the set bits are
// found a word at a time rather than tested one by one.
ocode* s_pop_temps(const Bitmap& m, symbol* tmp, int32_t line, const char* file) {
    ocode* code = nullptr;
    // Highest byte first.
    for (int w = TMP_BITMAP_WORDS - 1; w >= 0; --w) {
        for (uint32_t x = m[w]; x != 0;) {
            const int top = 31 - std::countl_zero(x);
            x &= ~(uint32_t{1} << top);
            const int b = w * 32 + top;
            code = objAppend(code, objInst(i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0), line, file));
            code = objAppend(code, o18MovFFX(1, INDF1sym, 0, tmp, b, line, file));
        }
    }
    return code;
}

ocode* s_push_temps(const Bitmap& m, symbol* tmp, int32_t line, const char* file) {
    ocode* code = nullptr;
    // Lowest byte first.
    for (int w = 0; w < TMP_BITMAP_WORDS; ++w) {
        for (uint32_t x = m[w]; x != 0; x &= x - 1) {
            const int b = w * 32 + std::countr_zero(x);
            code = objAppend(code, o18MovFFX(1, tmp, b, POSTINC1sym, 0, line, file));
        }
    }
    return code;
}

}  // namespace

void tmp_enter_main() {
    s_in_int = 0;
    enter({s_main_tmp_sym, s_main_tmp_next_off, s_main_tmp_scn_sz});
}

void tmp_exit_main() {
    if (s_main_tmp_scn_sz == 0) return;
    COMPILER_ASSERT(s_main_tmp_sym != nullptr);
    set_count(s_main_tmp_sym, s_main_tmp_scn_sz);
    sym_enter_section(SCN_TMPDATA, ".tmpdata", 0, 1, kTmpAccess, 0, 0);
    sym_declare_symbol(s_main_tmp_sym, 1, 0, "");
}

void tmp_enter_int() {
    s_in_int = 1;
    enter({s_int_tmp_sym, s_int_tmp_next_off, s_int_tmp_scn_sz});
}

void tmp_exit_int(const char* section_name) {
    exit_own_section({s_int_tmp_sym, s_int_tmp_next_off, s_int_tmp_scn_sz}, section_name);
    s_in_int = 0;
}

void tmp_enter_pragmatmp() {
    s_in_pragmatmp = 1;
    enter({s_pragma_tmp_sym, s_pragma_tmp_next_off, s_pragma_tmp_scn_sz});
}

void tmp_exit_pragmatmp(const char* section_name) {
    exit_own_section({s_pragma_tmp_sym, s_pragma_tmp_next_off, s_pragma_tmp_scn_sz}, section_name);
    s_in_pragmatmp = 0;
}

symbol* tmp_get_sym() { return active().sym; }

int32_t tmp_alloc(int32_t n) {
    Scope s = active();
    int32_t off = s.next;
    s.next += n;
    return off;
}

int32_t tmp_clear() {
    Scope s = active();
    s.size = std::max(s.size, s.next);
    s.next = 0;
    return s.size;
}

int tmp_non_default() { return s_in_int || s_in_pragmatmp ? 1 : 0; }

ocode* tmp_save_and_restore(ocode* list) {
    if (!list) return nullptr;
    std::memset(s_live, 0, sizeof s_live);
    symbol* tmp = tmp_get_sym();
    ocode* head = list;
    ocode* last = head;
    for (ocode* n = s_next_oc(last); n; n = s_next_oc(n)) last = n;
    for (ocode* n = last; n;) {
        ocode* prev = n == head ? nullptr : s_prev_oc(n);
        if (n->type == OC_INST) {
            visit_inst(n, tmp);
        } else if (n->type == OC_POP_TEMPS) {
            COMPILER_ASSERT(s_popped_temps_index < POPPED_TEMPS_SZ);
            s_pop_markers[s_popped_temps_index] = n;
            std::memcpy(s_popped_temps[s_popped_temps_index++], s_live, sizeof s_live);
        } else if (n->type == OC_PUSH_TEMPS) {
            COMPILER_ASSERT(s_popped_temps_index > 0);
            Bitmap& saved = s_popped_temps[--s_popped_temps_index];
            ocode* pop = s_pop_markers[s_popped_temps_index];
            // A byte needs keeping only when its value from before the call
            // is still wanted after it: one written between the markers
            // (a returned aggregate copied into a temporary before the
            // stack is popped) is new, and restoring it would undo that.
            for (int w = 0; w < TMP_BITMAP_WORDS; ++w) saved[w] &= s_live[w];
            head = replace(head, pop, s_pop_temps(saved, tmp, pop->line, pop->file));
            head = replace(head, n, s_push_temps(saved, tmp, n->line, n->file));
        }
        n = prev;
    }
    return head;
}
