// Whole C units through penwick-traditional that reach its own shift and
// complement rules: each compiles to an object file, its selection trace
// names the rules, its code listing holds the rules' instructions and
// nothing of the extended instruction set or indexed addressing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

// n, ni, ns, nl in access RAM; the others banked; p, ps, pl point into
// data memory, rp, rps, rpl into program memory. The locals of f lie in
// stack slots from offset 0 in the order declared.
constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near unsigned char n;\n"
    "near unsigned int ni;\n"
    "near unsigned short long ns;\n"
    "near unsigned long nl;\n"
    "#pragma udata\n"
    "unsigned char g, h, k;\n"
    "unsigned int gi, hi;\n"
    "unsigned short long gs, *ps;\n"
    "unsigned long gl, *pl;\n"
    "unsigned char *p;\n"
    "rom unsigned char *rp;\n"
    "rom unsigned short long *rps;\n"
    "rom unsigned long *rpl;\n";

// One case: a body for f together with what its compilation must show. The order of the locals
// fixes the offsets seen in the listing. With an int i declared before the char m, m lies at
// offset 2 and is reached by movlw 2; behind a four-byte long it is movlw 4. Reordering the locals
// therefore changes both the rules and the code expected.
struct ShiftUnit {
    const char* name;
    // May be empty, which leaves f without stack slots.
    const char* locals;
    const char* body;
    std::vector<int> rules;
    // A two-word instruction takes two entries, as movff INDF2 followed by word2 PRODL. Where a
    // body has several statements, the lines may cover just one of them: the product case lists
    // the second shift only.
    std::vector<std::string> code;
};

class TradShiftUnits : public compiletest::UnitFixture {
protected:
    TradShiftUnits() : UnitFixture("trad_shift_units_", false, "penwick-traditional") {}

    // Compiles each case as a unit of its own. An ASSERT that fails inside expectCompiles leaves
    // that call alone, so the remaining cases still run, and the trace tells which one failed.
    void expectUnits(const std::vector<ShiftUnit>& units) {
        for (const ShiftUnit& u : units) {
            SCOPED_TRACE(u.name);
            // The first operand has to be a std::string, since two character pointers cannot be
            // added. The globals come first because the body refers to them.
            const std::string source =
                std::string(kDeclarations) + "void f(void) {\n  " + u.locals + "\n  " + u.body + "\n}\n";
            expectCompiles(source, u.rules, u.code);
        }
    }
};

// A rotate becomes a shift by masking the bit that came round: andlw 254 after rlncf, andlw 127
// after rrncf. The count is tested before the loop, so a count of 0 leaves the value alone.
// Branches count words: bz 4 skips rotate, mask, decf and bnz, while bz 6 also skips a two-word
// movff.
TEST_F(TradShiftUnits, BytesShiftedIntoW) {
    // The listing for constants holds the last two statements. m >> 3 takes three right rotates
    // and the mask 31, the five bits that remain. m >> 7 takes one left rotate and the mask 1,
    // because bit 7 comes round to bit 0.
    expectUnits({
        {"both operands computed", "", "g = (h + k) << (g + n);", {3065},
         {"addwf n, 0, 0", "movwf __tmp_0, 0", "movlb high( h )", "movf h, 0, 1", "movlb high( k )", "addwf k, 0, 1",
          "movf __tmp_0, 1, 0", "bz 4", "rlncf WREG, 1, 0", "andlw 254", "decf __tmp_0, 1, 0", "bnz -4"}},
        {"W by the slot at offset 0", "unsigned char l;", "g = (h + n) << l;", {3068},
         {"movf INDF2, 1, 0", "bz 6", "movff INDF2", "word2 PRODL", "rlncf WREG, 1, 0", "andlw 254",
          "decf PRODL, 1, 0", "bnz -4"}},
        {"W by a slot", "unsigned char l, m;", "g = (h + n) << m;", {3069},
         {"movwf PRODL, 0", "movlw 1", "movf PLUSW2, 0, 0", "bz 4", "bcf STATUS, 0, 0", "rlcf PRODL, 1, 0",
          "decf WREG, 1, 0", "bnz -4", "movf PRODL, 0, 0"}},
        {"W right by the slot at offset 0", "unsigned char l;", "g = h >> l;", {3104},
         {"movf INDF2, 1, 0", "bz 6", "movff INDF2", "word2 PRODL", "rrcf WREG, 1, 0", "andlw 127"}},
        {"slots by a product", "unsigned char l, m;", "g = l << (unsigned char)(h * k); g = m >> (unsigned char)(h * k);",
         {3072, 3108},
         {"mulwf k, 1", "movlw 1", "movf PLUSW2, 0, 0", "movf PRODL, 1, 0", "bz 4", "rrncf WREG, 1, 0", "andlw 127",
          "decf PRODL, 1, 0", "bnz -4"}},
        {"slots by a byte at FSR0", "unsigned char l, m;", "g = l << *p; g = m >> *p;", {3076, 3112},
         {"movlw 1", "movf PLUSW2, 0, 0", "movff INDF0", "word2 INDF1", "movf INDF1, 1, 0", "bz 4", "rrncf WREG, 1, 0",
          "andlw 127", "decf INDF1, 1, 0", "bnz -4"}},
        {"slots by a byte in program memory", "unsigned char l, m;", "g = m << *rp; g = l >> *rp;", {3081, 3115},
         {"movlw 1", "movf PLUSW2, 0, 0", "tblrd", "movf TABLAT, 1, 0", "bz 4", "rlncf WREG, 1, 0", "andlw 254",
          "decf TABLAT, 1, 0", "bnz -4"}},
        {"by constants", "unsigned char l, m;",
         "g = l << 4; g = m << 4; g = *rp << 4; g = l >> 1; g = m >> 1; g = *rp >> 1; g = l >> 4; g = m >> 4; "
         "g = *rp >> 4; g = (h + n) >> 3; g = m >> 2; g = m >> 3; g = m >> 7;",
         {3095, 3096, 3098, 3121, 3122, 3124, 3132, 3133, 3135, 3137, 3139, 3140, 3145},
         {"movlw 1", "rrncf PLUSW2, 0, 0", "rrncf WREG, 0, 0", "rrncf WREG, 0, 0", "andlw 31", "movlb high( g )",
          "movwf g, 1", "movlw 1", "rlncf PLUSW2, 0, 0", "andlw 1"}},
    });
}

