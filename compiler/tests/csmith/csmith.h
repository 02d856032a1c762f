/* The run-time header of the random programs the differential test
   generates: the generator writes `#include "csmith.h"` and this folder is
   put on the compilers' include path in place of the generator's own
   headers, which assume a hosted 32-bit target. It gives

   - fixed-width integer types on this dialect's sizes (char 8, int 16,
     long 32 bits; the programs are generated without 64-bit types);
   - the "safe" arithmetic the programs call for every operator that could
     overflow, divide by zero or shift too far: on such operands the first
     operand comes back unchanged, so a program has one meaning whatever the
     compiler. Integer promotion is off by default in this dialect, so the
     checks keep every intermediate value inside the operand type, and
     shift counts are bounded by the operand type's own width. A program
     calls a few dozen of these; compiled code of all of them would not fit
     beside it, so each is defined only on request: the test puts one line
     `CSMITH_<operation>_<signedness>(<type>)` per wrapper the program names
     (safe_add_func_int8_t_s_s: `CSMITH_add_s_s(int8_t)`) after its own
     include of this header, ahead of the program;
   - `main`, which in this dialect returns nothing: the program's own main
     is renamed and called from it (for the outside reference, built by
     avr-gcc, a main of C's that prints the checksum);
   - the checksum: every global the program checks is mixed into
     `crc32_context`; at the end the final value is stored in
     `csmith_checksum` and `csmith_done` is set, where the test reads them,
     instead of being printed. */
#ifndef CSMITH_H
#define CSMITH_H

typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef int int16_t;
typedef unsigned int uint16_t;
typedef long int32_t;
typedef unsigned long uint32_t;

#define INT8_MIN (-128)
#define INT8_MAX 127
#define UINT8_MAX 255
#define INT16_MIN (-32767 - 1)
#define INT16_MAX 32767
#define UINT16_MAX 65535U
#define INT32_MIN (-2147483647L - 1)
#define INT32_MAX 2147483647L
#define UINT32_MAX 4294967295UL

/* Each type's range and width; an unsigned type's operations are done in
   WIDE, the type itself after the usual conversions. */
#define CSMITH_MIN_int8_t INT8_MIN
#define CSMITH_MAX_int8_t INT8_MAX
#define CSMITH_BITS_int8_t 8
#define CSMITH_MIN_int16_t INT16_MIN
#define CSMITH_MAX_int16_t INT16_MAX
#define CSMITH_BITS_int16_t 16
#define CSMITH_MIN_int32_t INT32_MIN
#define CSMITH_MAX_int32_t INT32_MAX
#define CSMITH_BITS_int32_t 32
#define CSMITH_BITS_uint8_t 8
#define CSMITH_WIDE_uint8_t unsigned int
#define CSMITH_BITS_uint16_t 16
#define CSMITH_WIDE_uint16_t unsigned int
#define CSMITH_BITS_uint32_t 32
#define CSMITH_WIDE_uint32_t uint32_t

/* Signed operations. */
#define CSMITH_unary_minus_s(T) \
    static T safe_unary_minus_func_##T##_s(T si) { return si == CSMITH_MIN_##T ? si : (T)-si; }
#define CSMITH_add_s_s(T)                                                                       \
    static T safe_add_func_##T##_s_s(T si1, T si2) {                                            \
        return (si1 > 0 && si2 > 0 && si1 > CSMITH_MAX_##T - si2) ||                            \
                       (si1 < 0 && si2 < 0 && si1 < CSMITH_MIN_##T - si2)                       \
                   ? si1                                                                        \
                   : (T)(si1 + si2);                                                            \
    }
#define CSMITH_sub_s_s(T)                                                                       \
    static T safe_sub_func_##T##_s_s(T si1, T si2) {                                            \
        return (si2 < 0 && si1 > CSMITH_MAX_##T + si2) || (si2 > 0 && si1 < CSMITH_MIN_##T + si2) \
                   ? si1                                                                        \
                   : (T)(si1 - si2);                                                            \
    }
#define CSMITH_mul_s_s(T)                                                                       \
    static T safe_mul_func_##T##_s_s(T si1, T si2) {                                            \
        return (si1 > 0 && si2 > 0 && si1 > CSMITH_MAX_##T / si2) ||                            \
                       (si1 > 0 && si2 <= 0 && si2 < CSMITH_MIN_##T / si1) ||                   \
                       (si1 <= 0 && si2 > 0 && si1 < CSMITH_MIN_##T / si2) ||                   \
                       (si1 < 0 && si2 <= 0 && si2 < CSMITH_MAX_##T / si1)                      \
                   ? si1                                                                        \
                   : (T)(si1 * si2);                                                            \
    }
#define CSMITH_mod_s_s(T)                                                                       \
    static T safe_mod_func_##T##_s_s(T si1, T si2) {                                            \
        return si2 == 0 || (si1 == CSMITH_MIN_##T && si2 == -1) ? si1 : (T)(si1 % si2);         \
    }
#define CSMITH_div_s_s(T)                                                                       \
    static T safe_div_func_##T##_s_s(T si1, T si2) {                                            \
        return si2 == 0 || (si1 == CSMITH_MIN_##T && si2 == -1) ? si1 : (T)(si1 / si2);         \
    }
#define CSMITH_lshift_s_s(T)                                                                    \
    static T safe_lshift_func_##T##_s_s(T left, int right) {                                    \
        return left < 0 || right < 0 || right >= CSMITH_BITS_##T || left > (CSMITH_MAX_##T >> right) \
                   ? left                                                                       \
                   : (T)(left << right);                                                        \
    }
#define CSMITH_lshift_s_u(T)                                                                    \
    static T safe_lshift_func_##T##_s_u(T left, unsigned int right) {                           \
        return left < 0 || right >= CSMITH_BITS_##T || left > (CSMITH_MAX_##T >> right) ? left  \
                                                                                        : (T)(left << right); \
    }
#define CSMITH_rshift_s_s(T)                                                                    \
    static T safe_rshift_func_##T##_s_s(T left, int right) {                                    \
        return left < 0 || right < 0 || right >= CSMITH_BITS_##T ? left : (T)(left >> right);   \
    }
#define CSMITH_rshift_s_u(T)                                                                    \
    static T safe_rshift_func_##T##_s_u(T left, unsigned int right) {                           \
        return left < 0 || right >= CSMITH_BITS_##T ? left : (T)(left >> right);                \
    }

