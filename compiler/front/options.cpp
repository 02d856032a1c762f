// The compiler's command line: the popt option table and the option loop.
#include <popt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "compiler/front/diagnostics.h"
#include "compiler/front/driver.h"
#include "compiler/front/mode.h"
#include "compiler/front/phases.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/type.h"
#include "compiler/front/textutil.h"

DvsProc processor = compiler_extended_mode ? DVSPROC_DEFAULT_EXTENDED : DVSPROC_DEFAULT_TRADITIONAL;
int32_t generic_processor_flag = 1;
int32_t processor_specified_on_cmdline = 0;
int32_t show_pragma_config_help = 0;
int32_t dump_version_only = 0;
int32_t preprocess_only = 0;
int32_t verbose = 0;
int32_t dump_preprocessor_cmd_line = 0;
int32_t memory_model = 0;
int32_t stack_multi_bank_flag = 0;
int32_t lfsr_valid = 0;
int32_t plain_char_signed_flag = 1;
int32_t global_optimize_flag = 1;
int32_t procedural_abstraction_count = 4;
int32_t suppress_integer_promotion_flag = 1;
int32_t merge_duplicate_strings_flag = 1;
int32_t do_banking_optimizations = 1;
int32_t do_unreachable_code_removal = 1;
int32_t do_code_straightening = 1;
int32_t do_tail_merging = 1;
int32_t do_branch_optimizations = 1;
int32_t do_dead_code_removal = 1;
int32_t do_procedural_abstraction = 1;
int32_t do_copy_propagation = 1;
int32_t do_redundant_store_elimination = 1;
int32_t do_wreg_tracking = 1;
int32_t debug_trans_flag = 0;
int32_t debug_code_gen_flag = 0;
int32_t emit_assembly_flag = 0;
int32_t dump_procedural_abstraction = 0;
int32_t dump_assembly_level_basic_blocks = 0;
int32_t default_local_storage_class = AUTO;

const char* _source_file_name = nullptr;
const char* _object_file_name = nullptr;
const char* _error_file_name = nullptr;

// Read by the preprocessor command (driver.cpp).
std::vector<std::string> includes;
std::vector<std::string> command_line_defines;
char* suppress_message_option = nullptr;

