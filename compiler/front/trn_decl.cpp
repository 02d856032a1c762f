// Declarations: storage classes, linkage, redeclarations, parameters and
// frame offsets, function definitions and the attachment of initializers.
#include <cstring>
#include <vector>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/pooled_records.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trnlayer.h"

// Turns parsed declarations into symbols with a storage class, linkage, type and place in memory,
// and wraps each function body in its begin and end markers. A function passes through
// trn_begin_function, its parameter declarations, trn_begin_function_body, its local declarations
// and finally trnFunction; two flags record how far it has got, and trn_declare_sym reads them to
// tell parameters, locals and file-scope names apart. Each declared object then goes through
// trnProcessInitializers, which picks its section or frame offset. The frame sizes kept here grow
// as objects are placed and are complete only when the body has been read.
symbol* s_current_function = nullptr;
// Created by trn_begin_function and placed by trnFunction just before the end marker, so there is
// one per function.
symbol* sReturnLabel = nullptr;
type* sReturnType = nullptr;
// Bytes taken by parameters. In the extended build it is settled by trn_begin_function_body,
// before any local is placed, because the offsets of locals are counted from it.
int32_t s_param_frame_size = 0;
// Bytes of locals placed so far; it is also the next free position among them.
int32_t s_stack_frame_size = 0;
// References whose label has not been met yet. It must be empty when a function begins;
// trnFunction reports and frees whatever is left at its end.
label_ref* sLabelForwardReferenceList = nullptr;
// Filled in the extended build at each accepted declaration of a function with internal linkage,
// so a prototype and its definition enter the same symbol twice.
sym_cell* sStaticFunctionList = nullptr;
sym_cell* sNonStaticFunctionList = nullptr;
int32_t sCurParamNumber = 0;

