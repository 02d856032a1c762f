// Statements: labels, jumps, conditionals, loops, switch, returns and
// in-line assembly, lowered to labels and jumps; pragmas and the end of the
// unit.
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/pragma.h"
#include "compiler/front/textutil.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trnlayer.h"

namespace {

using L = int32_t;
using F = const char*;

// Jump targets are kept as linked stacks of these cells, innermost at the head. A loop pushes on
// both the break and the continue stack, a switch on the break stack alone, so a continue inside a
// switch goes to the loop around it. The routine that closes a construct pops what the opening one
// pushed, so the calls must nest.
struct target_cell {
    symbol* label;
    target_cell* next;
};
target_cell* sBreakStack = nullptr;
target_cell* sContinueStack = nullptr;
// Innermost open switch; the outer ones follow through enclosing. It moves in step with
// sCaseValues: a case uses the head here and the back there, so both must describe the same
// switch.
switch_info* sSwitchStack = nullptr;
// The case values of each open switch, innermost last, so that a duplicate
// is found without walking every case so far.
std::vector<std::unordered_set<uint32_t>> sCaseValues;
// Number of the next internal label. It grows by one for each name made, which keeps two labels
// with the same prefix apart.
int s_label_counter = 0;
struct interrupt_cell {
    interrupt_info* info;
    interrupt_cell* next;
};
interrupt_cell* sInterruptTable = nullptr;

void push(target_cell*& stack, symbol* label) {
    target_cell* c = static_cast<target_cell*>(front_alloc(sizeof(target_cell)));
    c->label = label;
    c->next = stack;
    stack = c;
}

void pop(target_cell*& stack) {
    FRONT_CHECK(stack != nullptr);
    target_cell* c = stack;
    stack = c->next;
    front_free(c);
}

// Notes the node in the symbol as well as returning it as a statement, so that the symbol leads to
// the place of its label.
stmt_node* label_stmt(symbol* label, L line, F file) {
    pcodell_t* n = ll_label(label, line, file);
    label->label_stmt = n;
    return stmtCreate(n);
}

stmt_node* jump(symbol* label, L line, F file) { return stmtCreate(ll_jump_statement(label, line, file)); }

stmt_node* jump_if(pcodell_t* test, symbol* label, L line, F file) {
    return stmtCreate(ll_if_statement(test, label, line, file));
}

stmt_node* nop(L line, F file) { return stmtCreate(ll_nop_statement(line, file)); }

stmt_node* cat(stmt_node* a, stmt_node* b) { return stmtAppend(a, b); }

bool is_const(const pcodell_t* e) { return is_pcodell_constant(e) != 0; }

// The lowered forms jump around code, so they need the opposite of the source condition: for if
// (x) the jump tests !x and skips the body.
pcodell_t* inverted(pcodell_t* c, L line, F file) { return trnTest(trnLogicalNot(c, line, file), line, file); }

// Walks by the address of each link, so the head and a middle cell are unlinked in the same way.
// Stopping at the first match is enough, because a reference is added only when its label has just
// been created. A name that is not listed changes nothing.
void remove_forward_ref(const char* name) {
    for (label_ref** r = &sLabelForwardReferenceList; *r != nullptr; r = &(*r)->next) {
        if (std::strcmp((*r)->label->name, name) == 0) {
            label_ref* dead = *r;
            *r = dead->next;
            front_free(dead);
            return;
        }
    }
}

bool has_forward_ref(const char* name) {
    for (label_ref* r = sLabelForwardReferenceList; r != nullptr; r = r->next)
        if (std::strcmp(r->label->name, name) == 0) return true;
    return false;
}

// The list holds labels that were used before being defined. A label statement or an assembly
// label takes its entry off again, so an entry still present names a label with no definition so
// far.
void add_forward_ref(symbol* label) {
    label_ref* r = static_cast<label_ref*>(front_alloc(sizeof(label_ref)));
    r->label = label;
    r->next = sLabelForwardReferenceList;
    sLabelForwardReferenceList = r;
}

}  // namespace

