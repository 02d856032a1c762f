// Reading the object files and libraries, and importing library members
// until no further undefined name can be resolved from the libraries.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "linker/Linker.h"
#include "linker/NameOrder.h"
#include "objfile/HeapPages.h"
#include "objfile/NameIndex.h"
#include "platform/infile.h"

namespace linker {

namespace {

// Finds each name (a name with a directory part as it is, any other in the
// given directories, in order) and puts the path found in its place.
bool findAll(std::vector<std::string>& names, const std::vector<std::string>& dirs, std::string& msg) {
    for (std::string& name : names) {
        std::string why;
        std::string found = platform::findInput(name, dirs, why);
        if (!why.empty()) {
            msg = "could not open file '" + found + "': " + why + ".";
            return false;
        }
        if (found.empty()) {
            msg = "could not find file '" + name + "'.";
            return false;
        }
        name = found;
    }
    return true;
}

// Walks the primary symbol entries of an object, stepping over auxiliary
// slots so that they are never taken for symbols.
template <typename Fn>
void forEachSymbol(const Coff& coff, Fn fn) {
    for (std::size_t i = 0; i < coff.cSymbolTbl.size(); i += 1 + coff.cSymbolTbl[i].n_numaux)
        fn(coff.cSymbolTbl[i]);
}

}  // namespace

bool Linker::buildCoffs(std::string& msg) {
    if (cObjectFile.empty()) {
        msg = "no input object files specified.";
        return false;
    }
    std::vector<std::string> dirs = {"."};
    dirs.insert(dirs.end(), cLibPath.begin(), cLibPath.end());
    if (!findAll(cObjectFile, dirs, msg)) return false;
    for (const std::string& name : cObjectFile) {
        std::unique_ptr<Coff> coff = Coff::make(name);
        if (!coff || !coff->verify()) return false;
        cCoff.push_back(std::move(coff));
        objfile::adviseHeap();
    }
    return true;
}

bool Linker::buildLibs(std::string& msg) {
    if (!findAll(cLibraryFile, cLibPath, msg)) return false;
    for (const std::string& name : cLibraryFile) {
        std::unique_ptr<Archive> archive = Archive::make(name);
        if (!archive) return false;
        cArchives.push_back(std::move(archive));
    }
    return true;
}

// One member per pass: the smallest undefined name that some library
// defines is resolved from the first library that has it, and the new
// member's names join the sets. The sets are kept from pass to pass: the
// defined names only grow, so a defined name never becomes a candidate
// again, and each pass starts at the smallest name still open.
//
// Every name is held once, as a view of the input that holds it (inputs
// stay in place while members are imported), with its state: the open
// names are a heap in byte order whose entries are dropped when taken or
// no longer open.
bool Linker::importLibraryMembers(std::string&) {
    if (cArchives.empty()) return true;
    enum State : unsigned char { seen, open, defined };
    // Room from the start for every name the libraries define and as many
    // again that the inputs name: the table is not built anew as it fills.
    std::size_t expected = 0;
    for (const auto& archive : cArchives) expected += 2 * archive->cSymbols.size();
    objfile::NameIndex names(expected);
    std::vector<State> state;
    // Each open name with its first sixteen bytes as a key: most pairs are
    // ordered by their keys, without a visit to the names in the inputs.
    struct Open {
        NameKey key;
        std::string_view name;
    };
    std::vector<Open> heap;
    auto later = [](const Open& a, const Open& b) {
        return b.key == a.key ? b.name < a.name : b.key < a.key;
    };
    std::unordered_map<const Coff*, const Coff*> imported;  // library member -> its import
    auto stateOf = [&](std::string_view name) -> State& {
        const std::size_t k = names.insert(name, state.size());
        if (k == state.size()) state.push_back(seen);
        return state[k];
    };
    auto addNames = [&](const Coff& coff) {
        forEachSymbol(coff, [&](const syment& sym) {
            if (Coff::isExtDefinition(sym)) {
                stateOf(symbolName(sym, coff.cStringTbl)) = defined;
            } else if (Coff::isExtReference(sym)) {
                const std::string_view name = symbolName(sym, coff.cStringTbl);
                State& st = stateOf(name);
                if (st == seen) {
                    st = open;
                    heap.push_back({NameKey(name), name});
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
        });
    };
    for (const auto& coff : cCoff) addNames(*coff);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::string name(heap.back().name);
        heap.pop_back();
        State& st = state[names.find(name)];
        if (st != open) continue;  // taken already, or defined meanwhile
        st = seen;
        for (const auto& archive : cArchives) {
            const Coff* source = archive->definingMember(name);
            if (!source) continue;
            // Each member is moved out of its library the first time; a
            // library index that names one member for a symbol it does not
            // define can ask for it again, and gets a copy of the first,
            // still untouched while members are imported.
            auto again = imported.find(source);
            std::unique_ptr<Coff> member = again == imported.end()
                                               ? archive->takeCoff(name)
                                               : std::make_unique<Coff>(*again->second);
            if (!member) continue;
            if (again == imported.end()) imported.emplace(source, member.get());
            cCoff.push_back(std::move(member));
            addNames(*cCoff.back());
            break;
        }
    }
    return true;
}

}  // namespace linker
