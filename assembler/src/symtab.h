// The symbol table: a balanced tree, in byte order of the names, of every name the assembler
// defines, with the cross-reference bookkeeping and the listing's table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harlune {

enum SymbolKind : uint8_t {
    KindAddress = 46,
    KindConstant = 47,
    KindDefineWithParams = 62,
    KindMacro = 63,
    KindDefine = 64,
    KindLocal = 137,
    KindUndefined = 138,
    KindVariable = 139,
    KindExternal = 140,
    KindGlobal = 141,
    KindSection = 142,
};

struct XrefEntry {
    uint8_t fileIndex = 0;
    char mark = '.';
    uint16_t line = 0;
};

struct SymbolEntry {
    uint8_t kind = 0;
    int32_t value = 0;
    std::string name;
    int32_t sectionId = 0;
    int32_t objectSymbol = -1;
    std::vector<XrefEntry> references;
};

// Looks a name up, trying the macro-local forms first; rewrites name to the
// stored form that was found.
SymbolEntry* FindSymbol(std::string& name);
void DefineSymbol(const std::string& name, int kind, int32_t value);
void DefineLabel(const std::string& name);
int32_t SymbolValueOf(const std::string& name);
int SymbolKindOf(const std::string& name);
struct Placement {
    int32_t sectionId;
    int32_t objectSymbol;
};
Placement SymbolPlacement(const std::string& name);
// What an operand needs of a name, found once: SymbolValueOf (with its
// error and reference), SymbolKindOf and SymbolPlacement together.
struct OperandSymbol {
    int32_t value;
    int kind;
    Placement placement;
};
OperandSymbol LookupOperandSymbol(const std::string& name);
void RemoveSymbol(const std::string& name);
bool IsDefined(const std::string& name);
void DropPassSymbols();
void DropLocalSymbols();
void RecordReference(const std::string& name, bool isDefinition);
void SetXrefFileName(const std::string& name);
const std::string& XrefName();
void ListSymbolTable();
void FreeSymbols();
// In name order.
void ForEachSymbol(const std::function<void(const SymbolEntry&)>& visit);

// Cross-reference file.
void WriteCrossReference();

}  // namespace harlune
