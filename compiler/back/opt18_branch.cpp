// Passes on branches: literal branches to labels, retargeting and removal of
// branches, the block-level branch passes (inversion, straightening, tail
// merging, unreachable code), and the resolution of every pseudo branch into
// instructions by worst-case distance.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_local.h"

namespace {

bool is_word_node(const ocode* n) { return n->type == OC_INST || is_branch_pseudo_inst(n); }
bool is_cond_pseudo(const ocode* n) { return n && n->type >= OC_BZ && n->type <= OC_BTFBC; }
bool is_bit_test(const ocode* n) { return n->type == OC_BTFBS || n->type == OC_BTFBC; }
bool single(const blockset* s) { return s && !s->next; }

int32_t inverted(int32_t kind) {
    switch (kind) {
    case OC_BZ: return OC_BNZ;
    case OC_BNZ: return OC_BZ;
    case OC_BC: return OC_BNC;
    case OC_BNC: return OC_BC;
    case OC_BOV: return OC_BNOV;
    case OC_BNOV: return OC_BOV;
    case OC_BN: return OC_BNN;
    case OC_BNN: return OC_BN;
    case OC_BTFBS: return OC_BTFBC;
    case OC_BTFBC: return OC_BTFBS;
    default: COMPILER_ASSERT(!"conditional pseudo branch"); return 0;
    }
}

ocode* real_target(ocode* branch) { return s_get_real_instruction(s_get_branch_target(branch)); }

ocode* distance_target(ocode* node);

// Whether a branch goes forward over nothing that takes room, to the very
// next word. A walk that stops at the first word, where the full distance
// would walk to the target: a big switch has thousands of far branches.
bool branches_to_next_word(ocode* n) {
    ocode* target = distance_target(n);
    if (!target || target->number <= n->number) return false;
    for (ocode* oc = n->next;; oc = oc->next) {
        COMPILER_ASSERT(oc != nullptr && "ocode");
        if (s_max_instruction_size(oc) != 0) return false;
        if (oc == target) return true;
    }
}

// Renames `from` to `to` in a set, dropping the element when `to` is
// already a member.
blockset* rename_in_set(blockset* set, const block* from, block* to) {
    blockset* e = set;
    while (e && e->node != from) e = e->next;
    COMPILER_ASSERT(e != nullptr);
    if (s_is_adjacency(set, to)) {
        if (e->prev) e->prev->next = e->next;
        if (e->next) e->next->prev = e->prev;
        blockset* head = e == set ? e->next : set;
        blockset_release(e);
        return head;
    }
    e->node = to;
    return set;
}

void free_set(blockset* s) {
    while (s) {
        blockset* next = s->next;
        blockset_release(s);
        s = next;
    }
}

void unlink_block(block* b) {
    if (b->prev) b->prev->next = b->next;
    if (b->next) b->next->prev = b->prev;
    b->prev = b->next = nullptr;
}

void insert_block_after(block* at, block* nb) {
    nb->prev = at;
    nb->next = at->next;
    if (at->next) at->next->prev = nb;
    at->next = nb;
}

// Removes the block's last node, which must not be its only one.
void drop_last_node(block* b) {
    ocode* last = b->eblock;
    b->eblock = last->prev;
    b->eblock->next = nullptr;
    ocodeFree(last);
}

// Appends the nodes of `from` to `to`, replacing `to`'s branch.
void absorb(block* to, block* from) {
    if (to->bblock == to->eblock) {
        ocodeFree(to->bblock);
        to->bblock = from->bblock;
        to->eblock = from->eblock;
    } else {
        drop_last_node(to);
        to->eblock->next = from->bblock;
        from->bblock->prev = to->eblock;
        to->eblock = from->eblock;
    }
    to->isImmutable |= from->isImmutable;
}

block* new_block(int32_t* counter) {
    block* b = block_create();
    b->number = (*counter)++;
    return b;
}

// Turns a node into a pseudo branch of the given kind with no target yet.
void make_pseudo(ocode* n, int32_t kind) {
    if (n->type == OC_INST) inst_free(n->data.inst.ins);
    std::memset(&n->data, 0, sizeof(n->data));
    n->type = kind;
}

void make_inst(ocode* n, inst* ins) {
    std::memset(&n->data, 0, sizeof(n->data));
    n->type = OC_INST;
    n->data.inst.ins = ins;
}

ocode* insert_after(ocode* at, inst* ins) {
    ocode* n = ocodeInst(ins, at->line, at->file);
    n->prev = at;
    n->next = at->next;
    if (at->next) at->next->prev = n;
    at->next = n;
    return n;
}

bool same_bit_operand(const ocode* a, const ocode* b) {
    const auto& x = a->data.branch.data;
    const auto& y = b->data.branch.data;
    if (x.src_type != y.src_type || x.bit != y.bit) return false;
    if (x.src_type == SRC_IDX) return x.slot == y.slot;
    return x.sym == y.sym && x.offset == y.offset && x.access == y.access;
}

void take_target(ocode* n, const ocode* from) {
    n->data.branch.type = from->data.branch.type;
    n->data.branch.literal = from->data.branch.literal;
    n->data.branch.label = from->data.branch.label;
    n->data.branch.node = from->data.branch.node;
    n->data.branch.block = from->data.branch.block;
}

}  // namespace

// ---- Literal branches -----------------------------------------------------

ocode* s_find_literal_branch_target(ocode* branch) {
    int32_t n = branch->data.branch.literal;
    ocode* target = nullptr;
    if (n == 0) {
        target = branch;
    } else if (n > 0) {
        int32_t counted = 0;
        for (ocode* oc = branch;;) {
            COMPILER_ASSERT(oc != nullptr && (oc == branch || oc->type != OC_EFUNCT));
            if (is_word_node(oc) && ++counted == n) {
                target = oc->next;
                break;
            }
            oc = oc->next;
        }
    } else {
        int32_t counted = 0;
        for (ocode* oc = branch;;) {
            COMPILER_ASSERT(oc != nullptr && oc->type != OC_BFUNCT);
            if (is_word_node(oc) && ++counted == -n) {
                // The target is the word before the last one counted; labels
                // in between take no room.
                target = oc->prev;
                while (target && !is_word_node(target)) {
                    COMPILER_ASSERT(target->type != OC_BFUNCT);
                    target = target->prev;
                }
                break;
            }
            oc = oc->prev;
        }
    }
    COMPILER_ASSERT(target != nullptr);
    return target;
}

ocode* s_do_convert_literal_branch(ocode* branch) {
    ocode* target = s_find_literal_branch_target(branch);
    ocode* label = objInsertLabel(target);
    branch->data.branch.type = LABEL_BRANCH;
    branch->data.branch.node = label;
    return label;
}

void s_convert_literal_branches(ocode* list) {
    for (ocode* n = list; n; n = n->next) {
        if (is_branch_pseudo_inst(n)) {
            if (n->data.branch.type == LITERAL_BRANCH) s_do_convert_literal_branch(n);
            continue;
        }
        if (n->type != OC_INST || !is_branch(n) || is_skip_conditional(n) || n->data.inst.ins->from_asm) continue;
        const inst* ins = n->data.inst.ins;
        int32_t kind = 0;
        switch (ins->opcode) {
        case BC: kind = OC_BC; break;
        case BN: kind = OC_BN; break;
        case BNC: kind = OC_BNC; break;
        case BNN: kind = OC_BNN; break;
        case BNOV: kind = OC_BNOV; break;
        case BNZ: kind = OC_BNZ; break;
        case BOV: kind = OC_BOV; break;
        case BZ: kind = OC_BZ; break;
        case BRA: case GOTO: kind = OC_BRANCH; break;
        default: COMPILER_ASSERT(!"branch instruction with a pseudo-branch form");
        }
        if (ins->opcode == GOTO) {
            COMPILER_ASSERT(n->next && n->next->type == OC_INST && n->next->data.inst.ins->opcode == WORD2);
            ocode* second = n->next;
            inst_free(second->data.inst.ins);
            remove_instruction(second);
        }
        inst_operand op = ins->operand[0];
        make_pseudo(n, kind);
        if (op.type == SYMBOL_OP) {
            COMPILER_ASSERT(op.data.symbol.offset == 0);
            n->data.branch.type = SYMBOL_BRANCH;
            n->data.branch.label = op.data.symbol.sym;
        } else {
            n->data.branch.type = LITERAL_BRANCH;
            n->data.branch.literal = op.data.literal + 1;
            s_do_convert_literal_branch(n);
        }
    }
}