namespace {

// True from trn_begin_function to trnFunction. While it is set and sInFunctionBodyFlag is not, the
// header is being read and declared names are parameters.
bool sInFunctionFlag = false;
bool sInFunctionBodyFlag = false;
// Parameters of the definition being read, last one first, since push adds at the head.
sym_cell* s_param_list = nullptr;
int s_static_activation_records_flag = 0;

// Bytes of a frame: the extended build's indexed operands reach 96 bytes
// (parameters, saved frame pointer and locals together); the non-extended
// build allows 120 bytes of locals (parameters are counted on their own).
constexpr int32_t kMaxFrame = 96;
constexpr int32_t kMaxLocalFrame = 120;

// Parameters see arrays and functions as pointers.
type* adjust_param_type(type* t) {
    if (trn_is_array(t)) {
        type* elem = t->next;
        // The element type is detached first because it lives on as the target of the new pointer,
        // while the array type around it is freed.
        t->next = nullptr;
        type* p = type_reference(elem);
        // The pointer takes over the memory space of the elements: a parameter written as an array
        // in program memory becomes a pointer marked with program memory too.
        p->location = elem->location;
        p->range = elem->range;
        p->qualifiers &= static_cast<uint8_t>(~TQ_CONST);
        type_free(t);
        return p;
    }
    if (trn_is_function(t)) {
        type* p = type_reference(t);
        p->location = RAM_LOC;
        p->range = FAR_RANGE;
        p->qualifiers &= static_cast<uint8_t>(~TQ_CONST);
        return p;
    }
    return t;
}

// Extended build only. A local object without a class becomes AUTO, and a parameter declared
// static or overlay is brought back to AUTO, with a message only when warn is set. The rules
// common to objects and functions follow in finish_sclass.
[[maybe_unused]] int32_t process_sclass(const char* name, int32_t sclass, const type* t, bool file_scope, bool is_param, bool warn) {
    bool fn = trn_is_function(t);
    if (!file_scope && sclass == NO_SCLASS && !fn) sclass = AUTO;
    if (is_param) {
        if (sclass == STATIC) {
            if (warn) post_error(2101, name);
            sclass = AUTO;
        } else if (sclass == OVERLAY) {
            if (warn) post_error(2100, name);
            sclass = AUTO;
        }
    }
    return finish_sclass(name, sclass, fn, file_scope);
}

// Chosen from the class after it has been resolved, so a function written without one arrives here
// as EXTERN. An extern declaration inherits internal linkage from an earlier static one: "static
// int x; extern int x;" stays internal. Among file-scope objects only those without a class get
// external linkage here; an overlay object has none.
int32_t determine_linkage(const symbol* prior, int32_t sclass, const type* t, bool file_scope) {
    if (sclass == STATIC && file_scope) return INTERNAL_LINKAGE;
    if (sclass == EXTERN) return prior && prior->data.var.linkage == INTERNAL_LINKAGE ? INTERNAL_LINKAGE : EXTERNAL_LINKAGE;
    if (trn_is_function(t)) return NO_LINKAGE;
    if (!file_scope) return NO_LINKAGE;
    return sclass == NO_SCLASS ? EXTERNAL_LINKAGE : NO_LINKAGE;
}

// Returns true when the new declaration clashes and must be dropped, with the error already
// posted. Types are not compared here; merge_redeclaration does that.
bool check_redeclaration(const char* name, const symbol* prior, int32_t linkage) {
    int32_t pl = prior->data.var.linkage;
    switch (linkage) {
    case NO_LINKAGE:
        // A name without linkage may hide one from an outer scope, so only a prior symbol of the
        // same nesting level is a clash.
        if (prior->nesting_level == sym_get_nesting_level()) {
            post_error(1505, name);
            return true;
        }
        return false;
    case EXTERNAL_LINKAGE:
    case INTERNAL_LINKAGE: {
        int32_t other = linkage == EXTERNAL_LINKAGE ? INTERNAL_LINKAGE : EXTERNAL_LINKAGE;
        if (pl == other) {
            post_error(1508, name);
            return true;
        }
        if (pl == NO_LINKAGE) {
            post_error(1505, name);
            return true;
        }
        return false;
    }
    default: _assert("valid linkage", __FILE__, __LINE__);
    }
}

// The new type of a redeclaration keeps what only the earlier one knew: its
// array count and its prototype.
void merge_redeclaration(symbol* prior, type* t) {
    type* old = prior->data.var.type;
    // A mismatch is reported, but the merge goes on, so the symbol is still updated with the later
    // type.
    if (!are_types_compatible(old, t, 1)) post_error(1109, prior->name);
    if (old == nullptr || t == nullptr) return;
    // Zero means the count is not known yet. "extern int a[]; int a[10];" writes 10 into the old
    // type; in the reverse order the new type receives the 10. Both are completed because the
    // caller installs t in the symbol while the old type may still be referred to elsewhere.
    if (trn_is_array(t) && trn_is_array(old)) {
        if (old->data.array.count == 0) old->data.array.count = t->data.array.count;
        else if (t->data.array.count == 0) t->data.array.count = old->data.array.count;
    }
    if (trn_is_function(t) && trn_is_function(old)) {
        // A declaration without a prototype takes the parameter list from the one that has it,
        // together with the variadic flag, so that later calls can be checked whichever came last.
        if (!(old->data.func.flags & FT_PROTOTYPE) && (t->data.func.flags & FT_PROTOTYPE)) {
            old->data.func.params = t->data.func.params;
            old->data.func.flags |= FT_PROTOTYPE | (t->data.func.flags & FT_VARIADIC);
        } else if ((old->data.func.flags & FT_PROTOTYPE) && !(t->data.func.flags & FT_PROTOTYPE)) {
            t->data.func.params = old->data.func.params;
            t->data.func.flags |= FT_PROTOTYPE | (old->data.func.flags & FT_VARIADIC);
        }
    }
}

// Extended build only. True means the declaration is refused. An overlay local is merely reported
// and turned into AUTO, and this happens before the program memory test below, which therefore
// sees the corrected class.
[[maybe_unused]] bool process_declaration(symbol* s, const type* t, bool is_param, bool file_scope) {
    int32_t& sclass = s->data.var.sclass;
    if (trn_is_function(t) && sclass == OVERLAY) {
        post_error(1304, s->name);
        sclass = NO_SCLASS;
        return true;
    }
    if (is_param && sclass == EXTERN) {
        post_error(1509, s->name);
        return true;
    }
    if (!file_scope && sclass == OVERLAY) {
        post_error(2100, s->name);
        sclass = AUTO;
    }
    if (is_param && t->location == ROM_LOC) {
        post_error(1173, s->name);
        return true;
    }
    // An automatic object lives in the data memory frame, so a local in program memory has to be
    // static.
    if (!file_scope && !trn_is_function(t) && t->location == ROM_LOC && sclass != STATIC) {
        post_error(1174, s->name);
        return true;
    }
    return false;
}

// Adds at the head, which leaves the list in reverse order of declaration; trn_begin_function_body
// relies on this for parameter offsets.
void push(sym_cell*& list, symbol* s) {
    sym_cell* c = static_cast<sym_cell*>(front_alloc(sizeof(sym_cell)));
    c->sym = s;
    c->next = list;
    list = c;
}

}  // namespace

