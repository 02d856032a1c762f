// Data-flow analysis over the basic blocks of one function: which locations
// every instruction defines and uses (single bytes, the five STATUS flags,
// memory through a pointer, a call), and dead-code removal: an instruction
// that nothing essential depends on is removed, where what an instruction
// depends on are the definitions reaching its uses.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_kept.h"
#include "compiler/front/trn18.h"

// ---- Sets (kept for the block records' fields) ---------------------------------

bitset* alloc_bitset() {
    auto* s = static_cast<bitset*>(std::calloc(1, sizeof(bitset)));
    if (!s) post_error(101);
    return s;
}

void free_bitset(bitset* set) {
    if (!set) return;
    std::free(set->bits);
    std::free(set);
}

namespace {

// ---- References and locations ---------------------------------------------

enum cc_flag_t : int32_t { CC_C = 0, CC_DC = 1, CC_Z = 2, CC_OV = 3, CC_N = 4 };

// Location numbers: the five flags, memory through a pointer, a call, then
// the symbol bytes in the order first met. A definition of a flag or a byte replaces the earlier ones of the
// same location; a store through a pointer and a call replace nothing, as
// they may reach anything. A location's number tells its kind.
constexpr uint32_t LOC_PTR = 5;
constexpr uint32_t LOC_CALL = 6;
constexpr uint32_t LOC_FIRST_SYMBOL = 7;

// A definition or a use, as the analysis streams it: the location and the
// node's place in the run's node table. What the marking reads lies here,
// so it never steps into the block, node or symbol records, which in a long
// function lie far beyond the caches.
struct ref {
    uint32_t loc;
    uint32_t node;
};

// The location number of each symbol byte met in a run, by open addressing.
// The table keeps its room from one run to the next and is never cleared: a
// slot belongs to the run that stamped it, and each run starts with a small
// table in front of the room and doubles it as the locations grow.
class location_table {
public:
    static constexpr uint32_t NONE = UINT32_MAX;

    void start_run() {
        bits_ = kFirstBits;
        count_ = 0;
        next_stamp();
        if (slots_.size() < (size_t{1} << bits_)) slots_.resize(size_t{1} << bits_);
    }

    uint32_t find(const symbol* s, int32_t offset) const {
        for (size_t i = home(s, offset);; i = (i + 1) & mask()) {
            const slot& e = slots_[i];
            if (e.stamp != stamp_) return NONE;
            if (e.sym == s && e.offset == offset) return e.loc;
        }
    }

    // The location of the byte, `loc` when it is new; `added` tells which.
    uint32_t find_or_add(const symbol* s, int32_t offset, uint32_t loc, bool& added) {
        size_t i = home(s, offset);
        for (;; i = (i + 1) & mask()) {
            const slot& e = slots_[i];
            if (e.stamp != stamp_) break;
            if (e.sym == s && e.offset == offset) {
                added = false;
                return e.loc;
            }
        }
        added = true;
        slots_[i] = {s, offset, loc, stamp_};
        ++count_;
        return loc;
    }

    // Whether the table should double before the next byte is added.
    bool full() const { return count_ * 2 >= (size_t{1} << bits_); }

    // Doubles the table; the caller adds every byte of the run again.
    void grow() {
        ++bits_;
        count_ = 0;
        next_stamp();
        if (slots_.size() < (size_t{1} << bits_)) slots_.resize(size_t{1} << bits_);
    }

private:
    static constexpr int kFirstBits = 5;
    struct slot {
        const symbol* sym;
        int32_t offset;
        uint32_t loc;
        uint32_t stamp;  // 0: never used
    };

    size_t mask() const { return (size_t{1} << bits_) - 1; }
    size_t home(const symbol* s, int32_t offset) const {
        const uint64_t k = reinterpret_cast<uintptr_t>(s) ^ (uint64_t{static_cast<uint32_t>(offset)} << 40);
        return static_cast<size_t>((k * 0x9E3779B97F4A7C15u) >> (64 - bits_));
    }
    void next_stamp() {
        if (++stamp_ != 0) return;
        for (slot& e : slots_) e.stamp = 0;
        stamp_ = 1;
    }

    std::vector<slot> slots_;
    uint32_t stamp_ = 0;
    int bits_ = kFirstBits;
    size_t count_ = 0;
};

// What the analysis knows of each node, by its place in the node table
// (block order, then node order within each block).
enum node_flag_t : uint8_t {
    NODE_MARKED = 1,     // stays
    NODE_USES = 2,       // its uses count: it stays for a reason of its own or for what reads it
    NODE_IMMUTABLE = 4,  // never removed
    NODE_PAIRED = 8,     // a two-word instruction whose second word is the next node
};

// The arrays of one run; they keep their room from one run to the next: a
// long function's grow to megabytes, and growing them afresh in every round
// copies them over and over into memory not yet touched.
struct run_arrays {
    std::vector<ref> defs, uses;
    std::vector<uint8_t> flags;
    // Node i's definitions are defs[first_def[i] .. first_def[i + 1]), its
    // uses uses[first_use[i] .. first_use[i + 1]).
    std::vector<uint32_t> first_def, first_use;
    // Block b's nodes are the places first_node[b] .. first_node[b + 1].
    std::vector<uint32_t> first_node;
    // Nodes that must stay whatever reads their results, found with the
    // definitions and with the uses: stores through a pointer, reads of
    // volatile bytes, skips and what they skip, shapes the analysis does not
    // model. Nodes essential in themselves (calls, table writes, block
    // ends), marked once the node table is complete.
    std::vector<uint32_t> forced_defs, forced_uses, essential;
    std::vector<symbol*> location_symbol;
    std::vector<int32_t> location_offset;
    location_table symbol_locations;
    // Dead-code removal's: the locations of volatile bytes.
    std::vector<bool> volatile_location;