// ---- Branch optimisations on a function's list ----------------------------

namespace {

// What the settling of a function's branches may rely on to take a chain
// of unconditional branches to its end at once, where the passes would
// take it there a step or a doubling at a time (a switch of thousands of
// cases whose merged tails branch on to the next: a chain thousands long,
// a dozen passes). Every branch that comes to branch into such a chain
// ends where its last branch goes, whatever the order, unless some branch
// could meet a rule other than taking its target's target on the way: a
// branch to the very next word, or a conditional branch beside an
// unconditional one to the same place. Both need nothing but branches to
// lie between, as only branches are dropped: no chain is taken past a label
// that only branches separate from a branch before it, nor to the end that
// a conditional branch, or an unconditional one among the branches after
// it, is on its way to.
//
// The same walk counts the instructions, which no pass drops: where one lies
// between a branch and the label it goes to, the branch can never come to
// branch to its next word.
struct chain_facts {
    std::vector<uint8_t> near_label;  // by node number
    std::vector<uint32_t> words_before;  // by node number: the instructions before the node
    std::vector<const ocode*> watched_ends;  // sorted
    bool no_chains = false;  // the ends could not all be found
    std::vector<ocode*> members;  // the chain at hand

    bool near(const ocode* label) const {
        const auto at = static_cast<size_t>(label->number);
        return at >= near_label.size() || near_label[at] != 0;
    }
    bool watched(const ocode* end) const {
        return std::binary_search(watched_ends.begin(), watched_ends.end(), end, std::less<const ocode*>());
    }
    // Whether `n` can never come to branch to its next word while it goes
    // where it goes: its label lies before it, or an instruction between.
    bool never_next_word(ocode* n) const {
        const ocode* label = distance_target(n);
        if (!label) return true;
        const auto from = static_cast<size_t>(n->number), to = static_cast<size_t>(label->number);
        if (to >= words_before.size() || from + 1 >= words_before.size()) return false;
        return to <= from || words_before[to] > words_before[from + 1];
    }
};

// Whether the first word after `n` is an instruction, with no label before
// it where `no_label`. Passes change and drop branch nodes only, so that
// word and what lies before it stay as they are.
bool instruction_follows(const ocode* n, bool no_label) {
    for (const ocode* oc = n->next; oc; oc = oc->next) {
        if (is_branch_pseudo_inst(oc) || (no_label && oc->type == OC_LABEL)) return false;
        if (s_max_instruction_size(oc) != 0) return true;
    }
    return false;
}

// Whether no rule can ever drop `n`, a conditional branch, wherever it
// comes to go: no unconditional branch can come beside it, and no label
// lies before the word after it that it could come to branch to as its
// next word.
bool stays_in_list(const ocode* n) { return instruction_follows(n, true); }

// Whether no later pass can change a branch that this pass left as it was,
// with `t` its target. The target stays what it is: no branch and no
// return, or a conditional branch of another kind that stays in the list.
// A conditional branch needs the first word after it to be an instruction,
// so that no unconditional branch can come beside it; an unconditional one
// only that it can never come to branch to its next word.
bool stays_at_rest(ocode* n, ocode* t, const chain_facts& facts) {
    if (is_branch_pseudo_inst(t)) {
        if (!is_cond_pseudo(t) || t->type == n->type || !stays_in_list(t)) return false;
    } else if (is_return(t)) {
        return false;
    }
    return is_cond_pseudo(n) ? instruction_follows(n, false) : facts.never_next_word(n);
}

// The branch at the end of the way `w` takes through unconditional
// branches, and for a conditional one also through branches of its own
// kind, which it takes the target of; null when the way is too long to
// follow.
const ocode* way_end(ocode* w) {
    constexpr int kLongest = 64;
    ocode* m = w;
    for (int steps = 0; steps < kLongest; ++steps) {
        ocode* r = real_target(m);
        if (r == m || !(r->type == OC_BRANCH || (is_cond_pseudo(w) && r->type == w->type))) return m;
        m = r;
    }
    return nullptr;
}

// Finds the ends of the ways of every conditional branch that has an
// unconditional one among the branches after it, and of those.
void watch_ends(chain_facts& facts, const std::vector<std::pair<ocode*, ocode*>>& beside) {
    for (const auto& [cond, branch] : beside)
        for (ocode* w : {cond, branch}) {
            const ocode* end = way_end(w);
            if (!end) {
                facts.no_chains = true;
                return;
            }
            facts.watched_ends.push_back(end);
        }
    std::sort(facts.watched_ends.begin(), facts.watched_ends.end(), std::less<const ocode*>());
}

// Takes `n`, whose target `t` is an unconditional branch, and every branch
// of the chain from `t` to the branch of the chain's end; false, with
// nothing changed, where the chain meets a label some branch could reach
// as its next word, ends in a branch or a return, or does not end.
bool take_chain_end(ocode* n, ocode* t, chain_facts& facts, size_t bound) {
    std::vector<ocode*>& members = facts.members;
    members.clear();
    members.push_back(n);
    for (ocode* m = t;;) {
        const ocode* label = s_get_branch_target(m);
        if (facts.near(label)) return false;
        ocode* next = s_get_real_instruction(const_cast<ocode*>(label));
        if (next->type == OC_BRANCH) {
            if (next == m || members.size() > bound) return false;
            members.push_back(m);
            m = next;
            continue;
        }
        if (is_branch_pseudo_inst(next) || is_return(next) || facts.watched(m)) return false;
        for (ocode* member : members) take_target(member, m);
        return true;
    }
}

// One pass of the branch optimisations over a function's branch nodes in
// list order. A pass changes only the node at hand, and can only drop it or
// make it an instruction: the entry of a dropped node is nulled. `touched`
// is set when the pass changed the list in any way, counted or not.
// With `facts` (a settling), a chain of unconditional branches is taken to
// its end at once where that ends as the passes would, and the entry of a
// branch no later pass can change is nulled too.
bool branch_pass(std::vector<ocode*>& branches, bool* touched = nullptr, chain_facts* facts = nullptr) {
    bool changed = false;
    // Each branch goes to its target's label and the node after it,
    // anywhere in a long list: the branch node is asked for from memory
    // three steps ahead, its label two steps and the node after the label
    // one step, so that the pass waits for none of them in turn. Only live
    // nodes are read: a later entry is a node or null.
    constexpr size_t kStep = 8;
    auto label_of = [](const ocode* n) -> const ocode* {
        return n && is_branch_pseudo_inst(n) && n->data.branch.type == LABEL_BRANCH ? n->data.branch.node : nullptr;
    };
    const size_t count = branches.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 3 * kStep < count) __builtin_prefetch(branches[i + 3 * kStep]);
        if (i + 2 * kStep < count)
            if (const ocode* label = label_of(branches[i + 2 * kStep])) __builtin_prefetch(label);
        if (i + kStep < count)
            if (const ocode* label = label_of(branches[i + kStep])) __builtin_prefetch(label->next);
        ocode*& n = branches[i];
        if (!n || !is_branch_pseudo_inst(n)) continue;
        ocode* next = n->next;
        // A conditional branch next to an unconditional one to the same place
        // decides nothing.
        if (is_cond_pseudo(n) && next && next->type == OC_BRANCH &&
            s_get_branch_target(next) == s_get_branch_target(n)) {
            if (remove_instruction(n) == 0) n = nullptr;
            if (touched) *touched = true;
            continue;
        }
        ocode* t = real_target(n);
        if (is_cond_pseudo(n) && t->type == n->type && t != n && (!is_bit_test(n) || same_bit_operand(n, t)) &&
            real_target(t) != t) {
            // The same test at the target would branch again.
            auto keep = n->data.branch.resolved;
            n->data.branch = t->data.branch;
            n->data.branch.resolved = keep;
            changed = true;
        } else if (branches_to_next_word(n) && t->number > n->number) {
            if (remove_instruction(n) == 0) n = nullptr;
            changed = true;
        } else if (t->type == OC_BRANCH && t != n && real_target(t) != t) {
            if (!facts || facts->no_chains || !take_chain_end(n, t, *facts, count)) take_target(n, t);
            changed = true;
        } else if (n->type == OC_BRANCH && is_return(t)) {
            make_inst(n, inst_copy(t->data.inst.ins));
            changed = true;
        } else if (facts && stays_at_rest(n, t, *facts)) {
            n = nullptr;
        }
    }
    return changed;
}