// Returns NO_SCLASS for a null list or one without a class. Each class after the first posts 1160
// and the last one wins; register counts as auto.
int32_t trnResolveSclass(const typehl* list) {
    int32_t sclass = NO_SCLASS;
    for (const typenodehl* i = list ? list->head : nullptr; i != nullptr; i = i->next) {
        int32_t c;
        switch (i->code) {
        case D_EXTERN: c = EXTERN; break;
        case D_STATIC: c = STATIC; break;
        case D_OVERLAY: c = OVERLAY; break;
        case D_REGISTER:
        case D_AUTO: c = AUTO; break;
        // This continue belongs to the loop, not the switch, so typedef and the non-class
        // specifiers skip the duplicate test below.
        case D_TYPEDEF: post_error(100, "unhandled typedef declaration"); continue;
        default: continue;
        }
        if (sclass != NO_SCLASS) post_error(1160);
        sclass = c;
    }
    return sclass;
}

// Creates the symbol for a name, or updates the one an earlier declaration with linkage made.
// Returns null when the declaration is refused, with the error posted, so callers must test the
// result. P marks a parameter of a prototype; Q forces the treatment of parameters outside a
// function header.
symbol* trn_declare_sym(const char* name, type* t, int32_t sclass, int P, int Q, int32_t line, const char* file) {
    FRONT_CHECK(name != nullptr && t != nullptr);
    bool param_context = (sInFunctionFlag && !sInFunctionBodyFlag) || Q;
    bool is_param = param_context || P;
    bool file_scope = !sInFunctionFlag && !P;
    // A parameter's class is warned about where its prototype is read; a
    // definition's parameters are declared again from a copy of its header,
    // prototypes inside them included, and are not warned about twice.
    bool warn = P && !(sInFunctionFlag && !sInFunctionBodyFlag);
    if (param_context) t = adjust_param_type(t);
    if constexpr (compiler_extended_mode) {
        sclass = process_sclass(name, sclass, t, file_scope, is_param, warn);
        if (sclass == AUTO) {
            if (t->range == NEAR_RANGE && warn) post_error(2102, name);
            // Automatic objects live on the stack, so in the extended build their range is always
            // far, whatever was written.
            t->range = FAR_RANGE;
        }
    } else {
        // Automatic objects keep the range of their type.
        sclass = s_process_sclass(name, sclass, t, file_scope, is_param, warn);
    }
    if (is_basic_type(t, BT_VOID)) {
        post_error(1178);
        // Continuing with int gives the object a size, so the steps that follow can work after the
        // error.
        t = type_copy(int_type);
    }
    symbol* prior = sym_lookup_sym(name, 0);
    // A symbol of another kind, found under the same name, does not take part in redeclaration.
    if (prior != nullptr && prior->kind != VARIABLE) prior = nullptr;
    int32_t linkage = determine_linkage(prior, sclass, t, file_scope);
    if (prior != nullptr && check_redeclaration(name, prior, linkage)) return nullptr;
    if (std::strcmp(name, "main") == 0 && trn_is_function(t) && linkage != INTERNAL_LINKAGE &&
        !are_types_compatible(t, void_function_type, 1))
        post_error(1157);
    symbol* s;
    // With linkage, both declarations name one object, so the earlier symbol is kept and updated
    // in place; references already made to it then see the new type.
    if (prior != nullptr && linkage != NO_LINKAGE) {
        merge_redeclaration(prior, t);
        s = prior;
        s->data.var.type = t;
        s->data.var.sclass = sclass;
        s->data.var.linkage = linkage;
        if (sclass != EXTERN) sym_declare_symbol(s, 0, line, file);
    } else {
        s = sym_create_symbol(name, t, linkage, sclass);
        // The non-extended build declares a prototype's parameters too.
        if (!P || !compiler_extended_mode) sym_declare_symbol(s, 0, line, file);
    }
    if constexpr (compiler_extended_mode) {
        if (process_declaration(s, s->data.var.type, is_param, file_scope)) return nullptr;
        if (trn_is_function(s->data.var.type) && s->data.var.linkage == INTERNAL_LINKAGE)
            push(sStaticFunctionList, s);
    } else {
        if (s_process_declaration(s, s->data.var.type, is_param, file_scope)) return nullptr;
        bool refused = s_process_function(s, line, file);
        if (is_param) {
            s->data.var.type = adjust_param_type(s->data.var.type);
            // The call stands on the left of the "or" so that the parameter is processed even when
            // s_process_function has already refused the symbol.
            refused = s_process_parameter(s, P != 0, line, file) || refused;
        }
        if (refused) return nullptr;
    }
    if (is_param) {
        FRONT_CHECK(s->data.var.sclass == AUTO || (!compiler_extended_mode && s->data.var.sclass == STATIC));
        if (P) s->flags |= SYM_PROTOTYPE_PARAM;
        s->data.var.type = adjust_param_type(s->data.var.type);
        // Only parameters of a definition need a frame offset; those of a prototype are left out.
        if (!P && compiler_extended_mode) push(s_param_list, s);
    }
    return s;
}

