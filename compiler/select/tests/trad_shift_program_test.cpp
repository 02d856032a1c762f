// Whole programs through penwick-traditional's own shift and complement
// rules: locals in stack slots shifted by counts held at run time and by
// constants, objects at FSR0 and in program memory shifted in place, and
// complements; compiled, linked and run on the core model, their variables
// hold what C gives them. Counts of 8 and more clear a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// These repeat the initial values written in the C text of the next test: l, m, g, h, k and n,
// then v read through p and rv read through rp. The expected results are computed from them, so a
// value changed here must be changed in the programs as well, and the other way round.
constexpr uint8_t kL = 5, kM = 0x96, kG = 0x13, kH = 0xF3, kK = 1, kN = 2, kP = 3, kR = 6;

// The host computes in int, so left shifts are cut back to a byte: (0x13 + 2) << 5 is 0x2A0 and r1
// must hold 0xA0. Counts of 150 and 243 exceed the width of the host's int, where the shift has no
// defined result; their expected 0 is a literal.
TEST(TradShiftPrograms, BytesShiftedIntoW) {
    // In the second program h + n is 0xF5, which still fits a byte, so r6 is 0x1E whether the sum
    // is held in 8 or 16 bits.
    progrun::runTraditional({
        {"by counts held at run time",
         "unsigned char g = 0x13, h = 0xF3, k = 1, n = 2, v = 3, r1, r2, r3, r4, r5, r6, r7, r8;\n"
         "rom unsigned char rv = 6;\n"
         "unsigned char *p = &v; rom unsigned char *rp = &rv;\n"
         "void main(void) { unsigned char l = 5, m = 0x96;\n"
         "  r1 = (g + n) << l; r2 = (g + n) << m; r3 = (g + k) << (n + k); r4 = h >> l;\n"
         "  r5 = m >> (unsigned char)(h * k); r6 = l << *p; r7 = m >> *rp; r8 = l << (unsigned char)(g * k); }",
         {{"r1", 1, static_cast<uint8_t>((kG + kN) << kL)},
          {"r2", 1, 0},  // a count of 150
          {"r3", 1, static_cast<uint8_t>((kG + kK) << (kN + kK))},
          {"r4", 1, kH >> kL},
          {"r5", 1, 0},  // a count of 243
          {"r6", 1, static_cast<uint8_t>(kL << kP)},
          {"r7", 1, kM >> kR},
          {"r8", 1, 0}}},  // a count of 19
        {"by constants",
         "unsigned char h = 0xF3, n = 2, r1, r2, r3, r4, r5, r6, r7;\n"
         "rom unsigned char rv = 6; rom unsigned char *rp = &rv;\n"
         "void main(void) { unsigned char l = 5, m = 0x96;\n"
         "  r1 = m << 4; r2 = *rp >> 1; r3 = m >> 2; r4 = m >> 3; r5 = m >> 7; r6 = (h + n) >> 3; r7 = l >> 4; }",
         {{"r1", 1, static_cast<uint8_t>(kM << 4)},
          {"r2", 1, kR >> 1},
          {"r3", 1, kM >> 2},
          {"r4", 1, kM >> 3},
          {"r5", 1, kM >> 7},
          {"r6", 1, static_cast<uint8_t>(kH + kN) >> 3},
          {"r7", 1, kL >> 4}}},
    });
}

