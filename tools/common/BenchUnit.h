// Shared by the library benchmarks (not tests): object files of the shape a
// compiled unit has, built in memory, and the same unit as host assembly
// for the GNU tools. A unit holds four functions, each in a code section of
// its own, a constant table in program memory and a variable in data
// memory; its functions call each other, two functions of other units and
// take the addresses of the table and the variable, so it carries local and
// external symbols and a relocation for every such use.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "LanguageToolShared/mgproc.h"
#include "LanguageToolShared/reloc_types.h"
#include "objfile/Coff.h"

namespace bench {

inline uint16_t q8xProcType() {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p)
        if (getInstSet(p) == INSTSET_Q8X) return getDvsProcType(p);
    return 0;
}

// Builds one object in memory, section by section.
class ObjectBuilder {
public:
    explicit ObjectBuilder(uint16_t procType) {
        coff_.cFileHdr.f_magic = COFF_MAGIC;
        coff_.cFileHdr.f_opthdr = OPTHDR_SIZE;
        coff_.cOptHdr.proc_type = procType;
        coff_.cOptHdr.rom_width_bits = 8;
        coff_.cOptHdr.ram_width_bits = 8;
    }

    // One use of a symbol at a byte offset of the section.
    struct Use {
        uint32_t offset;
        std::string symbol;
        int type;
    };

    // A section of `bytes` (none stored for data memory), its symbols
    // (name, offset, external or not) and its relocations. Symbols a use
    // names that the object does not define become external references.
    void section(const std::string& name, uint32_t flags, const std::vector<uint8_t>& bytes,
                 const std::vector<std::pair<std::string, bool>>& symbols, const std::vector<Use>& uses) {
        scnhdr hdr;
        setName(hdr.s_name, name, &hdr, nullptr);
        hdr.s_size = static_cast<uint32_t>(bytes.size());
        hdr.s_flags = flags;
        const int number = static_cast<int>(coff_.cScnNum.size()) + 1;
        coff_.cScnNum[number] = name;
        coff_.cScnHdr[name] = hdr;
        coff_.cRawData[name] = Data(static_cast<uint32_t>(bytes.size()), bytes.data());
        uint32_t value = 0;
        for (const auto& [symbol, external] : symbols) {
            define(symbol, static_cast<int16_t>(number), external ? C_EXT : C_STAT, value);
            value += 2;
        }
        for (const Use& use : uses) {
            reloc r;
            r.r_vaddr = use.offset;
            r.r_symndx = index(use.symbol);
            r.r_type = static_cast<uint16_t>(use.type);
            coff_.cReloc[name].push_back(r);
        }
    }

    Coff& coff() {
        coff_.preWrite();
        return coff_;
    }

private:
    void setName(char* field, const std::string& text, scnhdr* hdr, syment* sym) {
        if (text.size() <= 8) {
            std::memcpy(field, text.data(), text.size());
            return;
        }
        coff_.cStringTbl[next_] = text;
        if (hdr != nullptr) hdr->set_s_offset(next_);
        else sym->set_n_offset(next_);
        next_ += static_cast<uint32_t>(text.size()) + 1;
    }
    uint32_t define(const std::string& text, int16_t scnum, int sclass, uint32_t value) {
        syment sym;
        setName(sym._n_name, text, nullptr, &sym);
        sym.n_scnum = scnum;
        sym.n_value = value;
        sym.n_sclass = static_cast<int8_t>(sclass);
        sym.n_type = scnum != 0 && sclass == C_EXT ? DT_FCN << N_BTSHFT : 0;
        coff_.cSymbolTbl.push_back(sym);
        coff_.cSymbolKind.push_back(AUX_NONE);
        return symbols_[text] = static_cast<uint32_t>(coff_.cSymbolTbl.size() - 1);
    }
    uint32_t index(const std::string& text) {
        auto it = symbols_.find(text);
        return it != symbols_.end() ? it->second : define(text, 0, C_EXT, 0);
    }

    Coff coff_;
    uint32_t next_ = 4;
    std::map<std::string, uint32_t> symbols_;
};

inline std::string unitFunction(long i) { return "function_" + std::to_string(i); }

// The two functions of other units that unit i of n calls: the next one (so
// each import reveals the next name) and one further away.
inline std::vector<std::string> unitCallees(long i, long n) {
    std::vector<std::string> callees;
    if (i + 1 < n) callees.push_back(unitFunction(i + 1));
    if ((i * 7) % n != i) callees.push_back(unitFunction((i * 7) % n));
    return callees;
}

