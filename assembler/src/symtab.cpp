#include "symtab.h"

#include <map>
#include <string_view>
#include <unordered_map>

#include "defines.h"
#include "expr.h"
#include "lister.h"
#include "macros.h"
#include "seams.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {
namespace {

// The names in the listing's order (std::string orders by unsigned byte
// values, a shorter name before every longer one it begins), with a hash
// index beside it: every line looks names up, often several forms of one,
// and names that share long prefixes make tree look-ups slow.
class SymbolTable {
public:
    using Map = std::map<std::string, SymbolEntry>;

    SymbolEntry* find(const std::string& name) {
        auto it = index_.find(std::string_view(name));
        return it == index_.end() ? nullptr : &it->second->second;
    }
    bool contains(const std::string& name) const { return index_.count(std::string_view(name)) != 0; }
    void emplace(const std::string& name, SymbolEntry entry) {
        auto [it, inserted] = ordered_.emplace(name, std::move(entry));
        if (inserted) index_.emplace(std::string_view(it->first), it);
    }
    void erase(const std::string& name) {
        auto it = index_.find(std::string_view(name));
        if (it == index_.end()) return;
        Map::iterator entry = it->second;
        index_.erase(it);
        ordered_.erase(entry);
    }
    Map::iterator erase(Map::iterator first, Map::iterator last) {
        for (auto it = first; it != last; ++it) index_.erase(std::string_view(it->first));
        return ordered_.erase(first, last);
    }
    Map::iterator lower_bound(const std::string& name) { return ordered_.lower_bound(name); }
    Map::iterator begin() { return ordered_.begin(); }
    Map::iterator end() { return ordered_.end(); }
    void clear() {
        index_.clear();
        ordered_.clear();
    }

private:
    Map ordered_;
    std::unordered_map<std::string_view, Map::iterator> index_;
};

SymbolTable table;
std::string xrefFileName;

std::string cut(const std::string& name) { return name.substr(0, 32); }

}  // namespace

SymbolEntry* FindSymbol(std::string& name) {
    std::string base = cut(name);
    auto tryForm = [&name](std::string form) -> SymbolEntry* {
        SymbolEntry* entry = table.find(form);
        if (entry != nullptr) name = std::move(form);
        return entry;
    };
    SymbolEntry* entry = nullptr;
    if (MacroDepth > 0) entry = tryForm(cut("_" + std::to_string(ExpansionNumber[MacroDepth]) + base));
    if (entry == nullptr) entry = tryForm(cut("_0" + base));
    if (entry == nullptr) entry = tryForm(base);
    if (entry == nullptr) name = std::move(base);
    return entry;
}

void RecordReference(const std::string& name, bool isDefinition) {
    if (FirstPass || xrefFileName.empty()) return;
    std::string stored = name;
    SymbolEntry* entry = FindSymbol(stored);
    if (entry == nullptr) return;
    for (const XrefEntry& ref : entry->references) {
        if (ref.line == CurrentListLine.SourceLine && ref.fileIndex == CurrentListLine.FileIndex) return;
    }
    entry->references.push_back({CurrentListLine.FileIndex, isDefinition ? '*' : '.',
                                 CurrentListLine.SourceLine});
}