// l, m, a and b take offsets 0 to 3, so the first program shifts both the slot reached through
// INDF2 and slots that need an offset loaded. By hand: 0xB7 << 3 leaves 0xB8, 0x96 >> 5 is 4, 0xC5
// << 2 leaves 0x14 and 0x5C >> 3 is 0x0B.
TEST(TradShiftPrograms, ByteShiftAssignments) {
    // Each shift in place has an object of its own, or l is loaded with 0xB7 afresh, so that no
    // result depends on an earlier shift. The bytes in program memory are read back into r1 and r2
    // after the writes, and those copies are compared.
    progrun::runTraditional({
        {"locals by constants",
         "unsigned char r1, r2, r3, r4;\n"
         "void main(void) { unsigned char l = 0xB7, m = 0x96, a = 0xC5, b = 0x5C;\n"
         "  l <<= 3; m >>= 5; a <<= 2; b >>= 3; r1 = l; r2 = m; r3 = a; r4 = b; }",
         {{"r1", 1, static_cast<uint8_t>(0xB7 << 3)},
          {"r2", 1, 0x96 >> 5},
          {"r3", 1, static_cast<uint8_t>(0xC5 << 2)},
          {"r4", 1, 0x5C >> 3}}},
        {"locals by 8 or more",
         "unsigned char r1, r2;\n"
         "void main(void) { unsigned char l = 0xB7, m = 0x96; l <<= 9; m >>= 12; r1 = l; r2 = m; }",
         {{"r1", 1, 0}, {"r2", 1, 0}}},
        // The count is taken whole: 8 to 15 do not wrap round to 0 to 7.
        {"the local at offset 0 by W",
         "unsigned char h = 3, c = 9, r1, r2;\n"
         "void main(void) { unsigned char l = 0xB7; l <<= h; r1 = l; l = 0xB7; l >>= c; r2 = l; }",
         {{"r1", 1, static_cast<uint8_t>(0xB7 << 3)}, {"r2", 1, 0}}},
        {"a byte at FSR0 and in program memory by locals",
         "unsigned char v = 0xB7, w = 0xB7, x = 0xB7, n = 13, r1, r2;\n"
         "rom unsigned char rv = 0x6D, rw = 0x6D;\n"
         "unsigned char *p = &v, *q = &w, *s = &x; rom unsigned char *rp = &rv, *rq = &rw;\n"
         "void main(void) { unsigned char l = 2, m = 10;\n"
         "  *p <<= l; *q >>= m; *s >>= n; *rp <<= l; *rq >>= m; r1 = rv; r2 = rw; }",
         {{"v", 1, static_cast<uint8_t>(0xB7 << 2)},
          {"w", 1, 0},
          {"x", 1, 0},
          {"r1", 1, static_cast<uint8_t>(0x6D << 2)},
          {"r2", 1, 0}}},
    });
}

// l and i are there to push m to offset 1 and j to offset 4. r2 takes only the low byte of
// ~0x1234, which is 0xCB.
TEST(TradShiftPrograms, ComplementsAndSixteenBitShifts) {
    // i goes through three counts in turn: 5 gives 0x2460, 17 clears all sixteen bits, and 0 must
    // leave 0x8001 untouched. In the last program (0x1111 + 0x0101) << 5 is 0x24240, cut to
    // 0x4240, and 0x6789 >> 8 is 0x67.
    progrun::runTraditional({
        {"complements of locals",
         "#pragma udata access acc\nnear unsigned int ni;\n#pragma udata\n"
         "unsigned char r1, r2; unsigned int gi;\n"
         "void main(void) { unsigned char l = 0x0F, m = 0x5A; unsigned int i = 1, j = 0x1234;\n"
         "  r1 = ~m; r2 = ~j; ni = ~j; gi = ~j; }",
         {{"r1", 1, 0xA5}, {"r2", 1, 0xCB}, {"ni", 2, 0xEDCB}, {"gi", 2, 0xEDCB}}},
        {"the local at offset 0 shifted in place",
         "#pragma udata access acc\nnear unsigned char n;\n#pragma udata\n"
         "unsigned int r1, r2, r3;\n"
         "void main(void) { unsigned int i = 0x0123; unsigned char m = 17;\n"
         "  n = 5; i <<= n; r1 = i; i <<= m; r2 = i; i = 0x8001; n = 0; i <<= n; r3 = i; }",
         {{"r1", 2, 0x0123 << 5}, {"r2", 2, 0}, {"r3", 2, 0x8001}}},
        {"destinations shifted by constants",
         "#pragma udata access acc\nnear unsigned int ni;\n#pragma udata\n"
         "unsigned int gi = 0x5678, hi = 0x1111;\n"
         "void main(void) { ni = 0x0101; ni = (hi + ni) << 5; gi = (hi + gi) >> 8; }",
         {{"ni", 2, static_cast<uint16_t>((0x1111 + 0x0101) << 5)}, {"gi", 2, (0x1111 + 0x5678) >> 8}}},
    });
}

