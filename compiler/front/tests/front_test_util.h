// Runs the scanner and parser over a source text, as the driver does over
// the preprocessed file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LanguageToolShared/mgproc.h"
#include "compiler/front/diagnostics.h"
#include "compiler/front/driver.h"
#include "compiler/front/interhl.h"
#include "compiler/front/parser.h"
#include "compiler/front/position.h"
#include "compiler/front/scan.h"

namespace fronttest {

// A temporary file holding `text`, removed with the object.
class SourceFile {
public:
    explicit SourceFile(const std::string& text) {
        file_ = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file_);
        std::rewind(file_);
    }
    ~SourceFile() { std::fclose(file_); }
    FILE* get() const { return file_; }

private:
    FILE* file_;
};

struct ParseOutcome {
    int result = -1;
    int errors = 0;
    bool aborted = false;
    std::string output;  // what the run printed (diagnostics, dumps)
    std::string tree;    // the syntax tree dump
};

// Starts the scanner on a text; the caller reads tokens with yylex.
inline void start_scanning(SourceFile& source) {
    diagnostics_reset();
    SetProcessor(DVSPROC_DEFAULT_EXTENDED);  // assembly mnemonics are the device's
    yyfilename = "t.c";
    yylineno = 1;
    yyinitparse();
    scan_restart(source.get());
}

inline ParseOutcome parse_text(const std::string& text, bool dump = true) {
    SourceFile source(text);
    ParseOutcome out;
    testing::internal::CaptureStdout();
    start_scanning(source);
    try {
        out.result = yyparse();
    } catch (const compile_abort&) {
        out.aborted = true;
    }
    out.errors = get_error_count();
    out.output = testing::internal::GetCapturedStdout();
    if (dump && out.result == 0) {
        testing::internal::CaptureStdout();
        hl_print_ast(hl_get_ast());
        out.tree = testing::internal::GetCapturedStdout();
    }
    if (out.result == 0) hl_free_ast(hl_get_ast());
    hl_set_ast(nullptr);
    yyuninitparse();
    return out;
}

// The node names of a dump, one per line, with their indentation.
inline std::string shape(const std::string& dump) {
    std::string result;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t end = dump.find('\n', pos);
        if (end == std::string::npos) end = dump.size();
        std::string line = dump.substr(pos, end - pos);
        // "%10s:%4ld: " is 17 characters before the indentation.
        if (line.size() > 17) result += line.substr(17) + "\n";
        pos = end + 1;
    }
    return result;
}

}  // namespace fronttest
