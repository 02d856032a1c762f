// The relocatable object-file writer (/o). Records are collected in memory
// while the passes run and the file is assembled in the output phase:
// headers, section headers, contents, relocations, line numbers, symbols and
// the string table.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

// Set while a data directive packs bytes into a code section; the address
// of the byte being packed is what its relocation refers to.
extern bool PackingBytes;
extern int32_t PackedByteAddress;

namespace objw {
// Creates the object file; false (after the error box) when it cannot.
bool Open(const std::string& name);
void WriteFileSymbol(const std::string& sourceName);
void StartSection(const std::string& name, int32_t address, uint32_t flags, bool packed);
void CloseSection();
// The section state a configuration directive saves before it places its
// bytes in a section of their own, and restores afterwards, so that the code
// around the directive stays in one section.
struct SectionState {
    int current = -1;
    int walk = -1;
    uint32_t lastFlags = 0;
    uint32_t overlaySize = 0;
};
SectionState SaveSection();
void RestoreSection(const SectionState& state);
// Makes a section already opened in this pass current again to add to it;
// the location where its contents end, or -1 when there is no such section.
int32_t ReenterSection(const std::string& name);
bool HasSection();
uint32_t CurrentFlags();
bool CurrentPacked();
void WriteSectionByte(uint8_t b);
void WriteLineNumber();
const std::string& FileName();
// Output phase, before the error file closes: true, with the error
// reported, when a count of the object exceeds the field that holds it.
bool RefuseOverfullObject();
// Output phase: completes the file (a run without errors), or removes it.
void Finish();
void Delete();
// Zone correction in seconds for the environment entry "TZ=..."; false when
// the entry does not parse.
bool ParseTimeZone(const std::string& entry, int32_t& correction);
// Installs the writer as the engine's object port and resets it.
void Install();
}  // namespace objw

}  // namespace harlune
