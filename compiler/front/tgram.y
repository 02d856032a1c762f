/* The tree grammar: an LALR(1) grammar over the pre-order chain of the
   syntax tree whose actions call the translation layer. */
%code top {
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/front/driver.h"
#include "compiler/front/mode.h"
#include "compiler/front/front_support.h"
#include "compiler/front/phases.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trnlayer.h"
}

%{

// One call's argument context, shared by its argument actions.
struct call_ctx {
    int flags;  // bit 0 prototype, bit 1 variadic
    const param_t* next_param;
    pcodell_t* callee;
    pcodell_t* head;
    pcodell_t* tail;
    int count;
};

// Two words: the parser copies a value at every step, and the list of a
// large table's elements waits on the stack whole. Each symbol's value
// sets one member of the first word, the one its readers read; a compound
// statement gives its statements and its block node at once, and a loop
// its two labels, so those take the second word.
struct zzval {
    union {
        pcodehl* node;
        pcodell_t* ll;
        symbol* sym;
        initializer_item* init;
        call_ctx* call;
        symbol* break_label;
    };
    union {
        stmt_node* stmt;
        symbol* continue_label;
    };
};

namespace {
stmt_node* sPcodeLL = nullptr;
}

// The unit's definitions reach this parser as one left-deep list whose
// every link waits on the stack until the first definition is read, so the
// depth grows with the number of external definitions: room for two
// million of them (the stack grows only as far as a unit needs).
long trn_grammar_max_depth = 2097152;

// The bison stack overflow text of this compiler.
static const char* zz_text(const char* msgid) {
    return std::strcmp(msgid, "memory exhausted") == 0 ? "yacc stack overflow" : msgid;
}
#define YY_(Msgid) zz_text(Msgid)
#define YYINITDEPTH 200
#define YYMAXDEPTH trn_grammar_max_depth

// Positions outlive the syntax tree, so file names are kept once per unit.
// Nearly every position names the file of the one before it, so that name
// is tried before the set.
static const char* keep_file(const char* file) {
    static std::set<std::string>* names = new std::set<std::string>();
    static const char* last = nullptr;
    if (!file) file = "";
    if (last && std::strcmp(last, file) == 0) return last;
    last = names->insert(file).first->c_str();
    return last;
}
#define LINE(n) ((n)->line)
// A node names a kept copy that lasts the whole run, nearly always the one
// the node before named: that one maps to its kept name without a look.
static const char* keep_node_file(const char* file) {
    static const char* seen = nullptr;
    static const char* kept = nullptr;
    if (file == nullptr || file != seen) {
        kept = keep_file(file);
        seen = file;
    }
    return kept;
}
#define FILE_(n) keep_node_file((n)->file)
#define POS(n) LINE(n), FILE_(n)
#define TEXT(n, i) (reinterpret_cast<const char*>((n)->payload[i]))
%}

%define api.prefix {zz}
%define api.value.type {zzval}

%code provides {
int zzlex();
void zzerror(const char* message);
}