namespace {

poptContext s_option_context = nullptr;

// Copies of option values that outlive popt's own.
std::string s_source_copy, s_object_copy, s_error_copy;

// The values popt returns for the rows the loop acts on. The numbers of the
// rows whose meaning differs between the builds are kept apart so that one
// loop serves both tables.
enum : int {
    OPT_HELP = 1,
    OPT_INCLUDE,
    OPT_FO,
    OPT_FE,
    OPT_D,
    OPT_NW,
    OPT_VERBOSE,
    OPT_MSG_LIST,
    OPT_MSG_ALL,
    OPT_MSG,
    OPT_CONFIG,
    OPT_VERSION,
    OPT_E,
    OPT_TOB,
    OPT_TP,
    OPT_OL,  // -Ol, -Ol+, -Ol- of the extended build
    OPT_OA,  // -Oa, -Oa+, -Oa- of the extended build
    OPT_P = 112,
    OPT_MS = 256,
    OPT_ML = 257,
    OPT_SCO = 258,
    OPT_SCS = 259,  // also -Ol and -Ol+ of the non-extended build
    OPT_OL_MINUS = 260,
    OPT_OA_PLUS = 261,  // also -Oa
    OPT_OA_MINUS = 262,
    OPT_SCA = 275,
    OPT_ON0 = 276,
    OPT_ON1 = 277,
    OPT_ON2 = 278,
    OPT_EXTENDED = 279,
    OPT_NO_EXTENDED = 280,
};

constexpr unsigned ONE = POPT_ARGFLAG_ONEDASH;
constexpr unsigned HIDE = POPT_ARGFLAG_DOC_HIDDEN;

// A row that stores a fixed value into a setting; popt handles it alone.
#define SET(name, var, value, descr) \
    {name, 0, POPT_ARG_VAL | ONE, &var, value, descr, nullptr}
#define SET_HIDDEN(name, var, value) \
    {name, 0, POPT_ARG_VAL | ONE | HIDE, &var, value, nullptr, nullptr}
#define ACT(name, code, descr) \
    {name, 0, POPT_ARG_NONE | ONE, nullptr, code, descr, nullptr}
#define ACT_HIDDEN(name, code) \
    {name, 0, POPT_ARG_NONE | ONE | HIDE, nullptr, code, nullptr, nullptr}

poptOption extended_options[] = {
    {"help", '?', POPT_ARG_NONE, nullptr, OPT_HELP, "Show this help text", nullptr},
    {"I", 0, POPT_ARG_STRING | ONE, nullptr, OPT_INCLUDE, "Add a directory to the include search path", "<path>"},
    {"extended", 0, POPT_ARG_NONE, nullptr, OPT_EXTENDED, "Generate extended mode code", nullptr},
    {"no-extended", 0, POPT_ARG_NONE | HIDE, nullptr, OPT_NO_EXTENDED, nullptr, nullptr},
    {"fo", 0, POPT_ARG_STRING | ONE, nullptr, OPT_FO, "Set the object file name", "<filename>"},
    {"fe", 0, POPT_ARG_STRING | ONE, nullptr, OPT_FE, "Set the error file name", "<filename>"},
    SET("k", plain_char_signed_flag, 0, "Make plain char unsigned"),
    SET("ls", stack_multi_bank_flag, 1, "Large stack (can span multiple banks)"),
    ACT("ms", OPT_MS, "Small memory model (default)"),
    ACT("ml", OPT_ML, "Large memory model"),
    {"O+", 'O', POPT_ARG_VAL | ONE, &global_optimize_flag, 1, "Enable all optimizations (default)", nullptr},
    SET("O-", global_optimize_flag, 0, "Disable all optimizations"),
    SET("Oi+", suppress_integer_promotion_flag, 0, "Enable integer promotion"),
    SET("Oi-", suppress_integer_promotion_flag, 1, "Disable integer promotion (default)"),
    SET("Om+", merge_duplicate_strings_flag, 1, "Enable merging of identical strings (default)"),
    SET("Om-", merge_duplicate_strings_flag, 0, "Disable merging of identical strings"),
    SET("On+", do_banking_optimizations, 1, "Enable banking optimization (default)"),
    SET("On-", do_banking_optimizations, 0, "Disable banking optimization"),
    SET("Ou+", do_unreachable_code_removal, 1, "Enable unreachable code removal (default)"),
    SET("Ou-", do_unreachable_code_removal, 0, "Disable unreachable code removal"),
    SET("Os+", do_code_straightening, 1, "Enable code straightening (default)"),
    SET("Os-", do_code_straightening, 0, "Disable code straightening"),
    SET("Ot+", do_tail_merging, 1, "Enable tail merging (default)"),
    SET("Ot-", do_tail_merging, 0, "Disable tail merging"),
    SET("Ob+", do_branch_optimizations, 1, "Enable branch optimizations (default)"),
    SET("Ob-", do_branch_optimizations, 0, "Disable branch optimizations"),
    ACT_HIDDEN("sca", OPT_SCA),
    ACT_HIDDEN("scs", OPT_SCS),
    ACT_HIDDEN("sco", OPT_SCO),
    SET("Od+", do_dead_code_removal, 1, "Enable dead code removal (default)"),
    SET("Od-", do_dead_code_removal, 0, "Disable dead code removal"),
    SET("Opa+", do_procedural_abstraction, 1, "Enable procedural abstraction (default)"),
    SET("Opa-", do_procedural_abstraction, 0, "Disable procedural abstraction"),
    {"pa", 0, POPT_ARG_INT | ONE, &procedural_abstraction_count, 0,
     "Set procedural abstraction repeat count (default = 4)", "<repeat count>"},
    SET("Op+", do_copy_propagation, 1, "Enable copy propagation (default)"),
    SET("Op-", do_copy_propagation, 0, "Disable copy propagation"),
    SET("Or+", do_redundant_store_elimination, 1, "Enable redundant store elimination (default)"),
    SET("Or-", do_redundant_store_elimination, 0, "Disable redundant store elimination"),
    ACT_HIDDEN("Oa+", OPT_OA),
    ACT_HIDDEN("Oa-", OPT_OA),
    SET("Ow+", do_wreg_tracking, 1, "Enable WREG tracking (default)"),
    SET("Ow-", do_wreg_tracking, 0, "Disable WREG tracking"),
    {"p", 0, POPT_ARG_STRING | ONE, nullptr, OPT_P, "Set processor (default is generic)", "<processor>"},
    {"D", 0, POPT_ARG_STRING | ONE, nullptr, OPT_D, "  Define a macro", "<macro>[=text]"},
    {"w", 0, POPT_ARG_INT | ONE | POPT_ARGFLAG_SHOW_DEFAULT, &error_level, 0, "Set warning level", "{ 1 | 2 | 3 }"},
    {"nw", 0, POPT_ARG_STRING | ONE, nullptr, OPT_NW, "Suppress a message", "<n>"},
    ACT("verbose", OPT_VERBOSE, "Verbose output"),
    {"help-message-list", 0, POPT_ARG_NONE, nullptr, OPT_MSG_LIST, "List every diagnostic message", nullptr},
    {"help-message-all", 0, POPT_ARG_NONE, nullptr, OPT_MSG_ALL, "Show the help of every diagnostic message",
     nullptr},
    {"help-message", 0, POPT_ARG_STRING, nullptr, OPT_MSG, "Show the help of one diagnostic message", "<n>"},
    {"help-config", 0, POPT_ARG_NONE, nullptr, OPT_CONFIG,
     "Show the configuration settings of the processor given with -p", nullptr},
    ACT("v", OPT_VERSION, "Show the version and exit"),
    SET_HIDDEN("l", debug_trans_flag, 1),
    SET_HIDDEN("bs", stack_multi_bank_flag, 1),
    SET_HIDDEN("lfsr", lfsr_valid, 1),
    SET_HIDDEN("x", debug_code_gen_flag, 1),
    SET_HIDDEN("s", emit_assembly_flag, 1),
    SET_HIDDEN("Oi", suppress_integer_promotion_flag, 0),
    SET_HIDDEN("Om", merge_duplicate_strings_flag, 1),
    SET_HIDDEN("On", do_banking_optimizations, 1),
    ACT_HIDDEN("On0", OPT_ON0),
    ACT_HIDDEN("On1", OPT_ON1),
    ACT_HIDDEN("On2", OPT_ON2),
    SET_HIDDEN("Ou", do_unreachable_code_removal, 1),
    SET_HIDDEN("Os", do_code_straightening, 1),
    SET_HIDDEN("Ot", do_tail_merging, 1),
    SET_HIDDEN("Ob", do_branch_optimizations, 1),
    ACT_HIDDEN("Ol", OPT_OL),
    ACT_HIDDEN("Ol+", OPT_OL),
    ACT_HIDDEN("Ol-", OPT_OL),
    SET_HIDDEN("Od", do_dead_code_removal, 1),
    SET_HIDDEN("Opa", do_procedural_abstraction, 1),
    SET_HIDDEN("topa", dump_procedural_abstraction, 1),
    SET_HIDDEN("Op", do_copy_propagation, 1),
    SET_HIDDEN("Or", do_redundant_store_elimination, 1),
    ACT_HIDDEN("Oa", OPT_OA),
    SET_HIDDEN("Ow", do_wreg_tracking, 1),
    ACT_HIDDEN("E", OPT_E),
    ACT_HIDDEN("tob", OPT_TOB),
    ACT_HIDDEN("tp", OPT_TP),
    ACT_HIDDEN("h", OPT_HELP),
    POPT_TABLEEND,
};

static_assert(sizeof(extended_options) / sizeof(extended_options[0]) == 82, "81 option rows and the end row");

// The non-extended build: the mode switches stand after -p, the storage-class
// and access-RAM switches are shown, and -Ol/-Ol+ share the code of -scs.
poptOption traditional_options[] = {
    {"help", '?', POPT_ARG_NONE, nullptr, OPT_HELP, "Show this help text", nullptr},
    {"I", 0, POPT_ARG_STRING | ONE, nullptr, OPT_INCLUDE, "Add a directory to the include search path", "<path>"},
    {"fo", 0, POPT_ARG_STRING | ONE, nullptr, OPT_FO, "Set the object file name", "<filename>"},
    {"fe", 0, POPT_ARG_STRING | ONE, nullptr, OPT_FE, "Set the error file name", "<filename>"},
    SET("k", plain_char_signed_flag, 0, "Make plain char unsigned"),
    SET("ls", stack_multi_bank_flag, 1, "Large stack (can span multiple banks)"),
    ACT("ms", OPT_MS, "Small memory model (default)"),
    ACT("ml", OPT_ML, "Large memory model"),
    {"O+", 'O', POPT_ARG_VAL | ONE, &global_optimize_flag, 1, "Enable all optimizations (default)", nullptr},
    SET("O-", global_optimize_flag, 0, "Disable all optimizations"),
    SET("Oi+", suppress_integer_promotion_flag, 0, "Enable integer promotion"),
    SET("Oi-", suppress_integer_promotion_flag, 1, "Disable integer promotion (default)"),
    SET("Om+", merge_duplicate_strings_flag, 1, "Enable merging of identical strings (default)"),
    SET("Om-", merge_duplicate_strings_flag, 0, "Disable merging of identical strings"),
    SET("On+", do_banking_optimizations, 1, "Enable banking optimization (default)"),
    SET("On-", do_banking_optimizations, 0, "Disable banking optimization"),
    SET("Ou+", do_unreachable_code_removal, 1, "Enable unreachable code removal (default)"),
    SET("Ou-", do_unreachable_code_removal, 0, "Disable unreachable code removal"),
    SET("Os+", do_code_straightening, 1, "Enable code straightening (default)"),
    SET("Os-", do_code_straightening, 0, "Disable code straightening"),
    SET("Ot+", do_tail_merging, 1, "Enable tail merging (default)"),
    SET("Ot-", do_tail_merging, 0, "Disable tail merging"),
    SET("Ob+", do_branch_optimizations, 1, "Enable branch optimizations (default)"),
    SET("Ob-", do_branch_optimizations, 0, "Disable branch optimizations"),
    ACT("sca", OPT_SCA, "Enable default auto locals (default)"),
    ACT("scs", OPT_SCS, "Enable default static locals"),
    ACT("sco", OPT_SCO, "Enable default overlay locals (statically allocate activation records)"),
    SET("Od+", do_dead_code_removal, 1, "Enable dead code removal (default)"),
    SET("Od-", do_dead_code_removal, 0, "Disable dead code removal"),
    SET("Opa+", do_procedural_abstraction, 1, "Enable procedural abstraction (default)"),
    SET("Opa-", do_procedural_abstraction, 0, "Disable procedural abstraction"),
    {"pa", 0, POPT_ARG_INT | ONE, &procedural_abstraction_count, 0,
     "Set procedural abstraction repeat count (default = 4)", "<repeat count>"},
    SET("Op+", do_copy_propagation, 1, "Enable copy propagation (default)"),
    SET("Op-", do_copy_propagation, 0, "Disable copy propagation"),
    SET("Or+", do_redundant_store_elimination, 1, "Enable redundant store elimination (default)"),
    SET("Or-", do_redundant_store_elimination, 0, "Disable redundant store elimination"),
    ACT("Oa+", OPT_OA_PLUS, "Enable default data in access memory"),
    ACT("Oa-", OPT_OA_MINUS, "Disable default data in access memory (default)"),
    SET("Ow+", do_wreg_tracking, 1, "Enable WREG tracking (default)"),
    SET("Ow-", do_wreg_tracking, 0, "Disable WREG tracking"),
    {"p", 0, POPT_ARG_STRING | ONE, nullptr, OPT_P, "Set processor (default is generic)", "<processor>"},
    {"extended", 0, POPT_ARG_NONE, nullptr, OPT_EXTENDED, "generate extended mode code", nullptr},
    {"no-extended", 0, POPT_ARG_NONE, nullptr, OPT_NO_EXTENDED, "generate non-extended mode code", nullptr},
    {"D", 0, POPT_ARG_STRING | ONE, nullptr, OPT_D, "  Define a macro", "<macro>[=text]"},
    {"w", 0, POPT_ARG_INT | ONE | POPT_ARGFLAG_SHOW_DEFAULT, &error_level, 0, "Set warning level", "{ 1 | 2 | 3 }"},
    {"nw", 0, POPT_ARG_STRING | ONE, nullptr, OPT_NW, "Suppress a message", "<n>"},
    ACT("verbose", OPT_VERBOSE, "Verbose output"),
    {"help-message-list", 0, POPT_ARG_NONE, nullptr, OPT_MSG_LIST, "List every diagnostic message", nullptr},
    {"help-message-all", 0, POPT_ARG_NONE, nullptr, OPT_MSG_ALL, "Show the help of every diagnostic message",
     nullptr},
    {"help-message", 0, POPT_ARG_STRING, nullptr, OPT_MSG, "Show the help of one diagnostic message", "<n>"},
    {"help-config", 0, POPT_ARG_NONE, nullptr, OPT_CONFIG,
     "Show the configuration settings of the processor given with -p", nullptr},
    ACT("v", OPT_VERSION, "Show the version and exit"),
    SET_HIDDEN("l", debug_trans_flag, 1),
    SET_HIDDEN("bs", stack_multi_bank_flag, 1),
    SET_HIDDEN("lfsr", lfsr_valid, 1),
    SET_HIDDEN("x", debug_code_gen_flag, 1),
    SET_HIDDEN("s", emit_assembly_flag, 1),
    SET_HIDDEN("Oi", suppress_integer_promotion_flag, 0),
    SET_HIDDEN("Om", merge_duplicate_strings_flag, 1),
    SET_HIDDEN("On", do_banking_optimizations, 1),
    ACT_HIDDEN("On0", OPT_ON0),
    ACT_HIDDEN("On1", OPT_ON1),
    ACT_HIDDEN("On2", OPT_ON2),
    SET_HIDDEN("Ou", do_unreachable_code_removal, 1),
    SET_HIDDEN("Os", do_code_straightening, 1),
    SET_HIDDEN("Ot", do_tail_merging, 1),
    SET_HIDDEN("Ob", do_branch_optimizations, 1),
    ACT_HIDDEN("Ol", OPT_SCS),
    ACT_HIDDEN("Ol+", OPT_SCS),
    ACT_HIDDEN("Ol-", OPT_OL_MINUS),
    SET_HIDDEN("Od", do_dead_code_removal, 1),
    SET_HIDDEN("Opa", do_procedural_abstraction, 1),
    SET_HIDDEN("topa", dump_procedural_abstraction, 1),
    SET_HIDDEN("Op", do_copy_propagation, 1),
    SET_HIDDEN("Or", do_redundant_store_elimination, 1),
    ACT_HIDDEN("Oa", OPT_OA_PLUS),
    SET_HIDDEN("Ow", do_wreg_tracking, 1),
    ACT_HIDDEN("E", OPT_E),
    ACT_HIDDEN("tob", OPT_TOB),
    ACT_HIDDEN("tp", OPT_TP),
    ACT_HIDDEN("h", OPT_HELP),
    POPT_TABLEEND,
};

static_assert(sizeof(traditional_options) / sizeof(traditional_options[0]) == 82, "81 option rows and the end row");

poptOption* const options_table = compiler_extended_mode ? extended_options : traditional_options;

enum Outcome { REFUSED = 0, GO_ON = 1, HELP_PRINTED = -1 };

// "<word>:  <text>\n", the form of every option error line.
void optionError(const char* word, const char* text) {
    std::printf("%s:  %s\n", word, text);
}

const char* currentWord() {
    return poptBadOption(s_option_context, POPT_BADOPTION_NOALIAS);
}

// A whole number in decimal, octal or hexadecimal; false when any of the
// text is left over.
bool wholeNumber(const char* text, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 0);
    return errno == 0 && *end == '\0';
}