// Unit i of n, named `name`.
inline Coff unitObject(long i, long n, const std::string& name, uint16_t procType) {
    using Use = ObjectBuilder::Use;
    const std::string id = std::to_string(i);
    const std::string helper = "helper_" + id + "_", table = "table_" + id, var = "var_" + id;
    ObjectBuilder b(procType);
    // CALL k: two words, 0xEC00 | k and 0xF000 | k >> 8; MOVLW k: 0x0E00 | k;
    // MOVWF f: 0x6E00 | f; NOP: 0x0000; RETURN: 0x0012.
    auto code = [](std::vector<Use>& uses, const std::vector<std::string>& calls, bool addresses,
                   const std::string& tableName, const std::string& varName) {
        std::vector<uint8_t> bytes;
        for (const std::string& callee : calls) {
            uses.push_back({static_cast<uint32_t>(bytes.size()), callee, RELOCT_CALL});
            bytes.insert(bytes.end(), {0x00, 0xEC, 0x00, 0xF0});
        }
        if (addresses) {
            uses.push_back({static_cast<uint32_t>(bytes.size()), tableName, RELOCT_LOW});
            bytes.insert(bytes.end(), {0x00, 0x0E, 0x00, 0x6E});
            uses.push_back({static_cast<uint32_t>(bytes.size()), tableName, RELOCT_HIGH});
            bytes.insert(bytes.end(), {0x00, 0x0E, 0x00, 0x6E});
            uses.push_back({static_cast<uint32_t>(bytes.size()), varName, RELOCT_LOW});
            bytes.insert(bytes.end(), {0x00, 0x0E});
        }
        for (int k = 0; k < 6; ++k) bytes.insert(bytes.end(), {0x00, 0x00});
        bytes.insert(bytes.end(), {0x12, 0x00});
        return bytes;
    };
    // The helpers come first: a use of a name not yet defined is taken for
    // an external reference.
    std::vector<Use> uses;
    std::vector<uint8_t> bytes;
    for (int k = 1; k <= 3; ++k) {
        uses.clear();
        std::vector<std::string> calls;
        if (k == 1) calls = unitCallees(i, n);
        bytes = code(uses, calls, k == 2, table, var);
        b.section("code_" + id + "_" + std::to_string(k), STYP_TEXT, bytes,
                  {{helper + std::to_string(k), k == 3}, {"l_" + id + "_" + std::to_string(k), false}}, uses);
    }
    uses.clear();
    bytes = code(uses, {helper + "1", helper + "2", helper + "3"}, false, table, var);
    b.section("code_" + id + "_0", STYP_TEXT, bytes, {{unitFunction(i), true}, {"l_" + id + "_0", false}}, uses);
    std::vector<uint8_t> rom(8);
    for (size_t k = 0; k < rom.size(); ++k) rom[k] = static_cast<uint8_t>(i + k);
    b.section("rom_" + id, STYP_DATA_ROM, rom, {{table, true}}, {});
    b.section("ram_" + id, STYP_BSS, std::vector<uint8_t>(1), {{var, true}}, {});
    Coff& coff = b.coff();
    coff.cName = name;
    return coff;
}

// The same unit for the host's GNU assembler.
inline std::string unitGnuSource(long i, long n) {
    const std::string id = std::to_string(i);
    const std::string helper = "helper_" + id + "_", table = "table_" + id, var = "var_" + id;
    auto code = [&](const std::vector<std::string>& calls, bool addresses) {
        std::string text;
        for (const std::string& callee : calls) text += "  call " + callee + "\n";
        if (addresses) text += "  movl $" + table + ", %eax\n  movl $" + table + "+1, %ebx\n  movl $" + var + ", %ecx\n";
        return text + "  nop\n  nop\n  nop\n  nop\n  nop\n  nop\n  ret\n";
    };
    std::string text = ".section .text.code_" + id + "_0,\"ax\"\n.globl " + unitFunction(i) + "\n" +
                       unitFunction(i) + ":\nl_" + id + "_0:\n" +
                       code({helper + "1", helper + "2", helper + "3"}, false);
    for (int k = 1; k <= 3; ++k) {
        std::vector<std::string> calls;
        if (k == 1) calls = unitCallees(i, n);
        const std::string fn = helper + std::to_string(k);
        text += ".section .text.code_" + id + "_" + std::to_string(k) + ",\"ax\"\n" +
                (k == 3 ? ".globl " + fn + "\n" : "") + fn + ":\nl_" + id + "_" + std::to_string(k) + ":\n" +
                code(calls, k == 2);
    }
    text += ".section .rodata.rom_" + id + ",\"a\"\n.globl " + table + "\n" + table + ":\n  .byte";
    for (int k = 0; k < 8; ++k) text += (k == 0 ? " " : ", ") + std::to_string((i + k) % 256);
    text += "\n.section .bss.ram_" + id + ",\"aw\",@nobits\n.globl " + var + "\n" + var + ":\n  .zero 1\n";
    return text;
}

}  // namespace bench
