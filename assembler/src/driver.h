// The pass sequence of one assembly.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

void RunAssembly(const std::string& commandLine, const std::string& sourceName);
int32_t AssembleFile(const std::string& commandLine, const std::string& sourceName);
void BuildSymbolTable();
void AssemblePass();
void BuildFiles();
void ResetPass();
void AssembleLines();
std::string RunErrorText(int code);
// The text and success flag of the progress window's result line.
std::string ResultText(int32_t result, bool& success);

}  // namespace harlune
