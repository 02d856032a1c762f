// Helpers shared by the optimiser's local passes (peephole, banking, copy
// propagation, redundant stores): what a register symbol is, whether an
// instruction runs only conditionally, removal of instructions with their
// records, and whether the Z and N flags are still read after a node.
#pragma once

#include <cstdint>

#include "compiler/back/opt18.h"

struct symbol;

namespace opt_local {

// INDF, POSTINC, POSTDEC, PREINC and PLUSW of the three FSRs.
bool is_indirect_register(const symbol* s);
bool is_volatile_symbol(const symbol* s);
bool is_near_symbol(const symbol* s);
// A symbol operand naming `s` at `offset`.
bool names(const inst_operand& op, const symbol* s, int32_t offset = 0);

// The instruction directly follows a skip (BTFSC, CPFSEQ, DECFSZ ...), so
// it may not run: its effects are only possible, and removing it would make
// the skip pass over the instruction after it.
bool follows_skip(const block* b, const ocode* node);

// Removes an instruction node of a block and frees its record; nothing
// happens to an immutable node (the result is then false). The block itself
// goes when it becomes empty, so callers must not use it afterwards then.
bool drop_instruction(block* b, ocode* node);

// Whether some path from just after `node` (in block `b`) reads Z or N
// before an instruction sets both again. Calls and returns end a path: the
// calling convention passes no flags; a RETFIE without the fast bit hands
// them back to the interrupted code.
bool zn_live_after(block* b, const ocode* node);

// What a local pass knows about register bytes, to be forgotten as
// instructions change them.
class Knowledge {
public:
    virtual ~Knowledge() = default;
    virtual void forget(const symbol* s, int32_t offset) = 0;
    virtual void forget_all() = 0;
};

// Forgets what the instruction at `node` (the first word of a two-word
// instruction) may change: the bytes it writes, the FSR that reading or
// writing through a post- or pre-increment register moves, everything on a
// call or a store through FSR0. Any opcode a generated function cannot hold
// is an internal error.
void forget_effects(Knowledge& k, const ocode* node);

// Parts of forget_effects for the passes' own rows.
void forget_operand(Knowledge& k, const inst* ins, const inst_operand& f, int access_slot);
void read_through(Knowledge& k, const inst_operand& f);
void write_through(Knowledge& k, const inst_operand& f);
void forget_fsr(Knowledge& k, int n);

// The destination `d` (operand 1) of a byte instruction: 0 for W.
int32_t destination(const inst* ins);
// Whether the opcode is one of the byte instructions with a destination
// (ADDWF .. XORWF, MOVF included).
bool is_fd_instruction(int32_t opcode);
// The two-word instructions whose second word the passes step over.
bool has_second_word(int32_t opcode);

}  // namespace opt_local
