// Code of the 8-bit moves: every pairing of a destination byte (access RAM,
// banked RAM, a pointer variable, a stack slot, the byte at FSR0 or TBLPTR,
// a program-memory address) with the place of the value.
#include "action_support.h"
#include "actions.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-assign.grm";

// Access and Banked both use the symbol and offset of the left kid and differ in that direct
// stores to Banked get a bank select. Stack uses just the kid's offset. Fsr0 and Tblptr expect the
// left kid's code to have loaded the pointer, while PointerVar, Rom16 and Rom24 have it loaded by
// move8 itself.
enum class Dst { Access, Banked, PointerVar, Stack, Fsr0, Tblptr, Rom16, Rom24 };
// Tablat means the byte already sits in TABLAT, whereas Tblptr still needs a table read to bring
// it there. ConstW always passes through W. Const leaves the choice of instructions to the bytes
// of the constant, and Zero and Ones need no value code at all.
enum class Src { Ram, Stack, W, Fsr0, Tblptr, Tablat, Computed, ConstW, Const, Zero, Ones };
// What the rule reports as its own value's place.
enum class Result { None, SrcLoc, DstLoc, SrcOffset, DstOffset, Gcnst, Icnst };

struct Move8 {
    int rule;
    Dst dst;
    Src src;
    Result result;
};

