// Window mode: the settings window and, after Assemble, the progress window.
#pragma once

#include <string>

namespace harlune {

// Shows the settings window and runs the window system until the program
// ends through ExitProgram. Returns 1 at once, after a one-line notice,
// when no display can be opened.
int RunWindowMode();

}  // namespace harlune