    void clear() {
        defs.clear();
        uses.clear();
        flags.clear();
        first_def.clear();
        first_use.clear();
        first_node.clear();
        forced_defs.clear();
        forced_uses.clear();
        essential.clear();
        location_symbol.assign(LOC_FIRST_SYMBOL, nullptr);
        location_offset.assign(LOC_FIRST_SYMBOL, 0);
        symbol_locations.start_run();
        volatile_location.clear();
    }
};
kept_arrays<run_arrays>& kept_run_arrays() {
    static kept_arrays<run_arrays> kept;
    return kept;
}

// Everything one run of the analysis holds; released as a whole.
struct dataflow {
    block* first;
    kept_arrays<run_arrays>::lease lease;
    run_arrays& a;
    uint32_t location_count = LOC_FIRST_SYMBOL;
    // The nodes removal may drop and how many of them are marked: when all
    // are, the walk that would drop the others is spared.
    uint32_t removable = 0;
    uint32_t removable_marked = 0;

    explicit dataflow(block* f) : first(f), lease(kept_run_arrays()), a(*lease) {}
    dataflow(const dataflow&) = delete;
    dataflow& operator=(const dataflow&) = delete;

    uint32_t symbol_location(symbol* s, int32_t offset) {
        bool added = false;
        const uint32_t loc = a.symbol_locations.find_or_add(s, offset, location_count, added);
        if (added) {
            ++location_count;
            a.location_symbol.push_back(s);
            a.location_offset.push_back(offset);
            if (a.symbol_locations.full()) {
                a.symbol_locations.grow();
                for (uint32_t l = LOC_FIRST_SYMBOL; l < location_count; ++l)
                    a.symbol_locations.find_or_add(a.location_symbol[l], a.location_offset[l], l, added);
            }
        }
        return loc;
    }

    // Enters the next node of the walk into the node table.
    uint32_t add_node(ocode* n, int32_t number) {
        n->number = number;
        const auto at = static_cast<uint32_t>(a.flags.size());
        a.flags.push_back(n->immutable ? NODE_IMMUTABLE : 0);
        a.first_def.push_back(static_cast<uint32_t>(a.defs.size()));
        a.first_use.push_back(static_cast<uint32_t>(a.uses.size()));
        if (!n->immutable) ++removable;
        return at;
    }
};

bool is_volatile_type(const type* t) {
    for (; t; t = t->type == ARRAY_TYPE ? t->next : nullptr)
        if (t->qualifiers & TQ_VOLATILE) return true;
    return false;
}

bool is_volatile_symbol(const symbol* s) {
    return s && s->kind == VARIABLE && is_volatile_type(s->data.var.type);
}

// The indirect-access registers: family 0-2 and kind, or -1.
enum indirect_kind_t { IND_NONE, IND_INDF, IND_POSTINC, IND_POSTDEC, IND_PREINC, IND_PLUSW };

struct indirect {
    int family = -1;
    indirect_kind_t kind = IND_NONE;
};

// The indirect-access registers by family and kind, read once for each run
// (every byte and bit operand is looked up).
// The lowest and highest of their addresses: nearly every operand lies
// outside and needs no search.
symbol* s_indirect_table[3][5];
const symbol* s_indirect_lowest = nullptr;
const symbol* s_indirect_highest = nullptr;

void s_read_indirect_table() {
    symbol* const table[3][5] = {
        {INDF0sym, POSTINC0sym, POSTDEC0sym, PREINC0sym, PLUSW0sym},
        {INDF1sym, POSTINC1sym, POSTDEC1sym, PREINC1sym, PLUSW1sym},
        {INDF2sym, POSTINC2sym, POSTDEC2sym, PREINC2sym, PLUSW2sym},
    };
    std::memcpy(s_indirect_table, table, sizeof table);
    s_indirect_lowest = s_indirect_highest = table[0][0];
    for (const auto& family : table)
        for (const symbol* s : family) {
            if (std::less<const symbol*>()(s, s_indirect_lowest)) s_indirect_lowest = s;
            if (std::less<const symbol*>()(s_indirect_highest, s)) s_indirect_highest = s;
        }
}

indirect s_indirect(const symbol* s) {
    if (!s || std::less<const symbol*>()(s, s_indirect_lowest) || std::less<const symbol*>()(s_indirect_highest, s))
        return {};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 5; ++k)
            if (s_indirect_table[f][k] == s) return {f, static_cast<indirect_kind_t>(k + 1)};
    return {};
}

symbol* fsr_low_sym(int family) { return family == 0 ? FSR0Lsym : family == 1 ? FSR1Lsym : FSR2Lsym; }

// Records the references of one node into one map.
class recorder {
public:
    // `at`: the node's place in the node table.
    recorder(dataflow& df, bool is_use, uint32_t at)
        : df_(df), refs_(is_use ? df.a.uses : df.a.defs), at_(at) {}

    void symbol_ref(symbol* s, int32_t offset) { add(df_.symbol_location(s, offset)); }
    void flag(int32_t f) { add(static_cast<uint32_t>(f)); }
    void pointer() { add(LOC_PTR); }
    void call() { add(LOC_CALL); }
    void w() { symbol_ref(WREGsym, 0); }
    void status() {
        for (int32_t f : {CC_Z, CC_C, CC_DC, CC_OV, CC_N}) flag(f);
    }
    void fsr(int family) {
        symbol_ref(fsr_low_sym(family), 0);
        symbol_ref(fsr_low_sym(family), 1);
    }

private:
    void add(uint32_t loc) { refs_.push_back({loc, at_}); }

    dataflow& df_;
    std::vector<ref>& refs_;
    uint32_t at_;
};

// ---- Definitions ----------------------------------------------------------------

