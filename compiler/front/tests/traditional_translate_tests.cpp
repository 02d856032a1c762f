// The non-extended build's translation in process: storage classes chosen by
// the options, frame offsets and their limits, static parameters and their
// aliases, call lists, default ranges, temporaries and interrupt save lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/front/containers.h"
#include "compiler/front/phases.h"
#include "compiler/front/mode.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/tests/front_test_util.h"
#include "compiler/front/trnlayer.h"

// Stops the build of this file for the extended mode, where the offsets and storage classes
// expected below would not hold.
static_assert(!compiler_extended_mode, "these tests run on the non-extended build");

namespace {

// The list stays null when parsing fails or reports an error, and the statement searches then find
// nothing. Tests therefore check errors first and print output to show why.
struct Translation {
    int errors = 0;
    std::string output;  // diagnostics
    stmt_node* list = nullptr;
};

// Options as the command line leaves them; each test sets what it needs.
struct Settings {
    int32_t local_class = AUTO;
    int32_t ram_range = FAR_RANGE;
    int32_t large_stack = 0;
};

// Parses and translates one text under the given settings. The symbol table is reset on entry but
// not on return, so a test can look up symbols afterwards, until the next call clears them.
Translation translate(const std::string& text, Settings settings = {}) {
    fronttest::SourceFile source(text);
    Translation out;
    symtbl_reset();
    sym_object_file_name = "t.o";
    // The options are globals that the front end reads while it parses, so they are set before
    // scanning starts and put back to their defaults before returning, also after an abort.
    default_local_storage_class = settings.local_class;
    set_default_range(RAM_LOC, settings.ram_range);
    stack_multi_bank_flag = settings.large_stack;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fronttest::start_scanning(source);
    error_level = 3;
    try {
        // Only a parse without errors is translated. A fatal diagnostic arrives as compile_abort
        // and is swallowed here; the test sees it in the error count and the output.
        if (yyparse() == 0 && get_error_count() == 0) out.list = trnTranslateAST(hl_get_ast());
    } catch (const compile_abort&) {
    }
    out.errors = get_error_count();
    out.output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    default_local_storage_class = AUTO;
    set_default_range(RAM_LOC, FAR_RANGE);
    stack_multi_bank_flag = 0;
    return out;
}

// The last variable of that name the unit recorded.
symbol* find_symbol(const char* name) {
    // Walks the whole list without stopping at a match, so when a prototype and a definition both
    // record a parameter, the definition's later one wins. A name the list does not hold as a
    // variable is looked up from the current scope, and the result can still be null.
    symbol* found = nullptr;
    for (void* e = list_first(master_symbol_list); e != nullptr; e = list_next(e)) {
        symbol* s = *static_cast<symbol**>(e);
        if (s->kind == VARIABLE && s->name != nullptr && std::strcmp(s->name, name) == 0) found = s;
    }
    return found != nullptr ? found : sym_lookup_sym(name, 0);
}

int count_of(const std::string& text, int number) {
    // The brackets belong to the key, so a number cannot match inside a longer one or in other
    // text.
    const std::string key = "[" + std::to_string(number) + "]";
    int n = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
    return n;
}

// Looks at the node first, then its left and its right subtree, so the topmost match on the
// leftmost path is returned. A null tree is allowed and gives null.
const pcodell_t* find_node(const pcodell_t* n, int32_t opcode) {
    if (n == nullptr) return nullptr;
    if (n->opcode == opcode) return n;
    if (const pcodell_t* l = find_node(n->left, opcode)) return l;
    return find_node(n->right, opcode);
}

// The first node of that operator in the unit's statements.
const pcodell_t* find_statement_node(const Translation& t, int32_t opcode) {
    // Goes through the statements of all functions in list order; a text with several functions
    // gives the match nearest the front.
    for (stmt_node* s = t.list; s != nullptr; s = s->next)
        if (const pcodell_t* n = find_node(s->tree, opcode)) return n;
    return nullptr;
}

struct ClassCase {
    const char* name;
    int32_t local_class;
    int32_t local;      // class of `char x;` in the body
    int32_t parameter;  // class of `char p` in the header
};

// Checks how the default class for locals affects where a plain local and a plain parameter are
// placed.
class LocalStorageClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(LocalStorageClass, LocalsTakeTheOptionsDefault) {
    const ClassCase& c = GetParam();
    // The braces set only the local class; the other settings keep their defaults.
    Translation t = translate("void f(char p) { char x; x = p; }\nvoid main(void) { f(1); }\n", {c.local_class});
    ASSERT_EQ(t.errors, 0) << t.output;
    EXPECT_EQ(t.output.find("[2071]"), std::string::npos) << "a defaulted parameter is made static silently";
    symbol* x = find_symbol("x");
    symbol* p = find_symbol("p");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(x->data.var.sclass, c.local);
    EXPECT_EQ(p->data.var.sclass, c.parameter);
    symbol* f = find_symbol("f");
    // Only overlay locals give a function an activation record. Their section is named after the
    // object file and the function, while static locals go to the unit's default section and
    // automatic ones get frame offsets, the first being 0.
    EXPECT_EQ(f->has_activation_record != 0, c.local == OVERLAY);
    if (c.local == OVERLAY) {
        EXPECT_STREQ(x->section_name, "t.o:f");
    } else if (c.local == STATIC) {
        EXPECT_STREQ(x->section_name, ".udata_t.o");
    } else {
        EXPECT_EQ(x->data.var.offset, 0);
    }
    // A static parameter is reached through its alias, which callers assign.
    EXPECT_EQ(p->param_alias != nullptr, c.parameter == STATIC);
}

// The overlay option makes locals overlay but parameters static, so that row has an alias for p
// just as the static one has.
INSTANTIATE_TEST_SUITE_P(Options, LocalStorageClass,
                         ::testing::Values(ClassCase{"Auto", AUTO, AUTO, AUTO},
                                           ClassCase{"Static", STATIC, STATIC, STATIC},
                                           ClassCase{"Overlay", OVERLAY, OVERLAY, STATIC}),
                         [](const ::testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

// A count of 0 is a test too: the message must not appear for that source.
struct DiagCase {
    const char* name;
    int32_t local_class;
    const char* source;
    int number;
    int count;  // times the message appears
};

class TraditionalDiagnostics : public ::testing::TestWithParam<DiagCase> {};

TEST_P(TraditionalDiagnostics, AreReported) {
    const DiagCase& c = GetParam();
    Translation t = translate(c.source, {c.local_class});
    EXPECT_EQ(count_of(t.output, c.number), c.count) << t.output;
}

// The cases on locals mark the limit. 100 + 20 = 120 bytes still fit, and 100 + 30 do not. With
// a[120] the frame is full, so b and c are each reported, which makes two messages. Static locals
// take no frame space and are not counted. Parameters have a check of their own with another
// message.
INSTANTIATE_TEST_SUITE_P(
    Declarations, TraditionalDiagnostics,
    ::testing::Values(
        DiagCase{"OverlayParameterBecomesStatic", OVERLAY, "void f(overlay char c) { c = 1; }\n", 2071, 1},
        DiagCase{"OverlayAtFileScope", AUTO, "overlay char g;\n", 1155, 1},
        DiagCase{"NearOverlayLocal", AUTO, "void f(void) { overlay near char c; }\n", 1507, 1},
        DiagCase{"OverlayFunction", AUTO, "overlay void f(void);\n", 1506, 1},
        DiagCase{"ExternParameter", AUTO, "void f(extern char c);\n", 1509, 1},
        DiagCase{"StaticParameterOfFunctionPointer", AUTO, "void (*fp)(static char c);\n", 1175, 1},
        // A definition's header is read twice (its type, then its
        // parameters); what it says about a parameter is said once.
        DiagCase{"StaticParameterOfAPointerParameter", AUTO, "void g(void (*f)(static char c)) { }\n", 1175, 1},
        DiagCase{"StaticParameterTwoPointersDown", AUTO, "void g(void (*f)(void (*h)(static char c))) { }\n", 1175, 1},
        DiagCase{"OverlayParameterOfAPointerParameter", AUTO, "void g(void (*f)(overlay char c)) { }\n", 2071, 1},
        DiagCase{"LocalsOf100And30", AUTO, "void f(void) { char a[100]; char b[30]; }\n", 1300, 1},
        DiagCase{"LocalsOf120", AUTO, "void f(void) { char a[100]; char b[20]; }\n", 1300, 0},
        DiagCase{"EveryLocalBeyondTheLimit", AUTO, "void f(void) { char a[120]; char b; char c; }\n", 1300, 2},
        DiagCase{"StaticLocalsAreNotCounted", STATIC, "void f(void) { char a[100]; char b[30]; }\n", 1300, 0},
        DiagCase{"ParametersOf100And30", AUTO, "struct s { char b[100]; };\nstruct t { char b[30]; };\n"
                                               "void f(struct s a, struct t b) { }\n", 1301, 1},
        DiagCase{"NoFarForcingOfNearAutos", AUTO, "void f(near char c) { near char d; }\n", 2102, 0}),
    [](const ::testing::TestParamInfo<DiagCase>& info) { return info.param.name; });

// The four offsets are those of parameters a and b and locals x and y, in bytes from the frame
// pointer.
struct OffsetCase {
    const char* name;
    int32_t large_stack;
    int32_t a, b, x, y;
};

class FrameOffsets : public ::testing::TestWithParam<OffsetCase> {};

// Locals count up from the frame pointer; parameters lie below the saved
// frame pointer, the first one nearest to it.
TEST_P(FrameOffsets, OfParametersAndLocals) {
    const OffsetCase& c = GetParam();
    Settings settings;
    settings.large_stack = c.large_stack;
    Translation t = translate("void f(char a, int b) { char x[100]; char y; y = a; }\n", settings);
    ASSERT_EQ(t.errors, 0) << t.output;
    // On the small stack one byte lies between the frame pointer and the parameters: a, one byte
    // wide, is at -(1 + 1) = -2 and b, two bytes wide, at -(1 + 1 + 2) = -4. The large stack has
    // two bytes there, which moves both down by one and leaves the locals as they are.
    EXPECT_EQ(find_symbol("a")->data.var.offset, c.a);
    EXPECT_EQ(find_symbol("b")->data.var.offset, c.b);
    EXPECT_EQ(find_symbol("x")->data.var.offset, c.x);
    EXPECT_EQ(find_symbol("y")->data.var.offset, c.y);
    const pcodell_t* begin = find_statement_node(t, I_BFUNCT);
    ASSERT_NE(begin, nullptr);
    // One byte for a and two for b make 3; the array of 100 and y make 101.
    EXPECT_EQ(begin->data.funct.param_bytes, 3);
    EXPECT_EQ(begin->data.funct.local_bytes, 101);
}

INSTANTIATE_TEST_SUITE_P(Stacks, FrameOffsets,
                         ::testing::Values(OffsetCase{"SmallStack", 0, -2, -4, 0, 100},
                                           OffsetCase{"LargeStack", 1, -3, -5, 0, 100}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

// The result comes back in the space of the parameters, so that space is the larger of the two
// sizes: 6 bytes for the struct against 2 for a. The offset of a still follows from its own size,
// -(1 + 2) = -3.
TEST(FrameOffsets, AWideReturnValueSizesTheParameterFrame) {
    Translation t = translate("struct s6 { char b[6]; };\nstruct s6 f(int a) { struct s6 r; return r; }\n");
    ASSERT_EQ(t.errors, 0) << t.output;
    const pcodell_t* begin = find_statement_node(t, I_BFUNCT);
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->data.funct.param_bytes, 6);
    EXPECT_EQ(find_symbol("a")->data.var.offset, -3);
}

// A static parameter is stored in a variable named after the function and the parameter's
// position, here __f:0. Prototype, definition and caller must all refer to the same symbol, or the
// value assigned by the caller would not reach the body.
TEST(StaticParameters, ShareOneAliasThatCallersAssign) {
    Translation t = translate(
        "void f(static char a, char b);\n"
        "void f(static char a, char b) { b = a; }\n"
        "void main(void) { f(1, 2); }\n");
    ASSERT_EQ(t.errors, 0) << t.output;
    // The master list is counted as well, since a lookup by name returns one symbol even if two
    // had been recorded.
    int aliases = 0;
    for (void* e = list_first(master_symbol_list); e != nullptr; e = list_next(e)) {
        symbol* s = *static_cast<symbol**>(e);
        if (s->kind == VARIABLE && std::strcmp(s->name, "__f:0") == 0) ++aliases;
    }
    EXPECT_EQ(aliases, 1);
    symbol* alias = sym_lookup_sym("__f:0", 0);
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->is_param_alias);
    EXPECT_EQ(alias->data.var.sclass, STATIC);
    EXPECT_EQ(alias->data.var.linkage, EXTERNAL_LINKAGE);
    EXPECT_EQ(sym_lookup_sym("__f:1", 0), nullptr) << "an automatic parameter has no alias";
    EXPECT_EQ(find_symbol("a")->param_alias, alias);
    const param_t* params = find_symbol("f")->data.var.type->data.func.params;
    ASSERT_NE(params, nullptr);
    // The parameter list in the function's type has the alias too, which ties it to the
    // declaration as well as to the symbol a in the body.
    EXPECT_EQ(params->param_alias, alias);
    // The static a takes no room in the frame, so b gets the offset of a first parameter.
    EXPECT_EQ(find_symbol("b")->data.var.offset, -2);

    // The call pushes b only; a is assigned to the alias.
    const pcodell_t* call = find_statement_node(t, I_CALL);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->data.arg_bytes, 1);
    // The I_ARGNOP node holds the static argument's assignment in its right subtree. The store
    // goes to the alias, and only b appears as a pushed I_ARG8, which is why the call counts one
    // argument byte.
    const pcodell_t* argnop = find_node(call->right, I_ARGNOP);
    ASSERT_NE(argnop, nullptr);
    const pcodell_t* assign = argnop->right;
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(assign->opcode, I_MOV8);
    const pcodell_t* target = find_node(assign->left, I_IDRAM16);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->data.expr.var.sym, alias);
    EXPECT_NE(find_node(call->right, I_ARG8), nullptr);
}

// The parameters of a function-pointer parameter belong to another function:
// the definition's aliases keep the positions the declaration gave them.
TEST(StaticParameters, PositionsSkipTheParametersOfAPointersPrototype) {
    Translation t = translate(
        "void f(void (*cb)(char x, char z), static char y);\n"
        "void f(void (*cb)(char x, char z), static char y) { y = 1; }\n"
        "void main(void) { f(0, 2); }\n");
    ASSERT_EQ(t.errors, 0) << t.output;
    // The parameter cb is at position 0 and y at 1. If x and z of the inner prototype were
    // counted, y would come out as __f:3 in the definition, hence the check that this name does
    // not exist.
    symbol* alias = sym_lookup_sym("__f:1", 0);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(find_symbol("y")->param_alias, alias);
    EXPECT_EQ(sym_lookup_sym("__f:3", 0), nullptr);
}

// With only a declaration the alias is a reference, class EXTERN, where a definition in the unit
// makes it STATIC. The automatic a still counts as a position, so b is number 1.
TEST(StaticParameters, OfAFunctionDefinedElsewhereAreExternReferences) {
    Translation t = translate("void e(char a, static int b);\nvoid main(void) { e(1, 2); }\n");
    ASSERT_EQ(t.errors, 0) << t.output;
    symbol* alias = sym_lookup_sym("__e:1", 0);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->data.var.sclass, EXTERN);
}

