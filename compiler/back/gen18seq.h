// Sequence builders of the 18-series code generator: one source-level
// operation on operands of known location becomes a short code list.
//
// Operand designation: a symbol, an offset and (where taken) a banked flag.
//   WREG             the value is in W
//   INDF0            data memory addressed by FSR0 (offset ignored)
//   INDF2, k         the stack slot at FSR2+k (8-bit builders, o18LoadW)
//   TBLPTRL          the program-memory byte at TBLPTR (8-bit builders)
//   &TBLPTRDEREFsym  a program-memory value at TBLPTR (16-, 24-, 32-bit)
//   null             the stack slot [k], k the offset (24/32-bit compares)
//   anything else    a variable; a BANKSEL precedes access when the low byte
//                    of its banked flag is nonzero
//
// Every builder returns the head of a code list the caller owns (null when
// nothing is needed) and takes the source line and file last. A general
// constant is (kind, value, symbol, offset): kind 0 an integer in `value`,
// FLOAT_CONST its single-precision bit pattern in `value`, RELOC_CONST the
// address of `sym` plus `off`.
#pragma once

#include <cstdint>

#include "compiler/back/ocode.h"
#include "compiler/front/pcodell.h"  // the operation codes B_ADD .. B_XOR

struct symbol;

// Kinds of a general constant.
enum : int32_t { INT_CONST = 0, FLOAT_CONST = 1, RELOC_CONST = 2 };

// Marks an operand in program memory at TBLPTR; compared by address only,
// never declared or emitted.
extern symbol TBLPTRDEREFsym;

// ---- 8 bits ----
ocode* o18ComplementStack8(int32_t k, int32_t line, const char* file);
ocode* o18copLW(int32_t cop, int32_t literal, int32_t line, const char* file);
ocode* o18SubWF(symbol* s, int32_t off, int32_t d, int32_t a, int32_t line, const char* file);
ocode* o18copWF(int32_t cop, symbol* s, int32_t off, int32_t d, int32_t a, int32_t line, const char* file);
ocode* o18copWF_idx(int32_t cop, int32_t k, int32_t d, int32_t line, const char* file);
ocode* o18copWFNext(int32_t cop, symbol* s, int32_t off, int32_t d, int32_t a, int32_t line, const char* file);
ocode* o18copWFNext_idx(int32_t cop, int32_t k, int32_t d, int32_t line, const char* file);
ocode* o18copLiteralF(int32_t cop, symbol* s, int32_t off, int32_t x, int32_t a, int32_t line, const char* file);
ocode* o18copLiteralFNext(int32_t cop, symbol* s, int32_t off, int32_t x, int32_t a, int32_t line,
                          const char* file);
ocode* o18copBitfieldOneLiteral(int32_t cop, symbol* s, int32_t off, int32_t a, int32_t bit, int32_t value,
                                int32_t line, const char* file);
ocode* o18copBitfieldOneLiteral_idx(int32_t cop, int32_t k, int32_t bit, int32_t value, int32_t line,
                                    const char* file);
ocode* o18LoadLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18LoadLiteralHighW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18LoadLiteralUpperW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line,
                            const char* file);
ocode* o18LoadLiteralVeryUpperW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line,
                                const char* file);
ocode* o18StoreLiteralF(symbol* dst, int32_t doff, int32_t a, int32_t kind, uint32_t value, symbol* s,
                        int32_t soff, int32_t n, int32_t line, const char* file);
ocode* o18SubLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18AddLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18AndLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18ORLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18XORLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18SHR8InPlaceByW(symbol* s, int32_t off, int32_t a, int32_t line, const char* file);
ocode* o18SHL8InPlaceByW(symbol* s, int32_t off, int32_t a, int32_t line, const char* file);
ocode* o18SHL8WInPlaceByF(symbol* s, int32_t off, int32_t a, int32_t line, const char* file);
ocode* o18SHR8WInPlaceByF(symbol* s, int32_t off, int32_t a, int32_t line, const char* file);
ocode* o18SHR8WbyConst(int32_t n, int32_t line, const char* file);
ocode* o18SHL8WbyConst(int32_t n, int32_t line, const char* file);
ocode* o18SHL8InPlaceByConst(symbol* s, int32_t off, int32_t a, int32_t n, int32_t line, const char* file);
ocode* o18SHR8InPlaceByConst(symbol* s, int32_t off, int32_t a, int32_t n, int32_t line, const char* file);
ocode* o18SHL8InPlaceByConst_idx(int32_t k, int32_t n, int32_t line, const char* file);
ocode* o18SHR8InPlaceByConst_idx(int32_t k, int32_t n, int32_t line, const char* file);
// Program words of the in-place shifts by a constant (no BANKSEL).
int o18SHL8InPlaceByConstCost(uint32_t n);
int o18SHL8InPlaceByConstCost_idx(uint32_t n);
int o18SHR8InPlaceByConstCost(uint32_t n);
int o18SHR8InPlaceByConstCost_idx(uint32_t n);
// `count`, when not null, receives the program words of the result.
ocode* o18cop8A(int32_t cop, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff,
                int32_t sbanked, int32_t* count, int32_t line, const char* file);
