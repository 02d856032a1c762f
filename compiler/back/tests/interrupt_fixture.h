// A high-priority interrupt function `isr` with a global `g` and a plain
// function `f`, and the context save processing run over a body of code:
// the fixture both builds' interrupt tests share.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "back_test_util.h"
#include "compiler/back/driver_view.h"

class InterruptFixture : public BackTest {
protected:
    // `multiBank` is the stack kind process() assumes unless told otherwise.
    explicit InterruptFixture(int32_t multiBank) : multiBank_(multiBank) {}

    void SetUp() override {
        BackTest::SetUp();
        isr_ = function("isr", 0);
        info_.function = isr_;
        info_.high_priority = 1;
        isr_->interrupt = &info_;
        g_ = var("g");
        f_ = function("f", 0);
    }
    void TearDown() override {
        for (save_item* it = info_.save_list; it;) {
            save_item* next = it->next;
            // The sections the save adds itself.
            if (it->kind == SAVE_SECTION &&
                (std::strcmp(it->sym->name, "..tmpdata") == 0 || std::strcmp(it->sym->name, ".MATH_DATA") == 0))
                std::free(it);
            it = next;
        }
        memory_model = 0;
        BackTest::TearDown();
    }
    ocode* ins(inst* i) { return objInst(i, 4, "t.c"); }
    ocode* clear_global() { return ins(i18_CLRF(g_, 0, 0)); }
    ocode* call(symbol* target) { return objAppend(ins(i18_CALL(target, 0, 0)), ins(i18_CALL2(target, 0, 0))); }
    // The whole function with a frame of n bytes; `out` receives what the
    // processing printed.
    Lines process(ocode* body, int32_t n = 0, int32_t multi_bank = -1, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        ocode* code = keep(s_process_interrupt(&info_, n, multi_bank < 0 ? multiBank_ : multi_bank, body, 2, "t.c",
                                               8, "t.c"));
        std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return text(code);
    }
    static bool has(const Lines& l, const std::string& line) {
        return std::find(l.begin(), l.end(), line) != l.end();
    }

    int32_t multiBank_;
    interrupt_info info_{};
    symbol* isr_ = nullptr;
    symbol* g_ = nullptr;
    symbol* f_ = nullptr;
};
