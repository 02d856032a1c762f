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

namespace obj {
int32_t WriteSymbol(const std::string&, int, int32_t) { return 0; }
void MarkSymbolGlobal(int32_t) {}
bool WriteRelocation(int32_t, int16_t) { return false; }
bool HasCurrentSection() { return false; }
int32_t CurrentSectionId() { return 0; }
std::string CurrentSectionName() { return ""; }
void ResetSection() {}
void SetObjectProcessor(uint32_t, int, int, bool) {}
void WriteEofSymbol() {}
void RecordIncludeFile(const std::string&) {}
void RecordListMarker(bool) {}
}  // namespace obj

void EncodeInstructionPending(int, uint32_t, const std::string&) {}
void DataDirectivePending(int, const std::string&, const std::string&) {}
void CblockLinePending(const std::string&) {}
void MaxRomPending(const std::string&) {}

}  // namespace harlune
