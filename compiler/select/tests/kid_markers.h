// Rule tests stand each kid's code in by a label named K<kid>_<n>; shown as
// <kN>, the expected text reads off the order of kid code and emitted code.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> showKidMarkers(std::vector<std::string> lines) {
    for (std::string& l : lines)
        if (l.rfind("OC_LABEL: K", 0) == 0) l = "<k" + l.substr(11, l.find('_', 11) - 11) + ">";
    return lines;
}