// The function's branch nodes in list order. The walk that finds them
// numbers the list's nodes as ocode_enumerate does: a long function's list
// lies far beyond the caches, and a walk of its own would wait for memory
// at every node again.
// The walk also makes the test s_convert_block_branches may have left.
// With `facts`, the walk also finds what a settling needs to take chains
// to their ends.
std::vector<ocode*> branch_nodes(ocode* bfunct, chain_facts* facts = nullptr) {
    COMPILER_ASSERT(!bfunct->prev);
    std::vector<ocode*> branches;
    bool in_body = true;  // before the function's end
    int32_t count = 0;
    opt_local::deferred_end_test ends;
    const bool check_ends = ends.wanted();
    // Whether only branches and nodes without room lie since the last
    // branch; the conditional branches that only branches follow.
    bool after_branch = false;
    uint32_t words = 0;
    std::vector<ocode*> conds;
    std::vector<std::pair<ocode*, ocode*>> beside;
    constexpr size_t kMostBeside = 4096;
    for (ocode* n = bfunct; n; n = n->next) {
        COMPILER_ASSERT(!n->next || n->next->prev == n);
        n->number = count++;
        if (check_ends) ends.meet(n);
        if (facts) {
            const bool branch = is_branch_pseudo_inst(n);
            if (!branch) {
                conds.clear();
            } else if (is_cond_pseudo(n)) {
                conds.push_back(n);
            } else if (n->type == OC_BRANCH) {
                for (ocode* c : conds) beside.emplace_back(c, n);
                if (beside.size() > kMostBeside) facts->no_chains = true;
            }
            facts->near_label.push_back(after_branch && !branch && n->type == OC_LABEL);
            facts->words_before.push_back(words);
            if (n->type == OC_INST) ++words;
            if (branch) after_branch = true;
            else if (s_max_instruction_size(n) != 0) after_branch = false;
        }
        if (n == bfunct) continue;
        if (n->type == OC_EFUNCT) in_body = false;
        if (in_body && is_branch_pseudo_inst(n)) branches.push_back(n);
    }
    ends.done();
    if (facts) facts->words_before.push_back(words);
    if (facts && !facts->no_chains) watch_ends(*facts, beside);
    return branches;
}

}  // namespace

int s_branch_optimizations(ocode* bfunct) {
    std::vector<ocode*> branches = branch_nodes(bfunct);
    return branch_pass(branches) ? 1 : 0;
}

// A chain of branches shortens by about half a pass, so a big switch takes a
// dozen passes: they visit the branch nodes found once, not the whole list
// each time. The numbers of the first walk still order the list, which the
// passes only shrink.
namespace {

bool settle(std::vector<ocode*> branches, int limit, bool* at_rest, chain_facts* facts) {
    bool touched = false;
    const bool changed = opt_until_settled("branch optimisation", limit, [&] {
        touched = false;
        const bool pass_changed = branch_pass(branches, &touched, facts);
        touched = touched || pass_changed;
        // The passes after the first visit only the branches left to change.
        if (facts) std::erase(branches, nullptr);
        return pass_changed;
    });
    if (at_rest) *at_rest = !touched;
    return changed;
}

}  // namespace

bool opt_local::settle_branches(ocode* bfunct, int limit, bool* at_rest) {
    chain_facts facts;
    std::vector<ocode*> branches = branch_nodes(bfunct, &facts);
    return settle(std::move(branches), limit, at_rest, &facts);
}

bool opt_local::settle_branches(std::vector<ocode*> branches, int limit, bool* at_rest) {
    return settle(std::move(branches), limit, at_rest, nullptr);
}

// ---- Branch passes on blocks ----------------------------------------------

int s_block_branch_optimizations(block* first) {
    int changed = 0;
    for (block* b = first; b; b = b->next) {
        ocode* br = b->eblock;
        block* c = b->next;
        if (!is_cond_pseudo(br) || !c || !c->next) continue;
        if (c->bblock != c->eblock || c->bblock->type != OC_BRANCH) continue;
        if (br->data.branch.block != c->next || !single(c->pred)) continue;
        COMPILER_ASSERT(c->pred->node == b);
        // Branch over a branch: test the other way and go where C went.
        block* t = c->bblock->data.branch.block;
        br->type = inverted(br->type);
        br->data.branch.block = t;
        unlink_block(c);
        COMPILER_ASSERT(single(c->succ) && "oldblock->succ->next == NULL");
        t->pred = rename_in_set(t->pred, c, b);
        b->succ = rename_in_set(b->succ, c, t);
        ocodeFree(c->bblock);
        free_set(c->pred);
        free_set(c->succ);
        block_release(c);
        changed = 1;
    }
    return changed;
}

namespace {

// The blocks control can reach: from the function's entry and from blocks
// the optimiser must keep as they stand.
std::set<const block*> reachable_blocks(block* first) {
    std::set<const block*> seen;
    std::vector<block*> work;
    for (block* b = first; b; b = b->next)
        if (b == first || b->isImmutable) work.push_back(b);
    while (!work.empty()) {
        block* b = work.back();
        work.pop_back();
        if (!seen.insert(b).second) continue;
        for (blockset* s = b->succ; s; s = s->next) work.push_back(s->node);
    }
    return seen;
}

}  // namespace

int s_straighten(block* first, int32_t* counter) {
    // A loop that nothing enters (code after a return) is a ring of blocks
    // each with one predecessor: straightening would move its code round the
    // ring for ever. Only reachable code is straightened; the rest goes
    // with unreachable-code removal or stays as it is.
    std::set<const block*> reachable;
    bool known = false;
    for (block* b = first; b; b = b->next) {
        ocode* br = b->eblock;
        if (!br || br->type != OC_BRANCH) continue;
        COMPILER_ASSERT(br->data.branch.type == BLOCK_BRANCH);
        if (b->bblock == br && b->prev && is_skip_conditional(b->prev->eblock)) continue;
        block* t = br->data.branch.block;
        if (t == b || !single(t->pred)) continue;
        if (!known) {
            reachable = reachable_blocks(first);
            known = true;
        }
        if (!reachable.count(b)) continue;
        COMPILER_ASSERT(t->pred->node == b);
        ocode* tend = t->eblock;
        if (tend->type == OC_BRANCH) {
            COMPILER_ASSERT(single(t->succ));
            COMPILER_ASSERT(single(b->succ));
            block* u = t->succ->node;
            unlink_block(t);
            absorb(b, t);
            u->pred = rename_in_set(u->pred, t, b);
            b->succ->node = u;
            free_set(t->pred);
            free_set(t->succ);
            block_release(t);
            return 1;
        }
        if (is_cond_pseudo(tend) && !s_is_adjacency(b->pred, t)) {
            block* f = t->next;
            COMPILER_ASSERT(f != nullptr);
            block* x = tend->data.branch.block;
            bool two = t->succ && t->succ->next;
            unlink_block(t);
            absorb(b, t);
            block* nb = new_block(counter);
            nb->bblock = nb->eblock = ocodeBranchBlock(f, tend->line, tend->file);
            insert_block_after(b, nb);
            COMPILER_ASSERT(single(b->succ));
            if (two) x->pred = rename_in_set(x->pred, t, b);
            b->succ->node = x;
            if (!two) x->pred = add_to_blockset(x->pred, b);
            b->succ = add_to_blockset(b->succ, nb);
            nb->succ = add_to_blockset(nb->succ, f);
            nb->pred = add_to_blockset(nb->pred, b);
            f->pred = rename_in_set(f->pred, t, nb);
            free_set(t->pred);
            free_set(t->succ);
            block_release(t);
            return 1;
        }
        return 0;
    }
    return 0;
}

int s_compare_instructions(const ocode* a, const ocode* b) {
    COMPILER_ASSERT(is_word_node(a) && is_word_node(b));
    if (a->type != b->type) return 1;
    if (a->type == OC_INST) {
        const inst* x = a->data.inst.ins;
        const inst* y = b->data.inst.ins;
        if (x->opcode != y->opcode) return 1;
        for (int i = 0; i < 3; ++i) {
            if (x->opcode != BANKSEL && !hasOperand(static_cast<InstType>(x->opcode), INSTSET_Q8X, i)) continue;
            const inst_operand& p = x->operand[i];
            const inst_operand& q = y->operand[i];
            if (p.type != q.type) return 1;
            if (p.type == SYMBOL_OP) {
                if (p.data.symbol.sym != q.data.symbol.sym || p.data.symbol.offset != q.data.symbol.offset ||
                    p.reloc != q.reloc)
                    return 1;
            } else if (p.type == LITERAL_OP) {
                if (p.data.literal != q.data.literal) return 1;
            } else {
                COMPILER_ASSERT(p.type == NO_OP);
            }
        }
        return 0;
    }
    COMPILER_ASSERT(!is_bit_test(a));
    return s_get_branch_target(const_cast<ocode*>(a)) != s_get_branch_target(const_cast<ocode*>(b));
}

