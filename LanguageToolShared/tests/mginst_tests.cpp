// Instruction codec: names, decoding and building words in all four
// families, operand and relocation queries, validity over every word,
// disassembly texts and mnemonic lookup, and the stops on wrong arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LanguageToolShared/mginst.h"

namespace {

// Builds the left column of a disassembly text: names shorter than ten characters are filled up
// with spaces. Longer ones stay whole, such as TBLRDPOSTINC with its 12, which an unconditional
// resize would cut.
std::string pad(const char* mnemonic) {
    std::string s = mnemonic;
    if (s.size() < 10) s.resize(10, ' ');
    return s;
}

// Builds a word from zero, with -1 standing for an operand that is not set. The type has to go in
// first, since the operand setters take no type and find the field from the word itself. For the
// same reason one operand can affect the next: setting operand one of ADDFSR to 3 turns the word
// into ADDULNK, and operand two then has no field to go into.
uint16_t build(InstSet set, InstType type, int one = -1, int two = -1, int three = -1) {
    uint16_t w = 0;
    setInstType(&w, type, set);
    if (one >= 0) setOperandOne(&w, static_cast<uint16_t>(one), set);
    if (two >= 0) setOperandTwo(&w, static_cast<uint16_t>(two), set);
    if (three >= 0) setOperandThree(&w, static_cast<uint16_t>(three), set);
    return w;
}

TEST(InstNames, AlphabeticalNumberingAndPseudoTypes) {
    EXPECT_STREQ(getInstName(ADDFSR), "ADDFSR");
    EXPECT_STREQ(getInstName(WORD2), "WORD2");
    EXPECT_STREQ(getInstName(XORWF), "XORWF");
    EXPECT_STREQ(getInstName(BANKSEL), "BANKSEL");
    EXPECT_STREQ(getInstName(PAGESEL), "PAGESEL");
    EXPECT_EQ(static_cast<int>(XORWF), 104);
    // Strict less-than on each neighbouring pair up to 104 proves both the order and that no name
    // repeats. A type inserted in the middle therefore renumbers all the types after it.
    for (int t = 2; t <= 104; ++t)
        EXPECT_LT(std::strcmp(getInstName(static_cast<InstType>(t - 1)), getInstName(static_cast<InstType>(t))), 0) << t;
}

// Each family's table has its count of types: mnemonic2type and the type
// queries agree on which types belong.
TEST(InstTables, TypesPerFamily) {
    struct Case {
        InstSet set;
        int extended;
        int count;
    };
    // Q8X has 90 types in extended mode and 82 without, so eight types exist in extended mode
    // only.
    const Case cases[] = {{INSTSET_Q5X, 0, 33}, {INSTSET_Q6X, 0, 37}, {INSTSET_Q7X, 0, 61},
                          {INSTSET_Q8X, 1, 90}, {INSTSET_Q8X, 0, 82}};
    for (const Case& c : cases) {
        int found = 0;
        for (int t = INSTTYPE_FIRST; t <= INSTTYPE_LAST; ++t) {
            // Preset to a value that is no type, so a lookup that reports success without writing
            // its result is caught by the comparison below.
            InstType type = static_cast<InstType>(0);
            if (mnemonic2type(getInstName(static_cast<InstType>(t)), &type, c.set, c.extended)) {
                ++found;
                EXPECT_EQ(type, t);
                hasOperandOne(type, c.set);  // a type of the family: must not stop
            }
        }
        EXPECT_EQ(found, c.count) << c.set << " extended " << c.extended;
    }
}

// Decoding every word of a family and rebuilding it from its type and
// operands gives the word back (up to the free bits), so the fields and
// masks of each entry fit together.
TEST(InstCodec, EveryValidWordRebuildsFromTypeAndOperands) {
    struct Case {
        InstSet set;
        uint32_t words;
    };
    const Case cases[] = {{INSTSET_Q6X, 0x4000}, {INSTSET_Q5X, 0x1000}, {INSTSET_Q7X, 0x10000}, {INSTSET_Q8X, 0x10000}};
    for (const Case& c : cases) {
        for (uint32_t w = 0; w < c.words; ++w) {
            uint16_t word = static_cast<uint16_t>(w);
            // Decoding stops the program on a word that is no instruction, so validity must be
            // asked first. Extended mode is on to take in the larger set of Q8X words.
            if (!isOpcodeValid(word, c.set, 1)) continue;
            InstType type = getInstType(word, c.set);
            // TRIS shares its fixed bits with exact words of other types, so
            // it cannot be built from a zero word.
            if (type == TRIS) continue;
            uint16_t rebuilt = 0;
            // The type goes in before the operands, as in build. The result is compared by type
            // and operands rather than as a whole word because free bits are lost: Q7X 0xBA5F
            // decodes as MOVLR 5 and comes back as 0xBA50.
            setInstType(&rebuilt, type, c.set);
            for (int n = 0; n < 3; ++n) {
                uint16_t v = getOperand(word, c.set, n);
                if (n == 0) setOperandOne(&rebuilt, v, c.set);
                if (n == 1) setOperandTwo(&rebuilt, v, c.set);
                if (n == 2) setOperandThree(&rebuilt, v, c.set);
            }
            ASSERT_EQ(getInstType(rebuilt, c.set), type) << c.set << " 0x" << std::hex << w;
            for (int n = 0; n < 3; ++n)
                ASSERT_EQ(getOperand(rebuilt, c.set, n), getOperand(word, c.set, n)) << c.set << " 0x" << std::hex << w;
        }
    }
}

// The family variants answer exactly as the dispatchers do for their
// instruction set.
TEST(InstCodec, FamilyVariantsMatchTheDispatchers) {
    // Holds the functions of one family. The macro below fills the members by position, so its
    // list must follow this order exactly; has1 and has2, for instance, have the same signature,
    // and swapping them would compile without complaint.
    struct Variants {
        InstSet set;
        InstType (*getType)(uint16_t);
        uint16_t (*one)(uint16_t);
        uint16_t (*two)(uint16_t);
        uint16_t (*three)(uint16_t);
        void (*setType)(uint16_t*, InstType);
        int (*has1)(InstType);
        int (*has2)(InstType);
        int (*has3)(InstType);
        int (*word2)(InstType);
        int (*r1)(InstType);
        int (*r2)(InstType);
        int (*r3)(InstType);
        int (*w2r)(InstType);
        int (*w2a)(InstType);
        int (*valid)(uint16_t, int);
        int (*lookup)(const char*, InstType*, int);
    };
// S is pasted onto the end of each function name, so VARIANTS(INSTSET_Q6X, Q6X) picks up
// getInstType_Q6X, getOperandOne_Q6X and so on, while SET is the value handed to the dispatchers.
#define VARIANTS(SET, S)                                                                                       \
    Variants {                                                                                                 \
        SET, getInstType_##S, getOperandOne_##S, getOperandTwo_##S, getOperandThree_##S, setInstType_##S,      \
            hasOperandOne_##S, hasOperandTwo_##S, hasOperandThree_##S, hasWord2_##S, getOperandOneReloct_##S,  \
            getOperandTwoReloct_##S, getOperandThreeReloct_##S, getWord2Reloct_##S, getWord2Arg_##S,           \
            isOpcodeValid_##S, mnemonic2type_##S                                                               \
    }
    const Variants all[] = {VARIANTS(INSTSET_Q6X, Q6X), VARIANTS(INSTSET_Q7X, Q7X), VARIANTS(INSTSET_Q5X, Q5X),
                            VARIANTS(INSTSET_Q8X, Q8X)};
#undef VARIANTS
    for (const Variants& v : all) {
        SCOPED_TRACE(v.set);
        // All 65536 words are tried for the narrower families too, so both routes must treat the
        // surplus upper bits alike.
        for (uint32_t w = 0; w < 0x10000; ++w) {
            uint16_t word = static_cast<uint16_t>(w);
            ASSERT_EQ(v.valid(word, 1), isOpcodeValid(word, v.set, 1));
            if (!v.valid(word, 1)) continue;
            ASSERT_EQ(v.getType(word), getInstType(word, v.set));
            ASSERT_EQ(v.one(word), getOperandOne(word, v.set));
            ASSERT_EQ(v.two(word), getOperandTwo(word, v.set));
            ASSERT_EQ(v.three(word), getOperandThree(word, v.set));
        }
        for (int t = INSTTYPE_FIRST; t <= INSTTYPE_LAST; ++t) {
            InstType type = static_cast<InstType>(t), found;
            // The lookup doubles as the membership test: passing a type of another family to the
            // queries below would stop the program.
            if (!v.lookup(getInstName(type), &found, 1)) continue;
            ASSERT_EQ(found, type);
            uint16_t a = 0, b = 0;
            v.setType(&a, type);
            setInstType(&b, type, v.set);
            EXPECT_EQ(a, b);
            EXPECT_EQ(v.has1(type), hasOperandOne(type, v.set));
            EXPECT_EQ(v.has2(type), hasOperandTwo(type, v.set));
            EXPECT_EQ(v.has3(type), hasOperandThree(type, v.set));
            EXPECT_EQ(v.word2(type), hasWord2(type, v.set));
            EXPECT_EQ(v.r1(type), getOperandOneReloct(type, v.set));
            EXPECT_EQ(v.r2(type), getOperandTwoReloct(type, v.set));
            EXPECT_EQ(v.r3(type), getOperandThreeReloct(type, v.set));
            EXPECT_EQ(v.w2r(type), getWord2Reloct(type, v.set));
            EXPECT_EQ(v.w2a(type), getWord2Arg(type, v.set));
        }
    }
}

TEST(InstCodec, DecodingTable) {
    struct Case {
        InstSet set;
        uint16_t word;
        InstType type;
        uint16_t one, two, three;
    };
    // Operands that a type lacks read as 0. A trace for 0xB5AB: the top four bits 1011 select
    // BTFSC, the next three, 010, are bit number 2, bit 8 is the access bit 1 and the low byte is
    // register 0xAB. Operand numbers follow the written instruction, not the position in the word:
    // MOVPF 0x4A12 gives 0x0A before 0x12, while MOVFP 0x6A12 gives 0x12 before 0x0A from the same
    // field layout.
    const Case cases[] = {
        // Q8X
        {INSTSET_Q8X, 0xFFFF, WORD2, 0xFFF, 0, 0},
        {INSTSET_Q8X, 0x0013, RETURN, 1, 0, 0},
        {INSTSET_Q8X, 0x0011, RETFIE, 1, 0, 0},
        {INSTSET_Q8X, 0xD7FF, BRA, 2047, 0, 0},
        {INSTSET_Q8X, 0xE8C5, ADDULNK, 5, 0, 0},  // ADDFSR of FSR 3
        {INSTSET_Q8X, 0xE885, ADDFSR, 2, 5, 0},
        {INSTSET_Q8X, 0x5123, MOVF, 0x23, 0, 1},
        {INSTSET_Q8X, 0xEE1F, LFSR, 1, 0xF, 0},
        {INSTSET_Q8X, 0xC123, MOVFF, 0x123, 0, 0},
        {INSTSET_Q8X, 0xB5AB, BTFSC, 0xAB, 2, 1},
        // Q6X
        {INSTSET_Q6X, 0x0063, SLEEP, 0, 0, 0},
        {INSTSET_Q6X, 0x0062, OPTION, 0, 0, 0},
        {INSTSET_Q6X, 0x0064, CLRWDT, 0, 0, 0},
        {INSTSET_Q6X, 0x0060, NOP, 0, 0, 0},
        {INSTSET_Q6X, 0x0020, NOP, 0, 0, 0},
        {INSTSET_Q6X, 0x0065, TRIS, 5, 0, 0},
        {INSTSET_Q6X, 0xC900, COMF, 0, 0, 0},  // bits above the width are ignored
        {INSTSET_Q6X, 0x0755, ADDWF, 0x55, 0, 0},
        {INSTSET_Q6X, 0x3FFF, ADDLW, 0xFF, 0, 0},
        // Q5X
        {INSTSET_Q5X, 0x0003, SLEEP, 0, 0, 0},
        {INSTSET_Q5X, 0x0004, CLRWDT, 0, 0, 0},
        {INSTSET_Q5X, 0x0002, OPTION, 0, 0, 0},
        {INSTSET_Q5X, 0x0006, TRIS, 6, 0, 0},
        {INSTSET_Q5X, 0x0001, TRIS, 1, 0, 0},
        {INSTSET_Q5X, 0x0BFF, GOTO, 0x1FF, 0, 0},
        // Q7X
        {INSTSET_Q7X, 0xBA5F, MOVLR, 5, 0, 0},
        {INSTSET_Q7X, 0xA9FF, TABLRD, 0, 1, 0xFF},
        {INSTSET_Q7X, 0x4A12, MOVPF, 0x0A, 0x12, 0},
        {INSTSET_Q7X, 0x6A12, MOVFP, 0x12, 0x0A, 0},
        {INSTSET_Q7X, 0xFFFF, CALL, 0x1FFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " word 0x" << std::hex << c.word);
        EXPECT_EQ(getInstType(c.word, c.set), c.type);
        EXPECT_EQ(getOperandOne(c.word, c.set), c.one);
        EXPECT_EQ(getOperandTwo(c.word, c.set), c.two);
        EXPECT_EQ(getOperandThree(c.word, c.set), c.three);
    }
}

TEST(InstCodec, BuildingWords) {
    struct Case {
        InstSet set;
        InstType type;
        int one, two, three;
        uint16_t word;
    };
    // Q6X BSF shows how the fields combine: 0x1400 for the type, bit number 5 shifted left by 7
    // for 0x280, and register 3 make 0x1683. Q5X has a five-bit register field, so the bit number
    // is shifted by 5 instead: 0x500 + 0xA0 + 4 = 0x5A4. Q8X CALL keeps only the low byte 0x34 of
    // the address and puts operand two in bit 8.
    const Case cases[] = {
        {INSTSET_Q6X, BSF, 3, 5, -1, 0x1683},      // bank select bit
        {INSTSET_Q5X, BSF, 4, 5, -1, 0x05A4},
        {INSTSET_Q8X, CALL, 0x1234, 1, -1, 0xED34},  // address bits beyond 8 go to WORD2
        {INSTSET_Q6X, SLEEP, -1, -1, -1, 0x0063},
        {INSTSET_Q6X, TRIS, 5, -1, -1, 0x0060},    // decodes as NOP: no operand to set
        {INSTSET_Q5X, TRIS, 5, -1, -1, 0x0000},
        {INSTSET_Q6X, MOVWF, 0x1FF, -1, -1, 0x00FF},  // values are cut to the field
        {INSTSET_Q5X, GOTO, 0x3FF, -1, -1, 0x0BFF},
        {INSTSET_Q7X, MOVLB, 0x13, -1, -1, 0xB803},
        {INSTSET_Q5X, MOVWF, 1, 7, -1, 0x0021},    // no operand two: unchanged
        {INSTSET_Q8X, MOVFF, 0x123, 0x456, -1, 0xC123},
        {INSTSET_Q8X, ADDFSR, 3, 7, -1, 0xE8C0},   // becomes ADDULNK, which has no operand two
        {INSTSET_Q8X, RETLW, 0x1AB, -1, -1, 0x0CAB},
        {INSTSET_Q6X, RETLW, -1, -1, -1, 0x3400},
        {INSTSET_Q5X, RETLW, -1, -1, -1, 0x0800},
        {INSTSET_Q7X, TABLWT, 1, 1, 0x42, 0xAF42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " " << getInstName(c.type));
        EXPECT_EQ(build(c.set, c.type, c.one, c.two, c.three), c.word);
    }
}

TEST(InstCodec, SettersKeepOtherBits) {
    uint16_t w = 0x5123;  // MOVF 0x23 with the access bit
    // Changing the type replaces only its fixed bits. MOVF and ADDWF both use the low ten bits for
    // operands, so 0x123 survives: 0x2400 + 0x123 = 0x2523.
    setInstType(&w, ADDWF, INSTSET_Q8X);
    EXPECT_EQ(w, 0x2523);

    w = 0xC900;  // Q6X COMF with bits 14-15 set
    setInstType(&w, ADDWF, INSTSET_Q6X);
    EXPECT_EQ(w, 0xC700);

    w = 0xBA5F;  // MOVLR keeps its free bits 3-0
    // The value 0x1C is cut to four bits, 0xC, and written to bits 7-4; the F below it is left
    // alone.
    setOperandOne(&w, 0x1C, INSTSET_Q7X);
    EXPECT_EQ(w, 0xBACF);

    w = 0xF123;  // Q5X: bits 12-15 ignored and kept
    EXPECT_EQ(getInstType(w, INSTSET_Q5X), IORWF);
    // Only the five register bits change. Bit 5, the destination bit, remains set, so the low part
    // 0x123 becomes 0x13F.
    setOperandOne(&w, 0x1F, INSTSET_Q5X);
    EXPECT_EQ(w, 0xF13F);
}

TEST(InstCodec, OperandFlagsSecondWordsAndRelocations) {
    // A relocation of -1 means that there is none. word2Arg is the one-based number of the operand
    // whose bits continue in the second word: 1 for CALL and GOTO, 2 for MOVFF and LFSR. For types
    // without a second word it is not uniform: RCALL, TRAP and TRET give 0 and the others here -1,
    // so hasWord2 is the query that tells whether a second word exists.
    struct Case {
        InstSet set;
        InstType type;
        int has1, has2, has3, word2, r1, r2, r3, word2Reloct, word2Arg;
    };
    const Case cases[] = {
        {INSTSET_Q8X, MOVFF, 1, 1, 0, 1, RELOCT_FF1, -1, -1, RELOCT_FF2, 2},
        {INSTSET_Q8X, MOVSF, 1, 1, 0, 1, -1, -1, -1, RELOCT_FF2, 2},
        {INSTSET_Q8X, MOVSS, 1, 1, 0, 1, -1, -1, -1, -1, 2},
        {INSTSET_Q8X, LFSR, 1, 1, 0, 1, -1, RELOCT_LFSR1, -1, RELOCT_LFSR2, 2},
        {INSTSET_Q8X, CALL, 1, 1, 0, 1, RELOCT_CALL, -1, -1, RELOCT_CALL2, 1},
        {INSTSET_Q8X, GOTO, 1, 0, 0, 1, RELOCT_GOTO, -1, -1, RELOCT_CALL2, 1},
        {INSTSET_Q8X, RCALL, 1, 0, 0, 0, RELOCT_BRA, -1, -1, -1, 0},
        {INSTSET_Q8X, TRAP, 0, 0, 0, 0, -1, -1, -1, -1, 0},
        {INSTSET_Q8X, TRET, 0, 0, 0, 0, -1, -1, -1, -1, 0},
        {INSTSET_Q8X, WORD2, 1, 0, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q8X, BZ, 1, 0, 0, 0, RELOCT_CONDBRA, -1, -1, -1, -1},
        {INSTSET_Q8X, MOVLB, 1, 0, 0, 0, RELOCT_MOVLB, -1, -1, -1, -1},
        {INSTSET_Q8X, PUSHL, 1, 0, 0, 0, RELOCT_LOW, -1, -1, -1, -1},
        {INSTSET_Q8X, BSF, 1, 1, 1, 0, RELOCT_F, -1, -1, -1, -1},
        {INSTSET_Q8X, ADDFSR, 1, 1, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q8X, NOP, 0, 0, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q7X, ADDLW, 1, 0, 0, 0, RELOCT_F, -1, -1, -1, -1},
        {INSTSET_Q7X, MOVLW, 1, 0, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q7X, TABLRD, 1, 1, 1, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q6X, MOVWF, 1, 0, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q6X, CALL, 1, 0, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q5X, MOVWF, 1, 0, 0, 0, -1, -1, -1, -1, -1},
        {INSTSET_Q5X, BCF, 1, 1, 0, 0, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " " << getInstName(c.type));
        EXPECT_EQ(hasOperandOne(c.type, c.set), c.has1);
        EXPECT_EQ(hasOperandTwo(c.type, c.set), c.has2);
        EXPECT_EQ(hasOperandThree(c.type, c.set), c.has3);
        // The index of hasOperand and getOperandReloct starts at 0, so 1 asks for operand two. It
        // must not be mixed up with the one-based number that getWord2Arg returns.
        EXPECT_EQ(hasOperand(c.type, c.set, 1), c.has2);
        EXPECT_EQ(hasWord2(c.type, c.set), c.word2);
        EXPECT_EQ(getOperandOneReloct(c.type, c.set), c.r1);
        EXPECT_EQ(getOperandTwoReloct(c.type, c.set), c.r2);
        EXPECT_EQ(getOperandThreeReloct(c.type, c.set), c.r3);
        EXPECT_EQ(getOperandReloct(c.type, c.set, 0), c.r1);
        EXPECT_EQ(getWord2Reloct(c.type, c.set), c.word2Reloct);
        EXPECT_EQ(getWord2Arg(c.type, c.set), c.word2Arg);
    }
    // MOVFF's destination lives in the second word only.
    uint16_t w = 0xC123;
    EXPECT_EQ(getOperandTwo(w, INSTSET_Q8X), 0);
    setOperandTwo(&w, 0x456, INSTSET_Q8X);
    EXPECT_EQ(w, 0xC123);
}

TEST(InstCodec, OnlyTheSixTwoWordTypesHaveASecondWord) {
    int twoWord = 0;
    for (int t = INSTTYPE_FIRST; t <= INSTTYPE_LAST; ++t) {
        InstType type = static_cast<InstType>(t);
        InstType found;
        for (InstSet set : {INSTSET_Q6X, INSTSET_Q7X, INSTSET_Q5X}) {
            if (!mnemonic2type(getInstName(type), &found, set, 1)) continue;
            EXPECT_EQ(hasWord2(type, set), 0);
            EXPECT_EQ(getWord2Arg(type, set), -1);
            EXPECT_EQ(getWord2Reloct(type, set), -1);
            // ADDLW on Q7X is the one type outside Q8X with a relocatable operand one; the other
            // types of these three families must answer -1.
            if (set != INSTSET_Q7X || type != ADDLW) {
                EXPECT_EQ(getOperandOneReloct(type, set), -1) << getInstName(type);
            }
        }
        // The sum relies on hasWord2 answering exactly 1. The six are the types marked so in the
        // table above: MOVFF, MOVSF, MOVSS, LFSR, CALL and GOTO.
        if (mnemonic2type(getInstName(type), &found, INSTSET_Q8X, 1)) twoWord += hasWord2(type, INSTSET_Q8X);
    }
    EXPECT_EQ(twoWord, 6);
}

TEST(InstValidity, CountsOverEveryWord) {
    struct Case {
        InstSet set;
        int extended;
        int valid;
    };
    // Words below the family's width that decode to something, such as 16013 of 16384 on Q6X and
    // 4049 of 4096 on Q5X. Extended mode adds 65114 - 64089 = 1025 words on Q8X: the 1024 from
    // 0xE800 to 0xEBFF and the single word 0x0014.
    const Case cases[] = {{INSTSET_Q6X, 0, 16013}, {INSTSET_Q5X, 0, 4049}, {INSTSET_Q7X, 0, 63496},
                          {INSTSET_Q8X, 1, 65114}, {INSTSET_Q8X, 0, 64089}};
    for (const Case& c : cases) {
        uint32_t width = c.set == INSTSET_Q6X ? 0x4000 : c.set == INSTSET_Q5X ? 0x1000 : 0x10000;
        int valid = 0;
        for (uint32_t w = 0; w < 0x10000; ++w) {
            int v = isOpcodeValid(static_cast<uint16_t>(w), c.set, c.extended);
            if (w < width) valid += v;
            // The bits above a family's width play no part.
            if (w >= width) {
                // The widths are powers of two, so the remainder strips the upper bits: Q6X 0x4755
                // must answer as 0x0755 does.
                ASSERT_EQ(v, isOpcodeValid(static_cast<uint16_t>(w % width), c.set, c.extended)) << w;
            }
        }
        EXPECT_EQ(valid, c.valid) << "set " << c.set << " extended " << c.extended;
    }
}

TEST(InstValidity, EdgeWords) {
    struct Case {
        InstSet set;
        uint16_t word;
        int extended;
        int valid;
    };
    // Neighbouring words show where validity changes: on Q5X 0x000F is valid and 0x0010 is not; on
    // Q8X without extended mode 0xEBFF is refused and 0xEC00 accepted. Q6X 0xFFFF passes because
    // only its low 14 bits, 0x3FFF, are looked at.
    const Case cases[] = {
        {INSTSET_Q6X, 0x3FFF, 0, 1}, {INSTSET_Q6X, 0xFFFF, 0, 1}, {INSTSET_Q6X, 0x0070, 0, 0},
        {INSTSET_Q6X, 0x3B00, 0, 0}, {INSTSET_Q5X, 0x0001, 0, 1}, {INSTSET_Q5X, 0x000F, 0, 1},
        {INSTSET_Q5X, 0x0010, 0, 0}, {INSTSET_Q8X, 0x0014, 1, 1}, {INSTSET_Q8X, 0x0014, 0, 0},
        {INSTSET_Q8X, 0xEE40, 1, 0}, {INSTSET_Q8X, 0x0002, 1, 0}, {INSTSET_Q8X, 0xEBFF, 0, 0},
        {INSTSET_Q8X, 0xEC00, 0, 1}, {INSTSET_Q7X, 0x0006, 0, 0}, {INSTSET_Q7X, 0xBD00, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOpcodeValid(c.word, c.set, c.extended), c.valid)
            << "set " << c.set << " word 0x" << std::hex << c.word << " extended " << c.extended;
}

// The indexed literal-offset form: every file-register row (register,
// destination or bit, access bit) with the access bit clear and the register
// below the bound, and nothing that only looks alike.
TEST(InstCodec, IndexedLiteralOffsetForms) {
    struct Case {
        uint16_t word;
        int indexed;
    };
    // 0x265F is ADDWF with bit 8 clear and register 0x5F, so it qualifies; 0x2460 has register
    // 0x60, one past the last; 0x2505 has bit 8 set. 0x0E05 also has bit 8 clear and a small low
    // byte, and is refused only because MOVLW has no file register.
    const Case cases[] = {
        {0x2405, 1}, {0x265F, 1}, {0x2460, 0}, {0x2505, 0},  // ADDWF [5],W / [0x5f],F / 0x60 / banked
        {0x6A00, 1}, {0x6A5F, 1}, {0x6A60, 0}, {0x6B00, 0},  // CLRF
        {0x0205, 1}, {0x6E5F, 1}, {0x6EF5, 0},               // MULWF, MOVWF; MOVWF TABLAT
        {0x8E12, 1}, {0xBE5F, 1}, {0xB160, 0}, {0x9F12, 0},  // BSF, BTFSC, BTFSC 0x60, banked BCF
        {0xEC05, 0}, {0xED05, 0},                            // CALL: its bit 8 is the fast bit
        {0x0E05, 0}, {0x0105, 0}, {0x0C05, 0}, {0xEA05, 0},  // MOVLW, MOVLB, RETLW, PUSHL
        {0xC005, 0}, {0xF005, 0}, {0xEB05, 0}, {0xE805, 0},  // MOVFF, WORD2, MOVSF, ADDFSR
        {0xE005, 0}, {0xD005, 0}, {0x0012, 0}, {0x0002, 0},  // BZ, BRA, RETURN, no instruction
    };
    for (const Case& c : cases)
        EXPECT_EQ(isIndexedLiteralOffset(c.word), c.indexed) << "word 0x" << std::hex << c.word;
    // 21 byte rows with two destinations, 9 register rows and 5 bit rows with
    // eight bits, each with the registers below the bound.
    int indexed = 0;
    for (uint32_t w = 0; w < 0x10000; ++w) indexed += isIndexedLiteralOffset(static_cast<uint16_t>(w));
    // That is 42 + 9 + 40 = 91 forms. The cases above place the bound at 0x60, or 96 registers,
    // which makes 91 * 96 = 8736 words.
    EXPECT_EQ(indexed, (21 * 2 + 9 + 5 * 8) * Q8X_INDEXED_OFFSET_END);
}

TEST(InstDisasm, Texts) {
    struct Case {
        InstSet set;
        uint32_t address;
        uint16_t word, next;
        // With this flag an indexed literal offset is printed in brackets and the access bit is
        // left out: 0x2400 reads [0x0],0x0 instead of 0x0,0x0,0x0.
        int extended;
        const char* mnemonic;
        const char* operands;
        int count;
    };
    // Q8X branch targets are the address plus 2 plus twice the signed offset. BNN 0xE7AA at 0x100
    // has offset 0xAA = -86, giving 0x102 - 172 = 0x56. BRA 0xD555 has the 11-bit offset -683,
    // giving 0x102 - 1366 = -1108, printed as the 32-bit 0xfffffbac. CALL doubles a word address
    // built from both words: 0xEC00 with 0xF123 is 0x12300, printed as 0x24600.
    const Case cases[] = {
        {INSTSET_Q6X, 0, 0x0755, 0, 0, "ADDWF", "0x55,0x0", 1},
        {INSTSET_Q7X, 0, 0xAAAA, 0, 0, "TABLRD", "0x1,0x0,0xaa", 1},
        {INSTSET_Q5X, 0, 0x0003, 0, 0, "SLEEP", "", 1},
        {INSTSET_Q7X, 0x500, 0xC123, 0, 0, "GOTO", "0x123", 1},  // address field as is
        {INSTSET_Q8X, 0x100, 0xE7AA, 0, 0, "BNN", "0x56", 1},
        {INSTSET_Q8X, 0x100, 0xEC00, 0xF123, 1, "CALL", "0x24600,0x0", 2},
        {INSTSET_Q8X, 0x100, 0xEC00, 0x1234, 0, "CALL", "???,0x0", 1},
        {INSTSET_Q8X, 0x100, 0x2400, 0, 0, "ADDWF", "0x0,0x0,0x0", 1},
        {INSTSET_Q8X, 0x100, 0x2400, 0, 1, "ADDWF", "[0x0],0x0", 1},
        {INSTSET_Q8X, 0x100, 0x6A60, 0, 1, "CLRF", "0x60,0x0", 1},
        {INSTSET_Q8X, 0x100, 0x6A5F, 0, 1, "CLRF", "[0x5f]", 1},
        {INSTSET_Q8X, 0x100, 0x6B5F, 0, 1, "CLRF", "0x5f,0x1", 1},
        {INSTSET_Q8X, 0x100, 0x8A12, 0, 1, "BSF", "[0x12],0x5", 1},
        {INSTSET_Q8X, 0x100, 0xD7FF, 0, 0, "BRA", "0x100", 1},
        {INSTSET_Q8X, 0x100, 0xD2AA, 0, 0, "BRA", "0x656", 1},
        {INSTSET_Q8X, 0x100, 0xD555, 0, 0, "BRA", "0xfffffbac", 1},
        {INSTSET_Q8X, 0x0, 0xE080, 0, 0, "BZ", "0xffffff02", 1},
        {INSTSET_Q8X, 0x0, 0xEF12, 0xF000, 0, "GOTO", "0x24", 2},
        {INSTSET_Q8X, 0x0, 0xEF12, 0xEFFF, 0, "GOTO", "???", 1},
        {INSTSET_Q8X, 0x0, 0xEE1F, 0xF1FF, 0, "LFSR", "0x1,0xfff", 2},
        {INSTSET_Q8X, 0x0, 0xEE1F, 0x0000, 0, "LFSR", "0x1,???", 1},
        {INSTSET_Q8X, 0x0, 0xC123, 0xF456, 0, "MOVFF", "0x123,0x456", 2},
        {INSTSET_Q8X, 0x0, 0xEB05, 0xF456, 1, "MOVSF", "[0x5],0x456", 2},
        {INSTSET_Q8X, 0x0, 0xEB85, 0xFFFF, 1, "MOVSS", "[0x5],[0x7f]", 2},
        {INSTSET_Q8X, 0x0, 0xE8C5, 0, 1, "ADDULNK", "0x5", 1},
        {INSTSET_Q8X, 0x0, 0xE945, 0, 1, "SUBFSR", "0x1,0x5", 1},
        {INSTSET_Q8X, 0x0, 0x0013, 0, 0, "RETURN", "0x1", 1},
        {INSTSET_Q8X, 0x0, 0xF00A, 0, 0, "WORD2", "0xa", 1},
        {INSTSET_Q8X, 0x0, 0x0009, 0, 0, "TBLRDPOSTINC", "", 1},
        {INSTSET_Q8X, 0x0, 0x0000, 0, 0, "NOP", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " word 0x" << std::hex << c.word);
        uint8_t count = 0;
        const char* text = disasm(c.address, c.word, c.next, &count, c.set, c.extended);
        EXPECT_EQ(std::string(text), pad(c.mnemonic) + c.operands);
        EXPECT_EQ(count, c.count);
    }
}

TEST(InstDisasm, EveryValidWordDisassemblesWithinTheBuffer) {
    for (InstSet set : {INSTSET_Q6X, INSTSET_Q7X, INSTSET_Q5X, INSTSET_Q8X}) {
        for (uint32_t w = 0; w < 0x10000; ++w) {
            if (!isOpcodeValid(static_cast<uint16_t>(w), set, 1)) continue;
            uint8_t count = 0;
            const char* text = disasm(0x1FFFFE, static_cast<uint16_t>(w), 0xFFFF, &count, set, 1);
            ASSERT_LT(std::strlen(text), 80u);
            ASSERT_TRUE(count == 1 || count == 2);
            ASSERT_EQ(std::string(text).substr(0, std::strlen(getInstName(getInstType(static_cast<uint16_t>(w), set)))),
                      getInstName(getInstType(static_cast<uint16_t>(w), set)));
        }
    }
}

TEST(InstMnemonics, Lookup) {
    InstType t = static_cast<InstType>(0);
    EXPECT_EQ(mnemonic2type("nop", &t, INSTSET_Q8X, 0), 1);
    EXPECT_EQ(t, NOP);
    t = static_cast<InstType>(0);
    EXPECT_EQ(mnemonic2type("Nop", &t, INSTSET_Q5X, 0), 1);
    EXPECT_EQ(t, NOP);

    // Matching ignores case but nothing else: blanks are not trimmed, and neither a shorter text
    // (NO) nor a longer one (NOPX) matches. BANKSEL and PAGESEL have names in getInstName, yet the
    // lookup refuses them.
    const char* refused[] = {" NOP", "NOP ", "", "BANKSEL", "PAGESEL", "NOPX", "NO"};
    for (const char* text : refused) {
        // Set to a known type before each lookup to prove that a refusal leaves the caller's
        // variable untouched.
        InstType keep = CALL;
        EXPECT_EQ(mnemonic2type(text, &keep, INSTSET_Q8X, 1), 0) << "'" << text << "'";
        EXPECT_EQ(keep, CALL);
    }
    InstType keep = CALL;
    EXPECT_EQ(mnemonic2type("CALLW", &keep, INSTSET_Q8X, 0), 0);
    EXPECT_EQ(keep, CALL);
    EXPECT_EQ(mnemonic2type("callw", &keep, INSTSET_Q8X, 1), 1);
    EXPECT_EQ(keep, CALLW);
    EXPECT_EQ(mnemonic2type("WORD2", &keep, INSTSET_Q6X, 1), 0);
    EXPECT_EQ(mnemonic2type("addlw", &keep, INSTSET_Q5X, 1), 0);
    EXPECT_EQ(mnemonic2type("tblrdpostinc", &keep, INSTSET_Q8X, 0), 1);
    EXPECT_EQ(keep, TBLRDPOSTINC);
}

TEST(InstCodecDeathTest, WrongArgumentsStop) {
    // Matches the message an assertion prints to stderr before it aborts. Each EXPECT_DEATH
    // statement runs in a child process, so the test goes on after the stop and w is still 0 here.
    const char* where = "Assertion failed: .*, file .*mginst.*, line [0-9]+";
    uint16_t w = 0;
    EXPECT_DEATH(getInstName(static_cast<InstType>(0)), where);
    EXPECT_DEATH(getInstName(static_cast<InstType>(107)), where);
    for (InstSet set : {INSTSET_Q6X, INSTSET_Q7X, INSTSET_Q5X, INSTSET_Q8X}) {
        SCOPED_TRACE(set);
        EXPECT_DEATH(hasOperandOne(BANKSEL, set), where);
        EXPECT_DEATH(setInstType(&w, PAGESEL, set), where);
        EXPECT_DEATH(hasWord2(static_cast<InstType>(0), set), where);
        EXPECT_DEATH(getWord2Arg(static_cast<InstType>(200), set), where);
    }
    // Real types in the wrong family stop as well, so a type must be paired with the instruction
    // set it belongs to.
    EXPECT_DEATH(hasOperandOne(ADDLW, INSTSET_Q5X), where);
    EXPECT_DEATH(hasOperandOne(MOVF, INSTSET_Q7X), where);
    EXPECT_DEATH(getOperandOneReloct(LCALL, INSTSET_Q8X), where);
    // These words decode to no instruction. Where isOpcodeValid answers 0, decoding stops, so the
    // caller must ask first.
    EXPECT_DEATH(getInstType(0x0002, INSTSET_Q8X), where);
    EXPECT_DEATH(getInstType(0xEE40, INSTSET_Q8X), where);
    EXPECT_DEATH(getInstType(0x0006, INSTSET_Q7X), where);
    EXPECT_DEATH(getInstType(0xBD00, INSTSET_Q7X), where);
    EXPECT_DEATH(getInstType(0x0070, INSTSET_Q6X), where);
    EXPECT_DEATH(getInstType(0x0010, INSTSET_Q5X), where);
    EXPECT_DEATH(getOperandOne(0x0002, INSTSET_Q8X), where);
    EXPECT_DEATH(getInstType(0, 0), where);
    EXPECT_DEATH(getInstType(0, 5), where);
    // An unknown instruction set stops even the validity query, which otherwise answers 0 for what
    // it refuses.
    EXPECT_DEATH(isOpcodeValid(0, 0, 1), where);
    InstType t;
    EXPECT_DEATH(mnemonic2type("NOP", &t, 5, 1), where);
    uint8_t count;
    EXPECT_DEATH(disasm(0, 0, 0, &count, 0, 0), where);
    EXPECT_DEATH(disasm(0, 0x0002, 0, &count, INSTSET_Q8X, 1), where);
    // Operand indices run from 0 to 2; 3 and -1 are refused even for a type without operands such
    // as NOP.
    EXPECT_DEATH(getOperand(0, INSTSET_Q8X, 3), where);
    EXPECT_DEATH(hasOperand(NOP, INSTSET_Q8X, -1), where);
    EXPECT_DEATH(getOperandReloct(NOP, INSTSET_Q8X, 3), where);
}

}  // namespace
