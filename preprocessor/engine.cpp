#include "preprocessor/engine.h"

// Pragmas are the target's: none is taken as an order to the engine itself
// (an empty keyword never matches an identifier), and "#pragma message" is
// passed on like any other.
#define BOOST_WAVE_PRAGMA_KEYWORD ""
#define BOOST_WAVE_SUPPORT_PRAGMA_MESSAGE 0

#include <boost/wave.hpp>
#include <boost/wave/cpplexer/cpp_lex_iterator.hpp>
#include <boost/wave/cpplexer/cpp_lex_token.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/path.h"
#include "preprocessor/if_expression.h"

namespace brastel {

namespace {

namespace wave = boost::wave;

// Raised by the hooks to end a run at once (a runaway expansion, too many errors).
struct StopRun {};

// What the hooks and the input policy share with the run.
struct Run {
    std::string mainWaveName;     // the engine's name of the main file
    std::string mainDisplayName;  // the same file as named on the command line
    std::vector<std::string> includeDirs;
    std::map<std::string, std::string> contents;  // every file read, by the engine's name
    std::vector<Diagnostic> diagnostics;
    long expansions = 0;          // since the last token left the engine
    std::vector<std::string> fileStack;  // the engine's names of the open files, innermost last
    std::string located;          // the header the engine is about to open
    bool fileChanged = false;     // entered or left a header, no #line written since
    bool stop = false;
    bool lineTooLarge = false;

    std::set<std::string> opened;  // the engine's names of the headers opened

    // The name a #line and a diagnostic give: the full path of a file that
    // was read (as the compiler resolves it), a name from a #line as it is.
    std::string display(const std::string& waveName) const {
        if (waveName == mainWaveName) return platform::fullPath(mainDisplayName);
        if (opened.count(waveName)) return platform::fullPath(waveName);
        return waveName;
    }

    void add(Diagnostic d) {
        // The end of the input counts as the file's last line.
        auto it = contents.find(d.file);
        if (it != contents.end() && !it->second.empty()) {
            int lines = static_cast<int>(std::count(it->second.begin(), it->second.end(), '\n'));
            if (it->second.back() != '\n') ++lines;
            if (d.line > lines) d.line = lines;
        }
        d.file = display(d.file);
        diagnostics.push_back(std::move(d));
        if (diagnostics.size() >= kMaxErrors) stop = true;
    }

    std::string readLine(const std::string& file, int line) const {
        auto it = contents.find(file);
        if (it == contents.end() || line < 1) return "";
        std::istringstream in(it->second);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n)
            if (n == line) return text;
        return "";
    }
};

// Reads `path` whole; false with errno's text in `problem` when it cannot.
bool readFile(const std::string& path, std::string& content, std::string& problem) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        problem = std::strerror(EISDIR);
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = std::strerror(errno ? errno : ENOENT);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        problem = std::strerror(errno ? errno : EIO);
        return false;
    }
    content = s.str();
    return true;
}

// A NUL byte is no C source character: each line holding one is reported and
// the byte becomes a blank, so that the rest of the line is still read (and
// checked) rather than dropped.
void checkNulBytes(Run& run, const std::string& waveName, std::string& content) {
    int line = 1;
    int reportedLine = 0;
    for (char& c : content) {
        if (c == '\n') ++line;
        if (c != '\0') continue;
        c = ' ';
        if (line != reportedLine) {
            run.add({waveName, line, kFreeText, formatMessage(kFreeText, {"NUL character in the source"})});
            reportedLine = line;
        }
    }
}

// A line marker of the form other preprocessors write, "# 33 "f.c" 1 3",
// says what "#line 33 "f.c"" says; the engine would pass it on as text, which
// the compiler cannot read. Such lines become #line directives (the flags
// after the name only tell about include nesting, which the #line lines
// written later carry anyway). A line continuing the one before is left.
void convertLineMarkers(std::string& content) {
    std::string out;
    out.reserve(content.size());
    size_t pos = 0;
    bool continued = false;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (!continued && i < line.size() && line[i] == '#') {
            size_t j = i + 1;
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
            size_t digits = j;
            while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
            bool marker = j > digits && (j == line.size() || line[j] == ' ' || line[j] == '\t' || line[j] == '\r');
            if (marker) {
                std::string rest = line.substr(j);
                // Keep the number and a quoted name; drop trailing flags.
                size_t q = rest.find('"');
                std::string name;
                if (q != std::string::npos) {
                    size_t k = q + 1;
                    while (k < rest.size() && rest[k] != '"') k += rest[k] == '\\' ? 2 : 1;
                    name = " " + rest.substr(q, std::min(k + 1, rest.size()) - q);
                }
                line = "#line " + line.substr(digits, j - digits) + name;
            }
        }
        continued = !line.empty() && (line.back() == '\\' || (line.size() > 1 && line.back() == '\r' && line[line.size() - 2] == '\\'));
        out += line;
        if (end < content.size()) out += '\n';
        pos = end + 1;
    }
    content = std::move(out);
}

