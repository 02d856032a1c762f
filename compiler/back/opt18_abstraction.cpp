// Procedural abstraction: instruction sequences that occur at several places
// of a code section move into a procedure of their own ("__pa_<n>", appended
// to the section), and each place becomes a CALL of it, or a branch into it
// when the sequence ends in a return or an unconditional branch.
//
// A sequence that holds a call never moves, and the procedures are not
// searched again, so no procedure calls another: abstraction adds at most
// one level to the hardware return stack at any point of a run, and a
// program that fits the stack without it fits with it.
//
// Every instruction gets a key, equal for equal instructions, from a hash
// table of instruction contents. Candidate sequences are found by grouping
// the start positions by the keys of their first three nodes, sorting each
// group by the keys that follow and reading the repeated prefixes off the
// longest common prefixes of neighbours; no pair of positions is compared
// blindly, so the search is not quadratic in the section's length.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/trnlayer.h"

namespace {

// Numbers of the procedures of the unit, the procedures themselves, and the
// key counter.
unsigned long procedure_number = 0;
std::unordered_set<const symbol*> s_procedures;
uint32_t s_key_counter = 0;

constexpr int32_t kMinLength = 3;

// A stretch of a function's code that control enters at its top only and
// that holds only instructions and pseudo branches.
// Its nodes lie in one array for the whole section, which keeps them
// together and spares an allocation for every block.
struct pa_block {
    int32_t number;
    std::span<ocode* const> nodes;
};

// A repeated sequence: `length` nodes from each occurrence's start.
struct occurrence {
    int32_t blk;
    int32_t pos;
};

struct item {
    int32_t length;
    std::vector<occurrence> occurrences;  // non-overlapping, in list order
    int32_t order;  // creation order, the last tie-break

    int32_t count() const { return static_cast<int32_t>(occurrences.size()); }
    int32_t saving() const { return length * (count() - 1) - 2 * count() - 1; }
};

ocode* branch_target(const ocode* n) {
    switch (n->data.branch.type) {
    case SYMBOL_BRANCH: return n->data.branch.label ? ocode_symbol_node(n->data.branch.label) : nullptr;
    case LABEL_BRANCH: return n->data.branch.node;
    case BLOCK_BRANCH: return n->data.branch.block ? n->data.branch.block->bblock : nullptr;
    default: return nullptr;
    }
}

// ---- Keys -----------------------------------------------------------------------------

size_t mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

// The node's content, equal for two nodes that do the same thing wherever
// they stand: an instruction's opcode and operands (symbol, offset and
// relocation, or literal), a pseudo branch's kind and target node and a bit
// test's operand. The fields are written one after the other, each record's
// layout following from the fields before it, so two contents are equal
// exactly when their fields are. The table of keys holds these values, not
// nodes, so rewriting or freeing a node never disturbs it.
struct content_fields {
    static constexpr size_t kMax = 18;  // an instruction: kind, opcode, 4 x 4 operand fields
    std::array<int64_t, kMax> field{};
    size_t count = 0;

