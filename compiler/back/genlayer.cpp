#include "compiler/back/genlayer.h"

#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"

void genInit() {
    // The driver refuses every other family before translation starts.
    COMPILER_ASSERT(getInstSet(GetProcessor()) == INSTSET_Q8X);
    gen_init();
}

void genTranslate(stmt_node* list) { generate_code(list); }

void genFree() {}
