#include "compiler/back/emitter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/back/coffutil.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/back/ocode.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "platform/path.h"

using namespace ccoff;

namespace {

struct Section {
    std::string name;
    int32_t kind = 0;
    uint32_t location = 0;
    scnhdr header;
    std::vector<coff_reloc> relocs;
    std::vector<coff_lineno> lines;
    std::vector<uint16_t> data;  // words (code) or bytes (data)
};

struct Pending {
    int section;  // 0-based
    size_t reloc;
};

struct BlockFix {
    size_t slot;
    int section;  // 0-based, -1 without a code section
    int32_t line;
    bool begin;
};

struct FunctionRecords {
    int fn = -1, bf = -1, ef = -1;
};

// Values found by the address of their record, in one array with open
// addressing: a unit of many functions looked each one up several times,
// and a node-based map missed the cache on every bucket and node and gave
// back a node per entry when the writer was done. Nothing walks the
// table, so its order decides nothing.
template <class Key, class Value>
class AddressMap {
public:
    Value* find(const Key* key) {
        if (count_ == 0) return nullptr;
        Slot& s = slots_[probe(key)];
        return s.key ? &s.value : nullptr;
    }
    bool contains(const Key* key) { return find(key) != nullptr; }
    // The value of `key`, made from `fresh` when the key is new.
    Value& insert(const Key* key, const Value& fresh) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Slot& s = slots_[probe(key)];
        if (!s.key) {
            s.key = key;
            s.value = fresh;
            ++count_;
        }
        return s.value;
    }

private:
    struct Slot {
        const Key* key = nullptr;
        Value value{};
    };
    static size_t hash(const Key* key) {
        uint64_t x = reinterpret_cast<uintptr_t>(key);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 29;
        return static_cast<size_t>(x);
    }
    // The slot of `key`, or the empty slot where it would go.
    size_t probe(const Key* key) const {
        size_t mask = slots_.size() - 1;
        size_t i = hash(key) & mask;
        while (slots_[i].key && slots_[i].key != key) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        for (const Slot& s : old)
            if (s.key) slots_[probe(s.key)] = s;
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// Writer state of one emission.
struct Writer {
    coff_image* image = nullptr;
    InstSet inst_set = 0;
    std::vector<Section> sections;
    std::vector<coff_slot> symbols;
    std::vector<std::string> strings;
    uint32_t string_offset = 4;
    // Symbols in the order they first waited for an index; one that has
    // had it since stays listed (see s_populate_external_references).
    std::vector<symbol*> reference_order;
    std::unordered_map<const symbol*, std::vector<Pending>> references;
    // Callee entries (non-extended build) waiting for a callee's index: the
    // slots of their x_calleendx words.
    std::unordered_map<const symbol*, std::vector<size_t>> callee_slots;
    AddressMap<symbol, int32_t> index_map;  // symbol -> index
    std::unordered_map<const tag_entry*, int32_t> tag_map;
    std::map<std::string, int32_t> entered_files;
    // The files of line records by the name the code gives them, so that
    // the full path is not made again for every instruction.
    std::unordered_map<std::string, int32_t> line_files;
    const char* last_line_file = nullptr;  // a key of line_files
    int32_t last_line_file_index = 0;
    AddressMap<symbol, FunctionRecords> functions;
    std::vector<size_t> open_blocks;
    std::vector<std::pair<const tag_entry*, size_t>> forward_tags;
    std::vector<BlockFix> blocks;
    std::vector<bool> encoded;  // by section, in the second pass
    int current[7] = {-1, -1, -1, -1, -1, -1, -1};  // by section kind
    int32_t source_file_index = -1;
    int32_t prev_file = -1;
    int32_t prev_bf_aux = -1;
    int32_t prev_tag_aux = -1;
};

Writer* w = nullptr;
int32_t s_member_counter = 0;  // numbers unnamed members across the unit

int32_t next_index() { return static_cast<int32_t>(w->symbols.size()); }

coff_slot& slot(size_t i) { return w->symbols[i]; }

size_t append_slot() {
    w->symbols.emplace_back();
    return w->symbols.size() - 1;
}

uint32_t s_add_coff_string(const std::string& name) {
    uint32_t off = w->string_offset;
    w->strings.push_back(name);
    w->string_offset += static_cast<uint32_t>(name.size()) + 1;
    return off;
}

void s_set_coff_symbol_name(coff_slot& s, const char* name) {
    std::string n = name ? name : "";
    if (n.empty()) {
        s.b[1] = 1;  // keeps the first four bytes from reading as a string offset
    } else if (n.size() <= 7) {
        std::memcpy(s.b, n.data(), n.size());
    } else {
        s.set_u32(0, 0);
        s.set_u32(4, s_add_coff_string(n));
    }
}

void s_set_coff_section_name(scnhdr& h, const std::string& name) {
    if (name.size() <= 6) {
        std::memcpy(h.s_name, name.data(), name.size());
    } else {
        uint32_t off = s_add_coff_string(name);
        std::memset(h.s_name, 0, 8);
        for (int i = 0; i < 4; ++i) h.s_name[4 + i] = static_cast<uint8_t>(off >> (8 * i));
    }
}

// ---- Types and storage classes ----

int level_code(const type* t, bool after_function) {
    const type* target = t->type == POINTER_TYPE ? t->next : t;
    if (t->type == FUNCTION_TYPE) return 2;
    if (t->type == ARRAY_TYPE && !after_function) return 3;
    if (target && target->location == ROM_LOC) return target->range == NEAR_RANGE ? 4 : 5;
    return 1;
}

const tag_entry* sue_tag(const type* t) { return t && t->type == SUE_TYPE ? t->data.sue.tag : nullptr; }

uint32_t base_code(const type* t) {
    if (t->type == SUE_TYPE) {
        const tag_entry* tag = sue_tag(t);
        if (!tag || !tag->type) return 1;
        return tag->kind == STRUCT_TAG ? 8 : tag->kind == UNION_TAG ? 9 : 10;
    }
    if (t->type != BASIC_TYPE) _assert("type->type == SUE_TYPE", __FILE__, __LINE__);
    bool is_signed = t->data.basic.flags & BF_SIGNED;
    switch (t->data.basic.base) {
    case BT_VOID: return 1;
    case BT_CHAR: return is_signed ? 2 : 12;
    case BT_INT: {
        uint8_t f = t->data.basic.flags & (BF_SHORT | BF_LONG);
        if (f == (BF_SHORT | BF_LONG)) return is_signed ? 17 : 18;
        if (f == BF_SHORT) return is_signed ? 3 : 13;
        if (f == BF_LONG) return is_signed ? 5 : 15;
        return is_signed ? 4 : 14;
    }
    case BT_FLOAT: return 6;
    case BT_DOUBLE: return 7;
    default: return 0;
    }
}

}  // namespace

uint32_t s_convert_type(const type* t) {
    uint32_t word = 0;
    int level = 0;
    bool after_function = false;
    for (; t && (t->type == POINTER_TYPE || t->type == ARRAY_TYPE || t->type == FUNCTION_TYPE); t = t->next) {
        uint32_t code = static_cast<uint32_t>(level_code(t, after_function));
        if (level < 4) word |= code << (5 + 3 * level);
        after_function = t->type == FUNCTION_TYPE;
        ++level;
    }
    if (t) word |= base_code(t);
    return word & 0xFFFF;
}

namespace {

uint8_t s_convert_storage_class(const symbol* s) {
    if (s->kind == LABEL) return 6;
    if (s->data.var.linkage == EXTERNAL_LINKAGE) return 2;
    if (s->data.var.linkage == INTERNAL_LINKAGE) return 3;
    if (s->data.var.sclass == STATIC || s->data.var.sclass == OVERLAY) return 3;
    if (s->data.var.sclass == AUTO) return 1;
    _assert("known storage class", __FILE__, __LINE__);
}

// ---- Sections ----

int s_section(const char* name, int32_t kind, int shared, int overlay, int access, int absolute,
              uint32_t address) {
    COMPILER_ASSERT(name != nullptr && name[0] != '\0');
    COMPILER_ASSERT(kind >= CSCN_CODE && kind <= CSCN_TMPDATA);
    for (size_t i = 0; i < w->sections.size(); ++i) {
        if (w->sections[i].name == name) {
            w->current[kind] = static_cast<int>(i);
            return static_cast<int>(i);
        }
    }
    Section s;
    s.name = name;
    s.kind = kind;
    s_set_coff_section_name(s.header, s.name);
    set_scn_flags(&s.header, kind, absolute, shared, overlay, access);
    if (absolute) s.header.s_paddr = s.location = address;
    w->sections.push_back(std::move(s));
    w->current[kind] = static_cast<int>(w->sections.size() - 1);
    return w->current[kind];
}

int section_number(int index) { return index + 1; }

// ---- Pending references ----

void s_patch_references(const symbol* s, int32_t index) {
    if (auto slots = w->callee_slots.find(s); slots != w->callee_slots.end()) {
        for (size_t at : slots->second) slot(at).set_u32(0, static_cast<uint32_t>(index));
        w->callee_slots.erase(slots);
    }
    if (auto it = w->references.find(s); it != w->references.end()) {
        for (const Pending& p : it->second)
            w->sections[p.section].relocs[p.reloc].r_symndx = static_cast<uint32_t>(index);
        w->references.erase(it);
    }
}

void s_insert_index(const symbol* s, int32_t index) {
    s_patch_references(s, index);
    w->index_map.insert(s, index) = index;
}

// Whether the symbol already waits for its index (relocations or callee slots).
bool s_has_reference(const symbol* s) { return w->references.count(s) != 0 || w->callee_slots.count(s) != 0; }

// A callee entry whose callee has no index yet: patched with it later.
void s_add_reference_auxcall(symbol* s, size_t at) {
    if (!s_has_reference(s)) w->reference_order.push_back(s);
    w->callee_slots[s].push_back(at);
}

void s_generate_relocation(int section, uint32_t vaddr, int type, int32_t offset, symbol* s) {
    if (!s) post_error(100, "attempting relocation on NULL symbol");
    coff_reloc r;
    r.r_vaddr = vaddr;
    r.r_offset = static_cast<int16_t>(offset);
    r.r_type = static_cast<uint16_t>(type);
    const int32_t* known = w->index_map.find(s);
    Section& scn = w->sections[section];
    if (known) {
        r.r_symndx = static_cast<uint32_t>(*known);
    } else {
        if (!s_has_reference(s)) w->reference_order.push_back(s);
        w->references[s].push_back({section, scn.relocs.size()});
    }
    scn.relocs.push_back(r);
}

// ---- Tags ----

void s_define_sue_tag(const tag_entry* tag);

void s_process_tag_type(const type* t) {
    for (; t; t = t->next) {
        const tag_entry* tag = sue_tag(t);
        if (tag && tag->type && tag->kind != ENUM_TAG) s_define_sue_tag(tag);
    }
}

// The auxiliary record of a variable or member: an array record when the
// type has an array level, a structure-variable record for a structure or
// union, none otherwise. Returns whether one was appended.
bool s_add_aux_arr_or_sue_var(const coff_slot& rec, const type* t, int32_t size, const char* name) {
    const tag_entry* tag = nullptr;
    for (const type* p = t; p; p = p->next)
        if (const tag_entry* g = sue_tag(p); g && g->type && g->kind != ENUM_TAG) tag = g;
    int32_t tag_index = 0;
    if (tag) {
        auto it = w->tag_map.find(tag);
        if (it == w->tag_map.end()) post_error(154, name);
        tag_index = it->second;
    }
    if (coff_is_array(rec)) {
        size_t a = append_slot();
        slot(a).set_u32(0, static_cast<uint32_t>(tag_index > 0 ? tag_index : 0));
        slot(a).set_u16(6, static_cast<uint16_t>(size));
        int dim = 0;
        for (const type* p = t; p && dim < 6; p = p->next) {
            if (p->type != ARRAY_TYPE) continue;
            slot(a).set_u16(8 + 2 * dim, static_cast<uint16_t>(p->data.array.count));
            ++dim;
        }
        if (tag && tag_index < 0) w->forward_tags.insert(w->forward_tags.begin(), {tag, a});
        return true;
    }
    if (coff_is_sue_var(rec)) {
        COMPILER_ASSERT(tag != nullptr);
        size_t a = append_slot();
        slot(a).set_u16(6, static_cast<uint16_t>(tag->type->size));
        if (tag_index < 0)
            w->forward_tags.insert(w->forward_tags.begin(), {tag, a});
        else
            slot(a).set_u32(0, static_cast<uint32_t>(tag_index));
        return true;
    }
    return false;
}

void s_sue_member(const su_member* m, int32_t tag_kind) {
    COMPILER_ASSERT(tag_kind != ENUM_TAG && "t != ENUM_TAG");
    s_process_tag_type(m->type);
    size_t r = append_slot();
    if (m->name && m->name[0]) {
        s_set_coff_symbol_name(slot(r), m->name);
    } else {
        std::string n = "__member_" + std::to_string(s_member_counter++);
        s_set_coff_symbol_name(slot(r), n.c_str());
    }
    slot(r).set_n_scnum(-1);
    slot(r).set_n_type(s_convert_type(m->type));
    if (m->is_bitfield) {
        slot(r).set_n_sclass(18);
        slot(r).set_n_value(static_cast<uint32_t>(m->bit_offset + 8 * m->offset));
        slot(r).set_n_numaux(1);
        size_t a = append_slot();
        slot(a).set_u16(6, m->bit_width);
        return;
    }
    slot(r).set_n_sclass(tag_kind == STRUCT_TAG ? 8 : 11);
    slot(r).set_n_value(static_cast<uint32_t>(m->offset));
    coff_slot rec = slot(r);
    if (s_add_aux_arr_or_sue_var(rec, m->type, ll_sizeof_type(m->type), m->name ? m->name : ""))
        slot(r).set_n_numaux(1);
}

void s_define_sue_tag(const tag_entry* tag) {
    if (w->tag_map.count(tag)) return;
    w->tag_map[tag] = -1;
    for (const su_member* m = tag->type->su.members; m; m = m->next) s_process_tag_type(m->type);
    int32_t index = next_index();
    w->tag_map[tag] = index;
    while (!w->forward_tags.empty() && w->forward_tags.front().first == tag) {
        slot(w->forward_tags.front().second).set_u32(0, static_cast<uint32_t>(index));
        w->forward_tags.erase(w->forward_tags.begin());
    }
    COMPILER_ASSERT(tag->kind == STRUCT_TAG || tag->kind == UNION_TAG);
    size_t r = append_slot();
    s_set_coff_symbol_name(slot(r), tag->name);
    slot(r).set_n_scnum(-2);
    slot(r).set_n_type(tag->kind == STRUCT_TAG ? 8 : 9);
    slot(r).set_n_sclass(tag->kind == STRUCT_TAG ? 10 : 12);
    slot(r).set_n_numaux(1);
    size_t a = append_slot();
    slot(a).set_u16(6, static_cast<uint16_t>(tag->type->size));
    if (w->prev_tag_aux >= 0) slot(static_cast<size_t>(w->prev_tag_aux)).set_u32(12, static_cast<uint32_t>(r));
    w->prev_tag_aux = static_cast<int32_t>(a);
    for (const su_member* m = tag->type->su.members; m; m = m->next) s_sue_member(m, tag->kind);
    size_t e = append_slot();
    s_set_coff_symbol_name(slot(e), ".eos");
    slot(e).set_n_scnum(-2);
    slot(e).set_n_sclass(102);
    slot(e).set_n_numaux(1);
    size_t ea = append_slot();
    slot(ea).set_u32(0, static_cast<uint32_t>(index));
    slot(ea).set_u16(6, static_cast<uint16_t>(tag->type->size));
}

// ---- Records of the first pass ----

void s_source_file_begin(const char* name, uint32_t include_line, uint8_t flag) {
    if (w->prev_file >= 0) {
        size_t eof = append_slot();
        s_set_coff_symbol_name(slot(eof), ".eof");
        slot(eof).set_n_scnum(-2);
        slot(eof).set_n_sclass(107);
        slot(static_cast<size_t>(w->prev_file)).set_n_value(static_cast<uint32_t>(next_index()));
    } else {
        w->source_file_index = next_index();
    }
    int32_t index = next_index();
    w->entered_files.emplace(platform::fullPath(name), index);
    size_t r = append_slot();
    s_set_coff_symbol_name(slot(r), ".file");
    slot(r).set_n_scnum(-2);
    slot(r).set_n_sclass(103);
    slot(r).set_n_numaux(1);
    size_t a = append_slot();
    slot(a).set_u32(0, s_add_coff_string(name));
    slot(a).set_u32(4, include_line);
    slot(a).b[8] = flag;
    w->prev_file = index;
}

void s_source_file_end() {
    size_t eof = append_slot();
    s_set_coff_symbol_name(slot(eof), ".eof");
    slot(eof).set_n_scnum(-2);
    slot(eof).set_n_sclass(107);
}

void near_access_check(symbol* s) {
    const type* t = s->data.var.type;
    if (!t || t->location != RAM_LOC || s->data.var.sclass == EXTERN || s->data.var.sclass == AUTO) return;
    int scn = s->data.var.init ? w->current[CSCN_IDATA] : w->current[CSCN_UDATA];
    if (scn < 0) return;
    const Section& section = w->sections[static_cast<size_t>(scn)];
    bool access = section.header.s_flags & 0x8000;
    int saved_line = yylineno;
    std::string saved_file = yyfilename;
    yylineno = s->line;
    yyfilename = s->file ? s->file : "";
    if (access && t->range != NEAR_RANGE) post_error(2001, s->name, section.name.c_str());
    if (!access && t->range != FAR_RANGE) post_error(1303);
    yylineno = saved_line;
    yyfilename = saved_file;
}

void s_variable(symbol* s, const init_byte_item* init) {
    if (w->index_map.contains(s)) return;
    const type* t = s->data.var.type;
    s_process_tag_type(t);
    int scn = -1;
    if (s->data.var.sclass != AUTO) {
        if (t && t->location == ROM_LOC)
            scn = w->current[CSCN_ROMDATA];
        else if (s->data.var.sclass == OVERLAY)
            scn = w->current[CSCN_ACTREC];
        else if (init)
            scn = w->current[CSCN_IDATA];
        else if (s->is_temp)
            scn = w->current[CSCN_TMPDATA];
        else
            scn = w->current[CSCN_UDATA];
        COMPILER_ASSERT(scn >= 0);
    }
    // A parameter's alias names the address of the parameter written right
    // after it, so it takes no room of its own.
    int32_t size = s->is_param_alias ? 0 : ll_sizeof_type(t);
    int32_t index = next_index();
    s_insert_index(s, index);
    size_t r = append_slot();
    s_set_coff_symbol_name(slot(r), s->name);
    if (scn < 0) {
        slot(r).set_n_value(static_cast<uint32_t>(s->data.var.offset));
        slot(r).set_n_scnum(-1);
    } else {
        slot(r).set_n_value(w->sections[static_cast<size_t>(scn)].location);
        slot(r).set_n_scnum(static_cast<int16_t>(section_number(scn)));
    }
    slot(r).set_n_type(s_convert_type(t));
    slot(r).set_n_sclass(s_convert_storage_class(s));
    coff_slot rec = slot(r);
    if (s_add_aux_arr_or_sue_var(rec, t, size, s->name)) slot(r).set_n_numaux(1);
    if (scn < 0) return;
    Section& section = w->sections[static_cast<size_t>(scn)];
    if (init) {
        for (const init_byte_item* it = init; it; it = it->next) {
            if (it->kind == INIT_LITERAL) {
                section.data.push_back(static_cast<uint16_t>(it->value & 0xFF));
            } else {
                static const int kByteReloc[] = {RELOCT_LOW, RELOCT_HIGH, RELOCT_UPPER};
                COMPILER_ASSERT(it->byte >= INIT_LOW && it->byte <= INIT_UPPER);
                s_generate_relocation(scn, static_cast<uint32_t>(section.data.size()), kByteReloc[it->byte],
                                      it->offset, it->sym);
                section.data.push_back(0);
            }
        }
    } else if (t && t->location == ROM_LOC) {
        COMPILER_ASSERT(w->inst_set == INSTSET_Q8X && "cInstSet == _Q8X");
        section.data.insert(section.data.end(), static_cast<size_t>(size), 0);
    }
    section.location += static_cast<uint32_t>(size);
}

bool is_defined(const symbol* s) { return s->flags & (SYM_TENTATIVE | SYM_INITIALIZED | SYM_FUNCTION_DEFINED); }

const tag_entry* return_tag(const type* t) {
    for (const type* p = t ? t->next : nullptr; p; p = p->next)
        if (const tag_entry* g = sue_tag(p); g && g->type && g->kind != ENUM_TAG) return g;
    return nullptr;
}

// The function's distinct callees, then an interrupt function's marker (2 high,
// 1 low priority, as the linker reads the kinds), each one auxiliary entry
// after the function's own; the linker overlays activation records by them.
void s_add_callee_entries(symbol* fn, size_t entry) {
    // A message reported at the function's own line.
    auto atFunction = [fn](auto post) {
        int32_t saved_line = yylineno;
        std::string saved_file = yyfilename;
        yylineno = fn->line;
        yyfilename = fn->file ? fn->file : "";
        post();
        yylineno = saved_line;
        yyfilename = saved_file;
    };
    bool full = false;
    for (const call_entry* c = fn->calls; c != nullptr && !full; c = c->next) {
        if (slot(entry).n_numaux() == 255) {
            full = true;
            if (!fn->interrupt) atFunction([fn] { post_error(1073, fn->name); });
            break;
        }
        size_t a = append_slot();
        if (c->type == CALL_INDIRECT) {
            slot(a).set_u32(0, 0xFFFFFFFFu);
        } else {
            if (const int32_t* known = w->index_map.find(c->callee)) slot(a).set_u32(0, static_cast<uint32_t>(*known));
            else s_add_reference_auxcall(c->callee, a);
        }
        slot(entry).set_n_numaux(static_cast<uint8_t>(slot(entry).n_numaux() + 1));
    }
    if (!fn->interrupt) return;
    if (slot(entry).n_numaux() == 255) {
        atFunction([fn] { post_error(1072, fn->name); });
        return;
    }
    size_t marker = append_slot();
    slot(marker).set_u32(4, fn->interrupt->high_priority ? 2u : 1u);
    slot(entry).set_n_numaux(static_cast<uint8_t>(slot(entry).n_numaux() + 1));
}

void s_function_begin(symbol* entry, symbol* fn) {
    if (w->index_map.contains(fn)) post_error(153, fn->name);
    s_process_tag_type(fn->data.var.type);
    int act = 0;
    if (fn->has_activation_record) {
        char* name = sym_make_act_rec_scn_name(fn->name);
        act = section_number(s_section(name, CSCN_ACTREC, 0, 0, 0, 0, 0));
        front_free(name);
    }
    FunctionRecords& rec = w->functions.insert(fn, FunctionRecords{});
    rec.fn = next_index();
    s_insert_index(fn, rec.fn);
    size_t r = append_slot();
    s_set_coff_symbol_name(slot(r), fn->name);
    slot(r).set_n_type(s_convert_type(fn->data.var.type));
    slot(r).set_n_sclass(s_convert_storage_class(fn));
    slot(r).set_n_numaux(1);
    size_t a = append_slot();
    if (const tag_entry* tag = return_tag(fn->data.var.type)) {
        auto it = w->tag_map.find(tag);
        if (it == w->tag_map.end()) post_error(154, fn->name);
        slot(a).set_u32(0, static_cast<uint32_t>(it->second));
    }
    slot(a).set_u16(16, static_cast<uint16_t>(act));
    if (!compiler_extended_mode) s_add_callee_entries(fn, r);
    rec.bf = next_index();
    size_t bf = append_slot();
    s_set_coff_symbol_name(slot(bf), ".bf");
    slot(bf).set_n_sclass(101);
    slot(bf).set_n_numaux(1);
    size_t bfa = append_slot();
    slot(bfa).set_u16(4, static_cast<uint16_t>(entry->line));
    if (w->prev_bf_aux >= 0) slot(static_cast<size_t>(w->prev_bf_aux)).set_u32(12, static_cast<uint32_t>(bf));
    w->prev_bf_aux = static_cast<int32_t>(bfa);
}

void s_function_end(symbol* entry) {
    symbol* fn = entry->data.var.function;
    size_t ef = append_slot();
    s_set_coff_symbol_name(slot(ef), ".ef");
    slot(ef).set_n_sclass(101);
    slot(ef).set_n_numaux(1);
    if (fn) w->functions.insert(fn, FunctionRecords{}).ef = static_cast<int>(ef);
    size_t a = append_slot();
    slot(a).set_u16(4, static_cast<uint16_t>(entry->line));
}

void s_block(symbol* entry, bool begin) {
    int scn = w->current[CSCN_CODE];
    size_t r = append_slot();
    s_set_coff_symbol_name(slot(r), begin ? ".bb" : ".eb");
    if (scn >= 0) {
        slot(r).set_n_value(w->sections[static_cast<size_t>(scn)].location);
        slot(r).set_n_scnum(static_cast<int16_t>(section_number(scn)));
    }
    slot(r).set_n_sclass(100);
    slot(r).set_n_numaux(1);
    size_t a = append_slot();
    slot(a).set_u32(0, static_cast<uint32_t>(w->source_file_index));
    slot(a).set_u16(4, static_cast<uint16_t>(entry->line));
    if (begin) {
        w->open_blocks.push_back(a);
    } else if (!w->open_blocks.empty()) {
        slot(w->open_blocks.back()).set_u32(12, static_cast<uint32_t>(a));
        w->open_blocks.pop_back();
    }
    w->blocks.push_back({r, scn, entry->line, begin});
}

// The non-extended build's master-list VARIABLE entry: temporaries live in
// access RAM whatever the data sections are; aliases are written right
// before their parameters; automatic objects are always described.
void s_traditional_variable(symbol* s) {
    if (s->is_param_alias) return;
    if (!s->is_temp) near_access_check(s);
    const type* t = s->data.var.type;
    if (t && t->type == FUNCTION_TYPE) return;
    int32_t sc = s->data.var.sclass;
    std::vector<init_byte_item> bytes = initializerBytes(s->data.var.init);
    const init_byte_item* init = bytes.empty() ? nullptr : bytes.data();
    if (sc == AUTO) {
        s_variable(s, init);
        return;
    }
    bool wanted = sc == STATIC || sc == OVERLAY || is_defined(s);
    if (!wanted || (s->enum_flags & SYM_ENUM_CONSTANT) || (s->flags & SYM_PROTOTYPE_PARAM)) return;
    if (s->param_alias != nullptr && (sc == STATIC || sc == OVERLAY)) s_variable(s->param_alias, nullptr);
    s_variable(s, init);
}

void first_pass() {
    if (!master_symbol_list) return;
    for (void* e = list_first(master_symbol_list); e; e = list_next(e)) {
        symbol* s = *static_cast<symbol**>(e);
        switch (s->kind) {
        case SECTION_ENTRY: {
            const section* scn = s->data.var.section;
            s_section(scn->name, scn->kind, scn->attributes & SCN_SHARE, (scn->attributes & SCN_OVERLAY) != 0,
                      (scn->attributes & SCN_ACCESS) != 0, (scn->attributes & SCN_ABSOLUTE) != 0, scn->address);
            break;
        }
        case SOURCE_FILE: s_source_file_begin(s->name, 0, static_cast<uint8_t>(s->data.var.file_flag)); break;
        case VARIABLE: {
            if (compiler_extended_mode) {
                near_access_check(s);
                const type* t = s->data.var.type;
                if (t && t->type == FUNCTION_TYPE) break;
                int32_t sc = s->data.var.sclass;
                bool wanted = sc == STATIC || sc == AUTO || sc == OVERLAY || is_defined(s);
                if (wanted && !(s->enum_flags & SYM_ENUM_CONSTANT) && !(s->flags & SYM_PROTOTYPE_PARAM)) {
                    std::vector<init_byte_item> bytes = initializerBytes(s->data.var.init);
                    s_variable(s, bytes.empty() ? nullptr : bytes.data());
                }
            } else {
                s_traditional_variable(s);
            }
            break;
        }
        case FUNCTION_BEGIN: s_function_begin(s, s->data.var.function); break;
        case FUNCTION_END: s_function_end(s); break;
        case BLOCK_BEGIN: s_block(s, true); break;
        case BLOCK_END: s_block(s, false); break;
        default: _assert("known master symbol list entry", __FILE__, __LINE__);
        }
    }
}

// ---- Second pass: code ----

// A stack-slot operand: generated code names every register of the
// non-extended build by its symbol, so a literal register in the indexed
// literal-offset form is a frame offset that only the extended core
// resolves. In-line assembly means what its author wrote.
bool indexed_form(const inst* ins, uint16_t word) {
    return !ins->from_asm && ins->operand[0].type == LITERAL_OP && isIndexedLiteralOffset(word);
}

// Every word written must be an instruction of the core the unit is built
// for: a word that decodes to nothing, an extended-only instruction or a
// stack-slot operand in the non-extended build is a fault of the code
// generator, which would otherwise reach the device unnoticed. The check is
// one table look-up per word.
void check_instruction(const inst* ins, uint16_t word, const symbol* function, int32_t line, const char* file) {
    const bool valid = isOpcodeValid(word, w->inst_set, compiler_extended_mode ? 1 : 0) != 0;
    if (valid && (compiler_extended_mode || !indexed_form(ins, word))) return;
    const char* what = !valid && !compiler_extended_mode && isOpcodeValid(word, w->inst_set, 1)
                           ? "an extended-only instruction"
                       : !valid ? "no instruction of the core"
                                : "an operand indexed from FSR2";
    const std::string where = function && function->name ? "function '" + std::string(function->name) + "'"
                                                          : std::string("code outside any function");
    std::fflush(stdout);
    std::fprintf(stderr, "Internal error: %s (line %ld of %s) holds %s: %s (word 0x%04X)\n", where.c_str(),
                 static_cast<long>(line), file ? file : "?", what, inst_print(ins), word);
    _assert("every emitted instruction is valid in the build's mode", __FILE__, __LINE__);
}

void s_instruction(int scn, const inst* ins, int32_t line, const char* file, int32_t function_index,
                   const symbol* function) {
    Section& section = w->sections[static_cast<size_t>(scn)];
    if (line != 0) {
        // Consecutive instructions nearly always share one file name.
        if (!w->last_line_file || std::strcmp(w->last_line_file, file ? file : "") != 0) {
            auto [known, fresh] = w->line_files.try_emplace(file ? file : "", 0);
            if (fresh) {
                auto it = w->entered_files.find(platform::fullPath(known->first));
                COMPILER_ASSERT(it != w->entered_files.end());
                known->second = it->second;
            }
            w->last_line_file = known->first.c_str();
            w->last_line_file_index = known->second;
        }
        coff_lineno l;
        l.l_srcndx = static_cast<uint32_t>(w->last_line_file_index);
        l.l_lnno = static_cast<uint16_t>(line);
        l.l_paddr = section.location;
        l.l_fcnndx = static_cast<uint32_t>(function_index);
        section.lines.push_back(l);
    }
    if (ins->opcode == BANKSEL) _assert("inst->opcode != BANKSEL", __FILE__, __LINE__);
    const uint16_t word = inst_word(ins, w->inst_set);
    for (int i = 0; i < 3; ++i) {
        const inst_operand& op = ins->operand[i];
        if (op.type == SYMBOL_OP && op.reloc != NO_RELOC)
            s_generate_relocation(scn, 2 * static_cast<uint32_t>(section.data.size()), op.reloc,
                                  op.data.symbol.offset, op.data.symbol.sym);
    }
    check_instruction(ins, word, function, line, file);
    section.data.push_back(word);
    section.location += 2;
}

void encode_section(int scn, ocode* code) {
    int32_t function_index = 0;
    const symbol* function = nullptr;
    int listed = 0;
    for (ocode* n = code; n; n = n->next) {
        Section& section = w->sections[static_cast<size_t>(scn)];
        if (emit_assembly_flag) {
            std::printf("%4d", listed);
            listed += printOcode(n, 1);
        }
        switch (n->type) {
        case OC_INST: s_instruction(scn, n->data.inst.ins, n->line, n->file, function_index, function); break;
        case OC_BFUNCT: {
            const FunctionRecords* rec = w->functions.find(n->data.funct.sym);
            COMPILER_ASSERT(rec && rec->fn >= 0);
            function_index = rec->fn;
            function = n->data.funct.sym;
            for (int idx : {rec->fn, rec->bf}) {
                slot(static_cast<size_t>(idx)).set_n_value(section.location);
                slot(static_cast<size_t>(idx)).set_n_scnum(static_cast<int16_t>(section_number(scn)));
            }
            break;
        }
        case OC_EFUNCT: {
            const FunctionRecords* rec = w->functions.find(n->data.funct.sym);
            COMPILER_ASSERT(rec && rec->ef >= 0);
            slot(static_cast<size_t>(rec->ef)).set_n_value(section.location - 2);
            slot(static_cast<size_t>(rec->ef)).set_n_scnum(static_cast<int16_t>(section_number(scn)));
            function = nullptr;
            break;
        }
        case OC_LABEL: {
            COMPILER_ASSERT(n->data.label.used_in_relocation);
            symbol* lab = n->data.label.sym;
            COMPILER_ASSERT(lab != nullptr);
            int32_t index = next_index();
            size_t r = append_slot();
            s_set_coff_symbol_name(slot(r), lab->name);
            slot(r).set_n_value(section.location);
            slot(r).set_n_scnum(static_cast<int16_t>(section_number(scn)));
            slot(r).set_n_sclass(6);
            s_insert_index(lab, index);
            break;
        }
        default:
            // Branch resolution turns every pseudo branch into instructions
            // before the object file is written.
            COMPILER_ASSERT(!(n->type >= OC_BRANCH && n->type <= OC_BTFBC));
            break;
        }
    }
}

// A section's distinct line numbers in ascending order, with the lowest
// address of the lines from each position on and the highest up to each
// position: a block begins at the lowest address of a line at or after its
// own and ends at the highest of a line at or before it, found by binary
// search instead of a walk over every line of the section for every block.
struct LineAddresses {
    std::vector<int32_t> lines;
    std::vector<uint32_t> lowest_from;  // min address of the lines from lines[i] on
    std::vector<uint32_t> highest_to;   // max address of the lines up to lines[i]

