// The directives: #define and #undef, #include, the conditionals (groups
// left out are read only as far as C needs to find their directives),
// #line and the line markers other preprocessors write, #error, #pragma
// (passed on as written; "once" honoured by the file's identity) and the
// null directive.
#include <cctype>
#include <cstring>

#include "platform/path.h"
#include "preprocessor/if_expression.h"
#include "preprocessor/run.h"

namespace brastel {

namespace {

// Accepts plain decimal digits only, so that doLine can convert character by character. An empty
// text, "0x10" and "12L" are all refused.
bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Rebuilds source text from tokens. White space before a token comes back as one blank whatever
// its length was, and the first token gets none.
std::string spelled(const TokenList& toks, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < toks.size(); ++i) {
        if (i > from && toks[i].space) text += ' ';
        text += toks[i].view();
    }
    return text;
}

// Compares two definitions by spelling: the same kind, the same parameter names, the same body
// tokens, and white space in the same places. How much white space does not count, so "a  + b"
// equals "a + b" but differs from "a+b". White space before the first body token is ignored.
bool sameDefinition(const Macro& a, const Macro& b) {
    if (a.functionLike != b.functionLike || a.variadic != b.variadic) return false;
    if (a.functionLike && a.parameters->names != b.parameters->names) return false;
    const Body& x = a.body;
    const Body& y = b.body;
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].view() != y[i].view()) return false;
        if (i > 0 && x[i].space != y[i].space) return false;
    }
    return true;
}

}  // namespace

// "once" as the pragma's first word, whatever follows it: the file is
// read once however it is reached.
bool isOncePragma(std::string_view body) {
    const size_t start = body.find_first_not_of(" \t\f\v");
    if (start == std::string_view::npos) return false;
    body.remove_prefix(start);
    return body.substr(0, 4) == "once" &&
           (body.size() == 4 || !(std::isalnum(static_cast<unsigned char>(body[4])) || body[4] == '_'));
}

namespace {

// A resolved "defined" token points at one of these texts instead of at source text, so they have
// to outlive every token; static storage sees to that.
const char* const kOne = "1";
const char* const kZero = "0";

}  // namespace

// Takes the rest of the current line, its newline included, so the next read starts on the
// following line. The physical line of that newline is left in newlinePhysical, from which doLine
// works out where its new numbering starts. The end of the file ends the line too.
TokenList Run::lineTokens(Frame& f) {
    TokenList toks;
    bool bol = false;
    for (;;) {
        Token t = f.lexer->next(bol);
        if (t.kind == Kind::Newline) {
            newlinePhysical = t.line;
            return toks;
        }
        if (t.kind == Kind::End) {
            newlinePhysical = t.line;
            return toks;
        }
        toks.push_back(position(f, t));
    }
}

// A directive's line with its macros replaced; built-in macros there
// stand on the directive's line.
TokenList Run::expandDirective(const Frame& f, uint32_t line, const TokenList& toks) {
    // The expander is shared by the whole run, so its anchor is set only for this one expansion
    // and then put back.
    const uint32_t savedFile = expander.anchorFile, savedLine = expander.anchorLine;
    expander.anchorFile = f.file;
    expander.anchorLine = line;
    TokenList out = expander.expandLine(toks);
    expander.anchorFile = savedFile;
    expander.anchorLine = savedLine;
    return out;
}