namespace {

// What s_compare_instructions looks at in a node, folded into one number:
// nodes it finds equal have equal tags, so unequal tags prove a pair
// unequal without reading either node again. An immutable node is equal to
// nothing and has no tag.
// The operands s_compare_instructions reads of an opcode, one bit each: the
// table of the instruction set is asked once an opcode, not for every node.
unsigned compared_operands(int32_t opcode) {
    auto ask = [opcode] {
        unsigned bits = 0;
        for (int i = 0; i < 3; ++i)
            if (opcode == BANKSEL || hasOperand(static_cast<InstType>(opcode), INSTSET_Q8X, i)) bits |= 1u << i;
        return bits;
    };
    static uint8_t known[512] = {};  // the bits, plus 8 once asked
    if (opcode < 0 || opcode >= 512) return ask();
    uint8_t& k = known[opcode];
    if (!k) k = static_cast<uint8_t>(8 | ask());
    return k & 7u;
}

std::optional<uint64_t> compare_tag(const ocode* n) {
    if (n->immutable) return std::nullopt;
    auto mix = [](uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; };
    uint64_t h = mix(0xcbf29ce484222325ull, static_cast<uint32_t>(n->type));
    if (n->type == OC_INST) {
        const inst* x = n->data.inst.ins;
        h = mix(h, static_cast<uint32_t>(x->opcode));
        const unsigned operands = compared_operands(x->opcode);
        for (int i = 0; i < 3; ++i) {
            if (!(operands & (1u << i))) continue;
            const inst_operand& p = x->operand[i];
            h = mix(h, static_cast<uint32_t>(p.type));
            if (p.type == SYMBOL_OP) {
                h = mix(h, reinterpret_cast<uintptr_t>(p.data.symbol.sym));
                h = mix(h, static_cast<uint32_t>(p.data.symbol.offset));
                h = mix(h, p.reloc);
            } else if (p.type == LITERAL_OP) {
                h = mix(h, static_cast<uint32_t>(p.data.literal));
            }
        }
    } else if (is_branch_pseudo_inst(n) && !is_bit_test(n)) {
        h = mix(h, reinterpret_cast<uintptr_t>(s_get_branch_target(const_cast<ocode*>(n))));
    }
    return h;
}

// Asks for the records tail merging reads of a block some blocks ahead:
// the block's last node, then the node before it and the last node's
// instruction, which the tag of its first compared node is made from.
class compared_ahead {
public:
    explicit compared_ahead(block* first) : end_(first, 16), before_(first, 8) {}
    void step() {
        if (const block* a = end_.step()) __builtin_prefetch(a->eblock);
        if (const block* a = before_.step()) {
            const ocode* end = a->eblock;
            if (end->prev) __builtin_prefetch(end->prev);
            if (end->type == OC_INST) __builtin_prefetch(end->data.inst.ins);
        }
    }

private:
    opt_local::blocks_ahead end_, before_;
};

// The node of a block that tail merging compares first: the one before its
// branch, or its last one.
const ocode* first_compared(const block* b) {
    const ocode* end = b->eblock;
    return end->type == OC_BRANCH && end->prev ? end->prev : end;
}

// The blocks with one successor, grouped by that successor, and within a
// group by the tag of the node merging would compare first (see
// first_compared), each such chain in list order. Tail merging pairs a
// block only with later blocks of its own successor, stopping at the first
// that is one node alone, and only those whose tag is its own can share a
// tail: a walk over every later block of the group for each block grows
// with the square of a big switch, whose case blocks all end at one place
// and whose few distinct values repeat far apart.
//
// The walk of the blocks goes forward and pairs a block only with later
// ones, so nothing at or before the block it is at is asked for again: such
// blocks are left out when they join. The chains are lists in one array; a
// block that leaves its chain stays in it until the call ends, passed over
// as no longer its member.
class successor_groups {
public:
    explicit successor_groups(block* first) : first_(first) {
        uint32_t count = 0;
        for (block* b = first; b; b = b->next) b->index = count++;
        key_.resize(count);
        members_.resize(count);
        number();
        compared_ahead ahead(first_);
        for (block* b = first_; b; b = b->next) {
            ahead.step();
            join(b);
        }
        // The lone blocks by group, each group's in list order: they
        // joined in list order, and the sort keeps it.
        std::vector<uint32_t>& at = lone_at_;
        at.assign(static_cast<size_t>(count) + 1, 0);
        for (const lone_entry& e : lone_) ++at[e.group + 1];
        for (size_t g = 1; g < at.size(); ++g) at[g] += at[g - 1];
        std::vector<block*> sorted(lone_.size());
        std::vector<uint32_t> fill(at.begin(), at.end() - 1);
        for (const lone_entry& e : lone_) sorted[fill[e.group]++] = e.b;
        lone_by_group_.swap(sorted);
        lone_.clear();
        built_ = true;
    }

    // Tells that the walk is at `a`: it and the blocks before it are asked
    // for no more.
    void at(const block* a) {
        walk_at_ = a;
        done_ = key_[a->index];
    }

    // Calls `take` with each later block of a's group whose tag is a's, in
    // list order, up to the first lone block of the group, until it returns
    // true.
    template <class F>
    void candidates(const block* a, F take) {
        const member m = members_[a->index];
        if (m.group == kNone || m.node >= kLone) return;
        COMPILER_ASSERT(m.group == a->succ->node->index);
        const uint64_t from = key_[a->index];
        const uint64_t stop = first_lone_after(m.group, from);
        for (uint32_t n = nodes_[m.node].next; n != kNone; n = nodes_[n].next) {
            block* b = nodes_[n].b;
            if (key_[b->index] > stop) return;
            const member& c = members_[b->index];
            if (c.group == kNone || c.node != n) continue;  // left the chain since
            if (take(b)) return;
        }
    }

