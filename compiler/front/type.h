// C types and constants of the compiler: the `type` record chain, the tag
// definition records it points to, and the `cnst` constant of nine kinds.
// Every later phase reads these records by field name, so their shape is
// fixed here.
#pragma once

#include <cstdint>

struct symbol;
struct type;

// Kinds of a type record.
enum type_kind_t : int32_t {
    BASIC_TYPE = 0,
    SUE_TYPE = 1,
    POINTER_TYPE = 2,
    ARRAY_TYPE = 3,
    FUNCTION_TYPE = 4,
};

// Where an object lives. The numbers 100 and 101 recur with other meanings
// elsewhere; each use has its own enumeration.
enum location_t : int32_t { NO_LOC = 0, RAM_LOC = 100, ROM_LOC = 101 };
enum range_t : int32_t { NO_RANGE = 0, FAR_RANGE = 100, NEAR_RANGE = 101 };

// Bases of a basic type.
enum basic_type_t : int32_t { BT_VOID = 1, BT_CHAR = 2, BT_INT = 3, BT_FLOAT = 4, BT_DOUBLE = 5 };

// Flags byte of a basic type; short and long together make the 24-bit short long.
enum : uint8_t { BF_SIGNED = 0x01, BF_SHORT = 0x02, BF_LONG = 0x04 };

// Qualifier bits of every type record.
enum : uint8_t { TQ_CONST = 0x01, TQ_VOLATILE = 0x02 };

// Flags byte of a function type.
enum : uint8_t { FT_PROTOTYPE = 0x01, FT_VARIADIC = 0x02 };

// Kinds of a tag and of its definition record.
enum tag_kind_t : int32_t { STRUCT_TAG = 0, UNION_TAG = 1, ENUM_TAG = 2 };

// One parameter of a function type.
struct param_t {
    struct type* type;
    int32_t sclass;
    param_t* next;
    symbol* param_alias;  // a static parameter's alias (non-extended build)
};

// One member of a struct or union definition.
struct su_member {
    char* name;  // none for an anonymous member
    struct type* type;
    int32_t offset;  // byte offset from the start of the aggregate
    uint8_t is_bitfield;
    uint8_t bit_offset;
    uint8_t bit_width;
    su_member* next;
};

// One enumerator of an enumeration definition, in source order.
struct enum_cell {
    symbol* sym;
    enum_cell* next;
};

// The definition record of a tag (kind STRUCT_TAG, UNION_TAG or ENUM_TAG).
struct sue_def {
    int32_t kind;
    uint32_t size;
    struct {
        type* parent;  // a SUE_TYPE record or none
        su_member* members;
        type* first_member_type;  // unions: the first member in declaration order
        su_member* first_member;  // unions: that member (the list is sorted by name)
    } su;
    struct {
        enum_cell* enumerators;
        type* int_type;
    } en;
};

// One element of a tag scope.
struct tag_entry {
    char* name;
    int32_t kind;  // tag_kind_t
    sue_def* type;  // none while the tag is incomplete
};

struct type {
    int32_t type;      // type_kind_t
    int32_t location;  // location_t
    int32_t range;     // range_t
    uint8_t qualifiers;  // TQ_CONST, TQ_VOLATILE
    union {
        struct {
            int32_t base;  // basic_type_t
            uint8_t flags;  // BF_SIGNED, BF_SHORT, BF_LONG
            uint8_t is_bitfield;
            uint8_t bit_offset;
            uint8_t bit_width;
        } basic;
        struct {
            tag_entry* tag;
        } sue;
        struct {
            uint32_t count;  // 0 while the size is not given
        } array;
        struct {
            param_t* params;
            uint8_t flags;  // FT_PROTOTYPE, FT_VARIADIC
        } func;
    } data;
    struct type* next;  // element, pointee or return type; owned by the chain
};

// Kinds of a constant; the width says where the value lives in the word.
enum cnst_kind_t : int32_t {
    CNST_S8 = 0, CNST_U8 = 1, CNST_S16 = 2, CNST_U16 = 3,
    CNST_S24 = 4, CNST_U24 = 5, CNST_S32 = 6, CNST_U32 = 7, CNST_FLOAT = 8,
};

// The value word seen at the widths the code generator reads it: int8 and
// int16 are the low 8 and 16 bits, int24 and int32 the whole word.
union cnst_value {
    uint8_t int8;
    uint16_t int16;
    uint32_t int24;
    uint32_t int32;
};
static_assert(sizeof(cnst_value) == 4);

struct cnst {
    int32_t type;  // cnst_kind_t
    cnst_value value;
};

// Type records.
type* type_create();
type* type_copy(const type* t);
void type_free(type* t);
type* type_reference(type* t);
type* type_function_return_type(const type* t);
int is_type_scalar(const type* t);
su_member* type_lookup_su_member(const sue_def* def, const char* name);
int are_types_compatible(const type* a, const type* b, int qualifiers);

// Convenience tests used throughout the low-level builders.
int is_basic_type(const type* t, int base);
int is_basic_integer(const type* t);  // basic char or int
int is_basic_signed(const type* t);  // basic with the signed flag
int is_basic_arithmetic(const type* t);  // basic char, int, float or double
int is_basic_float(const type* t);  // basic float or double

// Constant helpers.
cnst make_cnst(int32_t kind, uint32_t value);
int32_t get_signed_constant_value(cnst c);
uint32_t get_unsigned_constant_value(cnst c);
float get_float_constant_value(cnst c);
void do_convert_constant_type(cnst* c, int32_t kind);
void const_inc(cnst* c);
int nbits_in_type(int32_t kind);

// The bit pattern of a single-precision float and back.
uint32_t float_bits(float f);
float bits_float(uint32_t bits);
