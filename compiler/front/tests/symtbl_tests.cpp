/*
 * Calls the symbol table, type and constant functions directly, without scanning or parsing any
 * source. The fixture resets the global tables and the error count and opens a module before each
 * test, so the numbers in made-up names and the counts start from zero. Tests then open and close
 * functions, blocks and prototypes in nested pairs and look at the results through lookups and
 * through master_symbol_list, the ordered record of the unit. The tests of types and constants at
 * the end need no module and use no fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/front/diagnostics.h"
#include "compiler/front/front_support.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trn18.h"
#include "platform/path.h"

namespace {

// A fresh unit with main.o as its object file.
class SymbolTable : public testing::Test {
protected:
    // The object file name has to be set before sym_begin_module, which builds the names of the
    // default sections from it: build/main.o gives .udata_main.o, without the directory.
    void SetUp() override {
        symtbl_reset();
        diagnostics_reset();
        sym_object_file_name = "build/main.o";
        testing::internal::CaptureStdout();
        sym_begin_module();
    }
    // Ends the capture that SetUp began, so a test that ends it early must start another.
    void TearDown() override { output_ = testing::internal::GetCapturedStdout(); }

    // The master list as "kind:name" entries.
    static std::vector<std::string> master() {
        std::vector<std::string> out;
        // The list holds symbol pointers, so each element is the address of a pointer and is
        // dereferenced once. The order is that of recording, which is what the tests compare.
        for (void* e = list_first(master_symbol_list); e != nullptr; e = list_next(e)) {
            const symbol* s = *static_cast<symbol**>(e);
            out.push_back(std::to_string(s->kind) + ":" + s->name);
        }
        return out;
    }

    // Makes a 16-bit signed variable and declares it in the scope that is open at the time. The
    // line and file matter as well, since a change of file is recorded in the master list.
    static symbol* declare(const char* name, int32_t sclass, int32_t line = 1, const char* file = "t.c") {
        symbol* s = sym_create_symbol(name, ll_get_constant_type(CNST_S16), EXTERNAL_LINKAGE, sclass);
        sym_declare_symbol(s, 0, line, file);
        return s;
    }

    std::string output_;
};

TEST_F(SymbolTable, DefaultSections) {
    EXPECT_EQ(master(), (std::vector<std::string>{"7:.tmpdata", "7:.udata_main.o", "7:.idata_main.o",
                                                  "7:.romdata_main.o", "7:.code_main.o"}));
    const section* code = sym_get_default_code_section();
    EXPECT_STREQ(code->name, ".code_main.o");
    EXPECT_EQ(code->kind, SCN_CODE);
    // Unlike the master list, section_set holds the sections themselves, so the element is cast
    // without a second dereference.
    const section* tmp = static_cast<section*>(list_first(section_set));
    EXPECT_EQ(tmp->attributes, SCN_OVERLAY);
    char* udata = sym_get_current_udata_scn_name();
    EXPECT_STREQ(udata, ".udata_main.o");
    // The name getters return heap text that belongs to the caller.
    front_free(udata);
}

TEST_F(SymbolTable, SectionAttributesKeepTheirDefinition) {
    sym_enter_section(SCN_UDATA, "mydata", 0, 0, 0, 0, 0);
    size_t before = master_symbol_list->count;
    sym_enter_section(SCN_UDATA, "mydata", 1, 0, 0, 0, 0);
    EXPECT_EQ(get_error_count(), 1);  // 1053
    EXPECT_EQ(master_symbol_list->count, before + 1);  // every data switch is recorded
    // The name already belongs to an uninitialized data section. The clash is reported, but the
    // entry refers to that section with its first kind, and the section still becomes the current
    // one for initialized data.
    symbol* entry = sym_enter_section(SCN_IDATA, "mydata", 0, 0, 0, 0, 0);
    EXPECT_EQ(get_error_count(), 2);  // 1054
    EXPECT_EQ(entry->data.var.section->kind, SCN_UDATA);
    char* idata = sym_get_current_idata_scn_name();
    EXPECT_STREQ(idata, "mydata");
    front_free(idata);
    // Three conflicts in one call give three messages, taking the count from 2 to 5.
    sym_enter_section(SCN_UDATA, "mydata", 0, 1, 1, 1, 0x100);
    EXPECT_EQ(get_error_count(), 5);  // 1050, 1055, 1052
}

// Going back to a code section returns its first entry and records nothing, whereas every switch
// of a data section adds an entry. A null name selects the default section.
TEST_F(SymbolTable, ReenteringACodeSectionAddsNothing) {
    symbol* first = sym_enter_section(SCN_CODE, "mycode", 0, 0, 0, 0, 0);
    sym_enter_section(SCN_CODE, nullptr, 0, 0, 0, 0, 0);
    size_t before = master_symbol_list->count;
    EXPECT_EQ(sym_enter_section(SCN_CODE, "mycode", 0, 0, 0, 0, 0), first);
    EXPECT_EQ(master_symbol_list->count, before);
    EXPECT_EQ(sym_enter_section(SCN_CODE, nullptr, 0, 0, 0, 0, 0), sym_get_default_code_section()->first_entry);
}

TEST_F(SymbolTable, FileChangesAreMarked) {
    sym_enter_file("t.c", 1, "t.c", 0);
    declare("a", STATIC, 1, "t.c");
    declare("b", STATIC, 3, "inc.h");
    declare("c", STATIC, 5, "t.c");
    declare("e", EXTERN, 6, "t.c");
    auto m = master();
    // The symbol a needs no file mark because sym_enter_file has already recorded t.c. The move to
    // inc.h and the return to t.c each put a mark with the full path before the symbol. The extern
    // e leaves no entry at all.
    std::vector<std::string> tail(m.end() - 6, m.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"4:t.c", "1:a", "4:" + platform::fullPath("inc.h"), "1:b",
                                              "4:" + platform::fullPath("t.c"), "1:c"}));
}

// The second argument of sym_lookup_sym picks the scopes: 0 searches from the innermost outwards,
// 1 only the current one, 2 only file scope. That is why y, declared one block further out, is
// found by 0 alone.
TEST_F(SymbolTable, LookupModes) {
    symbol* file_x = sym_create_symbol("x", ll_get_constant_type(CNST_S16), EXTERNAL_LINKAGE, STATIC);
    sym_declare_symbol(file_x, 1, 1, "t.c");
    // A zeroed symbol with just a name is enough here; beginning and ending the function fill in
    // its begin_entry and end_entry.
    symbol fn{};
    fn.name = const_cast<char*>("f");
    sym_begin_function(&fn, 2, "t.c");
    symbol* param = declare("p", AUTO);
    sym_begin_block(3, "t.c");  // the body shares the parameters' scope
    EXPECT_EQ(sym_lookup_sym("p", 1), param);
    symbol* y = declare("y", AUTO);
    sym_begin_block(4, "t.c");
    // Parameters and body share level 1, so the block nested in the body is level 2.
    EXPECT_EQ(sym_get_nesting_level(), 2);
    EXPECT_EQ(sym_lookup_sym("x", 2), file_x);
    EXPECT_EQ(sym_lookup_sym("y", 2), nullptr);
    EXPECT_EQ(sym_lookup_sym("y", 0), y);
    EXPECT_EQ(sym_lookup_sym("y", 1), nullptr);
    symbol* inner_x = declare("x", AUTO);
    EXPECT_EQ(sym_lookup_sym("x", 0), inner_x);
    EXPECT_EQ(inner_x->nesting_level, 2);
    sym_end_block(5, "t.c");
    // Closing the block drops the inner x, and the same lookup finds the file-scope one again.
    EXPECT_EQ(sym_lookup_sym("x", 0), file_x);
    sym_end_block(6, "t.c");
    sym_end_function(&fn, 6, "t.c");
    EXPECT_EQ(sym_get_nesting_level(), 0);
    EXPECT_EQ(fn.begin_entry->kind, FUNCTION_BEGIN);
    EXPECT_EQ(fn.end_entry->kind, FUNCTION_END);
}

// Scopes of few and of many names (their tables grow as names come) find
// each of them and no other, a name declared twice in one scope finds the
// newer symbol, and none of a closed scope's names shows through the next.
TEST_F(SymbolTable, ScopesOfManyNamesAndScopesOpenedAgain) {
    for (int count : {1, 5, 9, 64, 300}) {
        SCOPED_TRACE(count);
        sym_begin_prototype();
        std::vector<symbol*> declared;
        for (int i = 0; i < count; ++i) declared.push_back(declare(("v" + std::to_string(i)).c_str(), AUTO));
        for (int i = 0; i < count; ++i) EXPECT_EQ(sym_lookup_sym(("v" + std::to_string(i)).c_str(), 1), declared[i]);
        // The first name past those declared must not be found, however full the table is.
        EXPECT_EQ(sym_lookup_sym(("v" + std::to_string(count)).c_str(), 1), nullptr);
        symbol* again = declare("v0", AUTO);
        EXPECT_EQ(sym_lookup_sym("v0", 1), again);
        sym_end_prototype();
        // A new scope at the same depth must start empty; names left in a table that is used again
        // would show up in the loop below.
        sym_begin_prototype();
        for (int i = 0; i < count; ++i) EXPECT_EQ(sym_lookup_sym(("v" + std::to_string(i)).c_str(), 1), nullptr);
        symbol* fresh = declare("v1", AUTO);
        EXPECT_EQ(sym_lookup_sym("v1", 1), fresh);
        EXPECT_EQ(sym_lookup_sym("v0", 1), nullptr);
        sym_end_prototype();
    }
}

TEST_F(SymbolTable, AutoInProgramMemoryMovesToRam) {
    type* t = ll_get_constant_type(CNST_S8);
    t->location = ROM_LOC;
    t->range = NEAR_RANGE;
    symbol* s = sym_create_symbol("r", t, NO_LINKAGE, AUTO);
    // The error does not stop the symbol from being made: its type is changed to far RAM, so later
    // code never sees an automatic variable in program memory.
    EXPECT_EQ(get_error_count(), 1);  // 1174
    EXPECT_EQ(s->data.var.type->location, RAM_LOC);
    EXPECT_EQ(s->data.var.type->range, FAR_RANGE);
}

// Each sort of name has a counter of its own, so the first label, string and config symbol are
// numbered 0 although two temporaries came before them.
TEST_F(SymbolTable, CompilerMadeNames) {
    symbol* t0 = sym_temp_symbol(0);
    symbol* t1 = sym_temp_symbol(4);
    EXPECT_STREQ(t0->name, "__tmp_0");
    EXPECT_STREQ(t1->name, "__tmp_1");
    EXPECT_EQ(t1->is_temp, 1);
    EXPECT_EQ(ll_sizeof_type(t1->data.var.type), 4);
    EXPECT_STREQ(sym_temp_label(1, "t.c")->name, "__tmplbl_0");
    symbol* str = sym_string_symbol(3);
    EXPECT_STREQ(str->name, "__string_0");
    // The array has one element more than the length asked for, 4 for 3.
    EXPECT_EQ(str->data.var.type->data.array.count, 4u);
    EXPECT_EQ(str->data.var.type->location, ROM_LOC);
    EXPECT_STREQ(sym_config_symbol()->name, "__config_0");
    char* act = sym_make_act_rec_scn_name("f");
    // This name keeps the directory of the object file, unlike the default sections.
    EXPECT_STREQ(act, "build/main.o:f");
    front_free(act);
}

// "__tag_0" is seven characters and a NUL, which just fills the buffer, and the returned size
// counts the NUL. The loop uses up the numbers 1 to 9, so the next name, "__tag_10", needs nine
// bytes and aborts the compilation.
TEST_F(SymbolTable, FakeTagNameOverflowIsFatal) {
    char buffer[8];
    EXPECT_EQ(sym_get_fake_tag_name(buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "__tag_0");
    for (int i = 1; i < 10; ++i) sym_get_fake_tag_name(buffer, sizeof buffer);
    EXPECT_THROW(sym_get_fake_tag_name(buffer, sizeof buffer), compile_abort);
}

// Tags take the same lookup modes as symbols: within the prototype, 1 does not see the outer tag
// and 0 does.
TEST_F(SymbolTable, TagsAndLabels) {
    tag_entry* s = sym_declare_tag("s", STRUCT_TAG);
    EXPECT_EQ(sym_lookup_tag("s", 1), s);
    sym_begin_prototype();
    EXPECT_EQ(sym_lookup_tag("s", 1), nullptr);
    EXPECT_EQ(sym_lookup_tag("s", 0), s);
    sym_end_prototype();
    symbol* l = sym_create_label("out");
    EXPECT_EQ(sym_lookup_label("out"), l);
    EXPECT_EQ(l->kind, LABEL);
}

TEST_F(SymbolTable, DumpListsTheMasterList) {
    symbol fn{};
    fn.name = const_cast<char*>("f");
    sym_enter_file("t.c", 1, "t.c", 0);
    sym_begin_function(&fn, 2, "t.c");
    sym_begin_block(2, "t.c");
    declare("v", STATIC, 3, "t.c");
    sym_end_block(4, "t.c");
    sym_end_function(&fn, 4, "t.c");
    // Ends the capture from SetUp, so that the next one holds the dump and nothing printed
    // earlier.
    std::string before = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    sym_dump_symtbl();
    std::string dump = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();  // for TearDown
    EXPECT_EQ(dump,
              ".section: .tmpdata\n.section: .udata_main.o\n.section: .idata_main.o\n.section: .romdata_main.o\n"
              ".section: .code_main.o\n.file: t.c\n2: bf\n2: bb\n3: var: v\n4: eb\n4: ef\n");
}

TEST_F(SymbolTable, SectionPragmasBecomeSectionNodes) {
    yyvalue record{};
    record.w[0] = 0;  // section pragma
    record.w[3] = SCN_ROMDATA;
    char name[] = "tables";
    record.w[4] = reinterpret_cast<intptr_t>(name);
    record.w[8] = 1;  // absolute
    record.w[9] = 0x1000;
    pcodell_t* n = ll_pragma(record, 5, "t.c");
    ASSERT_EQ(n->opcode, I_SECTION);
    EXPECT_STREQ(n->data.section->name, "tables");
    EXPECT_EQ(n->data.section->address, 0x1000u);
    EXPECT_EQ(n->data.section->attributes, SCN_ABSOLUTE);
    // Building the node also switches the current section, so data that follows goes to the new
    // one.
    EXPECT_EQ(sym_get_current_romdata_scn(), n->data.section);
    pcodellFreeTree(n);
    // The same words are now copied into the node without being interpreted, so word 9 still holds
    // 0x1000.
    record.w[0] = 1;  // any other pragma is carried whole
    n = ll_pragma(record, 5, "t.c");
    EXPECT_EQ(n->opcode, I_PRAGMA);
    EXPECT_EQ(n->data.pragma[9], 0x1000);
    pcodellFreeTree(n);
}

TEST(Types, Compatibility) {
    type* i = ll_get_constant_type(CNST_S16);
    type* u = ll_get_constant_type(CNST_U16);
    EXPECT_FALSE(are_types_compatible(i, u, 0));
    type* a3 = type_create();
    a3->type = ARRAY_TYPE;
    a3->data.array.count = 3;
    a3->next = type_copy(i);
    type* a4 = type_copy(a3);
    a4->data.array.count = 4;
    // Arrays of 3 and of 4 elements count as compatible, so the bounds are not compared.
    EXPECT_TRUE(are_types_compatible(a3, a4, 0));
    type* f1 = type_create();
    f1->type = FUNCTION_TYPE;
    f1->next = type_copy(i);
    type* f2 = type_copy(f1);
    param_t p{type_copy(i), 0, nullptr, nullptr};
    f2->data.func.params = &p;
    f2->data.func.flags = FT_PROTOTYPE;
    // A function type without a prototype matches one with parameters. Two prototypes must agree,
    // so f3, whose parameter list is empty, does not match f2.
    EXPECT_TRUE(are_types_compatible(f1, f2, 0));
    type* f3 = type_copy(f2);
    f3->data.func.params = nullptr;
    EXPECT_FALSE(are_types_compatible(f2, f3, 0));
    type* ci = type_copy(i);
    ci->qualifiers = TQ_CONST;
    EXPECT_TRUE(are_types_compatible(i, ci, 0));
    // The last argument decides whether qualifiers count: with 0 the const is ignored, with 1 it
    // makes the types differ.
    EXPECT_FALSE(are_types_compatible(i, ci, 1));

    // Two structs of the same members under two tags.
    su_member ma{const_cast<char*>("a"), i, 0, 0, 0, 0, nullptr};
    // Both definitions use the same member, so only the tags s1 and s2 differ, and they do not
    // make the structs incompatible.
    sue_def d1{STRUCT_TAG, 2, {nullptr, &ma, nullptr, nullptr}, {nullptr, nullptr}};
    sue_def d2 = d1;
    tag_entry t1{const_cast<char*>("s1"), STRUCT_TAG, &d1};
    tag_entry t2{const_cast<char*>("s2"), STRUCT_TAG, &d2};
    type s1{};
    s1.type = SUE_TYPE;
    s1.data.sue.tag = &t1;
    type s2 = s1;
    s2.data.sue.tag = &t2;
    EXPECT_TRUE(are_types_compatible(&s1, &s2, 0));
    EXPECT_EQ(type_lookup_su_member(&d1, "a"), &ma);
    EXPECT_EQ(type_lookup_su_member(&d1, "b"), nullptr);
}

TEST(Constants, ReadingConvertingIncrementing) {
    // The type decides how many low bits count and whether the top one is a sign: 0x800000 is
    // negative as a signed 24-bit value and positive as an unsigned one, and 0x1FF as a signed
    // byte is 0xFF, or -1.
    EXPECT_EQ(get_signed_constant_value(make_cnst(CNST_S24, 0x800000)), -8388608);
    EXPECT_EQ(get_signed_constant_value(make_cnst(CNST_U24, 0x800000)), 8388608);
    EXPECT_EQ(get_signed_constant_value(make_cnst(CNST_S8, 0x1FF)), -1);
    // The fraction is dropped and the low byte kept: 300.7 becomes 300, and 300 - 256 is 44.
    cnst f = make_cnst(CNST_FLOAT, float_bits(300.7f));
    do_convert_constant_type(&f, CNST_U8);
    EXPECT_EQ(get_unsigned_constant_value(f), 44u);
    cnst huge = make_cnst(CNST_FLOAT, float_bits(1e30f));
    do_convert_constant_type(&huge, CNST_S32);  // no host trap
    cnst e = make_cnst(CNST_S8, 0);
    // The 128th step goes past 127, the largest signed byte, and changes the type to unsigned
    // instead of wrapping to -128.
    for (int i = 0; i < 128; ++i) const_inc(&e);
    EXPECT_EQ(e.type, CNST_U8);
    EXPECT_EQ(get_unsigned_constant_value(e), 128u);
    const_inc(&e);
    EXPECT_EQ(get_unsigned_constant_value(e), 129u);
    // 0xFFFF is -1 here, so the increment gives 0 and the signed type stays.
    cnst m = make_cnst(CNST_S16, 0xFFFF);
    const_inc(&m);
    EXPECT_EQ(m.type, CNST_S16);
    EXPECT_EQ(get_signed_constant_value(m), 0);
    cnst top = make_cnst(CNST_U32, 0xFFFFFFFFu);
    const_inc(&top);
    EXPECT_EQ(get_unsigned_constant_value(top), 0u);
}

}  // namespace
