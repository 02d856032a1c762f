// Code of the statement rules, the sequencing rules X: I_RIGHT(stmt,X), the
// chain rules and the constant leaves.
#include "action_support.h"
#include "compiler/back/initializer_item.h"
#include "actions.h"
#include "compiler/back/olayer.h"
#include "compiler/front/textutil.h"
#include "compiler/front/type.h"
#include "sel_actions.h"

namespace sel {
namespace act {
namespace {

// Turns statements, sequencing nodes, constants and chain rules into code, each handler reading
// its leaves through kid(n) and leaving its result in own(). A handler mostly starts from the
// leaf's code list, appends its own instructions and stores the joined list in own().ilist, while
// location or constant words travel up beside it. Handlers that store into a destination find it
// already in own().sym and own().offset, put there by an earlier pass, so they must read those
// words and not reset them. One handler serves a family of rules and picks the variant by rule
// number, so the numbers tested inside it and the ranges bound at the end must change together.
constexpr const char* kPart = "gen18-main.grm";

// Joins the leaves' code lists, left to right.
ocode* kidsCode(int n) {
    ocode* list = nullptr;
    for (int i = 0; i < n; ++i) list = objAppend(list, kid(i).ilist);
    return list;
}

// ---- Statements ----

void functionBegin(pcodell_t* p, int) { own().ilist = objBeginFunct(p->data.funct.sym, p->line, p->file); }
void functionEnd(pcodell_t* p, int) { own().ilist = objEndFunct(p->data.funct.sym, p->line, p->file); }
void inlineAssembly(pcodell_t* p, int) { own().ilist = objInlineAssembly(p->data.asm_items); }
void pragmaStatement(pcodell_t*, int) { obj_pragma(); }
// Null is the empty list, which a parent can append like any other.
void noCode(pcodell_t*, int) { own().ilist = nullptr; }

void initStackBlock(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    std::vector<init_byte_item> bytes = initializerBytes(p->data.init);
    // An empty vector's data() may be any pointer, so no bytes is passed explicitly as null. The
    // vector has to stay alive until this call returns.
    c << o18_initialize_stack_block_idx(kid(0).offset, bytes.empty() ? nullptr : bytes.data(), p->line, p->file);
    own().ilist = c.head();
}

// A statement conditional: skip to the second alternative when the
// condition fails, so the branch tests the opposite flag.
void statementConditional(pcodell_t* p, int rule) {
    // Rule 7's condition holds when carry is set, so it leaves on BNC; 8 is the reverse, and 9 and
    // 10 do the same with the zero flag. The branch must directly follow kid 0's code, before
    // anything can change the flags.
    symbol* second = p->data.cond.false_label;
    Code c(p, kid(0).ilist);
    switch (rule) {
        case 7: c << objBNCSymbol(second, p->line, p->file); break;
        case 8: c << objBCSymbol(second, p->line, p->file); break;
        case 9: c << objBNZSymbol(second, p->line, p->file); break;
        default: c << objBZSymbol(second, p->line, p->file); break;
    }
    c.add(kid(1).ilist).add(kid(2).ilist);
    own().ilist = c.head();
}

void conditionalAlternatives(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    // Without this jump, execution would run on from kid 0's alternative into the code of kids 1
    // and 2.
    c << objBranchSymbol(p->data.cond.end_label, p->line, p->file);
    c.add(kid(1).ilist).add(kid(2).ilist);
    own().ilist = c.head();
}

void labelStatement(pcodell_t* p, int) { own().ilist = objLabel(p->data.label.sym, p->line, p->file); }

// Copies the whole frame, code list included, and replaces whatever own() held. For rules 132-135
// pass 0 gave the kid a temporary of rule - 131 bytes, 2 for rule 133, and the copy hands that
// place up.
void frameCopy(pcodell_t*, int) { own() = kid(0); }

// ---- Sequencing: the statement's code, then the value's ----

enum Words : unsigned { W_NONE = 0, W_LOC = 1, W_OFFSET = 2, W_SIZE = 4, W_ICNST = 8, W_GCNST = 16 };

// The frame words each sequenced value class promises.
unsigned sequencedWords(int rule) {
    // Rules 22, 27 and 32 also fall in the 15-36 range tested below, so they must be caught here
    // first or their size would be lost.
    if (rule == 22 || rule == 27 || rule == 32 || rule == 37) return W_LOC | W_SIZE;
    if (rule == 42) return W_OFFSET | W_SIZE;
    if (rule == 47 || rule == 52) return W_SIZE;
    if (rule == 55) return W_ICNST;
    if (rule == 56) return W_GCNST;
    if ((rule >= 38 && rule <= 41) || rule == 53 || rule == 54 || rule == 59) return W_OFFSET;
    if ((rule >= 15 && rule <= 36) || rule == 57 || rule == 58 || rule == 60 || rule == 61) return W_LOC;
    return W_NONE;  // 14, 43-46, 48-51, 62, and 4374, whose value went into its consumer's destination
}

// Copies just the promised words, so the rest of own(), such as a destination handed down earlier,
// stays as it was. Rule 42, for example, takes offset and size but leaves sym alone.
void sequence(pcodell_t*, int rule) {
    const Frame& value = kid(1);
    Frame& o = own();
    unsigned words = sequencedWords(rule);
    if (words & W_LOC) o.sym = value.sym;
    if (words & (W_LOC | W_OFFSET)) o.offset = value.offset;
    if (words & W_SIZE) o.size = value.size;
    if (words & W_ICNST) o.icnst = value.icnst;
    if (words & W_GCNST) o.gcnst = value.gcnst;
    o.ilist = kidsCode(2);
}

// ---- Constants ----

void integerConstant(pcodell_t* p, int rule) {
    const cnst& c = p->data.expr.cnst.value;
    Frame& o = own();
    // Rule 105 takes the stored 32-bit word as it is. For the others the node's type decides how
    // the constant is read, and a node without a type is read as unsigned.
    if (rule == 105)
        o.icnst = static_cast<int32_t>(c.value.int32);
    else if (p->type && is_basic_signed(p->type))
        o.icnst = get_signed_constant_value(c);
    else
        o.icnst = static_cast<int32_t>(get_unsigned_constant_value(c));
    o.ilist = nullptr;
}

// The word goes up as stored, marked FLOAT_CONST. floatIntoRam instead converts it first and can
// then mark the bits as INT_CONST.
void floatConstant(pcodell_t* p, int) {
    Frame& o = own();
    o.gcnst.type = FLOAT_CONST;
    o.gcnst.value = static_cast<int32_t>(p->data.expr.cnst.value.value.int32);
    o.gcnst.sym = nullptr;
    o.gcnst.offset = 0;
    o.ilist = nullptr;
}

void integerAsGeneral(pcodell_t*, int) {
    Frame& o = own();
    o.gcnst.type = INT_CONST;
    o.gcnst.value = kid(0).icnst;
    // The symbol and offset are cleared so that a plain number carries no leftover address part.
    o.gcnst.sym = nullptr;
    o.gcnst.offset = 0;
    o.ilist = kid(0).ilist;
}

// A float stored byte by byte into the destination handed down.
void floatIntoRam(pcodell_t* p, int rule) {
    Frame& o = own();
    // storeConstByte takes its constant from a Frame, so a local one carries the converted bits;
    // own() keeps the destination.
    Frame bits{};
    bits.gcnst.type = INT_CONST;
    bits.gcnst.value = static_cast<int32_t>(get_float_representation(p->data.expr.cnst.value.value.int32));
    Code c(p);
    // One selection serves all four stores, which relies on the bytes sharing a bank.
    if (rule == 109) c << o18Banksel(o.sym, o.offset, p->line, p->file);
    for (int i = 0; i < 4; ++i) c << storeConstByte(o.sym, o.offset + i, bits, i, c);
    o.ilist = c.head();
}

void smallConstantInW(pcodell_t* p, int rule) {
    // MOVLW carries one byte: 0x00FF passes, while 0x0100 must stop here because its low byte
    // alone would load 0.
    ruleCheck((p->data.expr.cnst.value.value.int16 & 0xff00) == 0,
              "(p->data.expr.cnst.value.value.int16 & 0xff00) == 0", kPart, rule);
    own().ilist = objInst(i18_MOVLW(p->data.expr.cnst.value.value.int8), p->line, p->file);
}

// ---- Chain rules ----

void alreadyInDestination(pcodell_t*, int) { own().ilist = kid(0).ilist; }

void loadIntoW(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    // The leaf's code comes first, since it may set up the pointer or stack value that the read
    // below depends on.
    Code c(p, k.ilist);
    switch (rule) {
        case 121:
        case 122: c << i18_opWF(MOVF, k.sym, k.offset, 0, 0); break;
        case 123: c << o18Banksel(k.sym, k.offset, p->line, p->file) << i18_opWF(MOVF, k.sym, k.offset, 0, 0); break;
        case 124: c << i18_opWF_idx(MOVF, k.offset, 0); break;
        case 125: c << i18_opWF(MOVF, INDF0sym, 0, 0, 0); break;
        // The table read fills TABLAT, so it has to precede the move into W.
        default: c << i18_TBLRD() << i18_opWF(MOVF, TABLATsym, 0, 0, 0); break;
    }
    own().ilist = c.head();
}

void constantIntoW(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    // Byte 0 is loaded, so a wider constant yields its low byte.
    c << loadConstW(kid(0), 0, c);
    own().ilist = c.head();
}

// Values moved into PRODL, PROD or TABLAT to be used there.
void intoSpecialRegister(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    Frame& o = own();
    Code c(p, k.ilist);
    switch (rule) {
        case 136: c << o18MovFFX(1, k.sym, k.offset, PRODLsym, 0, p->line, p->file); break;
        case 137: c << o18MovFFX(1, k.sym, k.offset, TABLATsym, 0, p->line, p->file); break;
        case 138: c << o18MovFFX(2, k.sym, k.offset, PRODLsym, 0, p->line, p->file); break;
        case 139:
            c << o18MovSF(k.offset, PRODLsym, 0, p->line, p->file) << o18MovSF(k.offset + 1, PRODLsym, 1, p->line, p->file);
            break;
        // W becomes the low byte and PRODH is cleared, which zero-extends it to 16 bits.
        default: c << i18_MOVWF(PRODLsym, 0, 0) << i18_CLRF(PRODLsym, 1, 0); break;
    }
    // Rules 136-138 report the register as the value's location; 139 and 140 leave the location
    // words untouched.
    if (rule != 139 && rule != 140) {
        o.sym = rule == 137 ? TABLATsym : PRODLsym;
        o.offset = 0;
    }
    o.ilist = c.head();
}

// Emits no move, but names the register as the value's place. The consumer must read it before
// another multiply overwrites PROD or another table read overwrites TABLAT.
void registerAsAccessRam(pcodell_t*, int rule) {
    Frame& o = own();
    o.sym = rule == 142 ? TABLATsym : PRODLsym;
    o.offset = 0;
    o.ilist = kid(0).ilist;
}

// W, a W-and-carry pair or a zero-extended W stored into the destination.
void wIntoDestination(pcodell_t* p, int rule) {
    const Frame& o = own();
    Code c(p, kid(0).ilist);
    // The rule number encodes destination and width: 144-145 store one byte, 146-148 W and carry,
    // 149-151 a zero-extended W. Within the last two groups the order is access RAM, banked RAM,
    // stack.
    bool banked = rule == 145 || rule == 147 || rule == 150;
    bool stack = rule == 148 || rule == 151;
    bool wide = rule >= 146;
    bool carry = rule >= 146 && rule <= 148;
    if (banked) c << o18Banksel(o.sym, o.offset, p->line, p->file);
    if (stack) {
        c << i18_MOVWF_idx(o.offset);
        if (wide) c << i18_CLRF_idx(o.offset + 1);
        if (carry) c << i18_opWF_idx(RLCF, o.offset + 1, 1);
    } else {
        c << i18_MOVWF(o.sym, o.offset, 0);
        if (wide) c << i18_CLRF(o.sym, o.offset + 1, 0);
        // RLCF rotates carry into bit 0 of the high byte, which must be cleared first or its old
        // bits would shift up. MOVWF and CLRF leave carry alone, so it survives until here. With W
        // = 0x34 and carry set, the bytes become 0x34 and 0x01, that is 0x0134.
        if (carry) c << i18_opWF(RLCF, o.sym, o.offset + 1, 1, 0);
    }
    own().ilist = c.head();
}

int bytesOfRule(int rule) {
    switch (rule) {
        case 152: case 156: case 163: return 1;
        case 153: case 157: case 164: case 165: return 2;
        case 160: case 166: return 3;
        case 155: case 161: case 167: return 4;
        // Aggregates have no fixed width, so their size must already have been handed down with
        // the destination.
        default: return own().size;  // 162, 168
    }
}

// RAM or stack copies of a value into the destination handed down.
void copyIntoDestination(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    const Frame& o = own();
    Code c(p, k.ilist);
    switch (rule) {
        case 154:
        case 158:
        case 159:
            // Single-word MOVF needs the source's bank selected; once is enough for both bytes, as
            // the indexed stores do not change it.
            if (rule == 159) c << o18Banksel(k.sym, k.offset, p->line, p->file);
            for (int i = 0; i < 2; ++i) c << i18_opWF(MOVF, k.sym, k.offset + i, 0, 0) << i18_MOVWF_idx(o.offset + i);
            break;
        case 165:
            for (int i = 0; i < 2; ++i) c << o18MovSS(k.offset + i, o.offset + i, p->line, p->file);
            break;
        case 163:
        case 164:
        case 166:
        case 167:
        case 168:
            for (int i = 0, n = bytesOfRule(rule); i < n; ++i)
                c << o18MovSF(k.offset + i, o.sym, o.offset + i, p->line, p->file);
            break;
        // One call moves all the bytes between file registers, with no bank selection here for
        // either side.
        default: c << o18MovFFX(bytesOfRule(rule), k.sym, k.offset, o.sym, o.offset, p->line, p->file); break;
    }
    own().ilist = c.head();
}

// A general constant stored byte by byte, low byte first.
void constantIntoDestination(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    const Frame& o = own();
    Code c(p, k.ilist);
    // Rules 169-170 store one byte, 171-172 two, 174-175 three and 176-177 four; rule 175 is thus
    // three bytes into banked RAM.
    int bytes = rule <= 170 ? 1 : rule <= 173 ? 2 : rule <= 175 ? 3 : 4;
    bool banked = rule == 170 || rule == 172 || rule == 175 || rule == 177;
    if (banked) c << o18Banksel(o.sym, o.offset, p->line, p->file);
    for (int i = 0; i < bytes; ++i) c << storeConstByte(o.sym, o.offset + i, k, i, c);
    own().ilist = c.head();
}

// A 16-bit constant into a stack slot: byte by byte through W unless the
// byte is 0 or 0xFF.
void constantIntoStackSlot(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    const Frame& o = own();
    ruleCheck(k.gcnst.type != FLOAT_CONST, "L_GCNST.type != FLOAT_CONST", kPart, rule);
    Code c(p, k.ilist);
    for (int i = 0; i < 2; ++i) {
        uint8_t b = constByte(k, i);
        // The shortcuts are limited to plain integers, because the bytes of a relocatable address
        // are not settled until linking. For 0x12FF the low byte becomes SETF and 0x12 goes
        // through W; 0x00FF needs SETF and CLRF and leaves W alone.
        if (k.gcnst.type == INT_CONST && b == 0xFF)
            c << i18_SETF_idx(o.offset + i);
        else if (k.gcnst.type == INT_CONST && b == 0)
            c << i18_CLRF_idx(o.offset + i);
        else
            c << loadConstW(k, i, c) << i18_MOVWF_idx(o.offset + i);
    }
    own().ilist = c.head();
}

}  // namespace
}  // namespace act

// Binds everything to pass 2, when the leaves' frames are complete. Several handlers treat their
// last rule as the switch default, for example 10 in statementConditional and 126 in loadIntoW, so
// a range widened here would silently emit that default's code.
void register_gen18_main_actions() {
    using namespace act;
    bindRule(2, 1, functionBegin);
    bindRule(2, 2, functionEnd);
    bindRule(2, 3, inlineAssembly);
    bindRule(2, 4, pragmaStatement);
    bindRule(2, 5, noCode);
    bindRule(2, 6, initStackBlock);
    bindRules(2, {{7, 10}}, statementConditional);
    bindRule(2, 11, conditionalAlternatives);
    bindRule(2, 12, frameCopy);
    bindRule(2, 13, labelStatement);
    // Rule 4374 is a sequence too; pass 1 gave its value the destination and size of the consumer,
    // so here it just joins code.
    bindRules(2, {{14, 62}, {4374, 4374}}, sequence);
    bindRules(2, {{63, 101}, {111, 115}, {128, 135}}, frameCopy);
    bindRules(2, {{102, 105}}, integerConstant);
    bindRule(2, 106, floatConstant);
    bindRule(2, 107, integerAsGeneral);
    bindRules(2, {{108, 109}}, floatIntoRam);
    bindRule(2, 110, smallConstantInW);
    // Pass 0 handed these rules' destination to the leaf, which has already computed into it, so
    // no copy is needed.
    bindRules(2, {{116, 120}}, alreadyInDestination);
    bindRules(2, {{121, 126}}, loadIntoW);
    bindRule(2, 127, constantIntoW);
    bindRules(2, {{136, 140}}, intoSpecialRegister);
    bindRules(2, {{141, 143}}, registerAsAccessRam);
    bindRules(2, {{144, 151}}, wIntoDestination);
    bindRules(2, {{152, 168}}, copyIntoDestination);
    // Rule 173 is left out of the range because its destination is a stack slot, which needs
    // indexed stores.
    bindRules(2, {{169, 172}, {174, 177}}, constantIntoDestination);
    bindRule(2, 173, constantIntoStackSlot);
}

}  // namespace sel