// The lookup goes by position, not by the rule field: row index is rule minus kFirst, so rule 198
// is read from row 20. Rows must stay in ascending order without gaps, even where a destination is
// interrupted, as rule 198 does among the Banked rows.
constexpr Move8 kMoves[] = {
    {178, Dst::Access, Src::Stack, Result::SrcOffset},
    {179, Dst::Access, Src::W, Result::None},
    {180, Dst::Access, Src::Ram, Result::SrcLoc},
    {181, Dst::Access, Src::Ram, Result::SrcLoc},
    {182, Dst::Access, Src::Ram, Result::SrcLoc},
    {183, Dst::Access, Src::Fsr0, Result::None},
    {184, Dst::Access, Src::Tblptr, Result::None},
    {185, Dst::Access, Src::Computed, Result::DstLoc},
    {186, Dst::Access, Src::ConstW, Result::None},
    {187, Dst::Access, Src::Const, Result::Gcnst},
    {188, Dst::Access, Src::Zero, Result::Icnst},
    {189, Dst::Access, Src::Ones, Result::Icnst},
    {190, Dst::Banked, Src::W, Result::None},
    {191, Dst::Banked, Src::Ram, Result::SrcLoc},
    {192, Dst::Banked, Src::Ram, Result::SrcLoc},
    {193, Dst::Banked, Src::Ram, Result::SrcLoc},
    {194, Dst::Banked, Src::Stack, Result::SrcOffset},
    {195, Dst::Banked, Src::Fsr0, Result::None},
    {196, Dst::Banked, Src::Tblptr, Result::None},
    {197, Dst::Banked, Src::Computed, Result::DstLoc},
    {198, Dst::PointerVar, Src::W, Result::None},
    {199, Dst::Banked, Src::ConstW, Result::None},
    {200, Dst::Banked, Src::Const, Result::Gcnst},
    {201, Dst::Banked, Src::Zero, Result::Icnst},
    {202, Dst::Banked, Src::Ones, Result::Icnst},
    {203, Dst::Stack, Src::Stack, Result::SrcOffset},
    {204, Dst::Stack, Src::W, Result::DstOffset},
    {205, Dst::Stack, Src::Fsr0, Result::None},
    {206, Dst::Stack, Src::Tblptr, Result::None},
    {207, Dst::Stack, Src::Const, Result::Gcnst},
    {208, Dst::Stack, Src::Zero, Result::Icnst},
    {209, Dst::Stack, Src::Ones, Result::Icnst},
    {210, Dst::Fsr0, Src::Ram, Result::None},
    {211, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {212, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {213, Dst::Fsr0, Src::Stack, Result::None},
    {214, Dst::Fsr0, Src::Stack, Result::SrcOffset},
    {215, Dst::Fsr0, Src::W, Result::None},
    {216, Dst::Fsr0, Src::ConstW, Result::None},
    {217, Dst::Fsr0, Src::Const, Result::Gcnst},
    {218, Dst::Fsr0, Src::Zero, Result::Icnst},
    {219, Dst::Fsr0, Src::Ones, Result::Icnst},
    {220, Dst::Tblptr, Src::Ram, Result::None},
    {221, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {222, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {223, Dst::Tblptr, Src::Stack, Result::None},
    {224, Dst::Tblptr, Src::Stack, Result::SrcOffset},
    {225, Dst::Rom16, Src::Tablat, Result::None},
    {226, Dst::Rom24, Src::Tablat, Result::None},
    {227, Dst::Tblptr, Src::ConstW, Result::None},
    {228, Dst::Tblptr, Src::Const, Result::Gcnst},
    {229, Dst::Tblptr, Src::Zero, Result::Icnst},
    {230, Dst::Tblptr, Src::Ones, Result::Icnst},
};
constexpr int kFirst = 178;
// This proves the row count, 230 - 178 + 1 = 53, but not the order: two swapped rows would still
// compile and give both rules the wrong code.
static_assert(sizeof kMoves / sizeof kMoves[0] == 230 - kFirst + 1);

// The byte a file-register instruction names for a destination reached
// without a run-time pointer: the RAM byte, INDF0, or TABLAT before TBLWT*.
symbol* dstSym(Dst d, const Frame& k0) {
    return d == Dst::Fsr0 ? INDF0sym : d == Dst::Tblptr ? TABLATsym : k0.sym;
}
// INDF0 and TABLAT are single registers, so their offset is 0. The left kid's own offset does not
// describe them and must not be added.
int32_t dstOff(Dst d, const Frame& k0) { return d == Dst::Fsr0 || d == Dst::Tblptr ? 0 : k0.offset; }

// Emits one byte move in three steps: the kids' instruction lists are joined in an order that
// keeps the value and the pointer alive, the transfer is chosen by source and then destination,
// and the result fields are copied to the rule's own frame. Rules differ only through their table
// row, except 215, which needs a sequence of its own.
void move8(pcodell_t* p, int rule) {
    const Move8& m = kMoves[rule - kFirst];
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const int32_t line = p->line;
    const char* file = p->file;
    Frame& o = own();

    // For these two the table row alone decides between CLRF and SETF, so the constant in the tree
    // is compared with the row first, and the right kid's code is left out below.
    const bool byteConst = m.src == Src::Zero || m.src == Src::Ones;
    if (byteConst) {
        const uint8_t want = m.src == Src::Zero ? 0 : 0xFF;
        ruleCheck(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == want,
                  want ? "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 0xff"
                       : "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 0",
                  kPart, rule);
    }
    // The pointer's code must run right before the transfer, and a constant
    // brings its own code first: then the value's code leads.
    const bool valueFirst =
        m.dst == Dst::Fsr0 || m.dst == Dst::Tblptr || m.src == Src::ConstW || m.src == Src::Const;
    Code c(p);
    if (byteConst) {
        c.add(k0.ilist);
    } else if (rule == 215) {
        // The pointer's code may need W: park the value on the software stack.
        c.add(k1.ilist) << i18_MOVWF(POSTINC1sym, 0, 0);
        c.add(k0.ilist);
        // After the push FSR1 points one past the parked byte. The first MOVF is there for its
        // decrement, which puts FSR1 back on the byte and restores its level from before the push;
        // the second then fetches the byte into W without moving FSR1 again.
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0) << i18_opWF(MOVF, INDF1sym, 0, 0, 0) << i18_MOVWF(INDF0sym, 0, 0);
    } else if (valueFirst) {
        c.add(k1.ilist).add(k0.ilist);
    } else {
        c.add(k0.ilist).add(k1.ilist);
    }

    const bool banked = m.dst == Dst::Banked;
    symbol* ds = dstSym(m.dst, k0);
    const int32_t doff = dstOff(m.dst, k0);
    // Needed just before instructions that hold a short, bank-relative address, such as MOVWF,
    // CLRF and SETF. The MOVFF and MOVSF paths skip it because those instructions carry the full
    // RAM address.
    auto bankselDst = [&] {
        if (banked) c << o18Banksel(k0.sym, k0.offset, line, file);
    };
    // Rule 215 has already emitted its whole transfer above; running the Src::W case too would
    // store W a second time.
    if (rule != 215) switch (m.src) {
        case Src::Ram:
            c << o18MovFFX(1, k1.sym, k1.offset, ds, doff, line, file);
            break;
        case Src::Stack:
            if (m.dst == Dst::Stack) {
                // Equal offsets mean the byte is already in its slot, so slot 2 to slot 2 adds no
                // move and slot 2 to slot 3 adds one. The kids' code is kept either way.
                if (k0.offset != k1.offset) c << o18MovSS(k1.offset, k0.offset, line, file);
            } else {
                c << o18MovSF(k1.offset, ds, doff, line, file);
            }
            break;
        case Src::W:
            if (m.dst == Dst::PointerVar) {
                // The value waits in W while both pointer bytes are copied into FSR0. MOVFF leaves
                // W alone; a copy through W would destroy the value before the final store.
                c << o18MovFFX(1, k0.sym, k0.offset, FSR0Lsym, 0, line, file)
                  << o18MovFFX(1, k0.sym, k0.offset + 1, FSR0Lsym, 1, line, file) << i18_MOVWF(INDF0sym, 0, 0);
            } else if (m.dst == Dst::Stack) {
                c << i18_MOVWF_idx(k0.offset);
            } else {
                // Selecting the bank after the value's code has run is sound because the select
                // does not change W, and it keeps that code from switching banks before the store.
                bankselDst();
                c << i18_MOVWF(ds, doff, 0);
            }
            break;
        case Src::Fsr0:
            if (m.dst == Dst::Stack)
                c << i18_opWF(MOVF, INDF0sym, 0, 0, 0) << i18_MOVWF_idx(k0.offset);
            else
                c << o18MovFFX(1, INDF0sym, 0, ds, doff, line, file);
            break;
        case Src::Tblptr:
            // The read leaves TBLPTR where it was and puts the byte in TABLAT, from which it is
            // moved on like any register.
            c << i18_TBLRD();
            if (m.dst == Dst::Stack)
                c << i18_opWF(MOVF, TABLATsym, 0, 0, 0) << i18_MOVWF_idx(k0.offset);
            else
                c << o18MovFFX(1, TABLATsym, 0, ds, doff, line, file);
            break;
        case Src::Tablat:
            // TABLAT holds the value throughout, so W is free to carry the address bytes into
            // TBLPTR.
            c << i18_LADDRL(k0.sym, k0.offset) << i18_MOVWF(TBLPTRLsym, 0, 0) << i18_LADDRH(k0.sym, k0.offset)
              << i18_MOVWF(TBLPTRLsym, 1, 0);
            // A 16-bit address sets the two low bytes only, and the upper byte of TBLPTR keeps
            // what it held.
            if (m.dst == Dst::Rom24) c << i18_LADDRU(k0.sym, k0.offset) << i18_MOVWF(TBLPTRLsym, 2, 0);
            break;
        // The value's code has already written the destination, so joining the lists is enough and
        // the rule reports the destination as the place.
        case Src::Computed:
            break;
        case Src::ConstW:
            // W is loaded only after both kids' code, since the pointer's code may use W itself.
            c << loadConstW(k1, 0, c);
            bankselDst();
            c << i18_MOVWF(ds, doff, 0);
            break;
        case Src::Const:
            if (m.dst == Dst::Stack) {
                // The stack slot has no CLRF/SETF shortcut in the store
                // builder, so the choice is made here; an address always
                // goes through W.
                const uint8_t b = constByte(k1, 0);
                if (k1.gcnst.type != RELOC_CONST && b == 0xFF)
                    c << i18_SETF_idx(k0.offset);
                else if (k1.gcnst.type != RELOC_CONST && b == 0)
                    c << i18_CLRF_idx(k0.offset);
                else
                    c << loadConstW(k1, 0, c) << i18_MOVWF_idx(k0.offset);
            } else {
                bankselDst();
                c << storeConstByte(ds, doff, k1, 0, c);
            }
            break;
        case Src::Zero:
        case Src::Ones:
            if (m.dst == Dst::Stack) {
                c << (m.src == Src::Zero ? i18_CLRF_idx(k0.offset) : i18_SETF_idx(k0.offset));
            } else {
                bankselDst();
                c << (m.src == Src::Zero ? i18_CLRF(ds, doff, 0) : i18_SETF(ds, doff, 0));
            }
            break;
    }
    // A program-memory byte is written from TABLAT; TBLPTR stays put.
    if (m.dst == Dst::Tblptr || m.dst == Dst::Rom16 || m.dst == Dst::Rom24) c << i18_TBLWT();

    // Only the fields named here are written, so SrcOffset and DstOffset leave the symbol of the
    // rule's own frame untouched. The row has to name a field that the matching kid really fills.
    switch (m.result) {
        case Result::None: break;
        case Result::SrcLoc: o.sym = k1.sym; o.offset = k1.offset; break;
        case Result::DstLoc: o.sym = k0.sym; o.offset = k0.offset; break;
        case Result::SrcOffset: o.offset = k1.offset; break;
        case Result::DstOffset: o.offset = k0.offset; break;
        case Result::Gcnst: o.gcnst = k1.gcnst; break;
        case Result::Icnst: o.icnst = m.src == Src::Zero ? 0 : 0xFF; break;
    }
    // Taken last, so the list covers the kids' code and everything emitted above.
    o.ilist = c.head();
}

}  // namespace

// The bound range must equal the table's range, because move8 indexes without a bounds check: rule
// 177 would give index -1 and rule 231 would read past the last row.
void registerMove8Actions() { bindRules(2, {{178, 230}}, move8); }

}  // namespace act

void register_gen18_assign_actions() { act::registerMove8Actions(); }

}  // namespace sel
