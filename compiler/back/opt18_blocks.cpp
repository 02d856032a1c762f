// Basic blocks of one function: leaders, extents, edges, removal of nodes
// and blocks, and the -tob dump.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_kept.h"
#include "compiler/back/opt18_local.h"
#include "compiler/back/record_pool.h"

block* block_create() {
    block* b = record_pool_of<block>().take();
    if (!b) post_error(101);
    return b;
}

void block_release(block* b) {
    if (!b) return;
    ocodeRelease(b->label_record);
    record_pool_of<block>().give(b);
}

blockset* blockset_create() {
    blockset* e = record_pool_of<blockset>().take();
    if (!e) post_error(101);
    return e;
}

void blockset_release(blockset* e) {
    if (e) record_pool_of<blockset>().give(e);
}

namespace {

int block_number(const block* b) { return b ? b->number : -1; }

// The code-list printer shows block branches by the block's number.
const bool s_block_number_hook = (ocode_block_number = block_number, true);

// A removed label must not stay reachable through its symbol.
void forget_label(ocode* node) {
    if (node->type != OC_LABEL) return;
    symbol* s = node->data.label.sym;
    if (s && ocode_symbol_node(s) == node) ocode_symbol_node(s) = nullptr;
}

blockset* remove_from_blockset(blockset* set, const block* b) {
    for (blockset* e = set; e; e = e->next) {
        if (e->node != b) continue;
        if (e->prev) e->prev->next = e->next;
        if (e->next) e->next->prev = e->prev;
        blockset* head = e == set ? e->next : set;
        blockset_release(e);
        return head;
    }
    return set;
}

void free_blockset(blockset* set) {
    while (set) {
        blockset* next = set->next;
        blockset_release(set);
        set = next;
    }
}

}  // namespace

namespace {

// Takes the node out of its list, keeping its record.
void unlink_node(ocode* node) {
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    forget_label(node);
}

}  // namespace

uint32_t remove_instruction(ocode* node) {
    if (node->immutable) return node->immutable;
    unlink_node(node);
    // Later passes may still hold the instruction record, so only the node goes.
    ocodeRelease(node);
    return 0;
}

blockset* add_to_blockset(blockset* set, block* b) {
    if (s_is_adjacency(set, b)) return set;
    blockset* e = blockset_create();
    e->node = b;
    e->next = set;
    if (set) set->prev = e;
    return e;
}

int s_is_adjacency(const blockset* set, const block* b) {
    for (const blockset* e = set; e; e = e->next)
        if (e->node == b) return 1;
    return 0;
}

void s_add_adjacency(block* a, block* b) {
    a->succ = add_to_blockset(a->succ, b);
    b->pred = add_to_blockset(b->pred, a);
}

void s_remove_adjacency(block* a, block* b) {
    a->succ = remove_from_blockset(a->succ, b);
    b->pred = remove_from_blockset(b->pred, a);
}

ocode* s_get_real_instruction(ocode* node) {
    for (;; node = node->next) {
        COMPILER_ASSERT(node != nullptr);
        if (node->type == OC_EFUNCT || node->type == OC_INST || is_branch_pseudo_inst(node)) return node;
    }
}

ocode* s_get_branch_target(ocode* branch) {
    ocode* target = nullptr;
    if (is_branch_pseudo_inst(branch)) {
        switch (branch->data.branch.type) {
        case SYMBOL_BRANCH:
            if (branch->data.branch.label && branch->data.branch.label->kind == LABEL)
                target = ocode_symbol_node(branch->data.branch.label);
            break;
        case LABEL_BRANCH: target = branch->data.branch.node; break;
        case BLOCK_BRANCH:
            if (branch->data.branch.block) target = branch->data.branch.block->bblock;
            break;
        default: break;
        }
    }
    if (!target) {
        if (branch) printOcode(branch, 1);
        COMPILER_ASSERT(is_branch_pseudo_inst(branch) && target);
    }
    return target;
}

