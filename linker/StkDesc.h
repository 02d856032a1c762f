// The record of the STACK statement: its size in bytes and the data-memory
// region (RAM=) it is assigned to, empty when none.
#pragma once

#include <string>

namespace linker {

class StackDesc {
public:
    StackDesc() = default;
    StackDesc(unsigned long size, const std::string& runMemory)
        : cSize(size), cRunMemory(runMemory) {}

    unsigned long getSize() const { return cSize; }
    std::string getRunMemory() const { return cRunMemory; }

    bool operator<(const StackDesc& other) const { return cSize < other.cSize; }
    bool operator==(const StackDesc& other) const { return cSize == other.cSize; }

private:
    unsigned long cSize = 0;
    std::string cRunMemory;
};

}  // namespace linker
