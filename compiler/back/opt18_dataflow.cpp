// Data-flow analysis over the basic blocks of one function: which locations
// every instruction defines and uses (single bytes, the five STATUS flags,
// memory through a pointer, a call), reaching definitions by the classic
// iterative method, def-use chains, and dead-code removal: an instruction
// that nothing essential depends on is removed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/opt18.h"
#include "compiler/front/trn18.h"

// ---- Sets ---------------------------------------------------------------------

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

void s_grow(bitset* s, uint32_t words) {
    if (s->size >= words) return;
    auto* bits = static_cast<uint32_t*>(std::realloc(s->bits, words * sizeof(uint32_t)));
    if (!bits) post_error(101);
    std::memset(bits + s->size, 0, (words - s->size) * sizeof(uint32_t));
    s->bits = bits;
    s->size = words;
}

void s_set_bit(bitset* s, uint32_t n) {
    s_grow(s, n / 32 + 1);
    s->bits[n / 32] |= 1u << (n % 32);
}

void s_complement_bitset(bitset* s, uint32_t n) {
    s_grow(s, n / 32 + 1);
    for (uint32_t i = 0; i < s->size; ++i) s->bits[i] = ~s->bits[i];
    for (uint32_t i = n; i < s->size * 32; ++i) s->bits[i / 32] &= ~(1u << (i % 32));
}

void s_union_bitsets(bitset* a, const bitset* b) {
    if (!b || !b->size) return;
    s_grow(a, b->size);
    for (uint32_t i = 0; i < b->size; ++i) a->bits[i] |= b->bits[i];
}

void s_intersect_not_bitsets(bitset* a, const bitset* b) {
    if (!b) return;
    for (uint32_t i = 0; i < a->size && i < b->size; ++i) a->bits[i] &= ~b->bits[i];
}

// Whether two sets hold the same members, whatever their allocated sizes.
bool s_same_bits(const bitset* a, const bitset* b) {
    const uint32_t common = std::min(a->size, b->size);
    if (common && std::memcmp(a->bits, b->bits, common * sizeof(uint32_t)) != 0) return false;
    const bitset* longer = a->size > b->size ? a : b;
    for (uint32_t i = common; i < longer->size; ++i)
        if (longer->bits[i]) return false;
    return true;
}

void s_copy_into(bitset* to, const bitset* from) {
    s_grow(to, from->size);
    if (from->size) std::memcpy(to->bits, from->bits, from->size * sizeof(uint32_t));
    if (to->size > from->size) std::memset(to->bits + from->size, 0, (to->size - from->size) * sizeof(uint32_t));
}

template <class F>
void for_each_bit(const bitset* s, F f) {
    if (!s) return;
    for (uint32_t w = 0; w < s->size; ++w)
        for (uint32_t word = s->bits[w]; word; word &= word - 1) f(w * 32 + static_cast<uint32_t>(__builtin_ctz(word)));
}

// Owns a set for the length of a scope.
struct owned_set {
    bitset* s;
    explicit owned_set(bitset* set) : s(set) {}
    ~owned_set() { free_bitset(s); }
    owned_set(const owned_set&) = delete;
    owned_set& operator=(const owned_set&) = delete;
};

// ---- References and maps ----------------------------------------------------

enum ref_type_t : int32_t { SYMBOL_REF = 0, CC_REF = 1, PTR_REF = 2, CALL_REF = 3 };
enum cc_flag_t : int32_t { CC_C = 0, CC_DC = 1, CC_Z = 2, CC_OV = 3, CC_N = 4 };

struct ref {
    int32_t type;  // ref_type_t
    block* blk;
    ocode* node;
    symbol* sym;
    int32_t flag;
    int32_t offset;
    std::vector<uint32_t> chain;  // uses: the definitions that reach it
};

// The references of one function of one kind (definitions or uses), with
// the numbers of each location's references.
struct bitset_map {
    std::vector<ref> refs;
    bitset* cc[5] = {};
    bitset* ptr = nullptr;
    bitset* call = nullptr;
    std::map<std::pair<const symbol*, int32_t>, bitset*> symref_map;

