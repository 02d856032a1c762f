// Sequence builders of the non-extended build that reach the math library at
// fixed data memory (see gen18.h for its symbols): 16-, 24- and 32-bit
// multiplication, division and modulus, with and without a constant operand,
// and increment and decrement of a float in program memory.
//
// Operands as in gen18seq.h: a symbol and an offset; INDF0 is the value at
// FSR0, &TBLPTRDEREFsym the value in program memory at TBLPTR. In place
// means the result replaces the first operand. A(n), B(n), R(n) and P(n)
// are the library's argument, argument, remainder and product areas of
// width n: "__AARGB(n-1)", "__BARGB(n-1)", "__REMB(n-1)", "__AARGB(2n-1)".
//
// Sign mode of a signed modulus: 0 the divisor's sign is tested at run time,
// 1 it is known not negative, 2 known negative. The library leaves a signed
// remainder whose sign the builders fix by the divisor's sign.
#pragma once

#include <cstdint>

#include "compiler/back/ocode.h"

struct symbol;

ocode* o18LoadLW(int32_t k, int32_t line, const char* file);

// 16 bits, in place.
ocode* o18MUL16A(symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file);
ocode* o18DIV16A(int32_t is_signed, symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line,
                 const char* file);
ocode* o18DIV16A_Iconst(int32_t is_signed, symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line,
                        const char* file);
ocode* o18MOD16A(int32_t is_signed, int32_t sign_mode, symbol* dst, int32_t doff, symbol* src, int32_t soff,
                 int32_t line, const char* file);
ocode* o18MOD16A_Iconst(int32_t is_signed, symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line,
                        const char* file);

// 24 and 32 bits (n = 3 or 4); results left in the library areas.
ocode* o18MULLong(int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff, int32_t line, const char* file);
ocode* o18DIVLong(int32_t is_signed, int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff, int32_t line,
                  const char* file);
ocode* o18MODLong(int32_t is_signed, int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff, int32_t line,
                  const char* file);

// 24 and 32 bits, in place.
ocode* o18MULLongA(int32_t n, symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file);
ocode* o18MULLongA_Iconst(int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t c, int32_t line,
                          const char* file);
ocode* o18DIVLongA(int32_t is_signed, int32_t n, symbol* dst, int32_t doff, symbol* src, int32_t soff,
                   int32_t line, const char* file);
ocode* o18DIVLongA_Iconst(int32_t is_signed, int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t c,
                          int32_t line, const char* file);
ocode* o18MODLongA(int32_t is_signed, int32_t n, int32_t sign_mode, symbol* dst, int32_t doff, symbol* src,
                   int32_t soff, int32_t line, const char* file);
// value %= c, and the result also into `dest` when one is given (null, or
// the value itself, gives none).
ocode* o18MODLongA_Iconst(int32_t is_signed, int32_t n, symbol* dest, int32_t destoff, int32_t dest_banked,
                          symbol* x, int32_t xoff, int32_t x_banked, uint32_t c, int32_t line, const char* file);

// The float at TBLPTR += 1.0 or -= 1.0 in program memory; the new value stays
// in A(3). The post forms first copy the old value into dst. TBLPTR ends at
// the float's first byte.
ocode* o18PreIncROMFloat(int32_t line, const char* file);
ocode* o18PreDecROMFloat(int32_t line, const char* file);
ocode* o18PstIncROMFloat(symbol* dst, int32_t doff, int32_t line, const char* file);
ocode* o18PstDecROMFloat(symbol* dst, int32_t doff, int32_t line, const char* file);
