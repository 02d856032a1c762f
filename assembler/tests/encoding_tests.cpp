// Every mnemonic of every family, assembled by the real program, against the
// shared instruction codec: the word it builds from the same operands and the
// disassembly that the converters show.
#include "assembly_fixture.h"

#include <set>

#include "LanguageToolShared/mginst.h"
#include "tables.h"

namespace placing_test {
namespace {

using harlune::OperandClass;

// Operand text written for a class, and the operand values the codec holds
// for it (word 1, then the second word's value when there is one).
struct Form {
    // Written after the mnemonic with one space between them; an empty text adds neither the space
    // nor an operand.
    std::string text;
    std::vector<uint16_t> values;
    // -1 marks a one-word instruction. Zero is a real second-word value, as for CALL and GOTO on
    // Q8X, so code that reads this must test for >= 0 and not for non-zero.
    int second = -1;
};

// Text and values differ wherever the assembler scales or splits an operand. A class without a
// case falls through to the default and is assembled with no operand at all, so a new class that
// takes operands needs its own line here.
Form formOf(OperandClass c, int family) {
    using namespace harlune;
    bool q8x = family == FamilyQ8X;
    switch (c) {
    case OpLiteral: return {"0x2A", {0x2A}};
    case OpFile: case OpFileHash: case OpMoveFW: return {"0x15", {0x15}};
    case OpTris: return {"6", {6}};
    case OpFileDest: return {"0x15,0", {0x15, 0}};
    case OpFileBit: return {"0x15,3", {0x15, 3}};
    // On Q8X the target is written as a byte address but encoded as a word address: 0x2A / 2 =
    // 0x15. The part that does not fit in the first word goes to the second and is 0 here. The
    // other families encode 0x2A as written.
    case OpCall: return q8x ? Form{"0x2A,1", {0x15, 1}, 0} : Form{"0x2A", {0x2A}};
    case OpGoto: return q8x ? Form{"0x2A", {0x15}, 0} : Form{"0x2A", {0x2A}};
    case OpCallGoto: case OpLongCall: return {"0x2A", {0x2A}};
    case OpMoveFP: return {"0x15,3", {0x15, 3}};
    case OpMovePF: return {"3,0x15", {3, 0x15}};
    case OpBankLow: case OpBankHigh: return {"5", {5}};
    case OpTableReadWrite: return {"0,1,0x15", {0, 1, 0x15}};
    case OpTableLatch: return {"1,0x15", {1, 0x15}};
    // The access operand is 1 in these forms because Q8X is assembled in extended mode here, where
    // a low address with access 0 is refused (see CLRF 0x40,0 in ExtendedModeIndexedForms).
    case OpFileDestAccess: return {"0x15,0,1", {0x15, 0, 1}};
    case OpFileAccess: return {"0x15,1", {0x15, 1}};
    case OpFileBitAccess: return {"0x15,3,1", {0x15, 3, 1}};
    // The offset counts words from the following instruction: the target is 6 bytes ahead, the
    // next instruction 2 bytes ahead, and (6 - 2) / 2 = 2.
    case OpCondBranch: case OpRelBranch: return {"$+6", {2}};
    case OpFastReturn: return {"1", {1}};
    case OpMoveFF: return {"0x15,0x123", {0x15}, 0x123};
    // The codec treats the pointer mode as part of the instruction type, not as an operand, so
    // there is no value to compare.
    case OpTablePointer: return {"*+", {}};
    // The 12-bit address is split over both words: 0x123 puts its top digit 1 in the first word,
    // beside the register number 1, and 0x23 in the second.
    case OpLfsr: return {"1,0x123", {1, 1}, 0x23};
    case OpFsrArith: return {"1,5", {1, 5}};
    case OpUlnkArith: return {"5", {5}};
    case OpMoveSF: return {"[5],0x15", {5}, 0x15};
    case OpMoveSS: return {"[5],[6]", {5}, 6};
    default: return {"", {}};
    }
}

struct FamilyCase {
    int family;
    const char* device;
    InstSet set;
    // Bits in a program word, used to mask the word the codec builds before it is compared.
    int width;
    // Listed in table order with a space after each name, because the test compares it with a
    // string it collects in that way.
    const char* unknownToCodec;  // mnemonics the shared codec has no type for
};

// The map is ordered by address, so bytes are joined in pairs, low byte first: 0x2A then 0x28
// gives 0x282A. Addresses themselves are ignored, so a gap in the image closes up, and a lone last
// byte is dropped.
std::vector<uint16_t> wordsOf(const std::map<uint32_t, uint8_t>& image) {
    std::vector<uint16_t> words;
    for (auto it = image.begin(); it != image.end(); ++it) {
        uint16_t low = it->second;
        if (++it == image.end()) break;
        words.push_back(static_cast<uint16_t>(low | (it->second << 8)));
    }
    return words;
}

TEST_F(Assembly, EveryInstructionMatchesTheCodec) {
    using namespace harlune;
    const FamilyCase families[] = {
        {FamilyQ5X, "Q5X", INSTSET_Q5X, 12, ""},
        {FamilyQ6X, "Q6X", INSTSET_Q6X, 14, ""},
        {FamilyQ7XB, "Q7X", INSTSET_Q7X, 16, "HALT "},
        {FamilyQ8X, "Q8X", INSTSET_Q8X, 16, "EMULDIS EMULEN "},
    };
    for (const FamilyCase& f : families) {
        SCOPED_TRACE(f.device);
        struct Expected {
            std::string line;
            InstType type;
            Form form;
        };
        // Kept in source order, so that the words of the image can later be matched to the lines
        // by walking both together.
        std::vector<Expected> expected;
        std::string source, unknown;
        for (const InstructionEntry& e : InstructionTable(f.family)) {
            if (e.mnemonic.empty() || e.opcode == 0xFFFFFFFF) continue;
            // Section-relative forms exist only in object files; the codec has
            // no type for the indexed-move instruction.
            if (e.operandClass == OpScnStartLfsr || e.operandClass == OpScnEndLfsr || e.operandClass == OpMoveFX) continue;
            InstType type{};
            // The mnemonic alone does not settle the type of a table read or write. formOf writes
            // *+ for this class, so the post-increment types are the ones that must come back.
            if (e.operandClass == OpTablePointer) {
                type = e.mnemonic == "TBLRD" ? TBLRDPOSTINC : TBLWTPOSTINC;
            } else if (mnemonic2type(e.mnemonic.c_str(), &type, f.set, 1) != 1) {
                // Such a mnemonic is left out of the source and only noted. The comparison after
                // the loop then fails both when the codec loses a mnemonic and when it gains one
                // that the family's list still names.
                unknown += e.mnemonic + " ";
                continue;
            }
            Form form = formOf(e.operandClass, f.family);
            // The leading tab keeps the mnemonic out of the label column. The code that cuts the
            // mnemonic out again counts on exactly this one character.
            std::string line = "\t" + e.mnemonic + (form.text.empty() ? "" : " " + form.text);
            source += line + "\n";
            expected.push_back({line, type, form});
        }
        write("i.asm", source + "\tEND\n");
        std::vector<std::string> args = {std::string("/p") + f.device, "i.asm"};
        // Part of the Q8X table, such as ADDFSR, is recognised only in extended mode, so without
        // this switch those lines would not assemble.
        if (f.family == FamilyQ8X) args.insert(args.begin(), "/y+");
        ASSERT_EQ(assemble(args), 0) << read("i.ERR");
        std::vector<uint16_t> words = wordsOf(hexImage("i.HEX"));
        size_t at = 0;
        for (const Expected& x : expected) {
            SCOPED_TRACE(x.line);
            ASSERT_LT(at, words.size());
            EXPECT_EQ(getInstType(words[at], f.set), x.type);
            // Turns false when the codec has no place for one of the operands. The word cannot be
            // rebuilt then, but its type and disassembly are still checked.
            bool codecHoldsAll = true;
            for (size_t k = 0; k < x.form.values.size(); ++k) {
                if (hasOperand(x.type, f.set, static_cast<int>(k))) {
                    EXPECT_EQ(getOperand(words[at], f.set, static_cast<int>(k)), x.form.values[k]) << k;
                } else {
                    codecHoldsAll = false;
                }
            }
            // Words whose fixed bits the codec spells otherwise (it reads them
            // back as the same instruction, checked above).
            static const std::set<std::string> codecSpellsOtherwise = {"Q5X TRIS", "Q6X TRIS", "Q6X CLRW"};
            // Skips the tab. The position of the space counts that tab too, hence the - 1: in
            // "\tMOVLW 0x2A" the space is at 6 and the mnemonic is 5 long. Without operands the
            // rest of the line is taken.
            std::string mnemonic = x.line.substr(1, x.line.find(' ') == std::string::npos ? std::string::npos : x.line.find(' ') - 1);
            if (codecSpellsOtherwise.count(std::string(f.device) + " " + mnemonic) != 0) codecHoldsAll = false;
            if (codecHoldsAll) {
                // The word the codec builds from the same type and operands.
                uint16_t want = 0;
                setInstType(&want, x.type, f.set);
                for (size_t k = 0; k < x.form.values.size(); ++k) {
                    if (k == 0) setOperandOne(&want, x.form.values[k], f.set);
                    if (k == 1) setOperandTwo(&want, x.form.values[k], f.set);
                    if (k == 2) setOperandThree(&want, x.form.values[k], f.set);
                }
                // Clears the bits above the program word: a width of 12 gives the mask 0x0FFF, and
                // 16 gives 0xFFFF.
                want &= static_cast<uint16_t>((1u << f.width) - 1);
                EXPECT_EQ(words[at], want);
            }
            // The last instruction of the image has no follower, so the disassembler is handed 0
            // instead of a read past the end.
            uint16_t next = at + 1 < words.size() ? words[at + 1] : 0;
            uint8_t count = 0;
            // The index counts words, while the disassembler is given a byte address, hence the
            // factor 2.
            std::string text = disasm(static_cast<uint32_t>(at * 2), words[at], next, &count, f.set, 1);
            EXPECT_EQ(text.substr(0, text.find(' ')), getInstName(x.type));
            EXPECT_EQ(count, x.form.second >= 0 ? 2 : 1);
            if (x.form.second >= 0) {
                uint16_t second = 0;
                // The second word is built as an instruction of its own type, WORD2, with the
                // remaining operand part as its first operand.
                setInstType(&second, WORD2, f.set);
                setOperandOne(&second, static_cast<uint16_t>(x.form.second), f.set);
                EXPECT_EQ(next, second);
            }
            at += x.form.second >= 0 ? 2 : 1;
        }
        // Fails if the program emitted more words than the source lines account for.
        EXPECT_EQ(at, words.size());
        EXPECT_EQ(unknown, f.unknownToCodec);
    }
}

TEST_F(Assembly, SpecialMnemonicsExpandToTheirWords) {
    struct Case {
        const char* line;
        std::vector<uint16_t> q5x, q6x;
    };
    // The expansions build on each other: BZ is the word of SKPNZ followed by the word of B. LGOTO
    // ends in the same jump as B after two preparing words. On Q5X that jump keeps nine address
    // bits, so 0x345 leaves 0x145 and gives 0x0A00 + 0x145 = 0x0B45; on Q6X it is 0x2800 + 0x345 =
    // 0x2B45.
    const std::vector<Case> cases = {
        {"ADDCF 0x15,1", {0x0603, 0x02B5}, {0x1803, 0x0A95}},
        {"SUBDCF 0x15,0", {0x0623, 0x00D5}, {0x1883, 0x0315}},
        {"BZ 0x2A", {0x0643, 0x0A2A}, {0x1903, 0x282A}},
        {"B 0x2A", {0x0A2A}, {0x282A}},
        {"SKPNZ", {0x0643}, {0x1903}},
        {"SETC", {0x0503}, {0x1403}},
        {"CLRDC", {0x0423}, {0x1083}},
        {"MOVFW 0x15", {0x0215}, {0x0815}},
        {"NEGF 0x15,1", {0x0275, 0x02B5}, {0x0995, 0x0A95}},
        {"LGOTO 0x345", {0x05A3, 0x04C3, 0x0B45}, {0x118A, 0x120A, 0x2B45}},
    };
    for (int family = 0; family < 2; ++family) {
        std::string source;
        std::vector<uint16_t> want;
        for (const Case& c : cases) {
            source += std::string("\t") + c.line + "\n";
            const auto& words = family == 0 ? c.q5x : c.q6x;
            want.insert(want.end(), words.begin(), words.end());
        }
        write("s.asm", source + "\tEND\n");
        ASSERT_EQ(assemble({family == 0 ? "/pQ5X" : "/pQ6X", "s.asm"}), 0) << read("s.ERR");
        EXPECT_EQ(wordsOf(hexImage("s.HEX")), want) << family;
    }
    // RETURN exists on the 12-bit core only as RETLW 0, with a warning.
    write("r.asm", "\tRETURN\n\tEND\n");
    // A warning alone leaves the exit status at 0 and the hex file is still written.
    ASSERT_EQ(assemble({"/pQ5X", "r.asm"}), 0);
    EXPECT_EQ(wordsOf(hexImage("r.HEX")), std::vector<uint16_t>{0x0800});
    EXPECT_NE(read("r.ERR").find("Warning[227]"), std::string::npos);
}

struct WordCase {
    const char* device;
    const char* line;
    std::vector<uint16_t> words;
    // Searched for anywhere in the error file. An empty string means that no report is demanded,
    // not that none may appear.
    const char* report;  // a diagnostic that must appear, or ""
};

TEST_F(Assembly, OperandRulesOfTheFamilies) {
    // Operands that are too large are cut to their field. MOVF 5,2 keeps the low bit of 2 and so
    // has destination 0; D'300' is 0x12C and leaves 0x2C; D'40' is 0x28 and leaves 8 in five bits.
    // The three CLRF lines show the choice of access bit when none is written: 0x20 and 0xF80 are
    // reached with it clear, 0x120 needs it set.
    const WordCase cases[] = {
        {"Q6X", "MOVF 5,2", {0x0805}, "Warning[202]"},
        {"Q6X", "BSF 0xA3,5", {0x16A3}, "Message[302]"},
        {"Q5X", "TRIS 4", {0x0004}, "Error[126]"},
        {"Q5X", "CALL 0x1F0", {0x09F0}, "Error[120]"},
        {"Q5X", "GOTO 0x200", {0x0A00}, "Message[306]"},
        {"Q5X", "MOVLW D'300'", {0x0C2C}, "Warning[202]"},
        {"Q5X", "DW 0x1234", {0x0234}, "Message[303]"},
        {"Q5X", "DW -1", {0x0FFF}, ""},
        {"Q8X", "BRA $+3", {0xD000}, "Warning[226]"},
        {"Q8X", "BZ $+0x102", {0xE000}, "Error[126]"},
        {"Q8X", "MOVFF 0x10,0xFF9", {0xC010}, "Error[172]"},
        {"Q8X", "CLRF 0x20", {0x6A20}, ""},
        {"Q8X", "CLRF 0x120", {0x6B20}, ""},
        {"Q8X", "CLRF 0xF80", {0x6A80}, ""},
        {"Q8X", "TBLRD +*", {0x000B}, ""},
        {"Q8X", "TBLRD *x", {0x0008}, "Error[124]"},
        {"Q8X", "LFSR 3,0x123", {0xEE31, 0xF023}, "Error[126]"},
        {"Q7X", "MOVLR 5", {0xBA50}, ""},
        {"Q7X", "GOTO 0x2000", {0xC000}, "Error[126]"},
        {"Q7X", "MOVPF D'40',0x15", {0x4815}, "Message[302]"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(std::string(c.device) + ": " + c.line);
        write("w.asm", std::string("\t") + c.line + "\n\tEND\n");
        int status = assemble({std::string("/p") + c.device, "/aINHX32", "w.asm"});
        std::string errors = read("w.ERR");
        if (*c.report != '\0') {
            EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
        }
        // rfind with position 0 can match only at the start, so this asks whether the report
        // begins with "Error".
        if (std::string(c.report).rfind("Error", 0) == 0) {
            EXPECT_EQ(status, 1);
            // No hex file after errors: the words are in the listing.
            continue;
        }
        ASSERT_EQ(status, 0) << errors;
        EXPECT_EQ(wordsOf(hexImage("w.HEX")), c.words);
    }
}

TEST_F(Assembly, ExtendedModeIndexedForms) {
    // Extended mode changes the default access bit: CLRF 0x50 sets it and gives 0x6B50, although
    // 0x50 is a low address. With the bit clear, such an address is the indexed form, as [5]
    // shows.
    const WordCase cases[] = {
        {"Q8X", "ADDWF [5],F", {0x2605}, ""},
        {"Q8X", "ADDWF [5],F,1", {0x2605}, "Error[169]"},
        {"Q8X", "CLRF 0x40,0", {0x6A40}, "Error[171]"},
        {"Q8X", "ADDWF 5]", {0x2605}, "Error[166]"},
        {"Q8X", "CLRF 0x50", {0x6B50}, ""},
        {"Q8X", "MOVSS [5],[6],7", {}, "Error[108]"},
        {"Q8X", "MOVSF 5,0x10", {}, "Error[168]"},
        // MOVFX: the register's twelve bits in one word.
        {"Q8X", "MOVFX 0x123", {0xF123}, ""},
        {"Q8X", "MOVFX 0xF80", {0xFF80}, ""},
        {"Q8X", "MOVFX 0x1234", {0xF234}, "Message[302]"},
        {"Q8X", "MOVFX -1", {0xFFFF}, "Message[302]"},
        {"Q8X", "MOVFX", {}, "Error[128]"},
        {"Q8X", "__MAXRAM 0xFFF\n\t__BADRAM 0x200-0x2FF\n\tMOVFX 0x210", {0xF210}, "Warning[219]"},
        // The section-relative forms need an object file for the linker to
        // fill in the section's address.
        {"Q8X", "SCNSTART_LFSR 1,buf", {}, "Error[147]   "},
        {"Q8X", "SCNEND_LFSR 1,buf", {}, "(SCNEND_LFSR)"},
        {"Q8X", "SCNSTART_LFSR 1,buf", {}, "(SCNSTART_LFSR)"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.line);
        write("x.asm", std::string("\t") + c.line + "\n\tEND\n");
        int status = assemble({"/pQ8X", "/y+", "x.asm"});
        std::string errors = read("x.ERR");
        if (*c.report != '\0') {
            EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
        }
        // Empty words mark a case that must fail even though its report text does not start with
        // "Error", as in the two section-relative cases that look for a mnemonic in parentheses.
        if (c.words.empty() || std::string(c.report).rfind("Error", 0) == 0) {
            EXPECT_EQ(status, 1);
        } else {
            ASSERT_EQ(status, 0) << errors;
            EXPECT_EQ(wordsOf(hexImage("x.HEX")), c.words);
        }
    }
    // MOVFX outside extended mode is no instruction.
    write("x.asm", "\tMOVFX 0x123\n\tEND\n");
    EXPECT_EQ(assemble({"/pQ8X", "x.asm"}), 1);
}

}  // namespace
}  // namespace placing_test
