// The non-extended build's frames, calls and math-library symbols. Without
// ADDFSR/SUBFSR the stack pointer moves with MOVF POSTINC1/POSTDEC1 or an
// 8-bit add to FSR1L (with a carry into FSR1H when the stack may cross a
// bank); an indirect call is a stub that loads PCL, reached by an RCALL. The
// math library takes its operands in fixed bytes of access RAM.
#include "compiler/back/code_appender.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/front/front_support.h"
#include "compiler/front/trnlayer.h"

namespace {

// Builds PIC18 instruction lists that enter and leave functions, move the software stack pointer
// FSR1 and make calls, and declares the math library's symbols. The stack grows upward and FSR1
// points at the next free byte; frame code saves the caller's FSR2, points FSR2 at the first
// local, and undoes this in reverse on exit. Larger moves share the add and subtract helpers,
// which work in W, so a char result is parked in a temporary byte around a subtraction. Two tables
// tie library names to global symbol pointers, which genInitLibrarySymbols must fill before the
// lookups can match.
class Code : public CodeAppender<Code> {
public:
    using CodeAppender::CodeAppender;
    using CodeAppender::operator<<;
    // MOVFF names both data addresses in full, so it needs no BANKSEL and keeps W and the status
    // flags. The exit code relies on this while W holds a result.
    Code& movff(symbol* src, int32_t soff, symbol* dst, int32_t doff) {
        return *this << o18MovFFX(1, src, soff, dst, doff, line_, file_);
    }
    // Each MOVF writes the byte back to itself, so POSTINC1 or POSTDEC1 moves FSR1 by n while W
    // survives; Z and N change. An n of zero or less adds nothing.
    Code& repeat(int32_t n, symbol* reg) {
        for (int32_t i = 0; i < n; ++i) *this << i18_opWF(MOVF, reg, 0, 1, 0);
        return *this;
    }
};

// The range of an object at a location when nothing else says: program
// memory by the memory model, data memory far.
int32_t default_range(int32_t location) { return location == ROM_LOC ? get_default_rom_range() : FAR_RANGE; }

// A copy of a shared basic type, or a fresh one where translation has not
// made it (units of the back end alone).
type* basic_copy(const type* shared, int32_t base) {
    if (shared) return type_copy(shared);
    type* t = type_create();
    t->type = BASIC_TYPE;
    t->data.basic.base = base;
    return t;
}

type* char_copy(bool is_signed) {
    type* t = basic_copy(char_type, BT_CHAR);
    t->location = RAM_LOC;
    t->range = NEAR_RANGE;
    t->qualifiers = 0;
    // The shared char type may carry either signedness, so the flag is set or cleared outright on
    // the copy.
    if (is_signed)
        t->data.basic.flags |= BF_SIGNED;
    else
        t->data.basic.flags &= static_cast<uint8_t>(~BF_SIGNED);
    return t;
}

struct Named {
    const char* name;
    // The address of the global pointer, so a constant table still sees the symbol once it is
    // declared.
    symbol** sym;
};

// The data bytes in the order they are declared.
const Named kMathData[] = {
    {"__AEXP", &AEXPsym},     {"__BEXP", &BEXPsym},     {"__AARGB0", &AARGB0sym}, {"__AARGB1", &AARGB1sym},
    {"__AARGB2", &AARGB2sym}, {"__AARGB3", &AARGB3sym}, {"__AARGB4", &AARGB4sym}, {"__AARGB5", &AARGB5sym},
    {"__AARGB6", &AARGB6sym}, {"__AARGB7", &AARGB7sym}, {"__BARGB1", &BARGB1sym}, {"__BARGB0", &BARGB0sym},
    {"__BARGB2", &BARGB2sym}, {"__BARGB3", &BARGB3sym}, {"__REMB1", &REMB1sym},   {"__REMB2", &REMB2sym},
    {"__REMB3", &REMB3sym},   {"__REMB0", &REMB0sym},   {"__TEMP", &TEMPsym},     {"__TEMPB0", &TEMPB0sym},
    {"__TEMPB1", &TEMPB1sym}, {"__TEMPB2", &TEMPB2sym}, {"__TEMPB3", &TEMPB3sym}, {"__FPFLAGS", &FPFLAGSsym},
};

const char* const kFlagBitsName = "__FPFLAGSbits";

// The declared name need not match its variable: TALTB32 is held in TALT32sym.
const Named kMathRoutines[MATH_ROUTINE_COUNT] = {
    {"FXD0808U", &FXD0808Usym}, {"FXD0808S", &FXD0808Ssym}, {"FXD1616U", &FXD1616Usym}, {"FXD1616S", &FXD1616Ssym},
    {"FXD2424U", &FXD2424Usym}, {"FXD2424S", &FXD2424Ssym}, {"FXD3232U", &FXD3232Usym}, {"FXD3232S", &FXD3232Ssym},
    {"FXM0808U", &FXM0808Usym}, {"FXM0808S", &FXM0808Ssym}, {"FXM1616U", &FXM1616Usym}, {"FXM1616S", &FXM1616Ssym},
    {"FXM2424U", &FXM2424Usym}, {"FXM2424S", &FXM2424Ssym}, {"FXM3232U", &FXM3232Usym}, {"FXM3232S", &FXM3232Ssym},
    {"FXM3232", &FXM3232sym},   {"FPA32", &FPA32sym},       {"FPS32", &FPS32sym},       {"FPM32", &FPM32sym},
    {"FPD32", &FPD32sym},       {"INT3232", &INT3232sym},   {"INT3224", &INT3224sym},   {"INT3216", &INT3216sym},
    {"INT3208", &INT3208sym},   {"FLO3232S", &FLO3232Ssym}, {"FLO2432S", &FLO2432Ssym}, {"FLO1632S", &FLO1632Ssym},
    {"FLO0832S", &FLO0832Ssym}, {"FLO3232U", &FLO3232Usym}, {"FLO2432U", &FLO2432Usym}, {"FLO1632U", &FLO1632Usym},
    {"FLO0832U", &FLO0832Usym}, {"TALTB32", &TALT32sym},    {"TALEB32", &TALE32sym},    {"TAGTB32", &TAGT32sym},
    {"TAGEB32", &TAGE32sym},    {"TAEQB32", &TAEQ32sym},    {"pow2x16", &pow2x16sym},
};

// The floating-point flags as eight one-bit fields of one byte.
type* s_define_fpflagsbits_type() {
    // The array index is the bit number, so IOV is bit 0 and SAT is bit 7.
    static const char* const kFlags[8] = {"IOV", "FOV", "FUN", "FDZ", "NAN", "DOM", "RND", "SAT"};
    char name[64];
    sym_get_fake_tag_name(name, sizeof name);
    tag_entry* tag = sym_declare_tag(name, STRUCT_TAG);
    auto* def = static_cast<sue_def*>(front_alloc(sizeof(sue_def)));
    def->kind = STRUCT_TAG;
    def->size = 0;
    // tail points at the link to fill next, which keeps the members in bit order with no special
    // case for the first.
    su_member** tail = &def->su.members;
    for (int i = 0; i < 8; ++i) {
        auto* m = static_cast<su_member*>(front_alloc(sizeof(su_member)));
        m->name = front_strdup(kFlags[i]);
        type* t = basic_copy(char_type, BT_CHAR);
        t->data.basic.flags &= static_cast<uint8_t>(~BF_SIGNED);
        t->location = RAM_LOC;
        t->range = default_range(RAM_LOC);
        t->data.basic.is_bitfield = 1;
        t->data.basic.bit_offset = static_cast<uint8_t>(i);
        t->data.basic.bit_width = 1;
        m->type = t;
        // The eight fields share byte 0 and are told apart by bit_offset.
        m->offset = 0;
        m->is_bitfield = 1;
        m->bit_offset = static_cast<uint8_t>(i);
        m->bit_width = 1;
        *tail = m;
        tail = &m->next;
    }
    tag->type = def;
    type* t = type_create();
    t->type = SUE_TYPE;
    t->location = RAM_LOC;
    t->range = NEAR_RANGE;
    t->qualifiers = TQ_VOLATILE;
    t->data.sue.tag = tag;
    // Type, tag and definition refer to one another, so this back link closes the ring after the
    // members are in place.
    def->su.parent = t;
    return t;
}

bool is_one_of(const symbol* s, const Named* table, int n) {
    // A null symbol must not match a table slot that is still null.
    if (!s) return false;
    for (int i = 0; i < n; ++i)
        if (*table[i].sym == s) return true;
    return false;
}

// A fresh byte of the scope's access-RAM temporaries holding W around a
// stack-pointer subtraction.
struct SavedW {
    symbol* sym;
    int32_t off;
};
// The caller has to reload W from the returned place after the subtraction; that MOVF changes Z
// and N.
SavedW save_w(Code& c) {
    SavedW w{tmp_get_sym(), tmp_alloc(1)};
    COMPILER_ASSERT(w.sym != nullptr);
    c << i18_MOVWF(w.sym, w.off, 0);
    return w;
}

// FSR1 -= n, n in W's range, through FSR1L with a borrow into FSR1H.
void subtract_with_borrow(Code& c, int32_t n) {
    // Without a borrow BC skips to the final MOVWF. With one, clearing FSR1L first makes a single
    // decrement cross into FSR1H: 0x0203 minus 5 gives W = 0xFE, FSR1 goes to 0x0200, then 0x01FF,
    // and the store makes 0x01FE. The MOVF writes to the file register, so the difference stays in
    // W.
    c << i18_MOVLW(n) << i18_opWF(SUBWF, FSR1Lsym, 0, 0, 0) << objBCLiteral(3, c.line(), c.file())
      << i18_CLRF(FSR1Lsym, 0, 0) << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0) << i18_MOVWF(FSR1Lsym, 0, 0);
}

