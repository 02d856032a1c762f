// The way out of the program.
#pragma once

#include <functional>

namespace harlune {

// Installed by the settings window: writes the settings when the window's
// Save Settings box is checked.
void SetSettingsSaver(std::function<void()> saver);
// Saves the window settings (window mode only) and ends the process with
// ExitStatus.
[[noreturn]] void ExitProgram();

}  // namespace harlune
