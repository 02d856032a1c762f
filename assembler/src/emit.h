// Word emission and the operand fields shared by many instruction classes.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

// While bytes are packed two to a word in an object-file code section, the
// first byte of the pending pair may carry a relocation of its own.
extern bool FirstByteRelocatable;

void EmitWord(uint32_t word);
uint32_t FitWord(uint32_t word);
std::string WordListingText(uint32_t word);
void EmitDataByte(uint32_t byte);
void EmitConfigByte(uint32_t byte);

int32_t DestinationOperand(const std::string& text);
// `op` is the fixed bits of the Q8X file-register instruction the register
// belongs to.
bool InAccessBank(uint32_t op, int32_t reg);
int32_t AccessOperand(const std::string& text, uint32_t op, int32_t reg, bool registerRelocatable);
int32_t OptionalBitOperand(const std::string& text);

}  // namespace harlune
