// Interrupt context analysis: scans an interrupt function's finished code for
// the locations it changes (1), or that a call may change (2); each build's
// context save (gen18int_ext.cpp, gen18int_trad.cpp) decides from these.
#include <cstdlib>
#include <string>

#include "compiler/back/code_appender.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/gen18int_shared.h"
#include "compiler/front/mode.h"

namespace {

// A null `s` matches nothing, so a register symbol that is not set cannot match an operand by
// accident.
bool is_sym(const inst_operand& op, const symbol* s) {
    return s && op.type == SYMBOL_OP && op.data.symbol.sym == s;
}

// Both bounds are inclusive: with TBLPTRsym, 0 and 1, offsets 0 and 1 match and offset 2 does not;
// kTblptru asks for that one.
bool sym_off(const inst_operand& op, const symbol* s, int32_t lo, int32_t hi) {
    return is_sym(op, s) && op.data.symbol.offset >= lo && op.data.symbol.offset <= hi;
}

bool any_off(const inst_operand& op, const symbol* s) { return is_sym(op, s); }

bool literal_in(const inst_operand& op, int32_t lo, int32_t hi) {
    return op.type == LITERAL_OP && op.data.literal >= lo && op.data.literal <= hi;
}

// An operand that is not a literal gives -1, which equals neither FSR number that fsr_own() is
// asked about (0 and 2).
int32_t literal(const inst_operand& op) { return op.type == LITERAL_OP ? op.data.literal : -1; }

// What a call counts as for a location; the digit at the end is the scan result. The NON_MATH kind
// lets calls to math library routines pass as 0.
enum CallEffect { CALLS_NONE, CALLS_NON_MATH_2, CALLS_ALL_2, CALLS_ALL_1 };

// The rules changes() applies for one location. `names` matches operands that are the location
// itself and counts where the instruction writes them; `own` catches instructions that change the
// location without naming it in an operand.
struct Location {
    bool (*names)(const inst_operand&);
    // Auto-increment registers of an FSR: they change the FSR whatever role
    // they play in an instruction.
    bool (*names_any_role)(const inst_operand&);
    bool any_destination;  // rule (a) counts whatever the destination bit
    bool (*own)(const inst*);
    CallEffect calls;
    // Ends the scan at the first 2 instead of reading on for a 1.
    bool stop_on_nonzero;
};

bool never(const inst_operand&) { return false; }
bool no_own(const inst*) { return false; }

// CALLW has no symbol to look up, and a call whose operand is not a symbol cannot be recognised
// either, so both count as ordinary function calls.
bool is_math_call(const inst* i) {
    return i->opcode != CALLW && i->operand[0].type == SYMBOL_OP && s_is_math_function(i->operand[0].data.symbol.sym);
}

int call_result(const inst* i, CallEffect effect) {
    if (i->opcode != CALL && i->opcode != RCALL && i->opcode != CALLW) return 0;
    switch (effect) {
    case CALLS_NON_MATH_2: return is_math_call(i) ? 0 : 2;
    case CALLS_ALL_2: return 2;
    case CALLS_ALL_1: return 1;
    default: return 0;
    }
}

// Instructions with a destination bit in operand[1]: 1 writes the result back to the register, 0
// puts it in W and leaves the register as it was.
bool has_destination(int op) {
    switch (op) {
    case ADDWF: case ADDWFC: case ANDWF: case COMF: case DCFSNZ: case DECF: case DECFSZ: case INCF:
    case INCFSZ: case INFSNZ: case IORWF: case MOVF: case RLCF: case RLNCF: case RRCF: case RRNCF:
    case SUBFWB: case SUBWF: case SUBWFB: case SWAPF: case XORWF:
        return true;
    default: return false;
    }
}

// These write operand[0] whatever else they carry. MOVFF and MOVSF are not here because their
// destination stands in the following word; changes() looks there.
bool is_write(int op) {
    return op == BCF || op == BSF || op == BTG || op == CLRF || op == MOVWF || op == NEGF || op == SETF;
}

// These only read operand[0], so they matter just for registers whose mere access moves an FSR.
bool is_read_register(int op) {
    return op == BTFSC || op == BTFSS || op == CPFSEQ || op == CPFSGT || op == CPFSLT || op == MULWF || op == TSTFSZ;
}

// Returns 1 for a sure change, 2 for a change a call may make, 0 for none. The direct tests come
// before the call test, so a sure change is never reported as a mere 2.
int changes(const ocode* n, const Location& loc) {
    const inst* i = n->data.inst.ins;
    const inst_operand& reg = i->operand[0];
    int op = i->opcode;
    if (has_destination(op)) {
        bool named = loc.names(reg);
        bool any_role = loc.names_any_role(reg);
        if (named || any_role) {
            COMPILER_ASSERT(i->operand[1].type == LITERAL_OP);
            // ADDWF on PRODL with destination 0 only reads it and does not count; the same
            // instruction on POSTINC0 counts for FSR0 with either destination, since the access
            // itself steps the pointer.
            if (any_role || loc.any_destination || i->operand[1].data.literal == 1) return 1;
        }
    }
    if (is_write(op) && (loc.names(reg) || loc.names_any_role(reg))) return 1;
    if (is_read_register(op) && loc.names_any_role(reg)) return 1;
    if (op == MOVFF || op == MOVSF) {
        // The first word holds the source and the WORD2 node right after it the destination, so
        // the two nodes must stay adjacent in the list.
        const ocode* w = n->next;
        COMPILER_ASSERT(w && w->type == OC_INST && w->data.inst.ins->opcode == WORD2);
        const inst_operand& dst = w->data.inst.ins->operand[0];
        if (loc.names(dst) || loc.names_any_role(dst)) return 1;
        // Reading through an auto-increment register changes its FSR as well. MOVSF is left out
        // because its source is a stack offset, not a register.
        if (op == MOVFF && loc.names_any_role(reg)) return 1;
    }
    if (loc.own(i)) return 1;
    return call_result(i, loc.calls);
}

// Gives the strongest result for one function: 1 beats 2, and 2 beats 0. A leading OC_BFUNCT node
// is the function's own start and does not end the walk.
int scan(const ocode* body, const Location& loc) {
    int result = 0;
    for (const ocode* n = body; n; n = n->next) {
        // The walk ends where the next function begins.
        if (n->type == OC_BFUNCT && n != body) break;
        if (n->type != OC_INST) continue;
        int r = changes(n, loc);
        if (r == 1) return 1;
        // A 2 does not settle the answer: with a CALL first and a MOVWF to the location later, the
        // result must be 1, because warn_unsaved() speaks up only for 1.
        if (r == 2 && result == 0) {
            result = 2;
            if (loc.stop_on_nonzero) return result;
        }
    }
    return result;
}

// PUSHL, ADDULNK and SUBULNK move FSR2 without an operand that says so, hence the flag, which only
// kFsr2 sets. The other three name their FSR by number in operand[0].
bool fsr_own(const inst* i, int32_t fsr, bool extended_stack_ops) {
    int op = i->opcode;
    if ((op == ADDFSR || op == SUBFSR || op == LFSR) && literal(i->operand[0]) == fsr) return true;
    return extended_stack_ops && (op == PUSHL || op == ADDULNK || op == SUBULNK);
}

// The extended build's math data is "__RETVAL0", written by every non-math
// call; the non-extended build's is the library's data bytes, which any call
// may change (the library's own routines above all).
const Location kMathData =
    compiler_extended_mode
        ? Location{[](const inst_operand& o) { return sym_off(o, RETVALsym, 0, 3); }, never, true, no_own,
                   CALLS_NON_MATH_2, false}
        : Location{[](const inst_operand& o) { return o.type == SYMBOL_OP && s_is_math_symbol(o.data.symbol.sym); },
                   never, false, no_own, CALLS_ALL_2, false};
// Without the extended build's stack-passing convention the math routines
// may use the table pointer and PCLATH too: every call counts.
constexpr CallEffect kPointerCalls = compiler_extended_mode ? CALLS_NON_MATH_2 : CALLS_ALL_2;
// PRODL with offset 1 is the high byte, so both bytes can be reached from either symbol. MULLW and
// MULWF leave their product here whatever their operand is.
const Location kProd{[](const inst_operand& o) {
                         return sym_off(o, PRODsym, 0, 1) || sym_off(o, PRODLsym, 0, 1) || any_off(o, PRODHsym);
                     },
                     never, false, [](const inst* i) { return i->opcode == MULLW || i->opcode == MULWF; },
                     CALLS_ALL_2, false};
// Covers the low and high bytes only. The table reads and writes listed below step the pointer as
// they run; plain TBLRD leaves it alone and is therefore missing.
const Location kTblptr{[](const inst_operand& o) {
                           return sym_off(o, TBLPTRsym, 0, 1) || sym_off(o, TBLPTRLsym, 0, 1) ||
                                  sym_off(o, TBLPTRHsym, 0, 0);
                       },
                       never, false,
                       [](const inst* i) {
                           int op = i->opcode;
                           return op == TBLRDPOSTINC || op == TBLRDPOSTDEC || op == TBLRDPREINC ||
                                  op == TBLWTPOSTINC || op == TBLWTPOSTDEC || op == TBLWTPREINC;
                       },
                       kPointerCalls, false};
// The upper byte has several spellings: offset 2 from TBLPTR or TBLPTRL, or offset 1 from TBLPTRH.
// Each one has to be excluded from kTblptr and included here.
const Location kTblptru{[](const inst_operand& o) {
                            return any_off(o, TBLPTRUsym) || sym_off(o, TBLPTRsym, 2, 2) ||
                                   sym_off(o, TBLPTRLsym, 2, 2) || sym_off(o, TBLPTRHsym, 1, 1);
                        },
                        never, false, no_own, kPointerCalls, false};
// Every form of table read loads TABLAT. Table writes only take their data from it, so they do not
// count.
const Location kTablat{[](const inst_operand& o) { return any_off(o, TABLATsym); }, never, false,
                       [](const inst* i) {
                           int op = i->opcode;
                           return op == TBLRD || op == TBLRDPOSTINC || op == TBLRDPOSTDEC || op == TBLRDPREINC;
                       },
                       CALLS_NON_MATH_2, false};
const Location kPclath{[](const inst_operand& o) { return any_off(o, PCLATHsym); }, never, false, no_own,
                       kPointerCalls, false};
const Location kPclatu{[](const inst_operand& o) { return any_off(o, PCLATUsym) || sym_off(o, PCLATHsym, 1, 1); },
                       never, false, no_own, kPointerCalls, false};
// The literal ranges catch operands given as plain addresses instead of symbols: 0xFE9 and 0xFEA
// count when written, 0xFEC to 0xFEE in any role. 0xFEB lies in neither range.
const Location kFsr0{[](const inst_operand& o) {
                         return sym_off(o, FSR0sym, 0, 1) || sym_off(o, FSR0Lsym, 0, 1) || any_off(o, FSR0Hsym) ||
                                literal_in(o, 0xFE9, 0xFEA);
                     },
                     [](const inst_operand& o) {
                         return any_off(o, PREINC0sym) || any_off(o, POSTDEC0sym) || any_off(o, POSTINC0sym) ||
                                literal_in(o, 0xFEC, 0xFEE);
                     },
                     false, [](const inst* i) { return fsr_own(i, 0, false); }, CALLS_ALL_2, false};
// Built like kFsr0, but a call of any kind gives 1 rather than 2.
const Location kFsr2{[](const inst_operand& o) {
                         return sym_off(o, FSR2sym, 0, 1) || sym_off(o, FSR2Lsym, 0, 1) || any_off(o, FSR2Hsym) ||
                                literal_in(o, 0xFD9, 0xFDA);
                     },
                     [](const inst_operand& o) {
                         return any_off(o, PREINC2sym) || any_off(o, POSTDEC2sym) || any_off(o, POSTINC2sym) ||
                                literal_in(o, 0xFDC, 0xFDE);
                     },
                     false, [](const inst* i) { return fsr_own(i, 2, true); }, CALLS_ALL_1, true};

}  // namespace