// Runs one directive whose '#' has just been read; the line in `hash` is used as it stands in
// messages. Each branch must use up its own line. The guard state follows an include guard: an
// #ifndef as the first directive moves it from Start to Open, the matching #endif to Closed, and a
// later directive outside all conditionals, even a lone '#', drops it to None.
void Run::directive(Frame& f, const Token& hash) {
    bool bol = false;
    Token name = f.lexer->next(bol);
    // A directive outside the file's guard, or in its #else, spoils it.
    if (f.conditionals.empty() && !(f.guard == Frame::Guard::Start && name.view() == "ifndef"))
        f.guard = Frame::Guard::None;
    if (f.conditionals.size() == 1 && (name.view() == "else" || name.view() == "elif")) f.guard = Frame::Guard::None;
    if (name.kind == Kind::Newline || name.kind == Kind::End) return;  // the null directive
    const uint32_t line = hash.line;
    if (name.kind == Kind::Number) {
        TokenList toks = lineTokens(f);
        toks.insert(toks.begin(), position(f, name));
        doLine(f, line, std::move(toks), true);
        return;
    }
    if (name.kind != Kind::Name) {
        error(f.file, line, kFreeText, "malformed directive");
        f.lexer->skipLine();
        return;
    }
    const std::string_view word = name.view();
    std::string hashed("#");  // the directive as messages name it
    hashed.append(word);
    if (word == "define") {
        doDefine(f, line, lineTokens(f));
    } else if (word == "undef") {
        doUndef(f, line);
    } else if (word == "include") {
        doInclude(f, line);
    } else if (word == "if" || word == "ifdef" || word == "ifndef") {
        bool value = false;
        if (word == "if") {
            doIf(f, line, "#if", value);
        } else {
            std::string macro;
            // The comparison serves both words: a defined macro gives true for #ifdef, and an
            // undefined one gives false == false, so true, for #ifndef. A faulty line leaves the
            // value false and its group is left out.
            if (ifdefName(f, line, hashed, macro)) value = (macros.find(macro) != nullptr) == (word == "ifdef");
            // Only #ifndef can get here with the guard still at Start, because the check at the
            // top has already reset it for #ifdef. An empty name means that the line held no
            // usable macro name, so there is nothing to guard with.
            if (f.guard == Frame::Guard::Start && f.conditionals.empty()) {
                f.guard = macro.empty() ? Frame::Guard::None : Frame::Guard::Open;
                f.guardName = macro;
            }
        }
        // The entry must be pushed before skipGroup runs, since that works on the innermost
        // conditional. Its first member records whether a group has been kept so far.
        f.conditionals.push_back({value, false, line});
        if (!value) skipGroup(f);
    } else if (word == "elif" || word == "else") {
        const std::string& directiveName = hashed;
        // Reaching #elif here means that the group before it was read, so its expression is passed
        // over without being evaluated and faults in it go unreported.
        if (word == "else") endOfConditional(f, line, hashed);
        else f.lexer->skipLine();
        if (f.conditionals.empty() || f.conditionals.back().sawElse) {
            error(f.file, line, 1028, formatMessage(1028, {directiveName}));
            return;
        }
        if (word == "else") f.conditionals.back().sawElse = true;
        skipGroup(f);  // a group was kept: the rest are left out
    } else if (word == "endif") {
        endOfConditional(f, line, hashed);
        if (f.conditionals.empty()) {
            error(f.file, line, 1028, formatMessage(1028, {"#endif"}));
            return;
        }
        f.conditionals.pop_back();
        // Inner conditionals leave the guard alone; only the #endif that empties the stack closes
        // it.
        if (f.conditionals.empty() && f.guard == Frame::Guard::Open) f.guard = Frame::Guard::Closed;
    } else if (word == "line") {
        doLine(f, line, lineTokens(f), false);
    } else if (word == "error" || word == "warning") {
        // The compiler's preprocessor messages are all errors: a #warning,
        // which C does not have, fails the run too but shows its text.
        TokenList toks = lineTokens(f);
        error(f.file, line, kFreeText, spelled(toks));
    } else if (word == "pragma") {
        doPragma(f, line);
    } else {
        error(f.file, line, kFreeText, "unknown directive '" + hashed + "'");
        f.lexer->skipLine();
    }
}