%token H_NOP_ 1000 H_ADD_ 1001 H_SUB_ 1002 H_MUL_ 1003 H_DIV_ 1004 H_MOD_ 1005
%token H_PREINC_ 1006 H_PSTINC_ 1007 H_MINUS_ 1008 H_PLUS_ 1009 H_PREDEC_ 1010 H_PSTDEC_ 1011
%token H_INDIR_ 1012 H_REF_ 1013 H_INDEX_ 1014
%token H_EQ_ 1015 H_NE_ 1016 H_LT_ 1017 H_GT_ 1018 H_LTE_ 1019 H_GTE_ 1020
%token H_LNOT_ 1021 H_LAND_ 1022 H_LOR_ 1023 H_BNOT_ 1024 H_BAND_ 1025 H_BOR_ 1026 H_BXOR_ 1027 H_SHR_ 1028 H_SHL_ 1029
%token H_IF_ 1030 H_IFE_ 1031 H_JMP_ 1032 H_CALL_ 1033 H_SWITCH_ 1034 H_CASE_ 1035 H_WHILE_ 1036 H_DO_ 1037
%token H_FORPRE_ 1038 H_FORCOND_ 1039 H_FORPOST_ 1040 H_BREAK_ 1041 H_CONTINUE_ 1042 H_ELSE_ 1043 H_RETURN_ 1044 H_DEFAULT_ 1045
%token H_ASSIGN_ 1046 H_MULA_ 1047 H_DIVA_ 1048 H_MODA_ 1049 H_ADDA_ 1050 H_SUBA_ 1051 H_SHLA_ 1052 H_SHRA_ 1053 H_ANDA_ 1054 H_ORA_ 1055 H_XORA_ 1056
%token H_COMMA_ 1057 H_MEMBER_ 1058 H_COND_ 1059 H_CONDSEP_ 1060 H_IDENT_ 1061 H_CNST_ 1062 H_STRING_ 1063 H_ASM_ 1064
%token H_SIZEOFEXPR_ 1065 H_SIZEOFTYPE_ 1066 H_CAST_ 1067 H_STMTLST_ 1068 H_LABEL_ 1069 H_CSTMT_ 1070 H_DECL_ 1071 H_DECLLST_ 1072
%token H_FUNCT_ 1073 H_DEF_ 1074 H_DEFLST_ 1075 H_ARG_ 1076 H_ILIST_ 1077 H_PRAGMA_ 1078 H_ICNST_ 1079

%start tree_unit

%%

tree_unit
    : external_item { sPcodeLL = trnPostProcess($1.stmt); }
    ;

external_item
    : definition_pair { $$ = $1; }
    | declaration_part { $$ = $1; }
    | function_tree { $$ = $1; }
    | H_PRAGMA_ {
          const intptr_t* record = hl_pragma_record($1.node);
          $$.stmt = stmtCreate(trnPragma(record, static_cast<int32_t>(record[1]),
                                         keep_file(reinterpret_cast<const char*>(record[2]))));
      }
    ;

definition_pair
    : H_DEFLST_ external_item external_item { $$.stmt = stmtAppend($2.stmt, $3.stmt); }
    ;

function_tree
    : H_FUNCT_ {
          $$.sym = trn_begin_function(TEXT($1.node, 0));
          sym_begin_function($$.sym, POS($1.node));
      }
      parameter_part { trn_begin_function_body(); }
      compound_tree {
          pcodehl* body = $5.node;
          sym_end_function($2.sym, static_cast<int32_t>(body->payload[0]), keep_file(TEXT(body, 1)));
          $$.stmt = trnFunction($2.sym, $3.stmt, $5.stmt, POS($1.node), static_cast<int32_t>(body->payload[0]),
                                keep_file(TEXT(body, 1)));
      }
    ;

parameter_part
    : H_NOP_ { $$.stmt = stmtCreate(trnNop(POS($1.node))); }
    | declaration_part { $$ = $1; }
    ;

declaration_part
    : H_DECLLST_ declaration_part declaration_part { $$.stmt = stmtAppend($2.stmt, $3.stmt); }
    | declaration_tree { $$ = $1; }
    ;

declaration_tree
    : H_DECL_ H_IDENT_ {
          pcodehl* d = $1.node;
          const typehl* list = reinterpret_cast<const typehl*>(d->payload[0]);
          $$.sym = nullptr;
          type* t = trnResolveType(list, POS(d));
          if (!trn_check_illegal_tag_reference(t)) {
              int param = trnInFunction() && !trnInFunctionBody();
              $$.sym = trn_declare_sym(TEXT($2.node, 0), t, trnResolveSclass(list), 0, param, POS(d));
          }
      }
      initializer_tree {
          if ($3.sym != nullptr) $$.stmt = trnProcessInitializers($3.sym, $4.init);
          else $$.stmt = stmtCreate(trnNop(POS($1.node)));
      }
    | H_DECL_ H_NOP_ {
          pcodehl* d = $1.node;
          const typehl* list = reinterpret_cast<const typehl*>(d->payload[0]);
          stmt_node* s = nullptr;
          if (list != nullptr && !s_is_decl_typedef(list)) s = trnDeclareType(trnResolveType(list, POS(d)), POS(d));
          $$.stmt = s != nullptr ? s : stmtCreate(trnNop(POS(d)));
      }
    ;

