#include "defines.h"

#include <map>
#include <string_view>

#include "expr.h"
#include "lister.h"
#include "macros.h"
#include "symtab.h"
#include "toolbox.h"

namespace harlune {
namespace {

// Ordered by name in byte order, like the symbol table.
std::map<std::string, DefineEntry, std::less<>> defines;

struct SubstitutionState {
    int depth = 0;
    size_t limit = kWholeText;  // 1-based position
    bool overflow = false;
    bool evaluate = false;
    // Whether a replacement was shorter than its word, or was anything but
    // a bound parameter's text taken as it is (a #define, #v( ), a nested
    // substitution).
    bool shortened = false, involved = false;
};
SubstitutionState* state = nullptr;

enum class Mode { Full, Parameter };

std::string ReplaceParameters(std::string text, const std::string& arguments,
                              const std::vector<std::string>& params) {
    size_t argPos = 0;
    for (const std::string& param : params) {
        std::string argument = NextField(arguments, argPos, ",");
        size_t p = 0;
        while ((p = text.find(param, p)) != std::string::npos) {
            size_t end = p + param.size();
            bool startOk = p == 0 || !IsIdentChar(static_cast<unsigned char>(text[p - 1]));
            bool endOk = end >= text.size() || !IsIdentChar(static_cast<unsigned char>(text[end])) ||
                         UpperCase(text.substr(end, 3)) == "#V(";
            if (startOk && endOk) {
                text.replace(p, param.size(), argument);
                p += argument.size();
            } else {
                ++p;
            }
        }
    }
    return text;
}

std::string SubstituteText(const std::string& text, Mode mode);

// The replacement of an identifier word: a bound macro parameter (unless it
// is bound to itself), else a #define, whose argument list after position
// is consumed. False when the word is neither.
bool LookupDefine(std::string_view word, const std::string& text, size_t& position, std::string& out) {
    const std::string* parameter = FindParameter(word);
    if (parameter != nullptr && *parameter != word) {
        out = *parameter;
        return true;
    }
    if (defines.empty()) return false;
    auto it = defines.find(word);
    if (it == defines.end()) return false;
    state->involved = true;
    RecordReference(it->first, false);
    const DefineEntry& entry = it->second;
    if (!entry.hasParams) {
        out = entry.text;
        return true;
    }
    while (position < text.size() && IsBlank(text[position])) ++position;
    std::string arguments;
    if (position < text.size() && text[position] == '(') {
        size_t close = MatchingParen(text, position);
        if (close >= text.size()) {
            ReportError(9);
            arguments = text.substr(position + 1);
            position = text.size();
        } else {
            arguments = text.substr(position + 1, close - position - 1);
            position = close + 1;
        }
    } else {
        arguments = text.substr(position);
        position = text.size();
    }
    SubstituteWholeText(arguments);
    int count = CountArguments(arguments);
    if (count > static_cast<int>(entry.params.size())) {
        ReportError(27);
        out = entry.text;
    } else if (count < static_cast<int>(entry.params.size())) {
        ReportError(28);
        out = entry.text;
    } else {
        out = ReplaceParameters(entry.text, arguments, entry.params);
    }
    return true;
}

// The word's replacement in the mode; false when the word stays as it is.
bool ReplaceWord(std::string_view word, const std::string& text, size_t& position, Mode mode, std::string& out) {
    if (mode == Mode::Full) return LookupDefine(word, text, position, out);
    const std::string* parameter = FindParameter(word);
    if (parameter == nullptr) return false;
    out = *parameter;
    return true;
}

// Where "#v" (either case) first occurs in the word; npos when nowhere.
size_t firstHashV(std::string_view word) {
    for (size_t i = 0; i + 1 < word.size(); ++i)
        if (word[i] == '#' && (word[i + 1] == 'v' || word[i + 1] == 'V')) return i;
    return std::string::npos;
}

void append(std::string& result, std::string_view piece) {
    result += piece;
    if (result.size() > 200) {
        state->overflow = true;
        result.resize(200);
    }
}

// True when a whole-text substitution leaves the text as it is: no word is
// a bound parameter or a #define and none holds "#v". Most lines are such,
// and the check costs one scan without building anything.
bool NothingToSubstitute(const std::string& text) {
    if (text.size() > 200) return false;
    if (HoldsHashV(text)) return false;
    if (defines.empty() && !AnyParameterBound()) return true;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (!IsIdentChar(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < n && IsIdentChar(static_cast<unsigned char>(text[i]))) ++i;
        std::string_view word(text.data() + start, i - start);
        if (FindParameter(word) != nullptr) return false;
        if (!defines.empty() && defines.find(word) != defines.end()) return false;
    }
    return true;
}

enum class Outcome { Unchanged, Changed, Undecided };

// The whole-text substitution of a text that holds no "#v" while no #define
// exists: every word outside quotes that is a bound parameter (not bound to
// itself) becomes its argument, and the rest stays as it is. Most expanded
// lines are such and take one scan here. Undecided, with the text
// untouched, where an argument would be substituted in turn or the result
// would pass 200 characters: the general substitution then does the work.
Outcome SubstituteParameters(std::string& text, bool& shortened) {
    const size_t n = text.size();
    std::string result;
    bool changed = false;
    size_t copied = 0;
    for (size_t p = 0; p < n;) {
        char c = text[p];
        if (IsIdentChar(static_cast<unsigned char>(c))) {
            size_t start = p;
            while (p < n && IsIdentChar(static_cast<unsigned char>(text[p]))) ++p;
            std::string_view word(text.data() + start, p - start);
            const std::string* argument = FindParameter(word);
            if (argument == nullptr || *argument == word) continue;
            if (!NothingToSubstitute(*argument)) return Outcome::Undecided;
            if (!changed) result.reserve(n + 16);
            changed = true;
            result.append(text, copied, start - copied);
            result += *argument;
            copied = p;
            if (argument->size() < word.size()) shortened = true;
            if (result.size() > 200) return Outcome::Undecided;
        } else if (c == '\'' || c == '"') {
            size_t close = ClosingQuote(text, p);
            p = close < n ? close + 1 : n;
        } else {
            ++p;
        }
    }
    if (!changed) return Outcome::Unchanged;
    result.append(text, copied, std::string::npos);
    if (result.size() > 200) return Outcome::Undecided;
    text = std::move(result);
    return Outcome::Changed;
}

std::string SubstituteText(const std::string& text, Mode mode) {
    struct DepthGuard {
        DepthGuard() { ++state->depth; }
        ~DepthGuard() { --state->depth; }
    } guard;
    if (state->depth >= 8) {
        ReportError(6);
        return "";
    }
    if (state->overflow) return "";
    std::string result;
    result.reserve(text.size());
    size_t p = 0;
    auto copyBlanks = [&](bool followedByBlank) {
        if (state->depth == 1 && state->limit != kWholeText && followedByBlank) {
            if (result.size() < p) result.append(p - result.size(), ' ');
        }
        size_t from = p;
        while (p < text.size() && text[p] == ' ') ++p;
        if (p > from) append(result, std::string_view(text.data() + from, p - from));
    };
    copyBlanks(false);
    std::string replacement;
    while (p < text.size() && (state->limit == kWholeText || p + 1 < state->limit)) {
        size_t start = p;
        char c = text[p];
        bool identifier = IsIdentChar(static_cast<unsigned char>(c));
        if (identifier) {
            while (p < text.size() && IsIdentChar(static_cast<unsigned char>(text[p]))) ++p;
        } else if (c == '\'' || c == '"') {
            size_t close = ClosingQuote(text, p);
            p = close < text.size() ? close + 1 : text.size();
        } else {
            while (p < text.size() && text[p] != ' ' && text[p] != '\'' && text[p] != '"' &&
                   !IsIdentChar(static_cast<unsigned char>(text[p]))) {
                ++p;
            }
        }
        std::string_view word(text.data() + start, p - start);
        if (word.size() >= 2 && firstHashV(word) == word.size() - 2 && p < text.size() && text[p] == '(') {
            state->involved = true;
            size_t close = MatchingParen(text, p);
            std::string argument;
            if (close >= text.size()) {
                ReportError(9);
                argument = text.substr(p + 1);
                p = text.size();
            } else {
                argument = text.substr(p + 1, close - p - 1);
                p = close + 1;
            }
            size_t savedLimit = state->limit;
            state->limit = kWholeText;
            argument = SubstituteText(argument, Mode::Full);
            std::string prefix(word.substr(0, word.size() - 2));
            state->limit = kWholeText;
            prefix = SubstituteText(prefix, mode);
            state->limit = savedLimit;
            std::string piece;
            if (state->evaluate) {
                piece = prefix + DecimalText(EvaluateExpression(argument));
                // The joined name may itself be a define or parameter.
                if (!prefix.empty()) {
                    size_t at = piece.size();
                    std::string again;
                    if (ReplaceWord(piece, text, at, mode, again) && again != piece) {
                        state->limit = kWholeText;
                        piece = SubstituteText(again, mode);
                        state->limit = savedLimit;
                    }
                }
            } else {
                piece = prefix + "#v(" + argument + ")";
            }
            append(result, piece);
            copyBlanks(p < text.size() && text[p] == ' ');
            continue;
        }
        if (identifier && ReplaceWord(word, text, p, mode, replacement) && replacement != word) {
            if (replacement.size() < word.size()) state->shortened = true;
            if (state->depth + 1 < 8 && !state->overflow && NothingToSubstitute(replacement)) {
                // What the substitution of the replacement would give back.
                append(result, replacement);
            } else {
                state->involved = true;
                size_t savedLimit = state->limit;
                state->limit = kWholeText;
                std::string substituted = SubstituteText(replacement, mode);
                state->limit = savedLimit;
                append(result, substituted);
            }
        } else {
            append(result, word);
        }
        copyBlanks(p < text.size() && text[p] == ' ');
    }
    return result;
}

}  // namespace

bool NoDefines() { return defines.empty(); }

bool HoldsHashV(std::string_view text) {
    for (size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == 'v' || text[at + 1] == 'V')) return true;
    }
    return false;
}

