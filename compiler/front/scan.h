// The scanner over the preprocessed source: C tokens, the "#line" and
// "#pragma" directives, and the in-line assembly mode between "_asm" and
// "_endasm".
#pragma once

#include <cstdint>
#include <cstdio>

#include "compiler/front/interhl.h"

// The preprocessed input; the driver opens it before parsing.
extern FILE* yyin;
extern int in_asm;
extern int yylookahead;
extern struct hash_table* dependent_file_hash;

// The size of one token the scanner accepts; a longer one stops the run.
constexpr int SCAN_TOKEN_LIMIT = 16384;

int yyinitlex();
void yyuninitlex();
int yylex();
int advance();
int match(int token);
void resetlookahead();
void line_directive();
char* strstrip(char* s);

// Starts scanning a new input stream from its beginning (the first yylex
// call does this on its own); tests and repeated runs use it.
void scan_restart(FILE* input);

// Whether the text is an instruction mnemonic of the selected device's
// instruction set (the assembly mode's opcode test).
int scan_is_mnemonic(const char* text);

// Turns a "#pragma" line into a pragma record; 1 when the record is to be
// passed on as a token.
int pragma_directive(yyvalue* record);

// The scanner cannot go on (a token longer than its buffer, a failed read):
// the message goes to standard error and the run ends with exit code 2. A
// test or fuzz harness may install a hook that does not return instead.
using scan_stop_hook_t = void (*)(const char* message);
extern scan_stop_hook_t scan_stop_hook;
[[noreturn]] void scan_stop(const char* message);
