/*
 * Reads the shell's options through popt and leaves the choice of compiler in global variables.
 * One static context links the functions: cmd_init makes it, cmd_parse_args reads it to its end
 * and cmd_free releases it. A wrong option prints its message and clears the result, but the loop
 * goes on to the options after it.
 */
#include "shell/cmdline.h"

#include <popt.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/check.h"

int mode = -1;
bool processor_specified = false;
DvsProc processor = 0;
int procedural_abstraction_count = 4;

namespace {

// Above the range of a character, so neither can equal a short option's value such as 'p'.
constexpr int kExtended = 0x100;
constexpr int kNoExtended = 0x101;

poptContext s_option_context = nullptr;

// popt returns an option's value from poptGetNextOpt only when it is not 0, so "pa" stores its
// count directly and never reaches the switch.
poptOption options_table[] = {
    {"extended", 0, POPT_ARG_NONE, nullptr, kExtended, "generate extended mode code", nullptr},
    {"no-extended", 0, POPT_ARG_NONE, nullptr, kNoExtended, "generate non-extended mode code", nullptr},
    {"pa", 0, POPT_ARG_INT | POPT_ARGFLAG_ONEDASH, &procedural_abstraction_count, 0,
     "Set procedural abstraction repeat count (default = 4)", "<repeat count>"},
    {nullptr, 'p', POPT_ARG_STRING, nullptr, 'p', "Set processor (default is generic)", "<processor>"},
    POPT_TABLEEND,
};

void conflictingModes() {
    std::printf("Cannot specify both the --extended and --no-extended command-line options\n");
}

}  // namespace

int cmd_init(int argc, char** argv) {
    s_option_context = poptGetContext(nullptr, argc, const_cast<const char**>(argv), options_table, 0);
    return s_option_context != nullptr;
}

void cmd_free() {
    if (s_option_context) poptFreeContext(s_option_context);
    // Makes a second call harmless and a later cmd_parse_args return false.
    s_option_context = nullptr;
}

char* strstrip(char* text) {
    char* start = text;
    while (*start && std::isspace(static_cast<unsigned char>(*start))) ++start;
    // The ranges may overlap, hence memmove; the extra byte carries the terminator. "  ab "
    // becomes "ab ", then the loop below cuts it to "ab".
    std::memmove(text, start, std::strlen(start) + 1);
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
    return text;
}

bool cmd_parse_args() {
    if (!s_option_context) return false;
    bool result = true;
    int processorOptions = 0;
    int rc;
    // Options the shell does not know, and their errors, belong to the compiler.
    while ((rc = poptGetNextOpt(s_option_context)) != -1) {
        if (rc <= 0) continue;
        switch (rc) {
        case kExtended:
            // Repeating the same option is accepted; after a conflict the first one's mode stays.
            if (mode == -1) {
                mode = 0;
            } else if (mode == 1) {
                conflictingModes();
                result = false;
            }
            break;
        case kNoExtended:
            if (mode == -1) {
                mode = 1;
            } else if (mode == 0) {
                conflictingModes();
                result = false;
            }
            break;
        case 'p': {
            // The string is the caller's to free; strstrip works in place, so the pointer stays
            // valid for that.
            char* value = poptGetOptArg(s_option_context);
            PLATFORM_CHECK(value != nullptr);
            strstrip(value);
            // Only the second -p prints this; by a third the result is already false.
            if (processorOptions == 1) {
                std::printf("The -p option may only be specified once\n");
                result = false;
            }
            ++processorOptions;
            DvsProc found = 0;
            if (convertDvsProcName(value, &found)) {
                processor = found;
                processor_specified = true;
            } else if (strcasecmp(value, "Q8X") != 0) {
                std::printf("Unknown processor '%s'\n", value);
                result = false;
            }
            std::free(value);
            break;
        }
        default:
            std::printf("Unhandled argument\n");
            std::fflush(stdout);
            PLATFORM_CHECK(!"Unhandled argument");
        }
    }
    std::fflush(stdout);
    return result;
}
