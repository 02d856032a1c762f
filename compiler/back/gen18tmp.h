// Compiler temporaries: bytes of a per-scope temporary array (main,
// interrupt, tmpdata pragma) with a high-water mark, and the pass that turns
// the push/pop markers around calls into saves of the live bytes.
#pragma once

#include <cstdint>

#include "compiler/back/ocode.h"

struct symbol;

// Bytes a scope's array can hold: bit b of the live bitmap is byte b.
constexpr int TMP_BITMAP_WORDS = 129;
constexpr int TMP_MAX_BYTES = TMP_BITMAP_WORDS * 32;
constexpr int POPPED_TEMPS_SZ = 32;

extern symbol* s_main_tmp_sym;
extern int32_t s_main_tmp_next_off, s_main_tmp_scn_sz;
extern symbol* s_int_tmp_sym;
extern int32_t s_int_tmp_next_off, s_int_tmp_scn_sz;
extern symbol* s_pragma_tmp_sym;
extern int32_t s_pragma_tmp_next_off, s_pragma_tmp_scn_sz;
extern uint8_t s_in_int, s_in_pragmatmp;
extern int32_t s_popped_temps_index;

void tmp_enter_main();
void tmp_exit_main();
void tmp_enter_int();
void tmp_exit_int(const char* section_name);
void tmp_enter_pragmatmp();
void tmp_exit_pragmatmp(const char* section_name);
symbol* tmp_get_sym();
int32_t tmp_alloc(int32_t n);
int32_t tmp_clear();
int tmp_non_default();
ocode* tmp_save_and_restore(ocode* list);
