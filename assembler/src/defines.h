// Text substitution: #define names, macro parameters and #v( ).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harlune {

struct DefineEntry {
    std::string name;
    bool hasParams = false;
    std::vector<std::string> params;
    std::string text;
};

void AddDefine(const std::string& name, const std::string& paramText, const std::string& text,
               bool enterSymbol, bool hasParams);
void RemoveDefine(const std::string& name);
const DefineEntry* FindDefine(const std::string& name);
void ClearDefinesAndMacros();
std::string DefineText(const std::string& name);

// limit 201 substitutes the whole text (#define names, their argument lists
// and macro parameters); any other limit (a 1-based position) substitutes
// only macro parameters in the words starting before it. evaluate turns
// #v( ) into the decimal value of its argument.
constexpr int kWholeText = 201;
// parametersOnly, when given, tells whether every change was a bound
// parameter's text, taken as it is and at least as long as its word, with
// no overflow: the parameter-only substitution of the whole text then
// gives the same result.
std::string Substitute(const std::string& text, int limit, bool evaluate, bool* parametersOnly = nullptr);
// The whole-text substitution with evaluation, in place: a text in which
// nothing changes is left as it is. True when only bound parameters' texts
// were put in place (no #define, no #v, no nested substitution, no
// overflow): nothing was reported, and the result depends on the text and
// the binding alone.
bool SubstituteWholeText(std::string& text, bool* parametersOnly = nullptr);
// True while no #define exists.
bool NoDefines();
// Whether "#v" (either case) occurs in the text.
bool HoldsHashV(std::string_view text);

// The #DEFINE directive's operand.
void DefineDirective(const std::string& operand);

}  // namespace harlune
