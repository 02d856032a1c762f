// The optimiser's driver: #pragma varlocate, normalisation of register
// references, the function list of a code section, the per-function loop and
// the order of the passes over each code section.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_kept.h"
#include "compiler/back/opt18_local.h"
#include "compiler/front/front_support.h"
#include "compiler/front/phases.h"
#include "objfile/HeapPages.h"

namespace {

struct var_locate_item {
    int32_t kind;  // varlocate_kind_t
    int32_t bank;
    char* sname;
    char* name;
    var_locate_item* next;
};

var_locate_item* s_var_locate_list = nullptr;

char* copy_text(const char* text) {
    char* copy = text ? strdup(text) : nullptr;
    if (!copy) post_error(101);
    return copy;
}

var_locate_item* new_item(int32_t kind, const char* name) {
    auto* item = static_cast<var_locate_item*>(std::calloc(1, sizeof(var_locate_item)));
    if (!item) post_error(101);
    item->kind = kind;
    item->name = copy_text(name);
    COMPILER_ASSERT(item->name && "item->name");
    item->next = s_var_locate_list;
    s_var_locate_list = item;
    return item;
}

void s_apply_varlocate() {
    for (var_locate_item* item = s_var_locate_list; item; item = item->next) {
        symbol* s = sym_lookup_sym(item->name, 0);
        if (!s) {
            yywarning("symbol '%s' unknown in varlocate", item->name);
            continue;
        }
        // Items run newest first, so the earliest pragma is applied last.
        if (item->kind == VARLOCATE_SECTION) {
            s->placement |= SYM_HAS_SECTION;
            s->section_name = front_strdup(item->sname);
        } else {
            COMPILER_ASSERT(item->kind == VARLOCATE_BANK);
            s->placement |= SYM_HAS_BANK;
            s->bank_number = item->bank;
        }
    }
}

struct symref_pair {
    symbol** from;
    int32_t from_off;
    symbol** to;
    int32_t to_off;
};

// One name per register byte, so that later passes compare references by
// symbol and offset alone.
const symref_pair kNormalForms[] = {
    {&FSR0Hsym, 0, &FSR0Lsym, 1},       {&POSTINC0sym, 1, &INDF0sym, 0}, {&POSTDEC0sym, 1, &POSTINC0sym, 0},
    {&POSTDEC0sym, 2, &INDF0sym, 0},    {&FSR0sym, 0, &FSR0Lsym, 0},     {&FSR0sym, 1, &FSR0Lsym, 1},
    {&FSR1Hsym, 0, &FSR1Lsym, 1},       {&FSR1sym, 0, &FSR1Lsym, 0},     {&FSR1sym, 1, &FSR1Lsym, 1},
    {&FSR2Hsym, 0, &FSR2Lsym, 1},       {&FSR2sym, 0, &FSR2Lsym, 0},     {&FSR2sym, 1, &FSR2Lsym, 1},
    {&PRODHsym, 0, &PRODLsym, 1},       {&PRODsym, 0, &PRODLsym, 0},     {&PRODsym, 1, &PRODLsym, 1},
    {&TBLPTRHsym, 0, &TBLPTRLsym, 1},   {&TBLPTRUsym, 0, &TBLPTRLsym, 2},
};

void s_normalize_symref(symbol*& sym, int32_t& offset) {
    if (!sym) return;
    for (const symref_pair& p : kNormalForms) {
        if (*p.from == sym && p.from_off == offset) {
            sym = *p.to;
            offset = p.to_off;
            return;
        }
    }
    s_normalize_math_symref(sym, offset);
}

void normalize_operand(inst_operand& op) {
    if (op.type == SYMBOL_OP) s_normalize_symref(op.data.symbol.sym, op.data.symbol.offset);
}

bool has_first_operand(int32_t opcode) {
    // Bank selections by name are no encodable instruction but name a symbol.
    if (opcode == BANKSEL) return true;
    if (opcode == PAGESEL) return false;
    return hasOperandOne(static_cast<InstType>(opcode), INSTSET_Q8X) != 0;
}

struct function_entry {
    symbol* sym;
    ocode* first;
};

// Cuts the section's list into one detached list per function.
void s_build_function_list(ocode* list, std::vector<function_entry>& flist) {
    flist.clear();
    ocode* n = list;
    while (n) {
        ocode* next = n->next;
        if (n->type != OC_BFUNCT) {
            // Nothing outside a function takes part in the optimised section.
            if (n->type == OC_INST) inst_free(n->data.inst.ins);
            ocodeRelease(n);
            n = next;
            continue;
        }
        n->prev = nullptr;
        flist.push_back({n->data.funct.sym, n});
        ocode* oc = n->next;
        while (oc && oc->type != OC_EFUNCT) {
            ocode* after = oc->next;
            if (oc->type == OC_NOP || oc->type == OC_FUNCTION || oc->type == OC_PUSH_TEMPS ||
                oc->type == OC_POP_TEMPS) {
                oc->immutable = 0;
                remove_instruction(oc);
            }
            oc = after;
        }
        COMPILER_ASSERT(oc != nullptr);
        next = oc->next;
        oc->next = nullptr;
        if (next) next->prev = nullptr;
        n = next;
    }
}

}  // namespace

