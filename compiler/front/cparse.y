%{
// The C grammar (LALR(1)) and its actions, which build the syntax tree.
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/front/cparse.h"
#include "compiler/front/front_support.h"
#include "compiler/front/interhl.h"
#include "compiler/front/scan.h"
#include "compiler/front/symtbl.h"

// The value stack starts with 200 entries and doubles up to 4096; beyond
// that the parse ends with the overflow report.
#define YYINITDEPTH 200
#define YYMAXDEPTH 4096
#define YYMALLOC front_try_alloc
#define YYFREE front_free

static const char* s_parser_text(const char* text) {
    return std::strcmp(text, "memory exhausted") == 0 ? "yacc stack overflow" : text;
}
#define YY_(msgid) s_parser_text(msgid)

// The generated parser runs under another name; yyparse reports an
// exhausted stack as an abandoned parse like any other.
#define yyparse s_cparse_run

static pcodehl* ast = nullptr;

#define NODE(v) (reinterpret_cast<pcodehl*>((v).w[0]))
#define TLIST(v) (reinterpret_cast<typehl*>((v).w[0]))
#define TEXT(v) (reinterpret_cast<char*>((v).w[0]))
#define TEXT_FILE(v) (reinterpret_cast<char*>((v).w[1]))
#define ITEM(v) (reinterpret_cast<typenodehl*>((v).w[0]))
#define W(p) (reinterpret_cast<intptr_t>(p))
// The kept copy of yyfilename, looked up again only when the name has
// changed: nearly every node of a unit names the file of the one before.
static const char* s_pos_file() {
    static std::string seen;
    static const char* kept = nullptr;
    if (kept == nullptr || yyfilename != seen) {
        seen = yyfilename;
        kept = hl_kept_file(seen.c_str());
    }
    return kept;
}
#define POS yylineno, s_pos_file()

static void s_set(parser_value& v, intptr_t w0, intptr_t w1 = 0, intptr_t w2 = 0) {
    std::memset(&v, 0, sizeof v);
    v.w[0] = w0;
    v.w[1] = w1;
    v.w[2] = w2;
}

// A keyword's item; the token's copy of its text is not needed.
static intptr_t s_item(int code, parser_value& token) {
    front_free(reinterpret_cast<char*>(token.w[0]));
    token.w[0] = 0;
    return W(new_typenodehl(code));
}

static typehl* s_list_of(typenodehl* item) {
    typehl* l = new_typehl();
    typehl_append(l, item);
    return l;
}

static typehl* s_append(typehl* l, typenodehl* item) {
    if (l == nullptr) l = new_typehl();
    typehl_append(l, item);
    return l;
}

// A typedef name's type list, copied when the specifier is reduced. The
// name is looked up again: the scope that held it may have changed since
// the token was read.
static typehl* s_typedef_list(parser_value& token) {
    char* name = TEXT(token);
    td* t = lookup_typedef(name);
    typehl* l = t != nullptr ? typehl_copy(t->type) : nullptr;
    if (l == nullptr) l = s_list_of(new_typenodehl(D_INT));
    front_free(name);
    token.w[0] = 0;
    return l;
}

// Declarator values: word 1 the name node, word 2 the declarator's own
// type list, word 3 a bit-field width.
static void s_declarator(parser_value& v, pcodehl* name, typehl* list, pcodehl* width = nullptr) {
    s_set(v, W(name), W(list), W(width));
}
static pcodehl* DNAME(const parser_value& v) { return reinterpret_cast<pcodehl*>(v.w[0]); }
static typehl* DLIST(const parser_value& v) { return reinterpret_cast<typehl*>(v.w[1]); }
static pcodehl* DWIDTH(const parser_value& v) { return reinterpret_cast<pcodehl*>(v.w[2]); }

// The name of a typedef being declared again as an ordinary name.
static pcodehl* s_tdname(parser_value& token) {
    char* name = TEXT(token);
    override_typedef(name);
    pcodehl* n = identifier(name, POS);
    front_free(name);
    token.w[0] = 0;
    return n;
}

static typehl* s_pointer(typehl* inner, typehl* qualifiers) {
    if (inner == nullptr) inner = new_typehl();
    inner = typehl_join(inner, qualifiers);
    typehl_append(inner, new_typenodehl(D_POINTER));
    return inner;
}

static param_item* s_param(pcodehl* name, typehl* list, const typehl* specifiers) {
    param_item* p = static_cast<param_item*>(front_alloc(sizeof(param_item)));
    p->name = name;
    if (list == nullptr) list = new_typehl();
    p->type = typehl_append_copy(list, specifiers);
    return p;
}



static void s_function_definition(parser_value& result, typehl* specifiers, parser_value& declarator, pcodehl* body) {
    pcodehl* name = DNAME(declarator);
    typehl* list = DLIST(declarator);
    int32_t line = name->line;
    std::string file = name->file;
    const char* text = reinterpret_cast<const char*>(name->payload[0]);
    pcodehl* funct = function_definition(specifiers, list, text, body, line, file.c_str());
    pcodehl* decl = new_declaring_list(specifiers, name, list, new_pcodehl(H_NOP, nullptr, nullptr, line, file.c_str()));
    typehl_free(specifiers);
    s_set(result, W(new_pcodehl(H_DEFLST, decl, funct, line, file.c_str())));
}

static void s_assignment(parser_value& result, const parser_value& target, const parser_value& op,
                         const parser_value& value) {
    s_set(result, W(assignment_expression(NODE(target), NODE(value), static_cast<int>(op.w[0]), POS)));
}

static void s_oldstyle() {
    post_error(1302);
}

void yyerror(const char* format, ...);
%}

%code requires {
#include "compiler/front/interhl.h"
#define YYSTYPE_IS_TRIVIAL 1
}

%define api.value.type {parser_value}
%define parse.error simple
%expect 2