Run* g_run = nullptr;  // the one run of this process, for the input policy

// Loads the headers the engine opens; unreadable files and NUL bytes are
// reported like faults of the source.
struct CheckedInput {
    template <typename IterContextT>
    class inner {
    public:
        template <typename PositionT>
        static void init_iterators(IterContextT& iter_ctx, PositionT const& act_pos, wave::language_support language) {
            using iterator_type = typename IterContextT::iterator_type;
            std::string name = iter_ctx.filename.c_str();
            std::string problem;
            if (!readFile(name, iter_ctx.instring, problem)) {
                g_run->add({act_pos.get_file().c_str(), static_cast<int>(act_pos.get_line()), kFreeText,
                            formatMessage(kFreeText, {"unable to read '" + name + "': " + problem})});
                iter_ctx.instring.clear();
            }
            checkNulBytes(*g_run, name, iter_ctx.instring);
            convertLineMarkers(iter_ctx.instring);
            g_run->contents[name] = iter_ctx.instring;
            iter_ctx.first = iterator_type(iter_ctx.instring.begin(), iter_ctx.instring.end(), PositionT(iter_ctx.filename),
                                           language);
            iter_ctx.last = iterator_type();
        }

    private:
        std::string instring;
    };
};

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A file name as the scanner reads it back from a #line: between double
// quotes, bytes as they are (a backslash is a path character there), but a
// quote written as \" so that it does not end the name.
std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string lineDirective(long line, const std::string& name) {
    return "#line " + std::to_string(line) + " " + quotedName(name);
}