// Keeps a copy of an option value that popt may free with its context.
std::string takeArg() {
    char* arg = poptGetOptArg(s_option_context);
    std::string value = arg ? arg : "";
    std::free(arg);
    return value;
}

// Strips blanks around a device name in place.
std::string stripped(std::string text) {
    size_t b = text.find_first_not_of(" \t\n\v\f\r");
    if (b == std::string::npos) return "";
    size_t e = text.find_last_not_of(" \t\n\v\f\r");
    return text.substr(b, e - b + 1);
}

int processorOption(const std::string& value) {
    std::string name = stripped(value);
    processor_specified_on_cmdline = 1;
    DvsProc found = 0;
    if (convertDvsProcName(name.c_str(), &found)) {
        processor = found;
        generic_processor_flag = 0;
        if (compiler_extended_mode && !supports_extended_mode(found)) {
            std::printf("Fatal [104] a non-extended mode device cannot be specifed to the extended mode compiler\n");
            return REFUSED;
        }
        return GO_ON;
    }
    if (strcasecmp(name.c_str(), "Q8X") == 0) return GO_ON;
    std::printf("Unknown processor '%s'\n", name.c_str());
    generic_processor_flag = 0;
    return REFUSED;
}

// -sca, -scs and -sco (and -Ol, -Ol+) in command-line order: overlay, once
// chosen, stays; static and auto meeting keep static. Each conflict is one
// warning line.
void local_storage_class_option(int32_t wanted) {
    int32_t& current = default_local_storage_class;
    COMPILER_ASSERT(current >= STATIC && current <= AUTO);
    const char* kept = nullptr;
    const char* other = nullptr;
    if (current == AUTO) {
        current = wanted;
    } else if (current == STATIC) {
        if (wanted == AUTO) kept = "static", other = "auto";
        if (wanted == OVERLAY) current = OVERLAY, kept = "overlay", other = "static";
    } else if (wanted != OVERLAY) {
        kept = "overlay";
        other = wanted == AUTO ? "auto" : "static";
    }
    if (kept == nullptr) return;
    // The pair is always named static before overlay, and either before auto.
    const char* first = std::strcmp(other, "static") == 0 ? other : kept;
    const char* second = first == other ? kept : other;
    std::printf("Warning: conflicting local storage classes of '%s' and '%s' specified; will use '%s'\n", first,
                second, kept);
}

