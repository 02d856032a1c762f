#include "compiler/front/symtbl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/phases.h"
#include "compiler/front/textutil.h"
#include "platform/path.h"

list* master_symbol_list = nullptr;
list* section_set = nullptr;
const char* sym_object_file_name = nullptr;

namespace {

// One slot of a scope's table: the name's full hash, the name, the record.
struct scope_slot {
    const char* name;  // null: empty
    void* record;
    uint32_t hash;
};

// A scope's names in one array with open addressing. A unit's file scope
// holds a name for every function: chained nodes with 16-bit hashes stopped
// spreading at 65536 chains and compared the names along them, a cache miss
// for every node and every name, and asked the heap for each node. Most
// scopes (a function's labels and tags, most blocks) never hold a name, so
// the array is made with the first one.
struct scope {
    scope_slot* slots;
    uint32_t capacity;  // a power of two, or 0
    uint32_t count;
    scope* enclosing;
};

uint32_t s_name_hash(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
    // The slot is taken from the low bits, which the multiplications above
    // leave poorly mixed for names that differ only at their end.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// The slot holding `name`, or the empty slot where it would go.
scope_slot* s_scope_probe(scope_slot* slots, uint32_t capacity, const char* name, uint32_t hash) {
    uint32_t mask = capacity - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        scope_slot* slot = &slots[i];
        if (slot->name == nullptr || (slot->hash == hash && std::strcmp(slot->name, name) == 0)) return slot;
    }
}

void s_scope_grow(scope* s) {
    uint32_t capacity = s->capacity ? 2 * s->capacity : 8;
    scope_slot* slots = static_cast<scope_slot*>(front_alloc(sizeof(scope_slot) * capacity));
    for (uint32_t i = 0; i < s->capacity; ++i) {
        const scope_slot& old = s->slots[i];
        if (old.name != nullptr) *s_scope_probe(slots, capacity, old.name, old.hash) = old;
    }
    front_free(s->slots);
    s->slots = slots;
    s->capacity = capacity;
}

scope* s_sym_namespace = nullptr;
scope* s_sym_file_namespace = nullptr;
scope* s_tag_namespace = nullptr;
scope* s_label_namespace = nullptr;
int32_t s_nesting_level = 0;
bool s_module_started = false;

section* s_cur[7];
section* s_default[7];
bool s_in_function_flag = false;
bool s_first_block_in_function_flag = false;
std::string s_last_path;
bool s_have_last_path = false;
// The name the last entry gave its file and that name made absolute: nearly
// every entry names the same file as the one before it, and making a path
// absolute costs far more than comparing two names.
std::string s_resolved_name;
std::string s_resolved_path;
bool s_have_resolved = false;

int s_tag_count = 0;
int s_temp_count = 0;
int s_value_count = 0;
int s_temp_label_count = 0;
int s_string_count = 0;
int s_config_count = 0;

void s_open_scope(scope** chain) {
    scope* s = static_cast<scope*>(front_alloc(sizeof(scope)));
    s->enclosing = *chain;
    *chain = s;
}

// The records stay alive: symbols are referred to by the master list and the
// low-level trees until the unit ends. The table only finds them by name,
// and nothing can look into a closed scope, so it goes with the scope
// instead of holding its slots for every block of the unit.
void s_close_scope(scope** chain) {
    FRONT_CHECK(*chain != nullptr && (*chain)->enclosing != nullptr);
    scope* s = *chain;
    *chain = s->enclosing;
    front_free(s->slots);
    front_free(s);
}

// A name declared again in the same scope finds the newer record from then on.
void s_scope_add(scope* s, const char* name, void* record) {
    if (2 * (s->count + 1) > s->capacity) s_scope_grow(s);
    uint32_t hash = s_name_hash(name);
    scope_slot* slot = s_scope_probe(s->slots, s->capacity, name, hash);
    if (slot->name == nullptr) ++s->count;
    slot->name = name;
    slot->record = record;
    slot->hash = hash;
}

void* s_scope_find(scope* s, const char* name) {
    if (s->count == 0) return nullptr;
    scope_slot* slot = s_scope_probe(s->slots, s->capacity, name, s_name_hash(name));
    return slot->name != nullptr ? slot->record : nullptr;
}

void s_append_master(symbol* s) {
    symbol** slot = static_cast<symbol**>(list_append(master_symbol_list));
    FRONT_CHECK(slot != nullptr);
    *slot = s;
}

int s_compare_path(const void* element, const void* key) {
    return std::strcmp(*static_cast<char* const*>(element), static_cast<const char*>(key));
}

symbol* s_new_entry(int32_t kind, const char* name, int32_t line, const char* file) {
    symbol* s = static_cast<symbol*>(front_alloc(sizeof(symbol)));
    s->kind = kind;
    s->name = front_strdup(name ? name : "");
    s->line = line;
    s->file = file ? file : "";
    return s;
}

// Every change of source file between consecutive entries that carry a
// position is marked by a file entry, so the object writer can attribute
// each object to its file.
void s_add_to_master(symbol* s) {
    const char* raw = s->kind == SOURCE_FILE ? s->name : s->file;
    if (raw != nullptr && raw[0] != '\0') {
        if (!s_have_resolved || s_resolved_name != raw) {
            s_resolved_name = raw;
            s_resolved_path = platform::fullPath(s_resolved_name);
            s_have_resolved = true;
        }
        if (!s_have_last_path) {
            s_last_path = s_resolved_path;
            s_have_last_path = true;
        } else if (s_resolved_path != s_last_path) {
            s_last_path = s_resolved_path;
            symbol* f = s_new_entry(SOURCE_FILE, s_last_path.c_str(), s->line, s->file);
            f->data.var.file_flag = 1;
            s_add_to_master(f);
        }
        // The file entry added above names the same, already absolute, path,
        // so s_last_path still names this entry's file.
        if (dependent_file_list != nullptr) {
            void* element = list_find(dependent_file_list, s_last_path.c_str(), s_compare_path);
            if (element != nullptr) {
                front_free(*static_cast<char**>(element));
                list_delete(dependent_file_list, element);
            }
        }
    }
    s_append_master(s);
}

type* s_char_type_copy() {
    if (char_type == nullptr) {
        char_type = type_create();
        char_type->type = BASIC_TYPE;
        char_type->data.basic.base = BT_CHAR;
        char_type->data.basic.flags = BF_SIGNED;
    }
    return type_copy(char_type);
}

// `prefix` followed by `number` in decimal.
char* s_format_name(const char* prefix, int number) {
    char buffer[64];
    const size_t length = std::strlen(prefix);
    FRONT_CHECK(length + 22 < sizeof buffer);
    std::memcpy(buffer, prefix, length);
    writeDecimal(buffer + length, number);
    return front_strdup(buffer);
}

symbol* s_new_variable(char* name, type* t) {
    symbol* s = static_cast<symbol*>(front_alloc(sizeof(symbol)));
    s->kind = VARIABLE;
    s->name = name;
    s->file = "";
    s->data.var.type = t;
    s->data.var.linkage = INTERNAL_LINKAGE;
    s->data.var.sclass = STATIC;
    return s;
}

// The object file's name without directory.
const char* s_object_file_name() {
    return sym_object_file_name != nullptr ? sym_object_file_name : getObjectFileName();
}

std::string s_object_file_part() {
    const char* object = s_object_file_name();
    FRONT_CHECK(object != nullptr && object[0] != '\0');
    std::string name = object;
    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) slash = name.find_last_of('\\');
    // No length limit: section names of any length fit the object file.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string s_get_default_section_name(int32_t kind) {
    switch (kind) {
    case SCN_CODE: return ".code_" + s_object_file_part();
    case SCN_IDATA: return ".idata_" + s_object_file_part();
    case SCN_UDATA: return ".udata_" + s_object_file_part();
    case SCN_ROMDATA: return ".romdata_" + s_object_file_part();
    case SCN_TMPDATA: return ".tmpdata";
    default: _assert("valid section kind", __FILE__, __LINE__);
    }
}

