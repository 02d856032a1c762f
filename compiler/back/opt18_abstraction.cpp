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
// table of instruction contents. Candidate sequences are read off one suffix
// array of all blocks' keys and the longest common prefixes of neighbours
// in it, the start positions grouped by the keys of their first three
// nodes; nothing compares two positions key by key, so the search stays
// n log n in the section's length even where the code repeats itself over
// thousands of lines.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <span>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/opt18.h"
#include "compiler/back/record_pool.h"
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
    std::span<const uint32_t> keys;   // of the nodes
    std::span<const uint8_t> shapes;  // of the nodes, kSecondWord and kEndsBadly
};

// What the search needs to know of a node's shape, taken while the node is
// at hand: a second word of an instruction, and a node a sequence may not
// end with (a conditional branch or skip).
constexpr uint8_t kSecondWord = 1;
constexpr uint8_t kEndsBadly = 2;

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

// A sequence the search found before its occurrences are counted: the
// starts starts_[lo, hi) share it, their text places running from low to
// high. No more than `most` of them can be taken without overlap, so the
// item saves at most `bound`.
// The places, counts and saving all fall short of the text's length: a
// long block has hundreds of thousands of candidates, written once and read
// once each, and half the room is half the traffic.
struct candidate {
    int32_t length;
    int32_t order;  // creation order, the last tie-break
    int32_t bound;
    uint32_t lo, hi;
    uint32_t low, high;
    uint32_t most;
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
    // Only the first `count` are ever read: a content is made for every
    // node of a section, and clearing the whole array each time cost a
    // quarter of a look-up.
    std::array<int64_t, kMax> field;
    size_t count = 0;

    void put(int64_t v) {
        COMPILER_ASSERT(count < kMax);
        field[count++] = v;
    }
    void put(const void* p) { put(static_cast<int64_t>(reinterpret_cast<intptr_t>(p))); }
    std::span<const int64_t> fields() const { return {field.data(), count}; }
};

size_t content_hash(std::span<const int64_t> fields) {
    size_t h = fields.size();
    for (int64_t f : fields) h = mix(h, static_cast<size_t>(f));
    return h;
}

// Written into the caller's record, which is never copied: only the fields
// put are ever read.
void content(const ocode* n, content_fields& s) {
    s.count = 0;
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
        return;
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
}

// One key per distinct content, in an open-addressed table: the contents'
// fields lie one after the other in one array and the slots hold their
// places, so a look-up is a probe or two in contiguous memory instead of a
// walk to a node of its own, and the arrays serve every section of the unit
// without being allocated again.
class key_table {
public:
    // Empties the table for the next section. It starts at the size the
    // last section's contents needed, not at twice its nodes: most nodes
    // repeat a content, and a table sized by the nodes of a large section
    // spreads its few contents over megabytes of slots, where nearly every
    // probe misses the cache.
    void reset() {
        size_t want = 64;
        while (want < 2 * contents_.size()) want *= 2;
        contents_.clear();
        fields_.clear();
        slots_.assign(want, slot{});
    }

    uint32_t key(ocode* n) {
        content_fields c;
        content(n, c);
        const std::span<const int64_t> fields = c.fields();
        const size_t h = content_hash(fields);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            slot& s = slots_[i];
            if (s.place == 0) break;
            const stored& t = contents_[s.place - 1];
            if (s.hash == h && t.count == fields.size() &&
                std::equal(fields.begin(), fields.end(), fields_.begin() + static_cast<std::ptrdiff_t>(t.begin)))
                return n->key = t.key;
        }
        contents_.push_back({static_cast<uint32_t>(fields_.size()), static_cast<uint32_t>(fields.size()), ++s_key_counter});
        fields_.insert(fields_.end(), fields.begin(), fields.end());
        insert(h, contents_.size());
        if (2 * contents_.size() > slots_.size()) grow();
        return n->key = s_key_counter;
    }

private:
    struct slot {
        size_t hash = 0;
        size_t place = 0;  // in contents_, from 1; 0 where the slot is free
    };

    void insert(size_t h, size_t place) {
        const size_t mask = slots_.size() - 1;
        size_t i = h & mask;
        while (slots_[i].place != 0) i = (i + 1) & mask;
        slots_[i] = {h, place};
    }

    void grow() {
        std::vector<slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const slot& s : old)
            if (s.place != 0) insert(s.hash, s.place);
    }

    // A content's fields are fields_[begin .. begin + count).
    struct stored {
        uint32_t begin, count, key;
    };
    std::vector<stored> contents_;
    std::vector<int64_t> fields_;
    std::vector<slot> slots_;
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
    if (is_branch(n)) return false;  // a skip too: is_branch counts skips among branches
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

// The nodes of a section's blocks, their keys and shapes, one after the
// other in block order; kept from one section to the next.
struct section_nodes {
    std::vector<ocode*> nodes;
    std::vector<uint32_t> keys;
    std::vector<uint8_t> shapes;
    ocode* tail = nullptr;  // the list's last node
    // The blocks over the nodes, and where each begins among them. Kept
    // from one section to the next like the nodes: a vector that grows
    // afresh for every section asks the allocator for ever larger pieces of
    // a heap that a large unit has left full of small free ones.
    std::vector<pa_block> blocks;
    std::vector<size_t> begins;
};

