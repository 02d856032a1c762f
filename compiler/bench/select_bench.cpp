// Labels and reduces a unit of 5,000 statements of mixed shapes and reports
// the time taken. Actions are empty, so the figure is the selector's own.
#include <chrono>
#include <cstdio>
#include <vector>

#include "reduce.h"
#include "simple_node.h"

namespace {

void nothing(SimpleNode*, int) {}

// Builds one statement tree whose shape depends on i modulo 8, so 5,000 statements give 625 of
// each shape. For i = 13 the shape is 5, a 16-bit left shift by 13 % 17 = 13.
SimpleNode* statement(Forest& f, int i) {
  auto byte = [&] { return f.op("I_IND8RAM8", f.op("I_IDRAM8")); };
  switch (i % 8) {
    case 0: return f.op("I_PSTINC8RAM", byte());
    case 1: return f.op("I_SUB8A", byte(), f.cnst("I_CNST8", i & 0xff));
    case 2: return f.op("I_SHR8A", byte(), f.cnst("I_CNST8", i % 9));
    case 3: {
      // Each I_ARG8 takes the chain so far as its first child, so I_NOP ends up innermost. For i =
      // 3 the constants are 3, 4 and 5.
      SimpleNode* args = f.op("I_NOP");
      for (int a = 0; a < 3; ++a) args = f.op("I_ARG8", args, f.cnst("I_CNST8", a + i));
      return f.op("I_CALL", f.op("I_IDROM24"), args);
    }
    case 4: return f.op("I_RIGHT", f.op("I_PREINC8RAM", byte()), f.op("I_RET8", f.cnst("I_CNST8", i)));
    case 5: return f.op("I_SHL16A", f.op("I_IND16RAM16", f.op("I_IDSTK")), f.cnst("I_CNST8", i % 17));
    case 6: return f.op("I_SWITCH8", f.op("I_COM8", f.cnst("I_CNST8", i)));
    default: return f.op("I_RET16", f.op("I_SHR16", f.op("I_IDRAM8"), f.cnst("I_CNST8", i % 20)));
  }
}

}  // namespace

int main() {
  // Rules are numbered from 1, and a rule without a string gets no action.
  for (int r = 1; r <= sel::RULE_COUNT; ++r)
    if (sel::_string[r]) sel::registerAction<SimpleNode>(2, r, nothing);
  Forest f;
  std::vector<SimpleNode*> unit;
  // All trees are built before the clock starts, which keeps their construction out of the figure.
  for (int i = 0; i < 5000; ++i) unit.push_back(statement(f, i));
  auto start = std::chrono::steady_clock::now();
  for (SimpleNode* s : unit) sel::selectStatement(s);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("select_bench: labelled and reduced %zu statements in %.2f ms\n", unit.size(), ms);
  return 0;
}
