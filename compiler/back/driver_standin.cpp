// Settings of the driver while the driver is not part of the build.
#include "compiler/back/driver_view.h"

int32_t generic_processor_flag = 1;
int32_t memory_model = 0;
int32_t stack_multi_bank_flag = 0;
int32_t lfsr_valid = 0;
int32_t emit_assembly_flag = 0;

namespace {
DvsProc s_processor{};
const char* s_object_name = "";
}  // namespace

void SetProcessor(DvsProc proc) { s_processor = proc; }
DvsProc GetProcessor() { return s_processor; }
const char* getObjectFileName() { return s_object_name; }
