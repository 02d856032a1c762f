// Names and symbol values: one string table for all inputs and the output,
// the external definitions and references, and the final addresses of
// symbols and line numbers once the sections are placed.
#include <unordered_map>

#include "linker/Linker.h"

namespace linker {

namespace {

template <typename Fn>
void forEachSymbolIndex(Coff& coff, Fn fn) {
    for (std::size_t i = 0; i < coff.cSymbolTbl.size(); i += 1 + coff.cSymbolTbl[i].n_numaux)
        fn(i);
}

void makeLinkerSymbol(syment& sym, const StringTable& strings, const std::string& name) {
    sym = syment{};
    Coff::setName(sym, strings, name);
    sym.n_scnum = 0;
    sym.n_type = 0;
    sym.n_sclass = C_EXT;
    sym.n_numaux = 0;
}

}  // namespace

void Linker::mergeStringTbls() {
    // Every text once, in byte order, each at the offset that follows the
    // texts before it.
    std::map<std::string, uint32_t> offsets;
    for (const auto& coff : cCoff)
        for (const auto& [offset, text] : coff->cStringTbl) offsets.try_emplace(text, 0);
    uint32_t offset = 4;
    cOutput.cStringTbl.clear();
    for (auto& [text, at] : offsets) {
        at = offset;
        cOutput.cStringTbl.emplace_hint(cOutput.cStringTbl.end(), offset, text);
        offset += static_cast<uint32_t>(text.size()) + 1;
    }
    for (const auto& coff : cCoff) replaceStringTbl(*coff, cOutput.cStringTbl, offsets);
    cOutputStringOffsets = std::move(offsets);
}

void Linker::replaceStringTbl(Coff& coff, const StringTable& table,
                              const std::map<std::string, uint32_t>& offsets) {
    // Each text of the input is looked up in the merged table once; the
    // names that use it then move by their offset.
    std::unordered_map<uint32_t, uint32_t> moved;
    moved.reserve(coff.cStringTbl.size());
    for (const auto& [offset, text] : coff.cStringTbl) moved.emplace(offset, offsets.at(text));

    for (auto& [name, hdr] : coff.cScnHdr)
        if (Coff::needsString(hdr)) {
            Coff::getName(hdr, coff.cStringTbl);  // a name missing from the table ends the link here
            hdr.set_s_offset(moved.at(hdr.s_offset()));
        }

    forEachSymbolIndex(coff, [&](std::size_t i) {
        syment& sym = coff.cSymbolTbl[i];
        std::string name = Coff::getName(sym, coff.cStringTbl);
        if (name == ".file" && sym.n_numaux > 0 && i + 1 < coff.cSymbolTbl.size()) {
            aux_file aux = coff.aux<aux_file>(i + 1);
            aux.x_offset = offsets.at(Coff::getName(aux, coff.cStringTbl));
            coff.setAux(i + 1, aux);
        } else if (Coff::needsString(sym)) {
            sym.set_n_offset(moved.at(sym._n_offset()));
        }
    });
    // The input keeps its own texts under their merged offsets: every offset
    // it holds refers to the merged table, without a copy of the whole table
    // in every input.
    StringTable merged;
    for (const auto& [offset, text] : coff.cStringTbl) {
        uint32_t at = moved.at(offset);
        merged.emplace(at, table.at(at));
    }
    coff.cStringTbl = std::move(merged);
}

bool Linker::buildExtSymDef(std::string& msg) {
    makeLinkerSymbol(cCinitSym, cOutput.cStringTbl, "_cinit");
    cExtSymDef["_cinit"] = &cCinitSym;
    if (cHasStackDesc) {
        makeLinkerSymbol(cStackSym, cOutput.cStringTbl, "_stack");
        makeLinkerSymbol(cStksizeSym, cOutput.cStringTbl, "_stksize");
        cExtSymDef["_stack"] = &cStackSym;
        cExtSymDef["_stksize"] = &cStksizeSym;
    }
    for (const auto& coff : cCoff) {
        bool ok = true;
        forEachSymbolIndex(*coff, [&](std::size_t i) {
            syment& sym = coff->cSymbolTbl[i];
            if (!ok || !Coff::isExtDefinition(sym)) return;
            std::string name = Coff::getName(sym, coff->cStringTbl);
            if (!cExtSymDef.emplace(name, &sym).second) {
                msg = "symbol '" + name + "' has multiple definitions.";
                ok = false;
            }
        });
        if (!ok) return false;
    }
    return true;
}

bool Linker::buildExtRefDef(std::string& msg) {
    for (const auto& coff : cCoff) {
        bool ok = true;
        forEachSymbolIndex(*coff, [&](std::size_t i) {
            syment& sym = coff->cSymbolTbl[i];
            if (!ok || !Coff::isExtReference(sym)) return;
            std::string name = Coff::getName(sym, coff->cStringTbl);
            if (!name.empty() && name[0] == '.') return;
            auto def = cExtSymDef.find(name);
            if (def == cExtSymDef.end()) {
                msg = "could not find definition of symbol '" + name + "' in file '" +
                      coff->cName + "'.";
                ok = false;
                return;
            }
            cExtRefDef[&sym] = def->second;
        });
        if (!ok) return false;
    }
    return true;
}

bool Linker::relocateSymbols(std::string&) {
    if (cHasStackDesc) {
        const Memory* region = cScnMem.at(cStackName);
        cStackSym.n_value = region->getAllocatedStart(cStackName);
        cStksizeSym.n_value = region->getAllocatedSize(cStackName);
    }
    for (InputId id = 0; id < cCoff.size(); ++id) {
        Coff& coff = *cCoff[id];
        // One pass over the symbols with the delta of each section number,
        // instead of one pass per section.
        std::map<int, uint32_t> delta;
        for (const InputSection& input : inputSections(id)) {
            const scnhdr& hdr = input.header ? *input.header : coff.cScnHdr.at(*input.name);
            delta.emplace_hint(delta.end(), input.number, loadedStart(id, input) - hdr.s_paddr);
        }
        forEachSymbolIndex(coff, [&](std::size_t i) {
            syment& sym = coff.cSymbolTbl[i];
            auto it = delta.find(sym.n_scnum);
            if (it != delta.end() && isRelocatable(sym)) sym.n_value += it->second;
        });
    }
    return true;
}

bool Linker::relocateLineInfo(std::string&) {
    for (InputId id = 0; id < cCoff.size(); ++id) {
        Coff& coff = *cCoff[id];
        for (const InputSection& input : inputSections(id)) {
            if (cSections[input.section].type != Coff::code || input.lines == nullptr) continue;
            const scnhdr& hdr = input.header ? *input.header : coff.cScnHdr.at(*input.name);
            uint32_t delta = loadedStart(id, input) - hdr.s_paddr;
            for (coff_lineno& line : *input.lines) line.l_paddr += delta;
        }
    }
    return true;
}

bool Linker::resolveExternals(std::string& msg) {
    for (const auto& coff : cCoff) {
        bool ok = true;
        forEachSymbolIndex(*coff, [&](std::size_t i) {
            syment& sym = coff->cSymbolTbl[i];
            if (!ok || !Coff::isExtReference(sym)) return;
            std::string name = Coff::getName(sym, coff->cStringTbl);
            if (!name.empty() && name[0] == '.') {
                std::string section = name.substr(1);
                auto mem = cScnMem.find(section);
                if (!cScnSize.count(section) || mem == cScnMem.end()) {
                    msg = "could not resolve section reference '" + section + "' in file '" +
                          coff->cName + "'.";
                    ok = false;
                    return;
                }
                sym.n_value = mem->second->getAllocatedStart(section);
                return;
            }
            auto def = cExtSymDef.find(name);
            if (def == cExtSymDef.end()) {
                msg = "could not resolve symbol '" + name + "' in file '" + coff->cName + "'.";
                ok = false;
                return;
            }
            sym.n_value = def->second->n_value;
        });
        if (!ok) return false;
    }
    return true;
}

}  // namespace linker
