// The doorway from the front end into code generation.
#pragma once

struct stmt_node;

// Once per unit, when translation starts: declares the back-end symbols
// through the selector's start-up.
void genInit();
// Selects code for the unit's statement list into the code sections.
void genTranslate(stmt_node* list);
void genFree();

// The selector's entry points that the layer calls.
void gen_init();
void generate_code(stmt_node* first);