initializer_tree
    : H_NOP_ { $$.init = nullptr; }
    | H_ICNST_ {
          $$.init = trnInitializerConstant(static_cast<int32_t>($1.node->payload[0]),
                                           static_cast<uint32_t>($1.node->payload[1]), POS($1.node));
      }
    | value_tree { $$.init = trnInitializerValue($1.ll); }
    | H_ILIST_ initializer_tree initializer_tree {
          $$.init = trnInitializerList($2.init, $3.init, static_cast<int>($1.node->payload[0] & 1));
      }
    ;

value_tree
    : H_ADD_ value_tree value_tree { $$.ll = trnAdd($2.ll, $3.ll, 1, POS($1.node)); }
    | H_SUB_ value_tree value_tree { $$.ll = trnSub($2.ll, $3.ll, POS($1.node)); }
    | H_MUL_ value_tree value_tree { $$.ll = trnMul($2.ll, $3.ll, POS($1.node)); }
    | H_DIV_ value_tree value_tree { $$.ll = trnDiv($2.ll, $3.ll, POS($1.node)); }
    | H_MOD_ value_tree value_tree { $$.ll = trnMod($2.ll, $3.ll, POS($1.node)); }
    | H_BAND_ value_tree value_tree { $$.ll = trnBitwiseAnd($2.ll, $3.ll, POS($1.node)); }
    | H_BOR_ value_tree value_tree { $$.ll = trnBitwiseOr($2.ll, $3.ll, POS($1.node)); }
    | H_BXOR_ value_tree value_tree { $$.ll = trnBitwiseXor($2.ll, $3.ll, POS($1.node)); }
    | H_SHL_ value_tree value_tree { $$.ll = trnShiftLeft($2.ll, $3.ll, POS($1.node)); }
    | H_SHR_ value_tree value_tree { $$.ll = trnShiftRight($2.ll, $3.ll, POS($1.node)); }
    | H_BNOT_ value_tree { $$.ll = trnBitwiseNot($2.ll, POS($1.node)); }
    | H_ASSIGN_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnAssign($2.ll, $3.ll, 1, POS($1.node)) : $3.ll; }
    | H_ADDA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnAddAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_SUBA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnSubAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_MULA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnMulAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_DIVA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnDivAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_MODA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnModAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_SHLA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnShiftLeft_assign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_SHRA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnShiftRight_assign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_ANDA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnAndAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_ORA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnOrAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_XORA_ object_tree value_tree { $$.ll = trnConfirmLval($2.ll) ? trnXorAssign($2.ll, $3.ll, POS($1.node)) : $3.ll; }
    | H_EQ_ value_tree value_tree { $$.ll = trnEqual($2.ll, $3.ll, POS($1.node)); }
    | H_NE_ value_tree value_tree { $$.ll = trnNotEqual($2.ll, $3.ll, POS($1.node)); }
    | H_LT_ value_tree value_tree { $$.ll = trnLessThan($2.ll, $3.ll, POS($1.node)); }
    | H_LTE_ value_tree value_tree { $$.ll = trnLessThanEqual($2.ll, $3.ll, POS($1.node)); }
    | H_GT_ value_tree value_tree { $$.ll = trnGreaterThan($2.ll, $3.ll, POS($1.node)); }
    | H_GTE_ value_tree value_tree { $$.ll = trnGreaterThanEqual($2.ll, $3.ll, POS($1.node)); }
    | H_LOR_ value_tree value_tree { $$.ll = trn_logical_or($2.ll, $3.ll, POS($1.node)); }
    | H_LAND_ value_tree value_tree { $$.ll = trnLogicalAnd($2.ll, $3.ll, POS($1.node)); }
    | H_COND_ value_tree H_CONDSEP_ value_tree value_tree { $$.ll = trnConditional($2.ll, $4.ll, $5.ll, POS($1.node)); }
    | H_COMMA_ value_tree value_tree { $$.ll = trnCommaExpression($2.ll, $3.ll, POS($1.node)); }
    | object_tree { $$.ll = trnLvalueToRvalue($1.ll, $1.ll->line, $1.ll->file); }
    | H_REF_ object_tree { $$.ll = trnConfirmLval($2.ll) ? trnReference($2.ll, POS($1.node)) : $2.ll; }
    | H_LNOT_ value_tree { $$.ll = trnLogicalNot($2.ll, POS($1.node)); }
    | H_PLUS_ value_tree { $$.ll = trnUnaryPlus($2.ll); }
    | H_MINUS_ value_tree { $$.ll = trnUnaryMinus($2.ll, POS($1.node)); }
    | H_PREINC_ object_tree { $$.ll = trnConfirmLval($2.ll) ? trnPreIncrement($2.ll, POS($1.node)) : $2.ll; }
    | H_PSTINC_ object_tree { $$.ll = trnConfirmLval($2.ll) ? trnPostIncrement($2.ll, POS($1.node)) : $2.ll; }
    | H_PREDEC_ object_tree { $$.ll = trnConfirmLval($2.ll) ? trnPreDecrement($2.ll, POS($1.node)) : $2.ll; }
    | H_PSTDEC_ object_tree { $$.ll = trnConfirmLval($2.ll) ? trnPostDecrement($2.ll, POS($1.node)) : $2.ll; }
    | H_CAST_ value_tree {
          type* t = trnResolveTypeName(reinterpret_cast<const typehl*>($1.node->payload[0]), POS($1.node));
          $$.ll = trnCast($2.ll, t, POS($1.node));
      }
    | H_CNST_ {
          $$.ll = trnConstant(static_cast<int32_t>($1.node->payload[0]), static_cast<uint32_t>($1.node->payload[1]),
                              POS($1.node));
      }
    | H_SIZEOFEXPR_ value_tree { $$.ll = trnSizeofExpression($2.ll, POS($1.node)); }
    | H_SIZEOFTYPE_ { $$.ll = trn_sizeof_type(reinterpret_cast<const typehl*>($1.node->payload[0]), POS($1.node)); }
    | H_CALL_ value_tree {
          call_ctx* c = static_cast<call_ctx*>(front_alloc(sizeof(call_ctx)));
          pcodell_t* f = $2.ll;
          if (f != nullptr && trn_is_pointer(f->type) && trn_is_function(f->type->next)) {
              c->flags = f->type->next->data.func.flags & (FT_PROTOTYPE | FT_VARIADIC);
              c->next_param = f->type->next->data.func.params;
              c->callee = f;
          }
          $$.call = c;
      }
      argument_tree {
          call_ctx* c = $3.call;
          $$.ll = trn_call($2.ll, c->head, POS($1.node));
          front_free(c);
      }
    ;

