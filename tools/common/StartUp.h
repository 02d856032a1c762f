// What every converter does before it reads its command line: a first scan
// for the quiet switch, then the banner and notice unless quiet.
#pragma once

#include <string>

namespace tools {

// Returns true when a quiet switch (-q, /q, any case) is among the
// arguments; it also silences the error facility. Otherwise prints the
// banner line and the notice line.
bool startUp(int argc, char** argv, const std::string& banner);

// True for "-NAME" and "/NAME" (unless "/NAME" names an existing file).
bool isSwitch(const std::string& arg, const char* name);

}  // namespace tools
