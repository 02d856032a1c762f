#include "compiler/back/code_appender.h"
#include "compiler/back/gen18.h"

#include <algorithm>
#include <cstring>

#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"

symbol *BSRsym, *STATUSsym, *WREGsym;
symbol *FSR0sym, *FSR0Lsym, *FSR0Hsym, *INDF0sym, *PREINC0sym, *POSTINC0sym, *POSTDEC0sym;
symbol *FSR1sym, *FSR1Lsym, *FSR1Hsym, *INDF1sym, *POSTDEC1sym, *PREINC1sym, *POSTINC1sym;
symbol *FSR2sym, *FSR2Lsym, *FSR2Hsym, *INDF2sym, *PREINC2sym, *POSTINC2sym, *POSTDEC2sym;
symbol *PLUSW0sym, *PLUSW1sym, *PLUSW2sym;
symbol *PRODsym, *PRODLsym, *PRODHsym;
symbol *TBLPTRsym, *TBLPTRLsym, *TBLPTRHsym, *TBLPTRUsym, *TABLATsym;
symbol *PCLsym, *PCLATHsym, *PCLATUsym, *TOSsym, *STKPTRsym;
symbol *StackSym, *RETVALsym;
symbol *__div08usym, *__div08ssym, *__mod08usym, *__mod08ssym, *__div16usym, *__div16ssym, *__mod16usym,
    *__mod16ssym, *__div24usym, *__div24ssym, *__mod24usym, *__mod24ssym, *__div32usym, *__div32ssym,
    *__mod32usym, *__mod32ssym, *__mul16sym, *__mul24sym, *__mul32sym, *__addFPsym, *__subFPsym, *__mulFPsym,
    *__divFPsym, *__castFP32sym, *__castFP24sym, *__castFP16sym, *__castFP08sym, *__cast32sFPsym,
    *__cast24sFPsym, *__cast16sFPsym, *__cast08sFPsym, *__cast32uFPsym, *__cast24uFPsym, *__cast16uFPsym,
    *__cast08uFPsym, *__ltFPsym, *__gtFPsym, *__eqFPsym, *pow2x16sym;
symbol *AEXPsym, *BEXPsym, *AARGB0sym, *AARGB1sym, *AARGB2sym, *AARGB3sym, *AARGB4sym, *AARGB5sym, *AARGB6sym,
    *AARGB7sym, *BARGB0sym, *BARGB1sym, *BARGB2sym, *BARGB3sym, *REMB0sym, *REMB1sym, *REMB2sym, *REMB3sym, *TEMPsym,
    *TEMPB0sym, *TEMPB1sym, *TEMPB2sym, *TEMPB3sym, *FPFLAGSsym, *FPFLAGSbitssym;
symbol *FXD0808Usym, *FXD0808Ssym, *FXD1616Usym, *FXD1616Ssym, *FXD2424Usym, *FXD2424Ssym, *FXD3232Usym,
    *FXD3232Ssym, *FXM0808Usym, *FXM0808Ssym, *FXM1616Usym, *FXM1616Ssym, *FXM2424Usym, *FXM2424Ssym, *FXM3232Usym,
    *FXM3232Ssym, *FXM3232sym, *FPA32sym, *FPS32sym, *FPM32sym, *FPD32sym, *INT3232sym, *INT3224sym, *INT3216sym,
    *INT3208sym, *FLO3232Ssym, *FLO2432Ssym, *FLO1632Ssym, *FLO0832Ssym, *FLO3232Usym, *FLO2432Usym, *FLO1632Usym,
    *FLO0832Usym, *TALT32sym, *TALE32sym, *TAGT32sym, *TAGE32sym, *TAEQ32sym;

