// Records that the translation layer makes and the selector and the back end
// read: a unit is translated in process and its records are handed on as the
// compiler hands them, so a field the two sides see differently shows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/back/driver_view.h"
#include "compiler/back/tests/back_test_util.h"
#include "compiler/front/phases.h"
#include "compiler/front/tests/front_test_util.h"
#include "compiler/front/trnlayer.h"
#include "pcodell_access.h"
#include "statement_loop.h"

namespace {

// Translates small C units in process and checks the records that result, both through the
// accessors and hooks of the selector and through the code the back end builds from them. Each
// test calls translate first, which leaves the statement list, the captured output and the error
// count in the fixture. Tests then require a zero error count before they read trees or symbols.
// The fixture owns the statement list, and a later translate or the teardown frees it.
class FrontRecordsTest : public BackTest {
protected:
    void TearDown() override {
        // The list is released while the base fixture is still set up, and the pointer is cleared
        // so that nothing can free it twice.
        if (statements_) stmtFreeList(statements_);
        statements_ = nullptr;
        BackTest::TearDown();
    }

    // Translates a unit as the compiler does after preprocessing; the
    // translation also starts the back end and wires the selector's hooks.
    void translate(const std::string& text) {
        fronttest::SourceFile source(text);
        // A test may translate many units in a row, so the previous list goes before the symbol
        // table is reset. Pointers obtained from switches() dangle from here on.
        if (statements_) stmtFreeList(statements_);
        statements_ = nullptr;
        symtbl_reset();
        sym_object_file_name = "t.o";
        testing::internal::CaptureStdout();
        fronttest::start_scanning(source);
        error_level = 3;
        try {
            // Translation runs only on a unit that parsed without errors. After a failed parse or
            // a compile_abort the list stays null, and switches() then returns an empty vector.
            if (yyparse() == 0 && get_error_count() == 0) {
                pcodehl* tree = hl_get_ast();
                statements_ = trnTranslateAST(tree);
                hl_free_ast(tree);
            }
        } catch (const compile_abort&) {
        }
        // Reached on the abort path too, because the exception is swallowed above. GoogleTest
        // allows one stdout capture at a time, so one left open would break the next translate.
        output_ = testing::internal::GetCapturedStdout();
        errors_ = get_error_count();
    }

    // The switch statements' trees, in source order.
    std::vector<const pcodell_t*> switches() const {
        std::vector<const pcodell_t*> found;
        // The test relies on the switch opcodes being contiguous from I_SWITCH8 to I_SWITCH32.
        // Statements without a tree are passed over.
        for (const stmt_node* s = statements_; s; s = s->next)
            if (s->tree && s->tree->opcode >= I_SWITCH8 && s->tree->opcode <= I_SWITCH32) found.push_back(s->tree);
        return found;
    }

