// Whole units through penwick-traditional that reach the own 16-bit and
// float compound-assignment rules: the trace names the rules, the listing
// holds their code (library operands at the fixed bytes, which the listing
// names __AARGB2, __AARGB1, __AARGB0, __AEXP upwards), and no line is an
// extended instruction or an indexed operand.
#include "compile_fixture.h"

namespace {

// Ties the shared unit fixture to one program, so that each test below compiles its units with
// penwick-traditional. Three tables feed three loops: stack operands, library arithmetic, floats.
class TradCompound16CompileTest : public compiletest::UnitFixture {
protected:
    TradCompound16CompileTest() : UnitFixture("trad_compound16_compile_", true, "penwick-traditional") {}
};

constexpr const char* kNearWords =
    "#pragma udata access acc\n"
    "near int na, nb; near float nf;\n"
    "#pragma udata\n";

// At offset 0 the two bytes are walked with POSTINC2 then POSTDEC2, which leaves FSR2 where it
// began. In the second unit l fills offsets 0 and 1, so m is reached with PLUSW2 at 2 and 3. The
// byte operand is zero-extended: adding takes movlw 0 and addwfc to bring in the carry, while &
// simply clears the high byte. One rule number covers both of that unit's assignments.
const compiletest::Unit kStackUnits[] = {
    {"access word += the automatic word at offset 0",
     "void f(void) { int l = 3; na += l; }",
     {2592},
     {"movf POSTINC2, 0, 0", "addwf na, 1, 0", "movf POSTDEC2, 0, 0", "addwfc na + 1, 1, 0"}},
    {"access word ^= an automatic word further up",
     "int k; void f(void) { int l = k, m = 4; nb ^= m; }",
     {2591},
     {"movlw 2", "movf PLUSW2, 0, 0", "xorwf nb, 1, 0", "movlw 3", "movf PLUSW2, 0, 0", "xorwf nb + 1, 1, 0"}},
    {"automatic word += and &= an unsigned byte",
     "unsigned char c; void f(void) { int l = 300; l += c; l &= c; }",
     {2605},
     {"movf c, 0, 1", "addwf POSTINC2, 1, 0", "movlw 0", "addwfc POSTDEC2, 1, 0", "movlb high( c )", "movf c, 0, 1",
      "andwf POSTINC2, 1, 0", "clrf POSTDEC2, 0"}},
};

TEST_F(TradCompound16CompileTest, StackOperandsAndDestinationsCompile) {
    for (const compiletest::Unit& u : kStackUnits) {
        // Failures raised inside expectCompiles carry the unit's name; without it they would not
        // tell which row of the table failed.
        SCOPED_TRACE(u.name);
        expectCompiles(std::string(kNearWords) + u.source, u.rules, u.code);
    }
}

// For na *= 10 the high byte is multiplied first, because the low product's upper byte must be
// added to it afterwards: 300 is 0x012C, giving 1 * 10 = 10, then 44 * 10 = 0x01B8, so 0x0BB8 =
// 3000. After FXD1616S, bit 7 of the byte saved in TABLAT decides whether the next five
// instructions negate the result: 0x008E becomes 0xFF72. The shift loop for u /= 8u clears carry
// on each round so that a zero enters bit 15, and bz 5 jumps over it for a count of zero.
const compiletest::Unit kLibraryUnits[] = {
    {"banked words multiplied",
     "int g, h; unsigned u, v; void f(void) { g *= h; u *= v; }",
     {2632, 2650},
     {"movff h", "word2 __BARGB1", "movff h + 1", "word2 __BARGB0", "movff g", "word2 __AARGB1", "movff g + 1",
      "word2 __AARGB0", "call FXM1616U, 0", "word2 FXM1616U", "movff __AARGB3", "word2 g", "movff __AARGB2",
      "word2 g + 1"}},
    {"access word multiplied by a word and a constant",
     "int h; void f(void) { na *= h; na *= 10; }",
     {2627, 2631},
     {"movlw 10", "mulwf na + 1, 0", "movff PRODL", "word2 na + 1", "movlw 10", "mulwf na, 0", "movff PRODL", "word2 na",
      "movf PRODL + 1, 0, 0", "addwf na + 1, 1, 0"}},
    {"words through a pointer multiplied and divided",
     "int h; int *ip; void f(void) { *ip *= h; *ip /= 7; *ip %= h; *ip %= 7; }",
     {2639, 2669, 2692, 2694},
     {"movff ip", "word2 FSR0L", "movff ip + 1", "word2 FSR0L + 1", "movff h", "word2 __BARGB1", "movff h + 1",
      "word2 __BARGB0", "movff POSTINC0", "word2 __AARGB1", "movff POSTDEC0", "word2 __AARGB0", "call FXM1616U, 0",
      "word2 FXM1616U", "movff __AARGB3", "word2 POSTINC0", "movff __AARGB2", "word2 POSTDEC0"}},
    {"signed words divided and reduced",
     "int g, h; void f(void) { g /= h; g /= 10; na /= h; na /= 10; g %= h; g %= 10; na %= h; na %= 10; }",
     {2664, 2666, 2661, 2663, 2689, 2691, 2686, 2688},
     {"movff __BARGB0", "word2 TABLAT", "call FXD1616S, 0", "word2 FXD1616S", "btfss TABLAT, 7, 0", "bra 5",
      "comf __AARGB5, 1, 0", "comf __AARGB4, 1, 0", "incf __AARGB5, 1, 0", "movlw 0", "addwfc __AARGB4, 1, 0"}},
    {"unsigned words divided and reduced",
     "unsigned u, v; unsigned *up; void f(void) { u /= v; u /= 8u; *up %= v; u %= v; }",
     {2676, 2679, 2704, 2701},
     {"movlw 3", "andlw 15", "movlb high( u )", "bz 5", "bcf STATUS, 0, 0", "rrcf u + 1, 1, 1", "rrcf u, 1, 1",
      "decf WREG, 1, 0", "bnz -5"}},
    {"words in program memory",
     "rom int *rp; int h; void f(void) { *rp *= h; *rp /= h; *rp %= h; *rp *= 3; *rp /= 3; *rp %= 3; }",
     {2642, 2670, 2695, 2644, 2672, 2697},
     {"call FXD1616S, 0", "word2 FXD1616S", "btfss TABLAT, 7, 0", "bra 5", "comf __AARGB5, 1, 0",
      "comf __AARGB4, 1, 0", "incf __AARGB5, 1, 0", "movlw 0", "addwfc __AARGB4, 1, 0", "movff __AARGB5",
      "word2 TABLAT", "tblwtpostinc", "movff __AARGB4", "word2 TABLAT", "tblwtpostdec"}},
};

// Covers operands in banked, access, pointed-to and program memory, so one operator is seen with
// several ways of loading and storing the word.
TEST_F(TradCompound16CompileTest, MultiplicationDivisionAndModulusCompile) {
    for (const compiletest::Unit& u : kLibraryUnits) {
        SCOPED_TRACE(u.name);
        expectCompiles(std::string(kNearWords) + u.source, u.rules, u.code);
    }
}

// The pointer is pushed through FSR1 before the call. Afterwards movf POSTDEC1 steps back onto the
// last byte pushed, the bytes come off highest first, and INDF1 reads the last one without moving,
// so FSR1 ends where it started. The restored pointer stands on byte 3, hence the result is stored
// from __AEXP downwards. TBLPTR takes three pushes where FSR0 takes two.
const compiletest::Unit kFloatUnits[] = {
    {"banked and access floats",
     "float fa, fb; void f(void) { fa += fb; fa -= fb; fa *= fb; fa /= fb; nf += fb; nf *= fb; }",
     {3482, 3487, 3492, 3497, 3481, 3491},
     {"movff fa", "word2 __AARGB2", "movff fa + 1", "word2 __AARGB1", "movff fa + 2", "word2 __AARGB0",
      "movff fa + 3", "word2 __AEXP", "call FPS32, 0", "word2 FPS32", "movff __AARGB2", "word2 fa", "movff __AARGB1",
      "word2 fa + 1", "movff __AARGB0", "word2 fa + 2", "movff __AEXP", "word2 fa + 3"}},
    {"floats through a pointer keep FSR0 across the routine",
     "float *fp; float fb; void f(void) { *fp += fb; *fp -= fb; *fp *= fb; *fp /= fb; }",
     {3483, 3488, 3493, 3498},
     {"movff FSR0L", "word2 POSTINC1", "movff FSR0L + 1", "word2 POSTINC1", "call FPD32, 0", "word2 FPD32",
      "movf POSTDEC1, 1, 0", "movff POSTDEC1", "word2 FSR0L + 1", "movff INDF1", "word2 FSR0L", "movff __AEXP",
      "word2 POSTDEC0", "movff __AARGB0", "word2 POSTDEC0", "movff __AARGB1", "word2 POSTDEC0", "movff __AARGB2",
      "word2 INDF0"}},
    {"floats in program memory keep TBLPTR across every routine",
     "rom float *rfp; float fb; void f(void) { *rfp += fb; *rfp -= 2.5; *rfp *= fb; *rfp *= 2.0; *rfp /= fb;\n"
     "  *rfp /= 4.0; }",
     {3485, 3489, 3495, 3494, 3500, 3499},
     {"movff TBLPTRL", "word2 POSTINC1", "movff TBLPTRL + 1", "word2 POSTINC1", "movff TBLPTRL + 2",
      "word2 POSTINC1", "call FPM32, 0", "word2 FPM32", "movf POSTDEC1, 1, 0", "movff POSTDEC1", "word2 TBLPTRL + 2",
      "movff POSTDEC1", "word2 TBLPTRL + 1", "movff INDF1", "word2 TBLPTRL", "movff __AEXP", "word2 TABLAT",
      "tblwtpostdec"}},
};

TEST_F(TradCompound16CompileTest, FloatCompoundAssignmentsCompile) {
    for (const compiletest::Unit& u : kFloatUnits) {
        SCOPED_TRACE(u.name);
        // The prefix is a plain character pointer, so it is turned into a std::string first for +
        // to join it to the source.
        expectCompiles(std::string(kNearWords) + u.source, u.rules, u.code);
    }
}

}  // namespace
