/*
 * Defines the attribute stack and hook tables the selection templates share, plus the failure
 * paths that end the program.
 */
#include "reduce.h"

#include <cstdlib>

namespace sel {

AttribFrame s_attrib_stack[sATTRIBSTACKSIZE];
// Back at the base between statements, so the finished statement's code stays readable in frame 0.
AttribFrame* s_attrib_stack_tos = s_attrib_stack;
int level = 1;
ReduceHooks reduceHooks;

void reduceInternalError(const char* condition) {
  if (reduceHooks.internalError) reduceHooks.internalError(condition);
  std::fprintf(stderr, "Internal compiler error: %s\n", condition);
  std::abort();
}

void sAllocTempStorage(AttribFrame* frame, int32_t size) {
  reduceCheck(reduceHooks.tmpGetSym && reduceHooks.tmpAlloc, "temporaries are available");
  frame->sym = reduceHooks.tmpGetSym();
  frame->offset = reduceHooks.tmpAlloc(size);
}

void reduceUncovered(const void* node) {
  // Should the hook return, the exit below still keeps the noreturn promise sReduce relies on.
  if (reduceHooks.uncovered) reduceHooks.uncovered(node);
  std::fprintf(stderr, "-internal- unable to reduce tree:\n");
  std::exit(1);
}

}  // namespace sel

#include "statement_loop.h"

namespace sel {
StatementLoopHooks loopHooks;
}  // namespace sel