    void put(int64_t v) {
        COMPILER_ASSERT(count < kMax);
        field[count++] = v;
    }
    void put(const void* p) { put(static_cast<int64_t>(reinterpret_cast<intptr_t>(p))); }
    bool operator==(const content_fields& o) const {
        return count == o.count && std::equal(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(count),
                                              o.field.begin());
    }
};

struct content_hash {
    size_t operator()(const content_fields& c) const {
        size_t h = c.count;
        for (size_t i = 0; i < c.count; ++i) h = mix(h, static_cast<size_t>(c.field[i]));
        return h;
    }
};

content_fields content(const ocode* n) {
    content_fields s;
    s.put(n->type);
    if (n->type == OC_INST) {
        const inst* x = n->data.inst.ins;
        s.put(x->opcode);
        for (const inst_operand& op : x->operand) {
            s.put(op.type);
            if (op.type == SYMBOL_OP) {
                s.put(op.data.symbol.sym);
                s.put(op.data.symbol.offset);
                s.put(op.reloc);
            } else if (op.type == LITERAL_OP) {
                s.put(op.data.literal);
            }
        }
        return s;
    }
    s.put(branch_target(n));
    if (n->type == OC_BTFBS || n->type == OC_BTFBC) {
        const auto& d = n->data.branch.data;
        s.put(d.src_type);
        s.put(d.bit);
        if (d.src_type == SRC_SYMBOL) {
            s.put(d.sym);
            s.put(d.offset);
            s.put(d.access);
        } else {
            s.put(d.slot);
        }
    }
    return s;
}

// One key per distinct content.
class key_table {
public:
    uint32_t key(ocode* n) {
        auto [it, fresh] = keys_.emplace(content(n), 0);
        if (fresh) it->second = ++s_key_counter;
        return n->key = it->second;
    }

private:
    std::unordered_map<content_fields, uint32_t, content_hash> keys_;
};

// ---- Blocks ---------------------------------------------------------------------------

bool names_control_register(const inst_operand& op) {
    if (op.type != SYMBOL_OP) return false;
    const symbol* s = op.data.symbol.sym;
    return s && (s == TOSsym || s == STKPTRsym || s == PCLsym || s == PCLATHsym || s == PCLATUsym);
}

// Nodes that may not move into a procedure: code written by hand, control
// transfers by real instructions (relative or absolute) and skips, whose
// meaning depends on where they stand, and anything that works on the
// return stack or the program counter, which a CALL changes. A call stays
// too: inside a procedure it would take a second return-stack level.
bool s_pa_movable(const ocode* n) {
    if (n->immutable) return false;  // a sequence whose layout is fixed, e.g. an indirect-call stub
    if (is_branch_pseudo_inst(n)) return branch_target(n) != nullptr;
    if (n->type != OC_INST) return false;
    const inst* ins = n->data.inst.ins;
    if (ins->from_asm) return false;
    if (is_branch(n) || is_skip_conditional(n)) return false;
    switch (ins->opcode) {
    case CALL: case RCALL: case PUSH: case POP: case CALLW: case RESET: case SLEEP: case CLRWDT: return false;
    default: break;
    }
    for (const inst_operand& op : ins->operand)
        if (names_control_register(op)) return false;
    return true;
}

bool ends_block(const ocode* n) { return is_branch_pseudo_inst(n) || is_return(n); }

void dump_nodes(std::span<ocode* const> nodes) {
    for (const ocode* n : nodes) printOcode(n, 1);
}

void dump_block(const pa_block& b) {
    const std::string rule(56, '=');
    std::printf("BLOCK %d\n%s\n", b.number, rule.c_str());
    dump_nodes(b.nodes);
    std::printf("%s\n\n", rule.c_str());
}

// The blocks' nodes go into `arena`, which must not grow afterwards.
std::vector<pa_block> s_pa_calculate_basic_blocks(ocode* list, int32_t& block_id, std::vector<ocode*>& arena) {
    size_t count = 0;
    for (const ocode* n = list; n; n = n->next) ++count;
    arena.clear();
    arena.reserve(count);
    std::vector<pa_block> blocks;
    size_t start = 0;  // of the open block in the arena
    auto close = [&] {
        if (arena.size() > start) {
            blocks.push_back({block_id++, std::span<ocode* const>(arena.data() + start, arena.size() - start)});
            start = arena.size();
        }
    };
    auto open_empty = [&] { return arena.size() == start; };
    for (ocode* n = list; n; n = n->next) {
        if (n->type == OC_BFUNCT) {
            close();
            const symbol* fn = n->data.funct.sym;
            // Code with in-line assembly stays exactly as written; a
            // procedure made by an earlier round is not searched again.
            if (fn && ((fn->flags & SYM_HAS_ASM) || s_procedures.count(fn))) {
                while (n->next && n->type != OC_EFUNCT) n = n->next;
            }
            continue;
        }
        if (n->type == OC_INST && n->data.inst.ins->opcode == WORD2 && !open_empty()) {
            arena.push_back(n);  // the second word goes with its first
            continue;
        }
        if (!s_pa_movable(n)) {
            close();
            // What a skip passes over stays where it is, too; second words
            // go with their first.
            if (is_skip_conditional(n) && n->next && n->next->type == OC_INST) n = n->next;
            while (n->type == OC_INST && n->next && n->next->type == OC_INST &&
                   n->next->data.inst.ins->opcode == WORD2)
                n = n->next;
            continue;
        }
        arena.push_back(n);
        if (ends_block(n)) close();
    }
    close();
    COMPILER_ASSERT(arena.size() <= count);
    return blocks;
}

// ---- Candidate search ---------------------------------------------------------------

struct position {
    int32_t blk;
    int32_t pos;
};

class searcher {
public:
    searcher(const std::vector<pa_block>& blocks, const std::vector<std::span<const uint32_t>>& keys)
        : blocks_(blocks), keys_(keys) {}