// FSR1 += n through FSR1L with a carry into FSR1H.
void add_with_carry(Code& c, int32_t n) {
    // The mirror of the subtraction: 0x01FE plus 5 gives W = 0x03 with a carry, SETF makes FSR1
    // 0x01FF, one increment makes 0x0200, and the store makes 0x0203.
    c << i18_MOVLW(n) << i18_opWF(ADDWF, FSR1Lsym, 0, 0, 0) << objBNCLiteral(3, c.line(), c.file())
      << i18_SETF(FSR1Lsym, 0, 0) << i18_opWF(MOVF, POSTINC1sym, 0, 1, 0) << i18_MOVWF(FSR1Lsym, 0, 0);
}

void mark_immutable(ocode* list) {
    for (ocode* n = list; n; n = n->next) n->immutable = 1;
}

}  // namespace

void genInitLibrarySymbols() {
    // Of the data bytes, FPFLAGS alone follows the plain char setting; the others are declared
    // unsigned.
    for (const Named& d : kMathData)
        *d.sym = declare_backend_symbol(d.name, char_copy(d.sym == &FPFLAGSsym && plain_char_signed_flag));
    FPFLAGSbitssym = declare_backend_symbol(kFlagBitsName, s_define_fpflagsbits_type());
    type* routine = type_create();
    routine->type = FUNCTION_TYPE;
    routine->location = ROM_LOC;
    routine->range = default_range(ROM_LOC);
    routine->next = basic_copy(void_type, BT_VOID);
    routine->next->location = RAM_LOC;
    routine->next->range = default_range(RAM_LOC);
    // Each routine gets its own copy of the prototype, so the prototype can be freed after the
    // loop.
    for (const Named& r : kMathRoutines) *r.sym = declare_backend_symbol(r.name, type_copy(routine));
    type_free(routine);
}