argument_tree
    : H_ARG_ value_tree {
          call_ctx* c = $0.call;
          c->count += 1;
          int more = !((c->flags & 1) && !(c->flags & 2));
          pcodell_t* a = trnArg($2.ll, c->next_param, c->callee, c->count, more, POS($1.node));
          if (c->next_param != nullptr) c->next_param = c->next_param->next;
          if (c->head == nullptr) c->head = a;
          else c->tail->left = a;
          c->tail = a;
          $$.call = c;
      }
      argument_tree { $$.call = $3.call; }
    | H_NOP_ {
          call_ctx* c = $0.call;
          if (c->next_param != nullptr) post_error(1203);
          pcodell_t* end = trnNop(POS($1.node));
          if (c->head == nullptr) c->head = end;
          else c->tail->left = end;
          c->tail = end;
          $$.call = c;
      }
    ;

object_tree
    : H_IDENT_ { $$.ll = trnIdent(TEXT($1.node, 0), 1, static_cast<int>($1.node->payload[1]), POS($1.node)); }
    | H_INDIR_ value_tree { $$.ll = trnIndir($2.ll, POS($1.node)); }
    | H_INDEX_ value_tree value_tree { $$.ll = trnIndex($2.ll, $3.ll, POS($1.node)); }
    | H_MEMBER_ value_tree {
          $$.ll = trnMemberAccess($2.ll, TEXT($1.node, 0), static_cast<int>($1.node->payload[1]), POS($1.node));
      }
    | H_STRING_ {
          $$.ll = trnStringLiteral(TEXT($1.node, 0), static_cast<int32_t>($1.node->payload[1]), POS($1.node));
      }
    ;

