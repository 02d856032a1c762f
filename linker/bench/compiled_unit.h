// Shared by the linker's benchmarks (not tests): objects of the weight a
// compiled unit has, built in memory, and the same unit as host assembly.
// Like the C compiler's output, unit i holds a source file symbol, three
// functions in one code section each with its function, block-begin and
// block-end symbols and their auxiliary entries, a line record for every
// instruction word, a constant table, on every fourth unit a variable in
// data memory, and external references to the registers every unit uses
// and to the functions of two other units, with a relocation for every
// call and every address it takes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LanguageToolShared/reloc_types.h"
#include "objfile/Coff.h"

namespace bench {

inline std::string compiledFunction(long i) { return "function_" + std::to_string(i); }

// The registers every unit names; the main object defines them.
inline const std::vector<std::string>& compiledRegisters() {
    static const std::vector<std::string> names = {"FSR2L", "POSTINC1", "POSTDEC1", "__RETVAL0"};
    return names;
}

// The functions of other units that unit i of n calls: the next one (so
// each import from a library reveals the next name) and one further away.
inline std::vector<std::string> compiledCallees(long i, long n) {
    std::vector<std::string> callees;
    if (i + 1 < n) callees.push_back(compiledFunction(i + 1));
    if ((i * 7) % n != i) callees.push_back(compiledFunction((i * 7) % n));
    return callees;
}

// An empty object named `name` for the device of `procType`, with 8-bit
// program and data words.
inline Coff emptyObject(const std::string& name, uint16_t procType) {
    Coff coff;
    coff.cName = name;
    coff.cFileHdr.f_magic = COFF_MAGIC;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cOptHdr.proc_type = procType;
    coff.cOptHdr.rom_width_bits = 8;
    coff.cOptHdr.ram_width_bits = 8;
    return coff;
}

class CompiledUnitBuilder {
public:
    CompiledUnitBuilder(long i, long n, const std::string& name, uint16_t procType)
        : i_(i), n_(n), coff_(emptyObject(name, procType)) {}

