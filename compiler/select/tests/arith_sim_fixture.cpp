/*
 * Joins the instruction list of each run into one line of text and compares it with the line
 * stored under the same rule and variant in a golden file, or rewrites that file.
 */
#include "arith_sim_fixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

std::string joinCode(const std::vector<std::string>& code) {
    std::string out;
    for (const std::string& l : code) out += (out.empty() ? "" : " ; ") + l;
    return out;
}

void GoldenFile::check(const std::vector<GoldenRun>& runs) {
    auto key = [](int rule, const std::string& variant) { return std::to_string(rule) + " " + variant; };
    // Setting the variable to any value, even an empty one, rewrites the file and compares
    // nothing.
    if (std::getenv("GOLDEN_UPDATE")) {
        std::ofstream out(path_);
        for (const GoldenRun& r : runs) out << key(r.rule, r.variant) << ": " << joinCode(r.code) << "\n";
        return;
    }
    std::ifstream in(path_);
    ASSERT_TRUE(in) << "no golden file " << path_;
    std::map<std::string, std::string> want;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The key ends at the first ": ", so a variant containing ": " would be cut short.
        const size_t colon = line.find(": ");
        want[line.substr(0, colon)] = line.substr(colon + 2);
    }
    for (const GoldenRun& r : runs) {
        auto it = want.find(key(r.rule, r.variant));
        if (it == want.end()) {
            ADD_FAILURE() << "no golden sequence for rule " << key(r.rule, r.variant);
            continue;
        }
        EXPECT_EQ(joinCode(r.code), it->second) << "rule " << key(r.rule, r.variant) << " (" << sel::_string[r.rule]
                                                << ")";
        // Entries left in the map are reported below as not run; a repeated rule and variant finds
        // its entry gone and fails.
        want.erase(it);
    }
    for (const auto& [k, v] : want) ADD_FAILURE() << "golden sequence of rule " << k << " not run";
}
