// Built when no window toolkit is available: window mode only explains
// itself.
#include <cstdio>

#include "windows.h"

namespace harlune {

int RunWindowMode() {
    std::fprintf(stderr, "Harlunewin: built without the settings window; give a source file to assemble.\n");
    return 1;
}

}  // namespace harlune