    Coff build() {
        const std::string id = "u" + std::to_string(i_);
        const std::string code = ".code_" + id + ".o", rom = ".romdata_" + id + ".o", ram = ".udata_" + id + ".o";
        const bool hasVar = i_ % 4 == 0;
        addSection(code, STYP_TEXT);
        addSection(rom, STYP_DATA_ROM);
        if (hasVar) addSection(ram, STYP_BSS);

        syment file = symbol(".file", N_DEBUG, C_FILE, 0);
        file.n_numaux = 1;
        push(file, AUX_NONE);
        aux_file src;
        src.x_offset = text("/work/src/unit_" + std::to_string(i_) + ".c");
        push(fromAux(src), AUX_FILE);

        // Function 0 is the unit's entry, called by other units; it calls
        // the unit's two helpers and both take the table's address.
        const std::vector<std::string> names = {compiledFunction(i_), "helper_" + std::to_string(i_) + "_a",
                                                "helper_" + std::to_string(i_) + "_b"};
        std::vector<uint8_t> bytes;
        std::vector<reloc>& relocs = coff_.cReloc[code];
        std::vector<coff_lineno>& lines = coff_.cLineInfo[code];
        std::vector<std::pair<std::size_t, std::string>> pending;  // relocation, name not yet defined
        uint16_t lineNo = 10;
        for (std::size_t f = 0; f < names.size(); ++f) {
            const uint32_t start = static_cast<uint32_t>(bytes.size());
            syment fn = symbol(names[f], 1, f == 0 ? C_EXT : C_STAT, start);
            fn.n_type = DT_FCN << N_BTSHFT;
            fn.n_numaux = 1;
            const uint32_t fnIndex = push(fn, AUX_NONE);
            defined_[names[f]] = fnIndex;
            const std::size_t fcnAux = push(fromAux(aux_fcn{}), AUX_FCN);
            syment bf = symbol(".bf", 1, C_FCN, start);
            bf.n_numaux = 1;
            push(bf, AUX_NONE);
            aux_bobf bfAux;
            bfAux.x_lnno = lineNo;
            const std::size_t bfAuxAt = push(fromAux(bfAux), AUX_BOBF);
            push(symbol("t", N_ABS, C_AUTO, 2), AUX_NONE);

            auto word = [&](uint16_t w) {
                coff_lineno line;
                line.l_lnno = lineNo;
                line.l_paddr = static_cast<uint32_t>(bytes.size());
                line.l_fcnndx = fnIndex;
                lines.push_back(line);
                bytes.push_back(static_cast<uint8_t>(w));
                bytes.push_back(static_cast<uint8_t>(w >> 8));
            };
            auto use = [&](const std::string& target, int type) {
                reloc r;
                r.r_vaddr = static_cast<uint32_t>(bytes.size());
                r.r_type = static_cast<uint16_t>(type);
                auto it = defined_.find(target);
                if (it != defined_.end()) r.r_symndx = it->second;
                else pending.emplace_back(relocs.size(), target);
                relocs.push_back(r);
            };
            std::vector<std::string> calls;
            if (f == 0) calls = {names[1], names[2]};
            if (f == 1) calls = compiledCallees(i_, n_);
            for (const std::string& callee : calls) {
                use(callee, RELOCT_CALL);
                word(0xEC00);
                word(0xF000);
                ++lineNo;
            }
            // Each statement: the table's address into a register pair, a
            // register loaded and stored, a few plain instructions.
            for (int s = 0; s < 5; ++s) {
                use("table_" + std::to_string(i_), RELOCT_LOW);
                word(0x0E00);
                const std::string& reg = compiledRegisters()[(s + f) % compiledRegisters().size()];
                use(hasVar && s == 1 ? "var_" + std::to_string(i_) : reg, RELOCT_LOW);
                word(0x0E00);
                word(0x6E00);
                word(0x0000);
                ++lineNo;
            }
            word(0x0012);
            syment ef = symbol(".ef", 1, C_FCN, static_cast<uint32_t>(bytes.size()));
            ef.n_numaux = 1;
            push(ef, AUX_NONE);
            aux_eobf efAux;
            efAux.x_lnno = lineNo;
            push(fromAux(efAux), AUX_EOBF);
            aux_fcn fcn;
            fcn.x_endndx = static_cast<uint32_t>(coff_.cSymbolTbl.size());
            coff_.cSymbolTbl[fcnAux] = fromAux(fcn);
            aux_bobf bfDone = toAux<aux_bobf>(coff_.cSymbolTbl[bfAuxAt]);
            bfDone.x_endndx = static_cast<uint32_t>(coff_.cSymbolTbl.size());
            coff_.cSymbolTbl[bfAuxAt] = fromAux(bfDone);
            lineNo += 2;
        }
        coff_.cScnHdr[code].s_size = static_cast<uint32_t>(bytes.size());
        coff_.cRawData[code] = Data(static_cast<uint32_t>(bytes.size()), bytes.data());

        std::vector<uint8_t> table(8);
        for (std::size_t k = 0; k < table.size(); ++k) table[k] = static_cast<uint8_t>(i_ + k);
        coff_.cScnHdr[rom].s_size = static_cast<uint32_t>(table.size());
        coff_.cRawData[rom] = Data(static_cast<uint32_t>(table.size()), table.data());
        defined_["table_" + std::to_string(i_)] = push(symbol("table_" + std::to_string(i_), 2, C_EXT, 0), AUX_NONE);
        if (hasVar) {
            coff_.cScnHdr[ram].s_size = 1;
            coff_.cRawData[ram] = Data(1);
            defined_["var_" + std::to_string(i_)] = push(symbol("var_" + std::to_string(i_), 3, C_EXT, 0), AUX_NONE);
        }
        push(symbol(".eof", N_DEBUG, C_EOF, 0), AUX_NONE);
        // The names the unit uses but does not define, in the order of first use.
        for (const auto& [at, target] : pending) {
            auto it = defined_.find(target);
            if (it == defined_.end()) it = defined_.emplace(target, push(symbol(target, 0, C_EXT, 0), AUX_NONE)).first;
            relocs[at].r_symndx = it->second;
        }
        coff_.preWrite();
        return coff_;
    }

private:
    void addSection(const std::string& name, uint32_t flags) {
        scnhdr hdr;
        hdr.set_s_offset(text(name));
        hdr.s_flags = flags;
        coff_.cScnNum[static_cast<int>(coff_.cScnNum.size()) + 1] = name;
        coff_.cScnHdr[name] = hdr;
    }
    uint32_t text(const std::string& t) {
        const uint32_t at = next_;
        coff_.cStringTbl[at] = t;
        next_ += static_cast<uint32_t>(t.size()) + 1;
        return at;
    }
    syment symbol(const std::string& name, int16_t scnum, int sclass, uint32_t value) {
        syment sym;
        if (name.size() <= 8) {
            for (std::size_t k = 0; k < name.size(); ++k) sym._n_name[k] = name[k];
        } else {
            auto known = texts_.find(name);
            sym.set_n_offset(known != texts_.end() ? known->second : texts_[name] = text(name));
        }
        sym.n_scnum = scnum;
        sym.n_value = value;
        sym.n_sclass = static_cast<int8_t>(sclass);
        return sym;
    }
    uint32_t push(const syment& slot, int kind) {
        coff_.cSymbolTbl.push_back(slot);
        coff_.cSymbolKind.push_back(kind);
        return static_cast<uint32_t>(coff_.cSymbolTbl.size() - 1);
    }

