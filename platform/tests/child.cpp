// A tiny program for the spawn tests: writes its arguments, one per line, to
// the file named by its first argument and exits with the code in the second.
// "signal" as the second argument makes it kill itself.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) return 99;
    if (std::strcmp(argv[2], "signal") == 0) std::raise(SIGKILL);
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) return 98;
    for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::atoi(argv[2]);
}