bool s_valid_section_kind(int32_t kind) {
    return kind == SCN_CODE || kind == SCN_IDATA || kind == SCN_UDATA || kind == SCN_ROMDATA ||
           kind == SCN_TMPDATA;
}

}  // namespace

void sym_begin_module() {
    FRONT_CHECK(!s_module_started);
    s_module_started = true;
    master_symbol_list = list_create(sizeof(symbol*));
    section_set = list_create(sizeof(section));
    FRONT_CHECK(master_symbol_list != nullptr && section_set != nullptr);
    const int32_t kinds[] = {SCN_TMPDATA, SCN_UDATA, SCN_IDATA, SCN_ROMDATA, SCN_CODE};
    // The non-extended build keeps every temporary in access RAM, and its
    // default data sections are access sections when data is near by default.
    bool data_access = !compiler_extended_mode && trnGetDefaultRange(RAM_LOC) == NEAR_RANGE;
    for (int32_t kind : kinds) {
        std::string name = s_get_default_section_name(kind);
        int access = kind == SCN_TMPDATA ? !compiler_extended_mode
                     : kind == SCN_UDATA || kind == SCN_IDATA ? data_access
                                                              : 0;
        symbol* entry = sym_enter_section(kind, name.c_str(), 0, kind == SCN_TMPDATA, access, 0, 0);
        s_default[kind] = entry->data.var.section;
        s_cur[kind] = s_default[kind];
    }
    s_open_scope(&s_sym_namespace);
    s_open_scope(&s_tag_namespace);
    s_open_scope(&s_label_namespace);
    s_nesting_level = 0;
    s_sym_file_namespace = s_sym_namespace;
}