// Joins three underscores, the prefix, _lbl and the counter in a static buffer. The next call
// overwrites it, so a caller that needs the name for longer must copy it.
const char* sGetInternalLabelName(const char* prefix) {
    static char buffer[256];
    const size_t length = std::strlen(prefix);
    // Seven characters surround the prefix, then come the digits and the terminator. The longest
    // prefix let through is 225, which puts the digits at offset 232 and leaves 24 bytes for them.
    FRONT_CHECK(length + 30 < sizeof buffer);
    char* at = buffer;
    std::memcpy(at, "___", 3);
    std::memcpy(at + 3, prefix, length);
    std::memcpy(at + 3 + length, "_lbl", 4);
    writeDecimal(at + 7 + length, s_label_counter++, 5);
    return buffer;
}

symbol* s_new_internal_label(const char* prefix) { return sym_create_label(sGetInternalLabelName(prefix)); }

pcodell_t* trnNop(L line, F file) { return ll_nop_statement(line, file); }

// Statements that come from declarations go first, so that what they set up is in place when the
// body runs.
stmt_node* trnCompoundStatement(stmt_node* statements, stmt_node* declarations) {
    if (declarations == nullptr) return statements;
    return cat(declarations, statements);
}

// A label may be defined when its name is new or when only jumps have used it so far. The forward
// reference tells the second case from a repeated definition, so it must be looked up before it is
// removed. After goto out, the definition of out finds both label and reference; a second
// definition finds the label alone and gets error 1512.
stmt_node* trnLabel(const char* name, stmt_node* statements, L line, F file) {
    symbol* label = sym_lookup_label(name);
    bool existed = label != nullptr;
    if (!existed) label = sym_create_label(name);
    bool forward = has_forward_ref(name);
    remove_forward_ref(name);
    if (existed && !forward) post_error(1512, name);
    label->line = line;
    label->file = file;
    return cat(stmtCreate(ll_label(label, line, file)), statements);
}

// The first jump to an unknown name creates the label, gives it the jump's position until trnLabel
// writes its own, and enters a forward reference. Later jumps to that name find the label and add
// no second reference.
stmt_node* trnJumpStatement(const char* name, L line, F file) {
    symbol* label = sym_lookup_label(name);
    if (label == nullptr) {
        label = sym_create_label(name);
        label->line = line;
        label->file = file;
        add_forward_ref(label);
    }
    pcodell_t* j = ll_jump_statement(label, line, file);
    label->label_stmt = j;
    return stmtCreate(j);
}

stmt_node* trnIfStatement(pcodell_t* c, stmt_node* then, L line, F file) {
    if (!is_type_scalar(c->type)) {
        post_error(1117);
        return then;
    }
    // A constant condition needs no test. If it is nonzero the body alone is the result. If it is
    // zero a plain jump goes over the body, which stays in the list so that labels inside it can
    // still be reached. The jump leaves a forward reference, which is why trnLabel then accepts
    // the name without error 1512.
    if (is_const(c)) {
        if (!isPcodellZero(c)) return then;
        const char* name = sGetInternalLabelName("if");
        char copy[256];
        // The name is used twice and lives in the shared static buffer, so it is copied before
        // other code can ask for a new label name.
        std::snprintf(copy, sizeof copy, "%s", name);
        stmt_node* j = trnJumpStatement(copy, line, file);
        return cat(cat(j, then), trnLabel(copy, nop(line, file), line, file));
    }
    symbol* l = s_new_internal_label("if");
    return cat(cat(jump_if(inverted(c, line, file), l, line, file), then), label_stmt(l, line, file));
}

