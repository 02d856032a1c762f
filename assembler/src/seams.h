// Interfaces to the parts of the assembler that place code and write the
// debug, hex and object files. The line engine calls them at the points
// where those parts act.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

// Symbolic debug file: made in every run, also the program-image store.
namespace cod {
bool Create(const std::string& path);  // false when it cannot be created
void Close();
void CloseAndDelete();
void SetProcessorName(const std::string& name);
void SetSourceName(const std::string& name);
void OpenLineStore();
void AddLineRecord();
bool IsUsed(uint32_t byteAddress);  // the image holds a byte at this address
// Whether any of the count bytes from start (all in one 64 KB page) is held.
bool AnyUsed(uint32_t start, uint32_t count);
}  // namespace cod

// Relocatable object file. The calls go to the installed writer; without
// one nothing is written and no section is current.
class ObjectPort {
public:
    virtual ~ObjectPort() = default;
    virtual int32_t writeSymbol(const std::string&, int, int32_t) { return 0; }
    virtual void markSymbolGlobal(int32_t) {}
    // Records a relocation of the current RelocType at the location
    // counter; false when nothing was recorded.
    virtual bool writeRelocation(int32_t, int16_t) { return false; }
    virtual bool hasCurrentSection() { return false; }
    virtual int32_t currentSectionId() { return 0; }
    virtual std::string currentSectionName() { return ""; }
    virtual void resetSection() {}
    virtual void setObjectProcessor(uint32_t, int, int, bool) {}
    virtual void writeEofSymbol() {}
    virtual void recordIncludeFile(const std::string&) {}
    virtual void recordListMarker(bool) {}
};
// Installs a writer (not owned); nullptr restores the one that writes nothing.
void SetObjectPort(ObjectPort* port);

namespace obj {
int32_t WriteSymbol(const std::string& name, int kind, int32_t value);
void MarkSymbolGlobal(int32_t objectSymbol);
bool WriteRelocation(int32_t objectSymbol, int16_t offset);
bool HasCurrentSection();
int32_t CurrentSectionId();
std::string CurrentSectionName();
void ResetSection();
void SetObjectProcessor(uint32_t processorType, int wordWidth, int dataWidth, bool generic);
void WriteEofSymbol();
void RecordIncludeFile(const std::string& name);
void RecordListMarker(bool on);
}  // namespace obj

// Instruction encoding and the data, section, configuration and memory-map
// directives.
void EncodeInstructionPending(int operandClass, uint32_t opcode, const std::string& operand);
void DataDirectivePending(int handler, const std::string& label, const std::string& operand);
void CblockLinePending(const std::string& code);
void MaxRomPending(const std::string& operand);
// Start-up state of everything above (one assembly per process).
void ResetPlacingParts();

}  // namespace harlune