void DefineSymbol(const std::string& givenName, int kind, int32_t value) {
    bool sectionName = kind == KindSection && (givenName == ".text" || givenName == ".idata" ||
                                               givenName == ".udata" || givenName == ".udata_shared");
    int mode = (kind == KindDefineWithParams || kind == KindDefine) ? 0 : 1;
    if (!sectionName && !IsValidName(givenName, mode)) {
        ReportError(21, givenName);
        return;
    }
    std::string name = cut(givenName);
    SymbolEntry* entry = FindSymbol(name);
    int32_t objectIndex = -1;
    bool relocatableKind = kind == KindAddress || kind == KindExternal || kind == KindSection;
    if (ObjectMode && FirstPass && relocatableKind && !(SectionOperand && entry != nullptr)) {
        objectIndex = obj::WriteSymbol(name, kind, value);
    }
    if (ObjectMode && !FirstPass && kind == KindAddress && !obj::HasCurrentSection()) ReportError(50);

    const std::string duplicate = "\"" + name + "\" or redefining symbol that cannot be redefined";
    if (entry != nullptr) {
        int c = entry->kind;
        if ((c == KindExternal && kind != KindExternal) || (c == KindConstant && value != entry->value)) {
            ReportError(15, duplicate);
        } else if (kind == KindGlobal) {
            if (c == KindAddress) obj::MarkSymbolGlobal(entry->objectSymbol);
            else ReportError(56, name);
        } else if (c == KindAddress) {
            if (value != entry->value && !(kind == KindLocal && value == 0)) ReportError(16, name);
        } else {
            if (c == KindLocal && kind == KindAddress) entry->objectSymbol = objectIndex;
            entry->kind = static_cast<uint8_t>(kind);
            entry->value = value;
        }
    } else if (kind == KindGlobal) {
        ReportError(13, name);
    } else {
        SymbolEntry fresh;
        fresh.kind = static_cast<uint8_t>(kind);
        fresh.value = value;
        fresh.name = name;
        if (ObjectMode && FirstPass && relocatableKind) {
            fresh.sectionId = obj::HasCurrentSection() ? obj::CurrentSectionId() : 0;
            fresh.objectSymbol = objectIndex;
        }
        table.emplace(name, std::move(fresh));
    }
    RecordReference(name, true);
}

void DefineLabel(const std::string& name) {
    DefineSymbol(name, KindAddress, AddressUnit == 1 ? LocationCounter / 2 : LocationCounter);
}

int32_t SymbolValueOf(const std::string& givenName) {
    std::string name = givenName;
    SymbolEntry* entry = FindSymbol(name);
    if (entry == nullptr) {
        ReportError(13, name);
        return 0;
    }
    RecordReference(name, false);
    return entry->value;
}

int SymbolKindOf(const std::string& givenName) {
    std::string name = givenName;
    SymbolEntry* entry = FindSymbol(name);
    return entry == nullptr ? static_cast<int>(KindUndefined) : static_cast<int>(entry->kind);
}

Placement SymbolPlacement(const std::string& givenName) {
    std::string name = givenName;
    SymbolEntry* entry = FindSymbol(name);
    if (entry == nullptr) return {-1, -1};
    return {entry->sectionId, entry->objectSymbol};
}

void RemoveSymbol(const std::string& givenName) {
    std::string name = givenName;
    if (FindSymbol(name) != nullptr) table.erase(name);
}

bool IsDefined(const std::string& givenName) {
    std::string name = cut(givenName);
    RecordReference(name, false);
    return table.contains(name);
}

void DropPassSymbols() {
    for (auto it = table.begin(); it != table.end();) {
        int k = it->second.kind;
        if (k != KindAddress && k != KindConstant && k != KindExternal && k != KindSection) {
            it = table.erase(it, std::next(it));
        } else {
            ++it;
        }
    }
}

// A macro-local name is stored as '_', the expansion number and the name;
// "_0" marks the locals outside any expansion. Every stored name beginning
// with '_' and the decimal text of a number from 0 to ExpansionCounter goes,
// which is every name whose first digit after the '_' is 0 or at most
// ExpansionCounter: they lie together in the table's order, so one range is
// erased instead of the table being scanned once per expansion.
void DropLocalSymbols() {
    const int highestDigit = ExpansionCounter < 9 ? ExpansionCounter : 9;
    auto first = table.lower_bound("_0");
    auto last = table.lower_bound(std::string("_") + static_cast<char>('0' + highestDigit + 1));
    table.erase(first, last);
}

void SetXrefFileName(const std::string& name) { xrefFileName = name; }
const std::string& XrefName() { return xrefFileName; }

void ListSymbolTable() {
    if (!SymbolTableOn) return;
    CurrentListLine.LineFlags = 0x02;
    SetListHeader("SYMBOL TABLE", "  LABEL" + std::string(27, ' ') + "  VALUE ");
    ListPageHeader(0);
    for (const auto& [name, entry] : table) {
        std::string line = PadRight(name, 34);
        if (entry.kind == KindDefineWithParams || entry.kind == KindMacro || entry.kind == KindDefine) {
            line += DefineText(name);
        } else {
            line += Hex8(static_cast<uint32_t>(entry.value));
        }
        ListText(line);
    }
}

void FreeSymbols() { table.clear(); }

void ForEachSymbol(const std::function<void(const SymbolEntry&)>& visit) {
    for (const auto& [name, entry] : table) visit(entry);
}

}  // namespace harlune
