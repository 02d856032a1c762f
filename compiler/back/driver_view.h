// The compiler driver's settings and device as the back end reads them. While
// the driver is not part of the build, a stand-in with the same names holds
// them (driver_standin.cpp).
#pragma once

#include <cstdint>

#include "LanguageToolShared/mgproc.h"
#include "compiler/back/back_config.h"

#if BACK_HAVE_DRIVER
#include "compiler/front/driver.h"
#else
extern int32_t generic_processor_flag;
extern int32_t memory_model;
extern int32_t stack_multi_bank_flag;
extern int32_t lfsr_valid;
extern int32_t emit_assembly_flag;
void SetProcessor(DvsProc proc);
DvsProc GetProcessor();
const char* getObjectFileName();
#endif
