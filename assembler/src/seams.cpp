#include "seams.h"

#include <cstdio>

#include "platform/path.h"

namespace harlune {

namespace cod {
namespace {
std::string codPath;
std::FILE* codFile = nullptr;
}  // namespace

bool Create(const std::string& path) {
    codPath = path;
    codFile = std::fopen(path.c_str(), "wb");
    return codFile != nullptr;
}

void Close() {
    if (codFile != nullptr) std::fclose(codFile);
    codFile = nullptr;
}

void CloseAndDelete() {
    Close();
    if (!codPath.empty()) platform::removeFile(codPath);
}

void SetProcessorName(const std::string&) {}
void SetSourceName(const std::string&) {}
void OpenLineStore() {}
void AddLineRecord() {}
bool IsUsed(uint32_t) { return false; }
}  // namespace cod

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

void EncodeInstructionPending(int, uint32_t, const std::string&) {}
void DataDirectivePending(int, const std::string&, const std::string&) {}
void CblockLinePending(const std::string&) {}
void MaxRomPending(const std::string&) {}

}  // namespace harlune