// The general layout is test, first branch, jump to the end, else label, second branch, end label.
// Without the jump in the middle the first branch would run on into the second.
stmt_node* trnIfElseStatement(pcodell_t* c, stmt_node* then, stmt_node* otherwise, L line, F file, L else_line,
                              F else_file) {
    if (!is_type_scalar(c->type)) {
        post_error(1117);
        return then;
    }
    symbol* lend = s_new_internal_label("if");
    symbol* lelse = s_new_internal_label("else");
    // A condition known to be true drops the test and the else label but keeps the second branch
    // behind a jump, since other jumps may lead into it.
    if (is_const(c) && !isPcodellZero(c)) {
        post_error(2056);
        return cat(cat(cat(then, jump(lend, else_line, else_file)), otherwise), label_stmt(lend, else_line, else_file));
    }
    stmt_node* head;
    L jline = else_line;
    if (is_const(c)) {
        post_error(2055);
        head = jump(lelse, line, file);
    } else {
        head = jump_if(inverted(c, line, file), lelse, line, file);
        if (else_line > line && else_file && file && std::strcmp(else_file, file) == 0) jline = else_line - 1;
    }
    stmt_node* r = cat(head, then);
    r = cat(r, jump(lend, jline, else_file));
    r = cat(r, label_stmt(lelse, else_line, else_file));
    r = cat(r, otherwise);
    return cat(r, label_stmt(lend, else_line, else_file));
}

// Must run before the body is translated, because break and continue in the body read the tops of
// these stacks. The labels are handed back so that the matching while, do or for routine can place
// them; that routine also does the pops.
void trnEnterLoopStatement(const char* prefix, symbol** cont, symbol** brk) {
    *cont = s_new_internal_label(prefix);
    *brk = s_new_internal_label(prefix);
    push(sBreakStack, *brk);
    push(sContinueStack, *cont);
}

stmt_node* trnWhileStatement(pcodell_t* c, stmt_node* body, symbol* cont, symbol* brk, L line, F file) {
    // The pops come ahead of the type check, so the stacks stay balanced when a condition that is
    // not scalar makes the routine return early.
    pop(sBreakStack);
    pop(sContinueStack);
    FRONT_CHECK(cont != nullptr && brk != nullptr);
    if (!is_type_scalar(c->type)) {
        post_error(1118);
        return body;
    }
    pcodell_t* t = inverted(c, line, file);
    stmt_node* exit_test;
    // The test is already inverted here: while (1) turns into 0 and needs no way out, so it
    // becomes a nop, while while (0) turns into 1 and becomes a plain jump to the break label.
    if (is_const(t)) exit_test = isPcodellZero(t) ? nop(line, file) : jump(brk, line, file);
    else exit_test = jump_if(t, brk, line, file);
    // The continue label sits in front of the test, so a continue evaluates the condition again
    // before the next round.
    stmt_node* r = cat(label_stmt(cont, line, file), exit_test);
    r = cat(r, body);
    r = cat(r, jump(cont, line, file));
    return cat(r, label_stmt(brk, line, file));
}

stmt_node* trnDoWhileStatement(pcodell_t* c, stmt_node* body, symbol* cont, symbol* brk, L line, F file) {
    pop(sBreakStack);
    pop(sContinueStack);
    FRONT_CHECK(cont != nullptr && brk != nullptr);
    if (!is_type_scalar(c->type)) {
        post_error(1119);
        return body;
    }
    // The start of the body needs a label of its own, because the continue label belongs after the
    // body: a continue must still reach the test.
    symbol* ldo = s_new_internal_label("do");
    pcodell_t* t = trnTest(c, line, file);
    stmt_node* repeat;
    // The test is not inverted, since the jump goes back when the condition holds. With do ...
    // while (0) a nop takes its place and the body runs once.
    if (is_const(t)) repeat = isPcodellZero(t) ? nop(line, file) : jump(ldo, line, file);
    else repeat = jump_if(t, ldo, line, file);
    stmt_node* r = cat(label_stmt(ldo, line, file), body);
    r = cat(r, label_stmt(cont, line, file));
    r = cat(r, repeat);
    return cat(r, label_stmt(brk, line, file));
}

