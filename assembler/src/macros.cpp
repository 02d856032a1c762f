/*
 * Keeps the macro table and a stack of running expansions, and hands body lines back to the
 * assembler as source text. A definition is opened by BeginMacroDefinition and filled by
 * RecordMacroLine until ENDM; a call goes through StartExpansion, then NextMacroLine until it
 * returns false. Levels count from 1, so MacroDepth 0 means no expansion is running. Arguments sit
 * in the macro's record, while the read position sits in the level. BindingGeneration steps with
 * each start and end, which tells holders of prepared text that it may be stale.
 */
#include "macros.h"

#include <map>
#include <memory>

#include "expr.h"
#include "lex.h"
#include "lister.h"
#include "state.h"
#include "symtab.h"
#include "toolbox.h"

namespace harlune {

int MacroDepth = 0;
int ExpansionCounter = 0;
std::array<int, kMaxMacroDepth + 1> ExpansionNumber{};
std::array<MacroLevel, kMaxMacroDepth + 1> MacroLevels{};
bool EndmSeen = false;
MacroRecord* MacroBeingDefined = nullptr;
uint64_t BindingGeneration = 0;
uint64_t MacroTableGeneration = 0;
PreparedLine* LastPrepared = nullptr;

namespace {

// Bytes kept for prepared body lines, up to a bound: a source that calls
// macros with ever new arguments keeps no more than that.
constexpr size_t kKeptLimit = size_t{1} << 20;
size_t keptBytes = 0;

// The key of a binding: whether arguments are bound, then each argument
// with its length in front, so that different lists never share a key.
std::string bindingKey(const MacroRecord& macro) {
    // With the arguments "a" and "bc" the key is "b1:a2:bc"; without the lengths, "ab" and "c"
    // would give the same text. An expansion whose argument count was wrong has no arguments and
    // gets "u".
    std::string key(1, macro.hasActualArgs ? 'b' : 'u');
    for (const std::string& argument : macro.actualArgs) {
        key += std::to_string(argument.size());
        key += ':';
        key += argument;
    }
    return key;
}

// Gives the outermost expansion the kept lines of its binding.
void attachPrepared(MacroLevel& level) {
    MacroRecord& macro = *level.macro;
    std::string key = bindingKey(macro);
    auto found = macro.prepared.find(key);
    if (found == macro.prepared.end()) {
        // A new binding is charged its key and one PreparedLine per body line before it is stored.
        // Where that would pass the limit, level.prepared stays null and the expansion runs
        // without kept lines.
        size_t cost = key.size() + macro.body.size() * sizeof(PreparedLine);
        if (keptBytes + cost > kKeptLimit) return;
        keptBytes += cost;
        found = macro.prepared.emplace(std::move(key), PreparedExpansion{}).first;
        found->second.lines.resize(macro.body.size());
    }
    // The map's elements stay in place when it grows, so this pointer holds until the map is
    // emptied; DropPreparedLines and ClearMacros reset the levels when they do that.
    level.prepared = &found->second;
}

std::map<std::string, std::unique_ptr<MacroRecord>, std::less<>> macros;

// "_" and an expansion number: what a macro-local name is stored under.
std::string localPrefix(int expansion) {
    std::string prefix(1, '_');
    prefix += std::to_string(expansion);
    return prefix;
}

// Rewrites the names in an argument that are locals of the calling expansion to their stored form:
// called from expansion 7 with _7cnt defined, "cnt+1" becomes "_7cnt+1". MacroDepth must already
// count the new expansion, since the caller is looked up one level below it.
std::string ResolveCallerLocals(std::string argument) {
    std::string prefix = localPrefix(ExpansionNumber[MacroDepth - 1]);
    size_t i = 0;
    while (i < argument.size()) {
        char c = argument[i];
        if (c == '\'' || c == '"') {
            i = ClosingQuote(argument, i) + 1;
            continue;
        }
        if (!IsIdentStart(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < argument.size() && IsIdentChar(static_cast<unsigned char>(argument[i]))) ++i;
        std::string identifier = argument.substr(start, i - start);
        // Cut to 32 characters exactly as LocalDirective stores it, or a long local would not be
        // found.
        std::string local = (prefix + identifier).substr(0, 32);
        if (SymbolKindOf(local) != KindUndefined) {
            RecordReference(local, false);
            argument.replace(start, identifier.size(), local);
            i = start + local.size();
            if (argument.size() > 200) {
                ReportError(48);
                argument.resize(200);
            }
        } else if (SymbolKindOf(identifier) != KindUndefined) {
            RecordReference(identifier, false);
        }
    }
    return argument;
}

}  // namespace

void ClearMacros() {
    macros.clear();
    LastPrepared = nullptr;
    ++MacroTableGeneration;
    keptBytes = 0;
    MacroBeingDefined = nullptr;
    // The levels point to the records just destroyed, so they are cleared too.
    for (auto& level : MacroLevels) level = MacroLevel{};
    ++BindingGeneration;
}

void DropPreparedLines() {
    // Swapping with an empty map also gives back the bucket array, which clear() may keep.
    for (auto& [name, macro] : macros) std::unordered_map<std::string, PreparedExpansion>().swap(macro->prepared);
    for (auto& level : MacroLevels) level.prepared = nullptr;
    LastPrepared = nullptr;
    keptBytes = 0;
}

PreparedLine* KeptPreparation(size_t index) {
    if (MacroDepth != 1) return nullptr;
    MacroLevel& level = MacroLevels[1];
    // A nested call steps BindingGeneration when it starts and when it ends, so after one the
    // outer level no longer matches and its remaining lines are prepared afresh.
    if (level.prepared == nullptr || level.binding != BindingGeneration || index >= level.prepared->lines.size()) {
        return nullptr;
    }
    PreparedLine& kept = level.prepared->lines[index];
    if (!kept.ready && keptBytes >= kKeptLimit) return nullptr;
    return &kept;
}

void CountKept(size_t bytes) { keptBytes += bytes; }

void ResetMacroPassState() {
    ++BindingGeneration;
    InMacroDefinition = false;
    MacroBeingDefined = nullptr;
    EndmSeen = false;
    // Counting restarts so that the same calls in the same order get the same numbers, and a local
    // keeps its stored name from pass to pass.
    ExpansionCounter = 0;
    MacroDepth = 0;
    ExpansionNumber.fill(0);
}

MacroRecord* FindMacro(const std::string& name) {
    auto it = macros.find(std::string_view(name).substr(0, 32));
    return it == macros.end() ? nullptr : it->second.get();
}

void BeginMacroDefinition(const std::string& givenName, const std::string& paramText) {
    std::string name = givenName.substr(0, 32);
    if (FindMacro(name) != nullptr) {
        ReportError(36, name);
        return;
    }
    auto record = std::make_unique<MacroRecord>();
    record->name = name;
    record->fileIndex = CurrentListLine.FileIndex;
    record->fileSymbol = CurrentListLine.FileSymbol;
    record->params = SplitParameterNames(paramText);
    InMacroDefinition = true;
    // Taken before the move below; moving the unique_ptr leaves the record where it is.
    MacroBeingDefined = record.get();
    macros.emplace(name, std::move(record));
    ++MacroTableGeneration;
    DefineSymbol(name, KindMacro, 1);
}

void RecordMacroLine(const std::string& line) {
    size_t semicolon = line.find(';');
    std::string code = Trim(line.substr(0, semicolon));
    // "endm ; done" ends the definition, "ENDMX" does not. The ENDM line is not stored; EndmSeen
    // passes the news to EndmDirective, which reports an error without it.
    std::string head = UpperCase(code.substr(0, 4));
    if (head == "ENDM" && (code.size() == 4 || code[4] == ' ')) {
        InMacroDefinition = false;
        MacroBeingDefined = nullptr;
        EndmSeen = true;
        return;
    }
    if (MacroBeingDefined != nullptr) {
        MacroBeingDefined->body.push_back({line.substr(0, 200), CurrentListLine.SourceLine});
    }
}

void StartExpansion(const std::string& name, const std::string& operand) {
    // Levels run from 1 to kMaxMacroDepth and the arrays have one element more, so this test keeps
    // the increment below inside them.
    if (MacroDepth >= kMaxMacroDepth) {
        ReportError(37);
        return;
    }
    std::string_view head = std::string_view(operand).substr(0, 5);
    if (EqualsUpperCase(head, "MACRO") && (operand.size() == 5 || operand[5] == ' ')) {
        ReportError(36, name);
        return;
    }
    MacroRecord* macro = FindMacro(name);
    if (macro == nullptr) return;
    MacroCallLine = true;
    ++MacroDepth;
    ++ExpansionCounter;
    ExpansionNumber[MacroDepth] = ExpansionCounter;
    MacroLevels[MacroDepth] = {macro, 0};

    // Binding the arguments.
    macro->hasActualArgs = false;
    macro->actualArgs.clear();
    int count = CountArguments(operand);
    // A wrong count is reported but the body is still expanded, with hasActualArgs false so that
    // no parameter of this macro is replaced.
    if (count > static_cast<int>(macro->params.size())) {
        ReportError(27);
    } else if (count < static_cast<int>(macro->params.size())) {
        ReportError(28);
    } else {
        size_t p = 0;
        for (size_t i = 0; i < macro->params.size(); ++i) {
            std::string field = NextFieldQuotes(operand, p, ",");
            macro->actualArgs.push_back(ResolveCallerLocals(field).substr(0, 200));
        }
        macro->hasActualArgs = true;
    }
    MacroLevel& level = MacroLevels[MacroDepth];
    level.binding = ++BindingGeneration;
    if (MacroDepth == 1) attachPrepared(level);
    SourceKindStack.push_back(KindMacroExpansion);
    RecordReference(name, false);
}

void EndExpansion() {
    if (MacroDepth <= 0) return;
    MacroRecord* macro = MacroLevels[MacroDepth].macro;
    if (macro != nullptr) {
        macro->actualArgs.clear();
        macro->hasActualArgs = false;
    }
    MacroLevels[MacroDepth] = MacroLevel{};
    --MacroDepth;
    ++BindingGeneration;
    if (!SourceKindStack.empty() && SourceKindStack.back() == KindMacroExpansion) SourceKindStack.pop_back();
}

bool NextMacroLine(std::string& text, uint16_t& line, uint8_t& fileIndex) {
    MacroLevel& level = MacroLevels[MacroDepth];
    if (level.macro != nullptr && level.nextLine < level.macro->body.size()) {
        const MacroLine& body = level.macro->body[level.nextLine++];
        text = body.text;
        line = body.line;
        fileIndex = level.macro->fileIndex;
        return true;
    }
    // Something opened inside the body is still on the source stack at its end: report it and drop
    // it before the expansion is closed.
    if (SourceKindStack.empty() || SourceKindStack.back() != KindMacroExpansion) {
        ReportError(43);
        UnwindSourceStack(KindMacroExpansion);
    }
    EndExpansion();
    return false;
}

bool AnyParameterBound() {
    for (int depth = MacroDepth; depth >= 1; --depth) {
        const MacroRecord* macro = MacroLevels[depth].macro;
        if (macro != nullptr && macro->hasActualArgs && !macro->params.empty() && !macro->actualArgs.empty()) {
            return true;
        }
    }
    return false;
}

std::string LookupParameter(const std::string& word) {
    const std::string* argument = FindParameter(word);
    return argument == nullptr ? word : *argument;
}

bool IsInnermostParameter(const std::string& word) {
    if (MacroDepth <= 0) return false;
    const MacroRecord* macro = MacroLevels[MacroDepth].macro;
    if (macro == nullptr) return false;
    for (const std::string& param : macro->params) {
        if (param == word) return true;
    }
    return false;
}

void EndmDirective(const std::string& operand) {
    if (!operand.empty()) ReportError(27, operand);
    if (!EndmSeen) ReportError(45);
    InMacroDefinition = false;
    EndmSeen = false;
    MacroBeingDefined = nullptr;
}

void ExitmDirective(const std::string& operand) {
    if (!operand.empty()) ReportError(27, operand);
    if (MacroDepth == 0) {
        ReportError(46);
        return;
    }
    // Unwinding here drops whatever the body left open, so leaving early raises no error 143.
    UnwindSourceStack(KindMacroExpansion);
    EndExpansion();
    ExitmLine = true;
}

void LocalDirective(const std::string& operand) {
    size_t p = 0;
    // In expansion 5, "a=3, b" defines _5a as 3 and _5b as 0. An empty item between commas is
    // skipped; the loop ends once p has passed the end of the operand.
    while (p <= operand.size()) {
        std::string item = NextFieldQuotes(operand, p, ",");
        if (item.empty()) {
            if (p > operand.size()) break;
            continue;
        }
        size_t eq = item.find('=');
        std::string name = Trim(item.substr(0, eq));
        int32_t value = eq == std::string::npos ? 0 : EvaluateExpression(item.substr(eq + 1));
        std::string stored = (localPrefix(ExpansionNumber[MacroDepth]) + name).substr(0, 32);
        if (!IsValidName(name, 1)) {
            ReportError(21, name);
            continue;
        }
        DefineSymbol(stored, KindLocal, value);
    }
}

}  // namespace harlune

