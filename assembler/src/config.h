// Configuration directives: CONFIG, __CONFIG (__FUSES) and __IDLOCS.
#pragma once

#include <string>

namespace harlune {

void ConfigDirective(const std::string& operand);
void ConfigWordDirective(const std::string& operand);
void IdlocsDirective(const std::string& operand);
// Fresh configuration state for an assembly, and the per-pass part.
void ResetConfigStartup();
void ResetConfigPass();

}  // namespace harlune
