// Numbered diagnostics, the parsers' free-text reports, the message-table
// help outputs and the internal-error stop.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "compiler/front/message_format.h"

struct message_entry {
    int32_t number;
    const char* text;  // printf format
    const char* help;  // one paragraph
};

constexpr int MESSAGE_TABLE_SZ = 212;
extern const message_entry message_table[MESSAGE_TABLE_SZ];

// The first entry with that number, or null.
const message_entry* find_message(int number);

// Warning level of -w: a diagnostic shows when error_level is at least its
// severity index (0 fatal, 1 error, 2 warning, 3 message).
extern int32_t error_level;
// Whether internal errors name the source position; cleared before the
// optimiser runs.
extern int32_t show_assert_lineno;

constexpr int32_t maxerror = 25;

// A fatal diagnostic, or the error that reaches maxerror, ends the phases by
// throwing this; the driver catches it and closes up.
struct compile_abort {};

// Starts the error file: what the file holds now (the preprocessor's
// diagnostics) and then the compiler's. 0 on success, 1 when the name is
// refused or no file can be made beside it.
int error_init(const char* name);
// Ends the error file, frees the suppression table and deletes the error
// file when nothing at all was written into it. False (with a message) when
// the finished file could not be written.
bool error_uninit();
// Why the last error_init() failed (the system's words).
const char* error_file_problem();

int32_t get_error_count();
int32_t get_warning_count();
int32_t get_message_count();

void suppress_message(int32_t number);

namespace diagnostics_detail {
// The unchecked form behind post_error; call post_error.
void post_numbered(int number, ...);
}  // namespace diagnostics_detail

// Counts and shows the diagnostic `number` with printf arguments for its
// text; does not return for a fatal diagnostic or the error limit. The
// number must be a constant and the arguments must match its text's
// conversions (checked while compiling, see message_format.h).
template <class... Args>
inline void post_error(std::type_identity_t<message_format::checked_number<Args...>> number, Args... args) {
    diagnostics_detail::post_numbered(number.number, args...);
}
void vpost_error(int number, va_list args);

// A parser's report: "syntax error" becomes diagnostic 1100, any other text
// is a counted free-text error.
void yyerror(const char* format, ...);
void yywarning(const char* format, ...);
void yymessage(const char* format, ...);

void show_message_list();
// 0 lists every entry from 500 up with its help text.
void show_message_help(int number);

// The internal-error stop: never returns.
[[noreturn]] void _assert(const char* condition, const char* file, unsigned line);

// Always-on internal consistency check of the compiler.
#define COMPILER_ASSERT(cond) \
    ((cond) ? static_cast<void>(0) : ::_assert(#cond, __FILE__, __LINE__))

// Routes the platform's consistency check through _assert.
void install_compiler_check_hook();

void vprint_error(FILE* stream, const char* format, va_list args);
void _err_output(FILE* stream, const char* format, ...);
void print_error(FILE* stream, const char* text);

// Restores the start-of-run state (counters, level, suppression, error file);
// for tests that post several runs' worth of diagnostics in one process.
void diagnostics_reset();