// Calls to math library routines do not count, so a body that only multiplies through the library
// reports 0 here while s_does_change_PROD() still reports 2.
int s_does_make_function_call(const ocode* body) {
    for (const ocode* n = body; n; n = n->next) {
        if (n->type == OC_BFUNCT && n != body) break;
        if (n->type != OC_INST) continue;
        const inst* i = n->data.inst.ins;
        if (i->opcode == CALLW) return 1;
        if ((i->opcode == CALL || i->opcode == RCALL) && !is_math_call(i)) return 1;
    }
    return 0;
}

int s_does_change_MATH_DATA(const ocode* body) { return scan(body, kMathData); }
int s_does_change_PROD(const ocode* body) { return scan(body, kProd); }
int s_does_change_TBLPTR(const ocode* body) { return scan(body, kTblptr); }
int s_does_change_TBLPTRU(const ocode* body) { return scan(body, kTblptru); }
int s_does_change_TABLAT(const ocode* body) { return scan(body, kTablat); }
int s_does_change_PCLAT(const ocode* body) { return scan(body, kPclath); }
int s_does_change_PCLATU(const ocode* body) { return scan(body, kPclatu); }
int s_does_change_FSR0(const ocode* body) { return scan(body, kFsr0); }
int s_does_change_FSR2(const ocode* body) { return scan(body, kFsr2); }