stmt_node* trnForStatement(pcodell_t* init, pcodell_t* c, pcodell_t* step, stmt_node* body, symbol* cont,
                           symbol* brk, L line, F file) {
    pop(sBreakStack);
    pop(sContinueStack);
    FRONT_CHECK(cont != nullptr && brk != nullptr);
    // A missing condition counts as true. The constant 1 matches neither exit test below, so for
    // (;;) is left only by a break or some other jump out.
    if (c == nullptr) c = trnConstant(CNST_S8, 1, line, file);
    if (!is_type_scalar(c->type)) {
        post_error(1120);
        return body;
    }
    symbol* lfor = s_new_internal_label("for");
    stmt_node* r = init != nullptr ? stmtCreate(ll_discarded(init)) : nop(line, file);
    r = cat(r, label_stmt(lfor, line, file));
    if (!is_const(c)) r = cat(r, jump_if(inverted(c, line, file), brk, line, file));
    else if (isPcodellZero(c)) r = cat(r, jump(brk, line, file));
    r = cat(r, body);
    // The continue label comes ahead of the step, so a continue still performs the step before
    // going back to the test.
    r = cat(r, label_stmt(cont, line, file));
    if (step != nullptr) r = cat(r, stmtCreate(ll_discarded(step)));
    r = cat(r, jump(lfor, line, file));
    return cat(r, label_stmt(brk, line, file));
}

stmt_node* trnBreakStatement(L line, F file) {
    // With no loop or switch open there is no target, and a nop is returned so that the caller
    // still has a statement to append.
    if (sBreakStack == nullptr) {
        post_error(1125);
        return nop(line, file);
    }
    return jump(sBreakStack->label, line, file);
}

stmt_node* trnContinueStatement(L line, F file) {
    if (sContinueStack == nullptr) {
        post_error(1126);
        return nop(line, file);
    }
    return jump(sContinueStack->label, line, file);
}

// Opens a switch on three structures at once: the switch stack, the sets of case values and the
// break stack. trnSwitchStatementEnd takes all three down again. The case list and the default
// label are not set here, so the code counts on front_alloc to hand out zeroed memory.
pcodell_t* trnSwitchStatementBegin(pcodell_t* e, L line, F file) {
    switch_info* info = static_cast<switch_info*>(front_alloc(sizeof(switch_info)));
    info->enclosing = sSwitchStack;
    sSwitchStack = info;
    sCaseValues.emplace_back();
    if (!trn_is_integer(e->type)) {
        post_error(1112);
        // A bad expression is replaced by 0 instead of ending the routine, so the switch still
        // opens and its cases, breaks and end find the stacks as they expect.
        e = ll_new_signed_const(0, line, file);
    }
    e = trn_integer_promotion(e);
    info->exit_label = s_new_internal_label("switchexit");
    info->control_type = type_copy(e->type);
    push(sBreakStack, info->exit_label);
    return e;
}

stmt_node* trnCaseStatement(pcodell_t* value, stmt_node* statements, L line, F file) {
    if (!is_const(value) || !trn_is_integer(value->type)) {
        post_error(1113);
        return statements;
    }
    if (sSwitchStack == nullptr) {
        post_error(1114);
        return statements;
    }
    // Values are compared in the promoted type of the switch, so two spellings of one value meet:
    // case 97 and case 96 + 1 both give the word 97. A signed -1 is held as 0xFFFFFFFF, and
    // isSigned makes the message and the label show it as -1 again. Both facts are read before the
    // tree is freed.
    pcodell_t* v = trnCast(value, sSwitchStack->control_type, line, file);
    cnst c = ll_get_constant_value(v);
    const bool isSigned = is_basic_signed(v->type);
    uint32_t word = isSigned ? static_cast<uint32_t>(get_signed_constant_value(c)) : get_unsigned_constant_value(c);
    // Only the value is kept: a switch of thousands of cases would otherwise
    // hold a tree for each until the end and keep the nodes' memory from
    // going back to the system before the optimiser runs.
    pcodellFreeTree(v);
    FRONT_CHECK(!sCaseValues.empty());
    if (!sCaseValues.back().insert(word).second) {
        if (isSigned) post_error(1515, static_cast<long>(static_cast<int32_t>(word)));
        else post_error(1515, static_cast<long>(word));
        return statements;
    }
    char name[64] = "case_";
    writeDecimal(name + 5, isSigned ? static_cast<long>(static_cast<int32_t>(word)) : static_cast<long>(word));
    symbol* label = s_new_internal_label(name);
    case_cell* cell = static_cast<case_cell*>(front_alloc(sizeof(case_cell)));
    cell->value = word;
    cell->label = label;
    // Cells go in front, so the list runs from the last case back to the first.
    cell->next = sSwitchStack->cases;
    sSwitchStack->cases = cell;
    return cat(label_stmt(label, line, file), statements);
}