    std::vector<item> run() {
        // A block takes part when it has four nodes or more; no sequence
        // starts at one of its last three nodes or at a second word.
        struct tri_hash {
            size_t operator()(const std::array<uint32_t, 3>& k) const { return mix(mix(k[0], k[1]), k[2]); }
        };
        // Each distinct triple gets a number in the order it first occurs;
        // the positions are then grouped by it with a counting sort, which
        // keeps them in list order within a group.
        std::unordered_map<std::array<uint32_t, 3>, uint32_t, tri_hash> ids;
        std::vector<std::pair<uint32_t, position>> starts;
        for (int32_t b = 0; b < static_cast<int32_t>(blocks_.size()); ++b) {
            const auto& nodes = blocks_[static_cast<size_t>(b)].nodes;
            const auto count = static_cast<int32_t>(nodes.size());
            for (int32_t i = 0; i + 4 <= count; ++i) {
                const ocode* n = nodes[static_cast<size_t>(i)];
                if (n->type == OC_INST && n->data.inst.ins->opcode == WORD2) continue;
                const auto& k = keys_[static_cast<size_t>(b)];
                std::array<uint32_t, 3> tri{k[static_cast<size_t>(i)], k[static_cast<size_t>(i) + 1],
                                            k[static_cast<size_t>(i) + 2]};
                auto [it, fresh] = ids.try_emplace(tri, static_cast<uint32_t>(ids.size()));
                starts.push_back({it->second, {b, i}});
            }
        }
        std::vector<size_t> first(ids.size() + 1, 0);
        for (const auto& s : starts) ++first[s.first + 1];
        for (size_t id = 1; id < first.size(); ++id) first[id] += first[id - 1];
        std::vector<position> grouped(starts.size());
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (const auto& s : starts) grouped[next[s.first]++] = s.second;
        for (size_t id = 0; id + 1 < first.size(); ++id) {
            std::span<position> g(grouped.data() + first[id], first[id + 1] - first[id]);
            if (g.size() >= 2) intervals(g);
        }
        return std::move(items_);
    }

private:
    int32_t remaining(const position& p) const {
        return static_cast<int32_t>(blocks_[static_cast<size_t>(p.blk)].nodes.size()) - p.pos;
    }
    uint32_t key_at(const position& p, int32_t i) const {
        return keys_[static_cast<size_t>(p.blk)][static_cast<size_t>(p.pos + i)];
    }
    int32_t common_prefix(const position& a, const position& b) const {
        const int32_t n = std::min(remaining(a), remaining(b));
        int32_t i = 0;
        while (i < n && key_at(a, i) == key_at(b, i)) ++i;
        return i;
    }

    // Every set of positions that share a prefix of h >= 3 keys, with the
    // longest such h, is an interval of the sorted group.
    void intervals(std::span<position> g) {
        std::stable_sort(g.begin(), g.end(), [&](const position& a, const position& b) {
            const int32_t l = common_prefix(a, b);
            if (l == remaining(a) || l == remaining(b)) return remaining(a) < remaining(b);
            return key_at(a, l) < key_at(b, l);
        });
        const size_t m = g.size();
        std::vector<int32_t> lcp(m + 1, 0);
        for (size_t k = 1; k < m; ++k) lcp[k] = common_prefix(g[k - 1], g[k]);
        struct open {
            int32_t h;
            size_t lb;
        };
        std::vector<open> stack{{0, 0}};
        for (size_t k = 1; k <= m; ++k) {
            size_t lb = k - 1;
            const int32_t cur = lcp[k];
            while (stack.back().h > cur) {
                open o = stack.back();
                stack.pop_back();
                if (o.h >= kMinLength) add_item(g, o.lb, k - 1, o.h);
                lb = o.lb;
            }
            if (stack.back().h < cur) stack.push_back({cur, lb});
        }
    }

