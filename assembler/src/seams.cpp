#include "seams.h"

#include <cstdio>

#include "codegen.h"
#include "codfile.h"
#include "config.h"
#include "data.h"
#include "mapper.h"
#include "objwriter.h"

namespace harlune {


namespace {
ObjectPort nothingWritten;
ObjectPort* objectPort = &nothingWritten;
}  // namespace

void SetObjectPort(ObjectPort* port) { objectPort = port != nullptr ? port : &nothingWritten; }

namespace obj {
int32_t WriteSymbol(const std::string& name, int kind, int32_t value) {
    return objectPort->writeSymbol(name, kind, value);
}
void MarkSymbolGlobal(int32_t symbol) { objectPort->markSymbolGlobal(symbol); }
bool WriteRelocation(int32_t symbol, int16_t offset) { return objectPort->writeRelocation(symbol, offset); }
bool HasCurrentSection() { return objectPort->hasCurrentSection(); }
int32_t CurrentSectionId() { return objectPort->currentSectionId(); }
std::string CurrentSectionName() { return objectPort->currentSectionName(); }
void ResetSection() { objectPort->resetSection(); }
void SetObjectProcessor(uint32_t type, int width, int dataWidth, bool generic) {
    objectPort->setObjectProcessor(type, width, dataWidth, generic);
}
void WriteEofSymbol() { objectPort->writeEofSymbol(); }
void RecordIncludeFile(const std::string& name) { objectPort->recordIncludeFile(name); }
void RecordListMarker(bool on) { objectPort->recordListMarker(on); }
}  // namespace obj

void EncodeInstructionPending(int operandClass, uint32_t opcode, const std::string& operand) {
    EncodeInstruction(operandClass, opcode, operand);
}
void DataDirectivePending(int handler, const std::string& label, const std::string& operand) {
    DataDirective(handler, label, operand);
}
void CblockLinePending(const std::string& code) { CblockLine(code); }
void MaxRomPending(const std::string& operand) { MaxRomDirective(operand); }

void ResetPlacingParts() {
    objw::Install();
    cod::ResetStore();
    ResetConfigStartup();
    ResetDataPass();
}

}  // namespace harlune