namespace {

block* add_leader(block** first, ocode* node, int32_t* counter) {
    block* nb = block_create();
    nb->bblock = node;
    nb->number = (*counter)++;
    block* at = *first;
    block* last = nullptr;
    while (at && at->bblock->number < node->number) {
        last = at;
        at = at->next;
    }
    if (at && at->bblock == node) {
        block_release(nb);
        return at;
    }
    nb->next = at;
    nb->prev = last;
    if (at) at->prev = nb;
    if (last)
        last->next = nb;
    else
        *first = nb;
    return nb;
}

}  // namespace

block* s_add_leader(block** first, ocode* node, int32_t* counter) { return add_leader(first, node, counter); }

namespace {

struct block_arrays {
    std::vector<ocode*> met;
    std::vector<std::pair<ocode*, ocode*>> branches;
    std::vector<uintptr_t> nodes;
    std::vector<int32_t> leaders;
    std::vector<block*> made;

    void clear() {
        met.clear();
        branches.clear();
        nodes.clear();
        leaders.clear();
        made.clear();
    }
};

// Shared with the check that spares a build (s_blocks_as_built), which runs
// in a build's stead and so needs no room of its own.
kept_arrays<block_arrays> s_block_arrays;

struct free_arrays {
    std::vector<block*> blocks;
    std::vector<blockset*> sets;

    void clear() {
        blocks.clear();
        sets.clear();
    }
};

}  // namespace