    // Before a block's one successor or its last nodes change.
    void leave(block* b) { members_[b->index].group = kNone; }
    // After a block's one successor or its last nodes changed.
    void join(block* b) {
        member& m = members_[b->index];
        m = {kNone, kNone};
        if (!single(b->succ) || key_[b->index] <= done_) return;
        const uint32_t group = b->succ->node->index;
        if (b->bblock == b->eblock) {
            m = {group, kLone};
            add_lone(group, b);
            return;
        }
        const std::optional<uint64_t> tag = compare_tag(first_compared(b));
        const uint32_t node = tag ? add_node(b, group, *tag) : kNone;
        members_[b->index] = {group, node};
    }
    // After `nb` was put into the list after `at`, before it joins a group.
    void placed_after(const block* at, block* nb) {
        nb->index = static_cast<uint32_t>(key_.size());
        key_.push_back(0);
        members_.push_back({kNone, kNone});
        lone_at_.push_back(lone_at_.empty() ? 0 : lone_at_.back());
        const uint64_t low = key_[at->index];
        const uint64_t high = nb->next ? key_[nb->next->index] : low + 2 * kStep;
        if (high - low < 2) {
            number();  // no room left between the two: number afresh
            return;
        }
        key_[nb->index] = low + (high - low) / 2;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint32_t kLone = UINT32_MAX - 1;  // as a member's node: a lone block
    static constexpr uint64_t kStep = uint64_t{1} << 20;

    struct member {
        uint32_t group;  // the index of the one successor; kNone: in no group
        uint32_t node;   // its entry in `nodes_`; kNone: in no chain
    };
    struct node {
        block* b;
        uint32_t next;
        uint32_t chain;
    };
    struct chain {
        uint64_t tag;
        uint32_t group;
        uint32_t head;
    };
    struct lone_entry {
        uint32_t group;
        block* b;
    };

    // The keys in list order; the order of every chain stays as it was.
    void number() {
        uint64_t k = 0;
        for (const block* b = first_; b; b = b->next) key_[b->index] = k += kStep;
        if (walk_at_) done_ = key_[walk_at_->index];
    }

    bool lone_member(const block* b, uint32_t group) const {
        const member& m = members_[b->index];
        return m.group == group && m.node == kLone;
    }
    // The key of the first lone block of the group after `from`, or the
    // largest key.
    uint64_t first_lone_after(uint32_t group, uint64_t from) const {
        uint64_t stop = UINT64_MAX;
        auto later = [&](uint64_t k, const block* b) { return k < key_[b->index]; };
        const auto begin = lone_by_group_.begin() + lone_at_[group];
        const auto end = lone_by_group_.begin() + lone_at_[group + 1];
        for (auto it = std::upper_bound(begin, end, from, later); it != end; ++it)
            if (lone_member(*it, group)) {
                stop = key_[(*it)->index];
                break;
            }
        // Those that joined since the call began, by group and then key.
        auto after = [&](const lone_entry& e, const std::pair<uint32_t, uint64_t>& k) {
            return e.group != k.first ? e.group < k.first : key_[e.b->index] <= k.second;
        };
        for (auto it = std::lower_bound(lone_.begin(), lone_.end(), std::pair{group, from}, after);
             it != lone_.end() && it->group == group; ++it)
            if (lone_member(it->b, group)) {
                stop = std::min(stop, key_[it->b->index]);
                break;
            }
        return stop;
    }
    void add_lone(uint32_t group, block* b) {
        if (!built_) {
            lone_.push_back({group, b});
            return;
        }
        const uint64_t k = key_[b->index];
        auto before = [&](const lone_entry& e, const std::pair<uint32_t, uint64_t>& x) {
            return e.group != x.first ? e.group < x.first : key_[e.b->index] < x.second;
        };
        lone_.insert(std::lower_bound(lone_.begin(), lone_.end(), std::pair{group, k}, before), {group, b});
    }

    static size_t home(uint32_t group, uint64_t tag, size_t mask) {
        uint64_t h = (tag ^ (uint64_t{group} * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 29)) & mask;
    }
    // The chain of (group, tag), made empty when new.
    uint32_t chain_of(uint32_t group, uint64_t tag) {
        if (2 * (chains_.size() + 1) > slots_.size()) {
            std::vector<uint32_t> slots(std::max<size_t>(1024, 2 * slots_.size()), kNone);
            slots_.swap(slots);
            const size_t mask = slots_.size() - 1;
            for (uint32_t c = 0; c < chains_.size(); ++c) {
                size_t i = home(chains_[c].group, chains_[c].tag, mask);
                while (slots_[i] != kNone) i = (i + 1) & mask;
                slots_[i] = c;
            }
        }
        const size_t mask = slots_.size() - 1;
        for (size_t i = home(group, tag, mask);; i = (i + 1) & mask) {
            const uint32_t c = slots_[i];
            if (c == kNone) {
                slots_[i] = static_cast<uint32_t>(chains_.size());
                chains_.push_back({tag, group, kNone});
                return slots_[i];
            }
            if (chains_[c].group == group && chains_[c].tag == tag) return c;
        }
    }
    // Puts b into the chain of (group, tag) at its place in list order.
    uint32_t add_node(block* b, uint32_t group, uint64_t tag) {
        const uint32_t c = chain_of(group, tag);
        const auto id = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back({b, kNone, c});
        const uint64_t k = key_[b->index];
        uint32_t& head = chains_[c].head;
        if (head == kNone || key_[nodes_[head].b->index] > k) {
            nodes_[id].next = head;
            head = id;
            return id;
        }
        // The entry to go after: from the block before b when that one is
        // in the chain (a block put in after another takes its place), from
        // the chain's start otherwise.
        uint32_t after = head;
        if (b->prev) {
            const uint32_t p = members_[b->prev->index].node;
            if (p < kLone && nodes_[p].chain == c) after = p;
        }
        for (uint32_t n = nodes_[after].next; n != kNone && key_[nodes_[n].b->index] < k; n = nodes_[n].next)
            after = n;
        nodes_[id].next = nodes_[after].next;
        nodes_[after].next = id;
        return id;
    }

    block* first_;
    // By block index: the block's place in list order and its membership.
    std::vector<uint64_t> key_;
    std::vector<member> members_;
    std::vector<node> nodes_;
    std::vector<chain> chains_;
    std::vector<uint32_t> slots_;  // the chains by (group, tag), open-addressed
    // The lone blocks: those of the first walk by group (group g's from
    // lone_at_[g] to lone_at_[g + 1]), those that joined later by group and key.
    std::vector<block*> lone_by_group_;
    std::vector<uint32_t> lone_at_;
    std::vector<lone_entry> lone_;
    bool built_ = false;
    // The key of the walk's block: blocks up to it join no group.
    uint64_t done_ = 0;
    const block* walk_at_ = nullptr;
};

// The edges tail merging changes, with each predecessor set's members
// found through a table: the block after a big switch has one predecessor
// a case, and a walk of its set for every merge grows with the square of
// the switch. The sets keep the order the plain set operations give them.
class edge_editor {
public:
    // The table is made at the first change: most calls change nothing.
    explicit edge_editor(block* first) : first_(first) {}
    // As s_add_adjacency.
    void add(block* a, block* b) {
        index();
        a->succ = add_to_blockset(a->succ, b);
        slot* s = find_slot(b, a);
        if (s->to) return;
        blockset* e = blockset_create();
        e->node = a;
        e->next = b->pred;
        if (b->pred) b->pred->prev = e;
        b->pred = e;
        put(b, a, e);
    }
    // As s_remove_adjacency.
    void remove(block* a, block* b) {
        index();
        a->succ = unlink(a->succ, find(a->succ, b));
        slot* s = find_slot(b, a);
        if (!s->to) return;
        b->pred = unlink(b->pred, s->entry);
        erase(s);
    }

private:
    // The table holds the predecessor set entries by (block, predecessor),
    // open-addressed with linear probing: made afresh by every pass that
    // changes an edge, a table of one allocation per entry would cost that
    // many allocations for every edge of a big function.
    struct slot {
        const block* to = nullptr;  // null: the slot is free
        const block* from = nullptr;
        blockset* entry = nullptr;
    };

