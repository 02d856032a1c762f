// Data, memory, section and symbol directives, and the routing of every
// directive that places code or data.
#pragma once

#include <string>

namespace harlune {

void DataDirective(int handler, const std::string& label, const std::string& operand);
// A source line while a CBLOCK is open.
void CblockLine(const std::string& code);
// Start-of-pass values of the data directives.
void ResetDataPass();

}  // namespace harlune
