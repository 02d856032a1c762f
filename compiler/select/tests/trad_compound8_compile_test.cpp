// Whole C units through penwick-traditional that reach its own byte
// compound-assignment rules: each compiles to an object file, its selection
// trace names the rules, its code listing holds the rule's instructions and
// nothing of the extended instruction set or indexed addressing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

// Banked g, h, sg, sh and the bit-field structure bg; n and ns in access
// RAM. In f the parameters x (frame offset -2) and y (-3) and the locals l
// (0), m (1), pp (2-3) and rp (4-5) live in stack slots.
constexpr const char* kTc8Declarations =
    "#pragma udata access acc\n"
    "near unsigned char n;\n"
    "near signed char ns;\n"
    "#pragma udata\n"
    "unsigned char g, h;\n"
    "signed char sg, sh;\n"
    "struct B { unsigned a:1; unsigned b:3; signed c:3; unsigned d:1; };\n"
    "struct B bg;\n";

// Each unit body shares one fixed frame, so the expected offsets depend on the declarations
// staying as they are: m at offset 1 is reached with movlw 1 and PLUSW2, and x at -2 with movlw
// 254, which is 256 - 2. A local added or reordered in f would move these offsets and change the
// expected instructions.
class TradCompound8Units : public compiletest::UnitFixture {
protected:
    TradCompound8Units() : UnitFixture("trad_compound8_units_", false, "penwick-traditional") {}

    // Wraps each body as the statements of f, after its local declarations and before the closing
    // brace, so a body must be complete statements and may use only the names declared here or in
    // kTc8Declarations. The std::string conversion is needed because a const char pointer cannot
    // be joined to a literal with +.
    void expectUnits(const std::vector<compiletest::Unit>& units) {
        expectBodiesCompile(std::string(kTc8Declarations) +
                            "void f(unsigned char x, signed char y) {\n"
                            "  unsigned char l; signed char m; unsigned char *pp; rom unsigned char *rp;\n  ",
                            units, "\n}\n");
    }
};

// A local other than the one at offset 0 is worked on in the free byte at
// the stack top; the pointer destinations are reached after the operand.
TEST_F(TradCompound8Units, AddBitwiseSubtractWithAnOperand) {
    // W holds both the PLUSW2 offset and the operand, so for m -= sh the slot is first copied to
    // INDF1, sh then takes W, and the offset is loaded again before the copy goes back. The slot
    // at offset 0 needs no offset, and INDF2 is changed in place. subwf takes W from the register,
    // so the right-hand side must be the one in W. Where a program-memory difference is tested,
    // subwf leaves it in W and movwf TABLAT passes it on to tblwt, so the test can use W.
    expectUnits({
        {"xor into the slot at offset 0", "l ^= h;", {2156}, {"movlb high( h )", "movf h, 0, 1", "xorwf INDF2, 1, 0"}},
        {"local minus a banked byte",
         "m -= sh;",
         {2294},
         {"movlw 1", "movff PLUSW2", "word2 INDF1", "movlb high( sh )", "movf sh, 0, 1", "subwf INDF1, 1, 0", "movlw 1",
          "movff INDF1", "word2 PLUSW2"}},
        {"local and an access byte",
         "m &= n;",
         {2161},
         {"movlw 1", "movff PLUSW2", "word2 INDF1", "movf n, 0, 0", "andwf INDF1, 1, 0", "movlw 1", "movff INDF1",
          "word2 PLUSW2"}},
        {"parameter or the byte behind a pointer",
         "x |= *pp;",
         {2165},
         {"movlw 254", "movff PLUSW2", "word2 INDF1", "movf INDF0, 0, 0", "iorwf INDF1, 1, 0", "movlw 254",
          "movff INDF1", "word2 PLUSW2"}},
        {"through FSR0 with a local", "*pp ^= m;", {2173},
         {"word2 FSR0L + 1", "movlw 1", "movf PLUSW2, 0, 0", "xorwf INDF0, 1, 0"}},
        {"through FSR0, the difference tested",
         "if ((*pp -= l)) n = 1;",
         {2303},
         {"word2 FSR0L + 1", "movf INDF2, 0, 0", "subwf INDF0, 1, 0"}},
        {"program memory plus the slot at offset 0",
         "*rp += l;",
         {2183},
         {"word2 TBLPTRL + 1", "movf INDF2, 0, 0", "tblrd", "addwf TABLAT, 1, 0", "tblwt"}},
        {"program memory minus a local, the difference tested",
         "if ((*rp -= m)) n = 1;",
         {2314},
         {"movlw 1", "movf PLUSW2, 0, 0", "tblrd", "subwf TABLAT, 0, 0", "movwf TABLAT, 0", "tblwt"}},
    });
}

