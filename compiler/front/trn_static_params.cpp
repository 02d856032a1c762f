// Static parameters of the non-extended build. A caller cannot push a value
// for a parameter that lives at a fixed address, so each such parameter gets
// a file-scope alias "__<function>:<position>" that callers assign and that
// the object writer places at the parameter's own address. Also the storage
// classes and declaration checks that allow static and overlay locals.
#include <string>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trnlayer.h"

namespace {

constexpr int32_t kMaxParamFrame = 120;

bool is_static_class(int32_t sclass) { return sclass == STATIC || sclass == OVERLAY; }

void push(sym_cell*& list, symbol* s) {
    sym_cell* c = static_cast<sym_cell*>(front_alloc(sizeof(sym_cell)));
    c->sym = s;
    c->next = list;
    list = c;
}

}  // namespace

int32_t s_process_sclass(const char* name, int32_t sclass, const type* t, bool file_scope, bool is_param, bool warn) {
    bool fn = trn_is_function(t);
    if (!file_scope && sclass == NO_SCLASS && !fn) {
        sclass = default_local_storage_class;
        // A parameter cannot be overlaid: the default becomes static silently.
        if (is_param && sclass == OVERLAY) sclass = STATIC;
    }
    if (is_param && sclass == OVERLAY) {
        if (warn) post_error(2071, name);
        sclass = STATIC;
    }
    return finish_sclass(name, sclass, fn, file_scope);
}

bool s_process_declaration(symbol* s, const type* t, bool is_param, bool file_scope) {
    int32_t sclass = s->data.var.sclass;
    bool fn = trn_is_function(t);
    if (fn && sclass == OVERLAY) {
        post_error(1506, s->name);
        return true;
    }
    if (is_param && sclass == EXTERN) {
        post_error(1509, s->name);
        return true;
    }
    if (sclass == OVERLAY && t->range == NEAR_RANGE) {
        post_error(1507, s->name);
        return true;
    }
    if (is_param && t->location == ROM_LOC) {
        post_error(1173, s->name);
        return true;
    }
    if (file_scope) return false;
    if (!fn && t->location == ROM_LOC && sclass != STATIC) {
        post_error(1174, s->name);
        return true;
    }
    if (sclass == OVERLAY) {
        FRONT_CHECK(s_current_function != nullptr);
        s_current_function->has_activation_record = 1;
    }
    return false;
}

symbol* s_declare_param_alias(symbol* function, const type* t, int32_t sclass, int32_t position, int32_t line,
                              const char* file) {
    std::string text = "__" + std::string(function->name) + ":" + std::to_string(position);
    symbol* alias = sym_lookup_sym(text.c_str(), 2);
    if (alias != nullptr) return alias;
    alias = sym_create_symbol(text.c_str(), type_copy(t), function->data.var.linkage, sclass);
    alias->is_param_alias = 1;
    sym_declare_symbol(alias, 1, line, file);
    return alias;
}

bool s_refuse_pointer_static_params(type* t, const char* name) {
    // A definition's parameters are declared again from a copy of its
    // header, whose types have reported their parameters already.
    const bool report = !(trnInFunction() && !trnInFunctionBody());
    bool refused = false;
    // Every function type of the chain but a declared function's own: those
    // reached through pointers, arrays and return types (a function
    // returning a function pointer). Calls through a pointer cannot know the
    // callee's aliases, so such parameters are always pushed.
    for (type* f = t; f != nullptr; f = f->next) {
        if (f->type != FUNCTION_TYPE || f == t) continue;
        for (param_t* p = f->data.func.params; p != nullptr; p = p->next) {
            FRONT_CHECK(p->sclass == STATIC || p->sclass == OVERLAY || p->sclass == AUTO);
            if (!is_static_class(p->sclass)) continue;
            if (report) post_error(1175, name);
            p->sclass = AUTO;
            refused = true;
        }
    }
    return refused;
}

bool s_process_function(symbol* s, int32_t line, const char* file) {
    type* own = s->data.var.type;
    if (trn_is_function(own)) push(s->data.var.linkage == INTERNAL_LINKAGE ? sStaticFunctionList : sNonStaticFunctionList, s);
    bool refused = s_refuse_pointer_static_params(own, s->name);
    if (own->type != FUNCTION_TYPE) return refused;
    int32_t position = 0;
    for (param_t* p = own->data.func.params; p != nullptr; p = p->next, ++position) {
        FRONT_CHECK(p->sclass == STATIC || p->sclass == OVERLAY || p->sclass == AUTO);
        if (is_static_class(p->sclass) && p->param_alias == nullptr)
            p->param_alias = s_declare_param_alias(s, p->type, p->sclass, position, line, file);
    }
    return refused;
}

bool s_process_parameter(symbol* s, bool prototype, int32_t, const char*) {
    // A prototype's parameters (also those of a function-pointer parameter
    // inside a definition's header) do not move the definition's position
    // counter: the aliases of the definition must match the declaration's.
    if (prototype) return false;
    switch (s->data.var.sclass) {
    case AUTO:
        s_param_frame_size += ll_sizeof_type(s->data.var.type);
        s->data.var.offset = -s_param_frame_size - ll_get_frame_pointer_size();
        if (s_param_frame_size > kMaxParamFrame) {
            post_error(1301);
            ++sCurParamNumber;
            return true;
        }
        break;
    case STATIC:
    case OVERLAY:
        if (s->param_alias == nullptr)
            s->param_alias = s_declare_param_alias(s_current_function, s->data.var.type, s->data.var.sclass,
                                                   sCurParamNumber, s->line, s->file);
        break;
    default: _assert("parameter storage class static, overlay or auto", __FILE__, __LINE__);
    }
    ++sCurParamNumber;
    return false;
}

void sPostProcessNonStaticFunctions() {
    for (sym_cell* c = sNonStaticFunctionList; c != nullptr; c = c->next) {
        symbol* f = c->sym;
        if (f->flags & SYM_FUNCTION_DEFINED) continue;
        // Another unit defines the function and reserves its parameters: this
        // unit only refers to their aliases.
        const type* t = f->data.var.type;
        for (const param_t* p = t->data.func.params; p != nullptr; p = p->next) {
            if (!is_static_class(p->sclass)) continue;
            FRONT_CHECK(p->param_alias != nullptr);
            p->param_alias->data.var.sclass = EXTERN;
        }
    }
}