stmt_node* trnDefaultStatement(stmt_node* statements, L line, F file) {
    if (sSwitchStack == nullptr) {
        post_error(1159);
        return statements;
    }
    // A second default keeps its statements but gets no label, so the first one remains the
    // target.
    if (sSwitchStack->default_label != nullptr) {
        post_error(1115);
        return statements;
    }
    sSwitchStack->default_label = s_new_internal_label("default");
    return cat(label_stmt(sSwitchStack->default_label, line, file), statements);
}

// Runs after the body has been translated, since only then does the record hold its cases and
// default label. The dispatch is nevertheless placed ahead of the body, and the exit label behind
// it, where a break lands.
stmt_node* trnSwitchStatementEnd(pcodell_t* e, stmt_node* body, L line, F file) {
    FRONT_CHECK(sSwitchStack != nullptr);
    switch_info* info = sSwitchStack;
    stmt_node* r = cat(stmtCreate(ll_switch_statement(e, info, line, file)), body);
    r = cat(r, label_stmt(info->exit_label, line, file));
    sSwitchStack = info->enclosing;
    FRONT_CHECK(!sCaseValues.empty());
    sCaseValues.pop_back();
    pop(sBreakStack);
    return r;
}

// Each form of return leads to the one label sReturnLabel, with or without a value, so code placed
// there serves every exit.
stmt_node* trnReturnStatement(pcodell_t* e, L line, F file) {
    const type* R = sReturnType;
    bool void_return = R == nullptr || is_basic_type(R, BT_VOID);
    if (e == nullptr) {
        if (!void_return) post_error(2053);
        return jump(sReturnLabel, line, file);
    }
    if (void_return) {
        post_error(2052);
        pcodellFreeTree(e);
        return jump(sReturnLabel, line, file);
    }
    const type* E = e->type;
    bool pp = trn_is_pointer(R) && trn_is_pointer(E);
    // These pairs pass without complaint: two arithmetic types, compatible structures or unions,
    // pointers to compatible types, and a constant zero for a pointer. A void pointer on either
    // side also passes if the targets agree in the low two qualifier bits, the memory and the
    // range.
    bool ok = (trn_is_arith(R) && trn_is_arith(E)) ||
              (trn_is_su(R) && trn_is_su(E) && are_types_compatible(R, E, 0)) ||
              (pp && are_types_compatible(R->next, E->next, 0)) ||
              (pp && (is_basic_type(R->next, BT_VOID) || is_basic_type(E->next, BT_VOID)) &&
               (R->next->qualifiers & 3) == (E->next->qualifiers & 3) && R->next->location == E->next->location &&
               R->next->range == E->next->range) ||
              (trn_is_pointer(R) && is_const(e) && isPcodellZero(e));
    if (!ok) {
        // Other scalar pairs, such as an integer returned as a pointer, are reported but still
        // cast and returned. Where either side is not scalar no cast is possible, so the value is
        // dropped and only the jump remains.
        if (is_type_scalar(R) && is_type_scalar(E)) {
            post_error(2054);
        } else {
            post_error(1116);
            pcodellFreeTree(e);
            return jump(sReturnLabel, line, file);
        }
    }
    if (is_type_scalar(R)) e = trnCast(e, R, line, file);
    // The non-extended code generator takes the parameter frame from the
    // function nodes.
    int32_t param_bytes = compiler_extended_mode ? s_param_frame_size : 0;
    return stmtCreate(ll_return_statement(e, param_bytes, sReturnLabel, line, file));
}