// The write of a register operand.
void s_add_symbol_def(recorder& r, symbol* s, int32_t offset) {
    if (s == STATUSsym) {
        r.status();
        return;
    }
    indirect ind = s_indirect(s);
    switch (ind.kind) {
    case IND_POSTINC:
    case IND_POSTDEC:
    case IND_PREINC:
        r.fsr(ind.family);
        r.pointer();
        return;
    case IND_INDF:
    case IND_PLUSW: r.pointer(); return;
    default: r.symbol_ref(s, offset); return;
    }
}

// What reading an operand changes: the auto-increment registers step their FSR.
void s_add_pointer_references(recorder& r, symbol* s) {
    indirect ind = s_indirect(s);
    if (ind.kind == IND_POSTINC || ind.kind == IND_POSTDEC || ind.kind == IND_PREINC) r.fsr(ind.family);
}

// ---- Uses -------------------------------------------------------------------------

void s_add_symbol_use(recorder& r, symbol* s, int32_t offset) {
    if (s == STATUSsym) {
        r.status();
        return;
    }
    indirect ind = s_indirect(s);
    if (ind.kind == IND_NONE) {
        r.symbol_ref(s, offset);
        return;
    }
    // The frame registers FSR1 and FSR2 move together, so an access through
    // FSR2 depends on both.
    if (ind.family >= 1) r.fsr(1);
    if (ind.family != 1) r.fsr(ind.family);
    if (ind.kind == IND_PLUSW) {
        if (ind.family != 0) r.pointer();
        r.w();
        if (ind.family == 0) r.pointer();
        return;
    }
    r.pointer();
}

// The address registers a write through an indirect register depends on.
void s_add_indirect_use(recorder& r, symbol* s) {
    indirect ind = s_indirect(s);
    if (ind.kind == IND_NONE) return;
    if (ind.family >= 1) r.fsr(1);
    if (ind.family != 1) r.fsr(ind.family);
    if (ind.kind == IND_PLUSW) r.w();
}

void s_add_slot_use(recorder& r) {
    r.fsr(2);
    r.pointer();
}

// ---- Instruction shapes ----------------------------------------------------------

enum shape_t { SHAPE_NONE, SHAPE_FDA, SHAPE_FA, SHAPE_FBA };

shape_t s_shape(int32_t opcode) {
    switch (opcode) {
    case ADDWF: case ADDWFC: case ANDWF: case COMF: case DCFSNZ: case DECF: case DECFSZ: case INCF:
    case INCFSZ: case INFSNZ: case IORWF: case MOVF: case RLCF: case RLNCF: case RRCF: case RRNCF:
    case SUBFWB: case SUBWF: case SUBWFB: case SWAPF: case XORWF:
        return SHAPE_FDA;
    case CLRF: case CPFSEQ: case CPFSGT: case CPFSLT: case MOVWF: case MULWF: case NEGF: case SETF: case TSTFSZ:
        return SHAPE_FA;
    case BCF: case BSF: case BTG: case BTFSC: case BTFSS:
        return SHAPE_FBA;
    default: return SHAPE_NONE;
    }
}

// The file operand of a byte or bit instruction: a register symbol, or the
// stack slot [k] (a literal with access bit 0).
struct file_operand {
    bool valid = false;
    bool slot = false;
    symbol* sym = nullptr;
    int32_t offset = 0;
    bool banked = false;
    int32_t d = 1;  // destination of the f, d forms: 0 W, 1 the file
    int32_t bit = 0;
};

file_operand s_file_operand(const inst* ins) {
    file_operand f;
    shape_t shape = s_shape(ins->opcode);
    if (shape == SHAPE_NONE) return f;
    int access_slot = shape == SHAPE_FA ? 1 : 2;
    const inst_operand& a = ins->operand[access_slot];
    if (a.type != LITERAL_OP) return f;
    if (shape == SHAPE_FDA) {
        if (ins->operand[1].type != LITERAL_OP) return f;
        f.d = ins->operand[1].data.literal;
    }
    if (shape == SHAPE_FBA) {
        if (ins->operand[1].type != LITERAL_OP) return f;
        f.bit = ins->operand[1].data.literal;
    }
    const inst_operand& op = ins->operand[0];
    if (op.type == SYMBOL_OP) {
        f.sym = op.data.symbol.sym;
        f.offset = op.data.symbol.offset;
        f.banked = a.data.literal == 1;
        f.valid = f.sym != nullptr;
    } else if (op.type == LITERAL_OP && a.data.literal == 0) {
        f.slot = true;
        f.valid = true;
    }
    return f;
}

bool is_two_word(int32_t opcode) {
    return opcode == CALL || opcode == GOTO || opcode == LFSR || opcode == MOVFF || opcode == MOVSF ||
           opcode == MOVSS;
}

ocode* second_word(ocode* node) {
    ocode* n = node->next;
    return n && n->type == OC_INST && n->data.inst.ins->opcode == WORD2 ? n : nullptr;
}

// The symbol of a two-word instruction's second word (MOVFF's and MOVSF's
// destination), or null.
const inst_operand* second_operand(ocode* node) {
    ocode* w2 = second_word(node);
    if (!w2) return nullptr;
    const inst_operand& op = w2->data.inst.ins->operand[0];
    return op.type == SYMBOL_OP && op.data.symbol.sym ? &op : nullptr;
}

