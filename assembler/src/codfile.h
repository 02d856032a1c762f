// The symbolic debug file and the program-image store. In absolute mode the
// image lives in the debug file's code blocks (one directory per 64 KB page
// of byte addresses); the blocks are kept in memory while the run lasts and
// written to disk when the file is closed, so nothing is spooled through
// fixed-name files in the working directory.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

// Set while configuration or ID words are placed: their addresses lie
// outside program memory on purpose.
extern bool ConfigPlacement;

// Places one program word at LocationCounter and advances it.
void PlaceWord(uint32_t word);
// Places one byte (configuration bytes).
void PlaceByte(uint32_t byte);
bool InEepromRange();

namespace cod {
// Output phase, in order: FinishImage before the listing's memory map,
// WriteTables after the listing, then Close.
void FinishImage();
void WriteTables();
void AddDebugMessage(char type, const std::string& text);
// Start-up values of the store (one assembly per process).
void ResetStore();
// The path given to Create.
const std::string& Path();
}  // namespace cod

}  // namespace harlune