// Of a node the block walk takes: an instruction that is no branch nor
// skip, as s_pa_movable wants, or the second word of one, or else a pseudo
// branch. Told from the node's kind and opcode alone: the general tests of
// a branch look the opcode up in lists, twice a node of every section.
uint8_t shape_of(const ocode* n) {
    if (n->type == OC_INST) return n->data.inst.ins->opcode == WORD2 ? kSecondWord : 0;
    COMPILER_ASSERT(is_branch_pseudo_inst(n));
    return n->type == OC_BRANCH ? 0 : kEndsBadly;
}

// The blocks' nodes go into `all`, which must not grow afterwards, each
// with its key and shape, so that the search touches no node again. One
// walk over the list finds the blocks; their spans are set once `all` is
// complete. Keys are given in list order.
const std::vector<pa_block>& s_pa_calculate_basic_blocks(ocode* list, int32_t& block_id, section_nodes& all,
                                                         key_table& keys) {
    std::vector<ocode*>& arena = all.nodes;
    arena.clear();
    all.keys.clear();
    all.shapes.clear();
    all.blocks.clear();
    all.begins.clear();
    auto take = [&](ocode* n) {
        arena.push_back(n);
        all.keys.push_back(keys.key(n));
        all.shapes.push_back(shape_of(n));
    };
    std::vector<pa_block>& blocks = all.blocks;
    std::vector<size_t>& begins = all.begins;
    size_t start = 0;  // of the open block in the arena
    auto close = [&] {
        if (arena.size() > start) {
            blocks.push_back({block_id++, {}, {}, {}});
            begins.push_back(start);
            start = arena.size();
        }
    };
    auto open_empty = [&] { return arena.size() == start; };
    all.tail = list;
    for (ocode* n = list; n; all.tail = n, n = n->next) {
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
            take(n);  // the second word goes with its first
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
        take(n);
        if (ends_block(n)) close();
    }
    close();
    for (size_t b = 0; b < blocks.size(); ++b) {
        const size_t end = b + 1 < blocks.size() ? begins[b + 1] : arena.size();
        const size_t count = end - begins[b];
        blocks[b].nodes = std::span<ocode* const>(arena.data() + begins[b], count);
        blocks[b].keys = std::span<const uint32_t>(all.keys.data() + begins[b], count);
        blocks[b].shapes = std::span<const uint8_t>(all.shapes.data() + begins[b], count);
    }
    return blocks;
}

// ---- Candidate search ---------------------------------------------------------------

// Work arrays of the search, kept from one section to the next: the search
// of a long section fills a dozen arrays of its length, and allocating them
// afresh for every section and round hands out memory the caches no longer
// hold.
struct search_arrays {
    std::vector<int32_t> text, sa, lcp, rank, shared, offset, block_of, rank_of;
    std::vector<uint32_t> starts;
    std::vector<uint64_t> start_bits;  // of the places of an item's starts
    std::vector<uint64_t> is_start;    // a bit for each place in the text
    std::vector<int32_t> group_lcp;    // of the starts of one group
    std::vector<candidate> candidates;
};

// The working arrays of one level of the sort, kept from one section to the
// next: a large unit's heap is full of small free pieces by the time the
// optimiser runs, and asking it for a level's arrays afresh in every section
// made the sort a fifth slower there than the same sort in a small unit.
struct sort_level {
    std::vector<uint8_t> is_s;
    std::vector<int32_t> start_l, start_s, next, lms_index, lms, sorted, names, names_sa;
};

sort_level& sort_level_at(size_t depth) {
    static std::vector<std::unique_ptr<sort_level>> levels;
    while (levels.size() <= depth) levels.push_back(std::make_unique<sort_level>());
    return *levels[depth];
}

