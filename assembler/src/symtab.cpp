#include "symtab.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "defines.h"
#include "expr.h"
#include "lister.h"
#include "macros.h"
#include "seams.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {
namespace {

// Every name the assembler defines, found through an open-addressing hash
// index (every line looks names up, often several forms of one, most of
// them absent, so a miss must cost one probe of a small array). The
// listing's order (std::string orders by unsigned byte values, a shorter
// name before every longer one it begins) is made by sorting when a
// table is written.
class SymbolTable {
public:
    SymbolEntry* find(std::string_view name) {
        size_t slot = locate(name, hashOf(name));
        return index_.empty() || index_[slot].entry == 0 ? nullptr : &entries_[index_[slot].entry - 1];
    }
    bool contains(std::string_view name) { return find(name) != nullptr; }
    void emplace(const std::string& name, SymbolEntry entry) {
        if ((live_ + 1) * 2 > index_.size()) grow();
        uint32_t hash = hashOf(name);
        size_t slot = locate(name, hash);
        if (index_[slot].entry != 0) return;
        uint32_t at;
        if (!free_.empty()) {
            at = free_.back();
            free_.pop_back();
            entries_[at] = std::move(entry);
            alive_[at] = 1;
        } else {
            at = static_cast<uint32_t>(entries_.size());
            entries_.push_back(std::move(entry));
            alive_.push_back(1);
        }
        index_[slot] = {hash, at + 1};
        ++live_;
        orderValid_ = false;
        markLocalForm(entries_[at].name);
    }
    // False when no entry can be the macro-local form "_", the number and
    // a name that does not start with a digit: no name with that number as
    // the digits after its leading '_' was entered since the table was
    // cleared. Most look-ups of local forms miss, and a miss in a large
    // table costs a cache miss.
    bool mayHoldLocalsOf(int expansion) const {
        if (expansion < 0) return true;
        uint32_t number = static_cast<uint32_t>(expansion);
        if (number >= kMarkedNumbers) return manyDigits_;
        size_t word = number / 64;
        return word < localForms_.size() && ((localForms_[word] >> (number % 64)) & 1) != 0;
    }
    void erase(std::string_view name) {
        if (index_.empty()) return;
        size_t slot = locate(name, hashOf(name));
        if (index_[slot].entry != 0) eraseSlot(slot);
    }
    // Erases every entry the predicate holds for.
    template <typename Predicate>
    void eraseIf(Predicate holds) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (alive_[i] && holds(entries_[i])) erase(std::string(entries_[i].name));
        }
    }
    // Visits the entries in name order. The order is kept until the table
    // changes: the listing, debug and cross-reference files all walk it.
    template <typename Visit>
    void forEachOrdered(Visit visit) {
        if (!orderValid_) {
            order_.clear();
            order_.reserve(live_);
            for (size_t i = 0; i < entries_.size(); ++i) {
                if (alive_[i]) order_.push_back(&entries_[i]);
            }
            std::sort(order_.begin(), order_.end(),
                      [](const SymbolEntry* a, const SymbolEntry* b) { return a->name < b->name; });
            orderValid_ = true;
        }
        for (SymbolEntry* entry : order_) visit(*entry);
    }
    // Empties the table and gives its memory back (the hex writers run
    // after it).
    void clear() {
        orderValid_ = false;
        std::vector<SymbolEntry*>().swap(order_);
        std::vector<Slot>().swap(index_);
        std::deque<SymbolEntry>().swap(entries_);
        std::vector<uint8_t>().swap(alive_);
        std::vector<uint32_t>().swap(free_);
        std::vector<uint64_t>().swap(localForms_);
        manyDigits_ = false;
        live_ = 0;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0;  // index into entries_ plus one; 0 when empty
    };

    // Eight bytes at a time: names are short, and every line hashes several.
    static uint32_t hashOf(std::string_view name) {
        uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
        size_t k = 0;
        for (; k + 8 <= name.size(); k += 8) {
            uint64_t word;
            std::memcpy(&word, name.data() + k, 8);
            h = (h ^ word) * 0xff51afd7ed558ccdULL;
            h ^= h >> 32;
        }
        if (k < name.size()) {
            uint64_t word = 0;
            for (size_t i = k; i < name.size(); ++i) word |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - k));
            h = (h ^ word) * 0xff51afd7ed558ccdULL;
        }
        h *= 0xc4ceb9fe1a85ec53ULL;
        return static_cast<uint32_t>(h ^ (h >> 29));
    }
    size_t mask() const { return index_.size() - 1; }
    size_t home(uint32_t hash) const { return hash & mask(); }
    // The slot holding the name, or the empty slot where it would go.
    size_t locate(std::string_view name, uint32_t hash) const {
        if (index_.empty()) return 0;
        for (size_t i = home(hash);; i = (i + 1) & mask()) {
            const Slot& slot = index_[i];
            if (slot.entry == 0) return i;
            if (slot.hash == hash && entries_[slot.entry - 1].name == name) return i;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(index_);
        index_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.entry == 0) continue;
            size_t i = home(slot.hash);
            while (index_[i].entry != 0) i = (i + 1) & mask();
            index_[i] = slot;
        }
    }
    // Removes a slot's entry, shifting later members of its probe run back
    // so that no look-up stops early at the hole.
    // Marks the number of a name of the form '_', digits without a leading
    // zero (or one zero) that fit an expansion number, and then anything
    // but a digit. A mark stays when its names go (a look-up too many);
    // numbers from kMarkedNumbers up share one mark.
    void markLocalForm(const std::string& name) {
        if (name.size() < 2 || name[0] != '_' || name[1] < '0' || name[1] > '9') return;
        size_t end = 1;
        uint64_t number = 0;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9' && end <= 11) {
            number = number * 10 + static_cast<uint64_t>(name[end] - '0');
            ++end;
        }
        if (end < name.size() && name[end] >= '0' && name[end] <= '9') return;  // more digits than any number
        if ((name[1] == '0' && end > 2) || number > 0x7FFFFFFF) return;
        if (number >= kMarkedNumbers) {
            manyDigits_ = true;
            return;
        }
        size_t word = static_cast<size_t>(number / 64);
        if (word >= localForms_.size()) localForms_.resize(word + 1, 0);
        localForms_[word] |= uint64_t{1} << (number % 64);
    }
    void eraseSlot(size_t hole) {
        uint32_t at = index_[hole].entry - 1;
        entries_[at] = SymbolEntry{};
        alive_[at] = 0;
        free_.push_back(at);
        --live_;
        orderValid_ = false;
        for (size_t j = (hole + 1) & mask(); index_[j].entry != 0; j = (j + 1) & mask()) {
            size_t k = home(index_[j].hash);
            // The entry at j may move to the hole when its home is not
            // cyclically within (hole, j].
            bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
            if (stays) continue;
            index_[hole] = index_[j];
            hole = j;
        }
        index_[hole] = Slot{};
    }

    std::deque<SymbolEntry> entries_;
    std::vector<uint8_t> alive_;
    std::vector<uint32_t> free_;
    std::vector<Slot> index_;
    size_t live_ = 0;
    std::vector<SymbolEntry*> order_;
    bool orderValid_ = false;
    static constexpr uint32_t kMarkedNumbers = 1u << 24;
    std::vector<uint64_t> localForms_;  // a bit for each number after a name's '_'
    bool manyDigits_ = false;
};

