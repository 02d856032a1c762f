// A minimal tree node for exercising the matcher and reduce driver without
// the front end: operator, two operands, state slot and the few data fields
// that costs read.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>

#include "matcher.h"

struct SimpleNode {
  int op = 0;
  SimpleNode* left = nullptr;
  SimpleNode* right = nullptr;
  void* state = nullptr;
  int32_t value = 0;     // constant value
  int32_t bitSize = 0;   // bit-field width
  int32_t amount = 1;    // increment amount
  int cases = 0;         // cases of a switch
  int32_t offset = 0;    // frame offset of an I_IDSTK symbol
  int cop = 0;           // operation code of an I_cop* node
  int32_t memberOffset = 0;
  bool isVolatile = false;
  long line = 0;
  void* data = nullptr;  // section record or function symbol of statement nodes
};

template <>
struct sel::NodeAccess<SimpleNode> {
  static int op(const SimpleNode* n) { return n->op; }
  static SimpleNode* left(const SimpleNode* n) { return n->left; }
  static SimpleNode* right(const SimpleNode* n) { return n->right; }
  static void*& state(SimpleNode* n) { return n->state; }
  static int32_t cnst(const SimpleNode* n) { return n->value; }
  static int32_t bit_size(const SimpleNode* n) { return n->bitSize; }
  static int32_t amount(const SimpleNode* n) { return n->amount; }
  static bool one_case(const SimpleNode* n) { return n->cases == 1; }
  static int32_t sym_offset(const SimpleNode* n) { return n->offset; }
  static int cop(const SimpleNode* n) { return n->cop; }
  static int32_t member_offset(const SimpleNode* n) { return n->memberOffset; }
  static bool is_volatile(const SimpleNode* n) { return n->isVolatile; }
  static long line(const SimpleNode* n) { return n->line; }
};

// Owns the nodes of hand-built trees and their node states.
class Forest {
 public:
  Forest() = default;
  Forest(const Forest&) = delete;
  Forest& operator=(const Forest&) = delete;
  ~Forest() {
    for (SimpleNode& n : nodes_) std::free(n.state);
  }
  SimpleNode* op(int code, SimpleNode* l = nullptr, SimpleNode* r = nullptr) {
    nodes_.push_back(SimpleNode{});
    SimpleNode* n = &nodes_.back();
    n->op = code;
    n->left = l;
    n->right = r;
    return n;
  }
  SimpleNode* op(const char* name, SimpleNode* l = nullptr, SimpleNode* r = nullptr) {
    return op(sel::opCode(name), l, r);
  }
  SimpleNode* cnst(const char* name, int32_t value) {
    SimpleNode* n = op(name);
    n->value = value;
    return n;
  }

 private:
  std::deque<SimpleNode> nodes_;
};

inline const sel::NodeState* stateOf(const SimpleNode* n) {
  return static_cast<const sel::NodeState*>(n->state);
}
