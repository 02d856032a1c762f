// Translation of small units in process: the low-level trees of the dump,
// the diagnostics, layouts, frame offsets and static data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/front/containers.h"
#include "compiler/front/driver.h"
#include "compiler/front/phases.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/tests/front_test_util.h"
#include "compiler/front/trnlayer.h"

namespace {

// What one in-process run left behind. The output holds all of stdout followed by all of stderr,
// so it does not show how the two were interleaved.
struct Translation {
    int errors = 0;
    bool aborted = false;
    std::string output;  // dump and diagnostics
};

// Parses the text and, if that succeeds, translates the trees, with both output streams captured.
// The symbol tables are reset on entry and not on return, so a test can look up symbols of its
// unit until the next call. The compiler keeps its state in globals, so calls cannot overlap.
Translation translate(const std::string& text, bool dump = true) {
    fronttest::SourceFile source(text);
    Translation out;
    symtbl_reset();
    sym_object_file_name = "t.o";
    debug_code_gen_flag = dump ? 1 : 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fronttest::start_scanning(source);
    error_level = 3;  // messages too
    try {
        // Translation needs a parse that returned zero and an error count of zero, so a unit with
        // errors at this point yields diagnostics but no trees.
        if (yyparse() == 0 && get_error_count() == 0) trnTranslateAST(hl_get_ast());
    } catch (const compile_abort&) {
        out.aborted = true;
    }
    // An aborted run arrives here too. Both captures have to be ended on that path as well,
    // because GoogleTest allows one capture of a stream at a time and the next translate() call
    // starts new ones.
    out.errors = get_error_count();
    out.output = testing::internal::GetCapturedStdout();
    out.output += testing::internal::GetCapturedStderr();
    debug_code_gen_flag = 0;
    return out;
}

// The last symbol of that name that the unit recorded.
symbol* find_symbol(const char* name) {
    symbol* found = nullptr;
    // The list holds pointers to symbols, hence the double indirection. The loop runs to the end
    // so that a later symbol replaces an earlier one of the same name. Functions and other kinds
    // that are not VARIABLE are passed over here and left to the lookup below, which may return
    // null; callers dereference the result directly.
    for (void* e = list_first(master_symbol_list); e != nullptr; e = list_next(e)) {
        symbol* s = *static_cast<symbol**>(e);
        if (s->kind == VARIABLE && s->name != nullptr && std::strcmp(s->name, name) == 0) found = s;
    }
    if (found == nullptr) found = sym_lookup_sym(name, 0);
    return found;
}

// Flattens the initializer records into one entry per byte. A zero-fill record carries a count in
// its payload, so a fill of 4 becomes four zeros. A record that is neither a fill nor a value,
// such as a byte of an address, becomes -1, which cannot be mistaken for the byte 0xFF, stored as
// 255.
std::vector<int> bytes_of(const symbol* s) {
    std::vector<int> bytes;
    for (const initializer_item* i = s->data.var.init; i != nullptr; i = i->next) {
        if (i->kind == ZERO_FILL_INITIALIZER) bytes.insert(bytes.end(), static_cast<size_t>(i->payload.byte), 0);
        else bytes.push_back(i->kind == VALUE_INITIALIZER ? static_cast<int>(i->payload.byte) : -1);
    }
    return bytes;
}

// The dump without the line column.
std::string trees(const std::string& dump) {
    // A tree line is recognised by a colon as its fifth character, and its first six characters
    // are cut off: "   1: I_NOP" becomes "I_NOP". Indentation after that column survives, so the
    // nesting of the trees can still be compared. Lines without the colon there, such as ordinary
    // diagnostics, are left out.
    std::string result;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t end = dump.find('\n', pos);
        // A last line without a newline ends at the end of the text; pos then moves past the size
        // and the loop stops.
        if (end == std::string::npos) end = dump.size();
        std::string line = dump.substr(pos, end - pos);
        // The size test comes first so that line[4] is not read from a line that is too short.
        if (line.size() > 6 && line[4] == ':') result += line.substr(6) + "\n";
        pos = end + 1;
    }
    return result;
}

// Compares the complete dump, so an added, lost or reordered node fails here, including the I_NOP
// lines. Operands are indented four spaces below their operator: the place assigned to comes
// first, then the value.
TEST(Translate, AssignmentToALocalVariable) {
    Translation t = translate("void main(void){int x; x=5;}");
    ASSERT_EQ(t.errors, 0) << t.output;
    EXPECT_EQ(trees(t.output),
              "I_NOP\n"
              "I_BFUNCT\n"
              "I_NOP\n"
              "I_NOP\n"
              "I_MOV16\n"
              "    I_IND16RAM16\n"
              "        I_IDSTK(x)\n"
              "    I_CNST16(5)\n"
              "I_LABEL(___return_lbl00000)\n"
              "I_EFUNCT\n");
}

