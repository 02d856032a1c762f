// Switch dispatch as a chain of equality tests, and float literal stores.
#include "compiler/back/gen18seq_util.h"

namespace {

// Compares the value with each case in list order and branches to the label of the first match, so
// an earlier entry wins over a later duplicate. Cases 1 and 5 without a default give: test 1, BZ,
// test 5, BZ, branch to the exit. An empty list leaves just the final branch.
ocode* chain(int32_t width, symbol* s, int32_t off, int32_t banked, const switch_case_view* cases,
             symbol* default_label, symbol* exit_label, int32_t line, const char* file) {
    ocode* list = nullptr;
    ocode* last = nullptr;
    for (const switch_case_view* k = cases; k; k = k->next) {
        ocode* test = width == 2 ? o18Equal16_Gconst(s, off, banked, INT_CONST, k->value, nullptr, 0, line, file)
                                 : o18Equal_Gconst(width, s, off, banked, INT_CONST, k->value, nullptr, 0, line, file);
        list = objAppendAfter(list, &last, test);
        // BZ acts on the Z flag of the test before it, so nothing that changes flags may come
        // between them.
        list = objAppendAfter(list, &last, objBZSymbol(k->label, line, file));
    }
    return objAppendAfter(list, &last, objBranchSymbol(default_label ? default_label : exit_label, line, file));
}

}  // namespace

ocode* o18Switch16(symbol* s, int32_t off, int32_t banked, const switch_case_view* cases, symbol* default_label,
                   symbol* exit_label, int32_t line, const char* file) {
    return chain(2, s, off, banked, cases, default_label, exit_label, line, file);
}

ocode* o18Switch24(symbol* s, int32_t off, int32_t banked, const switch_case_view* cases, symbol* default_label,
                   symbol* exit_label, int32_t line, const char* file) {
    return chain(3, s, off, banked, cases, default_label, exit_label, line, file);
}

ocode* o18Switch32(symbol* s, int32_t off, int32_t banked, const switch_case_view* cases, symbol* default_label,
                   symbol* exit_label, int32_t line, const char* file) {
    return chain(4, s, off, banked, cases, default_label, exit_label, line, file);
}

ocode* o18MovLiteralFloat(symbol* dst, int32_t doff, int32_t banked, uint32_t pattern, int32_t line,
                          const char* file) {
    ocode* list = nullptr;
    // The pattern is stored from its low byte up: 0x3F800000 puts 00, 00, 80 and 3F at offsets 0
    // to 3.
    for (int32_t i = 0; i < 4; ++i)
        list = objAppend(list, o18StoreLiteralF(dst, doff + i, banked, INT_CONST, pattern, nullptr, 0, i, line, file));
    return list;
}
