// Tables of whole programs for tests: each program is compiled, linked and
// run with the program runner, then named variables are compared with the
// values C gives them, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"

namespace progrun {

// A variable's expected value: its low `size` bytes, little-endian, so a
// negative value stands for its two's complement at any width.
struct Expect {
    const char* name;
    int size;
    int64_t value;
};

struct Program {
    const char* name;
    const char* source;
    std::vector<Expect> values;

    Program(const char* n, const char* s, std::vector<Expect> v) : name(n), source(s), values(std::move(v)) {}
    // The common case of one variable.
    Program(const char* n, const char* s, const char* variable, int size, int64_t value)
        : name(n), source(s), values{{variable, size, value}} {}
};

inline void expectValues(const Run& r, const std::vector<Expect>& values) {
    for (const Expect& v : values) {
        std::vector<uint8_t> want;
        for (int i = 0; i < v.size; ++i) want.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v.value) >> 8 * i));
        EXPECT_EQ(r.bytes(v.name, static_cast<size_t>(v.size)), want) << v.name;
    }
}

// Every program run with the same options (Options::traditional for the
// non-extended build).
inline void runTable(const std::vector<Program>& programs, const Options& options = {}) {
    for (const Program& p : programs) {
        SCOPED_TRACE(std::string(p.name) + "\n" + p.source);
        const Run r = runC(p.source, options);
        ASSERT_TRUE(r.ok) << r.why;
        expectValues(r, p.values);
    }
}

// A compiler and the options placed before the source name: a test run
// once for each build of a table is parameterised by it.
struct Build {
    const char* name;
    bool traditional;
    std::vector<std::string> args;
};

inline void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

// The name of a test instance for the build.
inline std::string buildName(const ::testing::TestParamInfo<Build>& i) { return i.param.name; }

// The options of a run through the build with an instruction budget.
inline Options buildOptions(const Build& b, uint64_t budget) {
    Options o;
    o.traditional = b.traditional;
    o.compilerArgs = b.args;
    o.budget = budget;
    return o;
}

// The options of a run through penwick-traditional and the non-extended
// runner.
inline Options traditionalOptions() {
    Options options;
    options.traditional = true;
    return options;
}

// Every program through penwick-traditional and the non-extended runner.
inline void runTraditional(const std::vector<Program>& programs) { runTable(programs, traditionalOptions()); }

// The builds of a table run through both compilers, each with its default
// options and with integer promotion (-Oi+).
struct PromotionBuild {
    const char* name;
    bool traditional;
    bool promote;  // -Oi+

    // The run options of the build, with an instruction budget.
    Options options(uint64_t budget) const {
        Options o;
        o.traditional = traditional;
        if (promote) o.compilerArgs = {"-Oi+"};
        o.budget = budget;
        return o;
    }
};

inline void PrintTo(const PromotionBuild& b, std::ostream* os) { *os << b.name; }

inline const PromotionBuild kPromotionBuilds[] = {
    {"Extended", false, false},
    {"ExtendedPromoting", false, true},
    {"Traditional", true, false},
    {"TraditionalPromoting", true, true},
};

}  // namespace progrun