// Passes over text until a group is to be kept, the innermost conditional ends, or the file does.
// With "#if 0", "#elif 1", "#else", the call made for #if stops after #elif and marks the
// conditional taken; when directive() later meets #else it calls again, and this time the skipping
// lasts until #endif. At the end of the file the conditional stays on the stack.
void Run::skipGroup(Frame& f) {
    int depth = 0;
    for (;;) {
        bool bol = false;
        Token t = f.lexer->next(bol);
        if (t.kind == Kind::End) return;
        // This newline is already consumed, so calling skipLine here would lose the whole next
        // line. The same holds for the null directive further down.
        if (t.kind == Kind::Newline) continue;
        if (!bol || !t.is(P::Hash)) {
            f.lexer->skipLine();
            continue;
        }
        const uint32_t line = position(f, t).line;
        Token name = f.lexer->next(bol);
        if (name.kind == Kind::Newline) continue;
        if (name.kind == Kind::End) return;
        // A '#' followed by something other than a name gets an empty word, which matches no
        // directive and falls through to a plain skipLine.
        const std::string_view word = name.kind == Kind::Name ? name.view() : std::string_view();
        if (word == "if" || word == "ifdef" || word == "ifndef") {
            // Conditionals nested in left-out text are only counted. Until their #endif brings the
            // depth back to 0, an #else or #elif belongs to them and is ignored.
            ++depth;
            f.lexer->skipLine();
            continue;
        }
        if (depth > 0) {
            if (word == "endif") --depth;
            f.lexer->skipLine();
            continue;
        }
        // The reference holds because nothing in this loop adds to the stack, and the branch that
        // pops it returns at once.
        Frame::Conditional& c = f.conditionals.back();
        // Worked out before the #endif branch pops the entry, as the size would no longer be 1
        // afterwards.
        const bool guardLevel = f.conditionals.size() == 1 && f.guard == Frame::Guard::Open;
        if (word == "endif") {
            endOfConditional(f, line, "#endif");
            f.conditionals.pop_back();
            if (guardLevel) f.guard = Frame::Guard::Closed;
            return;
        }
        // A file with an alternative group can yield text even when its guard macro is defined, so
        // it may not be passed over on a later #include.
        if (guardLevel && (word == "else" || word == "elif")) f.guard = Frame::Guard::None;
        if (word == "else") {
            // The rest of the line is read before the duplicate check, so both ways out of this
            // branch go on from the next line.
            endOfConditional(f, line, "#else");
            if (c.sawElse) {
                error(f.file, line, 1028, formatMessage(1028, {"#else"}));
                continue;
            }
            c.sawElse = true;
            if (!c.taken) {
                c.taken = true;
                return;
            }
            continue;
        }
        if (word == "elif") {
            if (c.sawElse) {
                f.lexer->skipLine();
                error(f.file, line, 1028, formatMessage(1028, {"#elif"}));
                continue;
            }
            // Once a group has been taken, later #elif expressions are not evaluated, so a fault
            // in one is not reported.
            if (c.taken) {
                f.lexer->skipLine();
                continue;
            }
            bool value = false;
            doIf(f, line, "#elif", value);
            if (value) {
                c.taken = true;
                return;
            }
            continue;
        }
        // Other directives in left-out text, such as #define, #error or an unknown one, have no
        // effect and give no message.
        f.lexer->skipLine();
    }
}

// Text after #else or #endif changes nothing (old sources name the condition
// there), so it is warned of and the run goes on.
void Run::endOfConditional(Frame& f, uint32_t line, const std::string& word) {
    if (!lineTokens(f).empty()) warning(f.file, line, kFreeText, "unexpected text after " + word);
}

// Reads the single macro name that #ifdef, #ifndef and #undef expect. For "#undef A B" it stores
// "A" in `name` but still returns false, so A stays defined; with the earlier faults `name` is
// left untouched.
bool Run::ifdefName(Frame& f, uint32_t line, const std::string& word, std::string& name) {
    TokenList toks = lineTokens(f);
    if (toks.empty()) {
        error(f.file, line, 1030, formatMessage(1030, {word}));
        return false;
    }
    if (toks[0].kind != Kind::Name) {
        error(f.file, line, 1035, formatMessage(1035, {std::string(toks[0].view())}));
        return false;
    }
    if (isVaArgs(toks[0])) {
        error(f.file, line, kFreeText, kVaArgsElsewhere);
        return false;
    }
    name = std::string(toks[0].view());
    if (toks.size() > 1) {
        error(f.file, line, kFreeText, "unexpected text after " + word + " " + name);
        return false;
    }
    return true;
}

void Run::doUndef(Frame& f, uint32_t line) {
    std::string name;
    if (!ifdefName(f, line, "#undef", name)) return;
    if (name == "defined") {  // never a macro, so never one to undefine
        error(f.file, line, kFreeText, "predefined macro 'defined' cannot be undefined");
        return;
    }
    // Only a predefined macro is refused. A name that is no macro at all goes on to remove()
    // without a message.
    if (Macro* m = macros.find(name); m && m->predefined) {
        error(f.file, line, kFreeText, "predefined macro '" + name + "' cannot be undefined");
        return;
    }
    macros.remove(name);
}