bool isRegularOrUnreadable(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

class Hooks : public wave::context_policies::default_preprocessing_hooks {
public:
    // Headers: "name" in the includer's directory first, then, like <name>,
    // in each include directory in order. The name found is the path the
    // compiler resolves from its own directory, so that every #line names a
    // file that exists.
    template <typename ContextT>
    bool locate_include_file(ContextT& ctx, std::string& file_path, bool is_system, char const*, std::string& dir_path,
                             std::string& native_name) {
        std::vector<std::string> candidates;
        if (!file_path.empty() && file_path[0] == '/') {
            candidates.push_back(file_path);
        } else {
            if (!is_system) candidates.push_back(joinPath(directoryOf(g_run->display(ctx.get_current_filename())), file_path));
            for (const std::string& dir : g_run->includeDirs) candidates.push_back(joinPath(dir, file_path));
        }
        for (const std::string& path : candidates) {
            if (!isRegularOrUnreadable(path)) continue;
            g_run->located = path;
            native_name = path;
            dir_path = directoryOf(path);
            return true;
        }
        return false;
    }

    template <typename ContextT>
    void opened_include_file(ContextT const&, std::string const&, std::string const&, bool) {
        g_run->fileStack.push_back(g_run->located);
        g_run->opened.insert(g_run->located);
        g_run->fileChanged = true;
    }
    template <typename ContextT>
    void returning_from_include_file(ContextT const&) {
        if (g_run->fileStack.size() > 1) g_run->fileStack.pop_back();
        g_run->fileChanged = true;
    }

    template <typename ContextT, typename ContainerT>
    bool found_error_directive(ContextT const&, ContainerT const& message) {
        std::string text = wave::util::impl::as_string(message).c_str();
        report({EngineMessage::Preprocess, wave::preprocess_exception::error_directive, text, "", lastFile, lastLine, 0});
        return true;  // go on: later faults are reported too
    }
    // The compiler's preprocessor messages are all errors: a #warning, which
    // C does not have, fails the run like any directive it does not know,
    // but shows its text.
    template <typename ContextT, typename ContainerT>
    bool found_warning_directive(ContextT const&, ContainerT const& message) {
        std::string text = wave::util::impl::as_string(message).c_str();
        report({EngineMessage::Preprocess, wave::preprocess_exception::warning_directive, text, "", lastFile, lastLine, 0});
        return true;
    }

    // In a function-like macro, # must stand before a parameter name: the
    // engine takes any operand, so the check is made here.
    template <typename ContextT, typename TokenT, typename ParametersT, typename DefinitionT>
    void defined_macro(ContextT const&, TokenT const&, bool is_functionlike, ParametersT const& parameters,
                       DefinitionT const& definition, bool is_predefined) {
        if (!is_functionlike || is_predefined) return;
        for (auto it = definition.begin(); it != definition.end(); ++it) {
            wave::token_id id = wave::token_id(*it);
            if (id != wave::T_POUND && id != wave::T_POUND_ALT) continue;
            auto next = it;
            ++next;
            while (next != definition.end() && IS_CATEGORY(wave::token_id(*next), wave::WhiteSpaceTokenType)) ++next;
            bool parameter = false;
            if (next != definition.end()) {
                wave::token_id nid = wave::token_id(*next);
                if (IS_CATEGORY(nid, wave::ParameterTokenType) || IS_EXTCATEGORY(nid, wave::ExtParameterTokenType))
                    parameter = true;
                for (auto const& p : parameters)
                    if (next->get_value() == p.get_value() ||
                        (wave::token_id(p) == wave::T_ELLIPSIS && next->get_value() == "__VA_ARGS__"))
                        parameter = true;
            }
            if (!parameter) {
                g_run->add({lastFile, lastLine, 1041, formatMessage(1041, {})});
                return;
            }
        }
    }

    template <typename ContextT, typename TokenT>
    bool found_directive(ContextT const&, TokenT const& directive) {
        lastFile = directive.get_position().get_file().c_str();
        lastLine = static_cast<int>(directive.get_position().get_line());
        lastDirective = directive.get_value().c_str();
        return false;
    }

    // Most faults leave the engine's state fit only for the next line, so
    // they go on as exceptions to the run's loop, which reports them and goes
    // on there. These few are raised where the engine has finished its step
    // (the #if branch is chosen, the file's end is handled) and are reported
    // in place.
    template <typename ContextT>
    void throw_exception(ContextT const& ctx, wave::preprocess_exception const& e) {
        using pp = wave::preprocess_exception;
        switch (e.get_errorcode()) {
        case pp::last_line_not_terminated: return;
        case pp::division_by_zero:
        case pp::integer_overflow:
        case pp::character_literal_out_of_range:
            // The engine has entered the branch of its own value, which its
            // arithmetic got wrong here: put our value in its place.
            const_cast<ContextT&>(ctx).correctBranch(condition.isElif, condition.engineValue, condition.value);
            condition.replaced = false;
            return;
        default: boost::throw_exception(e);
        }
    }

    // The engine's evaluation of #if and #elif does not follow C (unsigned
    // arithmetic does not wrap, a division in an operand that is not
    // evaluated still fails), so its value is checked against ours. Where
    // they differ the expression is replaced by our value and evaluated
    // again; when the engine stops with a fault of its own instead,
    // throw_exception above corrects the branch.
    template <typename ContextT, typename TokenT, typename ContainerT>
    bool evaluated_conditional_expression(ContextT const& ctx, TokenT const& directive, ContainerT const& expression,
                                          bool value) {
        wave::token_id id = wave::token_id(directive);
        if (id != wave::T_PP_IF && id != wave::T_PP_ELIF) return false;
        auto where = directive.get_position();
        std::string whereText = std::string(where.get_file().c_str()) + ":" + std::to_string(where.get_line());
        if (condition.replaced && condition.where == whereText) {
            condition.replaced = false;  // this is the evaluation of our value
            return false;
        }
        ContainerT expanded;
        const_cast<ContextT&>(ctx).expandCondition(expression, expanded);
        std::string text;
        for (const auto& token : expanded) {
            wave::token_id tid = wave::token_id(token);
            if (tid == wave::T_EOF) break;
            if (IS_CATEGORY(tid, wave::WhiteSpaceTokenType) || IS_CATEGORY(tid, wave::EOLTokenType) ||
                tid == wave::T_CONTLINE || tid == wave::T_PLACEHOLDER)
                continue;
            text += token.get_value().c_str();
            text += ' ';
        }
        IfValue mine = evaluateIfExpression(text);
        if (!mine.ok) {
            std::string word = id == wave::T_PP_ELIF ? "#elif" : "#if";
            auto pos = directive.get_position();
            g_run->add({pos.get_file().c_str(), static_cast<int>(pos.get_line()), 1029,
                        formatMessage(1029, {word})});
        }
        condition = {id == wave::T_PP_ELIF, value, mine.ok && mine.value, false, whereText};
        if (condition.value == value) return false;
        auto pos = directive.get_position();
        ContainerT& replaced = const_cast<ContainerT&>(expression);
        replaced.clear();
        replaced.push_back(TokenT(wave::T_INTLIT, condition.value ? "1" : "0", pos));
        condition.replaced = true;
        return true;
    }
    template <typename ContextT>
    void throw_exception(ContextT const&, wave::cpplexer::lexing_exception const& e) {
        EngineMessage m{EngineMessage::Lexer, e.get_errorcode(), detailOf(e.description(), e.get_errorcode(), true),
                        "", e.file_name(), static_cast<int>(e.line_no()), static_cast<int>(e.column_no())};
        report(m);
        // An open comment runs to the end of the input: nothing follows it.
        if (m.code == wave::cpplexer::lexing_exception::generic_lexing_warning ||
            !e.is_recoverable() || sameLexerFault(m))
            g_run->stop = true;
    }

    // A runaway expansion (a macro doubling its text at each level, say)
    // must end with a message, not after minutes and gigabytes.
    template <typename ContextT, typename TokenT, typename ContainerT, typename IteratorT>
    bool expanding_function_like_macro(ContextT const& ctx, TokenT const& macrodef, std::vector<TokenT> const&,
                                       ContainerT const&, TokenT const&, std::vector<ContainerT> const&,
                                       IteratorT const&, IteratorT const&) {
        countExpansion(macrodef.get_value().c_str(), ctx.get_main_pos());
        return false;
    }
    template <typename ContextT, typename TokenT, typename ContainerT>
    bool expanding_object_like_macro(ContextT const& ctx, TokenT const& macro, ContainerT const&, TokenT const&) {
        countExpansion(macro.get_value().c_str(), ctx.get_main_pos());
        return false;
    }
    template <typename ContextT, typename ContainerT>
    void expanded_macro(ContextT const&, ContainerT const& result) {
        if (result.size() > kMaxExpansionTokens) runaway(lastMacro, lastCall);
    }
    template <typename ContextT, typename ContainerT>
    void rescanned_macro(ContextT const&, ContainerT const& result) {
        if (result.size() > kMaxExpansionTokens) runaway(lastMacro, lastCall);
    }

    // The #line lines in the form the scanner reads: the number, and the
    // file name between double quotes as it is (the scanner takes those
    // bytes as written).
    template <typename ContextT, typename ContainerT>
    bool emit_line_directive(ContextT const&, ContainerT& pending, typename ContextT::token_type const& act_token) {
        using token_type = typename ContextT::token_type;
        auto pos = act_token.get_position();
        size_t line = pos.get_line();
        if (line > 2147483647u && !g_run->lineTooLarge) {
            g_run->lineTooLarge = true;
            g_run->add({pos.get_file().c_str(), 2147483647, kFreeText,
                        formatMessage(kFreeText, {"line number exceeds 2147483647"})});
        }
        std::string text = lineDirective(static_cast<long>(line), g_run->display(pos.get_file().c_str()));
        pending.push_back(token_type(wave::T_PP_LINE, text.c_str(), pos));
        pending.push_back(token_type(wave::T_GENERATEDNEWLINE, "\n", pos));
        return true;
    }

    void resetExpansions() { g_run->expansions = 0; }
    void report(const EngineMessage& m);

private:
    // `where`: the outermost call in the source, which started the expansion.
    template <typename PositionT>
    void countExpansion(const std::string& name, PositionT const& where) {
        lastMacro = name;
        lastCall = EngineMessage{};
        lastCall.file = where.get_file().c_str();
        lastCall.line = static_cast<int>(where.get_line());
        if (++g_run->expansions > kMaxExpansionsPerToken) runaway(name, lastCall);
    }

    [[noreturn]] void runaway(const std::string& name, const EngineMessage& where) {
        g_run->add({where.file, where.line, kFreeText,
                    formatMessage(kFreeText, {"expansion of macro '" + name + "' exceeds the preprocessor's limit (" +
                                                  std::to_string(kMaxExpansionsPerToken) + " nested expansions or " +
                                                  std::to_string(kMaxExpansionTokens) + " tokens)"})});
        throw StopRun{};
    }

    bool sameLexerFault(const EngineMessage& m) {
        bool same = m.file == lastLexFile && m.line == lastLexLine && m.column == lastLexColumn;
        lastLexFile = m.file;
        lastLexLine = m.line;
        lastLexColumn = m.column;
        return same;
    }

    struct Condition {
        bool isElif = false;
        bool engineValue = false;  // the engine's branch choice
        bool value = false;        // ours
        bool replaced = false;     // the expression was replaced by our value
        std::string where;         // file:line of the directive
    } condition;
    std::string lastFile;
    int lastLine = 0;
    std::string lastDirective;
    int failedConditionals = 0;  // #if lines whose fault left no block open
    std::string lastMacro;
    EngineMessage lastCall;
    std::string lastLexFile;
    int lastLexLine = -1, lastLexColumn = -1;

public:
    // The engine's own text is "<severity>: <text of the code>: <detail>".
    static std::string detailOf(const std::string& description, int code, bool lexer) {
        std::string codeText = lexer ? wave::cpplexer::lexing_exception::error_text(code)
                                     : wave::preprocess_exception::error_text(code);
        size_t at = description.find(codeText);
        if (at == std::string::npos) return description;
        at += codeText.size();
        if (description.compare(at, 2, ": ") == 0) at += 2;
        return description.substr(at);
    }

    static EngineMessage fromEngine(wave::preprocess_exception const& e) {
        std::string related = e.get_related_name();
        if (related == "<unknown>") related.clear();
        return {EngineMessage::Preprocess, e.get_errorcode(), detailOf(e.description(), e.get_errorcode(), false),
                related, e.file_name(), static_cast<int>(e.line_no()), static_cast<int>(e.column_no())};
    }
};

using token_type = wave::cpplexer::lex_token<>;
using lex_iterator_type = wave::cpplexer::lex_iterator<token_type>;
using token_sequence = std::list<token_type, boost::fast_pool_allocator<token_type>>;

// The engine's context, with the two steps the hooks need from inside it.
class Context : public wave::context<std::string::iterator, lex_iterator_type, CheckedInput, Hooks, Context> {
    using base = wave::context<std::string::iterator, lex_iterator_type, CheckedInput, Hooks, Context>;

public:
    Context(std::string::iterator first, std::string::iterator last, const char* name) : base(first, last, name) {}

    // Macro expansion of a #if expression, "defined" included.
    template <typename ContainerT>
    void expandCondition(const ContainerT& expression, ContainerT& expanded) {
        ContainerT copy = expression;
        auto first = copy.begin();
        this->expand_whole_tokensequence(first, copy.end(), expanded, true, false);
    }

    // The state the branch of #if or #elif would have had with `value`
    // where the engine entered it with `engineValue`.
    void correctBranch(bool isElif, bool engineValue, bool value) {
        if (engineValue == value) return;
        if (!isElif) {
            this->exit_if_block();
            this->enter_if_block(value);
        } else if (engineValue) {  // no earlier branch was taken: reopen as not taken
            this->exit_if_block();
            this->enter_if_block(false);
        } else {
            this->enter_elif_block(true);
        }
    }
};
using context_type = Context;

Context* g_context = nullptr;

int parameterCount(const std::string& name) {
    bool hasParams = false, predefined = false;
    context_type::position_type pos;
    std::vector<token_type> parameters;
    context_type::token_sequence_type definition;
    if (!g_context || !g_context->get_macro_definition(name, hasParams, predefined, pos, parameters, definition))
        return -1;
    return hasParams ? static_cast<int>(parameters.size()) : -1;
}

// Counts the arguments of the call of `name` at or after `column` of the
// line, reading on over further lines until its ')'.
int argumentCount(const std::string& file, int line, int column, const std::string& name) {
    auto it = g_run->contents.find(file);
    if (it == g_run->contents.end() || line < 1) return -1;
    const std::string& text = it->second;
    size_t at = 0;
    for (int n = 1; n < line; ++n) {
        at = text.find('\n', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    at += column > 0 ? static_cast<size_t>(column - 1) : 0;
    at = text.find(name, at);
    if (at == std::string::npos) return -1;
    at += name.size();
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size() || text[at] != '(') return -1;
    int depth = 0, commas = 0;
    bool any = false;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '(') ++depth;
        else if (c == ')' && depth-- == 0) return any ? commas + 1 : 0;
        else if (c == ',' && depth == 0) ++commas;
        if (!std::isspace(static_cast<unsigned char>(c))) any = true;
    }
    return -1;
}

