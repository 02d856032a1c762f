// The non-extended build's interrupt context save: MOVFF pushes through
// PREINC1 (the free byte at FSR1 belongs to the interrupted code) of what
// the scans of gen18int.cpp find changed, the save= list and the sections
// ".tmpdata" and "MATH_DATA" when calls or the math library may touch them;
// the exit pops in exactly the reverse order.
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
    Code& push(symbol* s, int32_t off) { return *this << o18MovFFX(1, s, off, PREINC1sym, 0, line_, file_); }
    Code& pop(symbol* s, int32_t off) { return *this << o18MovFFX(1, POSTDEC1sym, 0, s, off, line_, file_); }
};

void add_section_item(interrupt_info* info, const char* name) {
    auto* item = static_cast<save_item*>(std::calloc(1, sizeof(save_item)));
    if (!item) {
        post_error(101);
        return;
    }
    item->kind = SAVE_SECTION;
    item->sym = make_save_section_symbol(name);
    item->next = info->save_list;
    if (info->save_list) info->save_list->prev = item;
    info->save_list = item;
}

}  // namespace

ocode* s_process_interrupt(interrupt_info* info, int32_t n, int32_t multi_bank, ocode* body, int32_t line,
                           const char* file, int32_t end_line, const char* end_file) {
    COMPILER_ASSERT(info != nullptr);
    COMPILER_ASSERT(body != nullptr);
    const int32_t* no = info->nosave;
    const int32_t* yes = info->save;
    bool small = memory_model == 0;

    int f = s_does_make_function_call(body);
    int fsr0 = s_does_change_FSR0(body), math = s_does_change_MATH_DATA(body);
    int tblptr = s_does_change_TBLPTR(body), tblptru = s_does_change_TBLPTRU(body);
    int tablat = s_does_change_TABLAT(body), prod = s_does_change_PROD(body);
    int pclath = s_does_change_PCLAT(body), pclatu = s_does_change_PCLATU(body);

    bool s_tmpdata = (f && !no[NOSAVE_TMPDATA]) || yes[SAVE_FLAG_TMPDATA];
    bool s_math = (math != 0 && !no[NOSAVE_MATH_DATA]) || yes[SAVE_FLAG_MATH_DATA];
    // ".tmpdata" goes to the head first, so "MATH_DATA" is saved first.
    if (s_tmpdata) add_section_item(info, "..tmpdata");
    if (s_math) add_section_item(info, ".MATH_DATA");

    bool s_fsr0 = ((info->section_in_save_list || s_tmpdata || s_math || fsr0 != 0) && !no[NOSAVE_FSR0]) ||
                  yes[SAVE_FLAG_FSR0];
    bool s_tblptr = ((f || tblptr) && !no[NOSAVE_TBLPTR]) || yes[SAVE_FLAG_TBLPTR];
    bool s_tblptru = (((tblptru == 1 && small) || ((tblptr || tblptru) && !small)) && !no[NOSAVE_TBLPTRU]) ||
                     yes[SAVE_FLAG_TBLPTRU];
    bool s_tablat = ((f || tablat) && !no[NOSAVE_TABLAT]) || yes[SAVE_FLAG_TABLAT];
    bool s_prod = (prod != 0 && !no[NOSAVE_PROD]) || yes[SAVE_FLAG_PROD];
    bool s_pclath = ((f || pclath) && !no[NOSAVE_PCLATH]) || yes[SAVE_FLAG_PCLATH];
    bool s_pclatu = (((pclatu == 1 && small) || ((pclath || pclatu) && !small)) && !no[NOSAVE_PCLATU]) ||
                    yes[SAVE_FLAG_PCLATU];
    bool s_fsr2 = n == 0 && yes[SAVE_FLAG_FSR2];

    bool low = !info->high_priority;
    post_at_interrupt(info, true, [&] {
        if (!s_math) warn_unsaved(math, no[NOSAVE_MATH_DATA], "MATH_DATA");
        warn_unsaved(fsr0, no[NOSAVE_FSR0], "FSR0");
        warn_unsaved_registers({tblptr, tblptru, tablat, prod, pclath, pclatu}, no, low);
    });

    Code c(line, file);
    if (low) {
        if (!no[NOSAVE_STATUS]) c.push(STATUSsym, 0);
        if (!no[NOSAVE_BSR]) c.push(BSRsym, 0);
        if (!no[NOSAVE_WREG]) c << i18_MOVWF(PREINC1sym, 0, 0);
    }
    if (!multi_bank) c.push(FSR2Hsym, 0) << o18MovFFX(1, FSR1Hsym, 0, FSR2Hsym, 0, line, file);
    if (s_fsr2) {
        c.push(FSR2Lsym, 0);
        if (multi_bank) c.push(FSR2Hsym, 0);
    }
    if (s_fsr0) c.push(FSR0Lsym, 0).push(FSR0Hsym, 0);
    if (s_tblptr) c.push(TBLPTRLsym, 0).push(TBLPTRHsym, 0);
    if (s_tblptru) c.push(TBLPTRUsym, 0);
    if (s_tablat) c.push(TABLATsym, 0);
    if (s_prod) c.push(PRODLsym, 0).push(PRODHsym, 0);
    if (s_pclath) c.push(PCLATHsym, 0);
    if (s_pclatu) c.push(PCLATUsym, 0);
    const SaveListCode list = save_list_around(info->save_list, n, multi_bank, body, line, file, end_line, end_file);
    c << list.entry;

    Code e(end_line, end_file);
    e << list.exit;
    if (s_pclatu) e.pop(PCLATUsym, 0);
    if (s_pclath) e.pop(PCLATHsym, 0);
    if (s_prod) e.pop(PRODHsym, 0).pop(PRODLsym, 0);
    if (s_tablat) e.pop(TABLATsym, 0);
    if (s_tblptru) e.pop(TBLPTRUsym, 0);
    if (s_tblptr) e.pop(TBLPTRHsym, 0).pop(TBLPTRLsym, 0);
    if (s_fsr0) e.pop(FSR0Hsym, 0).pop(FSR0Lsym, 0);
    if (s_fsr2) {
        if (multi_bank) e.pop(FSR2Hsym, 0);
        e.pop(FSR2Lsym, 0);
    }
    if (!multi_bank) e.pop(FSR2Hsym, 0);
    if (low) {
        if (!no[NOSAVE_WREG]) e << i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0);
        if (!no[NOSAVE_BSR]) e.pop(BSRsym, 0);
        if (!no[NOSAVE_STATUS]) e.pop(STATUSsym, 0);
    }
    e << i18_RETFIE(info->high_priority ? 1 : 0);
    return objAppend(c.head(), e.head());
}
