// The symbol table of one compilation unit: symbols, scopes of names, tags
// and labels, the unit's sections and the master symbol list that records
// the unit's structure in source order for the optimiser and object writer.
#pragma once

#include <cstdint>

#include "compiler/front/type.h"

struct list;
struct ocode;
struct interrupt_info;
struct initializer_item;

// Kinds of a symbol-table entry.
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

// symbol::flags
enum : uint8_t {
    SYM_PROTOTYPE_PARAM = 0x01,
    SYM_TENTATIVE = 0x02,
    SYM_INITIALIZED = 0x04,
    SYM_FUNCTION_DEFINED = 0x08,
    SYM_HAS_ASM = 0x10,
};
// symbol::enum_flags
enum : uint8_t { SYM_ENUM_CONSTANT = 0x01 };
// symbol::placement
enum : uint8_t { SYM_HAS_SECTION = 0x01, SYM_HAS_BANK = 0x02 };

// One distinct callee of a function, as the non-extended build records its
// calls for the linker's overlay of activation records.
enum call_type_t : int32_t { CALL_DIRECT = 0, CALL_INDIRECT = 1 };
struct call_entry {
    int32_t type;    // call_type_t
    symbol* callee;  // none for CALL_INDIRECT
    int32_t count;   // call sites in the caller
    call_entry* next;  // newest entry first
    call_entry* prev;
};

// Fields are ordered by size, so that a unit's many symbols carry no
// padding between them.
struct symbol {
    int32_t kind;  // symbol_kind_t
    int32_t line;
    char* name;
    const char* file;  // not owned; "" without a position
    struct {
        // VARIABLE: the owned type record. Function begin or end entries:
        // the function's symbol; section entries: the section; source-file
        // entries: 0 or 1. The one word is reached through the typed views.
        struct {
            union {
                struct type* type;
                symbol* function;
                struct section* section;
                intptr_t file_flag;
            };
            int32_t linkage;  // linkage_t; a label keeps its statement here
            int32_t sclass;   // sclass_t
            int32_t offset;   // frame offset of a parameter or automatic object
            initializer_item* init;  // static initial data
        } var;
    } data;
    interrupt_info* interrupt;
    // The generated-code node of a function's beginning (or of a label),
    // filled by the code generator.
    ocode* code_node;
    symbol* begin_entry;
    symbol* end_entry;
    char* string_bytes;
    char* section_name;
    char* bank_name;
    // A label's statement (held in the linkage word of the original layout)
    // is kept in its own pointer so that it fits a 64-bit host.
    void* label_stmt;
    // Non-extended build: a function's callees; whether the symbol is the
    // file-scope alias "__f:n" of a static parameter; a static parameter's
    // alias. (has_activation_record marks a function with overlay locals.)
    call_entry* calls;
    symbol* param_alias;
    cnst enum_value;
    int32_t use_count;
    int32_t string_length;
    int32_t bank_number;  // with SYM_HAS_BANK
    int32_t nesting_level;
    uint8_t is_temp;
    uint8_t flags;
    uint8_t has_activation_record;
    uint8_t enum_flags;
    uint8_t placement;
    uint8_t is_param_alias;
};

// Kinds of a section.
enum section_kind_t : int32_t {
    SCN_CODE = 1,
    SCN_IDATA = 2,
    SCN_UDATA = 3,
    SCN_ROMDATA = 4,
    SCN_ACTREC = 5,
    SCN_TMPDATA = 6,
};
// section::attributes
enum : uint8_t { SCN_SHARE = 0x01, SCN_OVERLAY = 0x02, SCN_ACCESS = 0x04, SCN_ABSOLUTE = 0x08 };

struct section {
    int32_t kind;  // section_kind_t
    char* name;
    uint8_t attributes;
    uint32_t address;
    symbol* first_entry;
    ocode* code;
    // The end of `code` while the code generator appends to it.
    ocode* code_last;
};

// Unit state read by the optimiser and the object writer.
extern list* master_symbol_list;  // elements: symbol*
extern list* section_set;         // elements: section

// The object file's name the default section names are built from; when
// not set, the driver's (getObjectFileName).
extern const char* sym_object_file_name;

// Unit structure.
void sym_begin_module();
void sym_enter_file(const char* path, int32_t line, const char* file, int flag);
void sym_begin_function(symbol* function, int32_t line, const char* file);
void sym_end_function(symbol* function, int32_t line, const char* file);
void sym_begin_block(int32_t line, const char* file);
void sym_end_block(int32_t line, const char* file);
void sym_begin_prototype();
void sym_end_prototype();
int32_t sym_get_nesting_level();

// Names, tags and labels.
symbol* sym_create_symbol(const char* name, type* t, int32_t linkage, int32_t sclass);
void sym_declare_symbol(symbol* s, int file_scope, int32_t line, const char* file);
symbol* sym_lookup_sym(const char* name, int mode);
tag_entry* sym_declare_tag(const char* name, int32_t kind);
tag_entry* sym_lookup_tag(const char* name, int current_scope_only);
symbol* sym_create_label(const char* name);
symbol* sym_lookup_label(const char* name);
int sym_get_fake_tag_name(char* buffer, int size);

// The compiler's own symbols.
symbol* sym_temp_symbol(uint32_t size);
symbol* sym_temp_label(int32_t line, const char* file);
// A name, unique in the module and of the implementation's own (two
// leading underscores), for an object the compiler declares to hold a
// structure or union value.
const char* sym_value_holder_name();
symbol* sym_string_symbol(int32_t length);
symbol* sym_config_symbol();

// Sections.
symbol* sym_enter_section(int32_t kind, const char* name, int share, int overlay, int access,
                          int absolute, uint32_t address);
section* sym_get_default_code_section();
section* sym_get_current_romdata_scn();
char* sym_get_current_udata_scn_name();
char* sym_get_current_idata_scn_name();
char* sym_make_act_rec_scn_name(const char* function_name);

// Records one call site in the caller's call list: the named callee, or a
// call through a pointer when callee is null. No caller: nothing.
void sym_add_call(symbol* caller, symbol* callee);

void sym_dump_symtbl();

// Forgets the unit so that another can begin in the same process (tests).
void symtbl_reset();

// The built-in char type that the compiler's own symbols copy; made by the
// translation layer's start-up, or here on first use.
extern type* char_type;

// The range of program-memory objects when nothing else says (near or far).
int32_t get_default_rom_range();