// Reads the name, the parameter list if there is one, and the body, and checks them all before the
// macro table is changed. A malformed definition therefore leaves an earlier one in force. A
// conflicting but well-formed one is reported and still replaces the old.
void Run::doDefine(Frame& f, uint32_t line, const TokenList& toks) {
    if (toks.empty()) {
        error(f.file, line, 1030, formatMessage(1030, {"#define"}));
        return;
    }
    if (toks[0].kind != Kind::Name) {
        error(f.file, line, 1035, formatMessage(1035, {std::string(toks[0].view())}));
        return;
    }
    Macro m;
    m.name = toks[0].view();
    if (isVaArgs(toks[0])) {
        error(f.file, line, kFreeText, kVaArgsElsewhere);
        return;
    }
    if (m.name == "defined") {
        error(f.file, line, kFreeText, "predefined macro 'defined' cannot be redefined");
        return;
    }
    size_t i = 1;
    // Each parameter's index by name: a list of any length is read, and
    // its names found in the body, in time linear in their number.
    std::unordered_map<std::string_view, int> parameterIndex;
    // The parenthesis opens a parameter list only when it touches the name: "F(x)" is
    // function-like, while "F (x)" is an object-like macro whose body starts with "(x)".
    if (i < toks.size() && toks[i].is(P::LParen) && !toks[i].space) {
        m.functionLike = true;
        m.parameters = std::make_unique<Parameters>();
        ++i;
        bool closed = false, expectName = true, first = true;
        for (; i < toks.size(); ++i) {
            const Token& t = toks[i];
            // `first` lets "F()" through although a name is expected. In "F(a,)" a name is
            // expected and `first` is false, so the ')' ends in message 1038; "F(a" runs out of
            // tokens and gets 1036.
            if (t.is(P::RParen) && (!expectName || first)) {
                closed = true;
                ++i;
                break;
            }
            if (expectName && t.kind == Kind::Name) {
                if (isVaArgs(t)) {
                    error(f.file, line, kFreeText, kVaArgsElsewhere);
                    return;
                }
                // The index is the position the name is about to take in the list. A failed
                // insertion means that the name is there already, so "F(a,a)" is refused.
                if (!parameterIndex.try_emplace(t.view(), static_cast<int>(m.parameters->names.size())).second) {
                    error(f.file, line, 1037, formatMessage(1037, {std::string(t.view()), std::string(m.name)}));
                    return;
                }
                m.parameters->names.emplace_back(t.view());
                expectName = false;
            } else if (expectName && t.is(P::Ellipsis)) {
                m.variadic = true;
                // The variable arguments become an ordinary last parameter: "F(a, ...)" gives a
                // index 0 and __VA_ARGS__ index 1, and the body lookup below finds both the same
                // way.
                parameterIndex.insert_or_assign("__VA_ARGS__", static_cast<int>(m.parameters->names.size()));
                m.parameters->names.push_back("__VA_ARGS__");
                if (i + 1 >= toks.size() || !toks[i + 1].is(P::RParen)) {
                    error(f.file, line, i + 1 >= toks.size() ? 1036 : 1038,
                          formatMessage(i + 1 >= toks.size() ? 1036 : 1038, {}));
                    return;
                }
                closed = true;
                // Steps over the "..." and the ')' just checked, because the break skips the
                // loop's own increment.
                i += 2;
                break;
            } else if (!expectName && t.is(P::Comma)) {
                expectName = true;
            } else {
                error(f.file, line, 1038, formatMessage(1038, {}));
                return;
            }
            first = false;
        }
        if (!closed) {
            error(f.file, line, 1036, formatMessage(1036, {}));
            return;
        }
    }
    TokenList body(toks.begin() + static_cast<long>(i), toks.end());
    // White space between the name or parameter list and the replacement is no part of the body.
    if (!body.empty()) body[0].space = false;
    // One entry for each body token: the index of the parameter it names, or -1. For "F(a,b) b+a"
    // the entries become 1, -1, 0.
    if (m.functionLike) m.parameters->of.assign(body.size(), -1);
    bool pastes = false;  // an object-like macro's ## operators
    for (size_t k = 0; k < body.size(); ++k) {
        Token& t = body[k];
        t.painted = false;
        if (t.kind != Kind::Name) {
            pastes |= t.punct == P::HashHash;  // only a punctuator has one
            continue;
        }
        if (isVaArgs(t) && !m.variadic) {
            error(f.file, line, kFreeText, kVaArgsElsewhere);
            return;
        }
        if (!m.functionLike) continue;
        auto found = parameterIndex.find(t.view());
        if (found != parameterIndex.end()) m.parameters->of[k] = found->second;
    }
    if (!body.empty() && (body.front().is(P::HashHash) || body.back().is(P::HashHash))) {
        error(f.file, line, kFreeText, "'##' cannot appear at either end of a macro replacement");
        return;
    }
    // In a function-like macro '#' must stand directly before a parameter, so "F(a) #b" gets 1041.
    // In an object-like macro '#' is an ordinary token and is not checked.
    if (m.functionLike) {
        for (size_t k = 0; k < body.size(); ++k)
            if (body[k].is(P::Hash) && (k + 1 >= body.size() || m.parameters->of[k + 1] < 0)) {
                error(f.file, line, 1041, formatMessage(1041, {}));
                return;
            }
    }
    if (m.functionLike) m.parameters->findExpanded(body);
    if (Macro* old = macros.find(m.name)) {
        if (old->predefined) {
            error(f.file, line, kFreeText, "predefined macro '" + std::string(m.name) + "' cannot be redefined");
            return;
        }
        m.body = {body.data(), static_cast<uint32_t>(body.size())};  // compared only
        // An identical redefinition is accepted silently and the old macro stays. A differing one
        // is reported, and then the code below still installs the new body, so later text uses the
        // latest definition.
        if (sameDefinition(*old, m)) return;
        error(f.file, line, 1034, formatMessage(1034, {std::string(m.name)}));
    }
    // The body used for the comparison only points into the local list, which is gone when this
    // method returns, so the kept one must take its place before the macro is stored.
    m.body = macros.keep(body);
    if (pastes && !m.functionLike) m.builtin = Builtin::Pastes;
    macros.define(std::move(m));
}