    explicit LineAddresses(const std::vector<coff_lineno>& all) {
        if (all.empty()) return;
        // Line numbers are 16 bits and a section's lie close together, so
        // each line's lowest and highest address go into a slot of its own
        // instead of sorting every record; a section whose lines spread
        // wider than its records sorts them.
        uint16_t first = all[0].l_lnno, last = all[0].l_lnno;
        for (const coff_lineno& l : all) {
            first = std::min(first, l.l_lnno);
            last = std::max(last, l.l_lnno);
        }
        const size_t span = static_cast<size_t>(last - first) + 1;
        std::vector<uint32_t> low, high;
        if (span <= 2 * all.size() + 64) {
            std::vector<uint8_t> seen(span, 0);
            std::vector<uint32_t> lo(span), hi(span);
            for (const coff_lineno& l : all) {
                const size_t i = static_cast<size_t>(l.l_lnno - first);
                if (!seen[i]) {
                    seen[i] = 1;
                    lo[i] = hi[i] = l.l_paddr;
                } else {
                    lo[i] = std::min(lo[i], l.l_paddr);
                    hi[i] = std::max(hi[i], l.l_paddr);
                }
            }
            for (size_t i = 0; i < span; ++i) {
                if (!seen[i]) continue;
                lines.push_back(static_cast<int32_t>(first + i));
                low.push_back(lo[i]);
                high.push_back(hi[i]);
            }
        } else {
            std::vector<std::pair<int32_t, uint32_t>> sorted;
            sorted.reserve(all.size());
            for (const coff_lineno& l : all) sorted.emplace_back(l.l_lnno, l.l_paddr);
            std::sort(sorted.begin(), sorted.end());
            for (const auto& [line, address] : sorted) {
                if (!lines.empty() && lines.back() == line) {
                    low.back() = std::min(low.back(), address);
                    high.back() = std::max(high.back(), address);
                    continue;
                }
                lines.push_back(line);
                low.push_back(address);
                high.push_back(address);
            }
        }
        const size_t n = lines.size();
        lowest_from.resize(n);
        highest_to.resize(n);
        for (size_t i = 0; i < n; ++i) highest_to[i] = i ? std::max(highest_to[i - 1], high[i]) : high[i];
        for (size_t i = n; i-- > 0;) lowest_from[i] = i + 1 < n ? std::min(lowest_from[i + 1], low[i]) : low[i];
    }
    // 0 when no line qualifies.
    uint32_t begin_of(int32_t line) const {
        size_t i = static_cast<size_t>(std::lower_bound(lines.begin(), lines.end(), line) - lines.begin());
        return i < lines.size() ? lowest_from[i] : 0;
    }
    uint32_t end_of(int32_t line) const {
        size_t i = static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), line) - lines.begin());
        return i > 0 ? highest_to[i - 1] : 0;
    }
};