void suppressOption(const std::string& value) {
    long number = 0;
    if (!wholeNumber(value.c_str(), number)) {
        optionError(currentWord(), poptStrerror(POPT_ERROR_BADNUMBER));
        return;
    }
    if (number < 1200) {
        optionError(currentWord(), "error messages cannot be suppressed\n");
        return;
    }
    char word[64];
    std::snprintf(word, sizeof word, "--suppress-message=%ld ", number);
    suppress_message_option = strcatdyn(suppress_message_option, word);
    suppress_message(static_cast<int32_t>(number));
}

}  // namespace

int cmd_init(int argc, char** argv) {
    s_option_context = poptGetContext(nullptr, argc, const_cast<const char**>(argv), options_table, 0);
    if (!s_option_context) return 0;
    poptSetOtherOptionHelp(s_option_context, "[options] file [options]");
    return 1;
}

void cmd_show_help() {
    if (!s_option_context) return;
    std::printf("%s: compiles one C source file for the Q8X family into an object file.\n",
                compiler_extended_mode ? "penwick-extended" : "penwick-traditional");
    poptPrintHelp(s_option_context, stdout, 0);
    std::fflush(stdout);
}

void cmd_free() {
    includes.clear();
    command_line_defines.clear();
    std::free(suppress_message_option);
    suppress_message_option = nullptr;
    if (s_option_context) poptFreeContext(s_option_context);
    s_option_context = nullptr;
}