// Evaluates the expression of #if or #elif. With A defined and B standing for 2, "defined A && B"
// becomes "1 && B", then "1 && 2", which is true. "defined" has to be resolved first, or a macro A
// standing for 5 would turn it into "defined 5". On any fault `value` stays false, so the caller
// leaves the group out.
void Run::doIf(Frame& f, uint32_t line, const std::string& word, bool& value) {
    value = false;
    TokenList toks = lineTokens(f);
    for (const Token& t : toks)
        if (isVaArgs(t)) {
            error(f.file, line, kFreeText, kVaArgsElsewhere);
            return;
        }
    // "defined NAME" and "defined ( NAME )" before any replacement, and
    // again after it for a "defined" a replacement made.
    auto resolveDefined = [&](const TokenList& in, TokenList& out) {
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const Token& t = in[i];
            if (t.kind != Kind::Name || t.view() != "defined") {
                out.push_back(t);
                continue;
            }
            std::string_view name;
            if (i + 1 < in.size() && in[i + 1].kind == Kind::Name) {
                name = in[i + 1].view();
                // With the loop's own increment this passes the two tokens of "defined NAME"; the
                // form with parentheses below passes four.
                i += 1;
            } else if (i + 2 < in.size() && in[i + 1].is(P::LParen) && in[i + 2].kind == Kind::Name) {
                if (i + 3 >= in.size() || !in[i + 3].is(P::RParen)) {
                    error(f.file, line, 1031, formatMessage(1031, {")"}));
                    return false;
                }
                name = in[i + 2].view();
                i += 3;
            } else {
                error(f.file, line, 1029, formatMessage(1029, {word}));
                return false;
            }
            // Copying the token keeps its position and spacing; only its kind and text change, to
            // a one-digit number.
            Token n = t;
            n.kind = Kind::Number;
            n.text = macros.find(name) ? kOne : kZero;
            n.length = 1;
            out.push_back(n);
        }
        return true;
    };
    TokenList resolved;
    if (!resolveDefined(toks, resolved)) return;
    // Expansion files its own messages. If the count has grown, the expression is given up without
    // a second message about the same line.
    const size_t reported = diagnostics.size();
    TokenList expanded = expandDirective(f, line, resolved);
    if (diagnostics.size() != reported) return;  // one message for the fault
    if (!resolveDefined(expanded, resolved)) return;
    std::string text;
    for (const Token& t : resolved) {
        text += t.view();
        // The blank keeps neighbouring tokens apart: "-M" with M standing for -1 becomes "- - 1",
        // where joined text would read as "--1".
        text += ' ';
    }
    IfValue v = evaluateIfExpression(text);
    if (v.tooDeep) {
        error(f.file, line, kFreeText,
              word + " expression nested more than " + std::to_string(kMaxIfDepth) +
                  " parentheses or unary operators deep");
        return;
    }
    if (!v.ok) {
        error(f.file, line, 1029, formatMessage(1029, {word}));
        return;
    }
    value = v.value;
}