namespace {

// The objects the compiler declared in the current function to hold
// structure and union values. A value is read within the expression that
// stored it, so an object is free for another value once a statement has
// ended since it was last taken.
struct ValueHolder {
    symbol* sym;
    // Holders are matched by size alone: one made for a 6-byte structure also serves a different
    // 6-byte structure or union.
    int32_t size;
    uint32_t taken;  // the count of ended statements when it was last taken
};
std::vector<ValueHolder> s_value_holders;
// Compared only for equality with a holder's mark, so it can run on from one function to the next
// without being reset.
uint32_t s_statements_ended = 0;

}  // namespace

// Releases all holders at once by moving the count on. It belongs after a whole statement; called
// within an expression, it would let a holder be reused before its value is read.
void trnStatementEnded() { ++s_statements_ended; }

// Two 6-byte values needed in the same statement get two holders, because the first is marked with
// the current count. In the next statement the marks are out of date and the first holder is
// handed out again.
symbol* trnValueHolder(type* t, int32_t line, const char* file) {
    const int32_t size = ll_sizeof_type(t);
    for (ValueHolder& h : s_value_holders) {
        if (h.size == size && h.taken != s_statements_ended) {
            h.taken = s_statements_ended;
            return h.sym;
        }
    }
    symbol* s = trn_declare_sym(sym_value_holder_name(), t, NO_SCLASS, 0, 0, line, file);
    FRONT_CHECK(s != nullptr);
    // Passing no initializer still matters: this call gives an automatic object its frame offset
    // and counts its bytes in the frame.
    trnProcessInitializers(s, nullptr);
    s_value_holders.push_back({s, size, s_statements_ended});
    return s;
}

int trnInFunction() { return sInFunctionFlag ? 1 : 0; }
int trnInFunctionBody() { return sInFunctionBodyFlag ? 1 : 0; }

// The symbol must have been declared already and the previous function closed by trnFunction,
// which clears s_current_function. Parameters are declared after this call, while the header flag
// state is in force.
symbol* trn_begin_function(const char* name) {
    FRONT_CHECK(s_current_function == nullptr);
    sInFunctionFlag = true;
    sReturnLabel = s_new_internal_label("return");
    symbol* f = sym_lookup_sym(name, 0);
    FRONT_CHECK(f != nullptr);
    // A second definition is reported, yet translation continues with the same symbol.
    if (f->flags & SYM_FUNCTION_DEFINED) post_error(1504, name);
    else f->flags |= SYM_FUNCTION_DEFINED;
    // A symbol whose type is not a function is treated as returning int, so sReturnType is always
    // set.
    sReturnType = trn_is_function(f->data.var.type) ? type_function_return_type(f->data.var.type) : type_copy(int_type);
    FRONT_CHECK(sLabelForwardReferenceList == nullptr);
    s_current_function = f;
    // The old holders sit in the previous function's frame and cannot be used in this one.
    s_value_holders.clear();
    // Parameters of the non-extended build take their frame offsets as the
    // header is read.
    sCurParamNumber = 0;
    s_param_frame_size = 0;
    s_stack_frame_size = 0;
    return f;
}

