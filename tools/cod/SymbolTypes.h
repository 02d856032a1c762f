// Type codes of the symbols of a debug file, with their names. The list is
// the one source of both the enumeration and the name table.
#pragma once

#include <cstdint>

namespace codfile {

#define COD_SYMBOL_TYPES(X) \
    X(a_reg) X(x_reg) X(c_short) X(c_long) X(c_ushort) X(c_ulong) X(c_pointer) X(c_upointer) \
    X(table) X(m_byte) X(m_boolean) X(m_index) X(byte_array) X(u_byte_array) X(word_array) \
    X(u_word_array) \
    X(func_void_none) X(func_void_byte) X(func_void_twobyte) X(func_void_long) X(func_void_undef) \
    X(func_int_none) X(func_int_byte) X(func_int_twobyte) X(func_int_long) X(func_int_undef) \
    X(func_long_none) X(func_long_byte) X(func_long_twobyte) X(func_long_long) X(func_long_undef) \
    X(pfun_void_none) X(pfun_void_byte) X(pfun_void_twobyte) X(pfun_void_long) X(pfun_void_undef) \
    X(pfun_int_none) X(pfun_int_byte) X(pfun_int_twobyte) X(pfun_int_long) X(pfun_int_undef) \
    X(pfun_long_none) X(pfun_long_byte) X(pfun_long_twobyte) X(pfun_long_long) X(pfun_long_undef) \
    X(address) X(constant) X(bad_und) X(br_und) X(upper_und) X(byte_und) X(add_und) X(m_keyword) \
    X(add_mi_und) X(c_vector) \
    X(port_w) X(port_r) X(port_rw) X(port_rmw) X(endif) X(exundef) X(macro_s) X(macro_a) \
    X(macro_c) X(c_keyword) \
    X(c_void) X(c_enum) X(c_typedef1) X(c_utypedef1) X(c_typedef2) X(c_utypedef2) X(cp_typedef1) \
    X(cp_utypedef1) X(cp_typedef2) X(cp_utypedef2) \
    X(c_struct) X(i_struct) X(l_const) X(s_short) X(s_ushort) X(s_long) X(s_ulong) X(sa_short) \
    X(sa_ushort) X(sa_long) \
    X(sa_ulong) X(sp_short) X(sp_ushort) X(sp_long) X(sp_ulong) X(FixedPointer) \
    X(PointerFunction) X(cc_reg) \
    X(PtrF_void_none) X(PtrF_void_byte) X(PtrF_void_twobyte) X(PtrF_void_long) X(PtrF_void_undef) \
    X(PtrF_int_none) X(PtrF_int_byte) X(PtrF_int_twobyte) X(PtrF_int_long) X(PtrF_int_undef) \
    X(PtrF_long_none) X(PtrF_long_byte) X(PtrF_long_twobyte) X(PtrF_long_long) X(PtrF_long_undef) \
    X(PfAR_void_none) X(PfAR_void_byte) X(PfAR_void_twobyte) X(PfAR_void_long) X(PfAR_void_undef) \
    X(PfAR_int_none) X(PfAR_int_byte) X(PfAR_int_twobyte) X(PfAR_int_long) X(PfAR_int_undef) \
    X(PfAR_long_none) X(PfAR_long_byte) X(PfAR_long_twobyte) X(PfAR_long_long) X(PfAR_long_undef) \
    X(FWDlit) X(PFunc) X(mgoto) X(mcgoto) X(mcgoto2) X(mcgoto3) X(mcgoto4) X(mcgoto74) \
    X(mcgoto17) X(mccall17) \
    X(mcall) X(mc_call) X(res_word) X(local) X(unknown) X(varlabel) X(c_extern) X(global) \
    X(segment) X(Bankaddr) \
    X(bit_0) X(bit_1) X(bit_2) X(bit_3) X(bit_4) X(bit_5) X(bit_6) X(bit_7)

#define COD_SYMBOL_TYPE_ENUM(name) name,
enum SymbolTypes : uint8_t { COD_SYMBOL_TYPES(COD_SYMBOL_TYPE_ENUM) NUM_SYMBOL_TYPES };
#undef COD_SYMBOL_TYPE_ENUM

// SymbolNames[code] is the name of a type code; NUM_SYMBOL_TYPES entries.
extern const char* const SymbolNames[NUM_SYMBOL_TYPES];

}  // namespace codfile