// Expects the literal with both its quotes and an empty `name`, to which it appends. It returns
// false only for a malformed escape; unknown and out-of-range ones are warned of and used.
bool Run::lineFileName(const Frame& f, uint32_t line, std::string_view literal, std::string& name) {
    // The name is the string the literal stands for, escapes and all; as a
    // file name it ends at a NUL byte.
    const std::string_view s = literal.substr(1, literal.size() - 2);
    // Scanning goes on after a NUL byte, so that faults in later escapes are still reported
    // although nothing more is added to the name.
    bool ended = false;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            if (!ended) name += s[i];
            ++i;
            continue;
        }
        const size_t start = i++;
        const Escape e = readEscape(s, i);
        const std::string written(s.substr(start, i - start));
        if (e.malformed) {
            error(f.file, line, kFreeText, "malformed escape sequence '" + written + "' in the #line file name");
            return false;
        }
        if (!e.known) warning(f.file, line, kFreeText, "unknown escape sequence '" + written + "' in the #line file name");
        if (e.over || e.value > 0xFF)
            warning(f.file, line, kFreeText, "escape sequence '" + written + "' out of range in the #line file name");
        // Only the low eight bits are kept: a value of 0x141 is warned of above and yields 0x41,
        // the letter A.
        const char c = static_cast<char>(e.value & 0xFF);
        ended = ended || c == '\0';
        if (!ended) name += c;
    }
    return true;
}

// Gives the lines after the directive a new number and, if one is named, a new file. It relies on
// newlinePhysical, so the directive's tokens must be the last line read by lineTokens. Every check
// comes before the frame is changed, so a refused directive leaves file and numbering as they
// were.
void Run::doLine(Frame& f, uint32_t line, TokenList toks, bool marker) {
    const uint32_t nextPhysical = newlinePhysical + 1;
    toks = expandDirective(f, line, toks);
    if (toks.empty() || toks[0].kind != Kind::Number || !isDigits(toks[0].view())) {
        error(f.file, line, kFreeText, "malformed #line directive");
        return;
    }
    uint64_t number = 0;
    for (char c : toks[0].view()) {
        number = number * 10 + static_cast<uint64_t>(c - '0');
        // Stopping at the first value over the limit keeps the sum far below 64 bits however many
        // digits follow.
        if (number > 2147483647u) break;
    }
    if (number < 1 || number > 2147483647u) {
        error(f.file, line, kFreeText, "#line number must be between 1 and 2147483647");
        return;
    }
    if (toks.size() > 1) {
        if (toks[1].kind != Kind::StrLit || toks[1].text[0] != '"') {  // a wide one names no file
            error(f.file, line, kFreeText, "#line file name must be a string literal");
            return;
        }
        std::string name;
        if (!lineFileName(f, line, toks[1].view(), name)) return;
        // A line marker's flags follow its name; after #line, text there
        // changes nothing and is warned of, as after #endif.
        if (toks.size() > 2 && !marker) warning(f.file, line, kFreeText, "unexpected text after #line");
        f.file = nameIndex(name);
    }
    f.delta = static_cast<int64_t>(number) - static_cast<int64_t>(nextPhysical);
}