int cmd_parse_args() {
    if (!s_option_context) return REFUSED;
    int outcome = GO_ON;
    int rc;
    while ((rc = poptGetNextOpt(s_option_context)) > 0) {
        switch (rc) {
        case OPT_HELP:
            cmd_show_help();
            outcome = HELP_PRINTED;
            break;
        case OPT_INCLUDE: {
            std::string path = takeArg();
            if (includes.size() >= MAX_NUMBER_OF_INCLUDES) {
                optionError(currentWord(), "more than 128 include directories");
                outcome = REFUSED;
            } else {
                includes.push_back(path);
            }
            break;
        }
        case OPT_D: {
            std::string text = takeArg();
            if (command_line_defines.size() >= MAX_NUMBER_OF_DEFINES) {
                optionError(currentWord(), "more than 128 macro definitions");
                outcome = REFUSED;
            } else {
                command_line_defines.push_back(text);
            }
            break;
        }
        case OPT_FO:
            s_object_copy = takeArg();
            _object_file_name = s_object_copy.c_str();
            break;
        case OPT_FE:
            s_error_copy = takeArg();
            _error_file_name = s_error_copy.c_str();
            break;
        case OPT_P:
            if (processorOption(takeArg()) == REFUSED) outcome = REFUSED;
            break;
        case OPT_MS:
            set_default_range(ROM_LOC, NEAR_RANGE);
            memory_model = 0;
            break;
        case OPT_ML:
            set_default_range(ROM_LOC, FAR_RANGE);
            memory_model = 3;
            break;
        case OPT_NW:
            suppressOption(takeArg());
            break;
        case OPT_VERBOSE: verbose = 1; break;
        case OPT_MSG_LIST:
            show_message_list();
            outcome = HELP_PRINTED;
            break;
        case OPT_MSG_ALL:
            show_message_help(0);
            outcome = HELP_PRINTED;
            break;
        case OPT_MSG: {
            std::string value = takeArg();
            long number = 0;
            if (wholeNumber(value.c_str(), number)) {
                show_message_help(static_cast<int>(number));
                outcome = HELP_PRINTED;
            } else {
                optionError(currentWord(), poptStrerror(POPT_ERROR_BADNUMBER));
                outcome = REFUSED;
            }
            break;
        }
        case OPT_CONFIG: show_pragma_config_help = 1; break;
        case OPT_VERSION: dump_version_only = 1; break;
        case OPT_E: preprocess_only = 1; break;
        case OPT_TP: dump_preprocessor_cmd_line = 1; break;
        case OPT_TOB: dump_assembly_level_basic_blocks = 1; break;
        case OPT_EXTENDED:
            if (!compiler_extended_mode) {
                std::printf("Fatal [103] --extended cannot be specified to the non-extended mode compiler\n");
                outcome = REFUSED;
            }
            break;
        case OPT_NO_EXTENDED:
            if (compiler_extended_mode) {
                std::printf("Fatal [102] --no-extended cannot be specified to the extended mode compiler\n");
                outcome = REFUSED;
            }
            break;
        // The storage-class and access-RAM switches mean nothing in extended mode.
        case OPT_SCO:
            if (compiler_extended_mode)
                std::printf("Warning [2025] default overlay locals is unsupported in extended mode, -sco ignored\n");
            else
                local_storage_class_option(OVERLAY);
            break;
        case OPT_SCS:
            if (compiler_extended_mode)
                std::printf("Warning [2026] default static locals is unsupported in extended mode, -scs ignored\n");
            else
                local_storage_class_option(STATIC);
            break;
        case OPT_SCA:
            if (compiler_extended_mode)
                std::printf("Warning [2027] default auto locals is redundant in extended mode, -sca ignored\n");
            else
                local_storage_class_option(AUTO);
            break;
        case OPT_OL_MINUS:
            // Only the non-extended table has this row: static becomes auto again.
            COMPILER_ASSERT(default_local_storage_class >= STATIC && default_local_storage_class <= AUTO);
            if (default_local_storage_class == STATIC) default_local_storage_class = AUTO;
            break;
        case OPT_OL:
            std::printf("Warning [2028] default static locals is unsupported in extended mode, -Ol ignored\n");
            break;
        case OPT_OA:
            std::printf("Warning [2029] default access RAM is unsupported in extended mode, -Oa ignored\n");
            break;
        case OPT_OA_PLUS: set_default_range(RAM_LOC, NEAR_RANGE); break;
        case OPT_OA_MINUS: set_default_range(RAM_LOC, FAR_RANGE); break;
        case OPT_ON0:
            optionError("-On0", "Option has been deprecated.  Please use -On-.");
            do_banking_optimizations = 0;
            break;
        case OPT_ON1:
        case OPT_ON2:
            optionError(rc == OPT_ON1 ? "-On1" : "-On2", "Option has been deprecated.  Please use -On+.");
            do_banking_optimizations = 1;
            break;
        default: COMPILER_ASSERT(!"unhandled option row");
        }
    }
    if (rc < -1) {
        optionError(currentWord(), poptStrerror(rc));
        outcome = REFUSED;
    } else {
        if (error_level < 1 || error_level > 3) {
            std::printf("Warning level must be 1, 2, or 3\n");
            outcome = REFUSED;
        } else if (procedural_abstraction_count < 0) {
            std::printf("Procedural abstraction repeat count must be greater than 0\n");
            outcome = REFUSED;
        } else if (procedural_abstraction_count == 0) {
            std::printf("-pa=0 specified; disabling procedural abstraction\n");
        }
        if (const char* source = poptGetArg(s_option_context)) {
            s_source_copy = source;
            _source_file_name = s_source_copy.c_str();
        }
    }
    std::fflush(stdout);
    return outcome;
}