// Records the definitions of one node; false when the node has a shape the
// analysis does not model (it then stays, and reads everything).
// `f`: the instruction's file operand.
bool s_node_definitions(recorder& r, ocode* node, const file_operand& f) {
    const inst* ins = node->data.inst.ins;
    const int32_t op = ins->opcode;
    if (s_shape(op) != SHAPE_NONE && !f.valid) return false;
    auto dest = [&] {
        if (f.slot) {
            if (f.d == 1) r.pointer();
            if (f.d == 0) r.w();
        } else if (f.d == 0) {
            s_add_pointer_references(r, f.sym);
            r.w();
        } else {
            s_add_symbol_def(r, f.sym, f.offset);
        }
    };
    auto write_f = [&] {
        if (f.slot)
            r.pointer();
        else
            s_add_symbol_def(r, f.sym, f.offset);
    };
    switch (op) {
    case ADDWF: case ADDWFC: case DECF: case INCF: case SUBFWB: case SUBWF: case SUBWFB:
        dest();
        r.status();
        return true;
    case ADDLW: case SUBLW:
        r.w();
        r.status();
        return true;
    case ANDWF: case COMF: case IORWF: case XORWF: case RLNCF: case RRNCF:
        dest();
        r.flag(CC_Z);
        r.flag(CC_N);
        return true;
    case RLCF: case RRCF:
        r.flag(CC_C);
        dest();
        r.flag(CC_Z);
        r.flag(CC_N);
        return true;
    case MOVF:
        if (f.slot) {
            if (f.d == 1) r.pointer();
        } else {
            s_add_pointer_references(r, f.sym);
        }
        if (f.d == 0) r.w();
        r.flag(CC_Z);
        r.flag(CC_N);
        return true;
    case DCFSNZ: case DECFSZ: case INCFSZ: case INFSNZ: case SWAPF: dest(); return true;
    case ANDLW: case IORLW: case XORLW:
        r.w();
        r.flag(CC_Z);
        r.flag(CC_N);
        return true;
    case DAW:
        r.w();
        r.flag(CC_C);
        return true;
    case MOVLW: case RETLW: r.w(); return true;
    case BCF: case BSF: case BTG:
        if (f.sym == STATUSsym) {
            if (f.bit < 0 || f.bit > 4) return false;
            r.flag(f.bit);
        } else {
            write_f();
        }
        return true;
    case CLRF:
        write_f();
        r.flag(CC_Z);
        return true;
    case MOVWF: case SETF: write_f(); return true;
    case NEGF:
        write_f();
        r.status();
        return true;
    case MOVFF: {
        const inst_operand* dst = second_operand(node);
        if (!dst || ins->operand[0].type != SYMBOL_OP || !ins->operand[0].data.symbol.sym) return false;
        s_add_symbol_def(r, dst->data.symbol.sym, dst->data.symbol.offset);
        s_add_pointer_references(r, ins->operand[0].data.symbol.sym);
        return true;
    }
    case MOVSF: {
        const inst_operand* dst = second_operand(node);
        if (!dst) return false;
        s_add_symbol_def(r, dst->data.symbol.sym, dst->data.symbol.offset);
        return true;
    }
    case MOVSS: r.pointer(); return true;
    case MOVLB: r.symbol_ref(BSRsym, 0); return true;
    case MULLW: case MULWF:
        r.symbol_ref(PRODLsym, 0);
        r.symbol_ref(PRODLsym, 1);
        return true;
    case ADDULNK: case PUSHL: case SUBULNK:
        r.fsr(2);
        r.pointer();
        return true;
    case ADDFSR: case SUBFSR: case LFSR: {
        const inst_operand& n = ins->operand[0];
        if (n.type != LITERAL_OP || n.data.literal < 0 || n.data.literal > 2) return false;
        r.fsr(n.data.literal);
        r.pointer();
        return true;
    }
    case CALL: case CALLW: case RCALL: r.call(); return true;
    case TBLRD: r.symbol_ref(TABLATsym, 0); return true;
    case TBLRDPOSTDEC: case TBLRDPOSTINC: case TBLRDPREINC:
        for (int32_t i = 0; i < 3; ++i) r.symbol_ref(TBLPTRLsym, i);
        r.symbol_ref(TABLATsym, 0);
        return true;
    case TBLWTPOSTDEC: case TBLWTPOSTINC: case TBLWTPREINC:
        for (int32_t i = 0; i < 3; ++i) r.symbol_ref(TBLPTRLsym, i);
        return true;
    // Instructions that define nothing the analysis tracks.
    case BTFSC: case BTFSS: case CPFSEQ: case CPFSGT: case CPFSLT: case TSTFSZ: case NOP: case RETFIE:
    case RETURN: case TBLWT: case WORD2:
        return true;
    default:
        // Control transfers and machine-state instructions (GOTO, BRA,
        // PUSH, POP, SLEEP, CLRWDT, RESET, other families): kept as they are.
        return false;
    }
}