// Ends the header and fixes the parameter layout, so it has to run before the first local is
// declared.
void trn_begin_function_body() {
    sInFunctionBodyFlag = true;
    if constexpr (!compiler_extended_mode) {
        // A return value wider than 4 bytes is stored in the parameter frame.
        if (!is_basic_type(sReturnType, BT_VOID)) {
            int32_t size = ll_sizeof_type(sReturnType);
            // With 2 bytes of parameters and a 6-byte return value the frame grows to 6; a 3-byte
            // value leaves it at 2.
            if (size > s_param_frame_size && size > 4) s_param_frame_size = size;
        }
        s_stack_frame_size = 0;
        return;
    }
    s_param_frame_size = 0;
    // The list starts with the last parameter, which therefore gets offset 0. For a 1-byte first
    // and a 2-byte second parameter, the second lies at 0 and the first at 2, making 3 bytes. The
    // loop also leaves the list empty for the next function.
    while (s_param_list != nullptr) {
        sym_cell* c = s_param_list;
        s_param_list = c->next;
        c->sym->data.var.offset = s_param_frame_size;
        s_param_frame_size += ll_sizeof_type(c->sym->data.var.type);
        if (s_param_frame_size > kMaxFrame) post_error(1300);
        front_free(c);
    }
    s_stack_frame_size = 0;
}

// Called once the body has been read, because both markers carry the final frame sizes. The result
// runs begin marker, declarations, body, return label, end marker.
stmt_node* trnFunction(symbol* function, stmt_node* decls, stmt_node* body, int32_t line, const char* file,
                       int32_t end_line, const char* end_file) {
    stmt_node* list = stmtCreate(ll_function_begin(function, s_param_frame_size, s_stack_frame_size, line, file));
    list = stmtAppend(list, decls);
    list = stmtAppend(list, body);
    pcodell_t* label = ll_label(sReturnLabel, end_line, end_file);
    sReturnLabel->label_stmt = label;
    list = stmtAppend(list, stmtCreate(label));
    sInFunctionFlag = false;
    sInFunctionBodyFlag = false;
    list = stmtAppend(list, stmtCreate(ll_function_end(function, s_param_frame_size, s_stack_frame_size, end_line,
                                                       end_file)));
    while (sLabelForwardReferenceList != nullptr) {
        label_ref* r = sLabelForwardReferenceList;
        sLabelForwardReferenceList = r->next;
        int32_t saved_line = yylineno;
        std::string saved_file = yyfilename;
        // post_error takes no position, so the current line and file are switched to those of the
        // label for the message and restored afterwards.
        yylineno = r->label->line;
        yyfilename = r->label->file ? r->label->file : "";
        post_error(1111, r->label->name, function->name);
        yylineno = saved_line;
        yyfilename = saved_file;
        front_free(r);
    }
    // trn_begin_function insists on null here before it opens the next function.
    s_current_function = nullptr;
    return list;
}