namespace {

// Register width of a special-function register symbol.
enum Width { W8, W16, W24 };

type* basic_type(int32_t base, uint8_t flags, int32_t location, int32_t range, bool is_volatile) {
    type* t = type_create();
    t->type = BASIC_TYPE;
    t->data.basic.base = base;
    t->data.basic.flags = flags;
    t->location = location;
    t->range = range;
    t->qualifiers = is_volatile ? TQ_VOLATILE : 0;
    return t;
}

symbol* sfr(const char* name, Width w, bool is_volatile) {
    uint8_t flags = w == W24 ? (BF_SHORT | BF_LONG) : 0;  // unsigned throughout
    int32_t base = w == W8 ? BT_CHAR : BT_INT;
    return declare_backend_symbol(name, basic_type(base, flags, RAM_LOC, NEAR_RANGE, is_volatile));
}

// Appends instruction records to a list, every node with one position.
class Code : public CodeAppender<Code> {
public:
    using CodeAppender::CodeAppender;
    using CodeAppender::operator<<;
};

ocode* movff(symbol* src, int32_t soff, symbol* dst, int32_t doff, int32_t line, const char* file) {
    return o18MovFFX(1, src, soff, dst, doff, line, file);
}

symbol* fsr_low(int32_t fsr) {
    COMPILER_ASSERT(fsr == 0 || fsr == 1 || fsr == 2);
    return fsr == 0 ? FSR0Lsym : fsr == 1 ? FSR1Lsym : FSR2Lsym;
}

bool is_section_symbol(const symbol* s) { return s && s->name && s->name[0] == '.'; }

inst* address_byte(int32_t byte, symbol* s, int32_t off) {
    COMPILER_ASSERT(byte >= INIT_LOW && byte <= INIT_UPPER);
    return byte == INIT_LOW ? i18_LADDRL(s, off) : byte == INIT_HIGH ? i18_LADDRH(s, off) : i18_LADDRU(s, off);
}

bool is_movf_to_f(const ocode* n, const symbol* reg) {
    if (!n || n->type != OC_INST) return false;
    const inst* i = n->data.inst.ins;
    return i->opcode == MOVF && i->operand[0].type == SYMBOL_OP && i->operand[0].data.symbol.sym == reg &&
           i->operand[1].type == LITERAL_OP && i->operand[1].data.literal == 1;
}

bool is_opcode(const ocode* n, int opcode) {
    return n && n->type == OC_INST && n->data.inst.ins->opcode == opcode;
}

template <class Pred>
ocode* remove_trailing(ocode* list, int32_t* count, Pred drop) {
    if (!list) {
        if (count) *count = 0;
        return nullptr;
    }
    ocode* last = list;
    while (last->next) last = last->next;
    while (last && drop(last)) {
        ocode* prev = last->prev;
        if (prev) prev->next = nullptr;
        ocodeFree(last);
        last = prev;
    }
    ocode* head = last;
    int32_t n = 0;
    for (ocode* p = last; p; p = p->prev) {
        head = p;
        ++n;
    }
    if (count) *count = n;
    return head;
}

}  // namespace

symbol* declare_backend_symbol(const char* name, type* t) {
    symbol* s = sym_create_symbol(name, t, EXTERNAL_LINKAGE, EXTERN);
    sym_declare_symbol(s, 1, 0, "");
    return s;
}

void genInitSymbols() {
    BSRsym = sfr("BSR", W8, false);
    STATUSsym = sfr("STATUS", W8, false);
    WREGsym = sfr("WREG", W8, false);
    FSR0sym = sfr("FSR0", W16, false);
    FSR0Lsym = sfr("FSR0L", W8, false);
    FSR0Hsym = sfr("FSR0H", W8, false);
    INDF0sym = sfr("INDF0", W8, false);
    PREINC0sym = sfr("PREINC0", W8, true);
    POSTINC0sym = sfr("POSTINC0", W8, true);
    POSTDEC0sym = sfr("POSTDEC0", W8, true);
    FSR1sym = sfr("FSR1", W16, false);
    FSR1Lsym = sfr("FSR1L", W8, false);
    FSR1Hsym = sfr("FSR1H", W8, false);
    INDF1sym = sfr("INDF1", W8, false);
    POSTDEC1sym = sfr("POSTDEC1", W8, true);
    PREINC1sym = sfr("PREINC1", W8, true);
    POSTINC1sym = sfr("POSTINC1", W8, true);
    FSR2sym = sfr("FSR2", W16, false);
    FSR2Lsym = sfr("FSR2L", W8, false);
    FSR2Hsym = sfr("FSR2H", W8, false);
    INDF2sym = sfr("INDF2", W8, false);
    PREINC2sym = sfr("PREINC2", W8, true);
    POSTINC2sym = sfr("POSTINC2", W8, true);
    POSTDEC2sym = sfr("POSTDEC2", W8, true);
    PLUSW0sym = sfr("PLUSW0", W8, true);
    PLUSW1sym = sfr("PLUSW1", W8, true);
    PLUSW2sym = sfr("PLUSW2", W8, true);
    PRODsym = sfr("PROD", W16, false);
    PRODLsym = sfr("PRODL", W8, false);
    PRODHsym = sfr("PRODH", W8, false);
    TBLPTRsym = sfr("TBLPTR", W24, true);
    TBLPTRLsym = sfr("TBLPTRL", W8, true);
    TBLPTRHsym = sfr("TBLPTRH", W8, true);
    TBLPTRUsym = sfr("TBLPTRU", W8, true);
    TABLATsym = sfr("TABLAT", W8, true);
    PCLsym = sfr("PCL", W8, true);
    PCLATHsym = sfr("PCLATH", W8, true);
    PCLATUsym = sfr("PCLATU", W8, true);
    TOSsym = sfr("TOS", W24, false);
    STKPTRsym = sfr("STKPTR", W8, true);
    StackSym = declare_backend_symbol("_stack", basic_type(BT_CHAR, BF_SIGNED, RAM_LOC, FAR_RANGE, false));
    genInitLibrarySymbols();
}

