// Macro definitions, the expansion stack and macro-local names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lex.h"

namespace harlune {

// What the line split made of a prepared line's code, and the state it
// read: the instruction tables, the extended mode, the macro table and the
// fixed format. It is taken again while all of these are unchanged.
struct KeptSplit {
    bool ready = false;
    uint64_t tables = 0, macroTable = 0;
    int extendedMode = 0;
    bool fixedFormat = false;
    SplitResult split;
};

struct MacroLine {
    std::string text;
    uint16_t line = 0;
};

// What the line preparation made of one body line under one binding of the
// arguments: the listed text and the code. It is a function of the body
// line, the binding and the case option while no #define exists, so a
// later call with the same arguments takes it as it is (see PrepareLine).
struct PreparedLine {
    bool ready = false;
    bool firstPass = false, caseSensitive = false;
    std::string line, code;
    KeptSplit split;
};
struct PreparedExpansion {
    std::vector<PreparedLine> lines;  // one for each body line
};

struct MacroRecord {
    std::string name;
    uint8_t fileIndex = 0;
    int32_t fileSymbol = 0;
    std::vector<std::string> params;
    bool hasActualArgs = false;
    std::vector<std::string> actualArgs;
    std::vector<MacroLine> body;
    // Prepared body lines of outermost expansions, by their binding.
    std::unordered_map<std::string, PreparedExpansion> prepared;
};

struct MacroLevel {
    MacroRecord* macro = nullptr;
    size_t nextLine = 0;
    // The prepared lines of this expansion's binding (outermost level
    // only), valid while BindingGeneration equals binding.
    PreparedExpansion* prepared = nullptr;
    uint64_t binding = 0;
};

constexpr int kMaxMacroDepth = 16;
extern int MacroDepth;
extern int ExpansionCounter;
extern std::array<int, kMaxMacroDepth + 1> ExpansionNumber;
extern std::array<MacroLevel, kMaxMacroDepth + 1> MacroLevels;
extern bool EndmSeen;
extern MacroRecord* MacroBeingDefined;
// Changes whenever a macro is entered in the table or the table is cleared.
extern uint64_t MacroTableGeneration;
// The kept preparation of the line PrepareLine handed out last, when it
// has one; ProcessLine takes its split from there.
extern PreparedLine* LastPrepared;
// Changes whenever a level of the expansion stack or any macro's bound
// arguments change: a parameter's text is then no longer what it was.
extern uint64_t BindingGeneration;
// Where the preparation of the body line that the outermost expansion
// hands out next (at index) may be kept; nullptr where it may not, or the
// room for kept lines is used up.
PreparedLine* KeptPreparation(size_t index);
// Records that a kept line or split took so many bytes.
void CountKept(size_t bytes);

void BeginMacroDefinition(const std::string& name, const std::string& paramText);
void RecordMacroLine(const std::string& line);
MacroRecord* FindMacro(const std::string& name);
void StartExpansion(const std::string& name, const std::string& operand);
// The next body line of the innermost expansion; false when it ended.
bool NextMacroLine(std::string& text, uint16_t& line, uint8_t& fileIndex);
void EndExpansion();
std::string LookupParameter(const std::string& word);
// The argument bound to the word as a formal parameter, the innermost
// expansion first; nullptr when the word is no bound parameter. Inline:
// every word of every expanded line asks.
inline const std::string* FindParameter(std::string_view word) {
    if (word.empty()) return nullptr;
    for (int depth = MacroDepth; depth >= 1; --depth) {
        const MacroRecord* macro = MacroLevels[depth].macro;
        if (macro == nullptr || !macro->hasActualArgs) continue;
        for (size_t i = 0; i < macro->params.size() && i < macro->actualArgs.size(); ++i) {
            const std::string& param = macro->params[i];
            if (param.size() == word.size() && param[0] == word[0] && param == word) return &macro->actualArgs[i];
        }
    }
    return nullptr;
}
// False when FindParameter finds nothing whatever the word.
bool AnyParameterBound();
// True when word is a formal parameter of the innermost expansion's macro.
bool IsInnermostParameter(const std::string& word);
void ClearMacros();
// Gives back the kept preparations of every macro's body lines.
void DropPreparedLines();
void ResetMacroPassState();

// Directive routines.
void EndmDirective(const std::string& operand);
void ExitmDirective(const std::string& operand);
void LocalDirective(const std::string& operand);

}  // namespace harlune