// 24-bit results are masked by hand, the host having no such type: 0x123456 << 7 is 0x91A2B00, and
// 0x1A2B00 remains. The u suffix keeps the 32-bit left shifts in unsigned arithmetic, where the
// bits pushed out are simply dropped.
TEST(TradShiftPrograms, WideShifts) {
    // The count 9 moves bits by more than a byte, so an error in passing the carry between bytes
    // shows: 0x123456 >> 9 is 0x91A. In the last program r3 must be computed before gl is
    // overwritten, because both start from the first gl. f is a function of its own, so s lies at
    // offset 0 of its frame as q does in main's.
    progrun::runTraditional({
        {"values at FSR0 and in program memory into RAM",
         "#pragma udata access acc\nnear unsigned short long ns; near unsigned long nl;\n#pragma udata\n"
         "unsigned short long gs, vs = 0x123456; unsigned long gl, vl = 0x89ABCDEF;\n"
         "rom unsigned short long rs = 0xFEDCBA; rom unsigned long rl = 0x12345678;\n"
         "unsigned short long *ps = &vs; unsigned long *pl = &vl;\n"
         "rom unsigned short long *rps = &rs; rom unsigned long *rpl = &rl;\n"
         "void main(void) { unsigned char m = 7;\n"
         "  ns = *ps << m; gs = *rps >> m; nl = *pl >> m; gl = *rpl << m; }",
         {{"ns", 3, (0x123456 << 7) & 0xFFFFFF},
          {"gs", 3, 0xFEDCBA >> 7},
          {"nl", 4, 0x89ABCDEF >> 7},
          {"gl", 4, static_cast<uint32_t>(0x12345678u << 7)}}},
        {"in place at FSR0 and in program memory",
         "unsigned short long vs = 0x123456, ws = 0x123456; unsigned long vl = 0x89ABCDEF, wl = 0x89ABCDEF;\n"
         "rom unsigned short long rs = 0xFEDCBA; rom unsigned long rl = 0x12345678, rm = 0x12345678;\n"
         "unsigned short long *ps = &vs, *qs = &ws; unsigned long *pl = &vl, *ql = &wl;\n"
         "rom unsigned short long *rps = &rs; rom unsigned long *rpl = &rl, *rql = &rm;\n"
         "unsigned short long r1; unsigned long r2, r3;\n"
         "void main(void) { unsigned char l = 3, m = 9;\n"
         "  *ps <<= m; *qs >>= m; *pl <<= l; *ql >>= m; *rps <<= m; *rpl <<= l; *rql >>= m;\n"
         "  r1 = rs; r2 = rl; r3 = rm; }",
         {{"vs", 3, (0x123456 << 9) & 0xFFFFFF},
          {"ws", 3, 0x123456 >> 9},
          {"vl", 4, static_cast<uint32_t>(0x89ABCDEFu << 3)},
          {"wl", 4, 0x89ABCDEF >> 9},
          {"r1", 3, (0xFEDCBAu << 9) & 0xFFFFFF},
          {"r2", 4, static_cast<uint32_t>(0x12345678u << 3)},
          {"r3", 4, 0x12345678 >> 9}}},
        {"locals at offset 0 and temporaries",
         "unsigned short long r1; unsigned long gl = 0x01020304, r2, r3;\n"
         "unsigned char h = 1, n = 3;\n"
         "void f(void) { unsigned short long s = 0xABCDEF; s <<= 8; r1 = s; }\n"
         "void main(void) { unsigned long q = 0x10203040; unsigned char m = 5;\n"
         "  r2 = q << m; r3 = (gl + q) << (h + n); gl = (gl + q) >> 5; f(); }",
         {{"r1", 3, 0xCDEF00},
          {"r2", 4, static_cast<uint32_t>(0x10203040u << 5)},
          {"r3", 4, static_cast<uint32_t>((0x01020304u + 0x10203040u) << 4)},
          {"gl", 4, (0x01020304u + 0x10203040u) >> 5}}},
    });
}

}  // namespace
