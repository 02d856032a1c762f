// Shared fixture of the back-end tests: a fresh unit with the back-end
// symbols declared, symbols of either range, and code lists as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/ocode.h"

class BackTest : public ::testing::Test {
protected:
    void SetUp() override {
        symtbl_reset();
        diagnostics_reset();
        error_level = 3;
        sym_object_file_name = "t.o";
        sym_begin_module();
        genInitSymbols();
    }
    void TearDown() override {
        for (ocode* l : lists_) objFree(l);
        symtbl_reset();
        sym_object_file_name = nullptr;
        diagnostics_reset();
    }

    // A declared char variable in data memory of the given range.
    symbol* var(const char* name, int32_t range = FAR_RANGE, int32_t sclass = STATIC) {
        type* t = type_create();
        t->type = BASIC_TYPE;
        t->data.basic.base = BT_CHAR;
        t->location = RAM_LOC;
        t->range = range;
        symbol* s = sym_create_symbol(name, t, sclass == STATIC ? INTERNAL_LINKAGE : EXTERNAL_LINKAGE, sclass);
        sym_declare_symbol(s, 1, 1, "t.c");
        return s;
    }

    // A function symbol returning a basic type of `ret_size` bytes (0 void,
    // more than 4: an array of that many chars).
    symbol* function(const char* name, int ret_size) {
        type* r = type_create();
        if (ret_size > 4) {
            r->type = ARRAY_TYPE;
            r->data.array.count = static_cast<uint32_t>(ret_size);
            r->next = type_create();
            r->next->type = BASIC_TYPE;
            r->next->data.basic.base = BT_CHAR;
        } else {
            r->type = BASIC_TYPE;
            r->data.basic.base = ret_size == 0 ? BT_VOID : ret_size == 1 ? BT_CHAR : BT_INT;
            r->data.basic.flags = ret_size == 4 ? BF_LONG : ret_size == 3 ? (BF_SHORT | BF_LONG) : 0;
        }
        type* f = type_create();
        f->type = FUNCTION_TYPE;
        f->location = ROM_LOC;
        f->range = FAR_RANGE;
        f->next = r;
        symbol* s = sym_create_symbol(name, f, EXTERNAL_LINKAGE, EXTERN);
        sym_declare_symbol(s, 1, 1, "t.c");
        return s;
    }

    // Keeps the list for release at the end of the test.
    ocode* keep(ocode* list) {
        if (list) lists_.push_back(list);
        return list;
    }

    // One line per node: an instruction's printed form, otherwise the node's
    // print without its line-number prefix; markers by name.
    static std::vector<std::string> text(const ocode* list) {
        std::vector<std::string> lines;
        for (const ocode* n = list; n; n = n->next) {
            if (n->type == OC_INST) {
                lines.emplace_back(inst_print(n->data.inst.ins));
            } else if (n->type == OC_PUSH_TEMPS) {
                lines.emplace_back("<push temps>");
            } else if (n->type == OC_POP_TEMPS) {
                lines.emplace_back("<pop temps>");
            } else {
                ::testing::internal::CaptureStdout();
                printOcode(n, 0);
                std::string s = ::testing::internal::GetCapturedStdout();
                while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
                auto colon = s.find("): ");
                lines.push_back(colon == std::string::npos ? s : s.substr(colon + 3));
            }
        }
        return lines;
    }

private:
    std::vector<ocode*> lists_;
};

using Lines = std::vector<std::string>;