%token T_CONSTANT 257 T_FCONSTANT 258 T_IDENTIFIER 259 T_STRING 260 T_SIZEOF 261
%token T_ARROW 262 T_INC 263 T_DEC 264 T_SHL 265 T_SHR 266 T_LE 267 T_GE 268
%token T_EQ 269 T_NE 270 T_ANDAND 271 T_OROR 272 T_MULA 273 T_DIVA 274 T_MODA 275
%token T_ADDA 276 T_SUBA 277 T_SHLA 278 T_SHRA 279 T_ANDA 280 T_XORA 281 T_ORA 282
%token T_TYPEDEF 284 T_EXTERN 285 T_STATIC 286 T_AUTO 287 T_REGISTER 288 T_CHAR 289
%token T_SHORT 290 T_INT 291 T_LONG 292 T_SIGNED 293 T_UNSIGNED 294 T_FLOAT 295
%token T_DOUBLE 296 T_CONST 297 T_VOLATILE 298 T_VOID 299 T_STRUCT 300 T_UNION 301
%token T_ENUM 302 T_ELLIPSIS 303 T_CASE 304 T_DEFAULT 305 T_IF 306 T_SWITCH 307
%token T_WHILE 308 T_DO 309 T_FOR 310 T_GOTO 311 T_CONTINUE 312 T_BREAK 313
%token T_RETURN 314 T_ELSE 315 T_OVERLAY 316
%token T_TYPEDEF_NAME 700 T_SCOPE 701
%token T_NEAR 806 T_FAR 807 T_RAM 808 T_ROM 809
%token T_ASM 900 T_ENDASM 901 T_ASM_OPCODE 902 T_ASM_LABEL 903
%token T_PRAGMA 1000

/* The conditional and the binary operators from the loosest to the
   tightest; the conditional groups to the right. */
%right '?'
%left T_OROR
%left T_ANDAND
%left '|'
%left '^'
%left '&'
%left T_EQ T_NE
%left '<' '>' T_LE T_GE
%left T_SHL T_SHR
%left '+' '-'
%left '*' '/' '%'

%start translation_unit

%%

/* Constants and strings */

string_literal_list
    : T_STRING
    | string_literal_list T_STRING {
          size_t a = static_cast<size_t>($1.w[1]);
          size_t b = static_cast<size_t>($2.w[1]);
          char* joined = static_cast<char*>(front_realloc(TEXT($1), a + b + 1));
          if (joined == nullptr) post_error(101);
          std::memcpy(joined + a, TEXT($2), b);
          joined[a + b] = '\0';
          front_free(TEXT($2));
          s_set($$, W(joined), static_cast<intptr_t>(a + b));
      }
    ;

/* Expressions */

primary_expression
    : T_IDENTIFIER { char* t = TEXT($1); s_set($$, W(identifier(t, POS))); front_free(t); }
    | T_CONSTANT { s_set($$, W(constant_primary_expression(static_cast<int32_t>($1.w[0]), $1.w[1], POS))); }
    | T_FCONSTANT { s_set($$, W(constant_primary_expression(static_cast<int32_t>($1.w[0]), $1.w[1], POS))); }
    | string_literal_list { s_set($$, W(string_literal_expression(TEXT($1), $1.w[1], POS))); }
    | '(' comma_expression ')' { $$ = $2; }
    ;

postfix_expression
    : primary_expression
    | postfix_expression '[' comma_expression ']' { s_set($$, W(index_expression(NODE($1), NODE($3), POS))); }
    | postfix_expression '(' ')' {
          s_set($$, W(call_expression(NODE($1), new_pcodehl(H_NOP, nullptr, nullptr, POS), POS)));
      }
    | postfix_expression '(' argument_expression_list ')' { s_set($$, W(call_expression(NODE($1), NODE($3), POS))); }
    | postfix_expression '.' member_name { s_set($$, W(member_access_expression(NODE($1), TEXT($3), 1, POS))); }
    | postfix_expression T_ARROW member_name { s_set($$, W(member_access_expression(NODE($1), TEXT($3), 0, POS))); }
    | postfix_expression T_INC { s_set($$, W(post_increment_expression(NODE($1), POS))); }
    | postfix_expression T_DEC { s_set($$, W(post_decrement_expression(NODE($1), POS))); }
    ;

member_name
    : T_IDENTIFIER
    | T_TYPEDEF_NAME
    ;

argument_expression_list
    : assignment_expression { s_set($$, W(argument_expression(nullptr, NODE($1), POS))); }
    | argument_expression_list ',' assignment_expression {
          s_set($$, W(argument_expression(NODE($1), NODE($3), POS)));
      }
    ;

unary_expression
    : postfix_expression
    | T_INC unary_expression { s_set($$, W(pre_increment_expression(NODE($2), POS))); }
    | T_DEC unary_expression { s_set($$, W(pre_decrement_expression(NODE($2), POS))); }
    | unary_operator cast_expression {
          s_set($$, W(unary_expression(NODE($2), static_cast<int>($1.w[0]), POS)));
      }
    | T_SIZEOF unary_expression {
          front_free(TEXT($1));
          s_set($$, W(sizeof_expression_expression(NODE($2), POS)));
      }
    | T_SIZEOF '(' type_name ')' {
          front_free(TEXT($1));
          s_set($$, W(sizeof_type_expression(TLIST($3), POS)));
      }
    ;

unary_operator
    : '&' | '*' | '+' | '-' | '~' | '!'
    ;

cast_expression
    : unary_expression
    | '(' type_name ')' cast_expression { s_set($$, W(explicit_cast_expression(NODE($4), TLIST($2), POS))); }
    ;

/* The binary operators and the conditional in one rule, their levels given
   by the precedence declarations, and a cast or a unary expression its
   operand directly: an operand such as an initialiser's constant then
   climbs one level to an expression, not twelve. */