ocode* o18cop8A_Iconst(int32_t cop, symbol* dst, int32_t doff, int32_t dbanked, int32_t x, int32_t* count,
                       int32_t line, const char* file);

// ---- 16 bits ----
ocode* o18ComplementStack16(int32_t k, symbol* dst, int32_t doff, int32_t banked, int32_t line, const char* file);
ocode* o18opLiteral16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, uint32_t c,
                      symbol* src, int32_t soff, int32_t sbanked, int32_t line, const char* file);
ocode* o18opGconst16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, int32_t kind,
                     uint32_t value, symbol* csym, int32_t coff, symbol* src, int32_t soff, int32_t sbanked,
                     int32_t line, const char* file);
ocode* o18opF16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, symbol* a,
                int32_t aoff, int32_t abanked, symbol* b, int32_t boff, int32_t bbanked, int32_t line,
                const char* file);
ocode* o18Mul16(symbol* dst, int32_t doff, int32_t banked, symbol* a, int32_t aoff, symbol* b, int32_t boff,
                int32_t line, const char* file);
ocode* o18cop16A(int32_t cop, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff,
                 int32_t sbanked, int32_t line, const char* file);
ocode* o18cop16A_Iconst(int32_t cop, symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line,
                        const char* file);
ocode* o18SUB16A(symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff, int32_t sbanked,
                 int32_t line, const char* file);
ocode* o18SUB16A_Iconst(symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line, const char* file);
ocode* o18MUL16A_Iconst(symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line, const char* file);
ocode* o18SHL16A(symbol* dst, int32_t doff, int32_t dbanked, symbol* cnt, int32_t coff, int32_t cbanked,
                 int32_t nonzero, int32_t line, const char* file);
ocode* o18SHL16A_Iconst(symbol* dst, int32_t doff, int32_t banked, uint32_t n, int32_t line, const char* file);
ocode* o18SHR16A(int32_t is_signed, symbol* dst, int32_t doff, int32_t dbanked, symbol* cnt, int32_t coff,
                 int32_t cbanked, int32_t line, const char* file);
ocode* o18SHR16A_Iconst(int32_t is_signed, symbol* dst, int32_t doff, int32_t banked, uint32_t n, int32_t line,
                        const char* file);
ocode* o18MOV16(symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file);
ocode* o18MOV16_Gconst(symbol* dst, int32_t doff, int32_t banked, int32_t kind, uint32_t value, symbol* csym,
                       int32_t coff, int32_t line, const char* file);
ocode* o18Negate16(symbol* dst, int32_t doff, int32_t banked, int32_t line, const char* file);
ocode* o18Equal16_Gconst(symbol* src, int32_t soff, int32_t banked, int32_t kind, uint32_t value, symbol* csym,
                         int32_t coff, int32_t line, const char* file);
ocode* o18BumpRamPointer(uint32_t n, int32_t line, const char* file);
ocode* o18BumpNearRomPointer(uint32_t n, int32_t line, const char* file);

// ---- 24 and 32 bits (n is the byte count, 3 or 4) ----
ocode* o18Equal_Gconst(int32_t n, symbol* src, int32_t soff, int32_t banked, int32_t kind, uint32_t value,
                       symbol* csym, int32_t coff, int32_t line, const char* file);
ocode* o18Equal(int32_t n, symbol* a, int32_t aoff, int32_t abanked, symbol* b, int32_t boff, int32_t bbanked,
                int32_t line, const char* file);
ocode* o18CompareLong(int32_t is_signed, int32_t n, symbol* a, int32_t aoff, int32_t abanked, symbol* b,
                      int32_t boff, int32_t bbanked, int32_t line, const char* file);