const char* opt_varlocate_bank(const char* name, int32_t bank) {
    var_locate_item* item = new_item(VARLOCATE_BANK, name);
    item->bank = bank;
    return item->name;
}

const char* opt_varlocate_section(const char* name, const char* section_name) {
    var_locate_item* item = new_item(VARLOCATE_SECTION, name);
    item->sname = copy_text(section_name);
    COMPILER_ASSERT(item->sname && "item->data.sname");
    return item->name;
}

void opt_varlocate_reset() {
    while (s_var_locate_list) {
        var_locate_item* next = s_var_locate_list->next;
        std::free(s_var_locate_list->name);
        std::free(s_var_locate_list->sname);
        std::free(s_var_locate_list);
        s_var_locate_list = next;
    }
}

void s_normalize_all_symrefs(ocode* list) {
    for (ocode* n = list; n; n = n->next) {
        if (n->type == OC_BTFBS || n->type == OC_BTFBC) {
            auto& bit = n->data.branch.data;
            if (bit.src_type == SRC_SYMBOL) s_normalize_symref(bit.sym, bit.offset);
            continue;
        }
        if (n->type != OC_INST) continue;
        inst* ins = n->data.inst.ins;
        if (!has_first_operand(ins->opcode) || ins->operand[0].type != SYMBOL_OP) continue;
        normalize_operand(ins->operand[0]);
        bool two_words = ins->opcode == CALL || ins->opcode == GOTO || ins->opcode == MOVFF || ins->opcode == LFSR;
        if (ins->opcode == MOVFF && n->next && n->next->type == OC_INST) normalize_operand(n->next->data.inst.ins->operand[0]);
        if (ins->opcode == LFSR) normalize_operand(ins->operand[1]);
        if (two_words && n->next) n = n->next;
    }
}

namespace {

[[noreturn]] void s_pass_does_not_end(const char* pass) {
    std::fflush(stdout);
    std::fprintf(stderr, "-internal- optimisation pass '%s' does not come to an end\n", pass);
    _assert(pass, __FILE__, __LINE__);
}

}  // namespace

bool opt_until_settled(const char* pass, int limit, const std::function<bool()>& step) {
    bool changed = false;
    for (int rounds = 0; step(); changed = true)
        if (++rounds > limit) s_pass_does_not_end(pass);
    return changed;
}

namespace {

// Whether records visited in this order lie so far from memory order that a
// walk over them waits for memory at most steps: more than half of the steps
// go back in memory. A walk that mostly goes forward, over the holes that
// dropped records leave and past the few records made since, is served by
// the prefetcher; putting such a list in order each round then costs more
// than it saves (a switch of thousands of cases, a quarter of whose steps go
// back: several per cent of the optimiser's time, no faster walks).
template <class T>
bool s_scattered(const std::vector<T*>& records) {
    size_t back = 0;
    for (size_t i = 1; i < records.size(); ++i)
        if (std::less<T*>()(records[i], records[i - 1])) ++back;
    return back * 2 > records.size();
}

struct layout_arrays {
    std::vector<ocode*> nodes, places;
    std::vector<inst*> insts, inst_places;
    std::vector<size_t> branch_places;
    std::vector<inst> inst_copies;
    std::vector<ocode> moved;