binary_expression
    : unary_expression
    | '(' type_name ')' cast_expression { s_set($$, W(explicit_cast_expression(NODE($4), TLIST($2), POS))); }
    | binary_expression '*' binary_expression { s_set($$, W(multiplicative_expression(NODE($1), NODE($3), '*', POS))); }
    | binary_expression '/' binary_expression { s_set($$, W(multiplicative_expression(NODE($1), NODE($3), '/', POS))); }
    | binary_expression '%' binary_expression { s_set($$, W(multiplicative_expression(NODE($1), NODE($3), '%', POS))); }
    | binary_expression '+' binary_expression { s_set($$, W(additive_expression(NODE($1), NODE($3), '+', POS))); }
    | binary_expression '-' binary_expression { s_set($$, W(additive_expression(NODE($1), NODE($3), '-', POS))); }
    | binary_expression T_SHL binary_expression { s_set($$, W(shift_expression(NODE($1), NODE($3), T_SHL, POS))); }
    | binary_expression T_SHR binary_expression { s_set($$, W(shift_expression(NODE($1), NODE($3), T_SHR, POS))); }
    | binary_expression '<' binary_expression { s_set($$, W(comparison_expression(NODE($1), NODE($3), '<', POS))); }
    | binary_expression '>' binary_expression { s_set($$, W(comparison_expression(NODE($1), NODE($3), '>', POS))); }
    | binary_expression T_LE binary_expression { s_set($$, W(comparison_expression(NODE($1), NODE($3), T_LE, POS))); }
    | binary_expression T_GE binary_expression { s_set($$, W(comparison_expression(NODE($1), NODE($3), T_GE, POS))); }
    | binary_expression T_EQ binary_expression { s_set($$, W(comparison_expression(NODE($1), NODE($3), T_EQ, POS))); }
    | binary_expression T_NE binary_expression { s_set($$, W(comparison_expression(NODE($1), NODE($3), T_NE, POS))); }
    | binary_expression '&' binary_expression { s_set($$, W(binary_bitwise_expression(NODE($1), NODE($3), '&', POS))); }
    | binary_expression '^' binary_expression { s_set($$, W(binary_bitwise_expression(NODE($1), NODE($3), '^', POS))); }
    | binary_expression '|' binary_expression { s_set($$, W(binary_bitwise_expression(NODE($1), NODE($3), '|', POS))); }
    | binary_expression T_ANDAND binary_expression { s_set($$, W(logical_expression(NODE($1), NODE($3), T_ANDAND, POS))); }
    | binary_expression T_OROR binary_expression { s_set($$, W(logical_expression(NODE($1), NODE($3), T_OROR, POS))); }
    | binary_expression '?' comma_expression ':' binary_expression %prec '?' {
          s_set($$, W(conditional_expression(NODE($1), NODE($3), NODE($5), POS)));
      }
    ;

assignment_expression
    : binary_expression
    | unary_expression assignment_operator assignment_expression { s_assignment($$, $1, $2, $3); }
    ;

assignment_operator
    : '=' { s_set($$, '='); }
    | T_MULA { s_set($$, T_MULA); }
    | T_DIVA { s_set($$, T_DIVA); }
    | T_MODA { s_set($$, T_MODA); }
    | T_ADDA { s_set($$, T_ADDA); }
    | T_SUBA { s_set($$, T_SUBA); }
    | T_SHLA { s_set($$, T_SHLA); }
    | T_SHRA { s_set($$, T_SHRA); }
    | T_ANDA { s_set($$, T_ANDA); }
    | T_XORA { s_set($$, T_XORA); }
    | T_ORA { s_set($$, T_ORA); }
    ;

comma_expression
    : assignment_expression
    | comma_expression ',' assignment_expression { s_set($$, W(comma_expression(NODE($1), NODE($3), POS))); }
    ;

constant_expression
    : binary_expression { s_set($$, W(constant_expression(NODE($1)))); }
    ;

comma_expression_opt
    : %empty { s_set($$, W(new_pcodehl(H_NOP, nullptr, nullptr, POS))); }
    | comma_expression
    ;

/* Statements */

line_mark
    : %empty { s_set($$, yylineno); }
    ;

statement
    : labeled_statement
    | compound_statement
    | expression_statement
    | selection_statement
    | iteration_statement
    | jump_statement
    | asm_statement
    | pragma_line
    ;

pragma_line
    : T_PRAGMA {
          // The token's record becomes the node's.
          const intptr_t* record = reinterpret_cast<const intptr_t*>($1.w[0]);
          pcodehl* n = new_pcodehl(H_PRAGMA, nullptr, nullptr, static_cast<int32_t>(record[1]),
                                   reinterpret_cast<const char*>(record[2]));
          n->payload[0] = $1.w[0];
          s_set($$, W(n));
      }
    ;

labeled_statement
    : any_name line_mark ':' statement {
          s_set($$, W(label_statement(NODE($4), TEXT($1), static_cast<int32_t>($2.w[0]), yyfilename.c_str())));
      }
    | T_CASE line_mark constant_expression ':' statement {
          front_free(TEXT($1));
          s_set($$, W(case_label_statement(NODE($5), NODE($3), static_cast<int32_t>($2.w[0]), yyfilename.c_str())));
      }
    | T_DEFAULT line_mark ':' statement {
          front_free(TEXT($1));
          s_set($$, W(default_label_statement(NODE($4), static_cast<int32_t>($2.w[0]), yyfilename.c_str())));
      }
    ;

compound_statement
    : open_brace '}' {
          s_set($$, W(compound_statement(nullptr, nullptr, static_cast<int32_t>($1.w[0]), TEXT_FILE($1), POS)));
          front_free(TEXT_FILE($1));
          exit_typedef_scope();
      }
    | open_brace declaration_list '}' {
          s_set($$, W(compound_statement(NODE($2), nullptr, static_cast<int32_t>($1.w[0]), TEXT_FILE($1), POS)));
          front_free(TEXT_FILE($1));
          exit_typedef_scope();
      }
    | open_brace statement_list '}' {
          s_set($$, W(compound_statement(nullptr, NODE($2), static_cast<int32_t>($1.w[0]), TEXT_FILE($1), POS)));
          front_free(TEXT_FILE($1));
          exit_typedef_scope();
      }
    | open_brace declaration_list statement_list '}' {
          s_set($$, W(compound_statement(NODE($2), NODE($3), static_cast<int32_t>($1.w[0]), TEXT_FILE($1), POS)));
          front_free(TEXT_FILE($1));
          exit_typedef_scope();
      }
    ;