void sym_enter_file(const char* path, int32_t line, const char* file, int flag) {
    symbol* s = s_new_entry(SOURCE_FILE, path, line, file);
    s->data.var.file_flag = flag;
    s_add_to_master(s);
}

void sym_begin_function(symbol* function, int32_t line, const char* file) {
    FRONT_CHECK(!s_in_function_flag);
    symbol* s = s_new_entry(FUNCTION_BEGIN, function->name, line, file);
    s->data.var.function = function;
    s_add_to_master(s);
    function->begin_entry = s;
    s_open_scope(&s_label_namespace);
    s_open_scope(&s_sym_namespace);
    ++s_nesting_level;
    s_open_scope(&s_tag_namespace);
    s_in_function_flag = true;
    s_first_block_in_function_flag = true;
}

void sym_end_function(symbol* function, int32_t line, const char* file) {
    FRONT_CHECK(s_in_function_flag);
    symbol* s = s_new_entry(FUNCTION_END, function->name, line, file);
    s->data.var.function = function;
    s_add_to_master(s);
    function->end_entry = s;
    s_close_scope(&s_label_namespace);
    s_in_function_flag = false;
}

void sym_begin_block(int32_t line, const char* file) {
    FRONT_CHECK(s_in_function_flag);
    s_add_to_master(s_new_entry(BLOCK_BEGIN, "", line, file));
    if (s_first_block_in_function_flag) {
        s_first_block_in_function_flag = false;
        return;
    }
    s_open_scope(&s_sym_namespace);
    ++s_nesting_level;
    s_open_scope(&s_tag_namespace);
}

void sym_end_block(int32_t line, const char* file) {
    FRONT_CHECK(s_in_function_flag);
    s_add_to_master(s_new_entry(BLOCK_END, "", line, file));
    s_close_scope(&s_sym_namespace);
    --s_nesting_level;
    s_close_scope(&s_tag_namespace);
}