// ---- Function frames ----

ocode* s_process_non_interrupt(int32_t n, int32_t p, int32_t r, int32_t multi_bank, ocode* body, int32_t line,
                               const char* file, int32_t end_line, const char* end_file) {
    ocode* list = s_allocate_frame(n, p, r, multi_bank, line, file);
    list = objAppend(list, body);
    list = objAppend(list, s_deallocate_frame(n, p, r, multi_bank, end_line, end_file));
    return objAppend(list, objInst(i18_RETURN(0), end_line, end_file));
}

void obj_pragma() { _assert("unimplemented pragma", __FILE__, __LINE__); }

// ---- Moves and loads ----

ocode* o18MovFFX(int32_t n, symbol* src, int32_t soff, symbol* dst, int32_t doff, int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) c << i18_MOVFF(src, soff + i) << i18_MOVFF2(src, soff + i, dst, doff + i);
    return c.head();
}

ocode* o18MovWF(symbol* s, int32_t off, int32_t a, int32_t line, const char* file) {
    return objInst(i18_MOVWF(s, off, a), line, file);
}

ocode* o18Banksel(symbol* s, int32_t off, int32_t line, const char* file) {
    return objInst(i18_BANKSEL(s, off), line, file);
}

ocode* o18LoadW(symbol* s, int32_t off, int32_t banked, int32_t line, const char* file) {
    Code c(line, file);
    if (s == INDF0sym) {
        c << i18_opWF(MOVF, INDF0sym, 0, 0, 0);
    } else if (s == TBLPTRLsym) {
        c << i18_TBLRD() << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
    } else if (s == INDF2sym) {
        if (off == 0)
            c << i18_opWF(MOVF, INDF2sym, 0, 0, 0);
        else
            c << i18_MOVLW(off) << i18_opWF(MOVF, PLUSW2sym, 0, 0, 0);
    } else {
        if (banked) c << i18_BANKSEL(s, off);
        c << i18_opWF(MOVF, s, off, 0, 1);
    }
    return c.head();
}

ocode* o18MovSS(int32_t k1, int32_t k2, int32_t line, const char* file) {
    Code c(line, file);
    c << i18_MOVSS(k1) << i18_MOVSS2(k1, k2);
    return c.head();
}

ocode* o18MovSF(int32_t k, symbol* dst, int32_t doff, int32_t line, const char* file) {
    Code c(line, file);
    c << i18_MOVSF(k) << i18_MOVSF2(k, dst, doff);
    return c.head();
}

ocode* o18MoveWToStack(int32_t k, int32_t line, const char* file) {
    Code c(line, file);
    if (k == 0) {
        c << i18_MOVWF(INDF2sym, 0, 0);
    } else {
        c << i18_MOVWF(INDF1sym, 0, 0) << i18_MOVLW(k) << movff(INDF1sym, 0, PLUSW2sym, 0, line, file);
    }
    return c.head();
}

ocode* o18MoveFToStack(symbol* s, int32_t off, int32_t k, int32_t line, const char* file) {
    Code c(line, file);
    if (k == 0) {
        c << movff(s, off, INDF2sym, 0, line, file);
    } else {
        c << i18_MOVLW(k) << movff(s, off, PLUSW2sym, 0, line, file);
    }
    return c.head();
}

