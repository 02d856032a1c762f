// Test support: object files built through the object model, a scratch
// directory per test, and a runner for the real kavrin program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LanguageToolShared/mgproc.h"
#include "objfile/Coff.h"

namespace linkertest {

// The processor type code of the first device of an instruction set (1 Q6X,
// 2 Q7X, 3 Q5X, 4 Q8X); `skip` picks a later device of the same set.
uint16_t procTypeOf(InstSet set, int skip = 0);

class ObjectBuilder {
public:
    explicit ObjectBuilder(uint16_t procType, uint16_t flags = 0);

    // Adds a section; returns its number. Raw data are the given bytes, or
    // `size` zero bytes when none are given.
    int section(const std::string& name, uint32_t flags, const std::vector<uint8_t>& bytes,
                uint32_t paddr = 0);
    int section(const std::string& name, uint32_t flags, uint32_t size, uint32_t paddr = 0);
    // Adds a symbol; returns its index.
    std::size_t symbol(const std::string& name, uint32_t value, int16_t scnum, int sclass,
                       uint32_t type = 0);
    void fileSymbol(const std::string& sourceName);
    void eofSymbol();
    void line(const std::string& section, uint16_t lnno, uint32_t paddr, uint32_t fileIndex = 0);

    Coff& coff() { return cCoff; }
    // Lays out and writes the object; fails the test when it cannot.
    void write(const std::string& path);

private:
    void setName(char* field, bool section, const std::string& name);
    uint32_t stringOffset(const std::string& text);

    Coff cCoff;
};

// A fresh directory for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return cPath; }
    std::string file(const std::string& name) const { return cPath + "/" + name; }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string cPath;
};

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs kavrin in `dir` with the arguments (each passed as one argument).
// A non-zero fileSizeLimit (bytes) makes every larger write fail, as a full
// disk would.
RunResult runKavrin(const std::string& dir, const std::vector<std::string>& args,
                    long fileSizeLimit = 0);

}  // namespace linkertest
