#include "stack_slot.h"

#include "compiler/back/gen18.h"

namespace sel::act::slot {

symbol* byteForm(Code& c, int32_t j) {
    if (j == 0) return INDF2sym;
    return plusW2Form(c, j);
}

symbol* plusW2Form(Code& c, int32_t j) {
    c << i18_MOVLW(j & 0xFF);
    return PLUSW2sym;
}

symbol* form(Code& c, int32_t j, Form f) { return f == Form::Byte ? byteForm(c, j) : plusW2Form(c, j); }

void movff(Code& c, symbol* src, int32_t soff, symbol* dst, int32_t doff) {
    c << o18MovFFX(1, src, soff, dst, doff, c.line(), c.file());
}

void readSlot(Code& c, int32_t k, int n, symbol* dst, int32_t doff, Form f) {
    for (int i = 0; i < n; ++i) {
        symbol* r = form(c, k + i, f);
        movff(c, r, 0, dst, doff + i);
    }
}

void writeSlot(Code& c, symbol* src, int32_t soff, int32_t k, int n, Form f) {
    for (int i = 0; i < n; ++i) {
        symbol* r = form(c, k + i, f);
        movff(c, src, soff + i, r, 0);
    }
}

void walkBack(Code& c, int n) {
    for (int i = 0; i < n - 2; ++i) c << i18_opWF(MOVF, POSTDEC2sym, 0, 1, 0);
}

void walkRead(Code& c, int n, symbol* dst, int32_t doff) {
    if (n == 1) return movff(c, INDF2sym, 0, dst, doff);
    for (int i = 0; i < n; ++i) movff(c, i < n - 1 ? POSTINC2sym : POSTDEC2sym, 0, dst, doff + i);
    walkBack(c, n);
}

void walkWrite(Code& c, int n, symbol* src, int32_t soff) {
    if (n == 1) return movff(c, src, soff, INDF2sym, 0);
    for (int i = 0; i < n; ++i) movff(c, src, soff + i, i < n - 1 ? POSTINC2sym : POSTDEC2sym, 0);
    walkBack(c, n);
}

void storeW(Code& c, int32_t j) {
    if (j == 0) {
        c << i18_MOVWF(INDF2sym, 0, 0);
        return;
    }
    c << i18_MOVWF(INDF1sym, 0, 0);
    c << i18_MOVLW(j & 0xFF);
    movff(c, INDF1sym, 0, PLUSW2sym, 0);
}

void loadW(Code& c, int32_t j, Form f) {
    symbol* r = form(c, j, f);
    c << i18_opWF(MOVF, r, 0, 0, 0);
}

void copyByte(Code& c, int32_t from, int32_t to, Form f) {
    movff(c, form(c, from, f), 0, INDF1sym, 0);
    movff(c, INDF1sym, 0, form(c, to, f), 0);
}

void storeLiteral(Code& c, symbol* sym, int32_t off, uint8_t b) {
    if (b == 0)
        c << i18_CLRF(sym, off, 0);
    else if (b == 0xFF)
        c << i18_SETF(sym, off, 0);
    else
        c << i18_MOVLW(b) << i18_MOVWF(sym, off, 0);
}

void storeLiteral(Code& c, symbol* sym, int32_t off, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) storeLiteral(c, sym, off + i, static_cast<uint8_t>(i < 4 ? value >> (8 * i) : 0));
}

void callKeepingFsr0(Code& c, symbol* routine) {
    movff(c, FSR0Lsym, 0, POSTINC1sym, 0);
    movff(c, FSR0Lsym, 1, POSTINC1sym, 0);
    c << o18CallTORMATH(routine, c.line(), c.file());
    c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
    movff(c, POSTDEC1sym, 0, FSR0Lsym, 1);
    movff(c, INDF1sym, 0, FSR0Lsym, 0);
}

void callKeepingTblptr(Code& c, symbol* routine) {
    for (int i = 0; i < 3; ++i) movff(c, TBLPTRLsym, i, POSTINC1sym, 0);
    c << o18CallTORMATH(routine, c.line(), c.file());
    c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
    movff(c, POSTDEC1sym, 0, TBLPTRLsym, 2);
    movff(c, POSTDEC1sym, 0, TBLPTRLsym, 1);
    movff(c, INDF1sym, 0, TBLPTRLsym, 0);
}

}  // namespace sel::act::slot