// Induced sorting of the suffixes of `s`, whose values lie in [0, upper]:
// the LMS substrings (each from an S place after an L place to the next
// such) are sorted by one induced pass and named by their order, equal ones
// alike; the suffixes of the text of names, sorted the same way, order the
// LMS suffixes, from which a second induced pass places every suffix. Each
// level works in time linear in its length and is at most half as long as
// the one above.
void induced_sort(const std::vector<int32_t>& s, int32_t upper, std::vector<int32_t>& sa, size_t depth = 0) {
    const auto n = static_cast<int32_t>(s.size());
    sa.assign(static_cast<size_t>(n), -1);
    if (n <= 2) {
        for (int32_t i = 0; i < n; ++i) sa[static_cast<size_t>(i)] = i;
        if (n == 2 && s[0] >= s[1]) std::swap(sa[0], sa[1]);
        return;
    }
    auto at = [](auto& v, int32_t i) -> auto& { return v[static_cast<size_t>(i)]; };
    // S (true) where the suffix is smaller than the one after it.
    sort_level& w = sort_level_at(depth);
    std::vector<uint8_t>& is_s = w.is_s;
    is_s.assign(static_cast<size_t>(n), 0);
    for (int32_t i = n - 2; i >= 0; --i) {
        const bool smaller = at(s, i) == at(s, i + 1) ? is_s[static_cast<size_t>(i + 1)] != 0 : at(s, i) < at(s, i + 1);
        is_s[static_cast<size_t>(i)] = smaller ? 1 : 0;
    }
    // Each value's bucket: its L suffixes from start_l, its S suffixes from start_s.
    std::vector<int32_t>& start_l = w.start_l;
    std::vector<int32_t>& start_s = w.start_s;
    start_l.assign(static_cast<size_t>(upper) + 2, 0);
    start_s.assign(static_cast<size_t>(upper) + 2, 0);
    for (int32_t i = 0; i < n; ++i) {
        if (!is_s[static_cast<size_t>(i)])
            ++at(start_s, at(s, i));
        else
            ++at(start_l, at(s, i) + 1);
    }
    for (int32_t c = 0; c <= upper; ++c) {
        at(start_s, c) += at(start_l, c);
        if (c < upper) at(start_l, c + 1) += at(start_s, c);
    }
    std::vector<int32_t>& next = w.next;
    next.assign(static_cast<size_t>(upper) + 1, 0);
    auto induce = [&](const std::vector<int32_t>& lms) {
        std::fill(sa.begin(), sa.end(), -1);
        std::copy_n(start_s.begin(), upper + 1, next.begin());
        for (int32_t d : lms) at(sa, at(next, at(s, d))++) = d;
        std::copy_n(start_l.begin(), upper + 1, next.begin());
        at(sa, at(next, at(s, n - 1))++) = n - 1;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = at(sa, i);
            if (v >= 1 && !is_s[static_cast<size_t>(v - 1)]) at(sa, at(next, at(s, v - 1))++) = v - 1;
        }
        std::copy_n(start_l.begin(), upper + 1, next.begin());
        for (int32_t i = n - 1; i >= 0; --i) {
            const int32_t v = at(sa, i);
            if (v >= 1 && is_s[static_cast<size_t>(v - 1)]) at(sa, --at(next, at(s, v - 1) + 1)) = v - 1;
        }
    };
    auto is_lms = [&](int32_t i) { return i > 0 && !is_s[static_cast<size_t>(i - 1)] && is_s[static_cast<size_t>(i)]; };
    std::vector<int32_t>& lms_index = w.lms_index;
    std::vector<int32_t>& lms = w.lms;
    lms_index.assign(static_cast<size_t>(n), -1);
    lms.clear();
    for (int32_t i = 1; i < n; ++i)
        if (is_lms(i)) {
            at(lms_index, i) = static_cast<int32_t>(lms.size());
            lms.push_back(i);
        }
    const auto m = static_cast<int32_t>(lms.size());
    induce(lms);
    if (m == 0) return;
    std::vector<int32_t>& sorted = w.sorted;
    sorted.clear();
    sorted.reserve(static_cast<size_t>(m));
    for (int32_t v : sa)
        if (at(lms_index, v) >= 0) sorted.push_back(v);
    // Equal LMS substrings get one name; the names, in text order, form
    // the shorter text whose suffixes order the LMS suffixes.
    std::vector<int32_t>& names = w.names;
    names.assign(static_cast<size_t>(m), 0);
    int32_t name = 0;
    at(names, at(lms_index, sorted[0])) = 0;
    for (int32_t k = 1; k < m; ++k) {
        int32_t l = at(sorted, k - 1), r = at(sorted, k);
        const int32_t end_l = at(lms_index, l) + 1 < m ? at(lms, at(lms_index, l) + 1) : n;
        const int32_t end_r = at(lms_index, r) + 1 < m ? at(lms, at(lms_index, r) + 1) : n;
        bool same = end_l - l == end_r - r;
        if (same) {
            while (l < end_l && at(s, l) == at(s, r)) {
                ++l;
                ++r;
            }
            if (l == n || at(s, l) != at(s, r)) same = false;
        }
        if (!same) ++name;
        at(names, at(lms_index, at(sorted, k))) = name;
    }
    std::vector<int32_t>& names_sa = w.names_sa;
    induced_sort(names, name, names_sa, depth + 1);
    for (int32_t k = 0; k < m; ++k) at(sorted, k) = at(lms, at(names_sa, k));
    induce(sorted);
}

// The suffix array of w.text, whose values lie in [0, alphabet): the start
// of every suffix, in the order of the suffixes, in time linear in the
// text's length even where it repeats itself over its full length (a sort
// that compares suffixes key by key is quadratic there, and prefix doubling
// takes a round per doubling of the longest repeat). It goes to w.sa.
void suffix_array(search_arrays& w, int32_t alphabet) { induced_sort(w.text, alphabet - 1, w.sa); }

// The longest common prefix of each suffix with the one before it in `sa`
// (0 for the first), in linear time: the prefix of the suffix one later in
// the text is at most one shorter. It goes to w.lcp.
void lcp_array(search_arrays& w) {
    const std::vector<int32_t>& text = w.text;
    const std::vector<int32_t>& sa = w.sa;
    const size_t n = text.size();
    std::vector<int32_t>& rank = w.rank;
    std::vector<int32_t>& lcp = w.lcp;
    rank.resize(n);
    lcp.assign(n, 0);
    for (size_t j = 0; j < n; ++j) rank[static_cast<size_t>(sa[j])] = static_cast<int32_t>(j);
    size_t h = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto r = static_cast<size_t>(rank[i]);
        if (r == 0) {
            h = 0;
            continue;
        }
        const auto j = static_cast<size_t>(sa[r - 1]);
        while (i + h < n && j + h < n && text[i + h] == text[j + h]) ++h;
        lcp[r] = static_cast<int32_t>(h);
        if (h > 0) --h;
    }
}

