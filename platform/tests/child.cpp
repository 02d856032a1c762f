// A tiny program for the spawn tests: writes its arguments, one per line, to
// the file named by its first argument and exits with the code in the second.
// "signal" as the second argument makes it kill itself; "hold" makes it
// start an output file named by the first argument, write its process number
// and a line end to FIRST.pid and wait for a signal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/outfile.h"

int main(int argc, char** argv) {
    if (argc < 3) return 99;
    if (std::strcmp(argv[2], "signal") == 0) std::raise(SIGKILL);
    if (std::strcmp(argv[2], "hold") == 0) {
        platform::OutputFile out(argv[1]);
        std::fputs("partial", out.stream());
        std::fflush(out.stream());
        std::string pidFile = std::string(argv[1]) + ".pid";
        if (std::FILE* f = std::fopen(pidFile.c_str(), "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
            std::fclose(f);
        }
        for (;;) ::pause();
    }
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) return 98;
    for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::atoi(argv[2]);
}