// A call through a pointer names no function whose alias could be assigned, so static is refused
// in the pointer's type and the argument is pushed as usual.
TEST(StaticParameters, CallsThroughAPointerPushEveryArgument) {
    Translation t = translate("void (*fp)(static char c);\nvoid main(void) { }\n");
    EXPECT_EQ(count_of(t.output, 1175), 1) << t.output;
    Translation u = translate("void (*fp)(char c);\nvoid main(void) { fp(3); }\n");
    ASSERT_EQ(u.errors, 0) << u.output;
    const pcodell_t* call = find_statement_node(u, I_CALL);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->data.arg_bytes, 1);
    EXPECT_EQ(find_node(call->right, I_ARGNOP), nullptr);
}

// Repeated calls raise the count of an entry instead of adding one. The six calls in main make
// three entries: f twice, g once, and the three calls through p together under one entry without a
// callee.
TEST(CallLists, OneEntryPerCalleeAndOneForPointers) {
    Translation t = translate(
        "void f(void) { }\nvoid g(void) { }\nvoid (*p)(void);\n"
        "void main(void) { f(); p(); f(); p(); p(); g(); }\n"
        "void idle(void) { }\n");
    ASSERT_EQ(t.errors, 0) << t.output;
    symbol* f = find_symbol("f");
    symbol* g = find_symbol("g");
    int direct_f = 0, direct_g = 0, indirect = 0, entries = 0;
    for (const call_entry* e = find_symbol("main")->calls; e != nullptr; e = e->next, ++entries) {
        if (e->type == CALL_DIRECT && e->callee == f) direct_f = e->count;
        if (e->type == CALL_DIRECT && e->callee == g) direct_g = e->count;
        if (e->type == CALL_INDIRECT) {
            EXPECT_EQ(e->callee, nullptr);
            indirect = e->count;
        }
    }
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(direct_f, 2);
    EXPECT_EQ(direct_g, 1);
    EXPECT_EQ(indirect, 3);
    // A function that calls nothing has a null list.
    EXPECT_EQ(find_symbol("idle")->calls, nullptr);
}

