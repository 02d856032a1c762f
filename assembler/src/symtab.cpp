#include "symtab.h"

#include <map>

#include "defines.h"
#include "expr.h"
#include "lister.h"
#include "macros.h"
#include "seams.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {
namespace {

// std::string orders by unsigned byte values, a shorter name before every
// longer one it begins, which is the listing's order.
std::map<std::string, SymbolEntry> table;
std::string xrefFileName;

std::string cut(const std::string& name) { return name.substr(0, 32); }

}  // namespace

SymbolEntry* FindSymbol(std::string& name) {
    std::string base = cut(name);
    std::vector<std::string> forms;
    if (MacroDepth > 0) forms.push_back(cut("_" + std::to_string(ExpansionNumber[MacroDepth]) + base));
    forms.push_back(cut("_0" + base));
    forms.push_back(base);
    for (const std::string& form : forms) {
        auto it = table.find(form);
        if (it != table.end()) {
            name = form;
            return &it->second;
        }
    }
    name = base;
    return nullptr;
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
    return table.count(name) != 0;
}

void DropPassSymbols() {
    for (auto it = table.begin(); it != table.end();) {
        int k = it->second.kind;
        if (k != KindAddress && k != KindConstant && k != KindExternal && k != KindSection) {
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

void DropLocalSymbols() {
    for (int n = ExpansionCounter; n >= 0; --n) {
        std::string prefix = "_" + std::to_string(n);
        for (auto it = table.begin(); it != table.end();) {
            if (it->first.compare(0, prefix.size(), prefix) == 0) it = table.erase(it);
            else ++it;
        }
    }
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
