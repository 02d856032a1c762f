// Helpers shared by the optimiser's local passes (peephole, banking, copy
// propagation, redundant stores): what a register symbol is, whether an
// instruction runs only conditionally, removal of instructions with their
// records, whether the Z and N flags are still read after a node, and the
// sorting of records by address.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "compiler/back/opt18.h"
#include "compiler/front/diagnostics.h"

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

// The block ends, in list order, that s_convert_block_branches left for the
// next s_calculate_basic_blocks or settle_branches to test the pseudo
// branches against; empty when it left none.
std::vector<const ocode*>& deferred_block_ends();

// The test those block ends stand for, made by a walk of the list in order
// that meets every node: each pseudo branch must be one of the ends. The
// walk clears the ends when it is done.
class deferred_end_test {
public:
    deferred_end_test() : ends_(deferred_block_ends()) {}
    bool wanted() const { return !ends_.empty(); }
    void meet(const ocode* n) {
        const bool at_end = next_ < ends_.size() && ends_[next_] == n;
        if (at_end) ++next_;
        if (is_branch_pseudo_inst(n)) {
            COMPILER_ASSERT(at_end && "block");
            COMPILER_ASSERT(n->data.branch.type != BLOCK_BRANCH);
        }
    }
    void done() { ends_.clear(); }

private:
    std::vector<const ocode*>& ends_;
    size_t next_ = 0;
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

// The branch optimisations run over a function (s_branch_optimizations)
// until a pass changes nothing, as opt_until_settled would run them: whether
// any pass changed something. `at_rest`, when given, tells whether the last
// pass left the list as it was: settling it again then changes nothing. (A
// pass that only drops a conditional branch beside an unconditional one to
// the same place counts as no change, and may leave work for another.)
bool settle_branches(ocode* bfunct, int limit, bool* at_rest = nullptr);
// The same, given the function's branch nodes in list order with the list
// numbered from 0 at `bfunct`, as a walk the caller made anyway found them.
bool settle_branches(std::vector<ocode*> branches, int limit, bool* at_rest = nullptr);

// A window of blocks `distance` ahead of a walk of the block list, for the
// walks that ask for a block's records from memory before they reach it.
struct blocks_ahead {
    block* at;
    blocks_ahead(block* first, int distance) : at(first) {
        for (int k = 0; k < distance && at; ++k) at = at->next;
    }
    // The block the window is at, then the window moves on.
    block* step() {
        block* b = at;
        if (at) at = at->next;
        return b;
    }
};

// Sorts records by address, lowest first, in time linear in their number.
// The optimiser sorts the tens of thousands of records of a big function
// several times a round, and a comparison sort there grows faster than the
// function does. Records of one pool lie within a few megabytes of each
// other, so a few passes over the address bits that differ suffice.
template <class T>
void sort_by_address(std::vector<T*>& records) {
    constexpr int kDigit = 11;
    constexpr int kMaxPasses = 4;
    if (records.size() < 256) {
        std::sort(records.begin(), records.end(), std::less<T*>());
        return;
    }
    uintptr_t lo = UINTPTR_MAX;
    uintptr_t hi = 0;
    for (T* r : records) {
        const auto a = reinterpret_cast<uintptr_t>(r);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    uintptr_t differ = 0;
    for (T* r : records) differ |= reinterpret_cast<uintptr_t>(r) - lo;
    if (differ == 0) return;
    // Records are aligned, so the lowest bits are the same in all of them.
    const int shift = std::countr_zero(differ);
    const int width = std::bit_width((hi - lo) >> shift);
    if (width > kDigit * kMaxPasses) {
        std::sort(records.begin(), records.end(), std::less<T*>());
        return;
    }
    std::vector<T*> out(records.size());
    std::vector<uint32_t> count(size_t{1} << kDigit);
    const uintptr_t mask = (uintptr_t{1} << kDigit) - 1;
    for (int at = shift; at < shift + width; at += kDigit) {
        std::fill(count.begin(), count.end(), 0);
        for (T* r : records) ++count[((reinterpret_cast<uintptr_t>(r) - lo) >> at) & mask];
        uint32_t sum = 0;
        for (uint32_t& c : count) sum += std::exchange(c, sum);
        for (T* r : records) out[count[((reinterpret_cast<uintptr_t>(r) - lo) >> at) & mask]++] = r;
        records.swap(out);
    }
}

}  // namespace opt_local