struct RangeCase {
    const char* name;
    int32_t ram_range;
    uint8_t data_access;  // of the default udata and idata sections
};

// Checks that the RAM range option reaches variables, the targets of pointers and the default
// sections, while explicit near and temporaries stay near under either setting.
class DefaultRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DefaultRanges, OfDataPointersAndSections) {
    const RangeCase& c = GetParam();
    Settings settings;
    settings.ram_range = c.ram_range;
    Translation t = translate("char g;\nchar* p;\nnear char n;\nvoid main(void) { }\n", settings);
    ASSERT_EQ(t.errors, 0) << t.output;
    EXPECT_EQ(find_symbol("g")->data.var.type->range, c.ram_range);
    // The range is that of the type pointed to, which is next in the type chain.
    EXPECT_EQ(find_symbol("p")->data.var.type->next->range, c.ram_range);
    // The address of a near object points to near RAM.
    pcodell_t* address = trnReference(trnIdent("n", 1, 0, 1, "t.c"), 1, "t.c");
    // The near written in the declaration must win even when the default is far.
    EXPECT_EQ(address->type->next->range, NEAR_RANGE);
    for (void* e = list_first(section_set); e != nullptr; e = list_next(e)) {
        const section* s = static_cast<const section*>(e);
        uint8_t access = s->attributes & SCN_ACCESS;
        // The section for temporaries is in access RAM under both options. The two default data
        // sections follow the option, and code and ROM data never have the attribute.
        bool expected = s->kind == SCN_TMPDATA || ((s->kind == SCN_UDATA || s->kind == SCN_IDATA) && c.data_access);
        EXPECT_EQ(access != 0, expected) << s->name;
    }
    // A temporary is near both as a whole and in the type that follows in its chain, so code that
    // uses either one sees the same range.
    symbol* temp = sym_temp_symbol(2);
    EXPECT_EQ(temp->data.var.type->range, NEAR_RANGE);
    EXPECT_EQ(temp->data.var.type->next->range, NEAR_RANGE);
}

