// Stand-in for the front end's records while its symbol table is not part of
// the build: the same names and fields, reduced to what the back end reads.
// Replaced by the front end's own headers as soon as those are built.
#pragma once

#include <cstdint>

struct list;
struct ocode;
struct interrupt_info;
struct initializer_item;

enum symbol_kind_t : int32_t {
    LABEL = 0,
    VARIABLE = 1,
    FUNCTION_BEGIN = 2,
    FUNCTION_END = 3,
    SOURCE_FILE = 4,
    BLOCK_BEGIN = 5,
    BLOCK_END = 6,
    SECTION_ENTRY = 7,
};

enum linkage_t : int32_t { NO_LINKAGE = 0, EXTERNAL_LINKAGE = 100, INTERNAL_LINKAGE = 101 };
enum sclass_t : int32_t { NO_SCLASS = 0, EXTERN = 100, STATIC = 101, OVERLAY = 102, AUTO = 103 };

enum type_kind_t : int32_t { BASIC_TYPE = 0, SUE_TYPE = 1, POINTER_TYPE = 2, ARRAY_TYPE = 3, FUNCTION_TYPE = 4 };
enum location_t : int32_t { NO_LOC = 0, RAM_LOC = 100, ROM_LOC = 101 };
enum range_t : int32_t { NO_RANGE = 0, FAR_RANGE = 100, NEAR_RANGE = 101 };
enum basic_type_t : int32_t { BT_VOID = 1, BT_CHAR = 2, BT_INT = 3, BT_FLOAT = 4, BT_DOUBLE = 5 };
enum : uint8_t { BF_SIGNED = 0x01, BF_SHORT = 0x02, BF_LONG = 0x04 };
enum : uint8_t { TQ_CONST = 0x01, TQ_VOLATILE = 0x02 };

struct type;
enum tag_kind_t : int32_t { STRUCT_TAG = 0, UNION_TAG = 1, ENUM_TAG = 2 };

struct su_member {
    char* name;
    struct type* type;
    int32_t offset;
    uint8_t is_bitfield;
    uint8_t bit_offset;
    uint8_t bit_width;
    su_member* next;
};

struct sue_def {
    int32_t kind;
    uint32_t size;
    struct {
        type* parent;
        su_member* members;
        type* first_member_type;
    } su;
};

struct tag_entry {
    char* name;
    int32_t kind;
    sue_def* type;
};

struct type {
    int32_t type;
    int32_t location;
    int32_t range;
    uint8_t qualifiers;
    union {
        struct {
            int32_t base;
            uint8_t flags;
            uint8_t is_bitfield;
            uint8_t bit_offset;
            uint8_t bit_width;
        } basic;
        struct {
            tag_entry* tag;
        } sue;
        struct {
            uint32_t count;
        } array;
        int32_t words[5];
    } data;
    struct type* next;
};

struct symbol {
    int32_t kind;
    char* name;
    int32_t line;
    const char* file;
    struct {
        struct {
            union {
                struct type* type;
                symbol* function;
                struct section* section;
                intptr_t file_flag;
            };
            int32_t linkage;
            int32_t sclass;
            int32_t offset;
            initializer_item* init;
        } var;
    } data;
    uint8_t is_temp;
    uint8_t flags;
    interrupt_info* interrupt;
    ocode* code_node;  // a function's OC_BFUNCT node or a label's OC_LABEL node
    uint8_t has_activation_record;
    symbol* begin_entry;
    symbol* end_entry;
    uint8_t enum_flags;
};

enum : uint8_t {
    SYM_PROTOTYPE_PARAM = 0x01,
    SYM_TENTATIVE = 0x02,
    SYM_INITIALIZED = 0x04,
    SYM_FUNCTION_DEFINED = 0x08,
    SYM_HAS_ASM = 0x10,
};
enum : uint8_t { SYM_ENUM_CONSTANT = 0x01 };

enum section_kind_t : int32_t { SCN_CODE = 1, SCN_IDATA = 2, SCN_UDATA = 3, SCN_ROMDATA = 4, SCN_ACTREC = 5, SCN_TMPDATA = 6 };
enum : uint8_t { SCN_SHARE = 0x01, SCN_OVERLAY = 0x02, SCN_ACCESS = 0x04, SCN_ABSOLUTE = 0x08 };

struct section {
    int32_t kind;
    char* name;
    uint8_t attributes;
    uint32_t address;
    symbol* first_entry;
    ocode* code;
};

enum hinst_type_t : int32_t { LABEL_HINST = 0, INST_HINST = 1 };

struct asm_operand {
    char* symbol;
    int32_t value;
    asm_operand* next;
};

struct hinst {
    int32_t type;
    char* mnemonic;
    char* label;
    asm_operand* operands;
    int32_t line;
    char* file;
    hinst* next;
};

extern list* master_symbol_list;
extern list* section_set;

type* type_create();
type* type_copy(const type* t);
void type_free(type* t);

symbol* sym_create_symbol(const char* name, type* t, int32_t linkage, int32_t sclass);
void sym_declare_symbol(symbol* s, int file_scope, int32_t line, const char* file);
symbol* sym_lookup_sym(const char* name, int mode);
symbol* sym_lookup_label(const char* name);
symbol* sym_temp_symbol(uint32_t size);
symbol* sym_temp_label(int32_t line, const char* file);
symbol* sym_enter_section(int32_t kind, const char* name, int share, int overlay, int access,
                          int absolute, uint32_t address);
char* sym_make_act_rec_scn_name(const char* function_name);
void sym_enter_file(const char* path, int32_t line, const char* file, int flag);
void sym_begin_function(symbol* function, int32_t line, const char* file);
void sym_end_function(symbol* function, int32_t line, const char* file);
void sym_begin_block(int32_t line, const char* file);
void sym_end_block(int32_t line, const char* file);
int32_t get_default_rom_range();
int32_t ll_sizeof_type(const type* t);
void symtbl_reset();
