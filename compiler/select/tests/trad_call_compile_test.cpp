// Whole units through penwick-traditional that reach the own rules of
// members, calls, arguments, returns, bit-fields, bit masks and the 24-bit
// switch: the trace names the rules, the listing holds their code and no
// extended instruction or indexed operand.
#include <cstdlib>

#include "compile_fixture.h"

namespace {

using compiletest::Unit;

// Fixes the compiler choice once for both tests, so a new case only needs a Unit row: a name, the
// source, the rule numbers it must reach and the lines its code must hold. Rule numbers belong to
// the grammar, so renumbering rules means updating these rows.
class TradCallUnit : public compiletest::UnitFixture {
protected:
    TradCallUnit() : UnitFixture("trad_call_unit_", true, "penwick-traditional") {}

    // Compiles the units in order, each under its own trace, so a failure message carries that
    // unit's name and full source. The trace lives for one pass of the loop and does not leak into
    // the next unit's failures.
    void expectUnits(const std::vector<Unit>& units) {
        for (const Unit& u : units) {
            SCOPED_TRACE(std::string(u.name) + "\n" + u.source);
            expectCompiles(u.source, u.rules, u.code);
        }
    }
};

// The expected lines encode stack layout, so changing a source's locals changes them. S takes 1 +
// 2 + 4 = 7 bytes: FSR0 starts as a copy of FSR2, two dummy reads step it down by two, and gs + 6
// to gs are stored downwards, the last without a step. In the second unit c is at 0 and i at 1 and
// 2, so s is pushed from offsets 3, 4 and 5. AARGB0 is the top byte: 0x00FF12 loads 18, then 0xFF,
// then 0. The walk at offset 0 makes three increments and three decrements, which leaves FSR2
// where it began.
TEST_F(TradCallUnit, CallsArgumentsAndReturnsReachTheirRules) {
    expectUnits({
        {"an aggregate returned below the callee's saved frame pointer",
         "struct S { char a; int b; long c; };\n"
         "struct S gs;\n"
         "struct S get(void) { return gs; }\n"
         "void main(void) { gs = get(); }\n",
         {3765},
         {"movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "movf POSTDEC0, 0, 0",
          "movf POSTDEC0, 0, 0", "movff gs + 6", "word2 POSTDEC0", "movff gs + 5", "word2 POSTDEC0", "movff gs + 4",
          "word2 POSTDEC0", "movff gs + 3", "word2 POSTDEC0", "movff gs + 2", "word2 POSTDEC0", "movff gs + 1",
          "word2 POSTDEC0", "movff gs", "word2 INDF0"}},
        {"24- and 32-bit results in the library's area, arguments from stack slots",
         "long l32(long a, short long b) { return a; }\n"
         "short long l24(short long a) { return a; }\n"
         "long r; short long q;\n"
         "void main(void) { char c = 1; int i = 2; short long s = 3; long t = 4; r = l32(t, s); q = l24(s); }\n",
         {3705, 3733, 3739, 3760, 3762, 3738, 3732},
         {"movlw 3", "movff PLUSW2", "word2 POSTINC1", "movlw 4", "movff PLUSW2", "word2 POSTINC1", "movlw 5",
          "movff PLUSW2", "word2 POSTINC1"}},
        {"constant and stack returns of 24 and 32 bits",
         "short long k24(void) { return 0x00FF12; }\n"
         "long k32(void) { long v = 0x12345678; return v; }\n"
         "short long a; long b;\n"
         "void main(void) { a = k24(); b = k32(); }\n",
         {3761, 3764},
         {"movlw 18", "movwf __AARGB2, 0", "setf __AARGB1, 0", "clrf __AARGB0, 0"}},
        {"a 32-bit local returned through the walk at offset 0",
         "long k32(void) { long v = 0x12345678; return v; }\n"
         "long b;\n"
         "void main(void) { b = k32(); }\n",
         {3764},
         {"movff POSTINC2", "word2 __AARGB3", "movff POSTINC2", "word2 __AARGB2", "movff POSTINC2", "word2 __AARGB1",
          "movff POSTDEC2", "word2 __AARGB0", "movf POSTDEC2, 1, 0", "movf POSTDEC2, 1, 0"}},
    });
}

// The masks follow from field positions. In H, pad pushes the fields to offset 1, and b fills bits
// 3 to 6, so -8 (binary 1000) clears bits 3 to 5 and sets bit 6. In G, mid is bits 2 to 4: 28
// isolates it, two right rotates bring it down, and 248 extends the sign if bit 2 is set. The old
// value goes to __AARGB0 before the decrement, since the expression yields it; 227 then clears
// just mid, keeping lo and hi.
TEST_F(TradCallUnit, BitFieldsMasksAndSwitchesReachTheirRules) {
    expectUnits({
        {"constants into fields of a local structure",
         "struct H { char pad; unsigned a : 3; signed b : 4; unsigned c : 1; };\n"
         "signed char hb;\n"
         "void main(void) { struct H h; h.a = 6; h.b = -8; h.c = 1; hb = h.b; }\n",
         {3812, 3853, 3814, 3854},
         {"movlw 1", "bcf PLUSW2, 3, 0", "bcf PLUSW2, 4, 0", "bcf PLUSW2, 5, 0", "bsf PLUSW2, 6, 0"}},
        {"a field behind a pointer stored from W",
         "struct G { unsigned lo : 2; signed mid : 3; unsigned hi : 3; };\n"
         "struct G g; signed char old; unsigned char v = 6;\n"
         "void main(void) { struct G *p = &g; p->lo = v; old = p->mid--; }\n",
         {3866},
         {"movf __tmp_0, 0, 0", "andlw 3", "movwf PRODL, 0", "movlw 252", "andwf INDF0, 0, 0", "iorwf PRODL, 0, 0",
          "movwf INDF0, 0"}},
        {"a signed field behind a pointer post-decremented for its value",
         "struct G { unsigned lo : 2; signed mid : 3; unsigned hi : 3; };\n"
         "struct G g; signed char old;\n"
         "void main(void) { struct G *p = &g; old = p->mid--; }\n",
         {3924},
         {"movf INDF0, 0, 0", "andlw 28", "rrncf WREG, 1, 0", "rrncf WREG, 1, 0", "btfsc WREG, 2, 0", "iorlw 248",
          "movwf __AARGB0, 0", "decf WREG, 1, 0", "movwf PRODL, 0", "movf PRODL, 0, 0", "andlw 7", "movwf PRODL, 0",
          "movwf PRODL + 1, 0", "rlncf PRODL, 1, 0", "rlncf PRODL, 1, 0", "movlw 227", "andwf INDF0, 0, 0",
          "iorwf PRODL, 0, 0", "movwf INDF0, 0"}},
        {"bits of a local tested",
         "unsigned char g = 0x28, n1, n2;\n"
         "void main(void) { unsigned char a = g, b = g; if (a & 0x08) n1 = 1; if (!(b & 0x10)) n2 = 1; }\n",
         {3955, 3956, 3973, 3976},
         {"movlw 1", "btfsc PLUSW2, 4, 0"}},
        {"a switch on a 24-bit result",
         "short long same(short long k) { return k; }\n"
         "char r; short long key = 5;\n"
         "void main(void) { switch (same(key)) { case 5: r = 1; break; case 0x010000: r = 2; break; } }\n",
         {3940},
         {"movlw 5", "xorwf __AARGB2, 0, 0"}},
    });
}

}  // namespace
