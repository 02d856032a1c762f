#include "preprocessor/diagnostics.h"

#include <boost/wave/cpp_exceptions.hpp>
#include <boost/wave/cpplexer/cpplexer_exceptions.hpp>
#include <cctype>

#include "compiler/front/diagnostics.h"
#include "platform/path.h"

namespace brastel {

namespace {

using pp = boost::wave::preprocess_exception;
using lex = boost::wave::cpplexer::lexing_exception;

// Every code the engine has, with the number it is reported under. 0 marks
// the codes that stay silent: the engine flags a result C defines (unsigned
// wrap-around, a multi-character constant, a last line without newline).
struct Row {
    EngineMessage::Kind kind;
    int code;
    int number;
};
constexpr EngineMessage::Kind P = EngineMessage::Preprocess;
constexpr EngineMessage::Kind L = EngineMessage::Lexer;
const Row kTable[] = {
    {P, pp::no_error, 0},
    {P, pp::unexpected_error, kFreeText},
    {P, pp::macro_redefinition, 1034},
    {P, pp::macro_insertion_error, kFreeText},
    {P, pp::bad_include_file, 1027},
    {P, pp::bad_include_statement, 1026},
    {P, pp::bad_has_include_expression, 1029},
    {P, pp::ill_formed_directive, kFreeText},  // refined by the directive
    {P, pp::error_directive, kFreeText},
    {P, pp::warning_directive, kFreeText},
    {P, pp::ill_formed_expression, 1029},
    {P, pp::missing_matching_if, 1028},
    {P, pp::missing_matching_endif, kFreeText},
    {P, pp::ill_formed_operator, kFreeText},
    {P, pp::bad_define_statement, 1038},  // refined by the directive
    {P, pp::bad_define_statement_va_args, kFreeText},
    {P, pp::bad_define_statement_va_opt, kFreeText},
    {P, pp::bad_define_statement_va_opt_parens, kFreeText},
    {P, pp::bad_define_statement_va_opt_recurse, kFreeText},
    {P, pp::too_few_macroarguments, 1024},
    {P, pp::too_many_macroarguments, kFreeText},
    {P, pp::empty_macroarguments, kFreeText},
    {P, pp::improperly_terminated_macro, 1032},
    {P, pp::bad_line_statement, kFreeText},
    {P, pp::bad_line_number, kFreeText},
    {P, pp::bad_line_filename, kFreeText},
    {P, pp::bad_undefine_statement, kFreeText},
    {P, pp::bad_macro_definition, 1035},
    {P, pp::illegal_redefinition, kFreeText},
    {P, pp::duplicate_parameter_name, 1037},
    {P, pp::invalid_concat, kFreeText},
    {P, pp::last_line_not_terminated, 0},
    {P, pp::ill_formed_pragma_option, kFreeText},
    {P, pp::include_nesting_too_deep, kFreeText},
    {P, pp::misplaced_operator, kFreeText},
    {P, pp::alreadydefined_name, kFreeText},
    {P, pp::undefined_macroname, kFreeText},
    {P, pp::invalid_macroname, 1035},
    {P, pp::unexpected_qualified_name, kFreeText},
    {P, pp::division_by_zero, 1029},
    {P, pp::integer_overflow, 0},
    {P, pp::illegal_operator_redefinition, kFreeText},
    {P, pp::ill_formed_integer_literal, 1029},
    {P, pp::ill_formed_character_literal, 1029},
    {P, pp::unbalanced_if_endif, kFreeText},
    {P, pp::character_literal_out_of_range, 0},
    {P, pp::could_not_open_output_file, kFreeText},
    {P, pp::incompatible_config, kFreeText},
    {P, pp::ill_formed_pragma_message, kFreeText},
    {P, pp::pragma_message_directive, kFreeText},
    {L, lex::unexpected_error, kFreeText},
    {L, lex::universal_char_invalid, kFreeText},
    {L, lex::universal_char_base_charset, kFreeText},
    {L, lex::universal_char_not_allowed, kFreeText},
    {L, lex::invalid_long_long_literal, kFreeText},
    {L, lex::generic_lexing_error, kFreeText},
    {L, lex::generic_lexing_warning, 1021},  // refined: only an open comment
};
static_assert(std::size(kTable) == pp::last_error_number + 1 + lex::generic_lexing_warning + 1,
              "every engine code has a row");

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A directive line split into its word ("#define") and the text after it.
struct DirectiveLine {
    std::string word;
    std::string rest;
};

DirectiveLine splitDirective(const std::string& line) {
    std::string s = trim(line);
    if (s.empty() || s[0] != '#') return {};
    size_t i = 1;
    while (i < s.size() && std::isblank(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && isIdentChar(s[i])) ++i;
    return {"#" + s.substr(start, i - start), trim(s.substr(i))};
}

// The first token of `text`: an identifier, or else the run up to a blank.
std::string firstWord(const std::string& text) {
    if (text.empty()) return "";
    size_t i = 0;
    if (isIdentStart(text[0])) {
        while (i < text.size() && isIdentChar(text[i])) ++i;
    } else {
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    }
    return text.substr(0, i);
}

// The number and arguments of a malformed #define, #undef, #ifdef, ... line.
std::pair<int, std::vector<std::string>> malformedDirective(const DirectiveLine& d) {
    const std::string& w = d.word;
    if (w == "#define" || w == "#undef" || w == "#ifdef" || w == "#ifndef") {
        if (d.rest.empty()) return {1030, {w}};
        std::string name = firstWord(d.rest);
        if (!isIdentStart(name[0])) return {1035, {name}};
        if (w == "#define" && d.rest.size() > name.size() && d.rest[name.size()] == '(') {
            // The parameter list: unclosed, or closed but malformed.
            if (d.rest.find(')') == std::string::npos) return {1036, {}};
            return {1038, {}};
        }
        if (w == "#define") return {1038, {}};
        return {kFreeText, {"unexpected text after " + w + " " + name}};
    }
    if (w == "#include") return {1026, {}};
    if (w == "#line") return {kFreeText, {"malformed #line directive"}};
    if (w == "#if" || w == "#elif") return {1029, {w}};
    if (w == "#") return {kFreeText, {"malformed directive"}};
    return {kFreeText, {"unknown directive '" + w + "'"}};
}

}  // namespace

int numberFor(EngineMessage::Kind kind, int code) {
    for (const Row& row : kTable)
        if (row.kind == kind && row.code == code) return row.number;
    return kFreeText;  // a code this table does not know: still reported
}

std::optional<Diagnostic> translate(const EngineMessage& m, const MessageContext& context) {
    int number = numberFor(m.kind, m.code);
    if (number == 0) return std::nullopt;
    std::string line = context.readLine ? context.readLine(m.file, m.line) : "";
    DirectiveLine directive = splitDirective(line);
    std::string conditional = (directive.word == "#elif") ? "#elif" : "#if";
    std::string detail = trim(m.detail);
    std::vector<std::string> args;

    if (m.kind == EngineMessage::Lexer) {
        if (m.code == lex::generic_lexing_warning) {
            if (detail.find("'C' style comment") == std::string::npos) return std::nullopt;
        } else {
            args = {detail};
        }
    } else {
        switch (m.code) {
        case pp::macro_redefinition: args = {m.related}; break;
        case pp::bad_include_file: args = {detail}; break;
        case pp::bad_has_include_expression:
        case pp::division_by_zero:
        case pp::ill_formed_integer_literal:
        case pp::ill_formed_character_literal: args = {conditional}; break;
        case pp::ill_formed_expression:
            if (detail.rfind("defined()", 0) == 0) {
                number = 1031;
                args = {")"};
            } else if (detail.find("_Pragma") != std::string::npos) {
                number = kFreeText;
                args = {"malformed _Pragma operator"};
            } else {
                args = {conditional};
            }
            break;
        case pp::ill_formed_directive:
        case pp::bad_define_statement: {
            auto [n, a] = malformedDirective(directive.word.empty() ? splitDirective(detail) : directive);
            number = n;
            args = a;
            break;
        }
        case pp::error_directive:
        case pp::warning_directive: args = {detail}; break;
        case pp::missing_matching_if: {
            std::string word = splitDirective(detail).word;
            args = {word.size() > 1 ? word : std::string("#endif")};
            break;
        }
        case pp::missing_matching_endif: args = {"#if without matching #endif"}; break;
        case pp::too_few_macroarguments:
        case pp::too_many_macroarguments: {
            int expected = context.parameterCount ? context.parameterCount(detail) : -1;
            int found = context.argumentCount ? context.argumentCount(m.file, m.line, m.column, detail) : -1;
            bool few = m.code == pp::too_few_macroarguments;
            if (few && expected >= 0 && found >= 0 && found < expected) {
                args = {detail, std::to_string(expected), std::to_string(found)};
            } else if (expected >= 0 && found >= 0) {
                number = kFreeText;
                args = {"macro '" + detail + "' expects " + std::to_string(expected) + " arguments, but " +
                        std::to_string(found) + " found"};
            } else {
                number = kFreeText;
                args = {std::string(few ? "too few" : "too many") + " arguments in call of macro '" + detail + "'"};
            }
            break;
        }
        case pp::empty_macroarguments: args = {"empty argument in call of macro '" + detail + "'"}; break;
        case pp::improperly_terminated_macro: {
            std::string name;
            if (m.column > 0 && static_cast<size_t>(m.column) <= line.size()) name = firstWord(line.substr(m.column - 1));
            if (!name.empty() && isIdentStart(name[0])) {
                args = {name};
            } else {
                number = kFreeText;
                args = {"unterminated macro call"};
            }
            break;
        }
        case pp::bad_line_statement: args = {"malformed #line directive"}; break;
        case pp::bad_line_number: args = {"#line number must be between 1 and 2147483647"}; break;
        case pp::bad_line_filename: args = {"#line file name must be a string literal"}; break;
        case pp::bad_undefine_statement: args = {"predefined macro '" + detail + "' cannot be undefined"}; break;
        case pp::bad_macro_definition: args = {detail}; break;
        case pp::illegal_redefinition:
            args = {"predefined macro '" + (m.related.empty() ? detail : m.related) + "' cannot be redefined"};
            break;
        case pp::duplicate_parameter_name: args = {detail, m.related}; break;
        case pp::invalid_concat: args = {"'##' does not give a valid token: " + detail}; break;
        case pp::ill_formed_pragma_option: args = {"malformed pragma: " + detail}; break;
        case pp::include_nesting_too_deep: args = {"#include nested deeper than " + detail + " levels"}; break;
        case pp::misplaced_operator: args = {"misplaced operator 'defined'"}; break;
        case pp::invalid_macroname: args = {detail}; break;
        case pp::unbalanced_if_endif: args = {"unbalanced #if/#endif in " + detail}; break;
        default: args = {detail.empty() ? std::string("preprocessing failed") : detail}; break;
        }
    }
    return Diagnostic{m.file, m.line, number, formatMessage(number, args)};
}

std::string formatMessage(int number, const std::vector<std::string>& args) {
    const message_entry* entry = find_message(number);
    if (!entry) return "";
    std::string out;
    size_t next = 0;
    for (const char* p = entry->text; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        while (*p == 'l') ++p;  // length modifiers
        if (!*p) break;
        if (next < args.size()) out += args[next++];
    }
    return out;
}

std::string screenLine(const Diagnostic& d) {
    return platform::fullPath(d.file) + ":" + std::to_string(d.line) + ":Error [" + std::to_string(d.number) + "] " +
           d.text;
}

std::string errorFileLine(const Diagnostic& d) {
    return "Error[" + std::to_string(d.number) + "] " + platform::fullPath(d.file) + " " + std::to_string(d.line) +
           " : " + d.text;
}

}  // namespace brastel
