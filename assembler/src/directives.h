// The directive dispatcher and the directives that steer the assembly:
// conditionals, repetition, inclusion, macros, substitution, listing
// control, diagnostics, processor, radix and END.
#pragma once

#include <string>

namespace harlune {

extern bool CblockOpen;
extern std::string ProgramDirectory;  // the assembler's own directory, with '/'

void DispatchDirective(const std::string& label, const std::string& opcode, int index,
                       const std::string& operand);
void ProcessorDirective(const std::string& name);

}  // namespace harlune
