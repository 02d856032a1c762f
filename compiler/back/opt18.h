// The assembly-level optimiser: its driver, the #pragma varlocate records,
// basic blocks with their edge sets, the branch passes and branch
// resolution. optimize_assembly itself is declared with the other phases in
// compiler/front/phases.h.
#pragma once

#include <cstdint>
#include <functional>

#include "compiler/back/ocode.h"

struct symbol;
struct block;

// A set of small numbers (definition numbers of the data-flow analysis):
// `size` 32-bit words, bit n in word n / 32; bits past the words read as 0.
struct bitset {
    uint32_t size;
    uint32_t* bits;
};

// An unordered doubly linked set of blocks.
struct blockset {
    block* node;
    blockset* prev;
    blockset* next;
};

// What the banking pass knows of the bank select register: the symbol of
// the last bank selection (flag 1), that symbol's section (flag 2) and the
// bank number (flag 4). Every fact held at once names the same bank.
enum : uint8_t { BANK_KNOWS_SYM = 1, BANK_KNOWS_SECTION = 2, BANK_KNOWS_NUMBER = 4 };
struct bank_state {
    uint8_t flags;
    symbol* sym;
    const char* section;  // not owned
    int32_t bank;
};

// The literal W is known to hold; not reduced to 8 bits, only its low 8
// bits are W's.
struct wreg_state {
    uint8_t valid;
    int32_t value;
};

// A basic block of the function being optimised. Its nodes form a detached
// list from bblock to eblock. The data-flow analysis adds its own per-block
// state when it is built.
// What every walk of a block list reads comes first, within one cache line
// of the 192-byte record; the passes' own state follows.
struct block {
    block* next;
    block* prev;
    ocode* bblock;
    ocode* eblock;
    blockset* succ;
    blockset* pred;
    int32_t number;  // shown by the dump only; unique within a function
    int32_t count;   // used by procedural abstraction
    int32_t isImmutable;
    // The block's position in its list, numbered by the pass that reads it
    // (an index into that pass's arrays instead of a table keyed by block).
    uint32_t index;
    // Banking pass: the bank and W known at entry and exit, and whether the
    // block was processed since its entry state last changed.
    bank_state entry_bank, exit_bank;
    wreg_state entry_wreg, exit_wreg;
    // Reaching definitions: sets of definition numbers, made and freed by
    // the data-flow analysis within one run.
    bitset* gen;
    bitset* kill;
    bitset* in;
    bitset* out;
    // The record of the label dropped just before the block's first node,
    // kept for the label a branch to the block needs again: in that record
    // the label stays where it lay in memory, between its neighbours.
    ocode* label_record;
    uint8_t processed;
};
static_assert(sizeof(void*) != 8 || sizeof(block) == 192, "a block fills three cache lines");

enum varlocate_kind_t : int32_t { VARLOCATE_BANK = 0, VARLOCATE_SECTION = 1 };

// Forms a pseudo branch is resolved to (data.branch.resolved).
enum branch_resolution_t : int32_t {
    RESOLVED_BRA = 1,
    RESOLVED_BCOND = 2,
    RESOLVED_BRACOND = 3,
    RESOLVED_GOTO = 4,
    RESOLVED_GOTOCOND = 5,
};

// #pragma varlocate: remembered while parsing, applied by optimize_assembly.
// Both return the record's own copy of the variable name.
const char* opt_varlocate_bank(const char* name, int32_t bank);
const char* opt_varlocate_section(const char* name, const char* section_name);
// Forgets every recorded pragma (a new unit).
void opt_varlocate_reset();

// Blocks and set entries come zeroed from pools of their own (see
// record_pool.h): a big function has tens of thousands of each, made and
// dropped again in every round of the optimiser.
block* block_create();
void block_release(block* b);
blockset* blockset_create();
void blockset_release(blockset* e);

// Unlinks and frees the node (not its instruction record) unless it is
// immutable; the result is the node's immutable flag.
uint32_t remove_instruction(ocode* node);
void remove_instruction_from_block(block* b, ocode* node);
blockset* add_to_blockset(blockset* set, block* b);
void dumpBasicBlocks(block* first);

