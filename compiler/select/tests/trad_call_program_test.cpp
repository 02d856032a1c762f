// Whole programs of the non-extended compiler run on the core model: calls
// and returns of every width with arguments of every width, recursion,
// calls nested in argument lists, members of structures on the stack and
// behind pointers, aggregates returned by value, bit-fields read, written
// and stepped, and switches on 24-bit values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// Mixed widths make a misplaced argument change the result. In c8, 300 narrows to 44, so -5 - 44
// gives -49; in c16, 70000 keeps its low 16 bits, 4464, for a result of 2461. The float is
// expected as its bit pattern: 1.5 * -3 = -4.5 is 0xC0900000. The constant 0x00FF12 has a middle
// byte of 0xFF under a zero top byte, so wrongly extending the sign from 16 bits would show. The
// pass functions copy v into w so that the return reads a local rather than the parameter.
TEST(TradCallPrograms, CallsAndReturnsOfEveryWidthGiveCsValues) {
    progrun::runTraditional({
        {"results of 1 to 4 bytes and float from arguments of every width",
         "signed char c8(signed char a, int b) { return a - (signed char)b; }\n"
         "int c16(int a, signed char b, long c) { return a * 2 + b + (int)c; }\n"
         "short long c24(short long a, int b) { return a - b; }\n"
         "long c32(long a, short long b, unsigned char c) { return a + b + c; }\n"
         "float cf(float a, int b) { return a * b; }\n"
         "signed char r8; int r16; short long r24; long r32; float rf;\n"
         "void main(void) { r8 = c8(-5, 300); r16 = c16(-1000, -3, 70000L); r24 = c24(-100000, 2);\n"
         "  r32 = c32(-2000000000L, 8388607, 200); rf = cf(1.5f, -3); }\n",
         {{"r8", 1, -49}, {"r16", 2, static_cast<int16_t>(-2000 - 3 + static_cast<int16_t>(70000))},
          {"r24", 3, -100002}, {"r32", 4, -2000000000LL + 8388607 + 200}, {"rf", 4, 0xC0900000}}},
        {"constant returns of every width",
         "signed char k8(void) { return -2; }\n"
         "unsigned int k16(void) { return 0xFF12; }\n"
         "short long k24(void) { return 0x00FF12; }\n"
         "long k32(void) { return 0x80FF0001L; }\n"
         "signed char a; unsigned int b; short long c; long d;\n"
         "void main(void) { a = k8(); b = k16(); c = k24(); d = k32(); }\n",
         {{"a", 1, -2}, {"b", 2, 0xFF12}, {"c", 3, 0x00FF12}, {"d", 4, 0x80FF0001LL}}},
        {"locals returned and passed at every width",
         "long pass32(long v) { long w; w = v; return w; }\n"
         "short long pass24(short long v) { short long w; w = v; return w; }\n"
         "int pass16(int v) { int w; w = v; return w; }\n"
         "char pass8(char v) { char w; w = v; return w; }\n"
         "long a; short long b; int c; char d;\n"
         "void main(void) { long x = -123456789L; short long y = -4242; int z = 31000; char q = 0x9C;\n"
         "  a = pass32(x); b = pass24(y); c = pass16(z); d = pass8(q); }\n",
         {{"a", 4, -123456789LL}, {"b", 3, -4242}, {"c", 2, 31000}, {"d", 1, 0x9C}}},
    });
}

// Values needed after a call must survive it. fact8 still needs n once the inner call returns, and
// fib must hold its first result while the second call runs. fact8(5) = 120 still fits its byte;
// fact8(6) = 720 would not. In the nested case r1 is 12 + 10 = 22, r2 is 3 + 69997 = 70000, which
// needs the third byte, and r3 is 93 - (-40) = 133, plus -1, giving 132. Losing or swapping an
// inner result changes these totals.
TEST(TradCallPrograms, RecursionAndNestedCallsKeepTheirTemporaries) {
    progrun::runTraditional({
        {"recursion at 8, 16 and 32 bits",
         "unsigned char fact8(unsigned char n) { if (n <= 1) return 1; return n * fact8(n - 1); }\n"
         "unsigned int fib(unsigned char n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
         "long sum32(long n) { if (n == 0) return 0; return n + sum32(n - 1); }\n"
         "unsigned char f; unsigned int g; long s;\n"
         "void main(void) { f = fact8(5); g = fib(12); s = sum32(10); }\n",
         {{"f", 1, 120}, {"g", 2, 144}, {"s", 4, 55}}},
        {"calls inside argument lists and sums of calls",
         "long twice(long v) { return v * 2; }\n"
         "short long add24(short long a, short long b) { return a + b; }\n"
         "int sub16(int a, int b) { return a - b; }\n"
         "long r1; short long r2; int r3;\n"
         "void main(void) { r1 = twice(twice(3)) + twice(5); r2 = add24(add24(1, 2), add24(70000, -3));\n"
         "  r3 = sub16(sub16(100, 7), sub16(10, 50)) + sub16(1, 2); }\n",
         {{"r1", 4, 22}, {"r2", 3, 70000}, {"r3", 2, 132}}},
    });
}

