#include "program.h"

#include <cstdio>
#include <cstdlib>

#include "state.h"

namespace harlune {

namespace {
std::function<void()> settingsSaver;
}

void SetSettingsSaver(std::function<void()> saver) { settingsSaver = std::move(saver); }

void ExitProgram() {
    if (!CommandLineMode && settingsSaver) settingsSaver();
    std::fflush(nullptr);
    std::exit(ExitStatus);
}

}  // namespace harlune
