// Harlunewin: assembles one source file. Started with arguments it runs the
// assembly at once; without arguments it shows the settings window.
#include <string>
#include <vector>

#include "cmdline.h"
#include "directives.h"
#include "driver.h"
#include "platform/path.h"
#include "state.h"
#include "toolbox.h"
#include "windows.h"
#include "platform/cleanup.h"
#include "platform/infile.h"

int main(int argc, char** argv) {
    platform::watchSignals();
    platform::guardInputs();
    using namespace harlune;
    resetStartup();
    ProgramDirectory = platform::pathdir(argc > 0 ? argv[0] : "");
    if (argc < 2) {
        CommandLineMode = false;
        return RunWindowMode();
    }
    CommandLineMode = true;
    std::vector<std::string> args(argv, argv + argc);
    std::string commandLine, offending;
    if (!JoinArguments(args, commandLine, offending)) {
        ParamError(offending);
        return 1;
    }
    RunAssembly(commandLine, "");
    return ExitStatus;
}