block* s_calculate_basic_blocks(ocode* first, int32_t* counter) {
    COMPILER_ASSERT(first && first->type == OC_BFUNCT);
    kept_arrays<block_arrays>::lease work(s_block_arrays);
    // The leaders in the order met. The walk that finds them numbers the
    // nodes too, as ocode_enumerate does, so that a long list is walked
    // once less; the blocks are numbered after it.
    std::vector<ocode*>& met = work->met;
    auto lead = [&](ocode* node) {
        met.push_back(node);
        return node;
    };
    // Each pseudo branch with its target's leader.
    std::vector<std::pair<ocode*, ocode*>>& branches = work->branches;
    COMPILER_ASSERT(!first->prev);
    int32_t count = 0;
    // The nodes by position, each with what the walk that makes the blocks
    // needs of it in the low bits, which a record's alignment leaves free:
    // that walk then reads these in order and touches only the nodes where
    // a block starts or a label goes, instead of waiting for every node of
    // a long list a second time.
    enum : uintptr_t { kImmutable = 1, kDropLabel = 2, kEnd = 4, kKinds = 7 };
    static_assert(alignof(ocode) > kKinds);
    std::vector<uintptr_t>& nodes = work->nodes;
    // Inlined into the walk below, which runs once per node of the list.
    auto number = [&](ocode* node) __attribute__((always_inline)) {
        COMPILER_ASSERT(!node->next || node->next->prev == node);
        node->number = count++;
        uintptr_t kind = node->immutable ? uintptr_t{kImmutable} : uintptr_t{0};
        if (node->type == OC_LABEL && !node->immutable) kind |= kDropLabel;
        if (node->type == OC_EFUNCT) kind |= kEnd;
        nodes.push_back(reinterpret_cast<uintptr_t>(node) | kind);
    };
    // A branch's target lies anywhere in the list, so the leader it starts
    // is found some branches later: the target's node is asked for from
    // memory when the branch is met, the node after it (the target is
    // mostly a label) half-way, and the walk need not wait for either in
    // turn. Its places in `met` and in `branches` are kept for it meanwhile.
    struct pending_target {
        size_t met_at;
        size_t branch_at;
        ocode* target;
    };
    constexpr size_t kAhead = 32;
    pending_target pending[kAhead];
    size_t pending_count = 0;
    auto resolve = [&](const pending_target& p) {
        ocode* leader = s_get_real_instruction(p.target);
        met[p.met_at] = leader;
        branches[p.branch_at].second = leader;
    };
    // The test s_convert_block_branches left, made in step with the walk.
    opt_local::deferred_end_test ends;
    number(first);
    lead(first);
    lead(s_get_real_instruction(first->next));
    ocode* n = first->next;
    const bool check_ends = ends.wanted();
    if (check_ends) ends.meet(first);
    for (; n && n->type != OC_EFUNCT; n = n->next) {
        number(n);
        if (check_ends) ends.meet(n);
        if (is_branch_pseudo_inst(n)) {
            ocode* target = s_get_branch_target(n);
            __builtin_prefetch(target);
            if (pending_count >= kAhead / 2)
                __builtin_prefetch(pending[(pending_count - kAhead / 2) % kAhead].target->next);
            pending_target& slot = pending[pending_count++ % kAhead];
            if (pending_count > kAhead) resolve(slot);
            slot = {met.size(), branches.size(), target};
            met.push_back(nullptr);
            branches.emplace_back(n, nullptr);
            lead(s_get_real_instruction(n->next));
        } else if (is_skip_conditional(n)) {
            // A skip only passes over the next instruction, which the
            // block's fall-through already covers.
        } else if (is_branch(n)) {
            COMPILER_ASSERT(!"real branch instruction in an optimised function");
        } else if (is_return(n)) {
            lead(s_get_real_instruction(n->next));
        }
    }
    COMPILER_ASSERT(n != nullptr);
    // The targets still pending, oldest first.
    for (size_t k = pending_count > kAhead ? pending_count - kAhead : 0; k < pending_count; ++k)
        resolve(pending[k % kAhead]);
    ends.done();
    lead(n);
    for (ocode* rest = n; rest; rest = rest->next) number(rest);
    // The number of the block each leader starts, by the leader's position
    // in the list (-1: no leader). A block is numbered the first time its
    // leader is met; the counter steps at every meeting, so that the
    // numbers stay those of making one block per meeting and dropping the
    // repeats. The records themselves are made later, in list order: the
    // order of meeting jumps to and fro over a function, and the many
    // walks of the block list would then jump to and fro in memory.
    std::vector<int32_t>& leaders = work->leaders;
    leaders.assign(static_cast<size_t>(count), -1);
    // The leaders lie anywhere in the list too: each is asked for ahead.
    for (size_t i = 0; i < met.size(); ++i) {
        if (i + kAhead < met.size()) __builtin_prefetch(met[i + kAhead]);
        ocode* m = met[i];
        int32_t& block_number = leaders[static_cast<size_t>(m->number)];
        if (block_number < 0) block_number = *counter;
        ++*counter;
    }

    // One walk in list order makes and links the blocks, cuts the list into
    // one detached list per block and drops the labels, which have done
    // their work once the branches name blocks.
    std::vector<block*>& made = work->made;
    made.assign(leaders.size(), nullptr);
    block* blocks = nullptr;
    block* b = nullptr;
    ocode* dropped = nullptr;  // the label dropped just before `oc`
    // The walk touches the nodes where a block starts (and the one before
    // it, which ends the block before) or a label goes: they are asked for
    // from memory some places ahead.
    constexpr size_t kNodesAhead = 16;
    for (size_t at = 0; at < nodes.size(); ++at) {
        const size_t ahead = at + kNodesAhead;
        if (ahead < nodes.size() && (leaders[ahead] >= 0 || (nodes[ahead] & kDropLabel))) {
            __builtin_prefetch(reinterpret_cast<const void*>(nodes[ahead] & ~uintptr_t{kKinds}), 1);
            __builtin_prefetch(reinterpret_cast<const void*>(nodes[ahead - 1] & ~uintptr_t{kKinds}), 1);
        }
        ocode* oc = reinterpret_cast<ocode*>(nodes[at] & ~uintptr_t{kKinds});
        const uintptr_t kind = nodes[at] & kKinds;
        if (leaders[at] >= 0) {
            block* nb = block_create();
            nb->bblock = oc;
            nb->number = leaders[at];
            made[at] = nb;
            if (dropped && dropped->next == oc) {
                nb->label_record = dropped;
                dropped = nullptr;
            }
            if (b) {
                b->eblock = oc->prev;
                b->eblock->next = nullptr;
                oc->prev = nullptr;
                b->next = nb;
            } else {
                blocks = nb;
            }
            nb->prev = b;
            b = nb;
        }
        COMPILER_ASSERT(b != nullptr);
        if (kind & kImmutable) b->isImmutable = 1;
        if (kind & kDropLabel) {
            COMPILER_ASSERT(oc != b->bblock);
            ocodeRelease(dropped);
            unlink_node(oc);
            dropped = oc;
        } else if (kind & kEnd) {
            COMPILER_ASSERT(at + 1 == nodes.size() && oc == b->bblock);
            b->eblock = oc;
        }
    }
    ocodeRelease(dropped);
    for (auto [branch, target] : branches) {
        branch->data.branch.type = BLOCK_BRANCH;
        branch->data.branch.block = made[static_cast<size_t>(target->number)];
    }
    COMPILER_ASSERT(b && b->eblock && b->eblock->type == OC_EFUNCT);

    // The edges are made here only, so an edge is in a predecessor set
    // exactly when it is in the successor set, which has at most two
    // members: the test there spares a walk of the thousands of
    // predecessors of the block after a big switch.
    auto add_edge = [](block* a, block* b) {
        if (s_is_adjacency(a->succ, b)) return;
        for (blockset** set : {&a->succ, &b->pred}) {
            blockset* e = blockset_create();
            e->node = set == &a->succ ? b : a;
            e->next = *set;
            if (*set) (*set)->prev = e;
            *set = e;
        }
    };
    block* last = b;
    // Each block's last node is asked for from memory some blocks ahead.
    opt_local::blocks_ahead ahead(blocks, 8);
    for (block* b = blocks; b; b = b->next) {
        if (const block* a = ahead.step()) __builtin_prefetch(a->eblock);
        ocode* end = b->eblock;
        if (is_branch_pseudo_inst(end)) {
            COMPILER_ASSERT(end->data.branch.type == BLOCK_BRANCH);
            block* target = end->data.branch.block;
            COMPILER_ASSERT(target != nullptr);
            add_edge(b, target);
            if (is_conditional_branch(end) && b->next) add_edge(b, b->next);
        } else if (is_return(end)) {
            add_edge(b, last);
        } else if (b->next) {
            add_edge(b, b->next);
        }
    }
    blocks->isImmutable = 1;
    last->isImmutable = 1;
    return blocks;
}