// Finds the named file and opens it as a new frame, unless it can be passed over. A name in quotes
// or angle brackets is taken from the raw characters, as tokens would split it up and treat a
// backslash or "//" in it differently. Any other operand is expanded first and must then yield one
// of the two forms.
void Run::doInclude(Frame& f, uint32_t line) {
    Lexer& lx = *f.lexer;
    const char* p = lx.cursor();
    const char* end = lx.textEnd();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v' || *p == '\r')) ++p;
    std::string name;
    bool quoted = false;
    bool extra = false;  // text after the name, which changes nothing
    if (p < end && (*p == '"' || *p == '<')) {
        const char close = *p == '"' ? '"' : '>';
        const char* q = p + 1;
        while (q < end && *q != close && *q != '\n') ++q;
        if (q >= end || *q != close) {
            lx.skipLine();
            error(f.file, line, 1026, formatMessage(1026, {}));
            return;
        }
        name.assign(p + 1, q);
        quoted = close == '"';
        // Moving the lexer past the closing delimiter lets lineTokens read just what follows the
        // name, and the newline with it.
        lx.moveTo(q + 1);
        extra = !lineTokens(f).empty();
    } else {
        TokenList toks = lineTokens(f);
        toks = expandDirective(f, line, toks);
        if (!toks.empty() && toks[0].kind == Kind::StrLit && toks[0].text[0] == '"') {
            // The quotes are cut off and the rest is used as it is written; unlike in #line,
            // escapes are not converted.
            name = std::string(toks[0].view().substr(1, toks[0].length - 2));
            quoted = true;
            extra = toks.size() > 1;
        } else if (!toks.empty() && toks[0].view() == "<") {
            size_t k = 1;
            for (; k < toks.size() && toks[k].view() != ">"; ++k) {
                // The name is glued together from its tokens, with white space between them kept
                // as one blank and any right after '<' dropped.
                if (k > 1 && toks[k].space) name += ' ';
                name += toks[k].view();
            }
            // Without a closing '>' the name is cleared, which leads to the same message as an
            // operand of neither form.
            if (k >= toks.size()) name.clear();
            extra = k + 1 < toks.size();
        }
        if (name.empty()) {
            error(f.file, line, 1026, formatMessage(1026, {}));
            return;
        }
    }
    // Catches the raw forms with nothing between the delimiters, "" and <>.
    if (name.empty()) {
        error(f.file, line, 1026, formatMessage(1026, {}));
        return;
    }
    if (extra) warning(f.file, line, kFreeText, "unexpected text after #include");
    Identity identity{};
    std::string path = findInclude(name, quoted, identity);
    if (path.empty()) {
        error(f.file, line, 1027, formatMessage(1027, {name}));
        return;
    }
    // The depth is checked before the two shortcuts below, so at the limit even a file that would
    // be passed over is refused.
    if (frames.size() >= static_cast<size_t>(kMaxIncludeDepth)) {
        error(f.file, line, kFreeText, "#include nested deeper than " + std::to_string(kMaxIncludeDepth) + " levels");
        return;
    }
    // Both lookups go by the file's identity and not by its path, so another spelling of the path
    // finds the same entry.
    if (once.count(identity)) return;
    auto guard = guards.find(identity);
    // A guarded file is passed over only while its guard macro is defined; after an #undef of that
    // macro it is opened again.
    if (guard != guards.end() && macros.find(guard->second)) return;
    auto [it, added] = fullPaths.try_emplace(path);
    // The full path is worked out once for each distinct path and then reused for later
    // inclusions.
    if (added) it->second = platform::fullPath(path);
    const uint32_t from = f.file;
    open(path, it->second, from, line, &identity);  // f is not used after this: the frames may move
}

void Run::doPragma(Frame& f, uint32_t line) {
    std::string body;
    f.lexer->restOfLine(body);
    size_t a = body.find_first_not_of(" \t\f\v");
    size_t b = body.find_last_not_of(" \t\f\v");
    std::string text = "#pragma";
    if (a != std::string::npos) body = body.substr(a, b - a + 1);
    else body.clear();
    if (isOncePragma(body)) {
        once.insert(f.identity);
        return;
    }
    if (!body.empty()) text += " " + body;
    pragmaToken = Token();
    pragmaToken.kind = Kind::Pragma;
    // The token only points at its text, so the local string is first copied into the arena, which
    // outlasts this call.
    pragmaToken.text = arena.keep(text);
    pragmaToken.length = static_cast<uint32_t>(text.size());
    pragmaToken.file = f.file;
    pragmaToken.line = line;
    pragmaToken.space = true;
    havePragma = true;
}

}  // namespace brastel