void sym_begin_prototype() {
    s_open_scope(&s_sym_namespace);
    ++s_nesting_level;
    s_open_scope(&s_tag_namespace);
}

void sym_end_prototype() {
    s_close_scope(&s_sym_namespace);
    --s_nesting_level;
    s_close_scope(&s_tag_namespace);
}

int32_t sym_get_nesting_level() { return s_nesting_level; }

symbol* sym_create_symbol(const char* name, type* t, int32_t linkage, int32_t sclass) {
    symbol* s = static_cast<symbol*>(front_alloc(sizeof(symbol)));
    s->kind = VARIABLE;
    s->name = front_strdup(name);
    s->file = "";
    s->data.var.type = t;
    s->data.var.linkage = linkage;
    s->data.var.sclass = sclass;
    if (sclass == AUTO && t != nullptr && t->location == ROM_LOC) {
        post_error(1174, name);
        t->location = RAM_LOC;
        t->range = FAR_RANGE;
    }
    return s;
}

void sym_declare_symbol(symbol* s, int file_scope, int32_t line, const char* file) {
    FRONT_CHECK(s_sym_namespace != nullptr);
    s_scope_add(file_scope ? s_sym_file_namespace : s_sym_namespace, s->name, s);
    s->line = line;
    s->file = file ? file : "";
    s->nesting_level = file_scope ? 0 : s_nesting_level;
    if (s->kind == VARIABLE && s->data.var.sclass != EXTERN) s_add_to_master(s);
}

symbol* sym_lookup_sym(const char* name, int mode) {
    if (s_sym_namespace == nullptr) return nullptr;
    if (mode == 0) {
        for (scope* sc = s_sym_namespace; sc != nullptr; sc = sc->enclosing) {
            if (void* r = s_scope_find(sc, name)) return static_cast<symbol*>(r);
        }
        return nullptr;
    }
    if (void* r = s_scope_find(s_sym_namespace, name)) return static_cast<symbol*>(r);
    if (mode == 2 && s_sym_namespace != s_sym_file_namespace) {
        return static_cast<symbol*>(s_scope_find(s_sym_file_namespace, name));
    }
    return nullptr;
}

tag_entry* sym_declare_tag(const char* name, int32_t kind) {
    FRONT_CHECK(s_tag_namespace != nullptr);
    tag_entry* t = static_cast<tag_entry*>(front_alloc(sizeof(tag_entry)));
    t->name = front_strdup(name);
    t->kind = kind;
    s_scope_add(s_tag_namespace, t->name, t);
    return t;
}

tag_entry* sym_lookup_tag(const char* name, int current_scope_only) {
    for (scope* sc = s_tag_namespace; sc != nullptr; sc = sc->enclosing) {
        if (void* r = s_scope_find(sc, name)) return static_cast<tag_entry*>(r);
        if (current_scope_only) break;
    }
    return nullptr;
}

symbol* sym_create_label(const char* name) {
    FRONT_CHECK(s_label_namespace != nullptr);
    symbol* s = s_new_entry(LABEL, name, 0, "");
    s_scope_add(s_label_namespace, s->name, s);
    return s;
}

symbol* sym_lookup_label(const char* name) {
    if (s_label_namespace == nullptr) return nullptr;
    return static_cast<symbol*>(s_scope_find(s_label_namespace, name));
}

int sym_get_fake_tag_name(char* buffer, int size) {
    int n = std::snprintf(buffer, static_cast<size_t>(size), "__tag_%d", s_tag_count++);
    if (n < 0 || n >= size) post_error(100, "compiler tag name buffer too small");
    return n + 1;
}

