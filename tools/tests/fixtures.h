// Test fixtures: executables and objects built through the object model,
// a scratch directory per test and a runner for the real programs.
#pragma once

#include "objfile/Coff.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

// The processor type code of the first device of an instruction set
// (1 Q6X, 2 Q7X, 3 Q5X, 4 Q8X), and its program-memory width in bits.
std::uint16_t procTypeOf(int instSet);
std::uint16_t romWidthOf(int instSet);

// Builds an object file or executable in memory.
class CoffBuilder {
public:
    CoffBuilder(const std::string& fileName, int instSet, bool executable = true);

    // Returns the section number.
    int addSection(const std::string& name, std::uint32_t paddr, std::uint32_t flags,
                   const std::vector<std::uint8_t>& bytes);
    void addLine(const std::string& section, std::uint32_t fileSymbol, std::uint16_t line,
                 std::uint32_t paddr);
    // Returns the symbol index.
    std::uint32_t addSymbol(const std::string& name, std::uint32_t value, std::int16_t scnum,
                            int sclass);
    // A ".file" entry with its auxiliary entry; returns the symbol index.
    std::uint32_t addFile(const std::string& sourceName, std::uint32_t incline = 0,
                          std::uint8_t flags = 0);
    void addEof() { addSymbol(".eof", 0, N_DEBUG, C_EOF); }

    Coff& coff() { return cCoff; }
    // Lays out and writes the file; false when the writer refused.
    bool write();

private:
    std::uint32_t addString(const std::string& text);
    Coff cCoff;
    std::uint32_t cNextString = 4;
};

// A fresh directory for one test, removed afterwards.
std::filesystem::path scratchDirectory();

struct RunResult {
    int exitCode = -1;
    std::string out;
};
// Runs a program of the tool chain in `dir` with TZ=UTC and the time pinned,
// capturing standard output. With a time limit, a run that takes longer is
// ended by a signal and gives exit code -1.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& dir, unsigned timeLimitSeconds = 0);

// Limits for a run of a program; 0 for none.
struct RunLimits {
    unsigned seconds = 0;
    // The program's address space, in bytes: a program that takes memory
    // without bound ends (its allocation fails) instead of taking the
    // machine's. Not set under the address sanitizer, whose shadow memory
    // needs far more address space than any limit of interest.
    std::uint64_t memory = 0;
    // The largest file the program may write, in bytes; a write past it
    // fails with EFBIG ("File too large"), as a full disk fails.
    std::uint64_t fileSize = 0;
    // Standard error is captured with standard output.
    bool errorsToo = false;
};
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& dir, const RunLimits& limits);
// False where RunLimits::memory is not applied (under the address sanitizer).
bool limitsAddressSpace();

std::string readText(const std::filesystem::path& file);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);

}  // namespace fixtures
