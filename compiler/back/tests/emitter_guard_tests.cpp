// The object writer's last check, built into both compilers: a word that is
// no instruction of the build's core (in the non-extended build an
// extended-only instruction or an operand indexed from FSR2) ends the
// compilation with an internal error naming the function, and no object
// file is written. The faulty code is put into a hand-built function, as a
// slip of a rule action would leave it.
#include <filesystem>
#include <ostream>
#include <string>

#include "emit_test_util.h"
#include "compiler/front/mode.h"

namespace fs = std::filesystem;

namespace {

class EmitterGuard : public EmitUnitTest {
protected:
    void SetUp() override {
        EmitUnitTest::SetUp();
        prepare("guard_");
    }
    void TearDown() override {
        if (code_) objFree(code_->code);
        EmitUnitTest::TearDown();
    }

    // A unit whose function `work` stores W into a variable and then runs
    // `odd`, on line 5.
    void unitWith(inst* odd) {
        sym_enter_file(src_.c_str(), 0, src_.c_str(), 0);
        symbol* v = var("v");
        code_ = sym_get_default_code_section();
        symbol* fn = function("work", 0);
        fn->flags = SYM_FUNCTION_DEFINED;
        sym_begin_function(fn, 3, src_.c_str());
        sym_end_function(fn, 7, src_.c_str());
        ocode* l = objBeginFunct(fn, 3, src_.c_str());
        l = objAppend(l, objInst(i18_MOVWF(v, 0, 0), 4, src_.c_str()));
        l = objAppend(l, objInst(odd, 5, src_.c_str()));
        l = objAppend(l, objInst(i18_RETURN(0), 6, src_.c_str()));
        l = objAppend(l, objEndFunct(fn, 7, src_.c_str()));
        code_->code = l;
    }

    section* code_ = nullptr;
};

struct OddCase {
    const char* name;
    inst* (*make)();
    const char* report;  // what the non-extended build says of it
};
void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

const OddCase kOdd[] = {
    {"Subfsr", [] { return i18_SUBFSR(0, 3); }, "an extended-only instruction: subfsr 0, 3 \\(word 0xE903\\)"},
    {"IndexedOperand", [] { return i18_MOVWF_idx(5); }, "an operand indexed from FSR2: movwf 5, 0"},
};

class EmitterGuardOdd : public EmitterGuard, public ::testing::WithParamInterface<OddCase> {};

// In the non-extended build both kinds are refused; the extended build
// writes them, since its core has them.
TEST_P(EmitterGuardOdd, IsAnInternalErrorOnlyOutsideItsMode) {
    const OddCase& c = GetParam();
    if (compiler_extended_mode) {
        unitWith(c.make());
        emit_write_object_file(obj_.c_str());
        EXPECT_EQ(get_error_count(), 0);
        EXPECT_TRUE(fs::exists(obj_));
        return;
    }
    EXPECT_DEATH(
        {
            unitWith(c.make());
            emit_write_object_file(obj_.c_str());
        },
        std::string("function 'work' \\(line 5 of .*t\\.c\\) holds ") + c.report);
    EXPECT_FALSE(fs::exists(obj_));
}

INSTANTIATE_TEST_SUITE_P(Instructions, EmitterGuardOdd, ::testing::ValuesIn(kOdd),
                         [](const ::testing::TestParamInfo<OddCase>& i) { return i.param.name; });

// The same function without the odd instruction is written.
TEST_F(EmitterGuard, StandardInstructionsAreWritten) {
    unitWith(i18_MOVLW(3));
    emit_write_object_file(obj_.c_str());
    EXPECT_EQ(get_error_count(), 0);
    EXPECT_TRUE(fs::exists(obj_));
}

}  // namespace
