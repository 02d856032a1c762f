// The selector's entry points for the compiler: start-up of the back end
// and of the selector for a unit, and code selection over the statement
// list, with the selector's hooks wired to the front and back ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "action_support.h"
#include "actions.h"
#include "extended/actions.h"
#include "traditional/actions.h"
#include "compiler/back/driver_view.h"
#include "compiler/front/diagnostics.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/genlayer.h"
#include "compiler/front/front_support.h"
#include "compiler/front/trnlayer.h"
#include "pcodell_access.h"
#include "statement_loop.h"

namespace sel::act {

// Binds the rule actions by calling each family's registration in turn, and does so once per
// process however many units are compiled. The two COMPILER_EXTENDED_MODE blocks are exclusive: a
// build registers either the extended families, before bindPairedRules, or the traditional ones,
// after it.
void registerBuiltActions() {
    static bool done = false;
    if (done) return;
    // Set before the registrations run, so a second gen_init returns above and no rule is bound
    // twice.
    done = true;
    register_gen18_main_actions();
    register_gen18_assign_actions();
    registerMove16Actions();
    registerMoveWideActions();
    registerInheritedActions();
    registerCallActions();
    registerMemberActions();
    registerConditionActions();
    registerPointerActions();
    registerConversionActions();
    registerArith8Actions();
    registerArith16Actions();
    registerCompound8Actions();
    registerMul8Actions();
    registerArith16WActions();
    registerSub16Actions();
    registerMulDiv16Actions();
    registerStep16Actions();
    registerCompoundMul8Actions();
    registerCompound16Actions();
    registerCompoundWideActions();
    registerSwitchActions();
    registerBitfieldActions();
    registerBitmaskActions();
    registerArith24Actions();
    registerArith32Actions();
    registerShift8Actions();
    registerShift16Actions();
    registerShift16AssignActions();
    registerShiftWideActions();
    registerComplementActions();
    registerCompare16Actions();
    registerCompareWideActions();
#if COMPILER_EXTENDED_MODE
    // The families whose rules the non-extended grammar never runs.
    registerExtendedActions();
#endif
    // The non-extended grammar's rules that share the extended build's code.
    bindPairedRules();
#if !COMPILER_EXTENDED_MODE
    // And the rules whose code is the non-extended build's own.
    registerTraditionalActions();
#endif
}

}  // namespace sel::act

namespace {

// The case list counts the case labels only; a default label is kept apart.
bool switchOneCase(const switch_info* s) { return s != nullptr && s->cases != nullptr && s->cases->next == nullptr; }

// A symbol without a type counts as not volatile; the null test has to come before the qualifiers
// are read.
bool symbolVolatile(const symbol* s) {
    const type* t = s->data.var.type;
    return t != nullptr && (t->qualifiers & TQ_VOLATILE) != 0;
}

// Marks only instructions whose rule is still 0. Code taken over from a sub-tree keeps the number
// of the rule that first produced it, so the numbers stay as fine-grained as the reductions.
void stampRule(ocode* list, int rule) {
    for (ocode* n = list; n; n = n->next)
        if (n->rule == 0) n->rule = rule;
}

// Looks at the head of the list only. The type test must come first, because data.inst is
// meaningful only for an OC_INST node.
bool startsWithInlineAssembly(const ocode* list) {
    return list != nullptr && list->type == OC_INST && list->data.inst.ins->from_asm;
}

void uncoveredTree(const void* node) {
    pcodell_dbg_dump_tree(static_cast<const pcodell_t*>(node));
    post_error(100, "unable to reduce tree:");
}

// Named at the statement's own position: the parser has long moved on.
void statementTooComplex(const void* node) {
    const auto* n = static_cast<const pcodell_t*>(node);
    // The reporting position is global state shared with the parser, so both parts are copied here
    // and put back after the error. A node without a file name is reported with its own line but
    // the parser's current file.
    const int line = yylineno;
    const std::string file = yyfilename;
    yylineno = n->line;
    if (n->file != nullptr) yyfilename = n->file;
    post_error(1518);
    yylineno = line;
    yyfilename = file;
}

// stdout is flushed first so that pending ordinary output is handed over before the message goes
// to stderr. The file and line given to _assert are those of this function, so only the condition
// text tells which check failed.
void selectorInternalError(const char* condition) {
    std::fflush(stdout);
    std::fprintf(stderr, "-internal- %s\n", condition);
    _assert(condition, __FILE__, __LINE__);
}

// The flag and the name are set together, as a placed function needs both. A null function is
// ignored.
void placeFunction(void* function, const char* sectionName) {
    auto* f = static_cast<symbol*>(function);
    if (f == nullptr) return;
    f->placement |= SYM_HAS_SECTION;
    f->section_name = front_strdup(sectionName);
}

// The two nodes supply different facts: the begin node gives the symbol and the first source
// position, the end node gives the byte counts for locals, parameters and return value and the
// last position.
ocode* processFunction(ocode* body, const void* bfunct, const void* efunct) {
    const auto* b = static_cast<const pcodell_t*>(bfunct);
    const auto* e = static_cast<const pcodell_t*>(efunct);
    return o18ProcessFunction(body, e->data.funct.local_bytes, e->data.funct.param_bytes, b->data.funct.sym,
                              e->data.funct.return_size, b->line, b->file, e->line, e->file);
}

}  // namespace