// The names come out in the order genInitLibrarySymbols declares them. A symbol kept outside the
// tables, as the bits view is, has to be added in both functions.
std::vector<std::string> runtime_library_names() {
    std::vector<std::string> names;
    for (const Named& d : kMathData) names.push_back(d.name);
    names.push_back(kFlagBitsName);
    for (const Named& r : kMathRoutines) names.push_back(r.name);
    return names;
}

int s_is_math_function(const symbol* s) { return is_one_of(s, kMathRoutines, MATH_ROUTINE_COUNT) ? 1 : 0; }

int s_is_math_symbol(const symbol* s) {
    // The bits view of the flags byte has no entry in kMathData, so it is compared by itself.
    if (s && s == FPFLAGSbitssym) return 1;
    return is_one_of(s, kMathData, MATH_DATA_COUNT - 1) ? 1 : 0;
}

// The library's areas overlap: in increasing addresses AARGB7 .. AARGB0,
// AEXP, and BARGB3 .. BARGB0, BEXP; REMBk is AARGB(4+k).
bool s_normalize_math_symref(symbol*& sym, int32_t& offset) {
    // A higher byte number means a lower address, so adding an offset to byte k lands on byte k -
    // offset.
    symbol* const a[8] = {AARGB0sym, AARGB1sym, AARGB2sym, AARGB3sym, AARGB4sym, AARGB5sym, AARGB6sym, AARGB7sym};
    symbol* const b[4] = {BARGB0sym, BARGB1sym, BARGB2sym, BARGB3sym};
    symbol* const r[4] = {REMB0sym, REMB1sym, REMB2sym, REMB3sym};
    if (!sym || !AARGB0sym) return false;
    for (int k = 0; k < 8; ++k) {
        if (sym != a[k]) continue;
        // One past byte 0 lies the exponent: AARGB3 with offset 4 becomes AEXP, and with offset 2
        // becomes AARGB1. Offset 0, or one beyond the area, is left as it is and reported as
        // unchanged.
        if (offset == k + 1) return (sym = AEXPsym, offset = 0, true);
        if (offset >= 1 && offset <= k) return (sym = a[k - offset], offset = 0, true);
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        // Offset 0 is rewritten here too, because the byte has a second name: REMB1 becomes
        // AARGB5, and REMB2 with offset 2 becomes AARGB4.
        if (sym == r[k] && offset >= 0 && offset <= k) return (sym = a[4 + k - offset], offset = 0, true);
        if (sym != b[k]) continue;
        if (offset == k + 1) return (sym = BEXPsym, offset = 0, true);
        if (offset >= 1 && offset <= k) return (sym = b[k - offset], offset = 0, true);
        return false;
    }
    return false;
}