void Hooks::report(const EngineMessage& m) {
    // A conditional directive that failed opened no block: the #endif that
    // closes it in the source is no fault of its own.
    using pp = wave::preprocess_exception;
    if (m.kind == EngineMessage::Preprocess && m.code == pp::missing_matching_if && failedConditionals > 0) {
        if (m.detail.find("#endif") != std::string::npos) --failedConditionals;
        return;
    }
    std::string word = lastDirective;
    std::erase_if(word, [](char c) { return c == ' ' || c == '\t'; });
    bool opensBlock = word == "#if" || word == "#ifdef" || word == "#ifndef";
    if (opensBlock && m.file == lastFile && m.line == lastLine &&
        m.kind == EngineMessage::Preprocess && m.code != pp::division_by_zero && m.code != pp::integer_overflow &&
        m.code != pp::character_literal_out_of_range && m.code != pp::error_directive)
        ++failedConditionals;
    MessageContext context;
    context.readLine = [](const std::string& file, int line) { return g_run->readLine(file, line); };
    context.parameterCount = parameterCount;
    context.argumentCount = argumentCount;
    if (auto d = translate(m, context)) g_run->add(*d);
}

// The engine's own macros (its name and version) go; those of C stay.
void removeEngineMacros(context_type& ctx) {
    std::vector<std::string> names;
    for (auto it = ctx.macro_names_begin(); it != ctx.macro_names_end(); ++it) names.push_back(it->c_str());
    for (const std::string& name : names)
        if (name.rfind("__WAVE", 0) == 0 || name.rfind("__SPIRIT", 0) == 0) ctx.remove_macro_definition(name, true);
}