symbol* sym_temp_symbol(uint32_t size) {
    // Temporaries of the non-extended build live in access RAM.
    int32_t range = compiler_extended_mode ? FAR_RANGE : NEAR_RANGE;
    type* element = s_char_type_copy();
    element->location = RAM_LOC;
    element->range = range;
    type* array = type_create();
    array->type = ARRAY_TYPE;
    array->location = RAM_LOC;
    array->range = range;
    array->data.array.count = size;
    array->next = element;
    symbol* s = s_new_variable(s_format_name("__tmp_", s_temp_count++), array);
    s->is_temp = 1;
    return s;
}

const char* sym_value_holder_name() { return s_format_name("__value_", s_value_count++); }

symbol* sym_temp_label(int32_t line, const char* file) {
    symbol* s = static_cast<symbol*>(front_alloc(sizeof(symbol)));
    s->kind = LABEL;
    s->name = s_format_name("__tmplbl_", s_temp_label_count++);
    s->line = line;
    s->file = file ? file : "";
    return s;
}

symbol* sym_string_symbol(int32_t length) {
    type* element = s_char_type_copy();
    element->location = ROM_LOC;
    element->range = get_default_rom_range();
    element->qualifiers |= TQ_CONST;
    type* array = type_create();
    array->type = ARRAY_TYPE;
    array->location = ROM_LOC;
    array->range = get_default_rom_range();
    array->qualifiers |= TQ_CONST;
    array->data.array.count = static_cast<uint32_t>(length) + 1;
    array->next = element;
    return s_new_variable(s_format_name("__string_", s_string_count++), array);
}

symbol* sym_config_symbol() {
    type* t = s_char_type_copy();
    t->location = ROM_LOC;
    t->range = get_default_rom_range();
    return s_new_variable(s_format_name("__config_", s_config_count++), t);
}

symbol* sym_enter_section(int32_t kind, const char* name, int share, int overlay, int access,
                          int absolute, uint32_t address) {
    section* scn = nullptr;
    bool existed = false;
    if (name != nullptr) {
        for (void* e = list_first(section_set); e != nullptr; e = list_next(e)) {
            section* candidate = static_cast<section*>(e);
            if (std::strcmp(candidate->name, name) == 0) {
                scn = candidate;
                break;
            }
        }
        if (scn != nullptr) {
            existed = true;
            // A section keeps the attributes of its definition; each
            // disagreement is reported on its own.
            if (absolute) post_error(1050);
            if (scn->kind != kind) post_error(1054);
            if ((access != 0) != ((scn->attributes & SCN_ACCESS) != 0)) post_error(1055);
            if ((share != 0) != ((scn->attributes & SCN_SHARE) != 0)) post_error(1053);
            if ((overlay != 0) != ((scn->attributes & SCN_OVERLAY) != 0)) post_error(1052);
        } else {
            scn = static_cast<section*>(list_append(section_set));
            FRONT_CHECK(scn != nullptr);
            scn->kind = kind;
            scn->name = front_strdup(name);
            scn->attributes = static_cast<uint8_t>((share ? SCN_SHARE : 0) | (overlay ? SCN_OVERLAY : 0) |
                                                   (access ? SCN_ACCESS : 0) | (absolute ? SCN_ABSOLUTE : 0));
            scn->address = address;
        }
    } else {
        FRONT_CHECK(s_valid_section_kind(kind));
        scn = s_default[kind];
        FRONT_CHECK(scn != nullptr);
        existed = true;
    }
    FRONT_CHECK(s_valid_section_kind(kind));
    s_cur[kind] = scn;
    if (kind == SCN_CODE && existed) return scn->first_entry;
    symbol* entry = static_cast<symbol*>(front_alloc(sizeof(symbol)));
    entry->kind = SECTION_ENTRY;
    entry->name = front_strdup(scn->name);
    entry->file = "";
    entry->data.var.section = scn;
    s_append_master(entry);
    if (scn->first_entry == nullptr) scn->first_entry = entry;
    return entry;
}

section* sym_get_default_code_section() { return s_default[SCN_CODE]; }