// A count in W is limited to 8 by addlw 248, bnc 1, movlw 0, addlw 8. A count of 3 becomes 251
// without carry and then 3 again; 13 carries, is replaced by 0 and ends as 8. Eight steps already
// clear a byte. A count of 0 comes out as 0 with Z set, so bz 4 skips the loop.
TEST_F(TradShiftUnits, ByteShiftAssignments) {
    // The first listing is m >>= 3: swapf turns the byte by four and rlncf by one more, five to
    // the left being three to the right, and the three bcf clear bits 7 to 5.
    expectUnits({
        {"slots by constants", "unsigned char l, m;",
         "l <<= 3; m <<= 3; m <<= 2; l >>= 3; m >>= 3; m >>= 4; m >>= 5; l <<= 9;",
         {3150, 3152, 3153, 3172, 3174, 3175, 3176},
         {"movlw 1", "swapf PLUSW2, 1, 0", "rlncf PLUSW2, 1, 0", "bcf PLUSW2, 7, 0", "bcf PLUSW2, 6, 0",
          "bcf PLUSW2, 5, 0"}},
        // A count of 9 shifts every bit out of the byte.
        {"slot at offset 0 by 9", "unsigned char l;", "l <<= 9;", {3150}, {"clrf INDF2, 0"}},
        {"slot at offset 0 by W", "unsigned char l;", "l <<= h; l >>= h;", {3151, 3173},
         {"movf h, 0, 1", "addlw 248", "bnc 1", "movlw 0", "addlw 8", "bz 4", "rrncf INDF2, 1, 0", "bcf INDF2, 7, 0",
          "decf WREG, 1, 0", "bnz -4"}},
        {"FSR0 and program memory by slots", "unsigned char l, m;",
         "*p <<= l; *p <<= m; *rp <<= l; *rp <<= m; *p >>= n; *p >>= l; *p >>= m; *rp >>= l; *rp >>= m;",
         {3157, 3158, 3166, 3167, 3178, 3180, 3181, 3189, 3190},
         {"movlw 1", "movf PLUSW2, 0, 0", "tblrd", "addlw 248", "bnc 1", "movlw 0", "addlw 8", "bz 4",
          "rlncf TABLAT, 1, 0", "bcf TABLAT, 0, 0", "decf WREG, 1, 0", "bnz -4", "tblwt"}},
    });
}

