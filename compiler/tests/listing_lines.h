// Reading a compiler's code listing (-s): its instruction lines, and the
// lines a core without the extended instruction set cannot run.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace listing {

// The instruction lines of a code listing, without the address and line
// prefix and the padding; the OC_ markers are left out.
inline std::vector<std::string> instructionLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        size_t at = l.find("): ");
        if (at == std::string::npos || l.find("OC_") != std::string::npos) continue;
        l = l.substr(at + 3);
        while (!l.empty() && l.back() == ' ') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The lines that the non-extended core cannot run: an extended instruction
// or an operand indexed from FSR2 ("[k]"). The core model cannot see the
// second kind, whose encoding is an access-bank operand there.
inline std::vector<std::string> extendedLines(const std::vector<std::string>& lines) {
    static const char* const kExtended[] = {"ADDFSR", "ADDULNK", "CALLW", "MOVSF", "MOVSS",
                                            "PUSHL",  "SUBFSR",  "SUBULNK"};
    std::vector<std::string> bad;
    for (const std::string& l : lines) {
        std::string upper = l;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        bool hit = l.find('[') != std::string::npos;
        for (const char* m : kExtended) hit = hit || upper.rfind(m, 0) == 0;
        if (hit) bad.push_back(l);
    }
    return bad;
}

}  // namespace listing