// Ties assembly labels into the same tables as C labels, so that each side can jump to labels of
// the other. Items are taken in order: a label clears its forward reference, and an operand name
// known neither as a symbol nor as a label is taken for a label still to come.
stmt_node* trnAssembly(hinst* items) {
    if (s_current_function != nullptr) s_current_function->flags |= SYM_HAS_ASM;
    for (hinst* i = items; i != nullptr; i = i->next) {
        if (i->type == LABEL_HINST) {
            if (sym_lookup_label(i->label) == nullptr) sym_create_label(i->label);
            remove_forward_ref(i->label);
        } else {
            FRONT_CHECK(i->type == INST_HINST);
            for (asm_operand* o = i->operands; o != nullptr; o = o->next) {
                if (o->symbol == nullptr) continue;
                if (sym_lookup_sym(o->symbol, 0) != nullptr || sym_lookup_label(o->symbol) != nullptr) continue;
                symbol* l = sym_create_label(o->symbol);
                add_forward_ref(l);
            }
        }
    }
    return stmtCreate(ll_assembly(items));
}

// ---------------------------------------------------------------------------
// Pragmas and the end of the unit

void sMarkFunctionAsInterrupt(symbol* function, const char* tmp_section, const pragma_save_entry* saves,
                              const intptr_t* nosave, const intptr_t* save, int section_in_save_list, int high,
                              L line, F file) {
    interrupt_info* info = static_cast<interrupt_info*>(front_alloc(sizeof(interrupt_info)));
    info->function = function;
    info->line = line;
    info->file = file ? front_strdup(file) : nullptr;
    if (tmp_section != nullptr) {
        info->tmpdata_section = front_strdup(tmp_section);
    } else {
        // Without a given section the name is made from the function: isr gets isr_tmp.
        std::string name = std::string(function->name) + "_tmp";
        info->tmpdata_section = front_strdup(name.c_str());
    }
    info->high_priority = high;
    info->section_in_save_list = section_in_save_list;
    for (const pragma_save_entry* e = saves; e != nullptr; e = e->next) {
        save_item* item = nullptr;
        if (e->kind == 1) {
            // A saved section is represented by an external symbol named with a leading dot, so
            // math becomes .math. Its type is void in far data memory, set on a copy because
            // void_type is shared.
            std::string name = std::string(".") + e->name;
            type* t = type_copy(void_type);
            t->location = RAM_LOC;
            t->range = FAR_RANGE;
            symbol* s = sym_create_symbol(name.c_str(), t, EXTERNAL_LINKAGE, EXTERN);
            sym_declare_symbol(s, 1, 0, "");
            item = static_cast<save_item*>(front_alloc(sizeof(save_item)));
            item->kind = SAVE_SECTION;
            item->sym = s;
        } else {
            symbol* s = sym_lookup_sym(e->name, 0);
            if (s == nullptr) {
                post_error(1210, e->name);
                // An unknown variable is reported and left out, and the remaining entries are
                // still processed.
                continue;
            }
            item = static_cast<save_item*>(front_alloc(sizeof(save_item)));
            item->kind = SAVE_VARIABLE;
            item->sym = s;
            item->size = s->data.var.type ? ll_sizeof_type(s->data.var.type) : 0;
        }
        item->next = info->save_list;
        if (info->save_list != nullptr) info->save_list->prev = item;
        info->save_list = item;
    }
    for (int i = 0; i < NOSAVE_FLAG_COUNT; ++i) info->nosave[i] = static_cast<int32_t>(nosave[i]);
    for (int i = 0; i < SAVE_FLAG_COUNT; ++i) info->save[i] = static_cast<int32_t>(save[i]);
    interrupt_cell* cell = static_cast<interrupt_cell*>(front_alloc(sizeof(interrupt_cell)));
    cell->info = info;
    cell->next = sInterruptTable;
    sInterruptTable = cell;
}

