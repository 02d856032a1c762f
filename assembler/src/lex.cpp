#include "lex.h"

#include <array>
#include <string_view>

#include "defines.h"
#include "directives.h"
#include "expr.h"
#include "lister.h"
#include "macros.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"
#include "ui.h"

namespace harlune {

int WhileDepth = 0;
std::vector<WhileLevel> WhileLevels(kMaxWhileDepth + 1);

namespace {

bool configSeen = false, configBroken = false, idlocsSeen = false, idlocsBroken = false;

int topLineSource() {
    for (auto it = SourceKindStack.rbegin(); it != SourceKindStack.rend(); ++it) {
        if (*it != KindIf) return *it;
    }
    return -1;
}

void setFileBookkeeping(const SourceFileEntry& file) {
    CurrentListLine.SourceLine = file.linesRead;
    CurrentListLine.FileIndex = static_cast<uint8_t>(file.index);
    CurrentListLine.FileSymbol = file.objectFileSymbol;
    CurrentListLine.LineAddress = static_cast<uint16_t>(AddressUnit == 1 ? LocationCounter / 2 : LocationCounter);
    CurrentListLine.LineFlags = 0x90;
}

bool readFileLine(SourceFileEntry& file, std::string& text) {
    std::string raw;
    if (!file.text.readLine(raw)) return false;
    ++file.linesRead;
    if (raw.size() > 200) raw.resize(200);
    if (raw.find('\t') == std::string::npos) text.swap(raw);
    else text = ExpandTabs(raw);
    setFileBookkeeping(file);
    if (!FirstPass && ListToFile) ShowProgress();
    return true;
}

void popWhileLevel() {
    WhileLevels[WhileDepth] = WhileLevel{};
    --WhileDepth;
    for (auto it = SourceKindStack.rbegin(); it != SourceKindStack.rend(); ++it) {
        if (*it == KindWhile) {
            SourceKindStack.erase(std::next(it).base());
            break;
        }
    }
}

// The next line of the innermost WHILE loop; false when the loop is gone.
bool NextWhileLine(std::string& text) {
    WhileLevel& w = WhileLevels[WhileDepth];
    if (w.finished) {
        // The closing line was not executed (it lay in a false block);
        // the loop ends here so that reading always moves on.
        popWhileLevel();
        return false;
    }
    while (w.current < 0) {
        int32_t value = EvaluateExpression(w.condition);
        bool stop = value == 0;
        if (!stop && ++w.iterations > 256) {
            ReportError(40);
            stop = true;
        }
        if (stop) {
            text = w.endwText;
            CurrentListLine.SourceLine = static_cast<uint16_t>(w.whileLine + w.body.size() + 1);
            CurrentListLine.FileIndex = w.fileIndex;
            CurrentListLine.LineFlags = 0x90;
            w.finished = true;
            return true;
        }
        if (!w.body.empty()) w.current = 0;
    }
    text = w.body[w.current];
    CurrentListLine.SourceLine = static_cast<uint16_t>(w.whileLine + w.current + 1);
    CurrentListLine.FileIndex = w.fileIndex;
    CurrentListLine.LineFlags = 0x90;
    if (++w.current >= static_cast<int>(w.body.size())) w.current = -1;
    return true;
}

struct Token {
    std::string text;
    int result = 2;  // 0 token, 1 illegal character, 2 nothing left
    size_t start = 0;
    bool assignment = false;
};

Token NextToken(const std::string& code, size_t& p) {
    Token token;
    while (p < code.size() && code[p] == ' ') ++p;
    token.start = p;
    if (p >= code.size()) return token;
    token.result = 0;
    if (code[p] == '=') {
        token.text.assign(1, '=');
        token.assignment = true;
        ++p;
        return token;
    }
    // Compound assignments and steps: two-character operators ending in '='
    // or doubling '+'/'-', and the two shift assignments.
    char first = code[p];
    char second = p + 1 < code.size() ? code[p + 1] : '\0';
    bool two = (second == '=' && std::string_view("+-*/%&|^").find(first) != std::string_view::npos) ||
               ((first == '+' || first == '-') && second == first);
    if (two) {
        token.text = code.substr(p, 2);
        token.assignment = true;
        p += 2;
        return token;
    }
    if ((first == '<' || first == '>') && second == first && p + 2 < code.size() && code[p + 2] == '=') {
        token.text = code.substr(p, 3);
        token.assignment = true;
        p += 3;
        return token;
    }
    if (!IsIdentStart(static_cast<unsigned char>(code[p]))) {
        token.result = 1;
        token.text = std::string(1, code[p]);
        return token;
    }
    while (p < code.size() && IsIdentChar(static_cast<unsigned char>(code[p]))) ++p;
    token.text = code.substr(token.start, p - token.start);
    return token;
}

// Classifies a token as an opcode and takes its operand; accepted is false
// when the token is no opcode, ok false when the line fails.
struct Classified {
    bool accepted = false;
    bool ok = true;
};

Classified ClassifyOpcode(const Token& token, const std::string& code, size_t rest, SplitResult& out) {
    Classified c;
    int operandRule = 2;  // 0 required, 1 none, 2 optional
    bool warnExtra = true;
    int index = 0;
    if ((index = FindInstruction(token.text)) != 0) {
        out.kind = KindInstruction;
        operandRule = CurrentInstruction(index).operandUse;
        if (token.start == 0 && FixedFormat) ReportWarning(3);
    } else if ((index = FindSpecialMnemonic(token.text)) != 0) {
        out.kind = KindSpecial;
        operandRule = CurrentSpecialMnemonic(index).takesOperands ? 0 : 1;
        if (token.start == 0 && FixedFormat) ReportWarning(4);
    } else if ((index = FindDirective(token.text)) != 0) {
        out.kind = KindDirective;
        operandRule = Directive(index).operandUse;
        if (token.start == 0 && FixedFormat && token.text[0] != '#') ReportWarning(5);
    } else if (FindMacro(token.text.substr(0, 32)) != nullptr) {
        out.kind = KindMacroCall;
        warnExtra = false;
        if (token.start == 0 && FixedFormat) ReportWarning(6);
    } else {
        return c;
    }
    c.accepted = true;
    out.index = index;
    out.opcode = token.text;
    std::string_view operand(code);
    operand.remove_prefix(std::min(rest, code.size()));
    while (!operand.empty() && IsBlank(operand.front())) operand.remove_prefix(1);
    while (!operand.empty() && IsBlank(operand.back())) operand.remove_suffix(1);
    if (operandRule == 1) {
        if (!operand.empty() && warnExtra) ReportWarning(11);
        out.operand.clear();
    } else {
        out.operand = operand.substr(0, 200);
        if (operandRule == 0 && operand.empty()) {
            ReportError(28);
            c.ok = false;
        }
    }
    return c;
}

void contiguityBookkeeping(const SplitResult& s) {
    std::string name = s.kind == KindDirective ? Directive(s.index).name : std::string();
    bool places = s.kind == KindInstruction || s.kind == KindSpecial ||
                  (s.kind == KindDirective && Directive(s.index).placesData);
    if (name == "__CONFIG" || name == "__FUSES") {
        if (ObjectMode && configBroken) {
            ReportError(63);
            configBroken = false;
        }
        configSeen = true;
    } else if (configSeen && places) {
        configBroken = true;
    }
    if (name == "__IDLOCS") {
        if (ObjectMode && idlocsBroken) {
            ReportError(64);
            idlocsBroken = false;
        }
        idlocsSeen = true;
    } else if (idlocsSeen && places) {
        idlocsBroken = true;
    }
}

bool wordIs(const std::string& word, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (word == n) return true;
    }
    return false;
}

// As wordIs, the word compared as if upper-cased.
bool wordIsUpper(std::string_view word, std::initializer_list<const char*> names) {
    if (word.empty()) return false;
    char first = word[0] >= 'a' && word[0] <= 'z' ? static_cast<char>(word[0] - 'a' + 'A') : word[0];
    for (const char* n : names) {
        if (n[0] == first && EqualsUpperCase(word, n)) return true;
    }
    return false;
}

}  // namespace

