// Memory maps: the RAM map of __MAXRAM/__BADRAM, the invalid program ranges
// of __MAXROM/__BADROM, and the address checks built on them.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

// Warning 219 when a RAM map is declared and the address is not valid in it.
void CheckRamAddress(int32_t address);
// Warning 228 above __MAXROM, and again inside a __BADROM range.
void CheckRomAddress(int32_t address);

void MaxRamDirective(const std::string& operand);
void BadRamDirective(const std::string& operand);
void MaxRomDirective(const std::string& operand);
void BadRomDirective(const std::string& operand);

// Start-of-pass values.
void ResetMemoryMaps();

}  // namespace harlune