// "_Pragma("text")" that reached the output: the pragma line it stands for,
// then a #line back to the source line it stood on.
class PragmaOperator {
public:
    // Takes `token`; returns what to write (possibly nothing yet).
    std::string feed(const token_type& token, Run& run) {
        wave::token_id id = wave::token_id(token);
        std::string value = token.get_value().c_str();
        // Comments never reach the scanner: one becomes a blank (or the
        // newlines it spans).
        if (id == wave::T_CCOMMENT) {
            size_t lines = static_cast<size_t>(std::count(value.begin(), value.end(), '\n'));
            value = lines ? std::string(lines, '\n') : std::string(" ");
        } else if (id == wave::T_CPPCOMMENT) {
            value = "\n";
        }
        // After entering or leaving a header the engine writes a #line, or,
        // when the new file's first line is one past its count, only a
        // newline, which would leave the old file's name standing: the
        // #line is written here then.
        if (run.fileChanged) {
            if (id == wave::T_PP_LINE) {
                run.fileChanged = false;
            } else if (value == "\n") {
                shortcutLine = static_cast<long>(token.get_position().get_line());
            } else if (!IS_CATEGORY(id, wave::WhiteSpaceTokenType)) {
                run.fileChanged = false;
                long at = shortcutLine > 0 ? shortcutLine : static_cast<long>(token.get_position().get_line());
                shortcutLine = 0;
                std::string resync = track(lineDirective(at, run.display(run.fileStack.back())));
                return resync + track("\n") + feed(token, run);
            }
        }
        if (held.empty()) {
            if (id == wave::T_IDENTIFIER && value == "_Pragma") {
                held.push_back(token);
                return "";
            }
            return track(value);
        }
        held.push_back(token);
        if (IS_CATEGORY(id, wave::WhiteSpaceTokenType)) return "";
        size_t significant = 0;
        for (const token_type& t : held)
            if (!IS_CATEGORY(wave::token_id(t), wave::WhiteSpaceTokenType)) ++significant;
        wave::token_id expected[] = {wave::T_IDENTIFIER, wave::T_LEFTPAREN, wave::T_STRINGLIT, wave::T_RIGHTPAREN};
        if (id != expected[significant - 1]) return flush();
        if (significant == 3) text = value.substr(1, value.size() - 2);
        if (significant < 4) return "";
        held.clear();
        return "\n#pragma " + unescape(text) + "\n" + lineDirective(line, file) + "\n";
    }
    std::string flush() {
        std::string out;
        for (const token_type& t : held) out += t.get_value().c_str();
        held.clear();
        return track(out);
    }
    // Starts at line 1 of `name`.
    void start(const std::string& name) {
        file = name;
        line = 1;
    }

private:
    // Follows the source line of the output: set by each #line, one more at
    // each newline.
    std::string track(const std::string& text) {
        if (text.rfind("#line ", 0) == 0) {
            size_t open = text.find('"');
            line = std::atol(text.c_str() + 6) - 1;
            if (open != std::string::npos) file = unquote(text.substr(open + 1, text.rfind('"') - open - 1));
            return text;
        }
        line += std::count(text.begin(), text.end(), '\n');
        return text;
    }

private:
    // The name quotedName wrote.
    static std::string unquote(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') ++i;
            out += s[i];
        }
        return out;
    }
    static std::string unescape(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
            out += s[i];
        }
        return out;
    }
    std::vector<token_type> held;
    std::string text;
    std::string file;
    long line = 1;
    long shortcutLine = 0;
};

}  // namespace

