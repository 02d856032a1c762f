// Names and symbol values: one string table for all inputs and the output,
// the external definitions and references, and the final addresses of
// symbols and line numbers once the sections are placed.
#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>

#include "linker/Linker.h"
#include "linker/NameOrder.h"
#include "objfile/NameIndex.h"
#include "platform/check.h"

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

std::string_view Linker::symbolName(const syment& sym, const StringTable& strings) {
    if (Coff::needsString(sym)) {
        auto it = strings.find(sym._n_offset());
        if (it != strings.end()) return it->second;
        Coff::getName(sym, strings);
        return {};
    }
    std::size_t n = 0;
    while (n < 8 && sym._n_name[n] != '\0') ++n;
    return std::string_view(sym._n_name, n);
}

void Linker::mergeStringTbls() {
    // Every text once, in byte order, each at the offset that follows the
    // texts before it. The texts are told apart by hash and sorted once.
    // Each input's table is walked once: every entry of every input lands in
    // one list, in input order and each input's offset order, with its own
    // offset and the text it holds, which becomes its merged offset once the
    // texts are ordered.
    std::size_t entries = 0;
    for (const auto& coff : cCoff) entries += coff->cStringTbl.size();
    objfile::NameIndex index(entries);
    std::vector<const std::string*> texts;
    texts.reserve(entries);
    std::vector<MovedString> moved;
    moved.reserve(entries);
    std::vector<std::size_t> firstEntry(cCoff.size() + 1, 0);
    for (std::size_t c = 0; c < cCoff.size(); ++c) {
        firstEntry[c] = moved.size();
        for (const auto& [offset, text] : cCoff[c]->cStringTbl) {
            std::size_t id = index.insert(text, texts.size());
            if (id == texts.size()) texts.push_back(&text);
            moved.push_back({offset, static_cast<uint32_t>(id), nullptr});
        }
    }
    firstEntry[cCoff.size()] = moved.size();
    const std::vector<std::size_t> order =
        nameOrder(texts.size(), [&](std::size_t k) -> const std::string& { return *texts[k]; });
    std::vector<uint32_t> offsetOf(texts.size());
    // The index views the merged table's texts, which stay in place: the
    // table has room for every one of them from the start.
    objfile::NameIndex offsets(texts.size());
    std::vector<const std::string*> mergedText(texts.size());
    uint32_t offset = 4;
    cOutput.cStringTbl.clear();
    cOutput.cStringTbl.reserve(texts.size());
    for (std::size_t id : order) {
        offsetOf[id] = offset;
        auto added = cOutput.cStringTbl.emplace(offset, *texts[id]).first;
        offsets.insert(added->second, offset);
        mergedText[id] = &added->second;
        offset += static_cast<uint32_t>(texts[id]->size()) + 1;
    }
    // Each entry names its text in the merged table: an input's own texts
    // move as its table is rewritten.
    for (MovedString& entry : moved) {
        entry.text = mergedText[entry.to];
        entry.to = offsetOf[entry.to];
    }
    for (std::size_t c = 0; c < cCoff.size(); ++c)
        replaceStringTbl(*cCoff[c], offsets,
                         std::span(moved.data() + firstEntry[c], firstEntry[c + 1] - firstEntry[c]));
    cOutputStringOffsets = std::move(offsets);
}