// One source text and the dump lines it must produce. The name becomes the last part of the test's
// name, so it may hold only letters, digits and underscores and must be unique within its suite.
struct TreeCase {
    const char* name;
    const char* source;
    std::vector<const char*> expected;  // lines that appear in this order
};

class TreeShapes : public ::testing::TestWithParam<TreeCase> {};

// Checks a subsequence of the dump: further lines may stand between the expected ones. The newline
// pins the end of a line but nothing pins its start, so an entry without leading spaces matches at
// whatever depth, while one with spaces needs at least that much indentation.
TEST_P(TreeShapes, AppearInOrder) {
    const TreeCase& c = GetParam();
    Translation t = translate(c.source);
    ASSERT_EQ(t.errors, 0) << t.output;
    std::string dump = trees(t.output);
    size_t pos = 0;
    for (const char* line : c.expected) {
        size_t hit = dump.find(std::string(line) + "\n", pos);
        ASSERT_NE(hit, std::string::npos) << "missing " << line << " after offset " << pos << "\n" << dump;
        // Starting one past the hit keeps two equal entries from being satisfied by the same line.
        pos = hit + 1;
    }
}

// The label numbers are part of what is checked. Number 0 belongs to the return label, so the
// first statement starts at 1. In ForLoop, label 3 is the top with the test, label 1 stands before
// the increment and label 2 is the exit; DoWhile numbers its top, continue and exit labels the
// same way. A while loop needs only two, 1 for its top and 2 for its exit. With while(0) and if
// (0) the body stays in the dump and a jump leads over it.
INSTANTIATE_TEST_SUITE_P(
    Statements, TreeShapes,
    ::testing::Values(
        TreeCase{"WhileTrueHasNoExitTest",
                 "char c; void main(void){ while(1) c++; }",
                 {"I_LABEL(___while_lbl00001)", "I_PSTINC8RAM", "I_JMP(___while_lbl00001)",
                  "I_LABEL(___while_lbl00002)"}},
        TreeCase{"WhileFalseJumpsToBreak",
                 "char c; void main(void){ while(0) c++; }",
                 {"I_LABEL(___while_lbl00001)", "I_JMP(___while_lbl00002)", "I_PSTINC8RAM"}},
        TreeCase{"ForLoop",
                 "char a[4]; void main(void){ char i; for(i=0;i<4;i++) a[i]=i; }",
                 {"I_LABEL(___for_lbl00003)", "I_IF(___for_lbl00002)", "I_MOV8", "I_LABEL(___for_lbl00001)",
                  "I_PSTINC8RAM", "I_JMP(___for_lbl00003)", "I_LABEL(___for_lbl00002)"}},
        TreeCase{"IfElse",
                 "int x; void main(void){ if (x) x = 1; else x = 2; }",
                 {"I_IF(___else_lbl00002)", "I_CNST16(1)", "I_JMP(___if_lbl00001)", "I_LABEL(___else_lbl00002)",
                  "I_CNST16(2)", "I_LABEL(___if_lbl00001)"}},
        TreeCase{"SwitchWithCasesAndDefault",
                 "char s; void main(void){ switch(s){ case 1: s=2; break; default: s=0; } }",
                 {"I_SWITCH8", "I_LABEL(___case_1_lbl00002)", "I_JMP(___switchexit_lbl00001)",
                  "I_LABEL(___default_lbl00003)", "I_LABEL(___switchexit_lbl00001)"}},
        TreeCase{"ReturnValue",
                 "int f(int a){ return a + 1; }",
                 {"I_BFUNCT", "I_RET16", "I_LABEL(___return_lbl00000)", "I_EFUNCT"}},
        TreeCase{"CallWithArguments",
                 "int f(char a, int b); void main(void){ f(1, 2); }",
                 {"I_CALL16", "I_IDROM16(f)", "I_ARG8", "I_ARG16"}},
        TreeCase{"IfFalseJumpsOverItsBody",
                 "char c; void main(void){ if (0) c = 1; }",
                 {"I_JMP(___if_lbl00001)", "I_MOV8", "I_LABEL(___if_lbl00001)"}},
        TreeCase{"IfTrueKeepsOnlyItsBody",
                 "char c; void main(void){ if (1) c = 1; }",
                 {"I_BFUNCT", "I_MOV8", "I_LABEL(___return_lbl00000)"}},
        TreeCase{"ContinueInSwitchContinuesTheLoop",
                 "char c; void main(void){ while (c) { switch (c) { case 1: continue; } } }",
                 {"I_LABEL(___while_lbl00001)", "I_SWITCH8", "I_JMP(___while_lbl00001)"}},
        TreeCase{"DoWhile",
                 "char c; void main(void){ do c--; while (c); }",
                 {"I_LABEL(___do_lbl00003)", "I_PSTDEC8RAM", "I_LABEL(___do_lbl00001)", "I_IF(___do_lbl00003)",
                  "I_LABEL(___do_lbl00002)"}},
        TreeCase{"GotoForward",
                 "void main(void){ goto done; done: ; }",
                 {"I_JMP(done)", "I_LABEL(done)"}},
        TreeCase{"StringTableSection",
                 "rom const char* p; void main(void){ p = \"hi\"; }",
                 {"I_MOV16", "I_IDROM16(__string_0)", "I_SECTION"}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

// Most cases pin a rewrite. An int has 2 bytes, so p + 1 adds 2 and p - q is divided by 2. 0 - x
// turns into x times -1, and x * 0 into a move of 0. For an unsigned char, -200 folds to 56, since
// 256 - 200 = 56. The mask 0xFFFF covers every bit of a 16-bit int, so a plain move of x remains.
// Leading spaces in some entries tell an operand apart from the same node nearer the top of the
// tree.
INSTANTIATE_TEST_SUITE_P(
    Expressions, TreeShapes,
    ::testing::Values(
        TreeCase{"PointerPlusOneScalesByTheElement", "int* p; void main(void){ p = p + 1; }",
                 {"I_cop16(B_ADD)", "        I_IDRAM16(p)", "    I_CNST16(2)"}},
        TreeCase{"PointerDifferenceDividesByTheElement", "int* p; int* q; int d; void main(void){ d = p - q; }",
                 {"I_DIV16S", "I_SUB16", "I_IDRAM16(q)", "I_CNST16(2)"}},
        TreeCase{"ZeroMinusXIsANegation", "int x; void main(void){ x = 0 - x; }",
                 {"I_MUL16S", "I_IDRAM16(x)", "I_CNST16(-1)"}},
        TreeCase{"VariableTimesZeroIsZero", "int x; void main(void){ x = x * 0; }",
                 {"I_MOV16", "I_IDRAM16(x)", "    I_CNST16(0)", "I_LABEL(___return_lbl00000)"}},
        TreeCase{"CharsAddWithoutPromotion", "char a, b; void main(void){ a = a + b; }",
                 {"I_MOV8", "I_cop8(B_ADD)", "I_IDRAM16(a)", "I_IDRAM16(b)"}},
        TreeCase{"NegatedUnsignedCharConstantFolds", "unsigned char u; void main(void){ u = -200; }",
                 {"I_MOV8", "I_CNST8(56)"}},
        TreeCase{"AllOnesMaskIsDropped", "int x; void main(void){ x = x & 0xFFFF; }",
                 {"I_MOV16", "I_IDRAM16(x)", "    I_IND16RAM16", "        I_IDRAM16(x)",
                  "I_LABEL(___return_lbl00000)"}},
        TreeCase{"CompareWithZeroIsALogicalNot", "char c, r; void main(void){ r = c == 0; }",
                 {"I_LNOT", "I_TST8", "I_IDRAM16(c)"}},
        TreeCase{"StructAssignmentCopiesTheWhole", "struct s { char a; long b; } x, y; void main(void){ x = y; }",
                 {"I_MOVX", "I_IDRAM16(x)", "I_IDRAM16(y)"}},
        TreeCase{"MemberThroughPointer", "struct s { char a; int b; } *p; int v; void main(void){ v = p->b; }",
                 {"I_MEMBERRAM16", "I_IDRAM16(p)"}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

// A unit and the number of the diagnostic it must bring out. As with the tree cases, the name goes
// into the test's name.
struct DiagCase {
    const char* name;
    const char* source;
    int number;
};

class Diagnostics : public ::testing::TestWithParam<DiagCase> {};

// Looks only for the number in the combined output. The error count is not consulted, so the table
// can mix diagnostics that count as errors with others that do not, and a unit may report more
// than the one listed.
TEST_P(Diagnostics, AreReported) {
    const DiagCase& c = GetParam();
    Translation t = translate(c.source, false);
    EXPECT_NE(t.output.find(std::to_string(c.number)), std::string::npos) << t.output;
}

// Several cases turn on a value. Case 256 converted to char is 0 and so collides with case 0. A
// bit-field of 9 bits exceeds the 8 bits of a char. The string "abc" needs 4 bytes with its
// terminator and the array has 3. No 32-bit kind holds both -1 and 0x80000000. The last three
// cases separate the states of a static function: called but never defined, defined but never
// referenced, and merely declared.
INSTANTIATE_TEST_SUITE_P(
    Errors, Diagnostics,
    ::testing::Values(
        DiagCase{"DuplicateCase", "void main(void){ char c; switch(c){ case 1: case 1: ; } }", 1515},
        DiagCase{"CaseValuesCollideAfterConversion", "void main(void){ char c; switch(c){ case 0: case 256: ; } }",
                 1515},
        DiagCase{"GotoUndefinedLabel", "void main(void){ goto nowhere; }", 1111},
        DiagCase{"UndefinedSymbol", "void main(void){ y = 1; }", 1105},
        DiagCase{"LabelRedefined", "void main(void){ l: ; l: ; }", 1512},
        DiagCase{"BreakOutsideLoop", "void main(void){ break; }", 1125},
        DiagCase{"ContinueOutsideLoop", "void main(void){ continue; }", 1126},
        DiagCase{"SecondDefault", "void main(void){ char c; switch(c){ default: ; default: ; } }", 1115},
        DiagCase{"SwitchOnFloat", "void main(void){ float f; switch(f){ case 1: ; } }", 1112},
        DiagCase{"ReturnValueFromVoid", "void main(void){ return 1; }", 2052},
        DiagCase{"ReturnWithoutValue", "int f(void){ return; }", 2053},
        DiagCase{"ReturnPointerFromInt", "char* p; int f(void){ return p; }", 2054},
        DiagCase{"LvalueRequired", "void main(void){ \"ab\" = 0; }", 1101},
        DiagCase{"ConstAssignment", "const int k = 1; void main(void){ k += 2; }", 1102},
        DiagCase{"AssignIntToStruct", "struct s { char a; } v; void main(void){ v = 1; }", 1131},
        DiagCase{"BitfieldAddress", "struct s { char a:3; } v; char* p; void main(void){ p = &v.a; }", 1200},
        DiagCase{"VoidDereference", "void* p; void main(void){ char c; c = *p; }", 1201},
        DiagCase{"UnknownMember", "struct s { char a; } v; void main(void){ v.b = 1; }", 1205},
        DiagCase{"DotOnPointer", "struct s { char a; } *p; void main(void){ p.a = 1; }", 2062},
        DiagCase{"CallWithoutPrototype", "void main(void){ g(); }", 2058},
        DiagCase{"TooFewArguments", "void f(char a, char b); void main(void){ f(1); }", 1203},
        DiagCase{"TooManyArguments", "void f(char a); void main(void){ f(1, 2); }", 1204},
        DiagCase{"ShiftByZero", "char c; void main(void){ c = c << 0; }", 2060},
        DiagCase{"SignedUnsignedCompare",
                 "unsigned char u; signed char s; char r; void main(void){ r = u < s; }", 3002},
        DiagCase{"FloatEquality", "float f; char r; void main(void){ r = f == 1.0; }", 3000},
        DiagCase{"PointerDifferenceOfOtherTypes", "char* p; int* q; int d; void main(void){ d = p - q; }", 1143},
        DiagCase{"UnaryMinusOfUnsigned", "unsigned int u; void main(void){ u = -u; }", 2059},
        DiagCase{"ArraySizeZero", "char a[0];", 1516},
        DiagCase{"BothSignedAndUnsigned", "signed unsigned int x;", 1162},
        DiagCase{"ImplicitInt", "static x;", 2068},
        DiagCase{"IncompleteStructObject", "struct undefined u;", 1165},
        DiagCase{"BitfieldTooWide", "struct s { char a:9; } v;", 1171},
        DiagCase{"DuplicateMember", "struct s { char a; char a; } v;", 1513},
        DiagCase{"EnumeratorMismatch", "enum e1 { A = 1 }; enum e2 { A = 2 };", 1172},
        DiagCase{"EnumerationRange", "enum e { N = -1, B = 0x80000000 };", 2069},
        DiagCase{"Redeclaration", "void main(void){ int a; int a; }", 1505},
        DiagCase{"InconsistentLinkage", "int a; static int a;", 1508},
        DiagCase{"Redefinition", "int a = 1; int a = 2;", 1504},
        DiagCase{"MainSignature", "int main(void){ return 0; }", 1157},
        DiagCase{"AutoAtFileScope", "auto int a;", 2072},
        DiagCase{"RomLocalNotStatic", "void main(void){ rom int a; }", 1174},
        DiagCase{"ExternWithInitializerInBlock", "void main(void){ extern int a = 1; }", 1510},
        DiagCase{"StaticParameter", "void f(static int a);", 2101},
        DiagCase{"FrameTooLarge", "void f(long a[1], char b[100]){ char big[100]; }", 1300},
        DiagCase{"InitializerListExpected", "struct s { char a; } v = 1;", 1213},
        DiagCase{"NonConstantInitializer", "int a; int b = a;", 1214},
        DiagCase{"ExtraneousValues", "char a[2] = {1, 2, 3};", 1218},
        DiagCase{"StringTooLong", "char a[3] = \"abc\";", 2073},
        DiagCase{"StaticFunctionNeverDefined", "static void f(void); void main(void){ f(); }", 1212},
        DiagCase{"StaticFunctionNotReferenced", "static void f(void){}", 2065},
        DiagCase{"StaticFunctionOnlyDeclared", "static void f(void);", 2064}),
    [](const ::testing::TestParamInfo<DiagCase>& info) { return info.param.name; });

// A definition's header is read twice (its type, then its parameters); the
// class of a parameter of a function-pointer parameter is warned about once.
TEST(Translate, ParameterClassWarningsOnceForEachParameterWritten) {
    // Two of the classes sit on parameters of function-pointer parameters and one on a direct
    // parameter, so both depths are covered by a single header.
    Translation t = translate("void g(void (*f)(static int c), void (*h)(overlay int d), near char n) { }", false);
    for (const char* key : {"[2101]", "[2100]", "[2102]"}) {
        int n = 0;
        // Counts every occurrence instead of stopping at the first, since a repeated warning is
        // the failure looked for here. The brackets in the key keep other digits in the output
        // from being counted.
        for (size_t at = t.output.find(key); at != std::string::npos; at = t.output.find(key, at + 1)) ++n;
        EXPECT_EQ(n, 1) << key << "\n" << t.output;
    }
}

// Field a takes 3 bits of byte 0. The 6 bits of b do not fit in the 5 that are left, so b starts
// byte 1, and the plain char c follows in byte 2. The structure ends there, at 3 bytes, with no
// rounding up to a larger unit.
TEST(Layout, BitFieldsPackWithoutPadding) {
    Translation t = translate("struct r { char a:3; char b:6; char c; } v;", false);
    ASSERT_EQ(t.errors, 0) << t.output;
    const sue_def* def = find_symbol("v")->data.var.type->data.sue.tag->type;
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->size, 3u);
    std::vector<int> offsets;
    for (const su_member* m = def->su.members; m != nullptr; m = m->next) offsets.push_back(m->offset);
    EXPECT_EQ(offsets, (std::vector<int>{0, 1, 2}));
}

// The members are declared as z, a, m but are linked in order of name, so code that walks the list
// cannot rely on the order of declaration. The size of 4 comes from the long, the largest member.
TEST(Layout, UnionMembersSortedAndSizedByLargest) {
    Translation t = translate("union u { long z; char a; int m; } v;", false);
    ASSERT_EQ(t.errors, 0) << t.output;
    const sue_def* def = find_symbol("v")->data.var.type->data.sue.tag->type;
    EXPECT_EQ(def->size, 4u);
    std::string names;
    for (const su_member* m = def->su.members; m != nullptr; m = m->next) names += m->name;
    EXPECT_EQ(names, "amz");
}

// The last parameter has offset 0 and each earlier one lies above those that follow it: c takes 4
// bytes, so b is at 4; b takes 2, so a is at 6.
TEST(Layout, ParameterOffsetsCountFromTheLast) {
    Translation t = translate("void f(char a, int b, long c){}", false);
    ASSERT_EQ(t.errors, 0) << t.output;
    EXPECT_EQ(find_symbol("c")->data.var.offset, 0);
    EXPECT_EQ(find_symbol("b")->data.var.offset, 4);
    EXPECT_EQ(find_symbol("a")->data.var.offset, 6);
}

// The kind is one of the CNST_ codes, compared with the type stored in the enumerator A.
struct EnumCase {
    const char* source;
    int kind;
};

// The kind is the smallest that holds the whole range, with signed preferred where both fit. 1 to
// 100 fits signed 8 bits and 200 needs unsigned 8. -1 together with 200 fits neither and moves to
// signed 16. 0x9000 is 36864, above 32767, and needs unsigned 16. -200 lies below -128 and needs
// signed 16. In the third case A itself is only -1, so its kind reflects B as well.
TEST(Layout, EnumerationKindsFollowTheirRange) {
    const EnumCase cases[] = {
        {"enum e { A = 1, B = 100 };", CNST_S8},
        {"enum e { A = 200 };", CNST_U8},
        {"enum e { A = -1, B = 200 };", CNST_S16},
        {"enum e { A = 0x9000 };", CNST_U16},
        {"enum e { A = -200 };", CNST_S16},
    };
    for (const EnumCase& c : cases) {
        Translation t = translate(c.source, false);
        ASSERT_EQ(t.errors, 0) << c.source << t.output;
        symbol* a = sym_lookup_sym("A", 0);
        ASSERT_NE(a, nullptr) << c.source;
        EXPECT_EQ(a->enum_value.type, c.kind) << c.source;
    }
}

// The bytes are the full image of the object in address order, including the cleared ones, written
// as values from 0 to 255.
struct ImageCase {
    const char* source;
    const char* name;
    std::vector<int> bytes;
};

// Values are stored low byte first. A value too wide for its element keeps its low bits: 300 in a
// char gives 0x2C, and 9 in a 3-bit field gives 1. Bit-fields fill a byte from the low end, so 1
// and 2 in two 4-bit fields make 0x21. A union is initialised through its first member and cleared
// up to its full size. A short long takes 3 bytes. In {{1, 2}, 3} the 3 opens the second row,
// whose other element is cleared.
TEST(StaticData, ByteImages) {
    const ImageCase cases[] = {
        {"int a[4] = {1, 2};", "a", {1, 0, 2, 0, 0, 0, 0, 0}},
        {"char s[6] = \"abc\";", "s", {'a', 'b', 'c', 0, 0, 0}},
        {"char s[] = {\"ab\"};", "s", {'a', 'b', 0}},
        {"struct b { char x:3; char y:6; } v = {9, 63};", "v", {1, 63}},
        {"struct b { char x:4; char y:4; } v = {1, 2};", "v", {0x21}},
        {"union u { char c; long l; } v = {7};", "v", {7, 0, 0, 0}},
        {"long l = 0x12345678;", "l", {0x78, 0x56, 0x34, 0x12}},
        {"float f = 1.0;", "f", {0x00, 0x00, 0x80, 0x3F}},
        {"int x = {5};", "x", {5, 0}},
        {"int a[] = {1, 2, 3};", "a", {1, 0, 2, 0, 3, 0}},
        // Tables of written constants, converted to each element's kind,
        // beside elements that are no plain constant.
        {"signed char a[4] = {-1, 255, 300, 'x'};", "a", {0xFF, 0xFF, 0x2C, 'x'}},
        {"long a[3] = {-2, 65536, 1 + 1};", "a", {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0, 2, 0, 0, 0}},
        {"short long a[2] = {-1, 0x123456};", "a", {0xFF, 0xFF, 0xFF, 0x56, 0x34, 0x12}},
        {"int a[4] = {1, {2}, 3.0, -4};", "a", {1, 0, 2, 0, 3, 0, 0xFC, 0xFF}},
        {"float a[2] = {1, -2};", "a", {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"unsigned char a[2][2] = {{1, 2}, 3};", "a", {1, 2, 3, 0}},
        {"struct p { char c; int i; } a[2] = {1, 2, {3, -1}};", "a", {1, 2, 0, 3, 0xFF, 0xFF}},
        // A bit-field of width 0 occupies no bits and has no byte.
        {"struct s { char a; unsigned : 0; char b; } v = {1, 2};", "v", {1, 2}},
        {"struct s { char a; unsigned : 0; char b; } v = {1};", "v", {1, 0}},
        {"struct s { unsigned : 0; char a, b; } v = {6, 7};", "v", {6, 7}},
        {"struct s { char a; unsigned : 0; unsigned : 0; char b; unsigned : 3; char c : 2; int d; } v = "
         "{13, 14, 2, -300};",
         "v", {13, 14, 0x10, 0xD4, 0xFE}},
    };
    // The longest case shows how the parts combine. 13 and 14 fill a and b, and the zero-width
    // fields between them add nothing. The unnamed 3-bit field takes no value from the list, so 2
    // goes to c, shifted up by 3 to give 0x10. -300 is 0xFED4, stored as 0xD4, 0xFE.
    for (const ImageCase& c : cases) {
        Translation t = translate(c.source, false);
        ASSERT_EQ(t.errors, 0) << c.source << t.output;
        EXPECT_EQ(bytes_of(find_symbol(c.name)), c.bytes) << c.source;
    }
}

// The cleared part of an object is one record however long it is.
TEST(StaticData, ClearedTailIsOneRecord) {
    // The number of initializer records is checked apart from the number of bytes they stand for.
    struct Case {
        const char* source;
        size_t records;
        size_t bytes;
    };
    // One value and a fill of 999 make 2 records for 1000 bytes. The string gives a record for
    // each of its 2 characters, and its terminator joins the fill of 98, which makes 3. The
    // structure has 1 byte of value and 800 cleared, 801 in all.
    const Case cases[] = {
        {"unsigned char a[1000] = {1};", 2, 1000},
        {"unsigned char a[100] = \"ab\";", 3, 100},
        {"struct s { char c; int big[400]; } a = {1};", 2, 801},
    };
    for (const Case& c : cases) {
        Translation t = translate(c.source, false);
        ASSERT_EQ(t.errors, 0) << c.source << t.output;
        const symbol* a = find_symbol("a");
        size_t records = 0;
        for (const initializer_item* i = a->data.var.init; i != nullptr; i = i->next) ++records;
        EXPECT_EQ(records, c.records) << c.source;
        std::vector<int> bytes = bytes_of(a);
        EXPECT_EQ(bytes.size(), c.bytes) << c.source;
    }
}

// An object larger than the device's data memory (or program memory, for
// one in rom) is refused where it is declared, without laying out its
// initializer; sizes are counted without 32-bit wrap-around.
TEST(StaticData, ObjectsThatCannotFitTheDeviceAreRefused) {
    // The generic flag selects the limit on data memory: 3968 bytes when it is off, 4096 when it
    // is on.
    struct Case {
        bool generic;
        const char* source;
        const char* message;  // null: no error
    };
    // 0x40000000 longs of 4 bytes come to 4294967296, which is 2 to the 32nd and would wrap to 0
    // in 32 bits. The check also covers extern declarations and locals. Objects of exactly 3968,
    // 65536 and 4096 bytes are accepted, so the limits are inclusive. The parameter of type big is
    // accepted because an array parameter is really a pointer.
    const Case cases[] = {
        {false, "unsigned char a[0x7FFFFFFF] = \"x\";",
         "[1517] 'a' is too large for the device: 2147483647 bytes of data memory, which holds 3968\n"},
        {false, "unsigned char a[16777216];",
         "[1517] 'a' is too large for the device: 16777216 bytes of data memory, which holds 3968\n"},
        {false, "long a[0x40000000];",
         "[1517] 'a' is too large for the device: 4294967296 bytes of data memory, which holds 3968\n"},
        {false, "rom unsigned char a[70000];",
         "[1517] 'a' is too large for the device: 70000 bytes of program memory, which holds 65536\n"},
        {false, "extern unsigned char a[4000];",
         "[1517] 'a' is too large for the device: 4000 bytes of data memory, which holds 3968\n"},
        {false, "void f(void) { unsigned char a[4000]; }",
         "[1517] 'a' is too large for the device: 4000 bytes of data memory, which holds 3968\n"},
        {false, "struct s { char c[1000]; } a[4];",
         "[1517] 'a' is too large for the device: 4000 bytes of data memory, which holds 3968\n"},
        {true, "unsigned char a[4097];",
         "[1517] 'a' is too large for the device: 4097 bytes of data memory, which holds 4096\n"},
        {false, "unsigned char a[3968]; rom unsigned char b[65536] = {1};", nullptr},
        {false, "typedef unsigned char big[100000]; void f(big p) {}", nullptr},
        {true, "unsigned char a[4096];", nullptr},
    };
    // The tests' device (the default one): 3968 bytes of data memory and
    // 65536 of program memory.
    const DvsProc device = DVSPROC_DEFAULT_EXTENDED;
    for (const Case& c : cases) {
        // The processor and the generic flag are globals that translate() does not set, so each
        // case chooses them first. They are put back straight after the call, so the next case and
        // later tests do not inherit this one's setting.
        SetProcessor(device);
        generic_processor_flag = c.generic ? 1 : 0;
        Translation t = translate(c.source, false);
        generic_processor_flag = 1;
        SetProcessor(DVSPROC_DEFAULT_EXTENDED);
        if (c.message == nullptr) {
            EXPECT_EQ(t.errors, 0) << c.source << t.output;
        } else {
            EXPECT_NE(t.output.find(c.message), std::string::npos) << c.source << t.output;
        }
    }
    // Sized by its initializer: refused once the count is known.
    std::string list = "unsigned char a[] = {";
    // Builds 4000 elements of one byte, 32 more than the 3968 available. The comma left after the
    // last one is allowed in a C initializer list.
    for (int i = 0; i < 4000; ++i) list += "1,";
    list += "};";
    SetProcessor(device);
    generic_processor_flag = 0;
    Translation t = translate(list, false);
    generic_processor_flag = 1;
    SetProcessor(DVSPROC_DEFAULT_EXTENDED);
    EXPECT_NE(t.output.find("[1517] 'a' is too large for the device: 4000 bytes"), std::string::npos) << t.output;
}

// The initial value of a pointer is stored as one record per byte. Both name the symbol buf and
// carry the same offset of 2, from &buf[2]; byte_index, 0 and then 1, tells which byte of the
// address each one supplies.
TEST(StaticData, AddressesBecomeSymbolBytes) {
    Translation t = translate("char buf[8]; char* p = &buf[2];", false);
    ASSERT_EQ(t.errors, 0) << t.output;
    const symbol* p = find_symbol("p");
    int count = 0;
    for (const initializer_item* i = p->data.var.init; i != nullptr; i = i->next, ++count) {
        // The kind is asserted before the payload is read, because the payload is a symbol only in
        // an address record.
        ASSERT_EQ(i->kind, ADDRESS_INITIALIZER);
        EXPECT_STREQ(i->payload.sym->name, "buf");
        EXPECT_EQ(i->offset, 2);
        EXPECT_EQ(i->byte_index, count);
    }
    // Without this count an empty list would pass, as the loop body would not run at all.
    EXPECT_EQ(count, 2);
}

// The two written values are assigned one by one with 16-bit moves. The other two elements are
// cleared together by I_INITX, so a third I_MOV16 would mean that clearing had been done element
// by element.
TEST(StaticData, AutomaticArrayIsAssignedAndCleared) {
    Translation t = translate("void main(void){ int a[4] = {1, 2}; }");
    ASSERT_EQ(t.errors, 0) << t.output;
    std::string dump = trees(t.output);
    size_t moves = 0;
    for (size_t p = dump.find("I_MOV16\n"); p != std::string::npos; p = dump.find("I_MOV16\n", p + 1)) ++moves;
    EXPECT_EQ(moves, 2u) << dump;
    EXPECT_NE(dump.find("I_INITX"), std::string::npos) << dump;
}

// The run-time clearing of a partly initialised automatic structure covers
// its members left without a value and nothing past them: a bit-field of
// width 0 has no byte.
TEST(StaticData, AutomaticStructureIsClearedToItsEnd) {
    struct Case {
        const char* source;
        const char* fill;
    };
    // In the first case a has a value, leaving b and c: 2 bytes. In the second, b takes 1 byte,
    // the bit-fields share 1 and d takes 2, making 4. In the third, one element of 3 bytes is
    // fully given and two remain, so 6 are cleared.
    const Case cases[] = {
        {"struct z { char a, b; unsigned : 0; char c; }; void main(void){ struct z v = {1}; }",
         "I_INITX(2 bytes)"},
        {"struct w { char a; unsigned : 0; char b; unsigned : 3; char c : 2; int d; };\n"
         "void main(void){ struct w v = {1}; }",
         "I_INITX(4 bytes)"},
        {"struct z { char a, b; unsigned : 0; char c; }; void main(void){ struct z v[3] = {{1, 2, 3}}; }",
         "I_INITX(6 bytes)"},
    };
    for (const Case& c : cases) {
        Translation t = translate(c.source);
        ASSERT_EQ(t.errors, 0) << c.source << t.output;
        std::string dump = trees(t.output);
        // The newline makes the line end right after the byte count, so nothing may follow it in
        // the dump.
        EXPECT_NE(dump.find(std::string(c.fill) + "\n"), std::string::npos) << c.source << "\n" << dump;
    }
}

// The later declarations say less than the earlier ones: a[] has no count and f() no parameters.
// The merged types must keep the count of 10 and the prototype flag, and the call f(1) must
// therefore not bring out 2058, the diagnostic for a call without a prototype.
TEST(Redeclaration, KeepsWhatTheEarlierDeclarationKnew) {
    Translation t = translate("extern int a[10]; extern int a[]; int f(int x); int f(); void main(void){ f(1); }",
                              false);
    EXPECT_EQ(t.errors, 0) << t.output;
    symbol* a = sym_lookup_sym("a", 0);
    EXPECT_EQ(a->data.var.type->data.array.count, 10u);
    symbol* f = sym_lookup_sym("f", 0);
    EXPECT_TRUE(f->data.var.type->data.func.flags & FT_PROTOTYPE);
    EXPECT_EQ(t.output.find("2058"), std::string::npos) << t.output;
}

// Here the information arrives in the other order: f() comes first without parameters, and the
// type recorded for f must take over the parameter list and the prototype flag from the
// definition.
TEST(Redeclaration, DefinitionCompletesAnEarlierNonPrototype) {
    Translation t = translate("int f(); int f(int x){ return x; }", false);
    EXPECT_EQ(t.errors, 0) << t.output;
    symbol* f = sym_lookup_sym("f", 0);
    ASSERT_NE(f->data.var.type->data.func.params, nullptr);
    EXPECT_TRUE(f->data.var.type->data.func.flags & FT_PROTOTYPE);
}

}  // namespace
