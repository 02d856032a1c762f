// Accessors that the grammar's cost expressions use, over the node p being
// labelled. They reach the node type only through NodeAccess<N>, which every
// node type the matcher runs on specialises with static functions:
//   int op(const N*); N* left(const N*); N* right(const N*); void*& state(N*);
//   int32_t cnst(const N*)       32-bit value of a constant node
//   int32_t bit_size(const N*)   width of a bit-field member access
//   int32_t amount(const N*)     increment amount of ++/-- nodes
//   bool one_case(const N*)      switch whose case list holds exactly one case
//   int32_t sym_offset(const N*) frame offset of the symbol an I_IDSTK names
//   long line(const N*)          source line (trace)
#pragma once

#include <cstdint>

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

#include "sel_costs.inc"

}  // namespace sel
