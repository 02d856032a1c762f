/*
 * Cuts a path at its last dot by comparing positions.
 */
#include "tools/common/OutputName.h"

namespace tools {

std::string outputBase(const std::string& inputName) {
    std::size_t slash = inputName.rfind('/');
    std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = inputName.rfind('.');
    // In "build.v2/app" the dot at 5 precedes componentStart 9, so nothing is cut.
    if (dot == std::string::npos || dot <= componentStart) return inputName;
    return inputName.substr(0, dot);
}

}  // namespace tools