namespace {

// What the walks over a function ask of an instruction, by opcode: each is
// a walk over a list of opcodes.
enum : uint8_t { kPlain = 1, kSkip, kRealBranch, kReturn };
uint8_t instruction_class(const ocode* n) {
    auto classify = [n]() -> uint8_t {
        if (is_skip_conditional(n)) return kSkip;
        if (is_branch(n)) return kRealBranch;
        return is_return(n) ? kReturn : kPlain;
    };
    static uint8_t classes[1024] = {};  // 0: not met yet
    const int32_t op = n->data.inst.ins ? n->data.inst.ins->opcode : -1;
    if (op < 0 || op >= 1024) return classify();
    uint8_t& c = classes[op];
    if (!c) c = classify();
    return c;
}

// The successor set of b as the build makes it, from its head: a branch's
// target is added first, then the next block, each put in front.
int built_successors(const block* b, const block* last, block* want[2]) {
    const ocode* end = b->eblock;
    int count = 0;
    if (is_branch_pseudo_inst(end)) {
        block* target = end->data.branch.block;
        if (is_conditional_branch(end) && b->next && b->next != target) want[count++] = b->next;
        want[count++] = target;
    } else if (end->type == OC_INST && instruction_class(end) == kReturn) {
        want[count++] = const_cast<block*>(last);
    } else if (b->next) {
        want[count++] = b->next;
    }
    return count;
}

}  // namespace