std::string ExpandTabs(const std::string& text) {
    std::string line = text;
    size_t tab;
    while ((tab = line.find('\t')) != std::string::npos) {
        int size = TabSize > 0 ? TabSize : 8;
        size_t spaces = static_cast<size_t>(size - static_cast<int>(tab % static_cast<size_t>(size)));
        line.replace(tab, 1, std::string(spaces, ' '));
        if (line.size() > 200) line.resize(200);
    }
    return line;
}

void ResetLinePassState() {
    WhileDepth = 0;
    for (auto& w : WhileLevels) w = WhileLevel{};
    configSeen = configBroken = idlocsSeen = idlocsBroken = false;
}

bool NextRawLine(std::string& text) {
    for (;;) {
        int source = topLineSource();
        if (source == KindMacroExpansion) {
            uint16_t line = 0;
            uint8_t fileIndex = 0;
            if (NextMacroLine(text, line, fileIndex)) {
                CurrentListLine.SourceLine = line;
                CurrentListLine.FileIndex = ObjectMode ? static_cast<uint8_t>(FileStack[FileDepth]->index) : fileIndex;
                CurrentListLine.LineAddress = static_cast<uint16_t>(AddressUnit == 1 ? LocationCounter / 2 : LocationCounter);
                CurrentListLine.LineFlags = 0x90;
                return true;
            }
            continue;
        }
        if (source == KindWhile && WhileDepth > 0) {
            if (NextWhileLine(text)) return true;
            continue;
        }
        if (FileDepth > 0) {
            SourceFileEntry& file = *FileStack[FileDepth];
            if (readFileLine(file, text)) return true;
            file.passOneLines = file.linesRead;
            file.text.close();
            if (ObjectMode && FirstPass) obj::WriteEofSymbol();
            FileStack[FileDepth] = nullptr;
            --FileDepth;
            for (auto it = SourceKindStack.rbegin(); it != SourceKindStack.rend(); ++it) {
                if (*it == KindInclude) {
                    SourceKindStack.erase(std::next(it).base());
                    break;
                }
            }
            continue;
        }
        SourceFileEntry* main = FileStack[0];
        if (main != nullptr && readFileLine(*main, text)) return true;
        if (main != nullptr) main->passOneLines = main->linesRead;
        text.clear();
        SourceEnded = true;
        return false;
    }
}

