#include "compiler/front/diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/front/containers.h"
#include "compiler/front/position.h"
#include "platform/check.h"
#include "platform/outfile.h"
#include "platform/path.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

int32_t error_level = 2;
int32_t show_assert_lineno = 1;

namespace {

int32_t error_count = 0;
int32_t warning_count = 0;
int32_t message_count = 0;

hash_table* suppressed_messages_table = nullptr;

FILE* ferrptr = nullptr;
std::string efilename;
// The error file is written like every output: a temporary that replaces the
// file only when the run ends, so an interrupted run leaves none behind.
platform::OutputFile errorOutput;
// Size of the error file when it was opened: the preprocessor may already
// have written its own diagnostics there.
long efile_initial_size = 0;

const char* const severity_word[] = {"Fatal", "Error", "Warning", "Message", "Message"};

int severityOf(int number) {
    if (number < 1000) return 0;
    if (number < 2000) return 1;
    if (number < 3000) return 2;
    if (number < 4000) return 3;
    return 4;  // shown as a message, never counted
}

void countSeverity(int severity) {
    switch (severity) {
    case 0:
    case 1: ++error_count; break;
    case 2: ++warning_count; break;
    case 3: ++message_count; break;
    default: break;
    }
}

std::string currentFullPath() {
    return yyfilename.empty() ? std::string() : platform::fullPath(yyfilename);
}

// One free-text report of yyerror/yywarning/yymessage: screen line
// "<name>:<line>:<Word>: text", file line "<Word>[yy] <path> <line> : text".
void freeTextReport(const char* word, const std::string& screenName, const char* format, va_list args) {
    std::string path = currentFullPath();
    va_list copy;
    va_copy(copy, args);
    _err_output(stdout, "%s:%d:%s: ", screenName.c_str(), yylineno, word);
    vprint_error(stdout, format, args);
    print_error(stdout, "\n");
    _err_output(ferrptr, "%s[yy] %s %d : ", word, path.c_str(), yylineno);
    vprint_error(ferrptr, format, copy);
    print_error(ferrptr, "\n");
    va_end(copy);
}

void checkHook(const char* condition, const char* file, int line) {
    _assert(condition, file, static_cast<unsigned>(line));
}

}  // namespace