// P returns by value into a global, into a local, and into a temporary whose member is read at
// once: loc.x + make(1, 40).x is 9 + 40 = 49. The entry for whole has width 1, so it covers just
// the tag, 3, after the trip through keep and copy. In the pointer case the order of calls
// matters: fill leaves b = 1000 and c = 3, and get reads 1003 before bump raises q.c to 8. A later
// get would return 1008.
TEST(TradCallPrograms, AggregatesAndMembersGiveCsValues) {
    progrun::runTraditional({
        {"structures returned by value, their members and locals",
         "struct P { char tag; int x; long y; char name[3]; };\n"
         "struct P make(char t, int x) { struct P p; p.tag = t; p.x = x; p.y = 100000L * t; p.name[0] = 'a';\n"
         "  p.name[1] = 'b'; p.name[2] = 0; return p; }\n"
         "struct P keep;\n"
         "struct P copy(void) { return keep; }\n"
         "int mx; char mt, mn; long my; struct P whole;\n"
         "void main(void) { struct P loc; keep = make(3, -7); whole = copy(); loc = make(2, 9);\n"
         "  mx = loc.x + make(1, 40).x; mt = loc.tag; mn = make(4, 0).name[1]; my = loc.y; }\n",
         {{"mx", 2, 49}, {"mt", 1, 2}, {"mn", 1, 'b'}, {"my", 4, 200000}, {"whole", 1, 3}}},
        {"members through pointers and addresses of locals as arguments",
         "struct Q { char a; int b; char c; };\n"
         "void fill(struct Q *q, int v) { q->a = 1; q->b = v; q->c = q->a + 2; }\n"
         "int get(struct Q *q) { return q->b + q->c; }\n"
         "void bump(char *p) { *p += 5; }\n"
         "int r; char s, t;\n"
         "void main(void) { struct Q q; char c = 7; fill(&q, 1000); r = get(&q); bump(&c); bump(&q.c); s = c; t = q.c; }\n",
         {{"r", 2, 1003}, {"s", 1, 12}, {"t", 1, 8}}},
    });
}

// Raw bytes are checked besides the fields, so damage to a neighbour shows. Storing 9 in the 3-bit
// a keeps 1, while b = -3 stays as 13 in bits 3 to 6 and c as bit 7, giving 0xE9. In H, b goes
// from 7 to -8, which flips all four of its bits. Behind the pointer, steps wrap within the field:
// mid goes from -4 to 3 and later to 2, lo keeps 6 & 3 = 2, and hi goes from 7 to 0, so was reads
// 0.
TEST(TradCallPrograms, BitFieldsGiveCsValues) {
    progrun::runTraditional({
        {"fields of a local structure: stores, reads and sign extension",
         "struct F { unsigned a : 3; signed b : 4; unsigned c : 1; };\n"
         "struct H { char pad; unsigned a : 3; signed b : 4; unsigned c : 1; };\n"
         "signed char rb, hb; unsigned char ra, rc, raw, ha, hc, hraw;\n"
         "void main(void) { struct F f; struct H h; f.a = 5; f.b = -3; f.c = 1; ra = f.a; rb = f.b; rc = f.c;\n"
         "  f.a = 9; raw = *(unsigned char *)&f;\n"
         "  h.pad = 0; h.a = 6; h.b = 7; h.c = 0; h.b = -8; ha = h.a; hb = h.b; hc = h.c; h.c = 1;\n"
         "  hraw = ((unsigned char *)&h)[1]; }\n",
         {{"ra", 1, 5}, {"rb", 1, -3}, {"rc", 1, 1}, {"raw", 1, 1 | (13 << 3) | (1 << 7)},
          {"ha", 1, 6}, {"hb", 1, -8}, {"hc", 1, 0}, {"hraw", 1, 6 | (8 << 3) | (1 << 7)}}},
        {"fields behind a pointer: stores of W and post-steps",
         "struct G { unsigned lo : 2; signed mid : 3; unsigned hi : 3; };\n"
         "struct G g = {3, -4, 7};\n"
         "signed char old, now; unsigned char lo, hi, v = 6;\n"
         "unsigned char was, got;\n"
         "void main(void) { struct G *p = &g; old = p->mid--; now = p->mid; p->lo = v; lo = p->lo; p->hi++;\n"
         "  hi = p->hi; was = p->hi++; p->mid--; got = p->mid; }\n",
         {{"old", 1, -4}, {"now", 1, 3}, {"lo", 1, 2}, {"hi", 1, 0}, {"was", 1, 0}, {"got", 1, 2}}},
    });
}

// The keys share bytes on purpose: 0 and 0x010000 differ in the top byte alone, and 255 and
// 0xFFFFFF have the same low byte, so a compare that skips a byte picks the wrong case. 0xFFFFFF
// must match case -1. The six results are read as one little-endian number, with out[0] lowest, so
// 77 falls to the default and puts 9 on top. For the bit tests, 0x28 has bits 3 and 5 set: n1 and
// n2 become 1, while n3 and n4 keep their initial zero.
TEST(TradCallPrograms, SwitchesOn24BitValuesAndBitTestsOfLocals) {
    progrun::runTraditional({
        {"a 24-bit switch over every case and the default",
         "short long keys[6] = {0, 0xFFFFFF, 0x010000, 255, 0x123456, 77};\n"
         "char out[6];\n"
         "short long same(short long k) { return k; }\n"
         "char pick(short long k) { switch (same(k)) { case 0: return 1; case -1: return 2; case 0x010000: return 3;\n"
         "  case 255: return 4; case 0x123456: return 5; default: return 9; } }\n"
         "void main(void) { char i; for (i = 0; i < 6; i++) out[i] = pick(keys[i]); }\n",
         {{"out", 6, 0x090504030201LL}}},
        {"bits of locals tested",
         "unsigned char g = 0x28, n1, n2, n3, n4;\n"
         "void main(void) { unsigned char a = g, b = g; if (a & 0x08) n1 = 1; if (!(a & 0x10)) n2 = 1;\n"
         "  if (b & 0x80) n3 = 1; if (!(b & 0x20)) n4 = 1; }\n",
         {{"n1", 1, 1}, {"n2", 1, 1}, {"n3", 1, 0}, {"n4", 1, 0}}},
    });
}

}  // namespace