section* sym_get_current_romdata_scn() { return s_cur[SCN_ROMDATA]; }

char* sym_get_current_udata_scn_name() {
    FRONT_CHECK(s_cur[SCN_UDATA] != nullptr);
    return front_strdup(s_cur[SCN_UDATA]->name);
}

char* sym_get_current_idata_scn_name() {
    FRONT_CHECK(s_cur[SCN_IDATA] != nullptr);
    return front_strdup(s_cur[SCN_IDATA]->name);
}

char* sym_make_act_rec_scn_name(const char* function_name) {
    const char* object = s_object_file_name();
    FRONT_CHECK(function_name != nullptr && object != nullptr && object[0] != '\0');
    std::string name = std::string(object) + ":" + function_name;
    return front_strdup(name.c_str());
}

void sym_add_call(symbol* caller, symbol* callee) {
    if (caller == nullptr) return;
    FRONT_CHECK(caller->kind == VARIABLE && caller->data.var.type != nullptr &&
                caller->data.var.type->type == FUNCTION_TYPE);
    FRONT_CHECK(callee == nullptr || (callee->kind == VARIABLE && callee->data.var.type != nullptr &&
                                      callee->data.var.type->type == FUNCTION_TYPE));
    for (call_entry* e = caller->calls; e != nullptr; e = e->next) {
        FRONT_CHECK(e->type == CALL_DIRECT || e->type == CALL_INDIRECT);
        if ((callee != nullptr && e->type == CALL_DIRECT && e->callee == callee) ||
            (callee == nullptr && e->type == CALL_INDIRECT)) {
            ++e->count;
            return;
        }
    }
    call_entry* e = static_cast<call_entry*>(front_alloc(sizeof(call_entry)));
    e->type = callee == nullptr ? CALL_INDIRECT : CALL_DIRECT;
    e->callee = callee;
    e->count = 1;
    e->next = caller->calls;
    if (caller->calls != nullptr) caller->calls->prev = e;
    caller->calls = e;
}

void sym_dump_symtbl() {
    for (void* e = list_first(master_symbol_list); e != nullptr; e = list_next(e)) {
        const symbol* s = *static_cast<symbol**>(e);
        switch (s->kind) {
        case LABEL: std::printf("%ld: label: %s\n", static_cast<long>(s->line), s->name); break;
        case VARIABLE: std::printf("%ld: var: %s\n", static_cast<long>(s->line), s->name); break;
        case FUNCTION_BEGIN: std::printf("%ld: bf\n", static_cast<long>(s->line)); break;
        case FUNCTION_END: std::printf("%ld: ef\n", static_cast<long>(s->line)); break;
        case BLOCK_BEGIN: std::printf("%ld: bb\n", static_cast<long>(s->line)); break;
        case BLOCK_END: std::printf("%ld: eb\n", static_cast<long>(s->line)); break;
        case SOURCE_FILE: std::printf(".file: %s\n", s->name); break;
        case SECTION_ENTRY: std::printf(".section: %s\n", s->name); break;
        default:
            std::fprintf(stderr, "unexpected symbol table entry: %d\n", s->kind);
            _assert("valid symbol table entry", __FILE__, __LINE__);
        }
    }
}

void symtbl_reset() {
    s_module_started = false;
    master_symbol_list = nullptr;
    section_set = nullptr;
    s_sym_namespace = s_sym_file_namespace = s_tag_namespace = s_label_namespace = nullptr;
    s_nesting_level = 0;
    for (auto& s : s_cur) s = nullptr;
    for (auto& s : s_default) s = nullptr;
    s_in_function_flag = false;
    s_first_block_in_function_flag = false;
    s_have_last_path = false;
    s_last_path.clear();
    s_have_resolved = false;
    s_resolved_name.clear();
    s_resolved_path.clear();
    s_tag_count = s_temp_count = s_value_count = s_temp_label_count = s_string_count = s_config_count = 0;
}
