// Minimal symbol table behind the stand-in records: symbols are kept in one
// flat list per unit so that lookups and the section list work for the back
// end and its tests. Not built once the front end's symbol table is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"

list* master_symbol_list = nullptr;
list* section_set = nullptr;

namespace {

struct Unit {
    std::vector<symbol*> declared;  // in declaration order
    std::vector<symbol*> owned;     // every symbol made, for the reset
    int temp_count = 0;
    int label_count = 0;
};

Unit& unit() {
    static Unit u;
    return u;
}

char* copy_text(const char* text) {
    size_t n = std::strlen(text);
    char* c = static_cast<char*>(std::malloc(n + 1));
    if (!c) post_error(101);
    std::memcpy(c, text, n + 1);
    return c;
}

void* zalloc(size_t n) {
    void* p = std::calloc(1, n);
    if (!p) post_error(101);
    return p;
}

}  // namespace

type* type_create() { return static_cast<type*>(zalloc(sizeof(type))); }

type* type_copy(const type* t) {
    if (!t) return nullptr;
    type* c = type_create();
    *c = *t;
    c->next = type_copy(t->next);
    return c;
}

void type_free(type* t) {
    while (t) {
        type* next = t->next;
        std::free(t);
        t = next;
    }
}

symbol* sym_create_symbol(const char* name, type* t, int32_t linkage, int32_t sclass) {
    symbol* s = static_cast<symbol*>(zalloc(sizeof(symbol)));
    s->kind = VARIABLE;
    s->name = copy_text(name ? name : "");
    s->file = "";
    s->data.var.type = t;
    s->data.var.linkage = linkage;
    s->data.var.sclass = sclass;
    unit().owned.push_back(s);
    return s;
}

void sym_declare_symbol(symbol* s, int, int32_t line, const char* file) {
    s->line = line;
    s->file = file ? file : "";
    unit().declared.push_back(s);
    if (!master_symbol_list) master_symbol_list = list_create(sizeof(symbol*));
    if (s->data.var.sclass != EXTERN) *static_cast<symbol**>(list_append(master_symbol_list)) = s;
}

symbol* sym_lookup_sym(const char* name, int) {
    auto& d = unit().declared;
    for (auto it = d.rbegin(); it != d.rend(); ++it)
        if ((*it)->kind != LABEL && std::strcmp((*it)->name, name) == 0) return *it;
    return nullptr;
}