pcodell_t* trnPragma(const intptr_t* record, L line, F file) {
    if (record[0] == 1) {
        if (trnInFunction()) {
            post_error(1208);
            return ll_nop_statement(line, file);
        }
        const char* name = reinterpret_cast<const char*>(record[3]);
        symbol* f = sym_lookup_sym(name, 0);
        if (f == nullptr) {
            f = sym_create_symbol(name, type_copy(void_function_type), EXTERNAL_LINKAGE, EXTERN);
            sym_declare_symbol(f, 1, line, file);
        }
        const type* t = f->kind == VARIABLE ? f->data.var.type : nullptr;
        if (!trn_is_function(t)) post_error(1106, name);
        else if (!is_basic_type(t->next, BT_VOID)) post_error(1108);
        else if (t->data.func.params != nullptr) post_error(1107);
        else
            sMarkFunctionAsInterrupt(f, reinterpret_cast<const char*>(record[4]),
                                     reinterpret_cast<const pragma_save_entry*>(record[7]), &record[PRAGMA_NOSAVE_WORD],
                                     &record[PRAGMA_SAVE_WORD], static_cast<int>(record[6]),
                                     static_cast<int>(record[5]), line, file);
        return ll_nop_statement(line, file);
    }
    if (record[0] == 2) {
        if (trnInFunction()) {
            post_error(1222);
            return ll_nop_statement(line, file);
        }
        for (config_setting_node* n = reinterpret_cast<config_setting_node*>(record[3]); n != nullptr; n = n->next) {
            if (!s_set_config_value(n)) post_error(1223, n->setting->name);
        }
        return ll_nop_statement(line, file);
    }
    yyvalue v{};
    // Copies the full word array whatever the kind, so the record must be at least that long.
    std::memcpy(v.w, record, sizeof v.w);
    return ll_pragma(v, line, file);
}

// Must run after the whole unit has been translated, because it relies on final use counts and on
// which functions were defined.
stmt_node* trnPostProcess(stmt_node* list) {
    for (interrupt_cell* c = sInterruptTable; c != nullptr; c = c->next) {
        symbol* f = c->info->function;
        if (f->flags & SYM_FUNCTION_DEFINED) f->interrupt = c->info;
        else post_error(1211, f->name);
    }
    for (sym_cell* c = sStaticFunctionList; c != nullptr; c = c->next) {
        symbol* f = c->sym;
        bool defined = (f->flags & SYM_FUNCTION_DEFINED) != 0;
        int32_t saved_line = yylineno;
        std::string saved_file = yyfilename;
        // Messages take their position from these globals, so they point at the function while it
        // is checked and are put back afterwards.
        yylineno = f->line;
        yyfilename = f->file ? f->file : "";
        // A static function that is used must be defined, and one that is defined should be used.
        // The last case is a function merely declared; one both defined and used gives no message.
        if (f->use_count != 0 && !defined) post_error(1212, f->name);
        else if (defined && f->use_count == 0) post_error(2065, f->name);
        else if (!defined) post_error(2064, f->name);
        yylineno = saved_line;
        yyfilename = saved_file;
    }
    if constexpr (!compiler_extended_mode) sPostProcessNonStaticFunctions();
    if (sStringLiteralTable != nullptr) {
        yyvalue v{};
        v.w[0] = 0;
        v.w[3] = SCN_ROMDATA;
        v.w[4] = reinterpret_cast<intptr_t>(".stringtable");
        stmt_node* scn = stmtCreate(ll_pragma(v, 0, ""));
        for (string_entry* e = sStringLiteralTable; e != nullptr; e = e->next) {
            // Literals that nothing refers to take no part in the output: they are neither
            // initialised nor declared.
            if (e->sym->use_count == 0) continue;
            ll_initialize_string_literal(e->sym);
            sym_declare_symbol(e->sym, 1, 0, "");
        }
        list = stmtAppend(list, scn);
    }
    return list;
}

void trn_reset_declarations();

// Prepares for another unit. Resetting the counter makes label numbers start from 0 again, and the
// stacks are emptied in case translation stopped inside a loop or switch.
void trn_reset() {
    trn_reset_declarations();
    sBreakStack = sContinueStack = nullptr;
    sSwitchStack = nullptr;
    sCaseValues.clear();
    s_label_counter = 0;
    sInterruptTable = nullptr;
    sStringLiteralTable = nullptr;
}