compound_tree
    : block_start declaration_part statement_list_tree {
          pcodehl* b = $1.node;
          sym_end_block(static_cast<int32_t>(b->payload[0]), keep_file(TEXT(b, 1)));
          $$.stmt = trnCompoundStatement($3.stmt, $2.stmt);
          $$.node = b;
      }
    | block_start H_NOP_ statement_list_tree {
          pcodehl* b = $1.node;
          sym_end_block(static_cast<int32_t>(b->payload[0]), keep_file(TEXT(b, 1)));
          $$.stmt = trnCompoundStatement($3.stmt, nullptr);
          $$.node = b;
      }
    ;

block_start
    : H_CSTMT_ { sym_begin_block(POS($1.node)); $$.node = $1.node; }
    ;

statement_list_tree
    : H_STMTLST_ statement_list_tree statement_tree { $$.stmt = stmtAppend($2.stmt, $3.stmt); trnStatementEnded(); }
    | statement_tree { $$ = $1; trnStatementEnded(); }
    ;

statement_tree
    : compound_tree { $$ = $1; }
    | H_ASM_ { $$.stmt = trnAssembly(reinterpret_cast<hinst*>($1.node->payload[0])); $1.node->payload[0] = 0; }
    | value_tree { $$.stmt = stmtCreate(ll_discarded($1.ll)); }
    | H_NOP_ { $$.stmt = stmtCreate(trnNop(POS($1.node))); }
    | H_PRAGMA_ { $$.stmt = stmtCreate(trnPragma(hl_pragma_record($1.node), POS($1.node))); }
    | H_IF_ value_tree statement_tree { $$.stmt = trnIfStatement($2.ll, $3.stmt, POS($1.node)); }
    | H_IFE_ value_tree H_ELSE_ statement_tree statement_tree {
          $$.stmt = trnIfElseStatement($2.ll, $4.stmt, $5.stmt, POS($1.node), POS($3.node));
      }
    | H_JMP_ H_IDENT_ { $$.stmt = trnJumpStatement(TEXT($2.node, 0), POS($1.node)); }
    | H_SWITCH_ value_tree { $$.ll = trnSwitchStatementBegin($2.ll, POS($1.node)); }
      statement_tree { $$.stmt = trnSwitchStatementEnd($3.ll, $4.stmt, POS($1.node)); }
    | H_WHILE_ { trnEnterLoopStatement("while", &$$.continue_label, &$$.break_label); }
      value_tree statement_tree {
          $$.stmt = trnWhileStatement($3.ll, $4.stmt, $2.continue_label, $2.break_label, POS($1.node));
      }
    | H_DO_ { trnEnterLoopStatement("do", &$$.continue_label, &$$.break_label); }
      value_tree statement_tree {
          $$.stmt = trnDoWhileStatement($3.ll, $4.stmt, $2.continue_label, $2.break_label, $3.ll->line, $3.ll->file);
      }
    | H_FORPRE_ optional_value { trnEnterLoopStatement("for", &$$.continue_label, &$$.break_label); }
      H_FORCOND_ optional_value H_FORPOST_ optional_value statement_tree {
          $$.stmt = trnForStatement($2.ll, $5.ll, $7.ll, $8.stmt, $3.continue_label, $3.break_label, POS($1.node));
      }
    | H_RETURN_ H_NOP_ { $$.stmt = trnReturnStatement(nullptr, POS($1.node)); }
    | H_RETURN_ value_tree { $$.stmt = trnReturnStatement($2.ll, POS($1.node)); }
    | H_BREAK_ { $$.stmt = trnBreakStatement(POS($1.node)); }
    | H_CONTINUE_ { $$.stmt = trnContinueStatement(POS($1.node)); }
    | H_LABEL_ statement_tree { $$.stmt = trnLabel(TEXT($1.node, 0), $2.stmt, POS($1.node)); }
    | H_CASE_ value_tree statement_tree { $$.stmt = trnCaseStatement($2.ll, $3.stmt, POS($1.node)); }
    | H_DEFAULT_ statement_tree { $$.stmt = trnDefaultStatement($2.stmt, POS($1.node)); }
    ;