// The one bits of a word. The build targets no particular processor, so
// std::popcount becomes a library call, which the successor queries make
// dozens of times each; the arithmetic form stays in line.
inline uint32_t bit_count(uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<uint32_t>(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<uint32_t>((x * 0x0101010101010101ULL) >> 56);
#endif
}

// A sequence of values kept bit plane by bit plane (a wavelet matrix): the
// smallest value at least x among the values at places [lo, hi) in a step
// per bit of the values, whatever the range's length.
class successor_index {
public:
    explicit successor_index(std::vector<uint32_t> values) {
        const size_t n = values.size();
        uint32_t top = 0;
        for (uint32_t v : values) top = std::max(top, v);
        while (bits_ < 32 && (top >> bits_) != 0) ++bits_;
        planes_.resize(bits_);
        std::vector<uint32_t> zeros, ones;
        for (int level = bits_ - 1; level >= 0; --level) {
            plane& pl = planes_[static_cast<size_t>(level)];
            pl.word.assign(n / 64 + 1, 0);
            pl.before.assign(n / 64 + 1, 0);
            zeros.clear();
            ones.clear();
            for (size_t i = 0; i < n; ++i) {
                if ((values[i] >> level) & 1) {
                    pl.word[i / 64] |= uint64_t{1} << (i % 64);
                    ones.push_back(values[i]);
                } else {
                    zeros.push_back(values[i]);
                }
            }
            for (size_t w = 1; w < pl.word.size(); ++w)
                pl.before[w] = pl.before[w - 1] + bit_count(pl.word[w - 1]);
            pl.zeros = zeros.size();
            values = zeros;
            values.insert(values.end(), ones.begin(), ones.end());
        }
    }

    // The smallest value >= x at places [lo, hi), or -1 when there is none.
    int64_t successor(size_t lo, size_t hi, uint32_t x) const {
        const size_t below = count_below(lo, hi, x);
        return below == hi - lo ? -1 : static_cast<int64_t>(nth(lo, hi, below));
    }

private:
    struct plane {
        std::vector<uint64_t> word;
        std::vector<uint32_t> before;  // ones in the words before each word
        size_t zeros = 0;
        size_t ones_before(size_t i) const {
            const uint64_t mask = (uint64_t{1} << (i % 64)) - 1;
            return before[i / 64] + bit_count(word[i / 64] & mask);
        }
    };

    // How many values at places [lo, hi) are below x.
    size_t count_below(size_t lo, size_t hi, uint32_t x) const {
        if (bits_ < 32 && (x >> bits_) != 0) return hi - lo;
        size_t below = 0;
        for (int level = bits_ - 1; level >= 0; --level) {
            const plane& pl = planes_[static_cast<size_t>(level)];
            const size_t lo1 = pl.ones_before(lo), hi1 = pl.ones_before(hi);
            if ((x >> level) & 1) {
                below += (hi - hi1) - (lo - lo1);
                lo = pl.zeros + lo1;
                hi = pl.zeros + hi1;
            } else {
                lo -= lo1;
                hi -= hi1;
            }
        }
        return below;
    }

    // The k-th smallest value (from 0) at places [lo, hi).
    uint32_t nth(size_t lo, size_t hi, size_t k) const {
        uint32_t v = 0;
        for (int level = bits_ - 1; level >= 0; --level) {
            const plane& pl = planes_[static_cast<size_t>(level)];
            const size_t lo1 = pl.ones_before(lo), hi1 = pl.ones_before(hi);
            const size_t zeros = (hi - hi1) - (lo - lo1);
            if (k < zeros) {
                lo -= lo1;
                hi -= hi1;
            } else {
                k -= zeros;
                v |= uint32_t{1} << level;
                lo = pl.zeros + lo1;
                hi = pl.zeros + hi1;
            }
        }
        return v;
    }

    int bits_ = 0;
    std::vector<plane> planes_;
};

class searcher {
public:
    searcher(const std::vector<pa_block>& blocks, uint32_t first_key)
        : blocks_(blocks), first_key_(first_key), w_(arrays()), offset_(w_.offset),
          block_of_(w_.block_of), starts_(w_.starts), rank_(w_.rank_of), candidates_(w_.candidates) {
        offset_.clear();
        starts_.clear();
        candidates_.clear();
    }

    // The items come out group by group, the groups in the order their
    // first kMinLength keys first occur in the list.
    std::vector<candidate>& run() {
        // One text of all blocks' keys, each block followed by an end mark
        // of its own that is smaller than every key: the marks keep a
        // common prefix inside its block, a suffix that ends first sorts
        // first, and of two equal suffixes the earlier block's sorts first,
        // which is list order. A place in the text stands for a place in a
        // block, and text order is list order.
        // The section's keys were numbered from first_key_ on as their
        // contents first occurred, with no gap, so a key's place among them
        // is its distance from the first.
        const auto block_count = static_cast<int32_t>(blocks_.size());
        const auto key_count = static_cast<int32_t>(s_key_counter + 1 - first_key_);
        std::vector<int32_t>& text = w_.text;
        text.clear();
        size_t length = blocks_.size();
        for (const pa_block& b : blocks_) length += b.keys.size();
        text.reserve(length);
        for (int32_t b = 0; b < block_count; ++b) {
            offset_.push_back(static_cast<int32_t>(text.size()));
            for (uint32_t k : blocks_[static_cast<size_t>(b)].keys) {
                COMPILER_ASSERT(k >= first_key_ && k - first_key_ < static_cast<uint32_t>(key_count));
                text.push_back(block_count + static_cast<int32_t>(k - first_key_));
            }
            text.push_back(b);
        }
        // A sequence starts neither at one of a block's last three nodes
        // nor at a second word, so only blocks of four nodes or more take
        // part.
        // The starts are marked twice: by their block, which an occurrence
        // needs, and by a bit, which the walk in suffix order below reads at
        // places all over the text; the bits of a long text still fit the
        // cache where the blocks do not.
        block_of_.assign(text.size(), -1);
        std::vector<uint64_t>& is_start = w_.is_start;
        is_start.assign(text.size() / 64 + 1, 0);
        for (int32_t b = 0; b < block_count; ++b) {
            const auto& shapes = blocks_[static_cast<size_t>(b)].shapes;
            const auto count = static_cast<int32_t>(shapes.size());
            for (int32_t i = 0; i + 4 <= count; ++i) {
                if (shapes[static_cast<size_t>(i)] & kSecondWord) continue;
                const auto t = static_cast<size_t>(offset_[static_cast<size_t>(b)] + i);
                block_of_[t] = b;
                is_start[t / 64] |= uint64_t{1} << (t % 64);
            }
        }
        suffix_array(w_, block_count + key_count);
        lcp_array(w_);
        const std::vector<int32_t>& sa = w_.sa;
        const std::vector<int32_t>& lcp = w_.lcp;
        // The starts in suffix order, each with its common prefix with the
        // start before it: the least of the neighbours' prefixes between.
        std::vector<int32_t>& shared = w_.shared;
        shared.clear();
        shared.reserve(text.size());
        starts_.reserve(text.size());
        rank_.assign(text.size(), -1);
        int32_t least = std::numeric_limits<int32_t>::max();
        for (size_t j = 0; j < sa.size(); ++j) {
            least = std::min(least, lcp[j]);
            const auto t = static_cast<size_t>(sa[j]);
            if (!((is_start[t / 64] >> (t % 64)) & 1)) continue;
            shared.push_back(starts_.empty() ? 0 : least);
            rank_[static_cast<size_t>(sa[j])] = static_cast<int32_t>(starts_.size());
            starts_.push_back(static_cast<uint32_t>(sa[j]));
            least = std::numeric_limits<int32_t>::max();
        }
        // The starts that share their first kMinLength keys stand together;
        // each such group in the order it first occurs in the list.
        struct group {
            size_t begin, end;
            uint32_t first;
        };
        std::vector<group> groups;
        for (size_t k = 0; k < starts_.size();) {
            size_t e = k + 1;
            uint32_t first = starts_[k];
            for (; e < starts_.size() && shared[e] >= kMinLength; ++e) first = std::min(first, starts_[e]);
            if (e - k >= 2) groups.push_back({k, e, first});
            k = e;
        }
        std::sort(groups.begin(), groups.end(), [](const group& a, const group& b) { return a.first < b.first; });
        // A long repetitive block's candidates run to hundreds of thousands,
        // and a group to most of its starts: their arrays are sized once
        // instead of growing into memory the system has yet to provide.
        candidates_.reserve(starts_.size());
        std::vector<int32_t>& h = w_.group_lcp;
        h.reserve(starts_.size() + 1);
        for (const group& g : groups) {
            h.assign(shared.begin() + static_cast<std::ptrdiff_t>(g.begin),
                     shared.begin() + static_cast<std::ptrdiff_t>(g.end));
            h.front() = 0;
            h.push_back(0);
            intervals(g.begin, h);
        }
        return candidates_;
    }

    // The candidate's occurrences: in list order, each the first start at
    // or after the end of the one before (an occurrence in a later block
    // lies past the end mark of the earlier one's). None at all once
    // `stop` holds for one of them.
    template <class Stop>
    item occurrences(const candidate& c, Stop stop) {
        item it{c.length, {}, c.order};
        // The first is at the first start, and stops most counts at once.
        if (stop(place(c.low))) return it;
        it.occurrences.reserve(c.most);
        const auto length = static_cast<uint32_t>(c.length);
        if (size_t{c.hi} - c.lo <= 2 * size_t{c.most}) {
            // Few starts besides the occurrences, and the next one mostly
            // lies beyond the places next_start looks at first. Most counts
            // of a long repetitive block still stop at their second or third
            // occurrence, and ordering every start of the candidate for them
            // made the count grow with the block's length squared. So the
            // text is first scanned ahead for the next start, up to a few
            // places per start; a count that outlasts that puts the rest in
            // order as bits of their places, a step per start where a sort
            // takes a logarithm: the items of a long block have thousands of
            // starts each.
            uint64_t scan = 4 * (uint64_t{c.hi} - c.lo);
            uint32_t from = c.low;
            while (from <= c.high) {
                const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{c.high} + 1, from + scan));
                const int64_t t = first_start(c.lo, c.hi, from, end);
                if (t < 0) {
                    if (end > c.high) return it;
                    break;
                }
                scan -= static_cast<uint64_t>(t) + 1 - from;
                it.occurrences.push_back(place(static_cast<uint32_t>(t)));
                if (stop(it.occurrences.back())) return {c.length, {}, c.order};
                from = static_cast<uint32_t>(t) + length;
            }
            if (from > c.high) return it;
            std::vector<uint64_t>& bits = w_.start_bits;
            bits.assign((c.high - from) / 64 + 1, 0);
            for (size_t k = c.lo; k < c.hi; ++k) {
                if (starts_[k] < from) continue;
                const uint32_t d = starts_[k] - from;
                bits[d / 64] |= uint64_t{1} << (d % 64);
            }
            uint64_t next = 0;
            for (size_t w = 0; w < bits.size(); ++w) {
                for (uint64_t x = bits[w]; x != 0; x &= x - 1) {
                    const uint64_t d = w * 64 + static_cast<uint64_t>(std::countr_zero(x));
                    if (d < next) continue;
                    it.occurrences.push_back(place(from + static_cast<uint32_t>(d)));
                    if (stop(it.occurrences.back())) return {c.length, {}, c.order};
                    next = d + length;
                }
            }
        } else {
            for (int64_t t = c.low; t >= 0;) {
                it.occurrences.push_back(place(static_cast<uint32_t>(t)));
                if (stop(it.occurrences.back())) return {c.length, {}, c.order};
                const auto from = static_cast<uint32_t>(t + c.length);
                t = from > c.high ? -1 : next_start(c.lo, c.hi, from);
            }
        }
        return it;
    }

    // Where the candidate's first occurrence would be: at its first start.
    occurrence first(const candidate& c) const { return place(c.low); }

