// Shared by the benchmarks (not tests): the source of a unit shaped like a
// compiled one, for the tool chain's assembler, so that its object carries
// what the assembler gives a real unit: several code sections, a constant
// table, a variable, local and external symbols, call and address
// relocations and a line record for every instruction. The same shape is
// given for the host's GNU assembler.
#pragma once

#include <string>
#include <vector>

#include "tools/common/BenchUnit.h"

namespace bench {

// The body of function k of unit i: `bodyLines` loads and additions, every
// third one labelled, in the tool chain's syntax or the host's (`gnu`).
inline std::string unitAsmBody(long i, int k, int bodyLines, bool gnu) {
    const std::string label = "l_" + std::to_string(i) + "_" + std::to_string(k) + "_";
    std::string lines;
    for (int j = 0; j < bodyLines; ++j) {
        if (j % 3 == 0) lines += label + std::to_string(j) + (gnu ? ":\n" : "\n");
        const std::string value = std::to_string((i + j) % 100);
        if (gnu) lines += j % 2 == 0 ? "  movb $" + value + ", %al\n" : "  addb %al, 0x20\n";
        else lines += j % 2 == 0 ? "        movlw   " + value + "\n" : "        addwf   0x20, 1, 0\n";
    }
    return lines + (gnu ? "  ret\n" : "        return\n");
}

// Unit i of n: four functions in code sections of their own (function_i and
// three helpers; the first helper calls two functions of other units), each
// of `bodyLines` instructions besides its calls and address loads, a table
// of eight bytes in program memory and a variable of one byte. A unit meant
// to be linked with thousands of others (`linked`) keeps its helpers in one
// section, so that an executable's section numbers suffice, and its variable
// in an overlaid section, so that the units fit one data bank.
inline std::string unitAsmSource(long i, long n, bool linked, int bodyLines) {
    const std::string id = std::to_string(i);
    const std::string helper = "helper_" + id + "_", table = "table_" + id, var = "var_" + id;
    const std::vector<std::string> callees = unitCallees(i, n);
    std::string text = "        processor Q8X\n        global  " + unitFunction(i) + ", " + table + ", " + var +
                       ", " + helper + "3\n";
    if (!callees.empty()) {
        text += "        extern  ";
        for (size_t k = 0; k < callees.size(); ++k) text += (k == 0 ? "" : ", ") + callees[k];
        text += "\n";
    }
    auto body = [&](int k) { return unitAsmBody(i, k, bodyLines, false); };
    text += "c" + id + "_1 code\n" + helper + "1\n";
    for (const std::string& callee : callees) text += "        call    " + callee + "\n";
    text += body(1);
    text += (linked ? "" : "c" + id + "_2 code\n") + helper + "2\n        movlw   low " + table + "\n        movwf   0x20, 0\n" +
            "        movlw   high " + table + "\n        movwf   0x21, 0\n        movlw   low " + var + "\n" + body(2);
    text += (linked ? "" : "c" + id + "_3 code\n") + helper + "3\n" + body(3);
    text += "c" + id + "_0 code\n" + unitFunction(i) + "\n        call    " + helper + "1\n        call    " + helper +
            "2\n        call    " + helper + "3\n" + body(0);
    text += "r" + id + " code_pack\n" + table + " db ";
    for (int k = 0; k < 8; ++k) text += (k == 0 ? "" : ", ") + std::to_string((i + k) % 256);
    text += linked ? "\nunit_ram udata_ovr\n" : "\nd" + id + " udata\n";
    return text + var + " res 1\n        end\n";
}

// The same unit for the host's GNU assembler.
inline std::string unitAsmGnuSource(long i, long n, int bodyLines) {
    const std::string id = std::to_string(i);
    const std::string helper = "helper_" + id + "_", table = "table_" + id, var = "var_" + id;
    auto body = [&](int k) { return unitAsmBody(i, k, bodyLines, true); };
    std::string text = ".section .text.c" + id + "_1,\"ax\"\n" + helper + "1:\n";
    for (const std::string& callee : unitCallees(i, n)) text += "  call " + callee + "\n";
    text += body(1);
    text += ".section .text.c" + id + "_2,\"ax\"\n" + helper + "2:\n  movl $" + table + ", %eax\n  movl $" + table +
            "+1, %ebx\n  movl $" + var + ", %ecx\n" + body(2);
    text += ".section .text.c" + id + "_3,\"ax\"\n.globl " + helper + "3\n" + helper + "3:\n" + body(3);
    text += ".section .text.c" + id + "_0,\"ax\"\n.globl " + unitFunction(i) + "\n" + unitFunction(i) + ":\n  call " +
            helper + "1\n  call " + helper + "2\n  call " + helper + "3\n" + body(0);
    text += ".section .rodata.r" + id + ",\"a\"\n.globl " + table + "\n" + table + ":\n  .byte";
    for (int k = 0; k < 8; ++k) text += (k == 0 ? " " : ", ") + std::to_string((i + k) % 256);
    return text + "\n.section .bss.d" + id + ",\"aw\",@nobits\n.globl " + var + "\n" + var + ":\n  .zero 1\n";
}

}  // namespace bench