/* Unsigned operations: they wrap, only division by zero and long shifts
   are kept out. */
#define CSMITH_unary_minus_u(T) \
    static T safe_unary_minus_func_##T##_u(T ui) { return (T)((CSMITH_WIDE_##T)0 - ui); }
#define CSMITH_add_u_u(T) \
    static T safe_add_func_##T##_u_u(T ui1, T ui2) { return (T)((CSMITH_WIDE_##T)ui1 + ui2); }
#define CSMITH_sub_u_u(T) \
    static T safe_sub_func_##T##_u_u(T ui1, T ui2) { return (T)((CSMITH_WIDE_##T)ui1 - ui2); }
#define CSMITH_mul_u_u(T) \
    static T safe_mul_func_##T##_u_u(T ui1, T ui2) { return (T)((CSMITH_WIDE_##T)ui1 * ui2); }
#define CSMITH_mod_u_u(T) \
    static T safe_mod_func_##T##_u_u(T ui1, T ui2) { return ui2 == 0 ? ui1 : (T)(ui1 % ui2); }
#define CSMITH_div_u_u(T) \
    static T safe_div_func_##T##_u_u(T ui1, T ui2) { return ui2 == 0 ? ui1 : (T)(ui1 / ui2); }
#define CSMITH_lshift_u_s(T)                                                                        \
    static T safe_lshift_func_##T##_u_s(T left, int right) {                                        \
        return right < 0 || right >= CSMITH_BITS_##T ? left : (T)((CSMITH_WIDE_##T)left << right); \
    }
#define CSMITH_lshift_u_u(T)                                                                  \
    static T safe_lshift_func_##T##_u_u(T left, unsigned int right) {                         \
        return right >= CSMITH_BITS_##T ? left : (T)((CSMITH_WIDE_##T)left << right);         \
    }
#define CSMITH_rshift_u_s(T)                                                                  \
    static T safe_rshift_func_##T##_u_s(T left, int right) {                                  \
        return right < 0 || right >= CSMITH_BITS_##T ? left : (T)(left >> right);             \
    }
#define CSMITH_rshift_u_u(T)                                                                  \
    static T safe_rshift_func_##T##_u_u(T left, unsigned int right) {                         \
        return right >= CSMITH_BITS_##T ? left : (T)(left >> right);                          \
    }

/* The checksum. Multiplying by an odd constant loses nothing, so a changed
   value always changes the checksum. */
uint32_t crc32_context = 0xFFFFFFFFUL;
uint32_t csmith_checksum;
uint8_t csmith_done;

static void csmith_mix(uint32_t value) { crc32_context = crc32_context * 16777619UL ^ value; }

#define crc32_gentab()
#define transparent_crc(value, name, print) csmith_mix((uint32_t)(value))
#define platform_main_begin()
#define platform_main_end(crc, print) (csmith_checksum = (crc), csmith_done = 1)
/* Only ever reached with printing switched off. */
#define printf(...)

int csmith_main(void);
#ifdef __AVR__
/* The outside reference the test compares with: the same program built by
   avr-gcc (int is 16 bits there too) and run on simavr. The checksum goes
   out of the first serial port as "csmith-checksum" and eight hex digits,
   which simavr prints, and the run ends with the core asleep with
   interrupts off, where simavr stops. The registers are named by their
   data-memory addresses (those of the simulated ATmega1284P), since the
   device headers bring fixed-width types of their own. */
#define CSMITH_REG(address) (*(volatile unsigned char *)(address))
static void csmith_put(char c) {
    while (!(CSMITH_REG(0xC0) & 0x20)) /* UCSR0A: UDRE0, the buffer is free */
        ;
    CSMITH_REG(0xC6) = (unsigned char)c; /* UDR0 */
}
int main(void) {
    static const char digits[] = "0123456789abcdef";
    const char *text = "csmith-checksum ";
    int shift;
    csmith_main();
    CSMITH_REG(0xC1) = 0x08; /* UCSR0B: TXEN0 */
    if (csmith_done) {
        while (*text) csmith_put(*text++);
        for (shift = 28; shift >= 0; shift -= 4) csmith_put(digits[(csmith_checksum >> shift) & 15]);
        csmith_put('\n');
    }
    __asm__ volatile("cli");
    CSMITH_REG(0x53) = 0x01; /* SMCR: SE, idle mode */
    for (;;) __asm__ volatile("sleep");
}
#else
void main(void) { csmith_main(); }
#endif
#define main csmith_main

#endif