    void clear() {
        nodes.clear();
        places.clear();
        insts.clear();
        inst_places.clear();
        branch_places.clear();
        inst_copies.clear();
        moved.clear();
    }
};

// Puts the records of a function's nodes after `first`, and of their
// instructions, in list order in memory once they lie scattered. The rounds
// of the optimiser drop nodes and make new ones (labels above all) wherever
// the pools have a free record, so a long function that starts in memory
// order can end scattered, and every step of the many walks over it waits
// for memory. The records stay the same sets and `first` stays where it
// is; only which record holds which node or instruction changes.
// Returns the number of nodes in the list. With `branches` the walk also
// numbers the list from 0 at `first` and gives the function's branch nodes
// in list order where they lie afterwards, as the branch settling that comes
// next needs them: it is then spared a walk of its own.
int s_lay_out_in_order(ocode* first, std::vector<ocode*>* branches) {
    COMPILER_ASSERT(!first->prev);
    static kept_arrays<layout_arrays> kept;
    kept_arrays<layout_arrays>::lease work(kept);
    std::vector<ocode*>& nodes = work->nodes;
    std::vector<inst*>& insts = work->insts;
    std::vector<size_t>& branch_places = work->branch_places;
    bool in_body = true;  // before the function's end
    if (branches) first->number = 0;
    for (ocode* n = first->next; n; n = n->next) {
        COMPILER_ASSERT(n->prev->next == n);
        if (branches) {
            n->number = static_cast<int32_t>(nodes.size()) + 1;
            if (n->type == OC_EFUNCT) in_body = false;
            if (in_body && is_branch_pseudo_inst(n)) branch_places.push_back(nodes.size());
        }
        nodes.push_back(n);
        if (n->type == OC_INST && n->data.inst.ins) insts.push_back(n->data.inst.ins);
    }
    if (s_scattered(insts)) {
        std::vector<inst*>& inst_places = work->inst_places;
        inst_places = insts;
        opt_local::sort_by_address(inst_places);
        // Every node owns its instruction record; should two share one, the
        // instructions stay where they are.
        if (std::adjacent_find(inst_places.begin(), inst_places.end()) == inst_places.end()) {
            std::vector<inst>& copies = work->inst_copies;
            copies.reserve(insts.size());
            for (inst* ins : insts) copies.push_back(*ins);
            for (size_t i = 0; i < insts.size(); ++i) *inst_places[i] = copies[i];
            size_t i = 0;
            for (ocode* n : nodes)
                if (n->type == OC_INST && n->data.inst.ins) n->data.inst.ins = inst_places[i++];
        }
    }
    const int count = static_cast<int>(nodes.size()) + 1;
    if (!s_scattered(nodes)) {
        if (branches)
            for (size_t at : branch_places) branches->push_back(nodes[at]);
        return count;
    }
    std::vector<ocode*>& places = work->places;
    places = nodes;
    opt_local::sort_by_address(places);
    // A label branch names its label by position: the node moves.
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->number = static_cast<int32_t>(i);
    std::vector<ocode>& moved = work->moved;
    moved.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        ocode& m = moved.emplace_back(*nodes[i]);
        m.prev = i == 0 ? first : places[i - 1];
        m.next = i + 1 < nodes.size() ? places[i + 1] : nullptr;
        if (is_branch_pseudo_inst(&m) && m.data.branch.type == LABEL_BRANCH && m.data.branch.node) {
            ocode* target = m.data.branch.node;
            const auto at = static_cast<size_t>(target->number);
            if (at < nodes.size() && nodes[at] == target) m.data.branch.node = places[at];
        }
        if (m.type == OC_LABEL && m.data.label.sym && ocode_symbol_node(m.data.label.sym) == nodes[i])
            ocode_symbol_node(m.data.label.sym) = places[i];
        if (branches) m.number = static_cast<int32_t>(i) + 1;
    }
    for (size_t i = 0; i < nodes.size(); ++i) *places[i] = moved[i];
    first->next = places.empty() ? nullptr : places[0];
    if (branches)
        for (size_t at : branch_places) branches->push_back(places[at]);
    return count;
}

}  // namespace