ocode* o18CompareLong_Iconst1(int32_t is_signed, symbol* src, int32_t soff, int32_t banked, uint32_t c,
                              int32_t line, const char* file);
ocode* o18CompareLong_Iconst2(int32_t is_signed, symbol* src, int32_t soff, int32_t banked, uint32_t c,
                              int32_t line, const char* file);
ocode* o18SUBLong(int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* a, int32_t aoff, int32_t abanked,
                  symbol* b, int32_t boff, int32_t bbanked, int32_t line, const char* file);
ocode* o18copLong(int32_t cop, int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* a, int32_t aoff,
                  int32_t abanked, symbol* b, int32_t boff, int32_t bbanked, int32_t line, const char* file);
ocode* o18copLongA(int32_t cop, int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff, int32_t dbanked,
                   symbol* src, int32_t soff, int32_t sbanked, int32_t line, const char* file);
ocode* o18copLongA_Iconst(int32_t cop, int32_t n, symbol* copy, int32_t coff, int32_t cbanked, symbol* dst,
                          int32_t doff, int32_t dbanked, uint32_t c, int32_t line, const char* file);
ocode* o18SUBLongA(int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff, int32_t dbanked, symbol* src,
                   int32_t soff, int32_t sbanked, int32_t line, const char* file);
ocode* o18SUBLongA_Iconst(int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff, int32_t dbanked,
                          uint32_t c, int32_t line, const char* file);
ocode* o18SHLLongA(int32_t n, int32_t may_be_zero, symbol* dst, int32_t doff, int32_t dbanked, symbol* cnt,
                   int32_t coff, int32_t cbanked, int32_t line, const char* file);
ocode* o18SHLLongA_Iconst(int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line,
                          const char* file);
ocode* o18SHRLongA(int32_t is_signed, int32_t n, int32_t may_be_zero, symbol* dst, int32_t doff, int32_t dbanked,
                   symbol* cnt, int32_t coff, int32_t cbanked, int32_t line, const char* file);
ocode* o18SHRLongA_Iconst(int32_t is_signed, int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t c,
                          int32_t line, const char* file);
ocode* o18SHLLong(int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff,
                  int32_t ignored, symbol* cnt, int32_t coff, int32_t cbanked, int32_t line, const char* file);
ocode* o18SHRLong(int32_t n, int32_t is_signed, symbol* dst, int32_t doff, int32_t dbanked, symbol* src,
                  int32_t soff, int32_t ignored, symbol* cnt, int32_t coff, int32_t cbanked, int32_t line,
                  const char* file);
ocode* o18MOVLong(int32_t n, symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file);
ocode* o18MOVLong_Gconst(int32_t n, symbol* dst, int32_t doff, int32_t banked, int32_t kind, uint32_t value,
                         symbol* csym, int32_t coff, int32_t line, const char* file);
ocode* o18LoadLiteral32(symbol* dst, int32_t doff, int32_t banked, int32_t kind, uint32_t value, int32_t ignored,
                        int32_t line, const char* file);
ocode* o18NegateLong(int32_t n, symbol* dst, int32_t doff, int32_t banked, int32_t line, const char* file);
ocode* o18Com32(symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff, int32_t sbanked,
                int32_t line, const char* file);
ocode* o18BumpFarRomPointer(uint32_t n, int32_t line, const char* file);

// ---- Switch dispatch and float literals ----
// One case of a switch's case list as the dispatch reads it: the rule
// actions hand over the front end's list in its own order (newest first).
struct switch_case_view {
    uint32_t value;
    symbol* label;
    const switch_case_view* next;
};
// Tests the cases in list order, each followed by BZ to its label, then BRA
// to the default label or, when there is none, to the exit label.
ocode* o18Switch16(symbol* s, int32_t off, int32_t banked, const switch_case_view* cases, symbol* default_label,
                   symbol* exit_label, int32_t line, const char* file);
ocode* o18Switch24(symbol* s, int32_t off, int32_t banked, const switch_case_view* cases, symbol* default_label,
                   symbol* exit_label, int32_t line, const char* file);
ocode* o18Switch32(symbol* s, int32_t off, int32_t banked, const switch_case_view* cases, symbol* default_label,
                   symbol* exit_label, int32_t line, const char* file);
ocode* o18MovLiteralFloat(symbol* dst, int32_t doff, int32_t banked, uint32_t pattern, int32_t line,
                          const char* file);