namespace {

class Code : public CodeAppender<Code> {
public:
    using CodeAppender::CodeAppender;
    using CodeAppender::operator<<;
    // Each move carries the source position this Code was built with, which keeps entry code and
    // exit code on their own lines.
    Code& movff(symbol* src, int32_t soff, symbol* dst, int32_t doff) {
        return *this << o18MovFFX(1, src, soff, dst, doff, line_, file_);
    }
};

}  // namespace

// FSR0 walks the section and the loop ends when it reaches the far end, so
// a section of any size (none at all included) is copied whole, and the
// loop needs nothing but W, STATUS and FSR0: the interrupted code's PROD,
// which the pragma may leave unsaved, stays untouched. Branch displacements
// count words from the branch itself.
ocode* section_save_loop(symbol* scn, int32_t line, const char* file) {
    Code c(line, file);
    // The end test stands before the copy, so an empty section, where FSR0 already equals the end,
    // leaves at once. XORWF with destination 0 puts the difference in W and keeps FSR0 intact.
    // Both bytes must match: for 0x100 up to an end of 0x200 the low bytes are equal, but 0x02 xor
    // 0x01 is 3 and copying goes on.
    c << o18LoadFSR(0, scn, 0, line, file);
    // Until FSR0 is the address one past the section's last byte.
    c << i18_LSCNENDL(scn, 1) << i18_opWF(XORWF, FSR0Lsym, 0, 0, 0) << objBNZLiteral(4, line, file)
      << i18_LSCNENDH(scn, 1) << i18_opWF(XORWF, FSR0Lsym, 1, 0, 0) << objBZLiteral(4, line, file);
    // MOVFF is two words long. Counting from the BZ, it takes words 1 and 2 and the branch back
    // word 3, so a displacement of 4 lands just past the loop.
    c.movff(POSTINC0sym, 0, PREINC1sym, 0);
    // Eight words back is the load of the end's low byte, not the LFSR. Adding or removing an
    // instruction in the loop means recounting all three displacements.
    c << objBranchLiteral(-8, line, file);
    return c.head();
}

