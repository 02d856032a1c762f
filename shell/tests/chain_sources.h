// The start-up code and linker script that tests of the whole tool chain
// link their units with, for the Q8X4171.
#pragma once

#include <string>

namespace testrun {

// Sets up the software stack and calls main.
inline std::string startupSource(const std::string& device) {
    return "        PROCESSOR " + device +
           "\n"
           "        EXTERN  main, _stack\n"
           "VECTOR  CODE    0x0000\n"
           "        GOTO    entry\n"
           "        CODE\n"
           "entry:\n"
           "        LFSR    1, _stack\n"
           "        LFSR    2, _stack\n"
           "        CALL    main\n"
           "forever:\n"
           "        BRA     forever\n"
           "        END\n";
}

inline const char* const kLinkerScript =
    "CODEPAGE   NAME=vectors  START=0x0    END=0x29   PROTECTED\n"
    "CODEPAGE   NAME=page     START=0x2A   END=0x7FFF\n"
    "ACCESSBANK NAME=accessram START=0x0   END=0x5F   PROTECTED\n"
    "DATABANK   NAME=gpr0     START=0x60   END=0xFF\n"
    "DATABANK   NAME=gpr1     START=0x100  END=0x1FF\n"
    "DATABANK   NAME=gpr2     START=0x200  END=0x2FF\n"
    "ACCESSBANK NAME=accesssfr START=0xF60 END=0xFFF  PROTECTED\n"
    "SECTION    NAME=VECTOR   ROM=vectors\n"
    "STACK      SIZE=0x40     RAM=gpr2\n";

}  // namespace testrun
