// Compiles every unit of the program corpus with the optimiser on (the
// defaults) and off (-O-) and reports the code size of each object file:
// the bytes of its code sections and what the optimiser saves.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "objfile/Coff.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Bytes of code in the unit's object file, or -1 when it does not compile.
long codeBytes(const fs::path& unit, const fs::path& dir, const std::vector<std::string>& options) {
    fs::remove(dir / "u.o");
    fs::copy_file(unit, dir / "u.c", fs::copy_options::overwrite_existing);
    const std::string compiler = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-extended";
    std::vector<std::string> argv{compiler, "-p", "Q8X4171"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("u.c");
    if (testrun::run(compiler, argv, dir).status != 0) return -1;
    std::unique_ptr<Coff> obj = Coff::make((dir / "u.o").string());
    if (!obj) return -1;
    long bytes = 0;
    for (const auto& [name, header] : obj->cScnHdr)
        if (header.s_flags & STYP_TEXT) bytes += header.s_size;
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler/tests/corpus";
    std::vector<fs::path> units;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".c") units.push_back(e.path());
    std::sort(units.begin(), units.end());
    const fs::path dir = fs::temp_directory_path() / ("opt_size_bench" + std::to_string(::getpid()));
    fs::create_directories(dir);
    long totalOn = 0, totalOff = 0;
    std::printf("%-28s %10s %10s %8s\n", "unit", "-O- bytes", "-O+ bytes", "saved");
    for (const fs::path& unit : units) {
        const long off = codeBytes(unit, dir, {"-O-"});
        const long on = codeBytes(unit, dir, {});
        if (off < 0 || on < 0) {
            std::printf("%-28s does not compile\n", unit.filename().c_str());
            continue;
        }
        totalOn += on;
        totalOff += off;
        std::printf("%-28s %10ld %10ld %7.1f%%\n", unit.filename().c_str(), off, on,
                    off ? 100.0 * static_cast<double>(off - on) / static_cast<double>(off) : 0.0);
    }
    std::printf("%-28s %10ld %10ld %7.1f%%\n", "total", totalOff, totalOn,
                totalOff ? 100.0 * static_cast<double>(totalOff - totalOn) / static_cast<double>(totalOff) : 0.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