// Records the uses of one node; false for shapes the analysis does not model.
// `f`: an instruction's file operand.
bool s_node_uses(recorder& r, ocode* node, const file_operand& f) {
    if (node->type != OC_INST) {
        switch (node->type) {
        case OC_BZ: case OC_BNZ: r.flag(CC_Z); return true;
        case OC_BC: case OC_BNC: r.flag(CC_C); return true;
        case OC_BOV: case OC_BNOV: r.flag(CC_OV); return true;
        case OC_BN: case OC_BNN: r.flag(CC_N); return true;
        case OC_BTFBS: case OC_BTFBC: {
            const auto& d = node->data.branch.data;
            if (d.src_type == SRC_IDX) {
                s_add_slot_use(r);
                return true;
            }
            if (d.src_type != SRC_SYMBOL || !d.sym) return false;
            if (d.sym == STATUSsym && d.offset == 0) {
                if (d.bit < 0 || d.bit > 4) return false;
                r.flag(d.bit);
                return true;
            }
            s_add_symbol_use(r, d.sym, d.offset);
            if (d.access == 1) r.symbol_ref(BSRsym, 0);
            return true;
        }
        default: return true;
        }
    }
    const inst* ins = node->data.inst.ins;
    const int32_t op = ins->opcode;
    if (s_shape(op) != SHAPE_NONE && !f.valid) return false;
    auto bsr = [&] {
        if (f.banked) r.symbol_ref(BSRsym, 0);
    };
    auto read_f = [&] {
        if (f.slot) {
            s_add_slot_use(r);
        } else {
            bsr();
            s_add_symbol_use(r, f.sym, f.offset);
        }
    };
    auto read_f_unless_w = [&] {
        if (f.slot) {
            s_add_slot_use(r);
        } else {
            bsr();
            if (f.sym != WREGsym) s_add_symbol_use(r, f.sym, f.offset);
        }
    };
    auto address_of_f = [&] {
        if (f.slot) {
            s_add_slot_use(r);
        } else {
            bsr();
            s_add_indirect_use(r, f.sym);
        }
    };
    switch (op) {
    case ADDWF: case ANDWF: case IORWF: case SUBWF: case XORWF:
        r.w();
        read_f_unless_w();
        return true;
    case ADDWFC: case SUBFWB: case SUBWFB:
        read_f_unless_w();
        r.w();
        r.flag(CC_C);
        return true;
    case COMF: case DCFSNZ: case DECF: case DECFSZ: case INCF: case INCFSZ: case INFSNZ: case SWAPF: case RLNCF:
    case RRNCF: case MOVF: case BCF: case BSF: case BTG: case NEGF: case TSTFSZ:
        read_f();
        return true;
    case RLCF: case RRCF:
        read_f();
        r.flag(CC_C);
        return true;
    case BTFSC: case BTFSS:
        if (f.sym == STATUSsym && !f.slot) {
            if (f.bit < 0 || f.bit > 4) return false;
            r.flag(f.bit);
        } else {
            read_f();
        }
        return true;
    case CPFSEQ: case CPFSGT: case CPFSLT:
        read_f();
        r.w();
        return true;
    case CLRF: case SETF: address_of_f(); return true;
    case MOVWF:
        address_of_f();
        r.w();
        return true;
    case MULWF:
        read_f_unless_w();
        r.w();
        return true;
    case ADDLW: case ANDLW: case IORLW: case MULLW: case SUBLW: case XORLW: r.w(); return true;
    case DAW:
        r.w();
        r.flag(CC_C);
        r.flag(CC_DC);
        return true;
    case MOVFF: {
        const inst_operand* dst = second_operand(node);
        if (!dst || ins->operand[0].type != SYMBOL_OP || !ins->operand[0].data.symbol.sym) return false;
        s_add_symbol_use(r, ins->operand[0].data.symbol.sym, ins->operand[0].data.symbol.offset);
        s_add_indirect_use(r, dst->data.symbol.sym);
        return true;
    }
    case MOVSF: {
        const inst_operand* dst = second_operand(node);
        if (!dst) return false;
        s_add_indirect_use(r, dst->data.symbol.sym);
        r.fsr(1);
        r.fsr(2);
        r.pointer();
        return true;
    }
    case MOVSS:
        r.fsr(1);
        r.fsr(2);
        r.pointer();
        return true;
    case ADDULNK: case PUSHL: case SUBULNK: r.fsr(2); return true;
    case ADDFSR: case SUBFSR: {
        const inst_operand& n = ins->operand[0];
        if (n.type != LITERAL_OP || n.data.literal < 0 || n.data.literal > 2) return false;
        r.fsr(n.data.literal);
        return true;
    }
    case CALL: case RCALL: r.call(); return true;
    case CALLW:
        r.w();
        r.call();
        return true;
    case TBLRD: case TBLRDPOSTDEC: case TBLRDPOSTINC: case TBLRDPREINC:
        for (int32_t i = 0; i < 3; ++i) r.symbol_ref(TBLPTRLsym, i);
        return true;
    case TBLWT: case TBLWTPOSTDEC: case TBLWTPOSTINC: case TBLWTPREINC:
        r.symbol_ref(TABLATsym, 0);
        for (int32_t i = 0; i < 3; ++i) r.symbol_ref(TBLPTRLsym, i);
        return true;
    case LFSR: case MOVLB: case MOVLW: case RETLW: case RETURN: case RETFIE: case NOP: case WORD2: return true;
    default: return false;
    }
}

// Whether reading the byte is an access of its own: a volatile byte (e.g. a
// receive register that a read empties), or memory through a pointer, which
// may be such a byte.
bool s_access_counts(const symbol* s) {
    return s && s != STATUSsym && s != WREGsym && (is_volatile_symbol(s) || s_indirect(s).kind != IND_NONE);
}

// `f`: an instruction's file operand.
bool s_reads_volatile(const ocode* node, const file_operand& f) {
    if (node->type == OC_BTFBS || node->type == OC_BTFBC) {
        const auto& d = node->data.branch.data;
        return d.src_type == SRC_SYMBOL && s_access_counts(d.sym);
    }
    if (node->type != OC_INST) return false;
    const inst* ins = node->data.inst.ins;
    if (ins->opcode == MOVFF)
        return ins->operand[0].type == SYMBOL_OP && s_access_counts(ins->operand[0].data.symbol.sym);
    if (!f.valid || f.slot) return false;
    switch (ins->opcode) {
    case MOVWF: case CLRF: case SETF: return false;  // writes only
    default: return s_access_counts(f.sym);
    }
}

// Whether a node's pointer definition is a store to memory (not just a
// change of an FSR, which the uses of that FSR account for).
bool s_stores_through_pointer(const ocode* node) {
    if (node->type != OC_INST) return false;
    switch (node->data.inst.ins->opcode) {
    case ADDFSR: case SUBFSR: case LFSR: case ADDULNK: case SUBULNK: return false;
    default: return true;
    }
}

void s_mark(dataflow& df, uint32_t at);