EngineResult preprocess(const EngineOptions& options) {
    Run run;
    g_run = &run;
    run.mainDisplayName = options.source;
    run.includeDirs = options.includeDirs;
    EngineResult result;

    std::string input, problem;
    if (!readFile(options.source, input, problem)) {
        result.diagnostics.push_back({options.source, 0, kFreeText,
                                      formatMessage(kFreeText, {"unable to read '" + options.source + "': " + problem})});
        g_run = nullptr;
        return result;
    }

    // The name the engine gives the main file (its own complete path).
    run.mainWaveName = wave::util::complete_path(boost::filesystem::path(options.source)).string();
    run.fileStack.push_back(run.mainWaveName);
    checkNulBytes(run, run.mainWaveName, input);
    convertLineMarkers(input);
    run.contents[run.mainWaveName] = input;

    try {
        Context ctx(input.begin(), input.end(), options.source.c_str());
        g_context = &ctx;
        ctx.set_language(wave::language_support(wave::support_c99 | wave::support_option_convert_trigraphs |
                                                 wave::support_option_emit_line_directives |
                                                 wave::support_option_emit_pragma_directives |
                                                 wave::support_option_insert_whitespace |
                                                 wave::support_option_include_guard_detection));
        ctx.set_max_include_nesting_depth(kMaxIncludeDepth);
        removeEngineMacros(ctx);

        for (const std::string& def : options.defines) {
            try {
                ctx.add_macro_definition(def);
            } catch (wave::preprocess_exception const& e) {
                EngineMessage m = Hooks::fromEngine(e);
                m.file = run.mainWaveName;
                m.line = 0;
                m.column = 0;
                m.detail = def;
                m.related = def.substr(0, def.find('='));
                ctx.get_hooks().report(m);
            }
        }
        auto first = ctx.begin();

        std::string out = lineDirective(1, run.display(run.mainWaveName)) + "\n";
        PragmaOperator pragma;
        pragma.start(run.display(run.mainWaveName));
        auto last = ctx.end();
        while (!run.stop) {
            try {
                if (first == last) break;
                out += pragma.feed(*first, run);
                ctx.get_hooks().resetExpansions();
                ++first;
            } catch (wave::preprocess_exception const& e) {
                ctx.get_hooks().report(Hooks::fromEngine(e));
                if (!e.is_recoverable()) break;
            } catch (wave::cpplexer::lexing_exception const& e) {
                ctx.get_hooks().throw_exception(ctx, e);
                if (!e.is_recoverable()) break;
            }
        }
        out += pragma.flush();
        result.output = std::move(out);
    } catch (StopRun const&) {
    } catch (wave::preprocess_exception const& e) {
        Hooks().report(Hooks::fromEngine(e));
    } catch (wave::cpplexer::lexing_exception const& e) {
        Hooks().report({EngineMessage::Lexer, e.get_errorcode(), Hooks::detailOf(e.description(), e.get_errorcode(), true),
                        "", e.file_name(), static_cast<int>(e.line_no()), static_cast<int>(e.column_no())});
    }
    g_context = nullptr;
    result.diagnostics = std::move(run.diagnostics);
    if (!result.diagnostics.empty()) result.output.clear();
    g_run = nullptr;
    return result;
}

}  // namespace brastel