private:
    // Every set of starts that share a prefix of h >= 3 keys, with the
    // longest such h, is an interval of the sorted group that begins at
    // starts_[base]; lcp[k] is the common prefix of its starts k - 1 and k,
    // 0 at both ends. Each open interval keeps the first and the last text
    // place of its starts so far.
    void intervals(size_t base, const std::vector<int32_t>& lcp) {
        const size_t m = lcp.size() - 1;
        struct open {
            int32_t h;
            size_t lb;
            uint32_t low, high;
            void take(uint32_t l, uint32_t h2) {
                low = std::min(low, l);
                high = std::max(high, h2);
            }
        };
        // Kept, like the other arrays: in repetitive code the intervals nest
        // as deep as the group is long.
        static std::vector<open> stack;
        stack.assign(1, {0, 0, std::numeric_limits<uint32_t>::max(), 0});
        for (size_t k = 1; k <= m; ++k) {
            const uint32_t t = starts_[base + k - 1];
            stack.back().take(t, t);
            open last{0, k - 1, t, t};
            const int32_t cur = lcp[k];
            while (stack.back().h > cur) {
                last = stack.back();
                stack.pop_back();
                if (last.h >= kMinLength) add_item(base + last.lb, base + k, last.h, last.low, last.high);
                stack.back().take(last.low, last.high);
            }
            if (stack.back().h < cur) stack.push_back({cur, last.lb, last.low, last.high});
        }
    }

    // The first of starts_[lo, hi) at text place `from` or later, -1 when
    // there is none. In repetitive code the next occurrence mostly follows
    // within a few places, which a look at them finds faster than the
    // index does, and the index is built only when a look falls short.
    int64_t next_start(size_t lo, size_t hi, uint32_t from) {
        constexpr uint32_t kLook = 64;
        const auto end = static_cast<uint32_t>(std::min<size_t>(rank_.size(), size_t{from} + kLook));
        if (const int64_t t = first_start(lo, hi, from, end); t >= 0) return t;
        if (end == rank_.size()) return -1;
        if (!where_) where_ = std::make_unique<successor_index>(starts_);
        return where_->successor(lo, hi, end);
    }

    // The first of starts_[lo, hi) at text places [from, end), -1 when there
    // is none; a look at every place, for short distances.
    int64_t first_start(size_t lo, size_t hi, uint32_t from, uint32_t end) const {
        // One comparison per place: a place without a start (-1) lies far
        // outside the range as an unsigned number.
        const auto first = static_cast<uint32_t>(lo), span = static_cast<uint32_t>(hi - lo);
        uint32_t t = from;
#if defined(__SSE2__)
        // Four places at a time; with the sign bit flipped, a signed
        // comparison orders the differences as unsigned numbers.
        const __m128i base = _mm_set1_epi32(static_cast<int32_t>(first));
        const __m128i flip = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
        const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(span ^ 0x80000000u));
        for (; t + 4 <= end; t += 4) {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rank_.data() + t));
            const __m128i in = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(r, base), flip), limit);
            if (const int mask = _mm_movemask_ps(_mm_castsi128_ps(in)))
                return t + static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