    void index() {
        if (indexed_) return;
        indexed_ = true;
        size_t edges = 0;
        for (block* b = first_; b; b = b->next)
            for (blockset* e = b->pred; e; e = e->next) ++edges;
        size_t size = 16;
        while (size < 2 * edges + 2) size *= 2;
        slots_.assign(size, slot{});
        for (block* b = first_; b; b = b->next)
            for (blockset* e = b->pred; e; e = e->next) put(b, e->node, e);
    }
    size_t home(const block* to, const block* from) const {
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(to)) * 0x9E3779B97F4A7C15ull ^
                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(from)) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 29)) & (slots_.size() - 1);
    }
    // The slot of the key, or the free slot where it would go.
    slot* find_slot(const block* to, const block* from) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = home(to, from);; i = (i + 1) & mask) {
            slot& s = slots_[i];
            if (!s.to || (s.to == to && s.from == from)) return &s;
        }
    }
    // Sets the key's entry, adding the key when new.
    void put(const block* to, const block* from, blockset* entry) {
        slot* s = find_slot(to, from);
        if (!s->to) {
            if (2 * (used_ + 1) > slots_.size()) {
                std::vector<slot> old(2 * slots_.size());
                old.swap(slots_);  // `old` now holds the entries to put again
                used_ = 0;
                for (const slot& o : old)
                    if (o.to) put(o.to, o.from, o.entry);
                s = find_slot(to, from);
            }
            ++used_;
            s->to = to;
            s->from = from;
        }
        s->entry = entry;
    }
    // Frees the slot, moving back the entries after it that probing would
    // no longer find past the hole.
    void erase(slot* s) {
        const size_t mask = slots_.size() - 1;
        size_t hole = static_cast<size_t>(s - slots_.data());
        for (size_t j = (hole + 1) & mask; slots_[j].to; j = (j + 1) & mask) {
            const size_t k = home(slots_[j].to, slots_[j].from);
            if (((j - k) & mask) >= ((j - hole) & mask)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = slot{};
        --used_;
    }
    static blockset* find(blockset* set, const block* b) {
        while (set && set->node != b) set = set->next;
        return set;
    }
    static blockset* unlink(blockset* set, blockset* e) {
        if (!e) return set;
        if (e->prev) e->prev->next = e->next;
        if (e->next) e->next->prev = e->prev;
        blockset* head = e == set ? e->next : set;
        blockset_release(e);
        return head;
    }
    block* first_;
    bool indexed_ = false;
    std::vector<slot> slots_;
    size_t used_ = 0;
};

// Merges the common tail of two blocks with the one successor S; true when
// something was merged.
bool merge_pair(block* a, block* b, int32_t* counter, successor_groups& groups, edge_editor& edges) {
    block* s = a->succ->node;
    block* branch = nullptr;
    block* straight = nullptr;
    ocode* ocb = nullptr;
    ocode* ocs = nullptr;
    bool a_bra = a->eblock->type == OC_BRANCH;
    bool b_bra = b->eblock->type == OC_BRANCH;
    if (a_bra && b_bra) {
        COMPILER_ASSERT(real_target(a->eblock) == real_target(b->eblock));
        branch = a, straight = b;
        ocb = a->eblock->prev, ocs = b->eblock->prev;
    } else if (is_return(a->eblock)) {
        // A block falling into the function's end shares no return with A.
        if (!is_return(b->eblock)) return false;
        branch = a, straight = b;
        ocb = a->eblock, ocs = b->eblock;
    } else {
        if (a_bra)
            branch = a, straight = b;
        else if (b_bra)
            branch = b, straight = a;
        else
            return false;  // neither can give up its tail by branching
        if (is_branch_pseudo_inst(straight->eblock) || is_return(straight->eblock)) return false;
        ocb = branch->eblock->prev, ocs = straight->eblock;
    }
    ocode* tb = nullptr;
    ocode* ts = nullptr;
    for (;;) {
        bool equal = !ocb->immutable && !ocs->immutable && s_compare_instructions(ocb, ocs) == 0;
        if (!ocb->prev || !ocs->prev) {
            COMPILER_ASSERT(ocb == branch->bblock || ocs == straight->bblock);
            tb = equal ? ocb : ocb->next;
            ts = equal ? ocs : ocs->next;
            break;
        }
        if (!equal) {
            tb = ocb->next, ts = ocs->next;
            break;
        }
        ocb = ocb->prev, ocs = ocs->prev;
    }
    if (tb && tb->type == OC_INST && tb->data.inst.ins->opcode == WORD2) tb = tb->next, ts = ts->next;
    if (!tb || tb == branch->eblock) return false;

    // Drop the tail from `branch` and branch to the copy in `straight`.
    ocode* last = branch->eblock;
    if (tb == branch->bblock) branch->bblock = last;
    for (ocode* oc = tb; oc != last;) {
        ocode* next = oc->next;
        remove_instruction(oc);
        oc = next;
    }
    COMPILER_ASSERT(branch->bblock->prev == nullptr);
    make_pseudo(last, OC_BRANCH);
    last->data.branch.type = BLOCK_BRANCH;
    groups.leave(branch);
    if (ts == straight->bblock) {
        last->data.branch.block = straight;
        COMPILER_ASSERT(single(branch->succ));
        edges.remove(branch, s);
        edges.add(branch, straight);
        groups.join(branch);
    } else {
        groups.leave(straight);
        block* nb = new_block(counter);
        nb->bblock = ts;
        nb->eblock = straight->eblock;
        straight->eblock = ts->prev;
        straight->eblock->next = nullptr;
        ts->prev = nullptr;
        for (ocode* oc = nb->bblock; oc; oc = oc->next)
            if (oc->immutable) nb->isImmutable = 1;
        insert_block_after(straight, nb);
        last->data.branch.block = nb;
        COMPILER_ASSERT(straight->succ && straight->succ->node);
        edges.remove(branch, s);
        edges.remove(straight, s);
        edges.add(nb, s);
        edges.add(branch, nb);
        edges.add(straight, nb);
        groups.placed_after(straight, nb);
        for (block* moved : {nb, branch, straight}) groups.join(moved);
    }
    return true;
}

}  // namespace

int s_tail_merging(block* first, int32_t* counter) {
    int changed = 0;
    successor_groups groups(first);
    edge_editor edges(first);
    compared_ahead ahead(first);
    for (block* a = first; a; a = a->next) {
        ahead.step();
        COMPILER_ASSERT(!a->next || a->succ);
        // A block of its branch alone has no tail to give or take.
        if (!single(a->succ) || a->bblock->type == OC_BFUNCT || a->bblock == a->eblock) continue;
        // A pair whose first compared nodes differ shares no tail.
        groups.at(a);
        groups.candidates(a, [&](block* b) {
            if (!merge_pair(a, b, counter, groups, edges)) return false;
            changed = 1;
            return true;
        });
    }
    return changed;
}

int s_can_remove_block(const block* b) { return b->isImmutable ? 0 : 1; }

int s_unreachable_code_removal(block* first) {
    int changed = 0;
    for (block* b = first; b;) {
        block* next = b->next;
        if (!b->pred && s_can_remove_block(b)) {
            for (blockset* s = b->succ; s; s = s->next) {
                block* succ = s->node;
                for (blockset* e = succ->pred; e; e = e->next)
                    if (e->node == b) {
                        if (e->prev) e->prev->next = e->next;
                        if (e->next) e->next->prev = e->prev;
                        if (e == succ->pred) succ->pred = e->next;
                        blockset_release(e);
                        break;
                    }
            }
            s_remove_block(b);
            changed = 1;
        }
        b = next;
    }
    return changed;
}

std::vector<const ocode*>& opt_local::deferred_block_ends() {
    static std::vector<const ocode*> ends;
    return ends;
}

namespace {

const block* block_branch_target(const block* b) {
    const ocode* br = b->eblock;
    return is_branch_pseudo_inst(br) && br->data.branch.type == BLOCK_BRANCH ? br->data.branch.block : nullptr;
}

}  // namespace

void s_convert_block_branches(block* first, bool check_later) {
    // The nodes each walk writes lie anywhere in memory: they are asked for
    // some blocks ahead, in stages where one record leads to the next, so
    // that the walks wait for none of them in turn.
    opt_local::blocks_ahead join_ahead(first, 8);
    for (block* b = first; b && b->next; b = b->next) {
        if (const block* a = join_ahead.step()) {
            __builtin_prefetch(a->eblock, 1);
            if (a->next) __builtin_prefetch(a->next->bblock, 1);
        }
        COMPILER_ASSERT(b->eblock->next == nullptr);
        COMPILER_ASSERT(b->next->bblock->prev == nullptr);
        b->eblock->next = b->next->bblock;
        b->next->bblock->prev = b->eblock;
    }
    opt_local::blocks_ahead end_ahead(first, 32), target_ahead(first, 24), leader_ahead(first, 16), before_ahead(first, 8);
    for (block* b = first; b; b = b->next) {
        if (const block* a = end_ahead.step()) __builtin_prefetch(a->eblock);
        if (const block* a = target_ahead.step())
            if (const block* t = block_branch_target(a)) __builtin_prefetch(t);
        if (const block* a = leader_ahead.step())
            if (const block* t = block_branch_target(a); t && t->bblock) __builtin_prefetch(t->bblock, 1);
        if (const block* a = before_ahead.step())
            if (const block* t = block_branch_target(a); t && t->bblock && t->bblock->prev)
                __builtin_prefetch(t->bblock->prev, 1);
        ocode* br = b->eblock;
        if (!is_branch_pseudo_inst(br) || br->data.branch.type != BLOCK_BRANCH) continue;
        block* target = br->data.branch.block;
        COMPILER_ASSERT(target && target->bblock);
        ocode* label = objInsertLabel(target->bblock, target->label_record);
        target->label_record = nullptr;
        br->data.branch.type = LABEL_BRANCH;
        br->data.branch.node = label;
        br->data.branch.block = nullptr;
    }
    // Every pseudo branch ends its block: the blocks are one list now, so
    // a walk of it with the block ends in step finds any other.
    std::vector<const ocode*>& ends = opt_local::deferred_block_ends();
    ends.clear();
    if (check_later) {
        for (block* b = first; b; b = b->next) ends.push_back(b->eblock);
        return;
    }
    block* b = first;
    for (ocode* oc = first ? first->bblock : nullptr; oc; oc = oc->next) {
        const bool ends_block = b && oc == b->eblock;
        if (is_branch_pseudo_inst(oc)) {
            COMPILER_ASSERT(ends_block && "block");
            COMPILER_ASSERT(oc->data.branch.type != BLOCK_BRANCH);
        }
        if (ends_block) b = b->next;
    }
}

// ---- Distances and resolution -----------------------------------------------

