// The extended build's frames, calls and math-library symbols: frames and
// argument pops move the stack pointers with ADDFSR/SUBFSR, an indirect call
// is CALLW, and the math routines take their operands on the software stack
// and return them in "__RETVAL0".
#include <algorithm>

#include "compiler/back/code_appender.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"

namespace {

// Makes a fresh type record on each call, so no two symbols declared here share one.
type* basic_type(int32_t base, uint8_t flags, int32_t location, int32_t range) {
    type* t = type_create();
    t->type = BASIC_TYPE;
    t->data.basic.base = base;
    t->data.basic.flags = flags;
    t->location = location;
    t->range = range;
    return t;
}

// Pairs a routine's library name with the address of the global that holds its symbol, so one
// table serves declaration, lookup and name listing.
struct MathRoutine {
    const char* name;
    symbol** sym;
};

const char* const kRetvalName = "__RETVAL0";

// A new routine needs both a row here and a larger MATH_ROUTINE_COUNT. With the count raised alone
// the table still compiles, but its last rows have null sym pointers that the loops below
// dereference.
const MathRoutine kMathRoutines[MATH_ROUTINE_COUNT] = {
    {"__div08u", &__div08usym},     {"__div08s", &__div08ssym},     {"__mod08u", &__mod08usym},
    {"__mod08s", &__mod08ssym},     {"__div16u", &__div16usym},     {"__div16s", &__div16ssym},
    {"__mod16u", &__mod16usym},     {"__mod16s", &__mod16ssym},     {"__div24u", &__div24usym},
    {"__div24s", &__div24ssym},     {"__mod24u", &__mod24usym},     {"__mod24s", &__mod24ssym},
    {"__div32u", &__div32usym},     {"__div32s", &__div32ssym},     {"__mod32u", &__mod32usym},
    {"__mod32s", &__mod32ssym},     {"__mul16", &__mul16sym},       {"__mul24", &__mul24sym},
    {"__mul32", &__mul32sym},       {"__addFP", &__addFPsym},       {"__subFP", &__subFPsym},
    {"__mulFP", &__mulFPsym},       {"__divFP", &__divFPsym},       {"__castFP32", &__castFP32sym},
    {"__castFP24", &__castFP24sym}, {"__castFP16", &__castFP16sym}, {"__castFP08", &__castFP08sym},
    {"__cast32sFP", &__cast32sFPsym}, {"__cast24sFP", &__cast24sFPsym}, {"__cast16sFP", &__cast16sFPsym},
    {"__cast08sFP", &__cast08sFPsym}, {"__cast32uFP", &__cast32uFPsym}, {"__cast24uFP", &__cast24uFPsym},
    {"__cast16uFP", &__cast16uFPsym}, {"__cast08uFP", &__cast08uFPsym}, {"__ltFP", &__ltFPsym},
    {"__gtFP", &__gtFPsym},         {"__eqFP", &__eqFPsym},         {"__pow2x16", &pow2x16sym},
};

class Code : public CodeAppender<Code> {
public:
    using CodeAppender::CodeAppender;
    using CodeAppender::operator<<;
};

ocode* movff(symbol* src, int32_t soff, symbol* dst, int32_t doff, int32_t line, const char* file) {
    return o18MovFFX(1, src, soff, dst, doff, line, file);
}

// ADDFSR and SUBFSR take at most 63.
ocode* fsr_steps(bool add, int32_t fsr, int32_t amount, int32_t line, const char* file) {
    Code c(line, file);
    // An amount of 130 becomes steps of 63, 63 and 4. Zero adds no instruction, so callers can
    // pass an empty frame or argument list without a test of their own.
    for (; amount > 0; amount -= 63) {
        int32_t k = std::min(amount, 63);
        c << (add ? i18_ADDFSR(fsr, k) : i18_SUBFSR(fsr, k));
    }
    return c.head();
}

}  // namespace

void genInitLibrarySymbols() {
    // RETVALsym stays outside the table: it names data in RAM, and s_is_math_function answers 0
    // for it.
    RETVALsym = declare_backend_symbol(kRetvalName, basic_type(BT_CHAR, BF_SIGNED, RAM_LOC, FAR_RANGE));
    for (const MathRoutine& r : kMathRoutines) {
        type* fn = type_create();
        fn->type = FUNCTION_TYPE;
        fn->location = ROM_LOC;
        fn->range = get_default_rom_range();
        fn->next = basic_type(BT_VOID, 0, NO_LOC, NO_RANGE);
        *r.sym = declare_backend_symbol(r.name, fn);
    }
}

std::vector<std::string> runtime_library_names() {
    std::vector<std::string> names = {kRetvalName};
    for (const MathRoutine& r : kMathRoutines) names.push_back(r.name);
    return names;
}