// Calls, table writes and block ends are essential whatever reads their
// results.
bool s_essential_in_itself(const block* b, const ocode* n) {
    if (n->type == OC_INST) {
        switch (n->data.inst.ins->opcode) {
        case CALL: case RCALL: case CALLW: case TBLWT: case TBLWTPOSTINC: case TBLWTPOSTDEC: case TBLWTPREINC:
            return true;
        default: break;
        }
    }
    return n == b->eblock && (is_branch_pseudo_inst(n) || is_skip_conditional(n) || is_return(n));
}

// One walk over the function: numbers the blocks and their nodes, enters
// the nodes into the node table and records each node's definitions and
// uses while its records are at hand.
void s_build(dataflow& df) {
    run_arrays& a = df.a;
    uint32_t bi = 0;
    for (block* b = df.first; b; b = b->next, ++bi) {
        b->index = bi;
        a.first_node.push_back(static_cast<uint32_t>(a.flags.size()));
        int32_t number = 0;
        for (ocode* n = b->bblock; n; n = n->next) {
            uint32_t at = df.add_node(n, number++);
            const bool inst_node = n->type == OC_INST;
            if (inst_node || is_branch_pseudo_inst(n)) {
                const file_operand f = inst_node ? s_file_operand(n->data.inst.ins) : file_operand{};
                if (inst_node) {
                    const size_t before = a.defs.size();
                    recorder d(df, false, at);
                    if (!s_node_definitions(d, n, f)) a.forced_defs.push_back(at);
                    for (size_t i = before; i < a.defs.size(); ++i)
                        if (a.defs[i].loc == LOC_PTR && s_stores_through_pointer(n)) {
                            a.forced_defs.push_back(at);
                            break;
                        }
                }
                recorder u(df, true, at);
                if (!s_node_uses(u, n, f)) {
                    // Not modelled: it stays and every definition reaching it stays.
                    u.call();
                    a.forced_uses.push_back(at);
                }
                if (s_reads_volatile(n, f)) a.forced_uses.push_back(at);
                if (inst_node && is_skip_conditional(n)) {
                    // A skip and the instruction it passes over (the next
                    // node of the table, in this block or the next) go together.
                    a.forced_uses.push_back(at);
                    if (n != b->eblock || (b->next && b->next->bblock)) a.forced_uses.push_back(at + 1);
                }
                if (inst_node && is_two_word(n->data.inst.ins->opcode) && second_word(n)) {
                    a.flags[at] |= NODE_PAIRED;
                    if (n != b->eblock) {
                        n = n->next;
                        at = df.add_node(n, number++);
                    }
                }
            }
            if (s_essential_in_itself(b, n)) a.essential.push_back(at);
            if (n == b->eblock) break;
        }
    }
    a.first_node.push_back(static_cast<uint32_t>(a.flags.size()));
    a.first_def.push_back(static_cast<uint32_t>(a.defs.size()));
    a.first_use.push_back(static_cast<uint32_t>(a.uses.size()));
    for (uint32_t at : a.essential) s_mark(df, at);
}

// What dead-code removal asks of the function itself, read when first asked:
// a run in which no definition reaches the exit (an empty function) never
// reads the function's symbol and type records, which in a unit of many
// functions lie far from everything else the run reads.
class function_facts {
public:
    explicit function_facts(symbol* function) : function_(function) {}

    // An interrupt routine, whose exit restores what the interrupted code
    // holds (W, BSR, STATUS, table pointer, ...).
    bool interrupt() const { return function_ && function_->interrupt; }

    int32_t return_size() {
        if (!return_size_) {
            return_size_ = 0;
            if (function_ && function_->data.var.type && function_->data.var.type->type == FUNCTION_TYPE) {
                type* r = type_function_return_type(function_->data.var.type);
                return_size_ = ll_sizeof_type(r);
                type_free(r);
            }
        }
        return *return_size_;
    }

private:
    symbol* function_;
    std::optional<int32_t> return_size_;
};

// Whether a definition of the location must survive the function's exit;
// `s` is the location's symbol; `function`, when given, returns a result.
bool s_is_def_essential(function_facts* function, uint32_t loc, const symbol* s) {
    if (loc < LOC_PTR) return false;  // a flag
    if (loc < LOC_FIRST_SYMBOL) return true;  // memory through a pointer, a call
    if (s->kind == VARIABLE && s->data.var.sclass == OVERLAY) return false;
    if (s == TBLPTRLsym || s == TABLATsym || s == BSRsym) return false;
    if (s == WREGsym) return function && function->return_size() == 1;
    if (s->kind == VARIABLE && s->data.var.sclass == STATIC)
        return !(s->name && std::strncmp(s->name, "__tmp", 5) == 0);
    // External objects, and whatever else a symbol may name.
    return true;
}

void s_mark_one(dataflow& df, uint32_t at) {
    uint8_t& f = df.a.flags[at];
    if (!(f & (NODE_MARKED | NODE_IMMUTABLE))) ++df.removable_marked;
    f |= NODE_MARKED;
}

// Marks the node, and the second word of a two-word instruction with it.
void s_mark(dataflow& df, uint32_t at) {
    s_mark_one(df, at);
    if (df.a.flags[at] & NODE_PAIRED) s_mark_one(df, at + 1);
}

// ---- Live locations, block by block ----------------------------------------------
//
// The nodes that stay are found with the liveness of the locations, where
// only the uses of nodes that stay count: a location is live at a point when
// a path leads from the point to such a use without another definition of
// it (a store through a pointer and a call replace nothing, so these stay
// live up to the function's start). A node with a definition of a location
// live just after it stays, and its uses count from then on. Each block's
// set of locations live at its start grows until nothing changes, and a
// block is walked again only when the set of one of its successors grew:
// one bit per location and block, and a walk of a block's own definitions
// and uses, where a search from each use, location by location, would
// step through the blocks once for every location live there.
class live_marker {
public:
    void clear() {
        pred_start_.clear();
        pred_list_.clear();
        work_.clear();
    }