namespace {

std::string substituteGeneral(const std::string& text, int limit, bool evaluate, bool* parametersOnly) {
    if (limit == kWholeText && NothingToSubstitute(text)) {
        if (parametersOnly != nullptr) *parametersOnly = true;
        return text;
    }
    SubstitutionState local;
    local.limit = static_cast<size_t>(limit);
    local.evaluate = evaluate;
    SubstitutionState* outer = state;
    state = &local;
    std::string result;
    if (limit == kWholeText) {
        result = SubstituteText(text, Mode::Full);
    } else {
        result = SubstituteText(text, Mode::Parameter);
        size_t from = static_cast<size_t>(limit) - 1;
        if (from < text.size()) {
            result.append(text, from, std::string::npos);
            if (result.size() > 200) {
                local.overflow = true;
                result.resize(200);
            }
        }
    }
    state = outer;
    if (local.overflow) ReportError(48);
    if (parametersOnly != nullptr) *parametersOnly = !local.overflow && !local.shortened && !local.involved;
    return result;
}

}  // namespace

bool SubstituteWholeText(std::string& text, bool* parametersOnly) {
    if (defines.empty() && text.size() <= 200 && !HoldsHashV(text)) {
        bool shortened = false;
        Outcome outcome = AnyParameterBound() ? SubstituteParameters(text, shortened) : Outcome::Unchanged;
        if (outcome != Outcome::Undecided) {
            if (parametersOnly != nullptr) *parametersOnly = !shortened;
            return true;
        }
    }
    text = substituteGeneral(text, kWholeText, true, parametersOnly);
    return false;
}