ocode* o18LoadStack(int32_t k, symbol* dst, int32_t doff, int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    if (k == 0 && n == 2) {
        c << movff(POSTINC2sym, 0, dst, doff, line, file) << movff(POSTDEC2sym, 0, dst, doff + 1, line, file);
        return c.head();
    }
    for (int32_t i = 0; i < n; ++i) {
        if (k + i == 0)
            c << movff(INDF2sym, 0, dst, doff + i, line, file);
        else
            c << i18_MOVLW(k + i) << movff(PLUSW2sym, 0, dst, doff + i, line, file);
    }
    return c.head();
}

ocode* o18LoadStackW(int32_t k, int32_t line, const char* file) { return o18LoadW(INDF2sym, k, 0, line, file); }

// ---- Stack blocks, pushes, pops ----

ocode* o18_initialize_stack_block_idx(int32_t k, const init_byte_item* items, int32_t line, const char* file) {
    Code c(line, file);
    int32_t j = 0;
    for (const init_byte_item* it = items; it; it = it->next, ++j) {
        int32_t slot = (k + j) & 0xFF;
        if (it->kind == INIT_LITERAL) {
            int32_t v = it->value & 0xFF;
            if (v == 0)
                c << i18_CLRF_idx(slot);
            else if (v == 0xFF)
                c << i18_SETF_idx(slot);
            else
                c << i18_MOVLW(v) << i18_MOVWF_idx(slot);
        } else {
            COMPILER_ASSERT(it->kind == INIT_ADDRESS);
            c << address_byte(it->byte, it->sym, it->offset) << i18_MOVWF_idx(slot);
        }
    }
    return c.head();
}

ocode* o18_initialize_stack_block(int32_t k, const init_byte_item* items, int32_t line, const char* file) {
    Code c(line, file);
    if (!items) return nullptr;
    if (!items->next) {
        const init_byte_item* it = items;
        int32_t v = it->value & 0xFF;
        bool clear = it->kind == INIT_LITERAL && v == 0;
        bool set = it->kind == INIT_LITERAL && v == 0xFF;
        if (clear || set) {
            symbol* target = INDF2sym;
            if (k != 0) {
                c << i18_MOVLW(k);
                target = PLUSW2sym;
            }
            c << (clear ? i18_CLRF(target, 0, 0) : i18_SETF(target, 0, 0));
            return c.head();
        }
        if (it->kind == INIT_LITERAL)
            c << i18_MOVLW(v);
        else {
            COMPILER_ASSERT(it->kind == INIT_ADDRESS);
            c << address_byte(it->byte, it->sym, it->offset);
        }
        c << o18MoveWToStack(k, line, file);
        return c.head();
    }
    c << o18LoadStackSymAddress(k, FSR0Lsym, 0, 0, line, file);
    for (const init_byte_item* it = items; it; it = it->next) {
        if (it->kind == INIT_LITERAL) {
            int32_t v = it->value & 0xFF;
            if (v == 0)
                c << i18_CLRF(POSTINC0sym, 0, 0);
            else if (v == 0xFF)
                c << i18_SETF(POSTINC0sym, 0, 0);
            else
                c << i18_MOVLW(v) << i18_MOVWF(POSTINC0sym, 0, 0);
        } else {
            COMPILER_ASSERT(it->kind == INIT_ADDRESS);
            c << address_byte(it->byte, it->sym, it->offset) << i18_MOVWF(POSTINC0sym, 0, 0);
        }
    }
    return c.head();
}

ocode* o18Push(symbol* s, int32_t off, int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) c << movff(s, off + i, POSTINC1sym, 0, line, file);
    return c.head();
}

ocode* o18PushRev(symbol* s, int32_t off, int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = n - 1; i >= 0; --i) c << movff(s, off + i, POSTINC1sym, 0, line, file);
    return c.head();
}

ocode* o18Pop(symbol* s, int32_t off, int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = n - 1; i >= 0; --i)
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0) << movff(INDF1sym, 0, s, off + i, line, file);
    return c.head();
}

ocode* o18PopRev(symbol* s, int32_t off, int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i)
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0) << movff(INDF1sym, 0, s, off + i, line, file);
    return c.head();
}

