// How the non-extended build's rule actions reach software-stack bytes
// without the indexed instruction forms: through the frame pointer's views
// INDF2, PLUSW2, POSTINC2 and POSTDEC2, with W loaded with the byte's offset
// from FSR2, and with INDF1 (the free byte at the stack top) as the place to
// park W or a byte in transit. Every helper leaves FSR2 as it found it.
#pragma once

#include <cstdint>

#include "actions/action_support.h"

namespace sel::act::slot {

// The stack-byte form of frame offset j: INDF2 when j is 0 (nothing
// emitted), else `MOVLW j` and PLUSW2. Returns the register to name.
symbol* byteForm(Code& c, int32_t j);
// The PLUSW2 form: `MOVLW j` and PLUSW2, also when j is 0.
symbol* plusW2Form(Code& c, int32_t j);
// The form a rule's table asks for.
enum class Form { Byte, PlusW2 };
symbol* form(Code& c, int32_t j, Form f);

// One MOVFF.
void movff(Code& c, symbol* src, int32_t soff, symbol* dst, int32_t doff);

// n bytes of the slot at offset k copied to dst+i (byte 0 first), each
// through its own form; and the other way round.
void readSlot(Code& c, int32_t k, int n, symbol* dst, int32_t doff, Form f = Form::Byte);
void writeSlot(Code& c, symbol* src, int32_t soff, int32_t k, int n, Form f = Form::Byte);

// The walk at offset 0: an n-byte value read or written through POSTINC2
// for every byte but the last, POSTDEC2 for the last, then `MOVF POSTDEC2,F`
// n-2 times. One byte is plain INDF2.
void walkRead(Code& c, int n, symbol* dst, int32_t doff);
void walkWrite(Code& c, int n, symbol* src, int32_t soff);
// Only the closing `MOVF POSTDEC2,F` of an n-byte walk.
void walkBack(Code& c, int n);

// W into the stack byte at j: `MOVWF INDF2` at 0, else parked in INDF1
// first (`MOVWF INDF1; MOVLW j; MOVFF INDF1,PLUSW2`).
void storeW(Code& c, int32_t j);
// W from the stack byte at j: `MOVF INDF2,W`, or `MOVLW j; MOVF PLUSW2,W`.
void loadW(Code& c, int32_t j, Form f = Form::Byte);

// One stack byte copied to another through INDF1, each side in the form f.
void copyByte(Code& c, int32_t from, int32_t to, Form f = Form::Byte);

// A literal byte into sym+off: CLRF for 0, SETF for 0xFF, else MOVLW b and
// MOVWF. The n-byte form stores byte 0 first.
void storeLiteral(Code& c, symbol* sym, int32_t off, uint8_t b);
void storeLiteral(Code& c, symbol* sym, int32_t off, uint32_t value, int n);

// A call of a float routine, which keeps FSR2 only, with FSR0 (two bytes)
// or TBLPTR (three bytes) kept: the register's bytes wait on the software
// stack above FSR1 across the call.
void callKeepingFsr0(Code& c, symbol* routine);
void callKeepingTblptr(Code& c, symbol* routine);

}  // namespace sel::act::slot