int s_is_math_function(const symbol* s) {
    // Symbols are matched by address, not by name, so the answer has meaning once
    // genInitLibrarySymbols has filled the globals. Before that a null s could match a slot that
    // is still null.
    if (!s) return 0;
    for (const MathRoutine& r : kMathRoutines)
        if (*r.sym == s) return 1;
    return 0;
}

int s_is_math_symbol(const symbol* s) { return s_is_math_function(s); }

// ---- Function frames ----

ocode* s_allocate_frame(int32_t n, int32_t p, int32_t r, int32_t multi_bank, int32_t line, const char* file) {
    // A function without locals and arguments gets no frame unless its return value is wider than
    // 4 bytes. s_deallocate_frame repeats this test and must agree with it, or the stack pointer
    // would drift.
    if (n + p == 0 && r <= 4) return nullptr;
    Code c(line, file);
    // The caller's FSR2 is pushed first. With p=3, n=5, multi_bank set and FSR1 entering at 0x103,
    // the two saved bytes land at 0x103 and 0x104 and FSR1 becomes 0x105.
    c << movff(FSR2Lsym, 0, POSTINC1sym, 0, line, file);
    if (multi_bank) c << movff(FSR2Lsym, 1, POSTINC1sym, 0, line, file);
    c << movff(FSR1Lsym, 0, FSR2Lsym, 0, line, file);
    if (multi_bank) c << movff(FSR1Lsym, 1, FSR2Lsym, 1, line, file);
    // FSR2 drops below the saved bytes and the arguments: 0x105 - 5 = 0x100 in that example.
    // Arguments then lie at offsets 0 to 2, saved FSR2 at 3 and 4, locals from 5, and FSR1 ends at
    // 0x10A.
    c << fsr_steps(false, 2, p + (multi_bank ? 2 : 1), line, file);
    c << fsr_steps(true, 1, n, line, file);
    return c.head();
}

ocode* s_deallocate_frame(int32_t n, int32_t p, int32_t r, int32_t multi_bank, int32_t line, const char* file) {
    if (n + p == 0 && r <= 4) return nullptr;
    Code c(line, file);
    // The extra 1 lands FSR1 on the last saved byte: 0x10A - 6 = 0x104. The high byte is read with
    // a post-decrement and the low one without, leaving FSR1 at 0x103, its entry value. The
    // arguments stay for the caller to pop.
    c << fsr_steps(false, 1, n + 1, line, file);
    if (multi_bank) c << movff(POSTDEC1sym, 0, FSR2Lsym, 1, line, file);
    c << movff(INDF1sym, 0, FSR2Lsym, 0, line, file);
    return c.head();
}

// The return size comes from the function's own type here: the caller's
// figure is the same number.
ocode* o18ProcessFunction(ocode* body, int32_t n, int32_t p, symbol* function, int32_t, int32_t line,
                          const char* file, int32_t end_line, const char* end_file) {
    COMPILER_ASSERT(function != nullptr);
    // An interrupt function is handed on with its local size n alone; p and the return size play
    // no part.
    if (function->interrupt)
        return s_process_interrupt(function->interrupt, n, stack_multi_bank_flag, body, line, file, end_line,
                                   end_file);
    const type* ft = function->data.var.type;
    int32_t r = ft && ft->type == FUNCTION_TYPE ? ll_sizeof_type(ft->next) : 0;
    return s_process_non_interrupt(n, p, r, stack_multi_bank_flag, body, line, file, end_line, end_file);
}

ocode* o18StackAlloc(int32_t n, int32_t line, const char* file) { return fsr_steps(true, 1, n, line, file); }

ocode* s_call_pop_argframe(int32_t p, int32_t line, const char* file) { return fsr_steps(false, 1, p, line, file); }

ocode* o18_call_direct(symbol* function, int32_t off, int32_t p, int32_t line, const char* file) {
    Code c(line, file);
    // CALL takes two instruction words, so CALL2 must follow it directly. The arguments are popped
    // after the return because the callee still reads them.
    c << i18_CALL(function, off, 0) << i18_CALL2(function, off, 0) << s_call_pop_argframe(p, line, file);
    return c.head();
}

ocode* o18_call_indirect(symbol* ptr, int32_t off, int32_t banked, int32_t p, int32_t wide, int32_t line,
                         const char* file) {
    Code c(line, file);
    // The upper address byte is copied for a wide pointer; otherwise PCLATU keeps what it held.
    if (wide & 0xFF) c << movff(ptr, off + 2, PCLATUsym, 0, line, file);
    c << movff(ptr, off + 1, PCLATHsym, 0, line, file);
    if (banked) c << i18_BANKSEL(ptr, off);
    // CALLW takes the low address byte from W and the rest from PCLATH and PCLATU, so both latches
    // are set beforehand and W is loaded last.
    c << i18_opWF(MOVF, ptr, off, 0, 1) << i18_CALLW() << s_call_pop_argframe(p, line, file);
    return c.head();
}


// Leaves the symbol and offset as they are and reports that nothing changed.
bool s_normalize_math_symref(symbol*&, int32_t&) { return false; }
