/*
 * Turns hand-built in-line assembly items into code with objInlineAssembly and checks the nodes,
 * their relocations and the messages printed. item() makes an instruction with its operands,
 * chain() links several, and convert() runs the conversion with standard output captured and
 * leaves the resulting list in last_ for a closer look. The processor has to be set before the
 * first conversion, because mnemonics are judged against it. The fixture owns the items, operands
 * and strings, so the raw pointers among them hold until the test ends.
 */
#include <cstring>
#include <deque>

#include "back_test_util.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/olayer.h"

namespace {

// In-line assembly items as the parser hands them over, kept alive for the test.
class AsmTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        SetProcessor(DVSPROC_FIRST_Q8X);
        x_ = var("x");
        y_ = var("y");
    }

    // Without a symbol the value is a literal; with one it is an offset, so {"y", 2} means y + 2.
    struct Op {
        const char* sym;
        int32_t value;
    };
    hinst* item(const char* mnemonic, std::initializer_list<Op> ops, int32_t line = 7) {
        hinst& h = items_.emplace_back();
        h.type = INST_HINST;
        h.mnemonic = text_of(mnemonic);
        h.line = line;
        h.file = text_of("t.c");
        // `tail` points at the link to fill next: first the item's own, then the next of the
        // operand just added. This keeps the operands in the order given, and an empty list leaves
        // the item without any.
        asm_operand** tail = &h.operands;
        for (const Op& o : ops) {
            asm_operand& a = operands_.emplace_back();
            a.symbol = o.sym ? text_of(o.sym) : nullptr;
            a.value = o.value;
            *tail = &a;
            tail = &a.next;
        }
        return &h;
    }
    // Returns the first item, so the list must not be empty.
    hinst* chain(std::initializer_list<hinst*> list) {
        hinst* prev = nullptr;
        for (hinst* h : list) {
            if (prev) prev->next = h;
            prev = h;
        }
        return *list.begin();
    }
    // Converts, keeps the list and returns its text with what was printed.
    Lines convert(const hinst* items, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        ocode* code = keep(objInlineAssembly(items));
        std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        last_ = code;
        return text(code);
    }
    // Hands out a writable pointer into a stored string. A short string may keep its characters
    // inside the object, so the objects must never move; a deque that grows at its end leaves them
    // in place.
    char* text_of(const char* s) { return strings_.emplace_back(s).data(); }

    symbol* x_ = nullptr;
    symbol* y_ = nullptr;
    ocode* last_ = nullptr;

private:
    std::deque<hinst> items_;
    std::deque<asm_operand> operands_;
    std::deque<std::string> strings_;
};

TEST_F(AsmTest, Conversions) {
    struct Case {
        const char* name;
        hinst* item;
        Lines text;
    };
    // GOTO takes a byte address and encodes words: 0x200 is word 0x100, whose bits from the eighth
    // up give 1 in the second word. LFSR splits 0x123 into 1 and 0x23, which is 35. FSR number 3
    // selects a different instruction, ADDULNK or SUBULNK, which keeps only the amount.
    const Case cases[] = {
        {"literal", item("movlw", {{nullptr, 5}}), {"movlw 5"}},
        {"byte address split", item("goto", {{nullptr, 0x200}}), {"goto 512", "word2 1"}},
        {"FSR address split", item("lfsr", {{nullptr, 1}, {nullptr, 0x123}}), {"lfsr 1, 1", "word2 35"}},
        {"two symbols", item("MOVFF", {{"x", 0}, {"y", 2}}), {"movff x, y + 2", "word2 y + 2"}},
        {"FSR 3 adjustments", item("addfsr", {{nullptr, 3}, {nullptr, 4}}), {"addulnk 4"}},
        {"FSR 3 release", item("subfsr", {{nullptr, 3}, {nullptr, 9}}), {"subulnk 9"}},
        {"branch to symbol", item("bra", {{"x", 0}}), {"bra x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.item), c.text);
        // Both words of a two-word instruction must carry the mark and the line, as later passes
        // see them as separate nodes.
        for (ocode* n = last_; n; n = n->next) {
            EXPECT_EQ(n->data.inst.ins->from_asm, 1);
            EXPECT_EQ(n->line, 7);
        }
    }
}

TEST_F(AsmTest, RelocationsFollowTheInstructionDatabase) {
    convert(item("movff", {{"x", 1}, {"y", 0}}));
    const inst* first = last_->data.inst.ins;
    const inst* second = last_->next->data.inst.ins;
    EXPECT_EQ(first->operand[0].reloc, RELOCT_FF1);
    EXPECT_EQ(first->operand[0].data.symbol.offset, 1);
    EXPECT_EQ(first->operand[1].reloc, NO_RELOC);  // carried by the second word
    EXPECT_EQ(second->operand[0].reloc, RELOCT_FF2);
    convert(item("bra", {{"x", 0}}));
    EXPECT_EQ(last_->data.inst.ins->operand[0].reloc, RELOCT_BRA);
    convert(item("call", {{"x", 0}, {nullptr, 1}}));
    EXPECT_EQ(last_->data.inst.ins->operand[0].reloc, RELOCT_CALL);
    EXPECT_EQ(last_->next->data.inst.ins->operand[0].reloc, RELOCT_CALL2);
}

TEST_F(AsmTest, ErrorsDropOrPatchTheItemAndGoOn) {
    struct Case {
        const char* name;
        hinst* item;
        Lines text;
        const char* message;
    };
    // A wrong operand count drops the item, hence the empty text. A symbol given as FSR number is
    // replaced by 0 and the instruction stays.
    const Case cases[] = {
        {"operand where none is taken", item("nop", {{nullptr, 1}}), {}, "[1251] 'nop' operand count mismatch"},
        {"missing operand", item("movwf", {}), {}, "[1251] 'movwf' operand count mismatch"},
        {"fourth operand", item("addwf", {{"x", 0}, {nullptr, 1}, {nullptr, 1}, {nullptr, 0}}), {},
         "[1251] 'addwf' operand count mismatch"},
        {"symbol for FSR number", item("addfsr", {{"x", 0}, {nullptr, 4}}), {"addfsr 0, 4"},
         "[1250] 'addfsr' operand one must be a literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(convert(c.item, &out), c.text);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // One error for each case above, counted before the conversion below adds its own.
    EXPECT_EQ(get_error_count(), 4);

    std::string out;
    // The unknown mnemonic is dropped and the item after it is still converted.
    Lines l = convert(chain({item("frobnicate", {}), item("nop", {}, 8)}), &out);
    EXPECT_EQ(l, (Lines{"nop"}));
    EXPECT_NE(out.find(std::string("[1252] invalid opcode 'frobnicate' detected for processor '") +
                       getDvsProcName(DVSPROC_FIRST_Q8X) + "'"),
              std::string::npos)
        << out;
}

TEST_F(AsmTest, LabelsBecomeLabelNodes) {
    hinst& label = *item("", {});
    label.type = LABEL_HINST;
    label.label = text_of("here");
    Lines l = convert(chain({&label, item("bra", {{nullptr, -2}})}));
    EXPECT_EQ(l.size(), 2u);
    EXPECT_EQ(last_->type, OC_LABEL);

    // An item that is neither an instruction nor a label is an internal error, not a message to
    // the user.
    hinst& odd = *item("", {});
    odd.type = 5;
    EXPECT_DEATH(objInlineAssembly(&odd), "Internal compiler error");
}

}  // namespace