open_brace
    : '{' {
          lineno_t p = getLineno(yylineno, yyfilename.c_str());
          s_set($$, p.line, W(p.file));
          enter_typedef_scope();
      }
    ;

declaration_list
    : declaration
    | declaration_list declaration { s_set($$, W(declaration_list(NODE($1), NODE($2)))); }
    ;

statement_list
    : statement
    | statement_list statement { s_set($$, W(new_pcodehl(H_STMTLST, NODE($1), NODE($2), POS))); }
    ;

expression_statement
    : comma_expression_opt ';'
    ;

selection_statement
    : T_IF '(' comma_expression ')' statement {
          front_free(TEXT($1));
          pcodehl* c = NODE($3);
          s_set($$, W(if_statement(c, NODE($5), c->line, c->file)));
      }
    | T_IF '(' comma_expression ')' statement T_ELSE line_mark statement {
          front_free(TEXT($1));
          front_free(TEXT($6));
          pcodehl* c = NODE($3);
          s_set($$, W(if_else_statement(c, NODE($5), NODE($8), static_cast<int32_t>($7.w[0]), yyfilename.c_str(),
                                        c->line, c->file)));
      }
    | T_SWITCH line_mark '(' comma_expression ')' statement {
          front_free(TEXT($1));
          s_set($$, W(switch_statement(NODE($4), NODE($6), static_cast<int32_t>($2.w[0]), yyfilename.c_str())));
      }
    ;

iteration_statement
    : T_WHILE line_mark '(' comma_expression ')' statement {
          front_free(TEXT($1));
          s_set($$, W(while_statement(NODE($4), NODE($6), static_cast<int32_t>($2.w[0]), yyfilename.c_str())));
      }
    | T_DO line_mark statement T_WHILE '(' comma_expression ')' ';' {
          front_free(TEXT($1));
          front_free(TEXT($4));
          s_set($$, W(do_statement(NODE($6), NODE($3), static_cast<int32_t>($2.w[0]), yyfilename.c_str())));
      }
    | T_FOR line_mark '(' comma_expression_opt ';' comma_expression_opt ';' comma_expression_opt ')' statement {
          front_free(TEXT($1));
          s_set($$, W(for_statement(NODE($4), NODE($6), NODE($8), NODE($10), static_cast<int32_t>($2.w[0]),
                                    yyfilename.c_str())));
      }
    ;

jump_statement
    : T_GOTO any_name ';' { front_free(TEXT($1)); s_set($$, W(goto_statement(TEXT($2), POS))); }
    | T_CONTINUE ';' { front_free(TEXT($1)); s_set($$, W(continue_statement(POS))); }
    | T_BREAK ';' { front_free(TEXT($1)); s_set($$, W(break_statement(POS))); }
    | T_RETURN comma_expression_opt ';' { front_free(TEXT($1)); s_set($$, W(return_statement(NODE($2), POS))); }
    ;

/* In-line assembly */

asm_statement
    : T_ASM asm_item_list_opt T_ENDASM {
          hinst* first = reinterpret_cast<hinst*>($2.w[0]);
          if (first == nullptr) {
              s_set($$, W(new_pcodehl(H_NOP, nullptr, nullptr, POS)));
          } else {
              pcodehl* n = new_pcodehl(H_ASM, nullptr, nullptr, POS);
              n->payload[0] = W(first);
              s_set($$, W(n));
          }
      }
    ;

asm_item_list_opt
    : asm_item_list
    | %empty { s_set($$, 0); }
    ;

/* word 1: first item, word 2: last item */
asm_item_list
    : asm_item_list asm_item {
          reinterpret_cast<hinst*>($1.w[1])->next = reinterpret_cast<hinst*>($2.w[0]);
          s_set($$, $1.w[0], $2.w[0]);
      }
    | asm_item { s_set($$, $1.w[0], $1.w[0]); }
    ;

asm_item
    : T_ASM_OPCODE asm_operand_list_opt {
          char* file = reinterpret_cast<char*>($1.w[2]);
          s_set($$, W(asmInstruction(TEXT($1), reinterpret_cast<asm_operand*>($2.w[0]),
                                     static_cast<int32_t>($1.w[1]), file)));
          front_free(file);
      }
    | T_ASM_LABEL { s_set($$, W(asmLabel(TEXT($1), POS))); }
    ;

asm_operand_list_opt
    : asm_operand_list
    | %empty { s_set($$, 0); }
    ;

asm_operand_list
    : asm_operand_list ',' asm_operand {
          reinterpret_cast<asm_operand*>($1.w[1])->next = reinterpret_cast<asm_operand*>($3.w[0]);
          s_set($$, $1.w[0], $3.w[0]);
      }
    | asm_operand { s_set($$, $1.w[0], $1.w[0]); }
    ;

asm_operand
    : constant_expression {
          asm_operand* o = static_cast<asm_operand*>(front_alloc(sizeof(asm_operand)));
          resolve_asm_constant_expression(o, NODE($1));
          s_set($$, W(o));
      }
    ;

/* External definitions */

translation_unit
    : external_definition_list
    ;

external_definition_list
    : external_definition { ast = NODE($1); }
    | external_definition_list external_definition {
          ast = new_pcodehl(H_DEFLST, ast, NODE($2), ast->line, ast->file);
      }
    ;

external_definition
    : function_definition
    | declaration
    | pragma_line
    ;

