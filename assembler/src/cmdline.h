// The command line: options, the source name, the output file names and
// the opening of the files.
#pragma once

#include <string>
#include <vector>

namespace harlune {

constexpr size_t kMaxCommandLine = 255;
constexpr size_t kMaxArgument = 200;

void ParseParameters(const std::string& commandLine, const std::string& windowSourceName);
void ParamError(const std::string& argument);
// The next blank-separated argument; a double quote inside it makes the
// next double quote the only separator.
std::string NextArgument(const std::string& line, size_t& position);
// Joins a program's argument vector into one command line that
// NextArgument splits back into the same arguments. False, with the
// offending argument, when the line or an argument would be too long.
bool JoinArguments(const std::vector<std::string>& args, std::string& line, std::string& offending);

}  // namespace harlune