// ---- Function frames ----

ocode* s_allocate_frame(int32_t n, int32_t p, int32_t, int32_t multi_bank, int32_t line, const char* file) {
    Code c(line, file);
    // With neither locals nor parameters FSR2 keeps the caller's value. The exit code tests the
    // same condition, so n, p and multi_bank must agree between the two.
    if (n > 0 || p > 0) {
        c.movff(FSR2Lsym, 0, POSTINC1sym, 0);
        if (multi_bank) c.movff(FSR2Hsym, 0, POSTINC1sym, 0);
        // Copied after the saves, so FSR2 addresses the first local: from FSR1 = 0x120 with two
        // saved bytes it becomes 0x122.
        c.movff(FSR1Lsym, 0, FSR2Lsym, 0);
        if (multi_bank) c.movff(FSR1Hsym, 0, FSR2Hsym, 0);
    }
    if (!multi_bank) {
        if (n < 2)
            c.repeat(n, POSTINC1sym);
        else
            c << i18_MOVLW(n) << i18_opWF(ADDWF, FSR1Lsym, 0, 1, 0);
    } else if (n <= 5) {
        // Five single steps are still shorter than the six instructions of the carry sequence, and
        // they carry into FSR1H by themselves.
        c.repeat(n, POSTINC1sym);
    } else {
        add_with_carry(c, n);
    }
    return c.head();
}

ocode* s_deallocate_frame(int32_t n, int32_t p, int32_t r, int32_t multi_bank, int32_t line, const char* file) {
    Code c(line, file);
    if (n < (multi_bank ? 4 : 2)) {
        c.repeat(n, POSTDEC1sym);
    } else {
        // A char result travels in W, which the subtraction needs.
        bool keep_w = r == 1;
        SavedW w{};
        if (keep_w) w = save_w(c);
        subtract_with_borrow(c, n);
        if (keep_w) c << i18_opWF(MOVF, w.sym, w.off, 0, 0);
    }
    if (n > 0 || p > 0) {
        // FSR1 now stands one past the saved bytes, and they come back in reverse. From 0x122 it
        // steps to 0x121, reads FSR2H there, steps to 0x120 and reads FSR2L without moving, which
        // is where FSR1 stood on entry.
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
        if (multi_bank) c.movff(POSTDEC1sym, 0, FSR2Hsym, 0);
        c.movff(INDF1sym, 0, FSR2Lsym, 0);
    }
    return c.head();
}