    // Marks every node that the essential nodes, the exit and the nodes
    // that must stay depend on.
    void run(dataflow& df, function_facts& function);

private:
    using word = uint64_t;
    static constexpr uint32_t kWordBits = 64;
    static bool killable(uint32_t loc) { return loc != LOC_PTR && loc != LOC_CALL; }
    static word bit(uint32_t loc) { return word{1} << (loc % kWordBits); }
    static bool test(const word* set, uint32_t loc) { return set[loc / kWordBits] & bit(loc); }
    static void add(word* set, uint32_t loc) { set[loc / kWordBits] |= bit(loc); }
    static void remove(word* set, uint32_t loc) { set[loc / kWordBits] &= ~bit(loc); }
    // The sets' helpers take the number of words as `W` where it is known
    // when compiled (one word: at most 64 locations, most functions), else 0.
    template <uint32_t W>
    uint32_t words() const {
        return W ? W : words_;
    }
    template <uint32_t W>
    void unite(word* set, const word* other) const {
        for (uint32_t w = 0; w < words<W>(); ++w) set[w] |= other[w];
    }
    template <uint32_t W = 0>
    word* set(std::vector<word>& v, uint32_t i = 0) {
        return v.data() + size_t{i} * words<W>();
    }

    // What a use of `loc` reads: a use through a pointer every location a
    // pointer may reach, a call every location, and both the stores
    // through pointers and the calls before them.
    template <uint32_t W>
    void read(word* live, uint32_t loc) {
        if (loc == LOC_PTR)
            unite<W>(live, set(pointer_reads_));
        else if (loc == LOC_CALL)
            unite<W>(live, set(call_reads_));
        else if (test(set(defined_), loc))
            add(live, loc);
    }

    template <uint32_t W>
    void settle(dataflow& df);

    uint32_t words_ = 0;
    std::vector<uint32_t> pred_start_, pred_list_;  // block i's: pred_list_[pred_start_[i] .. pred_start_[i + 1])
    std::vector<uint32_t> succ_start_, succ_list_;
    std::vector<word> defined_, pointer_reads_, call_reads_, at_exit_, at_no_exit_, live_in_, live_;
    std::vector<bool> exits_, queued_;
    std::vector<uint32_t> work_;
};

void live_marker::run(dataflow& df, function_facts& function) {
    run_arrays& a = df.a;
    const auto blocks = static_cast<uint32_t>(a.first_node.size() - 1);
    words_ = (df.location_count + kWordBits - 1) / kWordBits;
    // The blocks were numbered in this order when the references were recorded.
    pred_start_.reserve(blocks + 1);
    for (const block* b = df.first; b; b = b->next) {
        pred_start_.push_back(static_cast<uint32_t>(pred_list_.size()));
        for (blockset* p = b->pred; p; p = p->next) pred_list_.push_back(p->node->index);
    }
    pred_start_.push_back(static_cast<uint32_t>(pred_list_.size()));
    succ_start_.assign(blocks + 1, 0);
    for (uint32_t p : pred_list_) ++succ_start_[p + 1];
    for (uint32_t bi = 0; bi < blocks; ++bi) succ_start_[bi + 1] += succ_start_[bi];
    succ_list_.resize(pred_list_.size());
    work_.assign(succ_start_.begin(), succ_start_.end() - 1);  // the next free place of each block's
    for (uint32_t bi = 0; bi < blocks; ++bi)
        for (uint32_t p = pred_start_[bi]; p < pred_start_[bi + 1]; ++p) succ_list_[work_[pred_list_[p]]++] = bi;
    work_.clear();

    defined_.assign(words_, 0);
    for (const ref& r : a.defs) add(set(defined_), r.loc);
    auto defined = [&](uint32_t loc) { return test(set(defined_), loc); };
    // A pointer never reaches the bytes of these registers and of the
    // temporaries.
    call_reads_.assign(words_, 0);
    for (uint32_t loc = 0; loc < df.location_count; ++loc)
        if (defined(loc)) add(set(call_reads_), loc);
    pointer_reads_ = call_reads_;
    const std::pair<symbol*, int32_t> registers[] = {
        {tmp_get_sym(), 256}, {BSRsym, 1},     {WREGsym, 1},    {PRODLsym, 2}, {FSR0Lsym, 2}, {FSR1Lsym, 2},
        {FSR2Lsym, 2},        {TBLPTRLsym, 3}, {PCLATHsym, 1}, {PCLATUsym, 1}, {PCLsym, 1},
    };
    for (const auto& [sym, bytes] : registers) {
        if (!sym) continue;
        for (int32_t i = 0; i < bytes; ++i) {
            const uint32_t loc = a.symbol_locations.find(sym, i);
            if (loc != location_table::NONE) remove(set(pointer_reads_), loc);
        }
    }

    // What the exit reads: a definition reaching the start of the last block.
    auto essential_at_exit = [&](uint32_t loc, function_facts* f) {
        return s_is_def_essential(f, loc, a.location_symbol[loc]);
    };
    const uint32_t last = blocks - 1;
    at_exit_.assign(words_, 0);
    for (uint32_t loc = 0; loc < df.location_count; ++loc)
        if (defined(loc) && (function.interrupt() || essential_at_exit(loc, &function))) add(set(at_exit_), loc);
    // Blocks from which the exit cannot be reached (a loop without end):
    // what they leave in memory is all the function ever leaves there, read
    // at their start and at their end.
    exits_.assign(blocks, false);
    exits_[last] = true;
    work_.push_back(last);
    while (!work_.empty()) {
        const uint32_t bi = work_.back();
        work_.pop_back();
        for (uint32_t p = pred_start_[bi]; p < pred_start_[bi + 1]; ++p) {
            const uint32_t pi = pred_list_[p];
            if (!exits_[pi]) {
                exits_[pi] = true;
                work_.push_back(pi);
            }
        }
    }
    at_no_exit_.assign(words_, 0);
    if (std::find(exits_.begin(), exits_.end(), false) != exits_.end())
        for (uint32_t loc = 0; loc < df.location_count; ++loc)
            if (defined(loc) && essential_at_exit(loc, nullptr)) add(set(at_no_exit_), loc);

    // The nodes that stay whatever reads their results, whose uses count.
    auto seed = [&](uint32_t at) {
        s_mark(df, at);
        a.flags[at] |= NODE_USES;
    };
    std::vector<bool>& volatile_location = a.volatile_location;
    volatile_location.assign(df.location_count, false);
    for (uint32_t loc = LOC_FIRST_SYMBOL; loc < df.location_count; ++loc)
        volatile_location[loc] = is_volatile_symbol(a.location_symbol[loc]);
    for (const ref& r : a.defs)
        if (volatile_location[r.loc]) seed(r.node);
    for (uint32_t at : a.forced_defs) seed(at);
    for (uint32_t at : a.forced_uses) seed(at);
    for (uint32_t at : a.essential) seed(at);

    if (words_ == 1)
        settle<1>(df);
    else
        settle<0>(df);
}

