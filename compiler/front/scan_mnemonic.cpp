#include "LanguageToolShared/mginst.h"
#include "compiler/front/driver.h"
#include "compiler/front/scan.h"

// Mnemonics of the selected device's instruction set, extended ones included.
int scan_is_mnemonic(const char* text) {
    InstType type;
    return mnemonic2type(text, &type, getInstSet(GetProcessor()), 1);
}