    stmt_node* statements_ = nullptr;
    std::string output_;
    int errors_ = 0;
};

TEST_F(FrontRecordsTest, SwitchCaseCountReachesTheCostFunctions) {
    struct Case {
        const char* body;
        bool one_case;
    };
    // Only case labels count: one case plus a default is still a single case, while an empty body
    // or a lone default is not. The rows on i use 300, which does not fit in a byte, so the count
    // is also checked for a wider switch.
    const Case cases[] = {
        {"switch (c) { }", false},
        {"switch (c) { default: c = 1; }", false},
        {"switch (c) { case 3: c = 1; }", true},
        {"switch (c) { case 3: c = 1; default: c = 2; }", true},
        {"switch (c) { case 3: case 4: c = 1; }", false},
        {"switch (i) { case 300: i = 1; }", true},
        {"switch (i) { case 300: i = 1; break; case 301: i = 2; }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        translate(std::string("unsigned char c; int i; void f(void) { ") + c.body + " }");
        ASSERT_EQ(errors_, 0) << output_;
        std::vector<const pcodell_t*> found = switches();
        // Stops the test before found[0] is read from an empty vector.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(sel::NodeAccess<pcodell_t>::one_case(found[0]), c.one_case);
    }
}

// The outer switch has two cases and the inner one has one. If the inner list replaced the outer,
// the first check would fail; if the inner inherited the outer's cases, the second would.
TEST_F(FrontRecordsTest, NestedSwitchesKeepTheirOwnCaseLists) {
    translate("unsigned char c, d; void f(void) { switch (c) { case 1: case 2: switch (d) { case 5: d = 0; } } }");
    ASSERT_EQ(errors_, 0) << output_;
    std::vector<const pcodell_t*> found = switches();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(sel::NodeAccess<pcodell_t>::one_case(found[0]));
    EXPECT_TRUE(sel::NodeAccess<pcodell_t>::one_case(found[1]));
}

// The interrupt record as the pragma and the translation layer fill it, read
// by the context save: each pragma shows in the code it leads to.
TEST_F(FrontRecordsTest, InterruptPragmaReachesTheContextSave) {
    // A null message means the printed output is not checked for that row, not that it must be
    // empty.
    struct Case {
        const char* pragma;
        bool multiply;  // the body multiplies, so it changes PROD
        Lines present;
        Lines absent;
        const char* message;
    };
    // On PIC18, retfie 1 restores WREG, STATUS and BSR from the shadow registers, so the first row
    // expects no movff STATUS. The interruptlow rows return with retfie 0 and push those registers
    // in software, unless nosave names them. As x is a two-byte int, saving it takes a move for x
    // and another for x + 1.
    const Case cases[] = {
        {"interrupt isr save=x",
         false,
         {"movff x", "movff x + 1", "word2 x + 1", "word2 x", "retfie 1"},
         {"movff STATUS", "movff FSR0L"},
         nullptr},
        {"interruptlow isr save=x",
         false,
         {"movff STATUS", "movff BSR", "movwf PREINC1, 0", "movff x", "movff x + 1", "retfie 0"},
         {},
         nullptr},
        {"interrupt isr save=section(\"mydata\")",
         false,
         {"movff FSR0L", "movlw .mydata", "word2 INDF0"},
         {"movff x"},
         nullptr},
        {"interrupt isr save=PROD", false, {"movff PRODL", "word2 PRODL + 1"}, {}, "[2074]"},
        {"interrupt isr save=FSR2", false, {"movff FSR2L", "word2 FSR2L + 1"}, {}, "[2074]"},
        {"interrupt isr save=__RETVAL0", false, {"movff __RETVAL0 + 3"}, {"movff FSR0L"}, "[2074]"},
        {"interrupt isr save=section(\"MATH_DATA\")", false, {"movff __RETVAL0 + 3", "movff FSR0L"}, {}, "[2074]"},
        {"interrupt isr save=TABLAT", false, {"movff TABLAT"}, {"movff PRODL"}, "[2074]"},
        {"interrupt isr save=PCLATH", false, {"movff PCLATH"}, {"movff TABLAT"}, "[2074]"},
        {"interrupt isr", true, {"movff PRODL", "word2 PRODL + 1"}, {}, nullptr},
        {"interrupt isr nosave=PROD", true, {}, {"movff PRODL"}, "[2075]"},
        {"interruptlow isr nosave=STATUS", false, {"movff BSR", "movwf PREINC1, 0"}, {"movff STATUS"}, "[3003]"},
        {"interruptlow isr nosave=WREG,BSR", false, {"movff STATUS"}, {"movff BSR", "movwf PREINC1, 0"}, "[3003]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pragma);
        translate(std::string("unsigned int x; unsigned char g;\n#pragma ") + c.pragma + "\nvoid isr(void) { }\n");
        ASSERT_EQ(errors_, 0) << output_;
        symbol* isr = sym_lookup_sym("isr", 0);
        symbol* g = sym_lookup_sym("g", 0);
        ASSERT_NE(isr, nullptr);
        ASSERT_NE(isr->interrupt, nullptr);
        // The translated isr is empty, so the body is supplied here as one instruction. MULWF
        // writes PROD, which makes the save depend on what the body changes; with nosave=PROD the
        // same body must produce no save.
        inst* body_inst = c.multiply ? i18_MULWF(g, 0) : i18_CLRF(g, 0, 0);
        // The context save can print messages of its own after translate has closed its capture,
        // so they are collected separately and both outputs are searched below.
        testing::internal::CaptureStdout();
        ocode* code = keep(s_process_interrupt(isr->interrupt, 0, 1, objInst(body_inst, 3, "t.c"), 3, "t.c", 3, "t.c"));
        std::string printed = testing::internal::GetCapturedStdout();
        Lines l = text(code);
        // Compares whole lines, so "movff x" is not satisfied by "movff x + 1".
        auto has = [&](const std::string& line) { return std::find(l.begin(), l.end(), line) != l.end(); };
        for (const std::string& line : c.present) EXPECT_TRUE(has(line)) << line;
        for (const std::string& line : c.absent) EXPECT_FALSE(has(line)) << line;
        if (c.message) {
            EXPECT_NE((output_ + printed).find(c.message), std::string::npos) << output_ << printed;
        }
    }
}

TEST_F(FrontRecordsTest, InterruptTemporariesSectionReachesTheStatementLoop) {
    translate("#pragma interrupt isr isr_scratch\nvoid isr(void) { }\n#pragma interrupt hi\nvoid hi(void) { }\n");
    ASSERT_EQ(errors_, 0) << output_;
    symbol* isr = sym_lookup_sym("isr", 0);
    symbol* hi = sym_lookup_sym("hi", 0);
    // The hooks are wired by the translation above, so this must come after translate.
    ASSERT_TRUE(sel::loopHooks.isInterrupt(isr));
    EXPECT_STREQ(sel::loopHooks.interruptTmpdataName(isr), "isr_scratch");
    EXPECT_STREQ(sel::loopHooks.interruptTmpdataName(hi), "hi_tmp");
}

}  // namespace