ocode* o18ProcessFunction(ocode* body, int32_t n, int32_t p, symbol* function, int32_t r, int32_t line,
                          const char* file, int32_t end_line, const char* end_file) {
    COMPILER_ASSERT(function != nullptr);
    // The interrupt path receives neither p nor r. The other path gets p reduced to 0 or 1.
    if (function->interrupt)
        return s_process_interrupt(function->interrupt, n, stack_multi_bank_flag, body, line, file, end_line,
                                   end_file);
    return s_process_non_interrupt(n, p > 0 ? 1 : 0, r, stack_multi_bank_flag, body, line, file, end_line,
                                   end_file);
}

// ---- Stack pointer ----

ocode* o18StackAlloc(int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    // MOVLW and ADDWF cost two instructions, so stepping pays up to n = 2; against the carry
    // sequence it still pays at 4. The next test therefore sees 3 and 4 only for a single-bank
    // stack.
    if (n <= 2 || (n <= 4 && stack_multi_bank_flag))
        c.repeat(n, POSTINC1sym);
    else if (n <= 4 || !stack_multi_bank_flag)
        c << i18_MOVLW(n) << i18_opWF(ADDWF, FSR1Lsym, 0, 1, 0);
    else
        add_with_carry(c, n);
    return c.head();
}

// ---- Calls ----

ocode* s_call_pop_argframe(int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    // Steps through POSTDEC1 leave W alone, so a small frame needs no temporary byte.
    if (n <= 4) return c.repeat(n, POSTDEC1sym).head();
    // The call's char result in W survives.
    SavedW w = save_w(c);
    if (stack_multi_bank_flag)
        subtract_with_borrow(c, n);
    else
        c << i18_MOVLW(n) << i18_opWF(SUBWF, FSR1Lsym, 0, 1, 0);
    c << i18_opWF(MOVF, w.sym, w.off, 0, 0);
    return c.head();
}

ocode* o18_call_direct(symbol* function, int32_t off, int32_t p, int32_t line, const char* file) {
    Code c(line, file);
    // CALL takes two words, appended as two nodes that must stay adjacent. The caller removes the
    // p argument bytes after the return.
    c << i18_CALL(function, off, 0) << i18_CALL2(function, off, 0) << s_call_pop_argframe(p, line, file);
    return c.head();
}

// The stub loads PCLATU/PCLATH and then PCL, which jumps to the target with
// the RCALL's return address on the stack.
ocode* o18_call_indirect(symbol* ptr, int32_t off, int32_t banked, int32_t p, int32_t wide, int32_t line,
                         const char* file) {
    int32_t t = (banked & 0xFF) ? 1 : 0;
    int32_t u = (wide & 0xFF) ? 1 : 0;
    // The distance in words from the BRA to the RCALL. With t and u both 1 it is 8: two MOVFFs of
    // two words each, BANKSEL, MOVF and MOVWF lie between them.
    int32_t k = t + 2 * u + 5;
    Code stub(line, file);
    stub << objBranchLiteral(k, line, file);
    if (u) stub.movff(ptr, off + 2, PCLATUsym, 0);
    // The latches go first, because writing PCL moves PCLATU and PCLATH into the program counter
    // with it.
    stub.movff(ptr, off + 1, PCLATHsym, 0);
    if (t) stub << i18_BANKSEL(ptr, off);
    stub << i18_opWF(MOVF, ptr, off, 0, t) << i18_MOVWF(PCLsym, 0, 0) << i18_RCALLliteral(-k);
    // k holds only while the stub keeps its exact words, so its nodes are marked before the pop
    // code is appended; the pop code stays unmarked.
    mark_immutable(stub.head());
    return objAppend(stub.head(), s_call_pop_argframe(p, line, file));
}