function_definition
    : ident_declarator compound_statement { s_function_definition($$, nullptr, $1, NODE($2)); }
    | decl_specifiers ident_declarator compound_statement { s_function_definition($$, TLIST($1), $2, NODE($3)); }
    | type_specifiers ident_declarator compound_statement { s_function_definition($$, TLIST($1), $2, NODE($3)); }
    | storage_qualifier_list ident_declarator compound_statement { s_function_definition($$, TLIST($1), $2, NODE($3)); }
    | qualifier_list ident_declarator compound_statement { s_function_definition($$, TLIST($1), $2, NODE($3)); }
    | oldstyle_declarator compound_statement { s_oldstyle(); YYABORT; }
    | oldstyle_declarator declaration_list compound_statement { s_oldstyle(); YYABORT; }
    | decl_specifiers oldstyle_declarator compound_statement { s_oldstyle(); YYABORT; }
    | decl_specifiers oldstyle_declarator declaration_list compound_statement { s_oldstyle(); YYABORT; }
    | type_specifiers oldstyle_declarator compound_statement { s_oldstyle(); YYABORT; }
    | type_specifiers oldstyle_declarator declaration_list compound_statement { s_oldstyle(); YYABORT; }
    | storage_qualifier_list oldstyle_declarator compound_statement { s_oldstyle(); YYABORT; }
    | storage_qualifier_list oldstyle_declarator declaration_list compound_statement { s_oldstyle(); YYABORT; }
    | qualifier_list oldstyle_declarator compound_statement { s_oldstyle(); YYABORT; }
    | qualifier_list oldstyle_declarator declaration_list compound_statement { s_oldstyle(); YYABORT; }
    ;

/* Declarations */

declaration
    : tagged_decl_specifiers ';' { s_set($$, W(sue_specifier(TLIST($1), POS))); }
    | tagged_type_specifiers ';' { s_set($$, W(sue_specifier(TLIST($1), POS))); }
    | typed_declaring_list ';' { typehl_free(reinterpret_cast<typehl*>($1.w[1])); s_set($$, $1.w[0]); }
    | untyped_declaring_list ';' { typehl_free(reinterpret_cast<typehl*>($1.w[1])); s_set($$, $1.w[0]); }
    ;

untyped_declaring_list
    : storage_qualifier_list ident_declarator initializer_opt {
          s_set($$, W(new_declaring_list(TLIST($1), DNAME($2), DLIST($2), NODE($3))), $1.w[0]);
      }
    | qualifier_list ident_declarator initializer_opt {
          s_set($$, W(new_declaring_list(TLIST($1), DNAME($2), DLIST($2), NODE($3))), $1.w[0]);
      }
    | untyped_declaring_list ',' ident_declarator initializer_opt {
          typehl* specs = reinterpret_cast<typehl*>($1.w[1]);
          s_set($$, W(declaring_list(NODE($1), specs, DNAME($3), DLIST($3), NODE($4))), W(specs));
      }
    ;

typed_declaring_list
    : decl_specifiers declarator initializer_opt {
          s_set($$, W(new_declaring_list(TLIST($1), DNAME($2), DLIST($2), NODE($3))), $1.w[0]);
      }
    | type_specifiers declarator initializer_opt {
          s_set($$, W(new_declaring_list(TLIST($1), DNAME($2), DLIST($2), NODE($3))), $1.w[0]);
      }
    | typed_declaring_list ',' declarator initializer_opt {
          typehl* specs = reinterpret_cast<typehl*>($1.w[1]);
          s_set($$, W(declaring_list(NODE($1), specs, DNAME($3), DLIST($3), NODE($4))), W(specs));
      }
    ;

/* Specifiers */

decl_specifiers
    : basic_decl_specifiers
    | tagged_decl_specifiers
    | tdname_decl_specifiers
    ;

type_specifiers
    : basic_type_specifiers
    | tagged_type_specifiers
    | tdname_type_specifiers
    ;

