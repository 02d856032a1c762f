// Shared fixture of the tests that write an object file: the back-end unit
// of BackTest for the first Q8X processor, with a fresh folder of the
// test's own for the source name the unit records and the object written.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "back_test_util.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/emitter.h"

class EmitUnitTest : public BackTest {
protected:
    // `prefix` names the folder, so that the test programs that share the
    // system's temporary folder keep apart.
    void prepare(const char* prefix) {
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        SetProcessor(DVSPROC_FIRST_Q8X);
        generic_processor_flag = 0;
        emit_assembly_flag = 0;
        dir_ = std::filesystem::temp_directory_path() /
               (std::string(prefix) + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        src_ = (dir_ / "t.c").string();
        obj_ = (dir_ / "t.o").string();
    }
    void TearDown() override {
        generic_processor_flag = 1;
        emit_assembly_flag = 0;
        std::filesystem::remove_all(dir_);
        BackTest::TearDown();
    }

    std::filesystem::path dir_;
    std::string src_, obj_;
};
