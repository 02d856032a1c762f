// The expression evaluator of every operand.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

// Relocation type for the operand being evaluated; the caller sets the
// operand field's default and a relocation operator at the root replaces it.
extern int RelocType;
// Set while the operand of a section operator is parsed.
extern bool SectionOperand;

// Value of an operand text; 0 when the parse failed. In object mode a
// relocatable result records a relocation when allowRelocatable is set.
int32_t EvaluateExpression(const std::string& text, bool allowRelocatable = false);

// Binding strength of a binary operator, -1 when the text is none.
int OperatorPrecedence(const std::string& op);

}  // namespace harlune