size_t CommentStart(const std::string& text) {
    // Quotes and ';' are what the scan stops at; every line is scanned.
    static constexpr auto stops = [] {
        std::array<bool, 256> table{};
        table[static_cast<unsigned char>('\'')] = table[static_cast<unsigned char>('"')] = true;
        table[static_cast<unsigned char>(';')] = true;
        return table;
    }();
    for (size_t i = 0; i < text.size(); ++i) {
        if (!stops[static_cast<unsigned char>(text[i])]) continue;
        if (text[i] == '\'' || text[i] == '"') {
            i = ClosingQuote(text, i);
            continue;
        }
        return i;
    }
    return text.size();
}

namespace {

// A parameter-only substitution of the text before a position; the limit
// must differ from the whole-text marker.
std::string substituteBefore(const std::string& text, size_t position, bool evaluate) {
    int limit = static_cast<int>(position) + 1;
    if (limit == kWholeText) limit = kWholeText + 1;
    return Substitute(text, limit, evaluate);
}

}  // namespace

namespace {

// True when the parameter substitution of the listed text before the
// comment at c would give the text back: no word before it is a bound
// parameter or holds "#v" (whose argument is substituted in full), and the
// comment does not start inside a run of other characters, which the
// substitution would carry past c and then repeat.
bool ListedAsRead(const std::string& line, size_t c) {
    if (line.size() > 200) return false;
    if (c > 0 && c < line.size()) {
        char before = line[c - 1];
        if (before != ' ' && before != '\'' && before != '"' && !IsIdentChar(static_cast<unsigned char>(before))) {
            return false;
        }
    }
    // Words end at the comment's ';': a word before it holding "#v" is a
    // "#v" before c.
    if (HoldsHashV(std::string_view(line).substr(0, c))) return false;
    if (!AnyParameterBound()) return true;
    for (size_t i = 0; i < c && i < line.size();) {
        if (!IsIdentChar(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < line.size() && IsIdentChar(static_cast<unsigned char>(line[i]))) ++i;
        if (FindParameter(std::string_view(line.data() + start, i - start)) != nullptr) return false;
    }
    return true;
}

}  // namespace

void PrepareLine(std::string& line, std::string& code) {
    OperandRelocatable = false;
    LastPrepared = nullptr;
    // A body line of the outermost expansion, prepared under the same
    // binding while no #define exists, is taken as it was made then.
    const MacroLevel& outermost = MacroLevels[1];
    const MacroRecord* expanding = MacroDepth == 1 ? outermost.macro : nullptr;
    const size_t bodyIndex = outermost.nextLine;
    NextRawLine(line);
    PreparedLine* keep = nullptr;
    if (expanding != nullptr && MacroDepth == 1 && outermost.macro == expanding && outermost.nextLine == bodyIndex + 1 &&
        !InMacroDefinition && NoDefines()) {
        keep = KeptPreparation(bodyIndex);
        if (keep != nullptr && keep->ready && keep->firstPass == FirstPass && keep->caseSensitive == CaseSensitive) {
            line = keep->line;
            code = keep->code;
            LastPrepared = keep;
            return;
        }
    }
    size_t c = CommentStart(line);
    if (!CaseSensitive) line = UpcaseOutsideQuotes(std::move(line), c);
    code.assign(line, 0, c);

    size_t p = 0;
    while (p < code.size() && code[p] == ' ') ++p;
    size_t wordEnd = p;
    while (wordEnd < code.size() && code[wordEnd] != ' ') ++wordEnd;
    std::string_view first(code.data() + p, wordEnd - p);
    // Only a word of 5 to 9 characters starting with '#', 'I', 'D' or 'U'
    // (either case) can be one of the eight names below.
    char lead = first.empty() ? '\0' : first[0];
    bool mayName = first.size() >= 5 && first.size() <= 9 &&
                   (lead == '#' || lead == 'I' || lead == 'i' || lead == 'D' || lead == 'd' || lead == 'U' || lead == 'u');
    bool ifdefLike = mayName && wordIsUpper(first, {"IFDEF", "#IFDEF", "IFNDEF", "#IFNDEF"});
    bool defineLike = mayName && wordIsUpper(first, {"UNDEFINE", "#UNDEFINE", "DEFINE", "#DEFINE"});
    if (ifdefLike) {
        size_t q = wordEnd;
        while (q < code.size() && code[q] == ' ') ++q;
        size_t e = q;
        while (e < code.size() && code[e] != ' ') ++e;
        if (topLineSource() == KindMacroExpansion && IsInnermostParameter(code.substr(q, e - q))) {
            SubstituteWholeText(code);
        }
    } else if (defineLike) {
        code = substituteBefore(code, code.size(), false);
    }
    // The listed text's parameter substitution is the code's when the code
    // is the whole line and the code's substitution only put parameters'
    // texts in place (no #define, no #v, nothing shorter, no overflow).
    bool substituteListed = !FirstPass && !ifdefLike && !defineLike && !InMacroDefinition && !ListedAsRead(line, c);
    std::string sameAsListed;
    bool reusable = false;
    // Whether the result depends on the line, the binding and the case
    // option alone, and nothing was reported on the way.
    bool settled = false;
    if (!ifdefLike && !defineLike && !InMacroDefinition) {
        bool parametersOnly = false;
        bool wholeLine = substituteListed && c == line.size() && NoDefines() && !HoldsHashV(line);
        settled = SubstituteWholeText(code, wholeLine ? &parametersOnly : nullptr);
        if (wholeLine && parametersOnly) {
            sameAsListed = code;
            reusable = true;
        }
    }
    if (substituteListed && !reusable) settled = false;
    size_t kept = code.size();
    while (kept > 0 && IsBlank(code[kept - 1])) --kept;
    code.resize(kept);

    if (substituteListed) {
        std::string listed = reusable ? std::move(sameAsListed) : substituteBefore(line, c, false);
        size_t nc = CommentStart(listed);
        while (nc < listed.size() && nc > c && nc >= 2 && listed[nc - 1] == ' ' && listed[nc - 2] == ' ') {
            listed.erase(nc - 1, 1);
            --nc;
        }
        line = std::move(listed);
    }
    if (keep != nullptr && settled) {
        keep->ready = true;
        keep->firstPass = FirstPass;
        keep->caseSensitive = CaseSensitive;
        keep->line = line;
        keep->code = code;
        keep->split = KeptSplit{};
        CountKept(line.size() + code.size());
        LastPrepared = keep;
    }
}

namespace {

// Set where a split's result depended on whether lines are assembled.
bool splitReadAssembling = false;

// The split of the code, taken from the kept preparation of its line where
// it was made under the same state and reported nothing; made and kept
// there otherwise.
SplitResult splitPrepared(PreparedLine* kept, const std::string& code) {
    if (kept == nullptr || kept->code != code) return SplitLine(code);
    KeptSplit& k = kept->split;
    if (k.ready && k.tables == InstructionTablesGeneration && k.macroTable == MacroTableGeneration &&
        k.extendedMode == ExtendedMode && k.fixedFormat == FixedFormat) {
        return k.split;
    }
    uint64_t reports = ReportCalls;
    splitReadAssembling = false;
    SplitResult s = SplitLine(code);
    k.ready = ReportCalls == reports && !splitReadAssembling;
    if (k.ready) {
        k.tables = InstructionTablesGeneration;
        k.macroTable = MacroTableGeneration;
        k.extendedMode = ExtendedMode;
        k.fixedFormat = FixedFormat;
        k.split = s;
        CountKept(s.label.size() + s.opcode.size() + s.operand.size());
    }
    return s;
}

}  // namespace

SplitResult SplitLine(const std::string& code) {
    SplitResult s;
    size_t p = 0;
    Token first = NextToken(code, p);
    if (first.result == 1) {
        ReportError(8, first.text);
        return s;
    }
    if (first.result == 2) {
        s.ok = true;
        return s;
    }
    if (first.assignment) {
        ReportError(11);
        return s;
    }
    Classified c = ClassifyOpcode(first, code, p, s);
    if (c.accepted) {
        s.ok = c.ok;
        return s;
    }
    s.label = first.text;
    if (first.start > 0 && FixedFormat) ReportWarning(7);
    if (s.label.size() > 32) {
        ReportWarning(8);
        s.label.resize(32);
    }
    if (p < code.size() && code[p] == ':') ++p;
    Token second = NextToken(code, p);
    if (second.result == 2) {
        s.ok = true;
        return s;
    }
    if (second.result == 1) {
        splitReadAssembling = true;
        if (Assembling()) {
            ReportError(8, second.text);
            return s;
        }
        s.ok = true;
        return s;
    }
    if (second.assignment) {
        s.kind = KindAssignment;
        s.opcode = second.text;
        s.operand = Trim(code.substr(std::min(p, code.size())));
        if (s.opcode != "++" && s.opcode != "--" && s.operand.empty()) {
            ReportError(28);
            return s;
        }
        s.ok = true;
        return s;
    }
    c = ClassifyOpcode(second, code, p, s);
    if (!c.accepted) {
        ReportError(22, second.text);
        return s;
    }
    s.ok = c.ok;
    return s;
}

bool Assembling() {
    if (EndSeen) return true;
    for (int i = 1; i <= IfDepth; ++i) {
        if (!IfStates[i]) return false;
    }
    return true;
}

bool IsConditionalName(const std::string& opcode) {
    std::string name = UpperCase(opcode);
    if (!name.empty() && (name[0] == '#' || name[0] == '.')) name.erase(0, 1);
    return wordIs(name, {"IF", "IFDEF", "IFNDEF", "ELSE", "ENDIF", "FI", "END"});
}

void UnwindSourceStack(int kind) {
    while (!SourceKindStack.empty() && SourceKindStack.back() != kind) {
        uint8_t top = SourceKindStack.back();
        SourceKindStack.pop_back();
        switch (top) {
        case KindWhile:
            if (WhileDepth > 0) {
                WhileLevels[WhileDepth] = WhileLevel{};
                --WhileDepth;
            }
            break;
        case KindIf:
            if (IfDepth > 0) --IfDepth;
            break;
        case KindMacroExpansion:
            if (MacroDepth > 0) {
                MacroLevels[MacroDepth] = MacroLevel{};
                --MacroDepth;
                ++BindingGeneration;
            }
            break;
        case KindInclude:
            // An include file that ends a block from inside keeps being
            // read; only its stack entry goes, the file level stays.
            break;
        default: break;
        }
    }
}

void AssignSymbol(const std::string& name, const std::string& op, const std::string& operand) {
    int32_t v = EvaluateExpression(operand);
    int32_t c = 0;
    if (op != "=") c = SymbolValueOf(name);
    uint32_t uc = static_cast<uint32_t>(c), uv = static_cast<uint32_t>(v);
    int32_t result = 0;
    auto shift = [](uint32_t value, int32_t count, bool left) -> uint32_t {
        if (count < 0) {
            count = static_cast<int32_t>(0u - static_cast<uint32_t>(count));
            left = !left;
        }
        count &= 31;
        return left ? value << count : value >> count;
    };
    if (op == "=") result = v;
    else if (op == "+=") result = static_cast<int32_t>(uc + uv);
    else if (op == "-=") result = static_cast<int32_t>(uc - uv);
    else if (op == "*=") result = static_cast<int32_t>(uc * uv);
    else if (op == "/=" || op == "%=") {
        if (v == 0) {
            ReportError(14);
            result = 0;
        } else if (c == INT32_MIN && v == -1) {
            result = op == "/=" ? INT32_MIN : 0;
        } else {
            result = op == "/=" ? c / v : c % v;
        }
    } else if (op == "<<=") result = static_cast<int32_t>(shift(uc, v, true));
    else if (op == ">>=") result = static_cast<int32_t>(shift(uc, v, false));
    else if (op == "&=") result = c & v;
    else if (op == "|=") result = c | v;
    else if (op == "^=") result = c ^ v;
    else if (op == "++") result = static_cast<int32_t>(uc + 1);
    else if (op == "--") result = static_cast<int32_t>(uc - 1);
    int kind = SymbolKindOf(name);
    DefineSymbol(name, kind == KindUndefined ? KindVariable : kind, result);
    LocText = "  " + Hex8(static_cast<uint32_t>(result));
}

void ProcessLine(std::string& line, const std::string& code) {
    PreparedLine* prepared = LastPrepared;
    LastPrepared = nullptr;
    LocText.clear();
    MacroCallLine = false;
    ExitmLine = false;
    bool recorded = false;
    if (InMacroDefinition) {
        RecordMacroLine(line);
        recorded = InMacroDefinition;
    }
    if (!recorded && CblockOpen) {
        CblockLinePending(code);
    } else if (!recorded) {
        SplitResult s = splitPrepared(prepared, code);
        if (s.ok) {
            bool dispatch = Assembling() || (IfDepth > 0 && IsConditionalName(s.opcode));
            if (dispatch) {
                contiguityBookkeeping(s);
                switch (s.kind) {
                case KindDirective:
                    DispatchDirective(s.label, s.opcode, s.index, s.operand);
                    break;
                case KindInstruction: {
                    FormatLocation();
                    if (!s.label.empty()) DefineLabel(s.label);
                    if (CoreFamily == 0) {
                        ReportError(31);
                    } else {
                        const InstructionEntry& entry = CurrentInstruction(s.index);
                        EncodeInstructionPending(entry.operandClass, entry.opcode, s.operand);
                    }
                    break;
                }
                case KindSpecial: {
                    FormatLocation();
                    if (!s.label.empty()) DefineLabel(s.label);
                    const SpecialMnemonicEntry& entry = CurrentSpecialMnemonic(s.index);
                    if (entry.prefixWord != 0xFFFFFFFF) EncodeInstructionPending(OpNoOperand, entry.prefixWord, "");
                    EncodeInstructionPending(entry.operandClass, entry.opcode, s.operand);
                    break;
                }
                case KindAssignment:
                    AssignSymbol(s.label, s.opcode, s.operand);
                    break;
                case KindMacroCall:
                    if (!s.label.empty()) DefineLabel(s.label);
                    StartExpansion(s.opcode, s.operand);
                    break;
                case KindNone:
                    if (!s.label.empty()) {
                        FormatLocation();
                        DefineLabel(s.label);
                    }
                    break;
                }
            }
        }
    }
    ListSourceLine(line);
}

void WhileDirective(const std::string& operand) {
    if (WhileDepth >= kMaxWhileDepth) {
        ReportError(41);
        return;
    }
    uint16_t whileLine = CurrentListLine.SourceLine;
    uint8_t fileIndex = CurrentListLine.FileIndex;
    WhileLevel w;
    w.condition = operand;
    w.whileLine = whileLine;
    w.fileIndex = fileIndex;
    int nesting = 1;
    bool tooLong = false;
    std::string text;
    for (;;) {
        if (!NextRawLine(text)) {
            CurrentListLine.SourceLine = whileLine;
            CurrentListLine.FileIndex = fileIndex;
            ReportError(29, "ENDW");
            return;
        }
        std::string first;
        size_t p = 0;
        while (p < text.size() && text[p] == ' ') ++p;
        size_t e = p;
        while (e < text.size() && text[e] != ' ') ++e;
        first = UpperCase(text.substr(p, e - p));
        if (first == "WHILE" || first == ".WHILE") ++nesting;
        if (first == "ENDW" || first == ".ENDW") {
            if (--nesting == 0) {
                w.endwText = text;
                break;
            }
        }
        if (w.body.size() >= 100) {
            if (!tooLong) {
                ReportError(39);
                w.condition.assign(1, '0');
                tooLong = true;
            }
            continue;
        }
        w.body.push_back(text);
    }
    CurrentListLine.SourceLine = whileLine;
    CurrentListLine.FileIndex = fileIndex;
    ++WhileDepth;
    WhileLevels[WhileDepth] = std::move(w);
    SourceKindStack.push_back(KindWhile);
}

void EndwDirective(const std::string& operand) {
    if (!operand.empty()) ReportError(27, operand);
    if (WhileDepth == 0) {
        ReportError(25, "ENDW");
        return;
    }
    WhileLevel& w = WhileLevels[WhileDepth];
    if (w.iterations == 0) {
        // The body of a loop that never ran is shown, not assembled.
        for (size_t i = 0; i < w.body.size(); ++i) {
            uint16_t saved = CurrentListLine.SourceLine;
            CurrentListLine.SourceLine = static_cast<uint16_t>(w.whileLine + i + 1);
            LocText.clear();
            ListSourceLine(w.body[i]);
            CurrentListLine.SourceLine = saved;
        }
    }
    WhileLevels[WhileDepth] = WhileLevel{};
    --WhileDepth;
    if (SourceKindStack.empty() || SourceKindStack.back() != KindWhile) {
        ReportError(43, "ENDW");
        UnwindSourceStack(KindWhile);
    }
    if (!SourceKindStack.empty() && SourceKindStack.back() == KindWhile) SourceKindStack.pop_back();
}

}  // namespace harlune
