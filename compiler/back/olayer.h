// In-line assembly blocks to code: each label and instruction of a block
// becomes a code-list node, instructions checked against the instruction
// database of the selected processor and marked as written by hand.
#pragma once

#include "compiler/back/ocode.h"

struct hinst;

ocode* objInlineAssembly(const hinst* items);
