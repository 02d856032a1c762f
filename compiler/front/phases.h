// The phases the driver runs after preprocessing, as their own subsystems
// declare them.
#pragma once

#include <cstdint>

struct pcodehl;    // syntax-tree node
struct stmt_node;  // statement list element

// Scanner and C parser.
int yyinitparse();
void yyuninitparse();
int yyparse();
pcodehl* hl_get_ast();
void hl_free_ast(pcodehl* node);
// Once no tree is left, gives the nodes' memory back to the system.
void hl_release_nodes();

// Translation and the statement list.
void set_default_rom_range(int32_t range);
// The range of data declared without near or far, by location (RAM_LOC or
// ROM_LOC). Only the non-extended build's options change the RAM range.
void set_default_range(int32_t location, int32_t range);
int32_t trnGetDefaultRange(int32_t location);
stmt_node* trnTranslateAST(pcodehl* tree);
// The most entries the translation grammar's stack grows to; a unit that
// needs more is refused with the grammar's overflow report. Only tests
// lower it, to reach the limit with a small unit.
extern long trn_grammar_max_depth;
void stmtFreeList(stmt_node* list);

// Device configuration settings.
void pragma_config_initialize();
void pragma_config_help();
void pragma_config_generate_info();

// Code generation, optimiser and object writer.
void genInit();
void genTranslate(stmt_node* list);
void optimize_assembly();
void emit_write_object_file(const char* name);
void genFree();