namespace {

// Bytes of an object of type t, without the 32-bit wrap of ll_sizeof_type
// for arrays whose size the device could never hold.
uint64_t object_bytes(const type* t) {
    if (t->type == ARRAY_TYPE) {
        uint64_t count = t->data.array.count == 0 ? 1 : t->data.array.count;
        return count * object_bytes(t->next);
    }
    return static_cast<uint64_t>(ll_sizeof_type(t));
}

// An object that can never be placed is refused where it is declared (its
// initializer is then not laid out): false after posting 1517.
bool fits_device_memory(const symbol* s) {
    const type* t = s->data.var.type;
    if (t == nullptr || trn_is_function(t) || (s->enum_flags & SYM_ENUM_CONSTANT)) return true;
    // Only arrays, structures and unions are measured; scalars pass.
    if (t->type != ARRAY_TYPE && t->type != SUE_TYPE) return true;
    DvsProc proc = GetProcessor();
    bool rom = t->location == ROM_LOC;
    // Without a particular device, the family's address space is the limit.
    uint64_t room = rom ? (generic_processor_flag ? uint64_t{getMaxROMAddr(proc)} + 1 : getProgramLocations(proc))
                        : (generic_processor_flag ? uint64_t{getMaxRAMAddr(proc)} + 1 : getDataLocations(proc));
    uint64_t bytes = object_bytes(t);
    // An object may fill the room exactly: with 256 bytes available, 256 pass and 257 are refused.
    if (bytes <= room) return true;
    post_error(1517, s->name, static_cast<unsigned long>(bytes), rom ? "program" : "data",
               static_cast<unsigned long>(room));
    return false;
}

}  // namespace

// Finishes a declaration whether or not it has an initializer: marks definitions, lays out the
// values, then assigns a section or frame offset. Objects without an initializer need the call as
// well, since their storage is chosen here.
stmt_node* trnProcessInitializers(symbol* s, initializer_item* init) {
    const type* t = s->data.var.type;
    if (!fits_device_memory(s)) init = nullptr;
    // Noted before the layout, because afterwards the count may have been filled in from the
    // initializer.
    bool sized_by_initializer = trn_is_array(t) && t->data.array.count == 0 && init != nullptr;
    if (init != nullptr && !(t->type == SUE_TYPE || trn_is_array(t) || is_type_scalar(t))) {
        post_error(1218);
        init = nullptr;
    }
    // At file level an initializer makes the declaration a definition, and a second one is an
    // error. Without one, a plain or static object is only tentative.
    if (s->nesting_level == 0) {
        if (init != nullptr) {
            if (s->flags & SYM_INITIALIZED) post_error(1504, s->name);
            else s->flags |= SYM_INITIALIZED;
        } else if (s->data.var.sclass == NO_SCLASS || s->data.var.sclass == STATIC) {
            s->flags |= SYM_TENTATIVE;
        }
    } else if (s->data.var.sclass == EXTERN && init != nullptr) {
        post_error(1510, s->name);
    }
    stmt_node* list = ll_process_initializers(s, init);
    // Read again, since laying out the initializer may have changed the symbol's type.
    t = s->data.var.type;
    if (sized_by_initializer) fits_device_memory(s);
    if (t->location == RAM_LOC && !(s->enum_flags & SYM_ENUM_CONSTANT) && !trn_is_function(t)) {
        if (s->data.var.sclass == OVERLAY && !compiler_extended_mode) {
            if (s_current_function != nullptr) {
                // Overlay locals live in the function's activation record.
                s->placement |= SYM_HAS_SECTION;
                s->section_name = sym_make_act_rec_scn_name(s_current_function->name);
            } else {
                post_error(1155, s->name);
                // The corrected class falls through to the section choice below, so the object
                // still receives a section after the error. The extended branch that follows works
                // the same way.
                s->data.var.sclass = STATIC;
            }
        }
        if (s->data.var.sclass == OVERLAY && compiler_extended_mode) {
            post_error(1304, s->name);
            s->data.var.sclass = NO_SCLASS;
        }
        if (s->data.var.sclass == NO_SCLASS || s->data.var.sclass == STATIC) {
            s->placement |= SYM_HAS_SECTION;
            s->section_name = s->data.var.init != nullptr ? sym_get_current_idata_scn_name()
                                                          : sym_get_current_udata_scn_name();
        }
    }
    if (sInFunctionBodyFlag && s->data.var.sclass == AUTO && !compiler_extended_mode) {
        // Locals start at the frame pointer; each one that ends beyond the
        // limit is reported.
        s->data.var.offset = s_stack_frame_size;
        s_stack_frame_size += ll_sizeof_type(t);
        if (s_stack_frame_size > kMaxLocalFrame) post_error(1300);
    } else if (sInFunctionBodyFlag && s->data.var.sclass == AUTO) {
        // Parameters and the saved frame pointer come first. With 4 bytes of parameters and a
        // 2-byte frame pointer, a first local of 3 bytes lies at 6 and the next at 9.
        s->data.var.offset = s_param_frame_size + s_stack_frame_size + ll_get_frame_pointer_size();
        s_stack_frame_size += ll_sizeof_type(t);
        if (s_param_frame_size + s_stack_frame_size + ll_get_frame_pointer_size() > kMaxFrame) post_error(1300);
    }
    return list;
}

