// Helpers shared by the sequence builders' sources.
#pragma once

#include <cstdint>

#include "compiler/back/code_appender.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/gen18seq.h"
#include "compiler/back/inst.h"
#include "compiler/back/ocode.h"

namespace seq {

// Appends instruction records and lists, every node with one position, and
// counts the program words of what it holds.
class Code : public CodeAppender<Code> {
public:
    using CodeAppender::CodeAppender;
    using CodeAppender::operator<<;
    Code& bz(int32_t d) { return *this << objBZLiteral(d, line_, file_); }
    Code& bnz(int32_t d) { return *this << objBNZLiteral(d, line_, file_); }
    Code& bn(int32_t d) { return *this << objBNLiteral(d, line_, file_); }
    Code& movff(symbol* src, int32_t soff, symbol* dst, int32_t doff) {
        return *this << o18MovFFX(1, src, soff, dst, doff, line_, file_);
    }
    Code& banksel(symbol* s, int32_t off, int32_t banked) {
        if (banked & 0xFF) *this << i18_BANKSEL(s, off);
        return *this;
    }
};

// Instruction nodes (program words) of a list.
inline int32_t words(const ocode* list) {
    int32_t n = 0;
    for (; list; list = list->next)
        if (list->type == OC_INST || (list->type >= OC_BRANCH && list->type <= OC_BNN)) ++n;
    return n;
}

inline bool is_power_of_two(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }
inline int32_t bit_of(uint32_t x) {
    int32_t b = 0;
    while (x > 1) x >>= 1, ++b;
    return b;
}
// The one clear bit of a byte with exactly one bit clear, else -1.
inline int32_t one_clear_bit(uint32_t x) {
    uint32_t inv = ~x & 0xFF;
    return is_power_of_two(inv) ? bit_of(inv) : -1;
}

int32_t op_literal(int32_t cop);  // ADDLW, ANDLW, IORLW, XORLW
int32_t op_low(int32_t cop);      // ADDWF, ANDWF, IORWF, XORWF
int32_t op_next(int32_t cop);     // ADDWFC, ANDWF, IORWF, XORWF

// Byte i of a 32-bit value; bytes beyond the fourth are 0.
inline uint8_t byte_of(uint32_t v, int32_t i) { return i >= 0 && i < 4 ? static_cast<uint8_t>(v >> (8 * i)) : 0; }

inline bool is_rom(const symbol* s) { return s == &TBLPTRDEREFsym; }

}  // namespace seq

namespace seq {

// A byte operand of a single-byte instruction: a symbol plus offset, or the
// indexed stack slot [k].
struct Reg {
    symbol* s = nullptr;
    int32_t off = 0;
    bool idx = false;

    static Reg var(symbol* s, int32_t off) { return Reg{s, off, false}; }
    static Reg slot(int32_t k) { return Reg{nullptr, k, true}; }
    Reg plus(int32_t i) const { return Reg{s, off + i, idx}; }

    inst* wf(int32_t op, int32_t d) const { return idx ? i18_opWF_idx(op, off, d) : i18_opWF(op, s, off, d, 0); }
    inst* bcf(int32_t b) const { return idx ? i18_BCF_idx(off, b) : i18_BCF(s, off, b); }
    inst* bsf(int32_t b) const { return idx ? i18_BSF_idx(off, b) : i18_BSF(s, off, b); }
    inst* btg(int32_t b) const { return idx ? i18_BTG_idx(off, b) : i18_BTG(s, off, b); }
    inst* clrf() const { return idx ? i18_CLRF_idx(off) : i18_CLRF(s, off, 0); }
    inst* setf() const { return idx ? i18_SETF_idx(off) : i18_SETF(s, off, 0); }
    inst* movwf() const { return idx ? i18_MOVWF_idx(off) : i18_MOVWF(s, off, 0); }
    inst* mulwf() const { return idx ? i18_MULWF_idx(off) : i18_MULWF(s, off); }
    inst* negf() const { return idx ? i18_NEGF_idx(off) : i18_NEGF(s, off); }
};

// The one-instruction form of `op= x` on a byte, or null when the
// operation needs W. `added` tells whether an addition (or subtraction)
// has already been emitted in the chain, which rules out INCF/DECF.
enum class OneOp { None, Incf, Decf, Comf, Clrf, Setf, Bsf, Btg, Bcf };
struct OneInst {
    OneOp op = OneOp::None;
    int32_t bit = 0;
};

inline inst* make_one(const OneInst& o, const Reg& r) {
    switch (o.op) {
        case OneOp::Incf: return r.wf(INCF, 1);
        case OneOp::Decf: return r.wf(DECF, 1);
        case OneOp::Comf: return r.wf(COMF, 1);
        case OneOp::Clrf: return r.clrf();
        case OneOp::Setf: return r.setf();
        case OneOp::Bsf: return r.bsf(o.bit);
        case OneOp::Btg: return r.btg(o.bit);
        case OneOp::Bcf: return r.bcf(o.bit);
        case OneOp::None: break;
    }
    return nullptr;
}

}  // namespace seq
