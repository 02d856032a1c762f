// Accessors that the grammar's cost expressions use, over the node p being
// labelled. They reach the node type only through NodeAccess<N>, which every
// node type the matcher runs on specialises with static functions:
//   int op(const N*); N* left(const N*); N* right(const N*); void*& state(N*);
//   int32_t cnst(const N*)       32-bit value of a constant node
//   int32_t bit_size(const N*)   width of a bit-field member access
//   int32_t amount(const N*)     increment amount of ++/-- nodes
//   bool one_case(const N*)      switch whose case list holds exactly one case
//   int32_t sym_offset(const N*) frame offset of the symbol an I_IDSTK names
//   int cop(const N*)            operation code of an I_cop* node (COP_ADD ..)
//   int32_t member_offset(const N*) byte offset of a member access
//   bool is_volatile(const N*)   identifier node naming a volatile object
//   long line(const N*)          source line (trace)
#pragma once

#include <cstdint>

#include "opcodes.h"
#include "sel_generated.h"

namespace sel {

template <class N>
struct NodeAccess;

// Low byte and low 16 bits of the constant of the first or second operand,
// or of the node itself, read unsigned.
template <class N> int lcnst8(const N* p) { using A = NodeAccess<N>; return int(uint32_t(A::cnst(A::left(p))) & 0xffu); }
template <class N> int rcnst8(const N* p) { using A = NodeAccess<N>; return int(uint32_t(A::cnst(A::right(p))) & 0xffu); }
template <class N> int lcnst16(const N* p) { using A = NodeAccess<N>; return int(uint32_t(A::cnst(A::left(p))) & 0xffffu); }
template <class N> int rcnst16(const N* p) { using A = NodeAccess<N>; return int(uint32_t(A::cnst(A::right(p))) & 0xffffu); }
template <class N> int cnst16(const N* p) { return int(uint32_t(NodeAccess<N>::cnst(p)) & 0xffffu); }
template <class N> int32_t bit_size(const N* p) { return NodeAccess<N>::bit_size(p); }
template <class N> int32_t amount(const N* p) { return NodeAccess<N>::amount(p); }
template <class N> bool one_case(const N* p) { return NodeAccess<N>::one_case(p); }
template <class N> int32_t sym_offset(const N* p) { return NodeAccess<N>::sym_offset(p); }

// Nodes inside a pattern, for costs that read a constant or an operation
// code below the node's own kids.
template <class N> const N* lkid(const N* p) { return NodeAccess<N>::left(p); }
template <class N> const N* rkid(const N* p) { return NodeAccess<N>::right(p); }

// A node's constant at a width: low 8 bits, low 16 bits or all 32 bits,
// unsigned; and a bit-field node's width. 24-bit constants are read at 32 bits:
// their upper byte is part of the value word all the same.
template <class N> int cnst8_at(const N* n) { return int(uint32_t(NodeAccess<N>::cnst(n)) & 0xffu); }
template <class N> int cnst16_at(const N* n) { return int(uint32_t(NodeAccess<N>::cnst(n)) & 0xffffu); }
template <class N> uint32_t cnst32_at(const N* n) { return uint32_t(NodeAccess<N>::cnst(n)); }
template <class N> int32_t bit_size_at(const N* n) { return NodeAccess<N>::bit_size(n); }

// Operation codes of the commutative operators' data word.
enum : int { COP_ADD = 0, COP_AND = 1, COP_OR = 2, COP_XOR = 3 };
template <class N> int cop(const N* n) { return NodeAccess<N>::cop(n); }
template <class N> int32_t member_offset(const N* n) { return NodeAccess<N>::member_offset(n); }
template <class N> bool is_volatile(const N* n) { return NodeAccess<N>::is_volatile(n); }

// k when v is exactly 2 to the k, -1 for 0 and for any other value.
constexpr int exact_log2(uint32_t v) {
  if (v == 0 || (v & (v - 1)) != 0) return -1;
  int k = 0;
  while (v >>= 1) ++k;
  return k;
}
constexpr int count_set_bits(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}
// Bytes of a 16-bit constant that a compare must load (non-zero ones), and
// bytes that a store cannot make with CLRF or SETF (neither 0 nor 0xFF).
constexpr int nonzero_bytes16(int v) { return ((v & 0xff) != 0) + ((v & 0xff00) != 0); }
constexpr int mixed_bytes16(int v) {
  auto mixed = [](int b) { return b != 0 && b != 0xff; };
  return mixed(v & 0xff) + mixed((v >> 8) & 0xff);
}

// Words of the code that shifts a byte in place by a constant count: a
// count of 0 or above 7 emits nothing (the shift is done or clears the byte
// elsewhere). The indexed (stack slot) form costs the same.
constexpr int shift8InPlaceWords(int count) {
  switch (count) {
    case 1: return 2;
    case 4: case 7: return 3;
    case 2: case 3: case 5: case 6: return 4;
    default: return 0;
  }
}
constexpr int shl8_in_place(int count) { return shift8InPlaceWords(count); }
constexpr int shl8_in_place_idx(int count) { return shift8InPlaceWords(count); }
constexpr int shr8_in_place(int count) { return shift8InPlaceWords(count); }
constexpr int shr8_in_place_idx(int count) { return shift8InPlaceWords(count); }

// Whether what nonterminal `nt` stands for at a labelled node is a copy of
// the node's value in a temporary (its cheapest derivation chains through a
// tmp class) rather than the object itself.
bool copiedToTemporary(const void* state, int nt);
// The same for a node that is an object in memory (an indirection, such as
// a structure reached through a pointer): a bit-field location made from
// the copy may be read, but a store there would change the copy alone. A
// call's result has no object of its own, so its copy is all there is.
template <class N> bool copied_object(const N* n, int nt) {
  const int op = NodeAccess<N>::op(n);
  return op >= opCode("I_IND8RAM8") && op <= opCode("I_INDXROM24") &&
         copiedToTemporary(NodeAccess<N>::state(const_cast<N*>(n)), nt);
}

// Whether the cheapest derivation of nonterminal `nt` at a labelled node is
// a chain rule: the node's value in that class is a copy of its value in
// another (a named aggregate copied into the consumer's destination, say),
// not one the node's own operator computes there.
bool derivedByChain(const void* state, int nt);
template <class N> bool by_chain(const N* n, int nt) {
  return derivedByChain(NodeAccess<N>::state(const_cast<N*>(n)), nt);
}

#include "sel_costs.inc"

}  // namespace sel
