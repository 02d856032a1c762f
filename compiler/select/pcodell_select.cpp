// The selector over the compiler's low-level trees.

#include "pcodell_access.h"
#include "statement_loop.h"

namespace sel {

bool (*switchHasOneCase)(const switch_info* info) = nullptr;
bool (*symbolIsVolatile)(const symbol* sym) = nullptr;

template void _label<pcodell_t>(pcodell_t*);
template void _kids<pcodell_t>(pcodell_t*, int, pcodell_t**);
template void sReduce<pcodell_t>(pcodell_t*, int);
template void generate_code<stmt_node>(stmt_node*);

}  // namespace sel
