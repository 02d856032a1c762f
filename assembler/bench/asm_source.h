// Generated assembly sources of a given number of lines, for the benchmark
// and for the tests that pin the assembler's outputs on a larger input.
// Every third line is a label; the macro-heavy source calls two macros
// (one with a LOCAL label) where the plain one has two instructions.
#pragma once

#include <string>

namespace asmsource {

// A relocatable source (for object files) puts its code in a CODE section,
// named `section` when that is given. A section holds at most 65,535 line
// records, one per program word, so a long source opens a further section
// after every 10,000 groups of three lines.
inline std::string generate(int lines, bool macros, bool relocatable = false,
                            const std::string& section = "") {
    std::string text = "        processor Q8X\ncnt     equ 0x20\n";
    int count = 2;
    if (relocatable) {
        text += (section.empty() ? "        " : section + " ") + "code\n";
        ++count;
    }
    if (macros) {
        text +=
            "addm    macro a, b\n"
            "        movlw a\n"
            "        addwf b, 1, 0\n"
            "        endm\n"
            "loopm   macro n\n"
            "        local again\n"
            "again   decfsz n, 1, 0\n"
            "        bra again\n"
            "        endm\n";
        count += 9;
    }
    for (int i = 0; count < lines - 1; ++i) {
        if (relocatable && i > 0 && i % 10000 == 0) {
            text += (section.empty() ? "part" : section) + std::to_string(i / 10000) + " code\n";
            ++count;
        }
        std::string value = std::to_string(i % 100);
        text += "L" + std::to_string(i) + "    nop\n";
        if (macros) {
            text += "        addm " + value + ", cnt\n";
            text += "        loopm cnt\n";
        } else {
            text += "        movlw " + value + "\n";
            text += "        addwf cnt, 1, 0\n";
        }
        count += 3;
    }
    return text + "        end\n";
}

// The same shape for the host's GNU assembler: as many lines, labels and
// macro calls, in its syntax.
inline std::string generateGnu(int lines, bool macros) {
    std::string text = "        .text\n        .set cnt, 0x20\n";
    int count = 2;
    if (macros) {
        text +=
            ".macro addm a, b\n"
            "        movb $\\a, %al\n"
            "        addb %al, \\b\n"
            "        .endm\n"
            ".macro loopm n\n"
            "1:      decb \\n\n"
            "        jnz 1b\n"
            "        .endm\n";
        count += 8;
    }
    for (int i = 0; count < lines - 1; ++i) {
        std::string value = std::to_string(i % 100);
        text += "L" + std::to_string(i) + ":    nop\n";
        if (macros) {
            text += "        addm " + value + ", cnt\n";
            text += "        loopm cnt\n";
        } else {
            text += "        movb $" + value + ", %al\n";
            text += "        addb %al, cnt\n";
        }
        count += 3;
    }
    return text + "        .end\n";
}

}  // namespace asmsource