SymbolTable table;
std::string xrefFileName;

std::string cut(const std::string& name) { return name.substr(0, 32); }

}  // namespace

SymbolEntry* FindSymbol(std::string& name) {
    if (name.size() > 32) name.resize(32);
    // Every line looks several forms up: each is made in a buffer on the
    // stack, "_", the expansion number and the name, cut to 32 characters.
    auto tryLocal = [&name](int expansion) -> SymbolEntry* {
        bool digitFirst = !name.empty() && name[0] >= '0' && name[0] <= '9';
        if (!digitFirst && !table.mayHoldLocalsOf(expansion)) return nullptr;
        char form[48];
        form[0] = '_';
        auto [end, ec] = std::to_chars(form + 1, form + 16, expansion);
        size_t length = static_cast<size_t>(end - form);
        size_t kept = std::min(name.size(), 32 - std::min<size_t>(length, 32));
        std::memcpy(end, name.data(), kept);
        std::string_view text(form, std::min<size_t>(length + kept, 32));
        SymbolEntry* entry = table.find(text);
        if (entry != nullptr) name.assign(text);
        return entry;
    };
    SymbolEntry* entry = nullptr;
    if (MacroDepth > 0) entry = tryLocal(ExpansionNumber[MacroDepth]);
    if (entry == nullptr) entry = tryLocal(0);
    if (entry == nullptr) entry = table.find(name);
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

    if (entry != nullptr) {
        int c = entry->kind;
        if ((c == KindExternal && kind != KindExternal) || (c == KindConstant && value != entry->value)) {
            ReportError(15, "\"" + name + "\" or redefining symbol that cannot be redefined");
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

OperandSymbol LookupOperandSymbol(const std::string& givenName) {
    std::string name = givenName;
    SymbolEntry* entry = FindSymbol(name);
    if (entry == nullptr) {
        ReportError(13, name);
        return {0, KindUndefined, {-1, -1}};
    }
    RecordReference(name, false);
    return {entry->value, entry->kind, {entry->sectionId, entry->objectSymbol}};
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
    table.eraseIf([](const SymbolEntry& entry) {
        int k = entry.kind;
        return k != KindAddress && k != KindConstant && k != KindExternal && k != KindSection;
    });
}

// A macro-local name is stored as '_', the expansion number and the name;
// "_0" marks the locals outside any expansion. Every stored name beginning
// with '_' and a digit from 0 to ExpansionCounter (at most 9) goes: the
// first digit of every expansion number that was used.
void DropLocalSymbols() {
    const char highestDigit = static_cast<char>('0' + (ExpansionCounter < 9 ? ExpansionCounter : 9));
    table.eraseIf([highestDigit](const SymbolEntry& entry) {
        return entry.name.size() >= 2 && entry.name[0] == '_' && entry.name[1] >= '0' &&
               entry.name[1] <= highestDigit;
    });
}

void SetXrefFileName(const std::string& name) { xrefFileName = name; }
const std::string& XrefName() { return xrefFileName; }

void ListSymbolTable() {
    if (!SymbolTableOn) return;
    CurrentListLine.LineFlags = 0x02;
    SetListHeader("SYMBOL TABLE", "  LABEL" + std::string(27, ' ') + "  VALUE ");
    ListPageHeader(0);
    table.forEachOrdered([](const SymbolEntry& entry) {
        const std::string& name = entry.name;
        std::string line = PadRight(name, 34);
        if (entry.kind == KindDefineWithParams || entry.kind == KindMacro || entry.kind == KindDefine) {
            line += DefineText(name);
        } else {
            line += Hex8(static_cast<uint32_t>(entry.value));
        }
        ListText(line);
    });
}

void FreeSymbols() { table.clear(); }

void ForEachSymbol(const std::function<void(const SymbolEntry&)>& visit) {
    table.forEachOrdered([&visit](const SymbolEntry& entry) { visit(entry); });
}

}  // namespace harlune