// Every block is walked once, the last first; then those whose successors'
// sets grew.
template <uint32_t W>
void live_marker::settle(dataflow& df) {
    run_arrays& a = df.a;
    const auto blocks = static_cast<uint32_t>(a.first_node.size() - 1);
    const uint32_t last = blocks - 1;
    live_in_.assign(size_t{blocks} * words_, 0);
    live_.resize(words_);
    queued_.assign(blocks, true);
    work_.resize(blocks);
    for (uint32_t bi = 0; bi < blocks; ++bi) work_[bi] = bi;
    // The walk reads the arrays through plain pointers and keeps a set of
    // one word in a register: every store to a node's flags could
    // otherwise change any of them, as far as the compiler knows.
    word one_word[1] = {};
    word* live = W == 1 ? one_word : set(live_);
    const word* at_no_exit = set(at_no_exit_);
    const uint32_t* first_node = a.first_node.data();
    const uint32_t* first_def = a.first_def.data();
    const uint32_t* first_use = a.first_use.data();
    const ref* defs = a.defs.data();
    const ref* uses = a.uses.data();
    uint8_t* flags = a.flags.data();
    while (!work_.empty()) {
        const uint32_t bi = work_.back();
        work_.pop_back();
        queued_[bi] = false;
        std::fill(live, live + words<W>(), 0);
        for (uint32_t s = succ_start_[bi]; s < succ_start_[bi + 1]; ++s)
            unite<W>(live, set<W>(live_in_, succ_list_[s]));
        const bool no_exit = !exits_[bi];
        if (no_exit) unite<W>(live, at_no_exit);
        for (uint32_t at = first_node[bi + 1]; at-- > first_node[bi];) {
            const uint32_t defs_begin = first_def[at], defs_end = first_def[at + 1];
            if (!(flags[at] & NODE_MARKED)) {
                for (uint32_t d = defs_begin; d < defs_end; ++d) {
                    if (test(live, defs[d].loc)) {
                        s_mark(df, at);
                        flags[at] |= NODE_USES;
                        break;
                    }
                }
            }
            for (uint32_t d = defs_begin; d < defs_end; ++d)
                if (killable(defs[d].loc)) remove(live, defs[d].loc);
            if (flags[at] & NODE_USES)
                for (uint32_t u = first_use[at]; u < first_use[at + 1]; ++u) read<W>(live, uses[u].loc);
        }
        if (bi == last) unite<W>(live, set(at_exit_));
        if (no_exit) unite<W>(live, at_no_exit);
        word* in = set<W>(live_in_, bi);
        if (std::equal(live, live + words<W>(), in)) continue;
        std::copy(live, live + words<W>(), in);
        for (uint32_t p = pred_start_[bi]; p < pred_start_[bi + 1]; ++p) {
            const uint32_t pi = pred_list_[p];
            if (!queued_[pi]) {
                queued_[pi] = true;
                work_.push_back(pi);
            }
        }
    }
}

// ---- Dead-code removal ----------------------------------------------------------

// In an interrupt routine every definition that reaches its exit stays.
int opt_dead_code_removal(dataflow& df, function_facts& function) {
    run_arrays& a = df.a;
    static kept_arrays<live_marker> kept_marker;
    kept_arrays<live_marker>::lease marker(kept_marker);
    marker->run(df, function);

    int removed = 0;
    if (df.removable_marked == df.removable) return removed;
    // The node table lists the nodes in the order of this walk.
    uint32_t at = 0;
    for (block* b = df.first; b;) {
        block* next_block = b->next;
        ocode* stop = b->eblock;
        for (ocode* n = b->bblock; n; ++at) {
            ocode* next = n == stop ? nullptr : n->next;
            if (!(a.flags[at] & (NODE_MARKED | NODE_IMMUTABLE))) {
                inst* ins = n->type == OC_INST ? n->data.inst.ins : nullptr;
                remove_instruction_from_block(b, n);
                inst_free(ins);
                removed = 1;
            }
            n = next;
        }
        b = next_block;
    }
    return removed;
}

}  // namespace

int opt_data_flow_dead_code(symbol* function, block* first) {
    if (!first) return 0;
    s_read_indirect_table();
    dataflow df(first);
    s_build(df);
    function_facts facts(function);
    return opt_dead_code_removal(df, facts);
}