TEST_F(TradCompound8Units, ConstantsOnAStackSlot) {
    // Adding 0xFF is subtracting 1 modulo 256, hence decf for += and incf for -=; 0x10 has only
    // bit 4 set, hence btg on bit 4. 0xA5 is 10100101 in binary: its zeros at bits 1, 3, 4 and 6
    // become bcf, its ones at bits 0, 2, 5 and 7 become bsf. Bit instructions leave W alone, so
    // one movlw 1 serves the whole run. TABLAT still holds the new byte after tblwt, so the + 1 is
    // taken from it.
    expectUnits({
        {"one instruction each on the slot at offset 0",
         "l ^= 0x10; l += 0xFF; l -= 0xFF;",
         {2226, 2224, 2325},
         {"btg INDF2, 4, 0", "decf INDF2, 1, 0", "incf INDF2, 1, 0"}},
        {"and and or with any constant, one bit at a time",
         "m &= 0xA5; m |= 0xA5;",
         {2158, 2159},
         {"movlw 1", "bcf PLUSW2, 1, 0", "bcf PLUSW2, 3, 0", "bcf PLUSW2, 4, 0", "bcf PLUSW2, 6, 0", "movlw 1",
          "bsf PLUSW2, 0, 0", "bsf PLUSW2, 2, 0", "bsf PLUSW2, 5, 0", "bsf PLUSW2, 7, 0"}},
        {"increment, decrement and complement of a local",
         "m += 1; m -= 1; m ^= 0xff;",
         {2237, 2329, 2241},
         {"movlw 1", "incf PLUSW2, 1, 0", "movlw 1", "decf PLUSW2, 1, 0", "movlw 1", "comf PLUSW2, 1, 0"}},
        {"x -= 0xFF in program memory, the value used",
         "g = (*rp -= 0xFF) + 1;",
         {2334},
         {"tblrd", "incf TABLAT, 1, 0", "tblwt", "incf TABLAT, 0, 0"}},
    });
}

TEST_F(TradCompound8Units, OneBitFields) {
    // Field a is bit 0 of bg and d is bit 7, after three bits each for b and c. The constant 2 has
    // a zero lowest bit, so the and always leaves d at 0 and becomes a plain bcf without reading
    // the field.
    expectUnits({
        {"toggle and clear of one-bit fields in banked RAM",
         "bg.a ^= 1; bg.d &= 2;",
         {2246},
         {"movlb high( bg )", "btg bg, 0, 1", "movlb high( bg )", "bcf bg, 7, 1"}},
    });
}

TEST_F(TradCompound8Units, Multiplication) {
    // mulwf is unsigned, but the low byte of a product is the same for signed operands, so PRODL
    // alone is stored. Doubling clears bit 7 before rlncf, because the rotation would otherwise
    // carry it into bit 0: 0x81 becomes 0x01, then 0x02. For -4 the copy is negated and then
    // multiplied by 4: 5 becomes 251, the product is 1004, and its low byte 236 is -20.
    expectUnits({
        {"local times a banked byte",
         "m *= sh;",
         {2343},
         {"movlw 1", "movff PLUSW2", "word2 INDF1", "movlb high( sh )", "movf sh, 0, 1", "mulwf INDF1, 0", "movlw 1",
          "movff PRODL", "word2 PLUSW2"}},
        {"slot at offset 0 times W", "l *= *pp;", {2388}, {"movf INDF0, 0, 0", "mulwf INDF2, 0", "movff PRODL", "word2 INDF2"}},
        {"through FSR0", "*pp *= m;", {2397}, {"movlw 1", "movf PLUSW2, 0, 0", "mulwf INDF0, 0", "movff PRODL", "word2 INDF0"}},
        {"program memory",
         "*rp *= l;",
         {2404},
         {"movf INDF2, 0, 0", "tblrd", "mulwf TABLAT, 0", "movff PRODL", "word2 TABLAT", "tblwt"}},
        {"the product used from PRODL",
         "g = (l *= h) + 1;",
         {2408},
         {"mulwf INDF2, 0", "movff PRODL", "word2 INDF2", "incf PRODL, 0, 0"}},
        {"by powers of two and their negations",
         "l *= -1; m *= 2; m *= -4;",
         {2430, 2377, 2383},
         {"negf INDF2, 0", "movlw 1", "movff PLUSW2", "word2 INDF1", "bcf INDF1, 7, 0", "rlncf INDF1, 1, 0", "movlw 1",
          "movff INDF1", "word2 PLUSW2", "movlw 1", "movff PLUSW2", "word2 INDF1", "negf INDF1, 0", "movlw 4",
          "mulwf INDF1, 0", "movff PRODL", "word2 INDF1", "movlw 1", "movff INDF1", "word2 PLUSW2"}},
    });
}