void Linker::replaceStringTbl(Coff& coff, const objfile::NameIndex& offsets,
                              std::span<const MovedString> moved) {
    // Each text of the input was looked up in the merged table once; the
    // names that use it then move by their offset, found by one search of
    // the input's entries, which also gives the text. A name whose offset
    // the input's table lacks is reported by getName, which ends the link.
    auto entryAt = [&](uint32_t from, auto report) -> const MovedString& {
        auto it = std::lower_bound(moved.begin(), moved.end(), from,
                                   [](const MovedString& e, uint32_t at) { return e.from < at; });
        if (it == moved.end() || it->from != from) {
            report();
            throw std::out_of_range("string table offset");
        }
        return *it;
    };

    for (auto& entry : coff.cScnHdr) {
        scnhdr& hdr = entry.second;
        if (Coff::needsString(hdr))
            hdr.set_s_offset(entryAt(hdr.s_offset(), [&] { Coff::getName(hdr, coff.cStringTbl); }).to);
    }

    forEachSymbolIndex(coff, [&](std::size_t i) {
        syment& sym = coff.cSymbolTbl[i];
        const MovedString* name = nullptr;
        bool fileSymbol;
        if (Coff::needsString(sym)) {
            name = &entryAt(sym._n_offset(), [&] { Coff::getName(sym, coff.cStringTbl); });
            fileSymbol = *name->text == ".file";
        } else {
            fileSymbol = std::memcmp(sym._n_name, ".file\0\0\0", 6) == 0;
        }
        if (fileSymbol && sym.n_numaux > 0 && i + 1 < coff.cSymbolTbl.size()) {
            aux_file aux = coff.aux<aux_file>(i + 1);
            std::size_t at = offsets.find(Coff::getName(aux, coff.cStringTbl));
            if (at == objfile::NameIndex::npos) throw std::out_of_range("merged string table");
            aux.x_offset = static_cast<uint32_t>(at);
            coff.setAux(i + 1, aux);
        } else if (name != nullptr) {
            sym.set_n_offset(name->to);
        }
    });
    // The input keeps its own texts under their merged offsets: every offset
    // it holds refers to the merged table, without a copy of the whole table
    // in every input. Each entry's text is the merged table's text at its
    // new offset, so the entries themselves move to their new offsets; two
    // entries of one text keep the first.
    PLATFORM_CHECK(moved.size() == coff.cStringTbl.size());
    std::vector<uint32_t> merged(moved.size());
    auto entry = coff.cStringTbl.begin();
    for (std::size_t k = 0; k < moved.size(); ++k, ++entry) {
        // The table and `moved` are both in ascending order of the input's offsets.
        PLATFORM_CHECK(entry->first == moved[k].from);
        merged[k] = moved[k].to;
    }
    coff.cStringTbl.rekey(merged);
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
            const std::string_view name = symbolName(sym, coff->cStringTbl);
            if (!cExtSymDef.emplace(std::string(name), &sym).second) {
                msg = "symbol '" + std::string(name) + "' has multiple definitions.";
                ok = false;
            }
        });
        if (!ok) return false;
    }
    return true;
}

bool Linker::buildExtRefDef(std::string& msg) {
    // Every reference must have its definition; the table of which
    // definition each reference takes serves only the call graph, which is
    // built only when some function has an activation record: a large link
    // without them does not pay for an entry per reference.
    const bool graphed = actRecScnExists();
    for (const auto& coff : cCoff) {
        bool ok = true;
        forEachSymbolIndex(*coff, [&](std::size_t i) {
            syment& sym = coff->cSymbolTbl[i];
            if (!ok || !Coff::isExtReference(sym)) return;
            const std::string_view name = symbolName(sym, coff->cStringTbl);
            if (!name.empty() && name[0] == '.') return;
            auto def = cExtSymDef.find(name);
            if (def == cExtSymDef.end()) {
                msg = "could not find definition of symbol '" + std::string(name) + "' in file '" +
                      coff->cName + "'.";
                ok = false;
                return;
            }
            if (graphed) cExtRefDef[&sym] = def->second;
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
    // One pass over each input's symbols with the delta of each section
    // number, instead of one pass per section. Indexed by section number: a
    // symbol's number is a 16-bit one, and only positive numbers are
    // relocated.
    std::vector<uint32_t> delta;
    std::vector<bool> numbered;
    for (InputId id = 0; id < cCoff.size(); ++id) {
        Coff& coff = *cCoff[id];
        delta.clear();
        numbered.clear();
        for (const InputSection& input : inputSections(id)) {
            if (input.number <= 0 || input.number > INT16_MAX) continue;
            const std::size_t n = static_cast<std::size_t>(input.number);
            if (n >= delta.size()) {
                delta.resize(n + 1);
                numbered.resize(n + 1);
            }
            if (numbered[n]) continue;
            const scnhdr& hdr = input.header ? *input.header : coff.cScnHdr.at(*input.name);
            delta[n] = loadedStart(id, input) - hdr.s_paddr;
            numbered[n] = true;
        }
        forEachSymbolIndex(coff, [&](std::size_t i) {
            syment& sym = coff.cSymbolTbl[i];
            if (sym.n_scnum <= 0 || static_cast<std::size_t>(sym.n_scnum) >= delta.size()) return;
            const std::size_t n = static_cast<std::size_t>(sym.n_scnum);
            if (numbered[n] && isRelocatable(sym)) sym.n_value += delta[n];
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
            const std::string_view name = symbolName(sym, coff->cStringTbl);
            if (!name.empty() && name[0] == '.') {
                std::string section(name.substr(1));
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
                msg = "could not resolve symbol '" + std::string(name) + "' in file '" + coff->cName + "'.";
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
