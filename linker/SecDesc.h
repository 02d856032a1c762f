// The record of one SECTION statement: a section name and the program-memory
// (ROM=) and data-memory (RAM=) region it is assigned to.
#pragma once

#include <string>

namespace linker {

class SectionDesc {
public:
    SectionDesc() = default;
    SectionDesc(const std::string& name, const std::string& loadMemory,
                const std::string& runMemory)
        : cName(name), cLoadMemory(loadMemory), cRunMemory(runMemory) {}

    std::string getName() const { return cName; }
    std::string getLoadMemory() const { return cLoadMemory; }
    std::string getRunMemory() const { return cRunMemory; }

    bool operator<(const SectionDesc& other) const { return cName < other.cName; }
    // One statement per section: the memories do not take part.
    bool operator==(const SectionDesc& other) const { return cName == other.cName; }

private:
    std::string cName;
    std::string cLoadMemory;
    std::string cRunMemory;
};

}  // namespace linker