int32_t s_max_instruction_size(const ocode* node) {
    if (node->type == OC_INST) return 1;
    if (!is_branch_pseudo_inst(node)) return 0;
    switch (node->data.branch.resolved) {
    case NOT_RESOLVED: return node->type == OC_BRANCH ? 2 : 3;
    case RESOLVED_BRA: case RESOLVED_BCOND: return 1;
    case RESOLVED_BRACOND: case RESOLVED_GOTO: return 2;
    case RESOLVED_GOTOCOND: return 3;
    default: COMPILER_ASSERT(!"branch resolution form"); return 0;
    }
}

namespace {

// The node a branch or CALL goes to for its distance, or null when the
// target is out of reach (a function or label defined nowhere in the list).
ocode* distance_target(ocode* node) {
    bool call = node && node->type == OC_INST && node->data.inst.ins->opcode == CALL;
    COMPILER_ASSERT(node != nullptr && (is_branch_pseudo_inst(node) || call));
    ocode* target = nullptr;
    if (call) {
        const inst_operand& op = node->data.inst.ins->operand[0];
        if (op.type == SYMBOL_OP && op.data.symbol.sym) target = ocode_symbol_node(op.data.symbol.sym);
        if (!target || target->type != OC_BFUNCT) return nullptr;
    } else {
        switch (node->data.branch.type) {
        case SYMBOL_BRANCH: {
            symbol* s = node->data.branch.label;
            if (!s || s->kind != LABEL) return nullptr;
            target = ocode_symbol_node(s);
            break;
        }
        case LABEL_BRANCH: target = node->data.branch.node; break;
        default: COMPILER_ASSERT(!"literal or block branch at resolution");
        }
        COMPILER_ASSERT(target != nullptr);
    }
    return target;
}

// The largest sizes of a list's nodes by position (their enumeration
// number) in a Fenwick tree: the distance of a branch is a sum over the
// nodes between it and its target, found in logarithmic time instead of a
// walk, and kept up to date as resolution shrinks branches or drops nodes.
class SizeSums {
public:
    // Numbers the list's nodes in order, as ocode_enumerate does, and takes
    // their sizes; `visit` sees each node once, numbered, in list order.
    template <class Visit>
    SizeSums(ocode* list, Visit visit) {
        COMPILER_ASSERT(!list || !list->prev);
        int32_t count = 0;
        for (ocode* n = list; n; n = n->next) {
            COMPILER_ASSERT(!n->next || n->next->prev == n);
            n->number = count++;
            sizes_.push_back(s_max_instruction_size(n));
            visit(n);
        }
        tree_.assign(static_cast<size_t>(count) + 1, 0);
        std::copy(sizes_.begin(), sizes_.end(), tree_.begin() + 1);
        // Built bottom up: each entry adds its sum into the one above it, in
        // linear time where a set per node would take a logarithm each.
        for (size_t i = 1; i < tree_.size(); ++i) {
            const size_t up = i + (i & (~i + 1));
            if (up < tree_.size()) tree_[up] += tree_[i];
        }
    }
    // After the node's size may have changed.
    void refresh(const ocode* n) { set(n->number, s_max_instruction_size(n)); }
    // Before the node leaves the list.
    void drop(const ocode* n) { set(n->number, 0); }
    // The same figure as s_max_distance_to_branch_target.
    int32_t distance(ocode* node) const {
        ocode* target = distance_target(node);
        return between(node->number, target ? target->number : -1);
    }
    // The same from the node's number to its target's, -1 for a target out
    // of reach.
    int32_t between(int32_t from, int32_t to) const {
        if (to < 0) return 0xFFFF;
        if (to < from) return sum(to, from - 1);
        if (to > from) return 1 + sum(from + 1, to);
        return 0;
    }

private:
    void set(int32_t at, int32_t size) {
        COMPILER_ASSERT(at >= 0 && static_cast<size_t>(at) < sizes_.size());
        int32_t delta = size - sizes_[static_cast<size_t>(at)];
        sizes_[static_cast<size_t>(at)] = size;
        for (size_t i = static_cast<size_t>(at) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }
    int32_t prefix(int32_t end) const {  // sum of positions [0, end)
        int32_t total = 0;
        for (size_t i = static_cast<size_t>(end); i > 0; i -= i & (~i + 1)) total += tree_[i];
        return total;
    }
    int32_t sum(int32_t first, int32_t last) const { return prefix(last + 1) - prefix(first); }

    std::vector<int32_t> sizes_;
    std::vector<int32_t> tree_;
};

}  // namespace

int32_t s_max_distance_to_branch_target(ocode* node) {
    ocode* target = distance_target(node);
    if (!target) return 0xFFFF;
    int32_t d = 0;
    if (target->number < node->number) {
        for (ocode* oc = node->prev;; oc = oc->prev) {
            COMPILER_ASSERT(oc != nullptr && "ocode");
            d += s_max_instruction_size(oc);
            if (oc == target) break;
        }
    } else if (target->number > node->number) {
        d = 1;
        for (ocode* oc = node->next;; oc = oc->next) {
            COMPILER_ASSERT(oc != nullptr && "ocode");
            d += s_max_instruction_size(oc);
            if (oc == target) break;
        }
    }
    return d;
}

namespace {

bool target_after(ocode* branch) {
    ocode* t = nullptr;
    if (branch->data.branch.type == LABEL_BRANCH)
        t = branch->data.branch.node;
    else if (branch->data.branch.label && branch->data.branch.label->kind == LABEL)
        t = ocode_symbol_node(branch->data.branch.label);
    return t && t->number > branch->number;
}

int32_t offset_of(ocode* branch, int32_t d, int32_t backward_extra) {
    return target_after(branch) ? d - 1 : -d - 1 - backward_extra;
}

inst* condition(int32_t kind, int32_t n, const ocode* br) {
    const auto& bit = br->data.branch.data;
    switch (kind) {
    case OC_BZ: return i18_BZ(n);
    case OC_BNZ: return i18_BNZ(n);
    case OC_BC: return i18_BC(n);
    case OC_BNC: return i18_BNC(n);
    case OC_BOV: return i18_BOV(n);
    case OC_BNOV: return i18_BNOV(n);
    case OC_BN: return i18_BN(n);
    case OC_BNN: return i18_BNN(n);
    case OC_BTFBS: case OC_BTFBC: {
        bool set = kind == OC_BTFBS;
        if (bit.src_type == SRC_IDX) return set ? i18_BTFSS_idx(bit.slot, bit.bit) : i18_BTFSC_idx(bit.slot, bit.bit);
        inst* ins = set ? i18_BTFSS(bit.sym, bit.offset, bit.bit) : i18_BTFSC(bit.sym, bit.offset, bit.bit);
        ins->operand[2].data.literal = bit.access;
        return ins;
    }
    default: COMPILER_ASSERT(!"conditional pseudo branch"); return nullptr;
    }
}

// The label symbol a GOTO names for the branch's target. `relocated` marks
// the label as one the object file must define.
symbol* goto_label(ocode* br, bool relocated) {
    if (br->data.branch.type == SYMBOL_BRANCH) {
        symbol* s = br->data.branch.label;
        ocode* node = s && s->kind == LABEL ? ocode_symbol_node(s) : nullptr;
        if (node && node->type == OC_LABEL && relocated) node->data.label.used_in_relocation = 1;
        return s;
    }
    COMPILER_ASSERT(br->data.branch.type == LABEL_BRANCH);
    ocode* node = br->data.branch.node;
    // A label that already has a symbol keeps it: other references to the
    // symbol must still find this label.
    if (!node->data.label.sym) {
        symbol* s = sym_temp_label(node->line, node->file);
        node->data.label.sym = s;
        ocode_symbol_node(s) = node;
    }
    if (relocated) node->data.label.used_in_relocation = 1;
    return node->data.label.sym;
}

void resolve_to_goto(ocode* br) {
    COMPILER_ASSERT(br != nullptr && br->type == OC_BRANCH);
    symbol* s = goto_label(br, true);
    make_inst(br, i18_GOTO(s, 0));
    insert_after(br, i18_GOTO2(s, 0));
}

// The resolve steps take the branch's distance as measured before any branch
// was turned into instructions: each turns its branch into instructions of
// the same total size, so the distances do not change on the way.
void resolve_to_bra(ocode* br, int32_t distance) {
    COMPILER_ASSERT(br != nullptr && br->type == OC_BRANCH);
    int32_t n = offset_of(br, distance, 0);
    make_inst(br, i18_BRA(n));
}

void resolve_to_bcond(ocode* br, int32_t distance) {
    COMPILER_ASSERT(is_cond_pseudo(br));
    int32_t n = offset_of(br, distance, 0);
    if (is_bit_test(br)) COMPILER_ASSERT(n == 1 && "distance == 1");
    make_inst(br, condition(br->type, n, br));
}

void resolve_to_bracond(ocode* br, int32_t distance) {
    COMPILER_ASSERT(is_cond_pseudo(br));
    int32_t n = offset_of(br, distance, 1);
    goto_label(br, false);
    make_inst(br, condition(inverted(br->type), 1, br));
    insert_after(br, i18_BRA(n));
}

void resolve_to_gotocond(ocode* br) {
    COMPILER_ASSERT(is_cond_pseudo(br));
    symbol* s = goto_label(br, true);
    make_inst(br, condition(inverted(br->type), 2, br));
    ocode* g = insert_after(br, i18_GOTO(s, 0));
    insert_after(g, i18_GOTO2(s, 0));
}

bool has_section(const symbol* s) { return s && (s->placement & SYM_HAS_SECTION) && s->section_name; }

// Whether a CALL in `cur_function` may become RCALL once its callee is
// within reach: a call to a function of the same section. Nothing of this
// changes while branches are resolved.
bool call_may_shorten(const ocode* n, const symbol* cur_function) {
    const inst* ins = n->data.inst.ins;
    COMPILER_ASSERT(cur_function != nullptr);
    if (ins->from_asm || ins->operand[0].type != SYMBOL_OP) return false;
    // RCALL saves no shadow registers, so a fast call must stay a CALL.
    if (ins->operand[1].type == LITERAL_OP && ins->operand[1].data.literal != 0) return false;
    const symbol* callee = ins->operand[0].data.symbol.sym;
    if (!has_section(callee) || !has_section(cur_function)) return false;
    return std::strcmp(callee->section_name, cur_function->section_name) == 0;
}

// The CALL, within reach of its callee, becomes RCALL.
void shorten_call(ocode* n, SizeSums& sums) {
    inst* ins = n->data.inst.ins;
    ocode* second = n->next;
    COMPILER_ASSERT(second && second->type == OC_INST && second->data.inst.ins->opcode == WORD2);
    sums.drop(second);
    ins->opcode = RCALL;
    ins->operand[0].reloc = RELOCT_BRA;
    ins->operand[1] = inst_operand{};
    inst_free(second->data.inst.ins);
    remove_instruction(second);
}

}  // namespace

ocode* s_resolve_branches(ocode* list) {
    // One walk over the list numbers it, takes its sizes and collects what
    // the rounds look at: the pseudo branches, the CALLs that may become
    // RCALL, and the labels. The rounds then go over these alone, with the
    // numbers of each node and its target taken once: the other nodes
    // never change a distance, and walking a long section's whole list, its
    // instruction records and the targets' symbols once per round only
    // costs cache misses. The order is list order throughout, so each
    // branch sees the same sizes as in a walk over the list.
    struct pending_node {
        ocode* node;
        int32_t number;
        int32_t target;  // the number of the node it goes to, -1 where out of reach
        int32_t type;
        size_t branch;   // the place in `branches` of a branch
    };
    struct label_node {
        ocode* node;
        bool in_asm;
    };
    std::vector<pending_node> pending;
    std::vector<ocode*> branches;
    std::vector<label_node> labels;
    symbol* cur = nullptr;
    bool in_asm = false;
    SizeSums sums(list, [&](ocode* n) {
        if (n->type == OC_BFUNCT) {
            cur = n->data.funct.sym;
            in_asm = cur && (cur->flags & SYM_HAS_ASM);
        }
        if (n->type == OC_EFUNCT) {
            cur = nullptr;
            in_asm = false;
        }
        if (is_branch_pseudo_inst(n)) {
            if (n->data.branch.resolved == NOT_RESOLVED) pending.push_back({n, 0, 0, n->type, branches.size()});
            branches.push_back(n);
        } else if (n->type == OC_INST && n->data.inst.ins->opcode == CALL) {
            if (call_may_shorten(n, cur)) pending.push_back({n, 0, 0, n->type, 0});
        } else if (n->type == OC_LABEL) {
            labels.push_back({n, in_asm});
        }
    });
    // Targets are numbered now; they do not move while branches are resolved.
    std::vector<int32_t> target_of(branches.size(), -2);  // -2 where not taken
    for (pending_node& p : pending) {
        const ocode* target = distance_target(p.node);
        p.number = p.node->number;
        p.target = target ? target->number : -1;
        if (p.type != OC_INST) target_of[p.branch] = p.target;
    }
    auto is_pending_bit_test = [](const pending_node& p) { return p.type == OC_BTFBS || p.type == OC_BTFBC; };
    auto is_pending_cond = [](const pending_node& p) { return p.type >= OC_BZ && p.type <= OC_BTFBC; };
    // Short forms first, until a round changes nothing: each branch or call
    // made shorter can bring others within reach.
    bool changed = true;
    while (changed) {
        changed = false;
        size_t kept = 0;
        for (const pending_node& p : pending) {
            const int32_t d = sums.between(p.number, p.target);
            bool settled = false;
            if (p.type == OC_INST) {
                if (d <= 1019) {
                    shorten_call(p.node, sums);
                    settled = true;
                }
            } else {
                int32_t resolved = NOT_RESOLVED;
                if (p.type == OC_BRANCH) {
                    if (d <= 1019) resolved = RESOLVED_BRA;
                } else if (is_pending_bit_test(p)) {
                    if (d == 2 && p.target > p.number) resolved = RESOLVED_BCOND;
                } else if (d <= 119) {
                    resolved = RESOLVED_BCOND;
                }
                if (resolved != NOT_RESOLVED) {
                    p.node->data.branch.resolved = resolved;
                    sums.refresh(p.node);
                    settled = true;
                }
            }
            if (settled) changed = true;
            else pending[kept++] = p;
        }
        pending.resize(kept);
    }
    changed = true;
    while (changed) {
        changed = false;
        size_t kept = 0;
        for (const pending_node& p : pending) {
            if (is_pending_cond(p) && sums.between(p.number, p.target) <= 1019) {
                p.node->data.branch.resolved = RESOLVED_BRACOND;
                sums.refresh(p.node);
                changed = true;
            } else {
                pending[kept++] = p;
            }
        }
        pending.resize(kept);
    }
    for (const pending_node& p : pending) {
        if (p.type == OC_INST) continue;
        p.node->data.branch.resolved = p.type == OC_BRANCH ? RESOLVED_GOTO : RESOLVED_GOTOCOND;
        sums.refresh(p.node);
    }
    // All distances before any branch turns into instructions.
    std::vector<int32_t> distances(branches.size(), 0);
    for (size_t i = 0; i < branches.size(); ++i) {
        const int32_t r = branches[i]->data.branch.resolved;
        if (r != RESOLVED_BRA && r != RESOLVED_BCOND && r != RESOLVED_BRACOND) continue;
        distances[i] = target_of[i] == -2 ? sums.distance(branches[i]) : sums.between(branches[i]->number, target_of[i]);
    }
    for (size_t i = 0; i < branches.size(); ++i) {
        ocode* n = branches[i];
        switch (n->data.branch.resolved) {
        case RESOLVED_BRA: resolve_to_bra(n, distances[i]); break;
        case RESOLVED_BCOND: resolve_to_bcond(n, distances[i]); break;
        case RESOLVED_BRACOND: resolve_to_bracond(n, distances[i]); break;
        case RESOLVED_GOTO: resolve_to_goto(n); break;
        case RESOLVED_GOTOCOND: resolve_to_gotocond(n); break;
        default: COMPILER_ASSERT(!"branch resolution form");
        }
    }
    // Labels no relocation names go; a label of in-line assembly stays,
    // as its code may name it. The list's head is its first node that
    // is not such a label, found before any of them is freed.
    auto removable = [](const label_node& l) {
        return !l.node->data.label.used_in_relocation && !(l.in_asm && l.node->data.label.sym);
    };
    ocode* head = list;
    for (size_t i = 0; head && i < labels.size() && labels[i].node == head && removable(labels[i]); ++i)
        head = head->next;
    for (const label_node& l : labels) {
        ocode* n = l.node;
        if (l.in_asm && n->data.label.sym) n->data.label.used_in_relocation = 1;
        if (!n->data.label.used_in_relocation) remove_instruction(n);
    }
    return head;
}