initializer_item* trnInitializerValue(pcodell_t* e) {
    initializer_item* i = take_front_record<initializer_item>();
    i->kind = EXPRESSION_INITIALIZER;
    i->payload.tree = e;
    i->line = e->line;
    i->file = e->file;
    return i;
}

// Integers are stored directly in the item without an expression tree, which keeps long tables
// cheap; floating constants take the ordinary expression route.
initializer_item* trnInitializerConstant(int32_t kind, uint32_t value, int32_t line, const char* file) {
    if (kind == CNST_FLOAT) return trnInitializerValue(trnConstant(kind, value, line, file));
    initializer_item* i = take_front_record<initializer_item>();
    i->kind = CONSTANT_INITIALIZER;
    i->payload.constant = make_cnst(kind, value);
    i->line = line;
    i->file = file;
    return i;
}

// The last item of the input list that starts at `first`, remembered on it,
// so that a list of n elements is built in time proportional to n.
static initializer_item* s_last_item(initializer_item* first) {
    // The hint can lag behind when items were linked after it was set, so the walk continues from
    // it to the real end.
    initializer_item* last = first->last_hint != nullptr ? first->last_hint : first;
    while (last->next != nullptr) last = last->next;
    first->last_hint = last;
    return last;
}

// Appends item, either part of which may be null, and with braced set encloses the result: 1 and 2
// become open, 1, 2, close, all in one flat chain.
initializer_item* trnInitializerList(initializer_item* list, initializer_item* item, int braced) {
    if (list == nullptr) {
        list = item;
    } else if (item != nullptr) {
        s_last_item(list)->next = item;
        // The appended item may itself be a braced chain; using its own last item keeps the next
        // append short.
        list->last_hint = s_last_item(item);
    }
    if (braced) {
        initializer_item* open = take_front_record<initializer_item>();
        initializer_item* close = take_front_record<initializer_item>();
        open->kind = OPEN_BRACE_INITIALIZER;
        close->kind = CLOSE_BRACE_INITIALIZER;
        open->next = list;
        if (list != nullptr) s_last_item(list)->next = close;
        else open->next = close;
        open->last_hint = close;
        list = open;
    }
    return list;
}

// This setting is not touched by trn_reset_declarations.
void trnSetStaticActivationRecords(int flag) { s_static_activation_records_flag = flag != 0; }
int areActivationRecordsStatic() { return s_static_activation_records_flag ? 1 : 0; }

// Makes the entry conditions of trn_begin_function hold again, even when the last function was
// never closed by trnFunction.
void trn_reset_declarations() {
    s_current_function = nullptr;
    sReturnLabel = nullptr;
    sReturnType = nullptr;
    s_param_frame_size = s_stack_frame_size = 0;
    sLabelForwardReferenceList = nullptr;
    sStaticFunctionList = nullptr;
    sNonStaticFunctionList = nullptr;
    sCurParamNumber = 0;
    sInFunctionFlag = sInFunctionBodyFlag = false;
    s_param_list = nullptr;
    s_value_holders.clear();
}

// Local objects keep their class. Functions and file-scope names may not be auto, nor local
// functions static; both are reported and lose the class. A function left without a class becomes
// EXTERN, which lets determine_linkage find an earlier static declaration: "static int f(); int
// f() {...}" keeps internal linkage.
int32_t finish_sclass(const char* name, int32_t sclass, bool fn, bool file_scope) {
    if (!file_scope) {
        if (fn && sclass == STATIC) {
            post_error(2072, name);
            sclass = NO_SCLASS;
        } else if (!fn) {
            return sclass;
        }
    }
    if (sclass == AUTO) {
        post_error(2072, name);
        sclass = NO_SCLASS;
    }
    if (fn && sclass == NO_SCLASS) sclass = EXTERN;
    return sclass;
}
