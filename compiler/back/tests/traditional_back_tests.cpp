// The non-extended build's code-list dump, return test and instruction text.
#include "back_test_util.h"

#include "compiler/front/mode.h"

static_assert(!compiler_extended_mode, "these tests run on the non-extended build");

namespace {

class TraditionalOcode : public BackTest {};

// Bit-test branches name the register, its access flag, then the bit.
TEST_F(TraditionalOcode, BitTestBranchesPrintAccessBeforeBit) {
    // The bit-test to a symbol below expects this label's generated name, __tmplbl_0, in its
    // printed text.
    symbol* lab = sym_temp_label(3, "t.c");
    symbol* x = var("x");
    ocode* label = keep(ocodeLabel(lab, 3, "t.c"));
    struct Case {
        ocode* node;
        const char* text;
    };
    // The target is either a number, printed with its sign as in -5, or a label symbol, printed by
    // name. In the first case offset 1, access 0, bit 6 and target 2 give "x+1, 0, 6 --> 2".
    const Case cases[] = {
        {ocodeBTFBSLiteral(x, 1, 0, 6, 2, 7, ""), "(   7): OC_BTFBS x+1, 0, 6 --> 2"},
        {ocodeBTFBCLiteral(x, 0, 1, 3, -5, 7, ""), "(   7): OC_BTFBC x+0, 1, 3 --> -5"},
        {ocodeBTFBCSymbol(x, 2, 1, 7, lab, 7, ""), "(   7): OC_BTFBC x+2, 1, 7 --> __tmplbl_0"},
    };
    // These nodes are not handed to keep(), so the loop frees each one after its text is checked.
    // The label node stays with the fixture.
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(printOcode(c.node, 0), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
        ocodeFree(c.node);
    }
    (void)label;
}

TEST_F(TraditionalOcode, ReturnsAreTheStandardInstructions) {
    struct Case {
        inst* ins;
        bool returns;
    };
    // ADDULNK is built by hand from an empty instruction. It must not count as a return on this
    // build, just as a plain MOVLW must not.
    inst* addulnk = inst_create();
    addulnk->opcode = ADDULNK;
    const Case cases[] = {{i18_RETURN(0), true}, {i18_RETFIE(1), true}, {i18_RETLW(3), true},
                          {addulnk, false}, {i18_MOVLW(1), false}};
    for (const Case& c : cases) {
        ocode* n = keep(objInst(c.ins, 1, "t.c"));
        EXPECT_EQ(is_return(n) != 0, c.returns) << inst_print(c.ins);
    }
}

TEST_F(TraditionalOcode, MissingFirstOperandSymbolPrintsAsNull) {
    symbol* x = var("x");
    inst* ins = i18_MOVWF(x, 0, 1);
    EXPECT_STREQ(inst_print(ins), "movwf x, 1");
    // Only the symbol is cleared, so the placeholder takes the name's place while the access
    // operand still prints.
    ins->operand[0].data.symbol.sym = nullptr;
    EXPECT_STREQ(inst_print(ins), "movwf (--null--), 1");
    inst_free(ins);
}

}  // namespace
