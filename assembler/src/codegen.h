// Instruction encoding: one routine per operand class of the instruction
// and special-mnemonic tables.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

void EncodeInstruction(int operandClass, uint32_t opcode, const std::string& operand);

}  // namespace harlune