void fix_blocks() {
    // A section's table goes once its last block is placed: a unit of many
    // sections held the tables of all of them to the end, three words for
    // every line record.
    std::vector<size_t> last_use(w->sections.size(), 0);
    for (size_t i = 0; i < w->blocks.size(); ++i)
        if (w->blocks[i].section >= 0) last_use[static_cast<size_t>(w->blocks[i].section)] = i;
    std::map<int, LineAddresses> by_section;
    for (size_t i = 0; i < w->blocks.size(); ++i) {
        const BlockFix& b = w->blocks[i];
        if (b.section < 0) continue;
        auto it = by_section.find(b.section);
        if (it == by_section.end())
            it = by_section.emplace(b.section, LineAddresses(w->sections[static_cast<size_t>(b.section)].lines)).first;
        slot(b.slot).set_n_value(b.begin ? it->second.begin_of(b.line) : it->second.end_of(b.line));
        if (last_use[static_cast<size_t>(b.section)] == i) by_section.erase(it);
    }
    // A block whose end lies before its start gets neither.
    std::vector<size_t> open;
    for (const BlockFix& b : w->blocks) {
        if (b.begin) {
            open.push_back(b.slot);
        } else if (!open.empty()) {
            size_t bb = open.back();
            open.pop_back();
            if (slot(b.slot).n_value() < slot(bb).n_value()) {
                slot(b.slot).set_n_value(0);
                slot(bb).set_n_value(0);
            }
        }
    }
}