int error_init(const char* name) {
    efilename = name ? name : "";
    efile_initial_size = 0;
    if (!errorOutput.open(efilename)) return 1;
    ferrptr = errorOutput.stream();
    if (!ferrptr) {
        errorOutput.discard();
        return 1;
    }
    // The preprocessor's diagnostics stay at the head of the file.
    struct stat st {};
    if (::lstat(efilename.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::ifstream earlier(efilename, std::ios::binary);
        std::ostringstream text;
        text << earlier.rdbuf();
        const std::string& bytes = text.str();
        std::fwrite(bytes.data(), 1, bytes.size(), ferrptr);
        std::fflush(ferrptr);
        efile_initial_size = static_cast<long>(bytes.size());
    }
    return 0;
}

const char* error_file_problem() { return errorOutput.error().c_str(); }

bool error_uninit() {
    hash_free(suppressed_messages_table, nullptr);
    suppressed_messages_table = nullptr;
    if (!ferrptr) return true;
    ferrptr = nullptr;
    bool compilerWroteNothing = error_count == 0 && (warning_count == 0 || error_level == 1) &&
                                (message_count == 0 || error_level <= 2);
    // Diagnostics of the preprocessor stay, even when the compiler added none.
    if (compilerWroteNothing && efile_initial_size == 0) {
        errorOutput.discard();
        platform::removeFile(efilename);
        return true;
    }
    if (!errorOutput.commit()) {
        std::printf("Error: cannot write error file '%s': %s\n", efilename.c_str(), errorOutput.error().c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

int32_t get_error_count() { return error_count; }
int32_t get_warning_count() { return warning_count; }
int32_t get_message_count() { return message_count; }

void suppress_message(int32_t number) {
    if (!suppressed_messages_table) {
        suppressed_messages_table = hash_create(4, 4, 32);
        COMPILER_ASSERT(suppressed_messages_table != nullptr);
    }
    if (hash_find(suppressed_messages_table, &number)) return;
    void* entry = hash_add(suppressed_messages_table, &number);
    COMPILER_ASSERT(entry != nullptr);
}

void diagnostics_detail::post_numbered(int number, ...) {
    va_list args;
    va_start(args, number);
    try {
        vpost_error(number, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void vpost_error(int number, va_list args) {
    std::string path = currentFullPath();
    int32_t key = number;
    if (suppressed_messages_table && hash_find(suppressed_messages_table, &key)) return;
    const message_entry* entry = find_message(number);
    COMPILER_ASSERT(entry != nullptr);
    int severity = severityOf(number);
    countSeverity(severity);
    if (error_level >= severity) {
        va_list copy;
        va_copy(copy, args);
        _err_output(stdout, "%s:%ld:%s [%ld] ", path.c_str(), static_cast<long>(yylineno), severity_word[severity],
                    static_cast<long>(number));
        _err_output(ferrptr, "%s[%d] %s %d : ", severity_word[severity], number, path.c_str(), yylineno);
        vprint_error(stdout, entry->text, args);
        vprint_error(ferrptr, entry->text, copy);
        va_end(copy);
        print_error(stdout, "\n");
        print_error(ferrptr, "\n");
    }
    if (severity == 0 || error_count >= maxerror) throw compile_abort{};
}

void yyerror(const char* format, ...) {
    if (std::strcmp(format, "syntax error") == 0) {
        post_error(1100);
        return;
    }
    ++error_count;
    if (error_level > 0) {
        va_list args;
        va_start(args, format);
        freeTextReport("Error", currentFullPath(), format, args);
        va_end(args);
    }
}

void yywarning(const char* format, ...) {
    if (error_level < 2) return;
    ++warning_count;
    va_list args;
    va_start(args, format);
    freeTextReport("Warning", currentFullPath(), format, args);
    va_end(args);
}

void yymessage(const char* format, ...) {
    if (error_level < 3) return;
    ++message_count;
    va_list args;
    va_start(args, format);
    freeTextReport("Message", yyfilename, format, args);
    va_end(args);
}

void show_message_list() {
    for (const message_entry& entry : message_table)
        if (entry.number >= 500) std::printf("%d: %s\n", entry.number, entry.text);
    std::fflush(stdout);
}

void show_message_help(int number) {
    if (number == 0) {
        for (const message_entry& entry : message_table)
            if (entry.number >= 500) std::printf("%d: %s\n%s\n\n", entry.number, entry.text, entry.help);
    } else if (const message_entry* entry = find_message(number)) {
        std::printf("%d: %s\n%s\n", entry->number, entry->text, entry->help);
    }
    std::fflush(stdout);
}

void _assert(const char*, const char*, unsigned) {
    std::fflush(stdout);
    if (show_assert_lineno)
        std::fprintf(stderr, "Internal compiler error processing %s: %lu\n", yyfilename.c_str(),
                     static_cast<unsigned long>(yylineno));
    else
        std::fprintf(stderr, "Internal compiler error\n");
    std::abort();
}

void install_compiler_check_hook() {
    platform::setCheckHook(checkHook);
}

void vprint_error(FILE* stream, const char* format, va_list args) {
    if (!stream) return;
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}

void _err_output(FILE* stream, const char* format, ...) {
    if (!stream) return;
    va_list args;
    va_start(args, format);
    vprint_error(stream, format, args);
    va_end(args);
}

void print_error(FILE* stream, const char* text) {
    if (!stream) return;
    std::fputs(text, stream);
    std::fflush(stream);
}

void diagnostics_reset() {
    errorOutput.discard();
    ferrptr = nullptr;
    efilename.clear();
    efile_initial_size = 0;
    hash_free(suppressed_messages_table, nullptr);
    suppressed_messages_table = nullptr;
    error_count = warning_count = message_count = 0;
    error_level = 2;
    show_assert_lineno = 1;
}
