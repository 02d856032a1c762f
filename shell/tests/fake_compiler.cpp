// A stand-in compiler for the shell's tests: writes the name it was started
// under (its own file name) and every argument, one per line between brackets, to the
// file FAKE_COMPILER_LOG and exits with FAKE_COMPILER_STATUS, or is killed by
// the signal FAKE_COMPILER_SIGNAL. With FAKE_COMPILER_HOLD it writes its
// process number (and a line end) to that file and waits for a signal; with
// FAKE_COMPILER_OBJECT as well it waits two seconds instead, then writes that
// file as a compiler writes its object, and exits.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* log = std::getenv("FAKE_COMPILER_LOG");
    std::error_code ec;
    std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    if (log) {
        if (FILE* f = std::fopen(log, "w")) {
            std::fprintf(f, "%s\n", name.c_str());
            for (int i = 0; i < argc; ++i) std::fprintf(f, "[%s]\n", argv[i]);
            std::fclose(f);
        }
    }
    if (const char* hold = std::getenv("FAKE_COMPILER_HOLD")) {
        if (FILE* f = std::fopen(hold, "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
            std::fclose(f);
        }
        if (const char* object = std::getenv("FAKE_COMPILER_OBJECT")) {
            struct timespec left = {2, 0};
            while (::nanosleep(&left, &left) != 0) {
            }
            if (FILE* f = std::fopen(object, "w")) std::fclose(f);
            return 0;
        }
        for (;;) ::pause();
    }
    if (const char* sig = std::getenv("FAKE_COMPILER_SIGNAL")) {
        std::signal(std::atoi(sig), SIG_DFL);
        std::raise(std::atoi(sig));
    }
    const char* status = std::getenv("FAKE_COMPILER_STATUS");
    return status ? std::atoi(status) : 0;
}