namespace sel::act {

void wireCompilerHooks() {
    sel::ReduceHooks& r = sel::reduceHooks;
    // Read once, when the hooks are wired; a later change of the flag takes effect only after the
    // next wiring.
    r.trace = debug_code_gen_flag != 0;
    r.saveAndRestore = [](ocode* list, const void*) { return tmp_save_and_restore(list); };
    r.startsWithAsm = startsWithInlineAssembly;
    r.stamp = stampRule;
    r.tmpClear = [] { tmp_clear(); };
    r.uncovered = uncoveredTree;
    r.internalError = selectorInternalError;
    r.tooComplex = statementTooComplex;
    r.tmpGetSym = tmp_get_sym;
    r.tmpAlloc = tmp_alloc;

    sel::StatementLoopHooks& h = sel::loopHooks;
    h.defaultCodeSection = []() -> void* { return sym_get_default_code_section(); };
    h.sectionKind = [](const void* s) { return static_cast<int>(static_cast<const section*>(s)->kind); };
    h.sectionName = [](const void* s) -> const char* { return static_cast<const section*>(s)->name; };
    h.sectionOfStatement = [](const void* n) -> void* { return static_cast<const pcodell_t*>(n)->data.section; };
    h.appendToSection = [](void* s, ocode* code) {
        // Code for a null section is dropped here rather than appended anywhere.
        if (s == nullptr) return;
        section* scn = static_cast<section*>(s);
        // The head is stored back because the first append to an empty section creates it;
        // code_last goes along by address so that the tail can be kept up to date.
        scn->code = objAppendAfter(scn->code, &scn->code_last, code);
    };
    h.functionSymbol = [](const void* n) -> void* { return static_cast<const pcodell_t*>(n)->data.funct.sym; };
    h.placeFunction = placeFunction;
    h.isInterrupt = [](const void* f) { return f != nullptr && static_cast<const symbol*>(f)->interrupt != nullptr; };
    // Reads through the interrupt record without a test, so it may be asked only about functions
    // for which isInterrupt returned true.
    h.interruptTmpdataName = [](const void* f) -> const char* {
        return static_cast<const symbol*>(f)->interrupt->tmpdata_section;
    };
    h.tmpEnterMain = tmp_enter_main;
    h.tmpExitMain = tmp_exit_main;
    h.tmpEnterInt = tmp_enter_int;
    h.tmpExitInt = tmp_exit_int;
    h.tmpEnterPragmatmp = tmp_enter_pragmatmp;
    h.tmpExitPragmatmp = tmp_exit_pragmatmp;
    h.append = objAppend;
    h.appendAfter = objAppendAfter;
    h.processFunction = processFunction;
    // The list itself stays for the driver to free; only the trees go.
    h.statementDone = [](void* s) {
        stmt_node* statement = static_cast<stmt_node*>(s);
        pcodellFreeTree(statement->tree);
        // Cleared so that whoever walks the statement list later finds null and not a pointer to a
        // freed tree.
        statement->tree = nullptr;
    };

    sel::symbolIsVolatile = symbolVolatile;
    sel::switchHasOneCase = switchOneCase;
}

}  // namespace sel::act

// Prepares the selector for a unit. The hooks are assigned again on each call, while the rule
// actions are bound only on the first.
void gen_init() {
    genInitSymbols();
    sel::act::wireCompilerHooks();
    sel::act::registerBuiltActions();
    // Puts the attribute stack back to its base and the level to 1, so nothing left by an earlier
    // unit carries over.
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
    sel::level = 1;
}

// An empty statement list produces no code. The qualified call with an explicit template argument
// reaches the selector's own loop and not this function again.
void generate_code(stmt_node* first) {
    if (first != nullptr) sel::generate_code<stmt_node>(first);
}