int s_optimize_function(ocode* first) {
    int32_t counter = 1;
    int iterations = 0;
    bool changed = false;
    // The branches as the end of the last round settled them, with nothing
    // left for another settling: the layout of the next round moves records
    // but changes no node, so settling them first thing would find nothing.
    bool branches_at_rest = false;
    do {
        changed = false;
        // The passes number the nodes themselves; only the count is needed
        // here, and the branch nodes when the branches settle first.
        const bool settle_first = do_branch_optimizations && !branches_at_rest;
        std::vector<ocode*> branches;
        const int limit = 2 * s_lay_out_in_order(first, settle_first ? &branches : nullptr) + 16;
        auto settle = [&](const char* pass, const std::function<bool()>& step) {
            if (opt_until_settled(pass, limit, step)) changed = true;
        };
        if (settle_first && opt_local::settle_branches(std::move(branches), limit)) changed = true;
        branches_at_rest = false;
        block* blocks = s_calculate_basic_blocks(first, &counter);
        if (dump_assembly_level_basic_blocks) {
            std::printf("\n\n++++++++++ Dump of assembly level basic blocks\n");
            dumpBasicBlocks(blocks);
            std::printf("\n++++++++++ end of assembly level basic block dump\n");
        }
        if (do_banking_optimizations || do_wreg_tracking)
            opt_banking(blocks, opt_peephole_block);
        else
            for (block* b = blocks; b; b = b->next) opt_peephole_block(b);
        if (do_code_straightening) settle("code straightening", [&] { return s_straighten(blocks, &counter); });
        if (do_tail_merging) settle("tail merging", [&] { return s_tail_merging(blocks, &counter); });
        if (do_branch_optimizations)
            settle("branch optimisation", [&] { return s_block_branch_optimizations(blocks); });
        if (do_unreachable_code_removal)
            settle("unreachable code removal", [&] { return s_unreachable_code_removal(blocks); });
        if (do_copy_propagation && do_redundant_store_elimination) {
            for (block* b = blocks; b;) {
                // Removals never empty a block, but the next is taken first
                // all the same, as the pass on its own does.
                block* next = b->next;
                if (opt_copy_propagation_block(b)) changed = true;
                if (opt_redundant_store_elimination_block(b)) changed = true;
                b = next;
            }
        } else {
            if (do_copy_propagation && opt_copy_propagation(blocks)) changed = true;
            if (do_redundant_store_elimination && opt_redundant_store_elimination(blocks)) changed = true;
        }
        // The dead code removal wants the blocks a new build would make.
        // Where the passes left them so, they serve as they are: a new
        // build would make the same again at the cost of a walk over every
        // node. The dead code removal numbers every node afresh, as the
        // build would have done.
        if (!do_dead_code_removal || !s_blocks_as_built(blocks, &counter)) {
            s_convert_block_branches(blocks, true);
            s_free_blocks(blocks);
            blocks = s_calculate_basic_blocks(first, &counter);
        }
        if (do_dead_code_removal && opt_data_flow_dead_code(first->data.funct.sym, blocks)) changed = true;
        ++iterations;
        const bool settle_last = changed && iterations < 10 && do_branch_optimizations;
        s_convert_block_branches(blocks, settle_last);
        s_free_blocks(blocks);
        // Code and blocks removed since the branches settled can leave a
        // branch to the next word or to another branch. Settling them before
        // the next round, which comes anyway, lets that round find nothing
        // left to do, where it would otherwise change the branches and need
        // one more round of every pass after it (a switch of thousands of
        // cases).
        if (settle_last) opt_local::settle_branches(first, limit, &branches_at_rest);
    } while (iterations < 10 && changed);
    return iterations;
}

void optimize_assembly() {
    pa_begin_unit();
    s_apply_varlocate();
    std::vector<std::pair<symbol*, section*>> sections;
    std::set<section*> seen;
    for (void* e = master_symbol_list ? list_first(master_symbol_list) : nullptr; e; e = list_next(e)) {
        symbol* s = *static_cast<symbol**>(e);
        if (s->kind != SECTION_ENTRY || !s->data.var.section) continue;
        section* scn = s->data.var.section;
        // A section entered again later in the unit is one list, treated once.
        if (scn->kind == SCN_CODE && seen.insert(scn).second) sections.emplace_back(s, scn);
    }
    for (auto& [sym, scn] : sections) s_normalize_all_symrefs(scn->code);
    for (auto& [section_symbol, scn] : sections) {
        if (!scn->code) continue;
        s_convert_literal_branches(scn->code);
        if (global_optimize_flag) {
            // Kept from one section to the next: growing it afresh asks the
            // allocator for ever larger pieces, and each such request first
            // merges every small block freed since the last one.
            static std::vector<function_entry> flist;
            s_build_function_list(scn->code, flist);
            COMPILER_ASSERT(!flist.empty() && "flist");
            for (function_entry& f : flist)
                if (!f.sym || !(f.sym->flags & SYM_HAS_ASM)) {
                    s_optimize_function(f.first);
                    objfile::adviseHeap();
                }
            opt_release_kept_arrays();
            ocode* tail = nullptr;
            for (function_entry& f : flist) {
                if (tail) {
                    tail->next = f.first;
                    f.first->prev = tail;
                }
                for (tail = f.first; tail->next;) tail = tail->next;
            }
            scn->code = flist.front().first;
            if (do_procedural_abstraction) {
                for (int32_t i = 0; i < procedural_abstraction_count; ++i)
                    if (!perform_procedural_abstraction(section_symbol, scn->code)) break;
            }
            opt_post_abstraction_peephole(scn->code);
        }
        scn->code = s_resolve_branches(scn->code);
    }
}