ocode* section_restore_loop(symbol* scn, int32_t line, const char* file) {
    Code c(line, file);
    // From one past the last byte down; until FSR0 is the section's start.
    c << o18LoadScnEndFSR(scn, 1, 0, line, file);
    // The BZ displacement is 5 here against 4 in the save loop, because the body has one more
    // word, the MOVF that steps FSR0. The BNZ still skips just the high-byte test.
    c << i18_LADDRL(scn, 0) << i18_opWF(XORWF, FSR0Lsym, 0, 0, 0) << objBNZLiteral(4, line, file)
      << i18_LADDRH(scn, 0) << i18_opWF(XORWF, FSR0Lsym, 1, 0, 0) << objBZLiteral(5, line, file);
    // Only the step down matters; the byte read into W is thrown away. FSR0 starts one past the
    // last byte and there is no pre-decrement register, so the step has to come before the store
    // through INDF0.
    c << i18_opWF(MOVF, POSTDEC0sym, 0, 0, 0);
    c.movff(POSTDEC1sym, 0, INDF0sym, 0);
    c << objBranchLiteral(-9, line, file);
    return c.head();
}

// The symbol is an external far RAM name of void type and carries no size; the loops get the
// section's end from the LSCNEND operands instead.
symbol* make_save_section_symbol(const char* name) {
    type* t = type_create();
    t->type = BASIC_TYPE;
    t->data.basic.base = BT_VOID;
    t->location = RAM_LOC;
    t->range = FAR_RANGE;
    symbol* s = sym_create_symbol(name, t, EXTERNAL_LINKAGE, EXTERN);
    sym_declare_symbol(s, 1, 0, "");
    return s;
}