// Sixteen-bit shifts pass the bit between the bytes through the carry, so bcf STATUS must come
// first in every pass, or the last bit shifted out would enter again. bnz -5 goes back to that
// bcf. POSTINC2 followed by POSTDEC2 leaves FSR2 on the low byte for the next pass.
TEST_F(TradShiftUnits, ComplementsAndSixteenBitShifts) {
    expectUnits({
        {"complements of slots", "unsigned char l, m; unsigned int i, j;", "g = ~m; g = ~j; ni = ~j; gi = ~j;",
         {3195, 3345, 3346, 3349},
         {"movlb high( gi )", "movlw 4", "comf PLUSW2, 0, 0", "movwf gi, 1", "movlw 5", "comf PLUSW2, 0, 0",
          "movwf gi + 1, 1"}},
        {"the slot at offset 0 by a count", "unsigned int i; unsigned char m;", "i <<= n; i <<= m;", {3322, 3323},
         {"movlw 2", "movf PLUSW2, 0, 0", "bz 5", "bcf STATUS, 0, 0", "rlcf POSTINC2, 1, 0", "rlcf POSTDEC2, 1, 0",
          "decf WREG, 1, 0", "bnz -5"}},
        {"destinations by constants", "", "ni = (hi + ni) << 5; gi = (hi + gi) >> 8;", {3214, 3277},
         {"movlw 5", "bcf STATUS, 0, 0", "rlcf ni, 1, 0", "rlcf ni + 1, 1, 0", "decf WREG, 0, 0", "bnz -5"}},
    });
}

// Left shifts start at the low byte, right shifts at the high byte, so that the carry travels the
// right way. In program memory each pass makes three steps up and three down, which puts TBLPTR
// back on the low byte before bnz -17.
TEST_F(TradShiftUnits, WideShifts) {
    // In the banked case bz 8 skips movlb too, but bnz -7 returns behind it, as the bank stays
    // selected through the loop. The 24-bit shift by 8 has no loop: it moves bytes up by one place
    // and clears the lowest.
    expectUnits({
        {"FSR0 and program memory into RAM", "unsigned char m;",
         "ns = *ps << m; gs = *rps >> m; nl = *pl >> m; gl = *rpl << m;", {3358, 3381, 3424, 3437},
         {"movf INDF2, 0, 0", "andlw 31", "movff POSTINC0", "word2 ns", "movff POSTINC0", "word2 ns + 1",
          "movff POSTINC0", "word2 ns + 2", "bz 6", "bcf STATUS, 0, 0", "rlcf ns, 1, 0", "rlcf ns + 1, 1, 0",
          "rlcf ns + 2, 1, 0", "decf WREG, 1, 0", "bnz -6"}},
        {"in place at FSR0 and in program memory", "unsigned char l, m;",
         "*ps <<= m; *rps <<= m; *ps >>= m; *rps >>= m; *pl <<= l; *rpl <<= l; *rpl <<= m; *pl >>= m; "
         "*rpl >>= m;",
         {3388, 3393, 3401, 3405, 3452, 3456, 3457, 3467, 3471},
         {"movf INDF2, 0, 0", "bz 17", "bcf STATUS, 0, 0", "tblrd", "rlcf TABLAT, 1, 0", "tblwtpostinc", "tblrd",
          "rlcf TABLAT, 1, 0", "tblwtpostinc", "tblrd", "rlcf TABLAT, 1, 0", "tblwtpostinc", "tblrd",
          "rlcf TABLAT, 1, 0", "tblwtpostdec", "tblrdpostdec", "tblrdpostdec", "decf WREG, 1, 0", "bnz -17"}},
        {"a 24-bit slot by 8", "unsigned short long s;", "s <<= 8;", {3390},
         {"movf INDF2, 0, 0", "clrf POSTINC2, 0", "movff INDF2", "word2 PRODL + 1", "movwf POSTINC2, 0",
          "movff PRODL + 1", "word2 POSTDEC2", "movf POSTDEC2, 1, 0"}},
        {"a 32-bit slot into banked RAM", "unsigned long q; unsigned char m;", "gl = q << m;", {3425},
         {"movf POSTDEC2, 1, 0", "movf POSTDEC2, 1, 0", "movlw 4", "movf PLUSW2, 0, 0", "bz 8", "movlb high( gl )",
          "bcf STATUS, 0, 0", "rlcf gl, 1, 1", "rlcf gl + 1, 1, 1", "rlcf gl + 2, 1, 1", "rlcf gl + 3, 1, 1",
          "decf WREG, 0, 0", "bnz -7"}},
        {"temporaries", "unsigned long q;", "gl = (gl + q) << (h + n); gl = (gl + q) >> 5;", {3426, 3445},
         {"movlw 5", "bcf STATUS, 0, 0", "rrcf __tmp_0 + 3, 1, 0", "rrcf __tmp_0 + 2, 1, 0", "rrcf __tmp_0 + 1, 1, 0",
          "rrcf __tmp_0, 1, 0", "decf WREG, 1, 0", "bnz -7"}},
    });
}

}  // namespace