INSTANTIATE_TEST_SUITE_P(Options, DefaultRanges,
                         ::testing::Values(RangeCase{"Far", FAR_RANGE, 0}, RangeCase{"AccessRam", NEAR_RANGE, 1}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

struct SaveCase {
    const char* name;
    const char* pragma;
    int number;  // message, 0 for none
    int save;    // save= flag that must be set, or -1
    int nosave;  // nosave= flag that must be set, or -1
};

class InterruptSaveNames : public ::testing::TestWithParam<SaveCase> {};

TEST_P(InterruptSaveNames, OfThisBuild) {
    const SaveCase& c = GetParam();
    Translation t = translate(std::string(c.pragma) + "\nvoid isr(void) { }\n");
    if (c.number != 0) {
        EXPECT_EQ(count_of(t.output, c.number), 1) << t.output;
    } else {
        EXPECT_EQ(t.errors, 0) << t.output;
    }
    // Cases without a flag check only the message and do not look at the interrupt record.
    if (c.save < 0 && c.nosave < 0) return;
    symbol* isr = find_symbol("isr");
    ASSERT_NE(isr->interrupt, nullptr);
    if (c.save >= 0) {
        EXPECT_EQ(isr->interrupt->save[c.save], 1);
    }
    if (c.nosave >= 0) {
        EXPECT_EQ(isr->interrupt->nosave[c.nosave], 1);
    }
}

// Saving PROD or STATUS by name brings a message, but the flag is set all the same. Names that may
// not be left unsaved, FSR2 and __RETVAL0, get the same message number, and PROD in both lists is
// a conflict. MATH_DATA is accepted silently and sets its nosave flag.
INSTANTIATE_TEST_SUITE_P(
    Pragmas, InterruptSaveNames,
    ::testing::Values(
        SaveCase{"SavedProdIsRedundantButSaved", "#pragma interruptlow isr save=PROD", 2074, SAVE_FLAG_PROD, -1},
        SaveCase{"SavedStatus", "#pragma interruptlow isr save=STATUS", 2074, SAVE_FLAG_STATUS, -1},
        SaveCase{"ShadowedWregOfHighPriority", "#pragma interrupt isr nosave=WREG", 2076, -1, -1},
        SaveCase{"ProdInBothLists", "#pragma interruptlow isr save=PROD nosave=PROD", 1228, -1, -1},
        SaveCase{"Fsr2CannotBeLeftUnsaved", "#pragma interruptlow isr nosave=FSR2", 2077, -1, -1},
        SaveCase{"NoRetvalInThisBuild", "#pragma interruptlow isr nosave=__RETVAL0", 2077, -1, -1},
        SaveCase{"MathDataLeftUnsaved", "#pragma interruptlow isr nosave=section(\"MATH_DATA\")", 0, -1,
                 NOSAVE_MATH_DATA}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

}  // namespace