SaveListCode save_list_around(const save_item* head, int32_t n, int32_t multi_bank, ocode* body, int32_t line,
                              const char* file, int32_t end_line, const char* end_file) {
    Code c(line, file);
    const save_item* tail = nullptr;
    // The walk also finds the tail, from which the exit code starts. The exit follows `prev`, so
    // both link directions must agree.
    for (const save_item* it = head; it; it = it->next) {
        tail = it;
        if (it->kind == SAVE_VARIABLE) {
            // A three-byte object is pushed as bytes 0, 1, 2 and popped below as 2, 1, 0.
            for (int32_t b = 0; b < it->size; ++b) c.movff(it->sym, b, PREINC1sym, 0);
        } else {
            COMPILER_ASSERT(it->kind == SAVE_SECTION);
            c << section_save_loop(it->sym, line, file);
        }
    }
    // Pushes leave FSR1 on the last byte written, while the body expects it on the next free one.
    // Reading POSTINC1 moves it up by one; the POSTDEC1 read in the exit undoes that once the
    // frame is gone.
    c << i18_opWF(MOVF, POSTINC1sym, 0, 1, 0);
    c << s_allocate_frame(n, 0, 0, multi_bank, line, file);
    c << body;

    Code e(end_line, end_file);
    e << s_deallocate_frame(n, 0, 0, multi_bank, end_line, end_file);
    e << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
    for (const save_item* it = tail; it; it = it->prev) {
        if (it->kind == SAVE_VARIABLE) {
            for (int32_t b = it->size - 1; b >= 0; --b) e.movff(POSTDEC1sym, 0, it->sym, b);
        } else {
            COMPILER_ASSERT(it->kind == SAVE_SECTION);
            e << section_restore_loop(it->sym, end_line, end_file);
        }
    }
    return {c.head(), e.head()};
}

void post_at_interrupt(const interrupt_info* info, bool at_pragma, const std::function<void()>& messages) {
    // Both are copied before being overwritten, so messages posted later keep their own position.
    const int line = yylineno;
    const std::string file = yyfilename;
    if (at_pragma && info->file) {
        yylineno = info->line;
        yyfilename = info->file;
    } else if (const symbol* fn = info->function) {
        yylineno = fn->line;
        yyfilename = fn->file ? fn->file : "";
    }
    messages();
    yylineno = line;
    yyfilename = file;
}

void warn_unsaved(int scan_result, int32_t nosave, const char* name) {
    // A 2 stays silent: the change is only possible there, not seen in the body.
    if (scan_result == 1 && nosave) post_error(2075, name);
}

void warn_unsaved_registers(const RegisterChanges& changed, const int32_t* no, bool low) {
    warn_unsaved(changed.tblptr, no[NOSAVE_TBLPTR], "TBLPTR");
    warn_unsaved(changed.tblptru, no[NOSAVE_TBLPTRU], "TBLPTRU");
    warn_unsaved(changed.tablat, no[NOSAVE_TABLAT], "TABLAT");
    warn_unsaved(changed.prod, no[NOSAVE_PROD], "PROD");
    warn_unsaved(changed.pclath, no[NOSAVE_PCLATH], "PCLATH");
    warn_unsaved(changed.pclatu, no[NOSAVE_PCLATU], "PCLATU");
    // A high-priority function gets no such error.
    if (low) {
        if (no[NOSAVE_STATUS]) post_error(3003, "STATUS");
        if (no[NOSAVE_BSR]) post_error(3003, "BSR");
        if (no[NOSAVE_WREG]) post_error(3003, "WREG");
    }
}