    void add_item(std::span<const position> g, size_t lo, size_t hi, int32_t length) {
        const position& first = g[lo];
        const auto& nodes = blocks_[static_cast<size_t>(first.blk)].nodes;
        // A sequence never ends between the two words of an instruction nor
        // with a conditional branch.
        while (length > 0) {
            const ocode* last = nodes[static_cast<size_t>(first.pos + length - 1)];
            const bool split = first.pos + length < static_cast<int32_t>(nodes.size()) &&
                               nodes[static_cast<size_t>(first.pos + length)]->type == OC_INST &&
                               nodes[static_cast<size_t>(first.pos + length)]->data.inst.ins->opcode == WORD2;
            if (!split && !(is_branch(last) && !is_unconditional_branch(last))) break;
            --length;
        }
        if (length < kMinLength) return;
        std::vector<position> where(g.begin() + static_cast<std::ptrdiff_t>(lo),
                                    g.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
        std::sort(where.begin(), where.end(),
                  [](const position& a, const position& b) { return a.blk != b.blk ? a.blk < b.blk : a.pos < b.pos; });
        item it{length, {}, static_cast<int32_t>(items_.size())};
        for (const position& p : where) {
            // An occurrence that overlaps one taken before it is left alone.
            if (!it.occurrences.empty() && it.occurrences.back().blk == p.blk &&
                p.pos < it.occurrences.back().pos + length)
                continue;
            it.occurrences.push_back({p.blk, p.pos});
        }
        if (it.count() >= 2 && it.saving() > 0) items_.push_back(std::move(it));
    }

    const std::vector<pa_block>& blocks_;
    const std::vector<std::span<const uint32_t>>& keys_;
    std::vector<item> items_;
};

// ---- Abstraction ----------------------------------------------------------------------

type* procedure_type() {
    if (default_function_type) return type_copy(default_function_type);
    type* r = type_create();
    r->type = BASIC_TYPE;
    r->data.basic.base = BT_INT;
    type* f = type_create();
    f->type = FUNCTION_TYPE;
    f->location = ROM_LOC;
    f->range = FAR_RANGE;
    f->next = r;
    return f;
}

ocode* append(ocode*& tail, ocode* n) {
    tail->next = n;
    n->prev = tail;
    n->next = nullptr;
    tail = n;
    return n;
}

struct procedure {
    symbol* sym;
    ocode* body;  // first node of the body
    std::vector<ocode*> nodes;  // entry, body, exit, for the dump
};

// Appends the procedure after `tail`; the template's instruction records
// move to the procedure's nodes.
procedure s_pa_create_procedure(ocode*& tail, symbol* section_symbol, const std::vector<ocode*>& tmpl,
                                bool ends_in_return_or_branch, key_table& keys) {
    char name[40];
    std::snprintf(name, sizeof name, "__pa_%lu", procedure_number++);
    symbol* fn = sym_create_symbol(name, procedure_type(), INTERNAL_LINKAGE, STATIC);
    s_procedures.insert(fn);
    fn->placement |= SYM_HAS_SECTION;
    const section* scn = section_symbol ? section_symbol->data.var.section : nullptr;
    fn->section_name = front_strdup(scn && scn->name ? scn->name : "");
    const ocode* head = tmpl.front();
    sym_begin_function(fn, head->line, head->file);

    procedure p{fn, nullptr, {}};
    p.nodes.push_back(append(tail, ocodeBFunct(fn, head->line, head->file)));
    for (ocode* t : tmpl) {
        ocode* copy = nullptr;
        if (t->type == OC_INST) {
            copy = ocodeInst(t->data.inst.ins, t->line, t->file);
            t->data.inst.ins = nullptr;
        } else {
            copy = ocodeCreate();
            copy->type = t->type;
            copy->data.branch = t->data.branch;
            copy->line = t->line;
            copy->file = t->file;
        }
        copy->key = t->key;
        append(tail, copy);
        if (!p.body) p.body = copy;
        p.nodes.push_back(copy);
    }
    if (!ends_in_return_or_branch) {
        ocode* ret = append(tail, ocodeInst(i18_RETURN(0), tail->line, tail->file));
        keys.key(ret);
        p.nodes.push_back(ret);
    }
    ocode* end = append(tail, ocodeEFunct(fn, tail->line, tail->file));
    p.nodes.push_back(end);
    sym_end_function(fn, end->line, end->file);
    return p;
}

void set_inst(ocode* n, inst* ins) {
    if (n->type == OC_INST) inst_free(n->data.inst.ins);
    std::memset(&n->data, 0, sizeof n->data);
    n->type = OC_INST;
    n->data.inst.ins = ins;
}

void drop(ocode* n) {
    if (n->type == OC_INST) inst_free(n->data.inst.ins);
    remove_instruction(n);
}

void s_pa_print_match(const item& it, const std::vector<pa_block>& blocks) {
    std::printf("%ld Matching instructions (Blocks", static_cast<long>(it.length));
    for (const occurrence& o : it.occurrences) std::printf(" #%d", blocks[static_cast<size_t>(o.blk)].number);
    std::printf(")\n");
    int i = 0;
    for (const occurrence& o : it.occurrences) {
        std::printf("********** MATCH %d\n", i++);
        const auto& nodes = blocks[static_cast<size_t>(o.blk)].nodes;
        for (int32_t k = 0; k < it.length; ++k) {
            const ocode* n = nodes[static_cast<size_t>(o.pos + k)];
            std::printf("%5ld: ", static_cast<long>(n->key));
            printOcode(n, 1);
        }
    }
    std::printf("\n");
}

void dump_list(const char* title, const ocode* list) {
    std::printf("\n\n%s\n\n", title);
    for (const ocode* n = list; n; n = n->next) printOcode(n, 1);
    std::printf("\n\n");
}

}  // namespace

void pa_begin_unit() {
    procedure_number = 0;
    s_procedures.clear();
}

int perform_procedural_abstraction(symbol* section_symbol, ocode* list) {
    if (!list) return 0;
    if (dump_procedural_abstraction) dump_list("BEFORE PROCEDURAL ABSTRACTION", list);
    int32_t block_id = 0;
    std::vector<ocode*> arena;
    std::vector<pa_block> blocks = s_pa_calculate_basic_blocks(list, block_id, arena);
    if (dump_procedural_abstraction)
        for (const pa_block& b : blocks) dump_block(b);
    if (blocks.empty()) return 0;

    key_table keys;
    std::vector<uint32_t> key_arena;
    key_arena.reserve(arena.size());
    std::vector<std::span<const uint32_t>> block_keys;
    for (const pa_block& b : blocks) {
        const size_t start = key_arena.size();
        for (ocode* n : b.nodes) key_arena.push_back(keys.key(n));
        block_keys.emplace_back(key_arena.data() + start, b.nodes.size());
    }
    std::vector<item> items = searcher(blocks, block_keys).run();
    std::stable_sort(items.begin(), items.end(), [](const item& a, const item& b) {
        if (a.saving() != b.saving()) return a.saving() > b.saving();
        return a.length > b.length;
    });

    ocode* tail = list;
    while (tail->next) tail = tail->next;
    // The nodes abstracted so far, by their place in the arena.
    std::vector<char> taken(arena.size(), 0);
    auto arena_index = [&](const occurrence& o) {
        return static_cast<size_t>(blocks[static_cast<size_t>(o.blk)].nodes.data() - arena.data()) +
               static_cast<size_t>(o.pos);
    };
    int changed = 0;
    for (const item& it : items) {
        std::vector<std::vector<ocode*>> places;
        bool overlaps = false;
        for (const occurrence& o : it.occurrences) {
            const auto& nodes = blocks[static_cast<size_t>(o.blk)].nodes;
            std::vector<ocode*> place(nodes.begin() + o.pos, nodes.begin() + o.pos + it.length);
            for (size_t k = 0; k < place.size(); ++k) overlaps = overlaps || taken[arena_index(o) + k];
            places.push_back(std::move(place));
        }
        // A sequence that shares nodes with one already abstracted is no
        // longer what the search saw.
        if (overlaps) continue;
        for (const occurrence& o : it.occurrences)
            std::fill_n(taken.begin() + static_cast<std::ptrdiff_t>(arena_index(o)), it.length, 1);
        if (dump_procedural_abstraction) s_pa_print_match(it, blocks);

        const std::vector<ocode*>& tmpl = places.front();
        const ocode* last = tmpl.back();
        const bool ends = is_return(last) || is_unconditional_branch(last);
        procedure p = s_pa_create_procedure(tail, section_symbol, tmpl, ends, keys);
        ocode* entry = nullptr;
        if (ends) entry = objInsertLabel(p.body);
        if (dump_procedural_abstraction) {
            std::printf("BLOCK %d\n", block_id);
            block_id += 3;
            const std::string rule(56, '=');
            std::printf("%s\n", rule.c_str());
            dump_nodes(p.nodes);
            std::printf("%s\n\n", rule.c_str());
        }
        for (const auto& place : places) {
            ocode* first = place[0];
            if (ends) {
                if (first->type == OC_INST) inst_free(first->data.inst.ins);
                std::memset(&first->data, 0, sizeof first->data);
                first->type = OC_BRANCH;
                first->data.branch.type = LABEL_BRANCH;
                first->data.branch.node = entry;
                for (size_t k = 1; k < place.size(); ++k) drop(place[k]);
            } else {
                set_inst(first, i18_CALL(p.sym, 0, 0));
                set_inst(place[1], i18_CALL2(p.sym, 0, 0));
                keys.key(place[1]);
                for (size_t k = 2; k < place.size(); ++k) drop(place[k]);
            }
            keys.key(first);
        }
        changed = 1;
    }
    if (dump_procedural_abstraction) dump_list("AFTER PROCEDURAL ABSTRACTION", list);
    return changed;
}
