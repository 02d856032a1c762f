// The one difference between the two compiler builds made from this source
// tree: penwick-extended generates extended-mode code, penwick-traditional
// the standard instruction set only.
#pragma once

#ifndef COMPILER_EXTENDED_MODE
#error "COMPILER_EXTENDED_MODE must be defined by the build (1 or 0)"
#endif

inline constexpr bool compiler_extended_mode = COMPILER_EXTENDED_MODE != 0;
