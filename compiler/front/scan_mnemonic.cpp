#include "LanguageToolShared/mginst.h"
#include "compiler/front/driver.h"
#include "compiler/front/mode.h"
#include "compiler/front/scan.h"

// Mnemonics of the selected device's instruction set; the extended-mode
// ones only in the extended build (elsewhere they read as identifiers, so an
// _asm statement using one does not parse).
int scan_is_mnemonic(const char* text) {
    InstType type;
    return mnemonic2type(text, &type, getInstSet(GetProcessor()), compiler_extended_mode ? 1 : 0);
}