void second_pass() {
    if (!master_symbol_list) return;
    for (void* e = list_first(master_symbol_list); e; e = list_next(e)) {
        symbol* s = *static_cast<symbol**>(e);
        if (s->kind == FUNCTION_BEGIN) {
            const FunctionRecords* rec = w->functions.find(s->data.var.function);
            COMPILER_ASSERT(rec && rec->bf >= 0 && rec->ef >= 0);
        } else if (s->kind == SECTION_ENTRY && s->data.var.section->kind == SCN_CODE) {
            const section* scn = s->data.var.section;
            int index = s_section(scn->name, scn->kind, scn->attributes & SCN_SHARE,
                                  (scn->attributes & SCN_OVERLAY) != 0, (scn->attributes & SCN_ACCESS) != 0,
                                  (scn->attributes & SCN_ABSOLUTE) != 0, scn->address);
            // A section entered again later in the unit is encoded once.
            w->encoded.resize(w->sections.size(), false);
            if (!w->encoded[static_cast<size_t>(index)]) {
                w->encoded[static_cast<size_t>(index)] = true;
                encode_section(index, scn->code);
            }
        }
    }
    fix_blocks();
}

// ---- Writing ----

void s_populate_external_references() {
    // A symbol stays in the order once it has had its index; only those
    // still waiting become external entries. Taking each out of the order
    // when it got its index cost a search and a move per symbol.
    std::vector<symbol*> order = std::move(w->reference_order);
    w->reference_order.clear();
    for (symbol* s : order) {
        if (!s_has_reference(s)) continue;
        if (s->data.var.sclass == STATIC || s->data.var.sclass == OVERLAY || (s->kind == VARIABLE && is_defined(s)))
            post_error(151, s->name);
        int32_t index = next_index();
        size_t r = append_slot();
        s_set_coff_symbol_name(slot(r), s->name);
        slot(r).set_n_type(s->kind == VARIABLE ? s_convert_type(s->data.var.type) : 0);
        slot(r).set_n_sclass(s_convert_storage_class(s));
        s_insert_index(s, index);
    }
}

