// Column helpers for the linker's text tables, as printf's "%Ns" and "%-Ns"
// would write them, without a limit on the length of a name.
#pragma once

#include <string>

namespace linker {

inline std::string rjust(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string ljust(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace linker
