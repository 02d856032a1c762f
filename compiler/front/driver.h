// The compiler driver: command-line settings, the device of the compilation,
// the derived file names and the run of one compilation.
#pragma once

#include <cstdint>
#include <string>

#include "LanguageToolShared/mgproc.h"
#include "compiler/front/containers.h"

// Settings written by the option parser (values at start in brackets).
extern DvsProc processor;                          // [default device of the build]
extern int32_t generic_processor_flag;             // [1] no particular device
extern int32_t processor_specified_on_cmdline;     // [0]
extern int32_t show_pragma_config_help;            // [0] --help-config
extern int32_t dump_version_only;                  // [0] -v
extern int32_t preprocess_only;                    // [0] -E
extern int32_t verbose;                            // [0] -verbose
extern int32_t dump_preprocessor_cmd_line;         // [0] -tp
extern int32_t memory_model;                       // [0] 0 small, 3 large
extern int32_t stack_multi_bank_flag;              // [0] -ls, -bs
extern int32_t lfsr_valid;                         // set from the device by the driver
extern int32_t plain_char_signed_flag;             // [1] -k clears it
extern int32_t global_optimize_flag;               // [1]
extern int32_t procedural_abstraction_count;       // [4] -pa
extern int32_t suppress_integer_promotion_flag;    // [1]
extern int32_t merge_duplicate_strings_flag;       // [1]
extern int32_t do_banking_optimizations;           // [1]
extern int32_t do_unreachable_code_removal;        // [1]
extern int32_t do_code_straightening;              // [1]
extern int32_t do_tail_merging;                    // [1]
extern int32_t do_branch_optimizations;            // [1]
extern int32_t do_dead_code_removal;               // [1]
extern int32_t do_procedural_abstraction;          // [1]
extern int32_t do_copy_propagation;                // [1]
extern int32_t do_redundant_store_elimination;     // [1]
extern int32_t do_wreg_tracking;                   // [1]
extern int32_t debug_trans_flag;                   // [0] -l
extern int32_t debug_code_gen_flag;                // [0] -x
extern int32_t emit_assembly_flag;                 // [0] -s
extern int32_t dump_procedural_abstraction;        // [0] -topa
extern int32_t dump_assembly_level_basic_blocks;   // [0] -tob
// Storage class of a local declared without one (non-extended build: -sca,
// -scs, -sco, -Ol); auto [103] in both builds.
extern int32_t default_local_storage_class;

constexpr int MAX_NUMBER_OF_INCLUDES = 128;
constexpr int MAX_NUMBER_OF_DEFINES = 128;

// Elements: char* to a heap string, the full path of each file a "#line"
// directive named (filled by the scanner, read by the object writer).
extern list* dependent_file_list;
void s_free_object(void* element);

void SetProcessor(DvsProc proc);
DvsProc GetProcessor();
const char* getObjectFileName();
const char* getSourceFilePath();
// The text after the last '/' of a path, or the whole path.
const char* pathfile(const char* path);

void signon();
void signoff();

// Option parsing over the popt option table.
int cmd_init(int argc, char** argv);
void cmd_show_help();
// 1 go on, 0 an option was refused, -1 a help text was printed.
int cmd_parse_args();
void cmd_free();

// Checks the device and derives the file names; returns 0 to go on, or the
// exit code that ends the run (its message already printed).
int _initialize_compiler(const char* source, const char* error_name, const char* object_name, DvsProc proc);
bool _uninitialize_compiler();  // false when the error file could not be written

// The whole compiler program; returns the exit code.
int driver_main(int argc, char** argv);
// What the program does once the preprocessor has written `path`: the
// phases, the error file and the object named by _initialize_compiler
// (removed first, written only when no error was counted). Returns the
// exit code.
int compile_preprocessed(const char* path);

// Option results the driver needs besides the settings above.
extern const char* _source_file_name;
extern const char* _object_file_name;
extern const char* _error_file_name;