bool s_blocks_as_built(block* first, int32_t* counter) {
    if (!first || !first->bblock || first->bblock->type != OC_BFUNCT) return false;
    kept_arrays<block_arrays>::lease work(s_block_arrays);
    std::vector<block*>& blocks = work->made;
    for (block* b = first; b; b = b->next) {
        if (!b->bblock || !b->eblock || b->eblock->next || b->bblock->prev) return false;
        b->index = static_cast<uint32_t>(blocks.size());
        blocks.push_back(b);
    }
    block* const last = blocks.back();
    auto in_list = [&](const block* b) { return b && b->index < blocks.size() && blocks[b->index] == b; };
    std::vector<uintptr_t>& targeted = work->nodes;
    targeted.assign(blocks.size(), 0);
    for (block* b : blocks) {
        const ocode* end = b->eblock;
        if (!is_branch_pseudo_inst(end)) continue;
        const block* target = end->data.branch.block;
        if (end->data.branch.type != BLOCK_BRANCH || !in_list(target) || target == first) return false;
        targeted[target->index] = 1;
    }
    // A block starts where the build starts one and nowhere else: at the
    // function's first node, at the first instruction after it, after a
    // branch or a return, at a branch's target and at the function's end,
    // which is the last node. Every label other than an immutable one has
    // gone (the build would drop it).
    int32_t meetings = 3;
    bool lead = false;
    for (block* b : blocks) {
        int32_t immutable = 0;
        for (const ocode* n = b->bblock;; n = n->next) {
            if (n->immutable) immutable = 1;
            const bool starts = n == b->bblock;
            if (n->type == OC_BFUNCT) {
                if (b != first || !starts) return false;
                lead = true;
            } else if (n->type == OC_EFUNCT || n->type == OC_INST || is_branch_pseudo_inst(n)) {
                const bool leader = lead || n->type == OC_EFUNCT || (starts && targeted[b->index]);
                if (leader != starts) return false;
                lead = false;
                if (n->type == OC_EFUNCT) {
                    if (b != last || n != b->eblock) return false;
                } else if (n->type != OC_INST) {
                    lead = true;
                    meetings += 2;
                } else {
                    const uint8_t c = instruction_class(n);
                    if (c == kRealBranch) return false;
                    if (c == kReturn) {
                        lead = true;
                        meetings += 1;
                    }
                }
            } else if (starts || (n->type == OC_LABEL && !n->immutable)) {
                return false;
            }
            if (n == b->eblock) break;
            if (!n->next || n->next->prev != n) return false;
        }
        b->isImmutable = immutable;
    }
    first->isImmutable = 1;
    last->isImmutable = 1;

    // The edges as the build makes them: each successor set exactly, and
    // each predecessor set with its blocks once each, the last in the list
    // first, as the build's walk puts each in front.
    std::vector<int32_t>& preds = work->leaders;
    preds.assign(blocks.size(), 0);
    for (block* b : blocks) {
        block* want[2];
        const int count = built_successors(b, last, want);
        const blockset* s = b->succ;
        for (int k = 0; k < count; ++k, s = s->next) {
            if (!s || s->node != want[k]) return false;
            ++preds[want[k]->index];
        }
        if (s) return false;
    }
    for (block* b : blocks) {
        int32_t count = 0;
        uint32_t below = UINT32_MAX;
        for (const blockset* p = b->pred; p; p = p->next, ++count) {
            const block* from = p->node;
            if (!in_list(from) || from->index >= below || !s_is_adjacency(from->succ, b)) return false;
            below = from->index;
        }
        if (count != preds[b->index]) return false;
    }
    *counter += meetings;
    return true;
}

void s_remove_block(block* b) {
    COMPILER_ASSERT(!b->bblock || b->bblock->type != OC_BFUNCT);
    if (b->bblock) {
        ocode* stop = b->eblock ? b->eblock->next : nullptr;
        for (ocode* oc = b->bblock; oc && oc != stop;) {
            ocode* next = oc->next;
            if (oc->type != OC_BFUNCT && oc->type != OC_EFUNCT) remove_instruction(oc);
            oc = next;
        }
    }
    if (b->prev) b->prev->next = b->next;
    if (b->next) b->next->prev = b->prev;
    free_blockset(b->pred);
    free_blockset(b->succ);
    block_release(b);
}