    bitset_map() {
        for (bitset*& s : cc) s = alloc_bitset();
        ptr = alloc_bitset();
        call = alloc_bitset();
    }
    ~bitset_map() {
        for (bitset* s : cc) free_bitset(s);
        free_bitset(ptr);
        free_bitset(call);
        for (auto& [key, set] : symref_map) free_bitset(set);
    }
    bitset_map(const bitset_map&) = delete;
    bitset_map& operator=(const bitset_map&) = delete;

    const bitset* find(const symbol* s, int32_t offset) const {
        auto it = symref_map.find({s, offset});
        return it == symref_map.end() ? nullptr : it->second;
    }
};

// Per-node state of one run: the node's definitions and uses (numbers in
// the two maps).
struct node_slots {
    uint32_t def_begin = 0, def_end = 0;  // the node's definitions in the map
    std::vector<uint32_t> uses;
};

// Everything one run of the analysis holds; released as a whole.
struct dataflow {
    block* first;
    bitset_map defs;
    bitset_map uses;
    std::unordered_map<const ocode*, node_slots> slots;
    // Nodes that must stay whatever reads their results: stores through a
    // pointer, reads of volatile bytes, skips and what they skip, shapes
    // the analysis does not model.
    std::vector<std::pair<block*, ocode*>> forced;

    explicit dataflow(block* f) : first(f) {}
    ~dataflow() {
        for (block* b = first; b; b = b->next) {
            for (bitset** set : {&b->gen, &b->kill, &b->in, &b->out}) {
                free_bitset(*set);
                *set = nullptr;
            }
        }
    }
    dataflow(const dataflow&) = delete;
    dataflow& operator=(const dataflow&) = delete;
};

uint32_t s_add_to_map(bitset_map& map, const ref& r) {
    auto n = static_cast<uint32_t>(map.refs.size());
    map.refs.push_back(r);
    switch (r.type) {
    case SYMBOL_REF: {
        bitset*& set = map.symref_map[{r.sym, r.offset}];
        if (!set) set = alloc_bitset();
        s_set_bit(set, n);
        break;
    }
    case CC_REF: s_set_bit(map.cc[r.flag], n); break;
    case PTR_REF: s_set_bit(map.ptr, n); break;
    default: s_set_bit(map.call, n); break;
    }
    return n;
}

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

indirect s_indirect(const symbol* s) {
    symbol* const* table[3][5] = {
        {&INDF0sym, &POSTINC0sym, &POSTDEC0sym, &PREINC0sym, &PLUSW0sym},
        {&INDF1sym, &POSTINC1sym, &POSTDEC1sym, &PREINC1sym, &PLUSW1sym},
        {&INDF2sym, &POSTINC2sym, &POSTDEC2sym, &PREINC2sym, &PLUSW2sym},
    };
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 5; ++k)
            if (s && *table[f][k] == s) return {f, static_cast<indirect_kind_t>(k + 1)};
    return {};
}

symbol* fsr_low_sym(int family) { return family == 0 ? FSR0Lsym : family == 1 ? FSR1Lsym : FSR2Lsym; }

// Records the references of one node into one map.
class recorder {
public:
    recorder(dataflow& df, bitset_map& map, block* b, ocode* node, bool is_use)
        : df_(df), map_(map), b_(b), node_(node), is_use_(is_use) {}

    void symbol_ref(symbol* s, int32_t offset) { add({SYMBOL_REF, b_, node_, s, 0, offset, {}}); }
    void flag(int32_t f) { add({CC_REF, b_, node_, nullptr, f, 0, {}}); }
    void pointer() { add({PTR_REF, b_, node_, nullptr, 0, 0, {}}); }
    void call() { add({CALL_REF, b_, node_, nullptr, 0, 0, {}}); }
    void w() { symbol_ref(WREGsym, 0); }
    void status() {
        for (int32_t f : {CC_Z, CC_C, CC_DC, CC_OV, CC_N}) flag(f);
    }
    void fsr(int family) {
        symbol_ref(fsr_low_sym(family), 0);
        symbol_ref(fsr_low_sym(family), 1);
    }

private:
    void add(const ref& r) {
        uint32_t n = s_add_to_map(map_, r);
        if (is_use_) df_.slots[node_].uses.push_back(n);
    }