// Moves the lists into the image, as the writer is done with them (a copy
// held a large unit's lists twice); false when a table overflowed (1070,
// 1071), in which case no file is written: an object without its
// relocations or line numbers would link into wrong code.
bool s_make_sections() {
    bool complete = true;
    coff_image* image = w->image;
    image->file.f_nscns = static_cast<uint16_t>(w->sections.size());
    for (Section& s : w->sections) {
        coff_section out;
        std::memcpy(out.header.s_name, s.header.s_name, 8);
        out.header.s_flags = s.header.s_flags;
        if (s.relocs.size() > 0xFFFF) {
            post_error(1071, s.name.c_str());
            complete = false;
        } else {
            out.header.s_nreloc = static_cast<uint16_t>(s.relocs.size());
            out.relocations = std::move(s.relocs);
        }
        if (s.lines.size() > 0xFFFF) {
            post_error(1070, s.name.c_str());
            complete = false;
        } else {
            out.header.s_nlnno = static_cast<uint16_t>(s.lines.size());
            out.lines = std::move(s.lines);
        }
        out.header.s_paddr = s.header.s_paddr;
        if (s.header.s_flags & (0x80 | 0x10000)) {
            out.header.s_size = s.location - s.header.s_paddr;
        } else if (!s.data.empty()) {
            if (s.kind == CSCN_CODE) {
                out.data.reserve(2 * s.data.size());
                for (uint16_t word : s.data) {
                    out.data.push_back(static_cast<uint8_t>(word));
                    out.data.push_back(static_cast<uint8_t>(word >> 8));
                }
            } else {
                out.data.reserve(s.data.size());
                for (uint16_t byte : s.data) out.data.push_back(static_cast<uint8_t>(byte));
            }
            std::vector<uint16_t>().swap(s.data);
            out.header.s_size = static_cast<uint32_t>(out.data.size());
        }
        image->sections.push_back(std::move(out));
    }
    return complete;
}