optional_value
    : value_tree { $$.ll = $1.ll; }
    | H_NOP_ { $$.ll = nullptr; }
    ;

%%

namespace {

pcodehl* s_chain_head = nullptr;
pcodehl* s_chain_last = nullptr;
pcodehl* s_next = nullptr;
bool s_first_call = true;
bool s_at_end = false;
// The node whose file name yyfilename holds: nearly every node names the
// one before's kept copy, and whatever changes the name while a node is
// translated puts it back.
const char* s_named_file = nullptr;

// Chains the tree in prefix order (a node, its left side, its right side)
// for the tree grammar. The right sides still to do wait on a list of their
// own, so a tree of any depth is chained without recursion. A constant that
// is an element of an initializer list is marked as one on the way.
void trnFlattenAST(pcodehl* tree) {
    std::vector<pcodehl*> pending;
    pcodehl* node = tree;
    for (;;) {
        while (node != nullptr) {
            node->link = nullptr;
            if (node->opcode == H_ILIST) {
                if (node->left != nullptr && node->left->opcode == H_CNST) node->left->opcode = H_ICNST;
                if (node->right != nullptr && node->right->opcode == H_CNST) node->right->opcode = H_ICNST;
            }
            if (s_chain_last != nullptr) s_chain_last->link = node;
            else s_chain_head = node;
            s_chain_last = node;
            if (node->right != nullptr) pending.push_back(node->right);
            node = node->left;
        }
        if (pending.empty()) break;
        node = pending.back();
        pending.pop_back();
    }
}

}  // namespace

int zzlex() {
    if (s_first_call) {
        s_first_call = false;
        sym_enter_file(getSourceFilePath(), 0, "", 0);
        s_next = s_chain_head;
    }
    if (s_at_end || s_next == nullptr) {
        s_at_end = true;
        return 0;
    }
    pcodehl* n = s_next;
    s_next = n->link;
    yylineno = n->line;
    if (n->file == nullptr || n->file != s_named_file) {
        yyfilename = n->file ? n->file : "";
        s_named_file = n->file;
    }
    zzlval = zzval{};
    zzlval.node = n;
    return n->opcode;
}

#undef yyerror
void zzerror(const char* message) {
    if (std::strcmp(message, "syntax error") == 0) yyerror("syntax error");
    else yyerror("%s", message);
}

namespace {
// Without -Oa+ data is far; program-memory data and function addresses are
// near (16 bits) unless -ml chooses the large model, in both builds.
int32_t s_default_ram_range = FAR_RANGE;
int32_t s_default_rom_range = NEAR_RANGE;
}

void set_default_range(int32_t location, int32_t range) {
    FRONT_CHECK(location == RAM_LOC || location == ROM_LOC);
    (location == RAM_LOC ? s_default_ram_range : s_default_rom_range) = range;
}

int32_t trnGetDefaultRange(int32_t location) {
    FRONT_CHECK(location == RAM_LOC || location == ROM_LOC);
    return location == RAM_LOC ? s_default_ram_range : s_default_rom_range;
}

void set_default_rom_range(int32_t range) { set_default_range(ROM_LOC, range); }
int32_t get_default_rom_range() { return s_default_rom_range; }

stmt_node* trnTranslateAST(pcodehl* tree) {
    sym_begin_module();
    trn_reset();
    s_chain_head = s_chain_last = s_next = nullptr;
    s_first_call = true;
    s_at_end = false;
    s_named_file = nullptr;
    sPcodeLL = nullptr;
    trnInitialize();
    genInit();
    if (debug_trans_flag) hl_print_ast(tree);
    trnFlattenAST(tree);
    if (s_chain_head == nullptr) return nullptr;
    zzparse();
    if (debug_code_gen_flag && get_error_count() == 0) {
        for (stmt_node* s = sPcodeLL; s != nullptr; s = s->next) pcodell_dbg_dump_tree(s->tree);
    }
    return sPcodeLL;
}