    dataflow& df_;
    bitset_map& map_;
    block* b_;
    ocode* node_;
    bool is_use_;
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
bool s_node_definitions(recorder& r, ocode* node) {
    const inst* ins = node->data.inst.ins;
    const int32_t op = ins->opcode;
    const file_operand f = s_file_operand(ins);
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
bool s_node_uses(recorder& r, ocode* node) {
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
    const file_operand f = s_file_operand(ins);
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

bool s_reads_volatile(const ocode* node) {
    if (node->type == OC_BTFBS || node->type == OC_BTFBC) {
        const auto& d = node->data.branch.data;
        return d.src_type == SRC_SYMBOL && s_access_counts(d.sym);
    }
    if (node->type != OC_INST) return false;
    const inst* ins = node->data.inst.ins;
    if (ins->opcode == MOVFF)
        return ins->operand[0].type == SYMBOL_OP && s_access_counts(ins->operand[0].data.symbol.sym);
    const file_operand f = s_file_operand(ins);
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

bitset_map* s_build(dataflow& df, bool uses) {
    bitset_map& map = uses ? df.uses : df.defs;
    for (block* b = df.first; b; b = b->next) {
        if (!uses) ocode_enumerate(b->bblock);
        for (ocode* n = b->bblock; n; n = n->next) {
            const bool inst_node = n->type == OC_INST;
            if (uses ? (inst_node || is_branch_pseudo_inst(n)) : inst_node) {
                const size_t before = map.refs.size();
                recorder r(df, map, b, n, uses);
                if (!(uses ? s_node_uses(r, n) : s_node_definitions(r, n))) {
                    if (uses) {
                        // Not modelled: it stays and every definition reaching it stays.
                        recorder(df, map, b, n, true).call();
                    }
                    df.forced.emplace_back(b, n);
                }
                if (!uses) {
                    for (size_t i = before; i < map.refs.size(); ++i)
                        if (map.refs[i].type == PTR_REF && s_stores_through_pointer(n)) {
                            df.forced.emplace_back(b, n);
                            break;
                        }
                } else if (s_reads_volatile(n)) {
                    df.forced.emplace_back(b, n);
                }
                if (uses && inst_node && is_skip_conditional(n)) {
                    // A skip and the instruction it passes over go together.
                    df.forced.emplace_back(b, n);
                    if (n != b->eblock)
                        df.forced.emplace_back(b, n->next);
                    else if (b->next)
                        df.forced.emplace_back(b->next, b->next->bblock);
                }
                if (inst_node && is_two_word(n->data.inst.ins->opcode) && second_word(n) && n != b->eblock)
                    n = n->next;
            }
            if (n == b->eblock) break;
        }
    }
    return &map;
}

// ---- Reaching definitions -----------------------------------------------------

// The definitions a definition replaces: every definition of the same byte
// or flag (itself included). Memory through a pointer and a call replace
// nothing, as the pointer may point anywhere.
const bitset* s_same_location(const bitset_map& d, const ref& r) {
    if (r.type == SYMBOL_REF) return d.find(r.sym, r.offset);
    if (r.type == CC_REF) return d.cc[r.flag];
    return nullptr;
}

// Steps the definitions reaching a point over one node: what the node
// defines replaces what reached it. The node's own definitions are
// contiguous in the map, so no per-node set is kept; sets per node would
// grow with the square of the function.
void s_step_over_node(const dataflow& df, const node_slots& s, bitset* running) {
    const bitset_map& d = df.defs;
    for (uint32_t i = s.def_begin; i < s.def_end; ++i) s_intersect_not_bitsets(running, s_same_location(d, d.refs[i]));
    for (uint32_t i = s.def_begin; i < s.def_end; ++i) s_set_bit(running, i);
}

void opt_reaching_defs(dataflow& df) {
    bitset_map& d = df.defs;
    const auto count = static_cast<uint32_t>(d.refs.size());
    for (uint32_t i = 0; i < count; ++i) {
        node_slots& s = df.slots[d.refs[i].node];
        if (s.def_begin == s.def_end) s.def_begin = i;
        s.def_end = i + 1;
    }
    for (block* b = df.first; b; b = b->next) {
        b->gen = alloc_bitset();
        b->kill = alloc_bitset();
        b->in = alloc_bitset();
        b->out = alloc_bitset();
        for (ocode* n = b->bblock; n; n = n == b->eblock ? nullptr : n->next) {
            auto it = df.slots.find(n);
            if (it == df.slots.end()) continue;
            const node_slots& s = it->second;
            s_step_over_node(df, s, b->gen);
            for (uint32_t i = s.def_begin; i < s.def_end; ++i) s_union_bitsets(b->kill, s_same_location(d, d.refs[i]));
        }
    }
    // Each block takes its predecessors' newest sets in the same sweep, so
    // a definition crosses a whole chain of blocks in one sweep; only the
    // back edges of loops need another.
    owned_set in(alloc_bitset());
    for (bool changed = true; changed;) {
        changed = false;
        for (block* b = df.first; b; b = b->next) {
            if (in.s->size) std::memset(in.s->bits, 0, in.s->size * sizeof(uint32_t));
            for (blockset* p = b->pred; p; p = p->next) s_union_bitsets(in.s, p->node->out);
            s_copy_into(b->in, in.s);
            s_intersect_not_bitsets(in.s, b->kill);
            s_union_bitsets(in.s, b->gen);
            if (!s_same_bits(in.s, b->out)) {
                s_copy_into(b->out, in.s);
                changed = true;
            }
        }
    }
}

// ---- Chains ---------------------------------------------------------------------------

void opt_build_chains(dataflow& df) {
    bitset_map& d = df.defs;
    const auto count = static_cast<uint32_t>(d.refs.size());
    // A pointer never reaches the bytes of these registers and of the
    // temporaries, so their definitions are no candidates for a pointer use.
    const std::pair<symbol*, int32_t> not_pointed[] = {
        {tmp_get_sym(), 256}, {BSRsym, 1},     {WREGsym, 1},    {PRODLsym, 2}, {FSR0Lsym, 2}, {FSR1Lsym, 2},
        {FSR2Lsym, 2},        {TBLPTRLsym, 3}, {PCLATHsym, 1}, {PCLATUsym, 1}, {PCLsym, 1},
    };
    owned_set pointer_candidates(alloc_bitset());
    for (const auto& [sym, bytes] : not_pointed) {
        if (!sym) continue;
        for (int32_t i = 0; i < bytes; ++i) s_union_bitsets(pointer_candidates.s, d.find(sym, i));
    }
    s_complement_bitset(pointer_candidates.s, count);
    owned_set all(alloc_bitset());
    s_complement_bitset(all.s, count);

    // Walk each block with the definitions reaching each point; a use's
    // chain is what reaches its node of the definitions of its location.
    owned_set running(alloc_bitset());
    for (block* b = df.first; b; b = b->next) {
        s_copy_into(running.s, b->in);
        for (ocode* n = b->bblock; n; n = n == b->eblock ? nullptr : n->next) {
            auto it = df.slots.find(n);
            if (it == df.slots.end()) continue;
            for (uint32_t ui : it->second.uses) {
                ref& u = df.uses.refs[ui];
                const bitset* candidates = nullptr;
                switch (u.type) {
                case SYMBOL_REF: candidates = d.find(u.sym, u.offset); break;
                case CC_REF: candidates = d.cc[u.flag]; break;
                case PTR_REF: candidates = pointer_candidates.s; break;
                default: candidates = all.s; break;
                }
                if (!candidates) continue;
                const uint32_t words = std::min(candidates->size, running.s->size);
                for (uint32_t w = 0; w < words; ++w)
                    for (uint32_t word = candidates->bits[w] & running.s->bits[w]; word; word &= word - 1)
                        u.chain.push_back(w * 32 + static_cast<uint32_t>(__builtin_ctz(word)));
            }
            s_step_over_node(df, it->second, running.s);
        }
    }
}

// ---- Dead-code removal ----------------------------------------------------------

// Whether a definition must survive the function's exit.
bool s_is_def_essential(int32_t return_size, const ref& r) {
    switch (r.type) {
    case CC_REF: return false;
    case PTR_REF:
    case CALL_REF: return true;
    default: break;
    }
    const symbol* s = r.sym;
    if (s->kind == VARIABLE && s->data.var.sclass == OVERLAY) return false;
    if (s == TBLPTRLsym || s == TABLATsym || s == BSRsym) return false;
    if (s == WREGsym) return return_size == 1;
    if (s->kind == VARIABLE && s->data.var.sclass == STATIC)
        return !(s->name && std::strncmp(s->name, "__tmp", 5) == 0);
    // External objects, and whatever else a symbol may name.
    return true;
}

void s_mark(ocode* node) {
    node->marks |= 1;
    if (node->type == OC_INST && is_two_word(node->data.inst.ins->opcode)) {
        if (ocode* w2 = second_word(node)) w2->marks |= 1;
    }
}

// `interrupt`: the function is an interrupt routine, whose exit restores
// what the interrupted code holds (W, BSR, STATUS, table pointer, ...): every
// definition that reaches its exit stays.
int opt_dead_code_removal(dataflow& df, int32_t return_size, bool interrupt) {
    bitset_map& d = df.defs;
    block* last = df.first;
    while (last->next) last = last->next;

    for (block* b = df.first; b; b = b->next)
        for (ocode* n = b->bblock; n; n = n == b->eblock ? nullptr : n->next) n->marks = 0;

    // Definitions that reach the exit.
    for_each_bit(last->in, [&](uint32_t i) {
        if (interrupt || s_is_def_essential(return_size, d.refs[i])) s_mark(d.refs[i].node);
    });
    // Blocks from which the exit cannot be reached (a loop without end):
    // what they leave in memory is all the function ever leaves there.
    std::vector<block*> work{last};
    std::unordered_map<const block*, bool> exits{{last, true}};
    while (!work.empty()) {
        block* b = work.back();
        work.pop_back();
        for (blockset* p = b->pred; p; p = p->next)
            if (exits.emplace(p->node, true).second) work.push_back(p->node);
    }
    for (block* b = df.first; b; b = b->next) {
        if (exits.count(b)) continue;
        for (const bitset* set : {b->in, b->out})
            for_each_bit(set, [&](uint32_t i) {
                if (s_is_def_essential(0, d.refs[i])) s_mark(d.refs[i].node);
            });
    }
    for (const ref& r : d.refs)
        if (r.type == SYMBOL_REF && is_volatile_symbol(r.sym)) s_mark(r.node);
    for (const auto& [b, n] : df.forced) s_mark(n);
    for (block* b = df.first; b; b = b->next) {
        for (ocode* n = b->bblock; n; n = n == b->eblock ? nullptr : n->next) {
            if (is_call(n) || is_rcall(n) || is_callw(n)) s_mark(n);
            if (n->type == OC_INST) {
                const int32_t op = n->data.inst.ins->opcode;
                if (op == TBLWT || op == TBLWTPOSTINC || op == TBLWTPOSTDEC || op == TBLWTPREINC) s_mark(n);
            }
        }
        ocode* end = b->eblock;
        if (is_branch_pseudo_inst(end) || is_skip_conditional(end) || is_return(end)) s_mark(end);
    }

    // Everything an essential node reads is essential.
    std::vector<ocode*> worklist;
    for (block* b = df.first; b; b = b->next)
        for (ocode* n = b->bblock; n; n = n == b->eblock ? nullptr : n->next)
            if (n->marks & 1) worklist.push_back(n);
    while (!worklist.empty()) {
        ocode* n = worklist.back();
        worklist.pop_back();
        if (n->marks & 2) continue;
        n->marks |= 2;
        auto it = df.slots.find(n);
        if (it == df.slots.end()) continue;
        for (uint32_t u : it->second.uses)
            for (uint32_t def : df.uses.refs[u].chain) {
                ocode* dn = d.refs[def].node;
                s_mark(dn);
                if (!(dn->marks & 2)) worklist.push_back(dn);
            }
    }

    // The sweep may free blocks; their sets go first.
    for (block* b = df.first; b; b = b->next) {
        for (bitset** set : {&b->gen, &b->kill, &b->in, &b->out}) {
            free_bitset(*set);
            *set = nullptr;
        }
    }
    int removed = 0;
    for (block* b = df.first; b;) {
        block* next_block = b->next;
        ocode* stop = b->eblock;
        for (ocode* n = b->bblock; n;) {
            ocode* next = n == stop ? nullptr : n->next;
            if (!(n->marks & 1) && !n->immutable) {
                df.slots.erase(n);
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
    int32_t return_size = 0;
    if (function && function->data.var.type && function->data.var.type->type == FUNCTION_TYPE) {
        type* r = type_function_return_type(function->data.var.type);
        return_size = ll_sizeof_type(r);
        type_free(r);
    }
    dataflow df(first);
    s_build(df, false);
    opt_reaching_defs(df);
    s_build(df, true);
    opt_build_chains(df);
    return opt_dead_code_removal(df, return_size, function && function->interrupt);
}