// The dividend goes to __AARGB0 and the divisor to __BARGB0, and the quotient comes back in
// __AARGB0. The movff loads leave W free for a PLUSW2 offset. With sg as destination the quotient
// is stored through INDF0 after the call, so FSR0 must keep its address across FXD0808S. Division
// by -1 is a negf on the slot and needs no call.
TEST_F(TradCompound8Units, SignedDivision) {
    // The field c fills bits 4 to 6: mask 112 isolates it, four right rotations bring it to bits 0
    // to 2, and a set bit 2 fills the upper bits with 248. So -3 is stored as 0x50, becomes 0x05
    // and then 0xFD. Afterwards the quotient is cut to three bits and kept in __AEXP, since
    // __AARGB0 is shifted back and merged with the neighbours that mask 143 preserves. The value
    // used is extended again from __AEXP, so it is what the field holds.
    expectUnits({
        {"local by a banked byte, the offset loaded again after the call",
         "m /= sh;",
         {2437},
         {"movff sh", "word2 __BARGB0", "movlw 1", "movff PLUSW2", "word2 __AARGB0", "call FXD0808S, 0",
          "word2 FXD0808S", "movlw 1", "movff __AARGB0", "word2 PLUSW2"}},
        {"access byte by a banked byte",
         "ns /= sh;",
         {2434},
         {"movff sh", "word2 __BARGB0", "movff ns", "word2 __AARGB0", "call FXD0808S, 0", "word2 FXD0808S",
          "movff __AARGB0", "word2 ns"}},
        {"banked byte by a local, through FSR0",
         "sg /= m;",
         {2440},
         {"movff INDF0", "word2 __AARGB0", "movlw 1", "movff PLUSW2", "word2 __BARGB0", "call FXD0808S, 0",
          "word2 FXD0808S", "movff __AARGB0", "word2 INDF0"}},
        {"the quotient used from the library byte",
         "sg = (m /= sh) + 1;",
         {2447},
         {"call FXD0808S, 0", "word2 FXD0808S", "movlw 1", "movff __AARGB0", "word2 PLUSW2", "incf __AARGB0, 0, 0"}},
        {"by -1", "m /= -1;", {2465}, {"movlw 1", "negf PLUSW2, 0"}},
        {"a signed bit-field, its value used",
         "n = (bg.c /= sh);",
         {2451},
         {"movf INDF0, 0, 0", "andlw 112", "rrncf WREG, 1, 0", "rrncf WREG, 1, 0", "rrncf WREG, 1, 0",
          "rrncf WREG, 1, 0", "btfsc WREG, 2, 0", "iorlw 248", "movwf __AARGB0, 0", "movff sh", "word2 __BARGB0",
          "call FXD0808S, 0", "word2 FXD0808S", "movf __AARGB0, 0, 0", "andlw 7", "movwf __AARGB0, 0",
          "movwf __AEXP, 0", "rlncf __AARGB0, 1, 0", "rlncf __AARGB0, 1, 0", "rlncf __AARGB0, 1, 0",
          "rlncf __AARGB0, 1, 0", "movlw 143", "andwf INDF0, 0, 0", "iorwf __AARGB0, 0, 0", "movwf INDF0, 0",
          "movf __AEXP, 0, 0", "btfsc WREG, 2, 0", "iorlw 248"}},
    });
}

}  // namespace