    long i_, n_;
    Coff coff_;
    uint32_t next_ = 4;
    std::map<std::string, uint32_t> texts_;
    std::map<std::string, uint32_t> defined_;
};

// Unit i of n, named `name`.
inline Coff compiledUnit(long i, long n, const std::string& name, uint16_t procType) {
    return CompiledUnitBuilder(i, n, name, procType).build();
}

// The object that starts a link of compiled units: `main` calls the first
// unit's function, and the registers the units name are defined in data
// memory.
inline Coff compiledMain(const std::string& name, uint16_t procType) {
    Coff coff = emptyObject(name, procType);
    uint32_t next = 4;
    // The section names fit inline.
    auto section = [&](const std::string& scn, uint32_t flags, std::vector<uint8_t> bytes) {
        scnhdr hdr;
        for (std::size_t k = 0; k < scn.size() && k < 8; ++k) hdr.s_name[k] = scn[k];
        hdr.s_flags = flags;
        hdr.s_size = static_cast<uint32_t>(bytes.size());
        coff.cScnNum[static_cast<int>(coff.cScnNum.size()) + 1] = scn;
        coff.cScnHdr[scn] = hdr;
        coff.cRawData[scn] = Data(static_cast<uint32_t>(bytes.size()), bytes.data());
    };
    auto symbol = [&](const std::string& text, int16_t scnum, uint32_t value) {
        syment sym;
        if (text.size() <= 8) {
            for (std::size_t k = 0; k < text.size(); ++k) sym._n_name[k] = text[k];
        } else {
            coff.cStringTbl[next] = text;
            sym.set_n_offset(next);
            next += static_cast<uint32_t>(text.size()) + 1;
        }
        sym.n_scnum = scnum;
        sym.n_value = value;
        sym.n_sclass = C_EXT;
        coff.cSymbolTbl.push_back(sym);
        coff.cSymbolKind.push_back(AUX_NONE);
        return static_cast<uint32_t>(coff.cSymbolTbl.size() - 1);
    };
    section(".code", STYP_TEXT, {0x00, 0xEC, 0x00, 0xF0, 0x12, 0x00});
    section(".sfr", STYP_BSS, std::vector<uint8_t>(2 * compiledRegisters().size()));
    symbol("main", 1, 0);
    for (std::size_t k = 0; k < compiledRegisters().size(); ++k)
        symbol(compiledRegisters()[k], 2, static_cast<uint32_t>(2 * k));
    reloc call;
    call.r_symndx = symbol(compiledFunction(0), 0, 0);
    call.r_type = RELOCT_CALL;
    coff.cReloc[".code"].push_back(call);
    coff.preWrite();
    return coff;
}

// The same unit for the host's GNU assembler, with a line record (.loc) for
// every instruction.
inline std::string compiledUnitGnuSource(long i, long n) {
    const std::string id = std::to_string(i), table = "table_" + id, var = "var_" + id;
    const bool hasVar = i % 4 == 0;
    const std::vector<std::string> names = {compiledFunction(i), "helper_" + id + "_a", "helper_" + id + "_b"};
    std::string text = ".file 1 \"/work/src/unit_" + id + ".c\"\n.section .text.code_u" + id + ",\"ax\"\n";
    int lineNo = 10;
    for (std::size_t f = 0; f < names.size(); ++f) {
        if (f == 0) text += ".globl " + names[f] + "\n";
        text += ".type " + names[f] + ", @function\n" + names[f] + ":\n";
        std::vector<std::string> calls;
        if (f == 0) calls = {names[1], names[2]};
        if (f == 1) calls = compiledCallees(i, n);
        for (const std::string& callee : calls) text += ".loc 1 " + std::to_string(lineNo++) + "\n  call " + callee + "\n";
        for (int s = 0; s < 5; ++s) {
            const std::string& reg = compiledRegisters()[(s + f) % compiledRegisters().size()];
            const std::string loc = ".loc 1 " + std::to_string(lineNo++) + "\n";
            text += loc + "  movl $" + table + ", %eax\n" + loc + "  movl $" + (hasVar && s == 1 ? var : reg) +
                    ", %ebx\n" + loc + "  movl %eax, %ecx\n" + loc + "  nop\n";
        }
        text += ".loc 1 " + std::to_string(lineNo) + "\n  ret\n";
        lineNo += 2;
    }
    text += ".section .rodata.rom_" + id + ",\"a\"\n.globl " + table + "\n" + table + ":\n  .byte";
    for (int k = 0; k < 8; ++k) text += (k == 0 ? " " : ", ") + std::to_string((i + k) % 256);
    text += "\n";
    if (hasVar) text += ".section .bss.ram_" + id + ",\"aw\",@nobits\n.globl " + var + "\n" + var + ":\n  .zero 1\n";
    return text;
}

}  // namespace bench