void s_write() {
    s_populate_external_references();
    // Every index is known from here on: the tables that found them go
    // before the image's lists are made, which is when the writer holds most.
    w->index_map = {};
    w->functions = {};
    coff_image* image = w->image;
    image->file.f_nsyms = static_cast<uint32_t>(w->symbols.size());
    image->symbols = std::move(w->symbols);
    image->strings.assign(4, 0);
    for (int i = 0; i < 4; ++i) image->strings[static_cast<size_t>(i)] = static_cast<uint8_t>(w->string_offset >> (8 * i));
    for (const std::string& s : w->strings) {
        image->strings.insert(image->strings.end(), s.begin(), s.end());
        image->strings.push_back(0);
    }
    bool complete = s_make_sections();
    if (!complete) {
        platform::removeFile(image->path);
        return;
    }
    coff_preWrite(image);
    if (!coff_write(image)) {
        platform::removeFile(image->path);
        post_error(1500, image->path.c_str());
    }
}

void s_init(const char* name) {
    w = new Writer();
    w->image = coff_create();
    w->image->path = name;
    DvsProc proc = GetProcessor();
    w->inst_set = getInstSet(proc);
    // 0x4000 marks extended-mode code; the linker refuses to mix the two.
    w->image->file.f_flags = static_cast<uint16_t>((compiler_extended_mode ? 0x4000 : 0) |
                                                   (generic_processor_flag ? 0x8000 : 0));
    w->image->opt.vstamp = 30200;
    w->image->opt.proc_type = getDvsProcType(proc) & 0xFFFF;
    w->image->opt.rom_width_bits = getRomWidth(proc) & 0xFFFF;
    w->image->opt.ram_width_bits = getRamWidth(proc) & 0xFFFF;
}

void s_free() {
    if (!w) return;
    coff_free(w->image);
    delete w;
    w = nullptr;
}

}  // namespace

void emit_write_object_file(const char* name) {
    s_init(name);
    try {
        first_pass();
        if (dependent_file_list)
            for (void* e = list_first(dependent_file_list); e; e = list_next(e))
                s_source_file_begin(*static_cast<char**>(e), 0, 1);
        s_source_file_end();
        second_pass();
        if (get_error_count() == 0) s_write();
    } catch (...) {
        s_free();
        throw;
    }
    s_free();
}
