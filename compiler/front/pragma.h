// Records of the pragma module that translation reads: the entries of an
// interrupt save list and the configuration settings of "#pragma config".
#pragma once

#include <cstdint>

#include "LanguageToolShared/device_data.h"
#include "LanguageToolShared/mgproc.h"
#include "compiler/front/interhl.h"

// One entry of an interrupt pragma's save list (word 8 of the record).
struct pragma_save_entry {
    int32_t kind;  // 0 a symbol name, 1 a section name
    char* name;
    pragma_save_entry* next;
};

// A configuration byte of the selected device with what the unit set.
struct config_byte {
    const ConfigByteData* data;
    uint8_t specified;  // bits set by "#pragma config"
    uint8_t value;      // starts as the default value
};

// One "setting = value" of a configuration pragma (word 4 of the record).
struct config_setting_node {
    config_byte* byte;
    const ConfigSettingData* setting;
    const ConfigValueData* value;
    config_setting_node* next;
};

// Record words (counted from 0) of an interrupt pragma's flags.
constexpr int PRAGMA_NOSAVE_WORD = 10;  // 12 words
constexpr int PRAGMA_SAVE_WORD = 22;    // 13 words

void s_set_save_flag(const char* name, yyvalue* record);
void s_set_nosave_flag(const char* name, yyvalue* record, int high_priority);
int s_parse_pragma_config(yyvalue* record);
config_setting_node* s_locate_setting(const char* name);
int s_locate_value(config_setting_node* node, const char* name);
int s_set_config_value(config_setting_node* node);
const ConfigByteData* get_config_bytes(DvsProc proc, int* count);
int number_of_config_bytes();
config_byte* config_bytes();

// Variable-location requests, applied by the optimiser.
char* opt_varlocate_bank(const char* name, int bank);
void opt_varlocate_section(const char* name, const char* section);
