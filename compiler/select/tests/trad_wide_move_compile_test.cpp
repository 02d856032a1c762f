// Whole C units through penwick-traditional that reach the non-extended
// build's own wide moves, 16-bit increments and decrements and stack
// addresses: each compiles to an object file, the selection trace names the
// rules, the listing holds the expected run of code and no instruction or
// operand form the non-extended core lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

using compiletest::Unit;

// Each test walks a table of units, handing the source, rule numbers and listing fragments of each
// to the fixture's expectCompiles, so a new case is normally one more row. The fixture is set up
// once here, for the penwick-traditional program. Many sources declare an otherwise unused first
// local, because a slot at offset 0 from FSR2 and a slot above it are selected by different rules
// and give different code.
class TradWideMoveUnits : public compiletest::UnitFixture {
protected:
    TradWideMoveUnits() : UnitFixture("trad_wide_move_units_", false, "penwick-traditional") {}
};

// PLUSW2 takes its offset from W, so W cannot also carry the data. A constant byte is therefore
// parked in PRODL before the offset is loaded, and movff then stores it without disturbing W. With
// a at offsets 0 to 3, l takes 4 to 7, and 0x12345678 goes out low byte first as 120, 86, 52, 18.
TEST_F(TradWideMoveUnits, WideMovesIntoStackSlots) {
    // Zero at the frame pointer needs no offsets: three POSTINC2 clears move FSR2 up by 3, the
    // POSTDEC2 clear handles the last byte and steps back to 2, and two movf POSTDEC2 bring FSR2
    // back to 0. Without those two, later accesses to the frame would be off by 2.
    const Unit units[] = {
        {"32-bit constant into a local above another", "void f(void) { long a; long l; l = 0x12345678; }",
         {452, 2064},
         {"movlw 120", "movwf PRODL, 0", "movlw 4", "movff PRODL", "word2 PLUSW2", "movlw 86", "movwf PRODL, 0",
          "movlw 5", "movff PRODL", "word2 PLUSW2", "movlw 52", "movwf PRODL, 0", "movlw 6", "movff PRODL",
          "word2 PLUSW2", "movlw 18", "movwf PRODL, 0", "movlw 7", "movff PRODL", "word2 PLUSW2"}},
        {"32-bit zero into the local at the frame pointer", "void f(void) { long l; l = 0; }", {453, 2063},
         {"clrf POSTINC2, 0", "clrf POSTINC2, 0", "clrf POSTINC2, 0", "clrf POSTDEC2, 0", "movf POSTDEC2, 1, 0",
          "movf POSTDEC2, 1, 0"}},
        {"byte zero-extended into a long local", "unsigned char c; void f(void) { long l; l = c; }",
         {438, 2063, 2077},
         {"movlw 0", "movff c", "word2 PLUSW2", "movlw 1", "clrf PLUSW2, 0", "movlw 2", "clrf PLUSW2, 0", "movlw 3",
          "clrf PLUSW2, 0"}},
        {"program-memory byte zero-extended", "rom unsigned char r; void f(void) { long a; long l; l = r; }",
         {439, 2064},
         {"tblrd", "movlw 4", "movff TABLAT", "word2 PLUSW2", "movlw 5", "clrf PLUSW2, 0", "movlw 6",
          "clrf PLUSW2, 0", "movlw 7", "clrf PLUSW2, 0"}},
        {"word zero-extended", "int g; void f(void) { long a; long l; l = (unsigned)g; }", {440, 2064},
         {"movlw 4", "movff g", "word2 PLUSW2", "movlw 5", "movff g + 1", "word2 PLUSW2", "movlw 6",
          "clrf PLUSW2, 0", "movlw 7", "clrf PLUSW2, 0"}},
    };
    for (const Unit& u : units) {
        // Every row fails through the same call, so the trace is what names the unit in a failure
        // message.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
}

// The low byte's step leaves its carry or borrow in the C flag, and the instructions before the
// high byte's step must not change it; movlw, movff and the table reads and writes qualify. Where
// W is free it is loaded with 0 and addwfc or subwfb applies the flag: 0x0100 decremented gives
// low byte 0xFF with a borrow, then high byte 0. In a stack slot W holds the offset, so a branch
// skips the one-word high-byte step instead, bnc for an increment and bc for a decrement, since a
// set C means no borrow.
TEST_F(TradWideMoveUnits, SixteenBitIncrementsAndDecrements) {
    // For an old value each byte is copied out before it is stepped, for a new value after.
    // Through a pointer, POSTINC0 then POSTDEC0 copy both bytes and leave FSR0 on the low byte,
    // ready for the decrement. In program memory the step is done in TABLAT, and tblwtpostinc
    // moves the table pointer on to the high byte.
    const Unit units[] = {
        {"banked variable as a statement", "int g; void f(void) { g--; }", {1204},
         {"movlb high( g )", "decf g, 1, 1", "movlw 0", "subwfb g + 1, 1, 1"}},
        {"banked variable, new value used", "int h, g; void f(void) { h = ++g; }", {1186},
         {"movlb high( g )", "incf g, 1, 1", "movlw 0", "addwfc g + 1, 1, 1", "movff g", "word2 h", "movff g + 1",
          "word2 h + 1"}},
        {"local at the frame pointer, old value used", "int g; void f(void) { int i; g = i++; }", {1197},
         {"movff INDF2", "word2 g", "incf INDF2, 1, 0", "movlw 1", "movff PLUSW2", "word2 g + 1", "bnc 1",
          "incf PLUSW2, 1, 0"}},
        {"local above another, old value used", "int g; void f(void) { int a; int i; g = i--; }", {1213},
         {"movlw 2", "movff PLUSW2", "word2 g", "decf PLUSW2, 1, 0", "movlw 3", "movff PLUSW2", "word2 g + 1", "bc 1",
          "decf PLUSW2, 1, 0"}},
        {"local as a statement", "void f(void) { int a; int i; --i; }", {1214},
         {"movlw 2", "decf PLUSW2, 1, 0", "movlw 3", "bc 1", "decf PLUSW2, 1, 0"}},
        {"object behind a pointer, old value used", "int *p; int g; void f(void) { g = (*p)--; }", {1209},
         {"movff POSTINC0", "word2 g", "movff POSTDEC0", "word2 g + 1", "decf POSTINC0, 1, 0", "movlw 0",
          "subwfb INDF0, 1, 0"}},
        {"program-memory variable, new value used", "rom int r; int g; void f(void) { g = ++r; }", {1217},
         {"tblrd", "incf TABLAT, 1, 0", "tblwtpostinc", "movff TABLAT", "word2 g", "tblrd", "movlw 0",
          "addwfc TABLAT, 1, 0", "tblwt", "movff TABLAT", "word2 g + 1"}},
        {"program-memory variable as a statement", "rom int r; void f(void) { ++r; }", {1216},
         {"tblrd", "incf TABLAT, 1, 0", "tblwtpostinc", "tblrd", "movlw 0", "addwfc TABLAT, 1, 0", "tblwt"}},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
}

// At offset 0 the address is FSR2 itself, copied with two movff. At offset 2 the low byte is added
// in W, while the default form copies the high byte unchanged, which holds only if the sum does
// not carry. Under -ls, FSR2 at 0x2FE plus 2 gives low byte 0 with a carry, and addwfc makes the
// high byte 3. The structure copy loads FSR0 with the slot's address, so FSR2 stays put.
TEST_F(TradWideMoveUnits, StackAddressesAsValues) {
    const Unit units[] = {
        {"address of the local at the frame pointer", "int *p; void f(void) { int b; p = &b; }", {2063, 2080},
         {"movff FSR2L", "word2 p", "movff FSR2L + 1", "word2 p + 1"}},
        {"address of a local above another", "int *p; void f(void) { int a; int b; p = &b; }", {2064, 2082},
         {"movlb high( p )", "movf FSR2L, 0, 0", "addlw 2", "movwf p, 1", "movff FSR2L + 1", "word2 p + 1"}},
        {"structure copied into the local at the frame pointer",
         "struct s { char b[5]; } x; void f(void) { struct s l; l = x; }", {2063, 2080},
         {"movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "movff x", "word2 POSTINC0"}},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
    // A stack that may span banks carries into the address's high byte.
    expectCompiles("int *p; void f(void) { int a; int b; p = &b; }", {2082},
                   {"movlb high( p )", "movf FSR2L, 0, 0", "addlw 2", "movwf p, 1", "movlw 0",
                    "addwfc FSR2L + 1, 0, 0", "movwf p + 1, 1"},
                   {"-ls"});
}

// A structure read through a pointer occupies FSR0 as the source, so FSR2 itself walks over the
// destination and must be brought back. With l at offset 2, FSR2 gains 2, five POSTINC2 stores
// take it to 7, and 7 is subtracted. For the parameter the start is -7, bytes 249 and 255; five
// stores leave -2, so subtracting 254 and 255 restores it.
TEST_F(TradWideMoveUnits, MovesAndConversionsThroughStackSlotsAndTheLibrary) {
    // Narrowing a long reads just its lowest byte, at offset 2 here, and a[1] is bytes 2 and 3 of
    // the array. The float library takes and returns integers high byte first: an int's low byte
    // goes in __AARGB1 and its high byte in __AARGB0.
    const Unit units[] = {
        {"32-bit local loaded and stored", "long r; void f(void) { long a; long l; l = r; r = l; }", {446, 437},
         {"movlw 4", "movff r", "word2 PLUSW2", "movlw 5", "movff r + 1", "word2 PLUSW2", "movlw 6", "movff r + 2",
          "word2 PLUSW2", "movlw 7", "movff r + 3", "word2 PLUSW2", "movlw 4", "movff PLUSW2", "word2 r", "movlw 5",
          "movff PLUSW2", "word2 r + 1", "movlw 6", "movff PLUSW2", "word2 r + 2", "movlw 7", "movff PLUSW2",
          "word2 r + 3"}},
        {"24-bit constant into a local", "void f(void) { short long a; short long l; l = 0x123456; }", {419},
         {"movlw 86", "movwf PRODL, 0", "movlw 3", "movff PRODL", "word2 PLUSW2", "movlw 52", "movwf PRODL, 0",
          "movlw 4", "movff PRODL", "word2 PLUSW2", "movlw 18", "movwf PRODL, 0", "movlw 5", "movff PRODL",
          "word2 PLUSW2"}},
        {"structure read through a pointer into a local above another",
         "struct s { char b[5]; } x, *p; void f(void) { int a; struct s l; l = *p; }", {475},
         {"movlw 2", "addwf FSR2L, 1, 0", "movff POSTINC0", "word2 POSTINC2", "movff POSTINC0", "word2 POSTINC2",
          "movff POSTINC0", "word2 POSTINC2", "movff POSTINC0", "word2 POSTINC2", "movff POSTINC0", "word2 POSTINC2",
          "movlw 7", "subwf FSR2L, 1, 0"}},
        {"local long narrowed to a byte", "char g; void f(void) { int a; long l; g = (char)l; }", {508, 2121},
         {"movlw 2", "movff PLUSW2", "word2 g"}},
        {"array element of a local", "int g; void f(void) { int a[3]; g = a[1]; }", {2065, 2111},
         {"movlw 2", "movff PLUSW2", "word2 g", "movlw 3", "movff PLUSW2", "word2 g + 1"}},
        {"int to float", "int i; float x; void f(void) { x = i; }", {573},
         {"movff i", "word2 __AARGB1", "movff i + 1", "word2 __AARGB0", "call FLO1632S, 0", "word2 FLO1632S"}},
        {"float to int", "float x; int i; void f(void) { i = x; }", {579},
         {"call INT3216, 0", "word2 INT3216", "movff __AARGB1", "word2 i", "movff __AARGB0", "word2 i + 1"}},
        {"unsigned byte to float", "unsigned char c; float x; void f(void) { x = c; }", {570},
         {"call FLO0832U, 0", "word2 FLO0832U"}},
        {"float to long", "float x; long l; void f(void) { l = x; }", {581}, {"call INT3232, 0", "word2 INT3232"}},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
    // An aggregate parameter lies below the frame pointer: with a stack that
    // may span banks, the walk to it and back takes the offset's high byte.
    expectCompiles("struct s { char b[5]; } *p; void f(struct s a) { a = *p; }", {475},
                   {"movlw 249", "addwf FSR2L, 1, 0", "movlw 255", "addwfc FSR2L + 1, 1, 0", "movff POSTINC0",
                    "word2 POSTINC2", "movff POSTINC0", "word2 POSTINC2", "movff POSTINC0", "word2 POSTINC2",
                    "movff POSTINC0", "word2 POSTINC2", "movff POSTINC0", "word2 POSTINC2", "movlw 254",
                    "subwf FSR2L, 1, 0", "movlw 255", "subwfb FSR2L + 1, 1, 0"},
                   {"-ls"});
}

}  // namespace