symbol* sym_lookup_label(const char* name) {
    for (symbol* s : unit().owned)
        if (s->kind == LABEL && std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

symbol* sym_temp_symbol(uint32_t size) {
    std::string name = "__tmp_" + std::to_string(unit().temp_count++);
    type* elem = type_create();
    elem->type = BASIC_TYPE;
    elem->data.basic.base = BT_CHAR;
    elem->location = RAM_LOC;
    elem->range = FAR_RANGE;
    type* arr = type_create();
    arr->type = ARRAY_TYPE;
    arr->location = RAM_LOC;
    arr->range = FAR_RANGE;
    arr->data.array.count = size;
    arr->next = elem;
    symbol* s = sym_create_symbol(name.c_str(), arr, INTERNAL_LINKAGE, STATIC);
    s->is_temp = 1;
    return s;
}

symbol* sym_temp_label(int32_t line, const char* file) {
    std::string name = "__tmplbl_" + std::to_string(unit().label_count++);
    symbol* s = sym_create_symbol(name.c_str(), nullptr, NO_LINKAGE, NO_SCLASS);
    s->kind = LABEL;
    s->line = line;
    s->file = file ? file : "";
    return s;
}

namespace {
symbol* sym_add_entry(int32_t kind, const char* name, int32_t line, const char* file);
}

symbol* sym_enter_section(int32_t kind, const char* name, int share, int overlay, int access,
                          int absolute, uint32_t address) {
    if (!section_set) section_set = list_create(sizeof(section));
    section* s = nullptr;
    for (auto* e = static_cast<section*>(list_first(section_set)); e; e = static_cast<section*>(list_next(e)))
        if (std::strcmp(e->name, name) == 0) s = e;
    if (!s) {
        s = static_cast<section*>(list_append(section_set));
        s->kind = kind;
        s->name = copy_text(name);
        s->attributes = static_cast<uint8_t>((share ? SCN_SHARE : 0) | (overlay ? SCN_OVERLAY : 0) |
                                             (access ? SCN_ACCESS : 0) | (absolute ? SCN_ABSOLUTE : 0));
        s->address = address;
    }
    symbol* entry = sym_add_entry(SECTION_ENTRY, name, 0, "");
    entry->data.var.section = s;
    return entry;
}

namespace {

symbol* sym_add_entry(int32_t kind, const char* name, int32_t line, const char* file) {
    symbol* e = sym_create_symbol(name, nullptr, NO_LINKAGE, NO_SCLASS);
    e->kind = kind;
    e->line = line;
    e->file = file ? file : "";
    if (!master_symbol_list) master_symbol_list = list_create(sizeof(symbol*));
    *static_cast<symbol**>(list_append(master_symbol_list)) = e;
    return e;
}

}  // namespace

void sym_enter_file(const char* path, int32_t line, const char* file, int flag) {
    sym_add_entry(SOURCE_FILE, path, line, file)->data.var.file_flag = flag;
}

void sym_begin_function(symbol* function, int32_t line, const char* file) {
    symbol* e = sym_add_entry(FUNCTION_BEGIN, function->name, line, file);
    e->data.var.function = function;
    function->begin_entry = e;
}

void sym_end_function(symbol* function, int32_t line, const char* file) {
    symbol* e = sym_add_entry(FUNCTION_END, function->name, line, file);
    e->data.var.function = function;
    function->end_entry = e;
}

void sym_begin_block(int32_t line, const char* file) { sym_add_entry(BLOCK_BEGIN, "", line, file); }
void sym_end_block(int32_t line, const char* file) { sym_add_entry(BLOCK_END, "", line, file); }

char* sym_make_act_rec_scn_name(const char* function_name) {
    COMPILER_ASSERT(function_name != nullptr);
    std::string name = std::string(getObjectFileName()) + ":" + function_name;
    return copy_text(name.c_str());
}

int32_t get_default_rom_range() { return FAR_RANGE; }

int32_t ll_sizeof_type(const type* t) {
    if (!t) return 0;
    switch (t->type) {
    case BASIC_TYPE:
        switch (t->data.basic.base) {
        case BT_VOID: return 0;
        case BT_CHAR: return 1;
        case BT_INT: {
            uint8_t f = t->data.basic.flags & (BF_SHORT | BF_LONG);
            return f == (BF_SHORT | BF_LONG) ? 3 : f == BF_LONG ? 4 : 2;
        }
        default: return 4;
        }
    case POINTER_TYPE: return t->next && t->next->location == ROM_LOC && t->next->range == FAR_RANGE ? 3 : 2;
    case ARRAY_TYPE: return static_cast<int32_t>(t->data.array.count) * ll_sizeof_type(t->next);
    case SUE_TYPE: return t->data.sue.tag && t->data.sue.tag->type ? static_cast<int32_t>(t->data.sue.tag->type->size) : 0;
    default: return 0;
    }
}

void symtbl_reset() {
    for (symbol* s : unit().owned) {
        if (s->kind == VARIABLE || s->kind == LABEL) type_free(s->data.var.type);
        std::free(s->name);
        std::free(s);
    }
    unit() = Unit{};
    if (master_symbol_list) list_free(master_symbol_list, nullptr);
    master_symbol_list = nullptr;
    if (section_set) {
        for (auto* s = static_cast<section*>(list_first(section_set)); s;
             s = static_cast<section*>(list_next(s)))
            std::free(s->name);
        list_free(section_set, nullptr);
    }
    section_set = nullptr;
}