// Basic blocks.
block* s_calculate_basic_blocks(ocode* first, int32_t* counter);
// Whether the blocks are in every part those s_calculate_basic_blocks would
// make of their list once s_convert_block_branches joined it: the same
// blocks in the same order, the same immutable marks (set here as it would
// set them) and the same successor and predecessor sets in the same order.
// Then it also counts `counter` on as the new build would.
bool s_blocks_as_built(block* first, int32_t* counter);
block* s_add_leader(block** first, ocode* node, int32_t* counter);
void s_add_adjacency(block* a, block* b);
void s_remove_adjacency(block* a, block* b);
int s_is_adjacency(const blockset* set, const block* b);
void s_remove_block(block* b);
void s_free_blocks(block* first);
ocode* s_get_real_instruction(ocode* node);
ocode* s_get_branch_target(ocode* branch);
// Inline: the walks over a function ask it of nearly every node.
inline bool is_branch_pseudo_inst(const ocode* node) {
    return node && node->type >= OC_BRANCH && node->type <= OC_BTFBC;
}

// Per-function optimiser loop; the result is the number of iterations run.
int s_optimize_function(ocode* bfunct);
void s_normalize_all_symrefs(ocode* list);

// Branch passes.
void s_convert_literal_branches(ocode* list);
ocode* s_find_literal_branch_target(ocode* branch);
ocode* s_do_convert_literal_branch(ocode* branch);
int s_branch_optimizations(ocode* bfunct);
int s_block_branch_optimizations(block* first);
int s_straighten(block* first, int32_t* counter);
// Runs a rewrite step until it reports no change; true when it changed
// anything. A step that still changes the code after `limit` rounds is going
// round in circles: an internal error that names the pass, never a compiler
// that does not end.
bool opt_until_settled(const char* pass, int limit, const std::function<bool()>& step);
int s_tail_merging(block* first, int32_t* counter);
int s_unreachable_code_removal(block* first);
int s_can_remove_block(const block* b);
int s_compare_instructions(const ocode* a, const ocode* b);
// Joins the blocks' lists into one again and makes block branches label
// branches. With `check_later` the test that every pseudo branch ends its
// block waits for the next division into blocks or settling of the branches,
// whose walk of the list meets every node anyway; the list must not change
// in between.
void s_convert_block_branches(block* first, bool check_later = false);
int32_t s_max_instruction_size(const ocode* node);
int32_t s_max_distance_to_branch_target(ocode* node);
// The result is the list's head, which label removal may change.
ocode* s_resolve_branches(ocode* list);

// Local passes. The peephole patterns on one block, the banking
// optimisation with W tracking over a function's blocks, and the peephole
// over a whole section after procedural abstraction report no change;
// copy propagation and redundant-store removal give 1 when they changed
// something.
void opt_peephole_block(block* b);
// `prepare`, when given, runs on each block just before the block's first
// walk here, in block order: a pass that changes only its own block (the
// peephole pass) then reads the block while the walk after it finds it in
// the cache, instead of walking a long function once more by itself.
void opt_banking(block* first, void (*prepare)(block*) = nullptr);
void opt_post_abstraction_peephole(ocode* list);
int opt_copy_propagation(block* first);
int opt_redundant_store_elimination(block* first);
// The two passes on one block. Each works on its block alone and only reads
// whether the block before ends in a skip, which neither changes, so one walk
// of the blocks may run both on each block in turn: the second then finds
// the block in the cache.
bool opt_copy_propagation_block(block* b);
bool opt_redundant_store_elimination_block(block* b);
// Whether an instruction writes W; whether a variable lies in the bank a
// bank state knows to be selected.
int s_does_clobber_w(const ocode* node);
int s_is_sym_in_bank(symbol* sym, const bank_state* state);

// Data-flow analysis and dead-code removal over the blocks of `function`:
// every instruction that nothing essential depends on is removed and its
// record freed. The result is 1 when something was removed.
int opt_data_flow_dead_code(symbol* function, block* first);
bitset* alloc_bitset();
void free_bitset(bitset* set);

// Procedural abstraction over a whole code section (`list` starts with the
// OC_BFUNCT of its first function): sequences repeated at several places
// move into new functions "__pa_<n>" appended to the section, each place
// becoming a call of (or a branch into) the procedure. The result is 1 when
// a sequence was abstracted.
int perform_procedural_abstraction(symbol* section_symbol, ocode* list);
// Procedure names start again at __pa_0 (a new unit).
void pa_begin_unit();