#endif
        for (; t < end; ++t)
            if (static_cast<uint32_t>(rank_[t]) - first < span) return t;
        return -1;
    }

    occurrence place(uint32_t t) const {
        const int32_t b = block_of_[t];
        return {b, static_cast<int32_t>(t) - offset_[static_cast<size_t>(b)]};
    }

    // The sequence shared by starts_[lo, hi), whose text places run from
    // low to high, cut back where it would end badly, at as many places as
    // do not overlap.
    void add_item(size_t lo, size_t hi, int32_t length, uint32_t low, uint32_t high) {
        const occurrence first = place(starts_[lo]);
        const auto& shapes = blocks_[static_cast<size_t>(first.blk)].shapes;
        // A sequence never ends between the two words of an instruction nor
        // with a conditional branch.
        while (length > 0) {
            const bool split = first.pos + length < static_cast<int32_t>(shapes.size()) &&
                               (shapes[static_cast<size_t>(first.pos + length)] & kSecondWord);
            if (!split && !(shapes[static_cast<size_t>(first.pos + length - 1)] & kEndsBadly)) break;
            --length;
        }
        if (length < kMinLength) return;
        // The saving grows with the count, so an item whose most possible
        // occurrences save nothing is dropped before they are looked for.
        const size_t most = std::min<size_t>(hi - lo, (high - low) / static_cast<uint32_t>(length) + 1);
        const int64_t bound = int64_t{length} * static_cast<int64_t>(most - 1) - 2 * static_cast<int64_t>(most) - 1;
        if (most < 2 || bound <= 0) return;
        COMPILER_ASSERT(bound <= std::numeric_limits<int32_t>::max() && hi <= std::numeric_limits<uint32_t>::max());
        candidates_.push_back({length, static_cast<int32_t>(candidates_.size()), static_cast<int32_t>(bound),
                               static_cast<uint32_t>(lo), static_cast<uint32_t>(hi), low, high,
                               static_cast<uint32_t>(most)});
    }

    const std::vector<pa_block>& blocks_;
    uint32_t first_key_;  // the section's first key
    static search_arrays& arrays() {
        static search_arrays w;
        return w;
    }
    search_arrays& w_;
    std::vector<int32_t>& offset_;    // of each block in the text
    std::vector<int32_t>& block_of_;  // of each start in the text, -1 where none is
    std::vector<uint32_t>& starts_;   // in the order of their suffixes
    std::vector<int32_t>& rank_;      // of each start in the text in starts_, -1 where none is
    std::unique_ptr<successor_index> where_;
    std::vector<candidate>& candidates_;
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
procedure s_pa_create_procedure(ocode*& tail, symbol* section_symbol, std::span<ocode* const> tmpl,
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

// An item's place in the order the abstraction takes them: by saving, then
// length, both falling, then by the order the search found them.
// A candidate's order is its place in `candidates`; its key holds the arena
// place of its first start, at which most counts stop, so that the turns of
// a long block's many candidates, which come in no order of theirs, seldom
// look at a candidate at all. A counted item's key holds its place in
// `counted`. A saving is less than the text is long.
struct rank_key {
    int32_t saving, length, order;
    uint32_t index;  // the first start in the arena, or the place in `counted`
};

bool ranks_before(const rank_key& a, const rank_key& b) {
    if (a.saving != b.saving) return a.saving > b.saving;
    if (a.length != b.length) return a.length > b.length;
    return a.order < b.order;
}

// Puts keys that come in their search order into rank order. A long
// repetitive block has candidates by the hundred thousand, and a comparison
// sort of them grew faster than the block; a stable sort by length and then
// by saving, a digit at a time, takes a few walks over them instead. Few
// keys are sorted by comparison, which then costs less than the digits'
// counts.
void s_rank(std::vector<rank_key>& keys) {
    constexpr size_t kFew = 2048;
    if (keys.size() < kFew) {
        std::sort(keys.begin(), keys.end(), ranks_before);
        return;
    }
    constexpr int kBits = 11;
    constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
    uint64_t most_saving = 0, most_length = 0;
    for (const rank_key& k : keys) {
        COMPILER_ASSERT(k.saving > 0 && k.length > 0);
        most_saving = std::max(most_saving, static_cast<uint64_t>(k.saving));
        most_length = std::max(most_length, static_cast<uint64_t>(k.length));
    }
    static std::vector<rank_key> spare;
    spare.resize(keys.size());
    // One stable pass by the digit of each key at `shift`, high digits first.
    auto pass = [&](auto field, int shift) {
        std::array<uint32_t, kMask + 1> at{};
        for (const rank_key& k : keys) ++at[(field(k) >> shift) & kMask];
        uint32_t place = 0;
        for (size_t d = at.size(); d-- > 0;) {
            const uint32_t n = at[d];
            at[d] = place;
            place += n;
        }
        for (const rank_key& k : keys) spare[at[(field(k) >> shift) & kMask]++] = k;
        keys.swap(spare);
    };
    auto length = [](const rank_key& k) { return static_cast<uint64_t>(k.length); };
    auto saving = [](const rank_key& k) { return static_cast<uint64_t>(k.saving); };
    for (int shift = 0; shift < static_cast<int>(std::bit_width(most_length)); shift += kBits) pass(length, shift);
    for (int shift = 0; shift < static_cast<int>(std::bit_width(most_saving)); shift += kBits) pass(saving, shift);
    COMPILER_ASSERT(std::is_sorted(keys.begin(), keys.end(), ranks_before));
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
    // Kept for the next section, and sized for one like the last.
    static section_nodes all;
    static key_table keys;
    keys.reset();
    const uint32_t first_key = s_key_counter + 1;
    const std::vector<pa_block>& blocks = s_pa_calculate_basic_blocks(list, block_id, all, keys);
    const std::vector<ocode*>& arena = all.nodes;
    if (dump_procedural_abstraction)
        for (const pa_block& b : blocks) dump_block(b);
    if (blocks.empty()) return 0;

    searcher search(blocks, first_key);
    const std::vector<candidate>& candidates = search.run();
    // The items by saving, then length, then the order they came in, each
    // taken unless it shares nodes with one taken before it. Counting an
    // item's occurrences is the search's dearest step, and in a long
    // repetitive block nearly every item overlaps one taken already, so the
    // items are ranked by the most they can save and counted only when
    // their turn comes; a counted item then waits with its true saving
    // until no item still to be counted can rank before it. The count
    // stops at the first occurrence that overlaps a taken item, and the
    // item is dropped: the items taken before its turn include those taken
    // now.
    auto ranks_after = [&](const rank_key& a, const rank_key& b) { return ranks_before(b, a); };
    // A place of a block as its place in the arena.
    auto arena_index = [&](const occurrence& o) {
        return static_cast<size_t>(blocks[static_cast<size_t>(o.blk)].nodes.data() - arena.data()) +
               static_cast<size_t>(o.pos);
    };
    // Their keys are sorted rather than the candidates, which are larger.
    static std::vector<rank_key> ranked;
    ranked.clear();
    ranked.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const candidate& c = candidates[i];
        COMPILER_ASSERT(c.order == static_cast<int32_t>(i));
        ranked.push_back({c.bound, c.length, c.order, static_cast<uint32_t>(arena_index(search.first(c)))});
    }
    s_rank(ranked);
    std::vector<item> counted;
    std::vector<rank_key> waiting;  // the counted items' keys, a heap whose top ranks first

    ocode* tail = all.tail;  // the block walk went to the end
    COMPILER_ASSERT(tail && !tail->next);
    // The nodes abstracted so far, a bit for each place in the arena. Most
    // items of a long repetitive section overlap one taken before them, and
    // a count stops at the first occurrence that does: an occurrence is told
    // from a word or two of bits, not a walk over its nodes or a search.
    // The sequences of a long repetitive section grow with it, so a test
    // reads the words at the ends of the places and, for the words between,
    // a bit per word that tells whether any of its places is taken.
    static std::vector<uint64_t> taken, taken_words;
    taken.assign(arena.size() / 64 + 1, 0);
    taken_words.assign(taken.size() / 64 + 1, 0);
    // The bits of places [from, to) in word w.
    auto bits_in = [](size_t w, size_t from, size_t to) {
        const uint64_t low = from > w * 64 ? ~uint64_t{0} << (from - w * 64) : ~uint64_t{0};
        const uint64_t high = to < (w + 1) * 64 ? ~(~uint64_t{0} << (to - w * 64)) : ~uint64_t{0};
        return low & high;
    };
    auto take = [&](size_t from, size_t to) {
        for (size_t w = from / 64; w <= (to - 1) / 64; ++w) {
            taken[w] |= bits_in(w, from, to);
            taken_words[w / 64] |= uint64_t{1} << (w % 64);
        }
    };
    auto overlaps_taken = [&](size_t from, size_t to) {
        const size_t first = from / 64, last = (to - 1) / 64;
        if (taken[first] & bits_in(first, from, to)) return true;
        if (last == first) return false;
        if (taken[last] & bits_in(last, from, to)) return true;
        // The whole words between.
        for (size_t w = (first + 1) / 64; first + 1 < last && w <= (last - 1) / 64; ++w)
            if (taken_words[w] & bits_in(w, first + 1, last)) return true;
        return false;
    };
    // The nodes to drop, a bit for each place in the arena. The places of
    // one item lie all over a long section, whose nodes far outgrow the
    // caches, so dropping them item by item missed the cache at nearly
    // every node; they go after the last item, in one walk in arena order.
    static std::vector<uint64_t> doomed;
    doomed.assign(taken.size(), 0);
    auto doom = [&](size_t from, size_t to) {
        if (from >= to) return;
        for (size_t w = from / 64; w <= (to - 1) / 64; ++w) doomed[w] |= bits_in(w, from, to);
    };
    int changed = 0;
    for (size_t next = 0; next < ranked.size() || !waiting.empty();) {
        if (waiting.empty() || (next < ranked.size() && !ranks_before(waiting.front(), ranked[next]))) {
            const rank_key& k = ranked[next++];
            const auto length = static_cast<size_t>(k.length);
            // Most turns end here, and the candidate itself is not looked at.
            if (overlaps_taken(k.index, k.index + length)) continue;
            const candidate& c = candidates[static_cast<size_t>(k.order)];
            item it = search.occurrences(c, [&](const occurrence& o) {
                return overlaps_taken(arena_index(o), arena_index(o) + length);
            });
            if (it.count() < 2 || it.saving() <= 0) continue;
            waiting.push_back({it.saving(), it.length, it.order, static_cast<uint32_t>(counted.size())});
            std::push_heap(waiting.begin(), waiting.end(), ranks_after);
            counted.push_back(std::move(it));
            continue;
        }
        std::pop_heap(waiting.begin(), waiting.end(), ranks_after);
        const item& it = counted[waiting.back().index];
        waiting.pop_back();
        const auto length = static_cast<size_t>(it.length);
        // A sequence that shares nodes with one already abstracted is no
        // longer what the search saw.
        if (std::any_of(it.occurrences.begin(), it.occurrences.end(), [&](const occurrence& o) {
                return overlaps_taken(arena_index(o), arena_index(o) + length);
            }))
            continue;
        for (const occurrence& o : it.occurrences) take(arena_index(o), arena_index(o) + length);
        if (dump_procedural_abstraction) s_pa_print_match(it, blocks);

        const std::span<ocode* const> tmpl(arena.data() + arena_index(it.occurrences.front()), length);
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
        for (const occurrence& o : it.occurrences) {
            const size_t at = arena_index(o);
            ocode* first = arena[at];
            if (ends) {
                if (first->type == OC_INST) inst_free(first->data.inst.ins);
                std::memset(&first->data, 0, sizeof first->data);
                first->type = OC_BRANCH;
                first->data.branch.type = LABEL_BRANCH;
                first->data.branch.node = entry;
                doom(at + 1, at + length);
            } else {
                set_inst(first, i18_CALL(p.sym, 0, 0));
                set_inst(arena[at + 1], i18_CALL2(p.sym, 0, 0));
                keys.key(arena[at + 1]);
                doom(at + 2, at + length);
            }
            keys.key(first);
        }
        changed = 1;
    }
    // The walk is a miss for every node and instruction record, and little
    // else: taking the node out and giving both records back in line, not
    // through calls, keeps several misses in flight. No node of a block is
    // a label or fixed, so nothing else has to forget it.
    record_pool<ocode>& nodes = record_pool_of<ocode>();
    record_pool<inst>& insts = record_pool_of<inst>();
    for (size_t w = 0; w < doomed.size(); ++w)
        for (uint64_t x = doomed[w]; x != 0; x &= x - 1) {
            ocode* n = arena[w * 64 + static_cast<size_t>(std::countr_zero(x))];
            COMPILER_ASSERT(n->type != OC_LABEL && !n->immutable);
            if (n->prev) n->prev->next = n->next;
            if (n->next) n->next->prev = n->prev;
            if (n->type == OC_INST && n->data.inst.ins) insts.give(n->data.inst.ins);
            nodes.give(n);
        }
    if (dump_procedural_abstraction) dump_list("AFTER PROCEDURAL ABSTRACTION", list);
    return changed;
}