void s_free_blocks(block* first) {
    // Every block and set record of the function goes at once. When they are
    // all the records their pools hold, the pools take them back whole, and
    // the records of the next block list, made in list order, come in memory
    // order from the start of the pools again. Otherwise each record goes
    // back on its own, from the highest address down, for the same order:
    // the pools hand out the last record given back first.
    size_t block_count = 0;
    size_t set_count = 0;
    block* last = nullptr;
    for (block* b = first; b; b = b->next) {
        ++block_count;
        last = b;
        for (const blockset* s : {b->pred, b->succ})
            for (; s; s = s->next) ++set_count;
    }
    // The dropped labels' records go back last first, so that the next
    // labels come in list order too.
    for (block* b = last; b; b = b->prev) {
        ocodeRelease(b->label_record);
        b->label_record = nullptr;
    }
    static kept_arrays<free_arrays> kept;
    kept_arrays<free_arrays>::lease work(kept);
    if (!record_pool_of<blockset>().take_back_all(set_count)) {
        std::vector<blockset*>& sets = work->sets;
        for (block* b = first; b; b = b->next)
            for (blockset* s : {b->pred, b->succ})
                for (; s; s = s->next) sets.push_back(s);
        opt_local::sort_by_address(sets);
        for (auto s = sets.rbegin(); s != sets.rend(); ++s) blockset_release(*s);
    }
    if (!record_pool_of<block>().take_back_all(block_count)) {
        std::vector<block*>& blocks = work->blocks;
        for (block* b = first; b; b = b->next) blocks.push_back(b);
        opt_local::sort_by_address(blocks);
        for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) block_release(*b);
    }
}

void remove_instruction_from_block(block* b, ocode* node) {
    if (node->immutable) return;
    bool empty = node == b->bblock && node == b->eblock;
    if (node == b->bblock) b->bblock = node->next;
    if (node == b->eblock) b->eblock = node->prev;
    remove_instruction(node);
    if (!empty) return;
    b->bblock = b->eblock = nullptr;
    COMPILER_ASSERT(!b->isImmutable);
    block* next = b->next;
    COMPILER_ASSERT(next != nullptr);
    for (blockset* s = b->succ; s; s = s->next) s->node->pred = remove_from_blockset(s->node->pred, b);
    for (blockset* p = b->pred; p; p = p->next) {
        block* pb = p->node;
        // Control that reached the emptied block now reaches the next one;
        // a set never names one block twice.
        if (s_is_adjacency(pb->succ, next))
            pb->succ = remove_from_blockset(pb->succ, b);
        else if (s_is_adjacency(pb->succ, b)) {
            for (blockset* e = pb->succ; e; e = e->next)
                if (e->node == b) e->node = next;
        } else
            pb->succ = add_to_blockset(pb->succ, next);
        next->pred = add_to_blockset(next->pred, pb);
        ocode* end = pb->eblock;
        if (is_branch_pseudo_inst(end) && end->data.branch.type == BLOCK_BRANCH && end->data.branch.block == b)
            end->data.branch.block = next;
    }
    s_remove_block(b);
}

void dumpBasicBlocks(block* first) {
    for (block* b = first; b; b = b->next) {
        std::printf("\nBLOCK #%d:\n", b->number);
        std::printf("    predecessors: ");
        if (!b->pred) std::printf("none\n");
        for (blockset* e = b->pred; e; e = e->next) std::printf("#%d ", e->node->number);
        std::printf("\n    successors: ");
        if (!b->succ) std::printf("none\n");
        for (blockset* e = b->succ; e; e = e->next) std::printf("#%d ", e->node->number);
        std::printf("\n");
        for (ocode* oc = b->bblock; oc; oc = oc->next) {
            printOcode(oc, 1);
            if (oc == b->eblock) break;
        }
    }
}
