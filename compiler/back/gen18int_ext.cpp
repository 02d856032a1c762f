// The extended build's interrupt context save: the scans of gen18int.cpp
// decide, pushes and pops of exactly the changed locations (plus save=,
// minus nosave=) wrap the body, and saved sections are copied whole.
#include <cstdlib>
#include <string>

#include "compiler/back/code_appender.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/gen18int_shared.h"

namespace {

class Code : public CodeAppender<Code> {
public:
    using CodeAppender::CodeAppender;
    using CodeAppender::operator<<;
    Code& movff(symbol* src, int32_t soff, symbol* dst, int32_t doff) {
        return *this << o18MovFFX(1, src, soff, dst, doff, line_, file_);
    }
};

}  // namespace

// The scans must see the bare body, before any save code is wrapped around it, or the pushes and
// section loops would count as changes. The record is altered too: an added section item stays in
// info->save_list.
ocode* s_process_interrupt(interrupt_info* info, int32_t n, int32_t multi_bank, ocode* body, int32_t line,
                           const char* file, int32_t end_line, const char* end_file) {
    COMPILER_ASSERT(info != nullptr);
    COMPILER_ASSERT(body != nullptr);

    int calls = s_does_make_function_call(body);
    int fsr0 = s_does_change_FSR0(body), fsr2 = s_does_change_FSR2(body);
    int math = s_does_change_MATH_DATA(body), tblptr = s_does_change_TBLPTR(body);
    int tblptru = s_does_change_TBLPTRU(body), tablat = s_does_change_TABLAT(body);
    int prod = s_does_change_PROD(body), pclath = s_does_change_PCLAT(body);
    int pclatu = s_does_change_PCLATU(body);
    const int32_t* no = info->nosave;
    const int32_t* yes = info->save;

    // `calls` leaves math routines out, so a body that calls nothing else does not save this
    // section unless save= asks for it.
    bool save_tmpdata = (calls && !no[NOSAVE_TMPDATA]) || yes[SAVE_FLAG_TMPDATA];
    if (save_tmpdata) {
        auto* item = static_cast<save_item*>(std::calloc(1, sizeof(save_item)));
        if (!item) post_error(101);
        item->kind = SAVE_SECTION;
        item->sym = make_save_section_symbol("..tmpdata");
        // Putting the item at the head makes the section the first of the list to be pushed and
        // the last to be popped. The zeroed item already has the null `prev` at which the exit
        // walk stops.
        item->next = info->save_list;
        if (info->save_list) info->save_list->prev = item;
        info->save_list = item;
    }

    // The section loops walk with FSR0, so a section in the list requires saving it even when the
    // body never touches it. As in the tests below, save= wins over nosave=.
    bool s_fsr0 =
        ((info->section_in_save_list || fsr0 != 0 || save_tmpdata) && !no[NOSAVE_FSR0]) || yes[SAVE_FLAG_FSR0];
    // With a frame (n not 0) a change found by the scan does not lead to a push here; only save=
    // does.
    bool s_fsr2 = (n == 0 && fsr2 != 0) || yes[SAVE_FLAG_FSR2];
    bool s_math = ((calls || math) && !no[NOSAVE_MATH_DATA]) || yes[SAVE_FLAG_MATH_DATA];
    bool s_tblptr = ((calls || tblptr) && !no[NOSAVE_TBLPTR]) || yes[SAVE_FLAG_TBLPTR];
    // A sure change counts on its own. With memory_model zero, a 2 from a call does not save the
    // upper byte; with it nonzero, a 2 for either part of the pointer is enough.
    bool s_tblptru =
        ((tblptru == 1 || (memory_model && (tblptr || tblptru))) && !no[NOSAVE_TBLPTRU]) || yes[SAVE_FLAG_TBLPTRU];
    bool s_tablat = ((calls || tablat) && !no[NOSAVE_TABLAT]) || yes[SAVE_FLAG_TABLAT];
    // Tests the scan result instead of `calls`, because a math routine may change PROD as well and
    // gives 2.
    bool s_prod = (prod != 0 && !no[NOSAVE_PROD]) || yes[SAVE_FLAG_PROD];
    bool s_pclath = ((calls || pclath) && !no[NOSAVE_PCLATH]) || yes[SAVE_FLAG_PCLATH];
    bool s_pclatu =
        ((pclatu == 1 || (memory_model && (pclath || pclatu))) && !no[NOSAVE_PCLATU]) || yes[SAVE_FLAG_PCLATU];

    bool low = !info->high_priority;
    post_at_interrupt(info, false, [&] {
        warn_unsaved(fsr0, no[NOSAVE_FSR0], "FSR0");
        warn_unsaved(math, no[NOSAVE_MATH_DATA], "__RETVAL0 (MATH_DATA)");
        warn_unsaved_registers({tblptr, tblptru, tablat, prod, pclath, pclatu}, no, low);
    });

    // Every push pre-increments: the byte at FSR1 on entry belongs to the
    // interrupted code.
    Code c(line, file);
    // STATUS goes first because the flags change as soon as a MOVF or XORWF runs, and W has to be
    // on the stack before a section loop uses it.
    if (low) {
        if (!no[NOSAVE_STATUS]) c.movff(STATUSsym, 0, PREINC1sym, 0);
        if (!no[NOSAVE_BSR]) c.movff(BSRsym, 0, PREINC1sym, 0);
        if (!no[NOSAVE_WREG]) c << i18_MOVWF(PREINC1sym, 0, 0);
    }
    // Offset 1 is the high byte: FSR2H is saved and then takes FSR1H's value. If s_fsr2 is set
    // too, the later push holds that copy, and only the last FSR2H pop brings back the value from
    // entry.
    if (!multi_bank) c.movff(FSR2Lsym, 1, PREINC1sym, 0).movff(FSR1Lsym, 1, FSR2Lsym, 1);
    if (s_fsr0) c.movff(FSR0Lsym, 0, PREINC1sym, 0).movff(FSR0Lsym, 1, PREINC1sym, 0);
    if (s_fsr2) c.movff(FSR2Lsym, 0, PREINC1sym, 0).movff(FSR2Lsym, 1, PREINC1sym, 0);
    if (s_math)
        for (int i = 0; i < 4; ++i) c.movff(RETVALsym, i, PREINC1sym, 0);
    if (s_tblptr) c.movff(TBLPTRsym, 0, PREINC1sym, 0).movff(TBLPTRsym, 1, PREINC1sym, 0);
    if (s_tblptru) c.movff(TBLPTRLsym, 2, PREINC1sym, 0);
    if (s_tablat) c.movff(TABLATsym, 0, PREINC1sym, 0);
    if (s_prod) c.movff(PRODLsym, 0, PREINC1sym, 0).movff(PRODLsym, 1, PREINC1sym, 0);
    if (s_pclath) c.movff(PCLATHsym, 0, PREINC1sym, 0);
    if (s_pclatu) c.movff(PCLATUsym, 0, PREINC1sym, 0);
    // The list comes after the register pushes, so FSR0, W and STATUS can already be on the stack
    // when the section loops use them.
    const SaveListCode list = save_list_around(info->save_list, n, multi_bank, body, line, file, end_line, end_file);
    c << list.entry;

    // Pops mirror the pushes exactly, high byte before low byte. A push added above needs its pop
    // at the mirrored place here, or each later pop takes a wrong byte.
    Code e(end_line, end_file);
    e << list.exit;
    if (s_pclatu) e.movff(POSTDEC1sym, 0, PCLATUsym, 0);
    if (s_pclath) e.movff(POSTDEC1sym, 0, PCLATHsym, 0);
    if (s_prod) e.movff(POSTDEC1sym, 0, PRODLsym, 1).movff(POSTDEC1sym, 0, PRODLsym, 0);
    if (s_tablat) e.movff(POSTDEC1sym, 0, TABLATsym, 0);
    if (s_tblptru) e.movff(POSTDEC1sym, 0, TBLPTRLsym, 2);
    if (s_tblptr) e.movff(POSTDEC1sym, 0, TBLPTRsym, 1).movff(POSTDEC1sym, 0, TBLPTRsym, 0);
    if (s_math)
        for (int i = 3; i >= 0; --i) e.movff(POSTDEC1sym, 0, RETVALsym, i);
    if (s_fsr2) e.movff(POSTDEC1sym, 0, FSR2Lsym, 1).movff(POSTDEC1sym, 0, FSR2Lsym, 0);
    if (s_fsr0) e.movff(POSTDEC1sym, 0, FSR0Lsym, 1).movff(POSTDEC1sym, 0, FSR0Lsym, 0);
    if (!multi_bank) e.movff(POSTDEC1sym, 0, FSR2Lsym, 1);
    if (low) {
        // MOVF sets the Z and N flags, so W must come back before STATUS; the MOVFF pops after it
        // leave the flags alone.
        if (!no[NOSAVE_WREG]) e << i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0);
        if (!no[NOSAVE_BSR]) e.movff(POSTDEC1sym, 0, BSRsym, 0);
        if (!no[NOSAVE_STATUS]) e.movff(POSTDEC1sym, 0, STATUSsym, 0);
    }
    // With 1 the return reloads W, STATUS and BSR from the shadow registers, which is why a
    // high-priority function pushes none of them.
    e << i18_RETFIE(info->high_priority ? 1 : 0);
    return objAppend(c.head(), e.head());
}
