// Golden sequences: the exact code of every rule (and variant) of a family,
// kept in golden/<family>.txt, one line per case:
//   1014 -: <k0> ; <k1> ; movlb high( p ) ; ...
// the rule number, a variant tag ("-" for the plain case), and the code the
// action appends, its lines joined by " ; " and kid code shown as markers.
// Where several rules give the same code for the same set-up, one line
// stands for them all, keyed by the list: "411,412,413 -: ...".
// A test computes every case and compares it with the file; with
// GOLDEN_UPDATE set in the environment it writes the file instead, and the
// result is reviewed like code.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "grammar_tables.h"

inline std::string joinCode(const std::vector<std::string>& code) {
    std::string out;
    for (const std::string& l : code) out += (out.empty() ? "" : " ; ") + l;
    return out;
}

struct GoldenRun {
    GoldenRun(int rule, std::string variant, std::vector<std::string> code)
        : GoldenRun(std::vector<int>{rule}, std::move(variant), std::move(code)) {}
    GoldenRun(std::vector<int> rules, std::string variant, std::vector<std::string> code)
        : rules(std::move(rules)), variant(std::move(variant)), code(std::move(code)) {}

    std::vector<int> rules;  // one rule, or the rules whose code is the same
    std::string variant;     // "-" for the plain case
    std::vector<std::string> code;
};

// The run of a line keyed by several rules: the code of each rule, which
// must be the first rule's code.
template <class CodeOf>
GoldenRun sameCodeRun(const std::vector<int>& rules, const std::string& variant, CodeOf codeOf) {
    std::vector<std::string> first = codeOf(rules.front());
    for (size_t i = 1; i < rules.size(); ++i)
        EXPECT_EQ(codeOf(rules[i]), first) << "rule " << rules[i] << " " << variant << " against rule " << rules.front();
    return GoldenRun(rules, variant, std::move(first));
}

class GoldenFile {
public:
    // The family's file, golden/<family>.txt beside the tests.
    explicit GoldenFile(const std::string& family) : path_(std::string(SELECT_TESTS_DIR "/golden/") + family + ".txt") {}

    // Compares (or, when updating, records) the runs: every run has its
    // line, every line its run.
    void check(const std::vector<GoldenRun>& runs) const {
        auto key = [](const std::vector<int>& rules, const std::string& variant) {
            std::string k;
            for (int rule : rules) k += (k.empty() ? "" : ",") + std::to_string(rule);
            return k + " " + variant;
        };
        if (std::getenv("GOLDEN_UPDATE")) {
            std::ofstream out(path_);
            for (const GoldenRun& r : runs) out << key(r.rules, r.variant) << ": " << joinCode(r.code) << "\n";
            return;
        }
        std::ifstream in(path_);
        ASSERT_TRUE(in) << "no golden file " << path_;
        std::map<std::string, std::string> want;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t colon = line.find(": ");
            if (colon == std::string::npos) {
                ADD_FAILURE() << path_ << ": a line without \": \": " << line;
                continue;
            }
            want[line.substr(0, colon)] = line.substr(colon + 2);
        }
        for (const GoldenRun& r : runs) {
            auto it = want.find(key(r.rules, r.variant));
            if (it == want.end()) {
                ADD_FAILURE() << "no golden sequence for rule " << key(r.rules, r.variant);
                continue;
            }
            EXPECT_EQ(joinCode(r.code), it->second)
                << "rule " << key(r.rules, r.variant) << " (" << sel::_string[r.rules.front()] << ")";
            want.erase(it);
        }
        for (const auto& [k, v] : want) ADD_FAILURE() << "golden sequence of rule " << k << " not run";
    }

private:
    std::string path_;
};
