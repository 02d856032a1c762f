#include "matcher.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace sel {

void fatal(const char* fn, const char* fmt, ...) {
  (void)fn;
  va_list ap;
  va_start(ap, fmt);
  if (std::strncmp(fmt, "Bad terminal", 12) == 0) {
    int op = va_arg(ap, int);
    std::string_view name = opName(op);
    if (!name.empty())
      std::printf("Bad terminal %.*s\n", int(name.size()), name.data());
    else
      std::printf("Bad terminal %d\n", op);
  } else {
    std::vprintf(fmt, ap);
    std::printf("\n");
  }
  va_end(ap);
  std::fflush(stdout);
  std::exit(1);
}

int _rule(const NodeState* state, int goal) {
  if (goal < 1 || goal > NT_COUNT) fatal("_rule", "Bad goal nonterminal %d\n", goal);
  if (!state) return 0;
  int field = ruleField(state, goal);
  return field < _decode_size[goal] ? _decode[goal][field] : 0;
}

bool copiedToTemporary(const void* state, int nt) {
  const auto* s = static_cast<const NodeState*>(state);
  for (int r = _rule(s, nt); r != 0 && _rules[r].chainFrom != 0; r = _rule(s, _rules[r].chainFrom)) {
    const int lhs = _rules[r].lhs;
    if (lhs == NT_tmp8 || lhs == NT_tmp16 || lhs == NT_tmp24 || lhs == NT_tmp32) return true;
  }
  return false;
}

bool derivedByChain(const void* state, int nt) {
  const int r = _rule(static_cast<const NodeState*>(state), nt);
  return r != 0 && _rules[r].chainFrom != 0;
}

const char* dbg_brg_rule_string(int rule) {
  return rule >= 1 && rule <= RULE_COUNT ? _string[rule] : nullptr;
}

}  // namespace sel