// ---- Address loads ----

ocode* o18LoadFSR(int32_t fsr, symbol* s, int32_t off, int32_t line, const char* file) {
    symbol* low = fsr_low(fsr);
    Code c(line, file);
    if (lfsr_valid)
        c << i18_LFSR(s, off, fsr) << i18_LFSR2(s, off);
    else
        c << i18_LADDRL(s, off) << i18_MOVWF(low, 0, 0) << i18_LADDRH(s, off) << i18_MOVWF(low, 1, 0);
    return c.head();
}

ocode* o18LoadScnEndFSR(symbol* s, int32_t off, int32_t fsr, int32_t line, const char* file) {
    symbol* low = fsr_low(fsr);
    COMPILER_ASSERT(is_section_symbol(s));
    Code c(line, file);
    if (lfsr_valid)
        c << i18_LFSRSCNEND(s, off, fsr) << i18_LFSRSCNEND2(s, off);
    else
        c << i18_LSCNENDL(s, off) << i18_MOVWF(low, 0, 0) << i18_LSCNENDH(s, off) << i18_MOVWF(low, 1, 0);
    return c.head();
}

ocode* o18LoadAddressF(int32_t n, symbol* dst, int32_t doff, int32_t a, symbol* src, int32_t soff, int32_t line,
                       const char* file) {
    const char* name = dst->name;
    if (std::strncmp(name, "FSR", 3) == 0 && name[3] >= '0' && name[3] <= '2') {
        COMPILER_ASSERT(n == 2);
        return o18LoadFSR(name[3] - '0', src, soff, line, file);
    }
    Code c(line, file);
    c << i18_LADDRL(src, soff) << i18_MOVWF(dst, doff, a) << i18_LADDRH(src, soff) << i18_MOVWF(dst, doff + 1, a);
    if (n == 3) c << i18_LADDRU(src, soff) << i18_MOVWF(dst, doff + 2, a);
    return c.head();
}

ocode* o18LoadStackSymAddress(int32_t k, symbol* dst, int32_t doff, int32_t banked, int32_t line,
                              const char* file) {
    Code c(line, file);
    if (k == 0) {
        c << movff(FSR2Lsym, 0, dst, doff, line, file) << movff(FSR2Lsym, 1, dst, doff + 1, line, file);
        return c.head();
    }
    if (banked) c << i18_BANKSEL(dst, doff);
    c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(k) << i18_MOVWF(dst, doff, 0);
    if (stack_multi_bank_flag)
        c << i18_MOVLW(k >> 8) << i18_opWF(ADDWFC, FSR2Lsym, 1, 0, 0) << i18_MOVWF(dst, doff + 1, 0);
    else
        c << movff(FSR2Lsym, 1, dst, doff + 1, line, file);
    return c.head();
}

// ---- Calls ----

ocode* o18CallTORMATH(symbol* routine, int32_t line, const char* file) {
    Code c(line, file);
    c << i18_CALL(routine, 0, 0) << i18_CALL2(routine, 0, 0);
    return c.head();
}

// ---- Trailing-instruction removal ----

ocode* o18RemoveTrailingPOSTINCs(ocode* list, int32_t* count) {
    return remove_trailing(list, count, [](const ocode* n) { return is_movf_to_f(n, POSTINC0sym); });
}

ocode* o18RemoveTrailingPOSTDECs(ocode* list, int32_t* count) {
    return remove_trailing(list, count, [](const ocode* n) { return is_movf_to_f(n, POSTDEC0sym); });
}

ocode* o18RemoveTrailingTBLRDPOSTINCs(ocode* list, int32_t* count) {
    return remove_trailing(list, count, [](const ocode* n) { return is_opcode(n, TBLRDPOSTINC); });
}

ocode* o18RemoveTrailingTBLRDPOSTDECs(ocode* list, int32_t* count) {
    return remove_trailing(list, count, [](const ocode* n) { return is_opcode(n, TBLRDPOSTDEC); });
}

// ---- Cost helpers ----

int count_set_bits(uint32_t value) {
    int n = 0;
    for (; value; value &= value - 1) ++n;
    return n;
}

int log2(uint32_t value) {
    if (value == 0 || (value & (value - 1)) != 0) return -1;
    int n = 0;
    while (value >>= 1) ++n;
    return n;
}