storage_qualifier_list
    : storage_class { s_set($$, W(s_list_of(ITEM($1)))); }
    | qualifier_list storage_class { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | storage_qualifier_list storage_or_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

qualifier_list
    : type_qualifier { s_set($$, W(s_list_of(ITEM($1)))); }
    | qualifier_list type_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

storage_or_qualifier
    : storage_class
    | type_qualifier
    ;

type_qualifier
    : T_CONST { s_set($$, s_item(D_CONST, $1)); }
    | T_VOLATILE { s_set($$, s_item(D_VOLATILE, $1)); }
    | T_RAM { s_set($$, s_item(D_RAM, $1)); }
    | T_ROM { s_set($$, s_item(D_ROM, $1)); }
    | T_NEAR { s_set($$, s_item(D_NEAR, $1)); }
    | T_FAR { s_set($$, s_item(D_FAR, $1)); }
    ;

basic_decl_specifiers
    : storage_qualifier_list basic_type_word { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | basic_type_specifiers storage_class { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | basic_decl_specifiers storage_or_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | basic_decl_specifiers basic_type_word { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

basic_type_specifiers
    : basic_type_word { s_set($$, W(s_list_of(ITEM($1)))); }
    | qualifier_list basic_type_word { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | basic_type_specifiers type_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | basic_type_specifiers basic_type_word { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

tagged_decl_specifiers
    : storage_qualifier_list tagged_type { s_set($$, W(typehl_join(TLIST($1), TLIST($2)))); }
    | tagged_type_specifiers storage_class { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | tagged_decl_specifiers storage_or_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

tagged_type_specifiers
    : tagged_type
    | qualifier_list tagged_type { s_set($$, W(typehl_join(TLIST($1), TLIST($2)))); }
    | tagged_type_specifiers type_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

tdname_decl_specifiers
    : tdname_type_specifiers storage_class { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    | storage_qualifier_list T_TYPEDEF_NAME { s_set($$, W(typehl_join(TLIST($1), s_typedef_list($2)))); }
    | tdname_decl_specifiers storage_or_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

tdname_type_specifiers
    : T_TYPEDEF_NAME { s_set($$, W(s_typedef_list($1))); }
    | qualifier_list T_TYPEDEF_NAME { s_set($$, W(typehl_join(TLIST($1), s_typedef_list($2)))); }
    | tdname_type_specifiers type_qualifier { s_set($$, W(s_append(TLIST($1), ITEM($2)))); }
    ;

storage_class
    : T_TYPEDEF { s_set($$, s_item(D_TYPEDEF, $1)); }
    | T_EXTERN { s_set($$, s_item(D_EXTERN, $1)); }
    | T_STATIC { s_set($$, s_item(D_STATIC, $1)); }
    | T_OVERLAY { s_set($$, s_item(D_OVERLAY, $1)); }
    | T_AUTO { s_set($$, s_item(D_AUTO, $1)); }
    | T_REGISTER { s_set($$, s_item(D_REGISTER, $1)); }
    ;

basic_type_word
    : T_INT { s_set($$, s_item(D_INT, $1)); }
    | T_CHAR { s_set($$, s_item(D_CHAR, $1)); }
    | T_SHORT { s_set($$, s_item(D_SHORT, $1)); }
    | T_LONG { s_set($$, s_item(D_LONG, $1)); }
    | T_FLOAT { s_set($$, s_item(D_FLOAT, $1)); }
    | T_DOUBLE { s_set($$, s_item(D_DOUBLE, $1)); }
    | T_SIGNED { s_set($$, s_item(D_SIGNED, $1)); }
    | T_UNSIGNED { s_set($$, s_item(D_UNSIGNED, $1)); }
    | T_VOID { s_set($$, s_item(D_VOID, $1)); }
    ;

tagged_type
    : struct_or_union_type
    | enum_type
    ;

/* Struct, union and enum */

struct_or_union_type
    : struct_or_union '{' member_list '}' {
          s_set($$, W(aggregate_name(static_cast<int>($1.w[0]), nullptr, TLIST($3), nullptr)));
      }
    | struct_or_union any_name base_clause_opt '{' member_list '}' {
          s_set($$, W(aggregate_name(static_cast<int>($1.w[0]), TEXT($2), TLIST($5), TLIST($3))));
      }
    | struct_or_union any_name {
          s_set($$, W(aggregate_name(static_cast<int>($1.w[0]), TEXT($2), nullptr, nullptr)));
      }
    ;

base_clause_opt
    : %empty { s_set($$, 0); }
    | ':' '(' type_name ')' { s_set($$, $3.w[0]); }
    | ':' T_TYPEDEF_NAME { s_set($$, W(s_typedef_list($2))); }
    ;

struct_or_union
    : T_STRUCT { front_free(TEXT($1)); s_set($$, 0); }
    | T_UNION { front_free(TEXT($1)); s_set($$, 1); }
    ;

member_list
    : member_declaration
    | member_list member_declaration { s_set($$, W(typehl_join(TLIST($1), TLIST($2)))); }
    ;

member_declaration
    : tagged_type_specifiers ';' {
          typenodehl* item = new_typenodehl(D_MEMBER);
          item->payload[1] = W(TLIST($1));
          s_set($$, W(s_list_of(item)));
      }
    | typed_member_list ';' { typehl_free(reinterpret_cast<typehl*>($1.w[1])); s_set($$, $1.w[0]); }
    | untyped_member_list ';' { typehl_free(reinterpret_cast<typehl*>($1.w[1])); s_set($$, $1.w[0]); }
    ;

untyped_member_list
    : qualifier_list member_ident_declarator {
          typenodehl* m = member_declaring_list(TLIST($1), DNAME($2), DLIST($2), DWIDTH($2));
          s_set($$, W(s_list_of(m)), $1.w[0]);
      }
    | untyped_member_list ',' member_ident_declarator {
          typehl* specs = reinterpret_cast<typehl*>($1.w[1]);
          typenodehl* m = member_declaring_list(specs, DNAME($3), DLIST($3), DWIDTH($3));
          s_set($$, W(s_append(TLIST($1), m)), W(specs));
      }
    ;

typed_member_list
    : type_specifiers member_declarator {
          typenodehl* m = member_declaring_list(TLIST($1), DNAME($2), DLIST($2), DWIDTH($2));
          s_set($$, W(s_list_of(m)), $1.w[0]);
      }
    | typed_member_list ',' member_declarator {
          typehl* specs = reinterpret_cast<typehl*>($1.w[1]);
          typenodehl* m = member_declaring_list(specs, DNAME($3), DLIST($3), DWIDTH($3));
          s_set($$, W(s_append(TLIST($1), m)), W(specs));
      }
    ;

member_declarator
    : declarator bit_width { s_declarator($$, DNAME($1), DLIST($1), NODE($2)); }
    | declarator
    | bit_width { s_declarator($$, nullptr, nullptr, NODE($1)); }
    ;

member_ident_declarator
    : ident_declarator bit_width { s_declarator($$, DNAME($1), DLIST($1), NODE($2)); }
    | ident_declarator
    | bit_width { s_declarator($$, nullptr, nullptr, NODE($1)); }
    ;

bit_width
    : ':' constant_expression { $$ = $2; }
    ;

enum_type
    : T_ENUM '{' enumerator_list '}' {
          front_free(TEXT($1));
          char buffer[64];
          sym_get_fake_tag_name(buffer, sizeof buffer);
          typenodehl* item = new_typenodehl(D_ENUM);
          item->payload[0] = W(front_strdup(buffer));
          item->payload[1] = $3.w[0];
          s_set($$, W(s_list_of(item)));
      }
    | T_ENUM any_name '{' enumerator_list '}' {
          front_free(TEXT($1));
          typenodehl* item = new_typenodehl(D_ENUM);
          item->payload[0] = $2.w[0];
          item->payload[1] = $4.w[0];
          s_set($$, W(s_list_of(item)));
      }
    | T_ENUM any_name '{' enumerator_list ',' '}' {
          front_free(TEXT($1));
          typenodehl* item = new_typenodehl(D_ENUM);
          item->payload[0] = $2.w[0];
          item->payload[1] = $4.w[0];
          s_set($$, W(s_list_of(item)));
      }
    | T_ENUM any_name {
          front_free(TEXT($1));
          typenodehl* item = new_typenodehl(D_ENUM);
          item->payload[0] = $2.w[0];
          s_set($$, W(s_list_of(item)));
      }
    ;

/* word 1: first item, word 2: last item */
enumerator_list
    : any_name enumerator_value_opt {
          enumerator_item* e = static_cast<enumerator_item*>(front_alloc(sizeof(enumerator_item)));
          e->name = TEXT($1);
          e->value = NODE($2);
          s_set($$, W(e), W(e));
      }
    | enumerator_list ',' any_name enumerator_value_opt {
          enumerator_item* e = static_cast<enumerator_item*>(front_alloc(sizeof(enumerator_item)));
          e->name = TEXT($3);
          e->value = NODE($4);
          reinterpret_cast<enumerator_item*>($1.w[1])->next = e;
          s_set($$, $1.w[0], W(e));
      }
    ;

enumerator_value_opt
    : %empty { s_set($$, 0); }
    | '=' constant_expression { $$ = $2; }
    ;

/* Parameters, names, type names, initializers */

/* word 1: first parameter item, word 2: last item */
parameter_type_list
    : parameter_list {
          param_item* p = reinterpret_cast<param_item*>($1.w[0]);
          // "(void)" declares no parameters.
          if (p != nullptr && p->next == nullptr && p->type != nullptr && p->type->head != nullptr &&
              p->type->head == p->type->tail && p->type->head->code == D_VOID) {
              hl_free_ast(p->name);
              typehl_free(p->type);
              front_free(p);
              s_set($$, 0, 0);
          }
      }
    | parameter_list ',' T_ELLIPSIS {
          param_item* e = static_cast<param_item*>(front_alloc(sizeof(param_item)));
          e->is_ellipsis = 1;
          reinterpret_cast<param_item*>($1.w[1])->next = e;
          s_set($$, $1.w[0], W(e));
      }
    ;

parameter_list
    : parameter_declaration { s_set($$, $1.w[0], $1.w[0]); }
    | parameter_list ',' parameter_declaration {
          reinterpret_cast<param_item*>($1.w[1])->next = reinterpret_cast<param_item*>($3.w[0]);
          s_set($$, $1.w[0], $3.w[0]);
      }
    ;

parameter_declaration
    : decl_specifiers { s_set($$, W(s_param(nullptr, nullptr, TLIST($1)))); typehl_free(TLIST($1)); }
    | decl_specifiers abstract_declarator { s_set($$, W(s_param(nullptr, TLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | decl_specifiers ident_declarator { s_set($$, W(s_param(DNAME($2), DLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | decl_specifiers param_tdname_declarator { s_set($$, W(s_param(DNAME($2), DLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | storage_qualifier_list { s_set($$, W(s_param(nullptr, nullptr, TLIST($1)))); typehl_free(TLIST($1)); }
    | storage_qualifier_list abstract_declarator { s_set($$, W(s_param(nullptr, TLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | storage_qualifier_list ident_declarator { s_set($$, W(s_param(DNAME($2), DLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | type_specifiers { s_set($$, W(s_param(nullptr, nullptr, TLIST($1)))); typehl_free(TLIST($1)); }
    | type_specifiers abstract_declarator { s_set($$, W(s_param(nullptr, TLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | type_specifiers ident_declarator { s_set($$, W(s_param(DNAME($2), DLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | type_specifiers param_tdname_declarator { s_set($$, W(s_param(DNAME($2), DLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | qualifier_list { s_set($$, W(s_param(nullptr, nullptr, TLIST($1)))); typehl_free(TLIST($1)); }
    | qualifier_list abstract_declarator { s_set($$, W(s_param(nullptr, TLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    | qualifier_list ident_declarator { s_set($$, W(s_param(DNAME($2), DLIST($2), TLIST($1)))); typehl_free(TLIST($1)); }
    ;

identifier_list
    : T_IDENTIFIER { front_free(TEXT($1)); }
    | identifier_list ',' T_IDENTIFIER { front_free(TEXT($3)); }
    ;

any_name
    : T_IDENTIFIER
    | T_TYPEDEF_NAME
    ;

type_name
    : type_specifiers
    | qualifier_list
    | type_specifiers abstract_declarator {
          s_set($$, W(typehl_append_copy(TLIST($2), TLIST($1))));
          typehl_free(TLIST($1));
      }
    | qualifier_list abstract_declarator {
          s_set($$, W(typehl_append_copy(TLIST($2), TLIST($1))));
          typehl_free(TLIST($1));
      }
    ;

initializer_opt
    : %empty { s_set($$, W(new_pcodehl(H_NOP, nullptr, nullptr, POS))); }
    | '=' initializer { $$ = $2; }
    ;

initializer
    : '{' initializer_items '}' { NODE($2)->payload[0] |= 1; $$ = $2; }
    | '{' initializer_items ',' '}' { NODE($2)->payload[0] |= 1; $$ = $2; }
    /* An assignment expression's two forms, so that an element of a
       table climbs one level less. */
    | binary_expression
    | unary_expression assignment_operator assignment_expression { s_assignment($$, $1, $2, $3); }
    | '{' '}' {
          post_error(1221);
          s_set($$, W(new_pcodehl(H_NOP, nullptr, nullptr, POS)));
      }
    ;

initializer_items
    : initializer {
          s_set($$, W(initializer_list(NODE($1), new_pcodehl(H_NOP, nullptr, nullptr, POS), POS)));
      }
    | initializer_items ',' initializer { s_set($$, W(initializer_list(NODE($1), NODE($3), POS))); }
    ;

/* Declarators: word 1 the name node, word 2 the declarator's own list */

declarator
    : ident_declarator
    | tdname_declarator
    ;

ident_declarator
    : ident_pointer_declarator
    | ident_paren_declarator
    ;

ident_paren_declarator
    : T_IDENTIFIER {
          char* t = TEXT($1);
          s_declarator($$, identifier(t, POS), new_typehl());
          front_free(t);
      }
    | '(' ident_paren_declarator ')' { $$ = $2; }
    ;

ident_pointer_declarator
    : ident_suffixed_declarator
    | '*' ident_declarator { s_declarator($$, DNAME($2), s_pointer(DLIST($2), nullptr)); }
    | '*' qualifier_list ident_declarator { s_declarator($$, DNAME($3), s_pointer(DLIST($3), TLIST($2))); }
    ;

ident_suffixed_declarator
    : ident_paren_declarator suffix_declarator { s_declarator($$, DNAME($1), typehl_join(DLIST($1), TLIST($2))); }
    | '(' ident_pointer_declarator ')' { $$ = $2; }
    | '(' ident_pointer_declarator ')' suffix_declarator {
          s_declarator($$, DNAME($2), typehl_join(DLIST($2), TLIST($4)));
      }
    ;

tdname_declarator
    : paren_tdname_declarator
    | param_tdname_declarator
    ;

param_tdname_declarator
    : T_TYPEDEF_NAME { s_declarator($$, s_tdname($1), new_typehl()); }
    | T_TYPEDEF_NAME suffix_declarator { s_declarator($$, s_tdname($1), TLIST($2)); }
    | tdname_pointer_declarator
    ;

tdname_pointer_declarator
    : tdname_suffixed_declarator
    | '*' param_tdname_declarator { s_declarator($$, DNAME($2), s_pointer(DLIST($2), nullptr)); }
    | '*' qualifier_list param_tdname_declarator { s_declarator($$, DNAME($3), s_pointer(DLIST($3), TLIST($2))); }
    ;

tdname_suffixed_declarator
    : '(' tdname_pointer_declarator ')' { $$ = $2; }
    | '(' tdname_pointer_declarator ')' suffix_declarator {
          s_declarator($$, DNAME($2), typehl_join(DLIST($2), TLIST($4)));
      }
    ;

paren_tdname_declarator
    : paren_tdname_suffixed_declarator
    | '*' '(' tdname_in_parens ')' { s_declarator($$, DNAME($3), s_pointer(DLIST($3), nullptr)); }
    | '*' qualifier_list '(' tdname_in_parens ')' { s_declarator($$, DNAME($4), s_pointer(DLIST($4), TLIST($2))); }
    | '*' paren_tdname_declarator { s_declarator($$, DNAME($2), s_pointer(DLIST($2), nullptr)); }
    | '*' qualifier_list paren_tdname_declarator { s_declarator($$, DNAME($3), s_pointer(DLIST($3), TLIST($2))); }
    ;

paren_tdname_suffixed_declarator
    : '(' paren_tdname_declarator ')' { $$ = $2; }
    | '(' tdname_in_parens suffix_declarator ')' { s_declarator($$, DNAME($2), typehl_join(DLIST($2), TLIST($3))); }
    | '(' paren_tdname_declarator ')' suffix_declarator {
          s_declarator($$, DNAME($2), typehl_join(DLIST($2), TLIST($4)));
      }
    ;

tdname_in_parens
    : T_TYPEDEF_NAME { s_declarator($$, s_tdname($1), new_typehl()); }
    | '(' tdname_in_parens ')' { $$ = $2; }
    ;

oldstyle_declarator
    : oldstyle_suffixed_declarator
    | '*' oldstyle_declarator
    | '*' qualifier_list oldstyle_declarator
    ;

oldstyle_suffixed_declarator
    : ident_paren_declarator '(' identifier_list ')'
    | '(' oldstyle_declarator ')'
    | '(' oldstyle_declarator ')' suffix_declarator
    ;

abstract_declarator
    : pointer_abstract_declarator
    | paren_abstract_declarator
    | suffix_declarator
    ;

suffix_declarator
    : array_suffix
    | '(' ')' { s_set($$, W(s_list_of(new_typenodehl(D_FUNCTION)))); }
    | '(' parameter_type_list ')' {
          typenodehl* f = new_typenodehl(D_FUNCTION);
          f->payload[0] = $2.w[0];
          f->payload[1] = 1;
          s_set($$, W(s_list_of(f)));
      }
    ;

array_suffix
    : '[' ']' { s_set($$, W(s_list_of(new_typenodehl(D_ARRAY)))); }
    | '[' constant_expression ']' {
          typenodehl* a = new_typenodehl(D_ARRAY);
          a->payload[0] = $2.w[0];
          s_set($$, W(s_list_of(a)));
      }
    | array_suffix '[' constant_expression ']' {
          typenodehl* a = new_typenodehl(D_ARRAY);
          a->payload[0] = $3.w[0];
          s_set($$, W(s_append(TLIST($1), a)));
      }
    ;

pointer_abstract_declarator
    : '*' { s_set($$, W(s_list_of(new_typenodehl(D_POINTER)))); }
    | '*' qualifier_list { s_set($$, W(s_pointer(nullptr, TLIST($2)))); }
    | '*' abstract_declarator { s_set($$, W(s_pointer(TLIST($2), nullptr))); }
    | '*' qualifier_list abstract_declarator { s_set($$, W(s_pointer(TLIST($3), TLIST($2)))); }
    ;

paren_abstract_declarator
    : '(' pointer_abstract_declarator ')' { $$ = $2; }
    | '(' paren_abstract_declarator ')' { $$ = $2; }
    | '(' suffix_declarator ')' { $$ = $2; }
    | '(' pointer_abstract_declarator ')' suffix_declarator { s_set($$, W(typehl_join(TLIST($2), TLIST($4)))); }
    ;

%%

#undef yyparse
int yyparse() {
    int result = s_cparse_run();
    return result == 0 ? 0 : 1;
}

pcodehl* hl_get_ast() { return ast; }

void hl_set_ast(pcodehl* node) { ast = node; }

int yyinitparse() {
    if (yyinitlex() != 0) return 1;
    ast = nullptr;
    enter_typedef_scope();
    return 0;
}

void yyuninitparse() {
    // A parse abandoned inside blocks leaves their scopes open; all go.
    while (lookup_typedef_scope_depth() > 0) exit_typedef_scope();
    yyuninitlex();
}
