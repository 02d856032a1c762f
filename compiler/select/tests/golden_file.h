// Golden sequences kept in a file of table rows {rule, "variant", "code"}
// (included into the test as an array): a test computes the code of every
// rule and variant, and compares it with the rows; with the environment
// variable named by the test set to a file name, it writes the rows there
// instead, for review like code.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "grammar_tables.h"

namespace golden {

struct Run {
    int rule;
    std::string variant;
    std::string code;
};

template <typename Row, std::size_t N>
void compare(const std::vector<Run>& runs, const Row (&rows)[N], const char* updateVariable) {
    if (const char* out = std::getenv(updateVariable)) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::ofstream f(out);
        f << "// Rule, variant and code as " << test->test_suite_name() << "." << test->name() << "\n"
          << "// computes them. Rewritten by running that test with " << updateVariable << "=<this file>;\n"
          << "// review every change like code.\n";
        for (const Run& r : runs) f << "    {" << r.rule << ", \"" << r.variant << "\",\n     \"" << r.code << "\"},\n";
        return;
    }
    size_t matched = 0;
    for (const Run& r : runs) {
        const Row* g = nullptr;
        for (const Row& row : rows)
            if (row.rule == r.rule && r.variant == row.variant) g = &row;
        if (!g) {
            ADD_FAILURE() << "no golden sequence for " << r.rule << " " << r.variant;
            continue;
        }
        ++matched;
        EXPECT_EQ(r.code, g->code) << r.rule << " " << r.variant << " (" << sel::_string[r.rule] << ")";
    }
    EXPECT_EQ(matched, N);
}

}  // namespace golden
