// penwick: picks the extended or the traditional compiler for a command line,
// runs it from the shell's own directory with the unchanged arguments and
// turns its outcome into the exit status (0 compiled, 1 option error,
// 2 device without extended mode, 3 compiler failed or did not start).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/guard.h"
#include "platform/path.h"
#include "platform/spawn.h"
#include "shell/cmdline.h"
#include "platform/cleanup.h"
#include "platform/infile.h"

namespace {

// The compiler beside the shell: the directory of the shell's executable as
// the system resolves it (so a shell found on PATH or through a symbolic link
// still finds its compilers) and the name.
std::string get_compiler_command_line(const char* shellPath, const char* program) {
    return platform::executableDirectory(shellPath ? shellPath : "") + program;
}

void reportStartFailure(const std::string& program, int error) {
    std::printf("Error executing %s.  ", program.c_str());
    switch (error) {
    case ENOENT: std::printf("File or path is not found\n"); break;
    case E2BIG: std::printf("Argument list exceeds 1024 bytes\n"); break;
    case ENOEXEC: std::printf("Specified file is not executable or has invalid executable-file format\n"); break;
    case ENOMEM: std::printf("Not enough memory is available to execute new process\n"); break;
    case EINVAL: std::printf("'mode' argument is invalid\n"); break;
    default: std::printf("Unknown error [errno = %d]\n", error); break;
    }
    std::fflush(stdout);
}

}  // namespace

namespace {

int runCompiler(int argc, char** argv) {
    if (!cmd_init(argc, argv)) return 1;
    std::atexit(cmd_free);
    if (!cmd_parse_args()) return 1;

    const char* compiler = "penwick-traditional";
    if (mode == 0) {
        if (!processor_specified || supports_extended_mode(processor)) {
            compiler = "penwick-extended";
        } else {
            std::printf("Device '%s' does not support extended mode\n", getDvsProcName(processor));
            std::fflush(stdout);
            return 2;
        }
    }

    std::string program = get_compiler_command_line(argc > 0 ? argv[0] : nullptr, compiler);
    // Every argument, argv[0] included, reaches the compiler as it stands.
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.push_back(program);
    platform::SpawnResult result = platform::spawnWait(program, args);
    if (!result.started) {
        reportStartFailure(program, result.error);
        return 3;
    }
    if (result.signalled) {
        // A compiler that crashed has reported nothing (or half a message):
        // say so, rather than end as if it had merely found errors.
        std::printf("\n%s\n", platform::abnormalEnd(program, result).c_str());
        std::fflush(stdout);
        return 3;
    }
    return result.succeeded() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    platform::watchSignals();
    platform::guardInputs();
    return platform::guarded([&] { return runCompiler(argc, argv); }, [](const std::string& reason) {
        std::fprintf(stderr, "Could not start the compiler: %s.\n", reason.c_str());
    });
}
