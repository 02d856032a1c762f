#include "LanguageToolShared/mginst.h"
#include "compiler/front/scan.h"

DvsProc GetProcessor();

int scan_is_mnemonic(const char* text) {
    InstType type;
    return mnemonic2type(text, &type, getInstSet(GetProcessor()), 1);
}