std::string Substitute(const std::string& text, int limit, bool evaluate, bool* parametersOnly) {
    if (limit != kWholeText || !evaluate) return substituteGeneral(text, limit, evaluate, parametersOnly);
    std::string result = text;
    SubstituteWholeText(result, parametersOnly);
    return result;
}

void AddDefine(const std::string& givenName, const std::string& paramText, const std::string& text,
               bool enterSymbol, bool hasParams) {
    std::string name = givenName.substr(0, 32);
    if (defines.count(name) != 0) {
        ReportError(15, "\"" + name + "\" or redefining symbol that cannot be redefined");
        return;
    }
    DefineEntry entry;
    entry.name = name;
    entry.hasParams = hasParams;
    entry.params = SplitParameterNames(paramText);
    entry.text = text.substr(0, 200);
    if (enterSymbol) DefineSymbol(name, hasParams ? KindDefineWithParams : KindDefine, 1);
    defines.emplace(name, std::move(entry));
}

void RemoveDefine(const std::string& givenName) {
    std::string name = givenName.substr(0, 32);
    RecordReference(name, false);
    auto it = defines.find(name);
    if (it == defines.end()) {
        ReportWarning(1, name);
        return;
    }
    defines.erase(it);
    RemoveSymbol(name);
}

const DefineEntry* FindDefine(const std::string& name) {
    auto it = defines.find(name.substr(0, 32));
    return it == defines.end() ? nullptr : &it->second;
}

void ClearDefinesAndMacros() {
    defines.clear();
    ClearMacros();
}

std::string DefineText(const std::string& name) {
    const DefineEntry* entry = FindDefine(name);
    return entry == nullptr ? std::string() : entry->text;
}

void DefineDirective(const std::string& operand) {
    size_t p = 0;
    while (p < operand.size() && operand[p] != ' ' && operand[p] != '(') ++p;
    std::string name = operand.substr(0, p).substr(0, 32);
    std::string paramText;
    bool hasParams = false;
    if (p < operand.size() && operand[p] == '(') {
        hasParams = true;
        size_t close = operand.find(')', p);
        if (close == std::string::npos) {
            ReportError(9);
            paramText = operand.substr(p + 1);
            p = operand.size();
        } else {
            paramText = operand.substr(p + 1, close - p - 1);
            p = close + 1;
        }
    }
    std::string text = Trim(operand.substr(std::min(p, operand.size())));
    if (hasParams && text.empty()) {
        ReportError(28);
        return;
    }
    AddDefine(name, paramText, text, true, hasParams);
}

}  // namespace harlune
