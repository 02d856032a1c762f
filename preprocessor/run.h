// One preprocessing run: the files open, the conditionals, the macro
// table, the expander and the writer, and the diagnostics. engine.cpp
// drives it and reads the files; directives.cpp carries out the directives.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "preprocessor/engine.h"
#include "preprocessor/lexer.h"
#include "preprocessor/macros.h"
#include "preprocessor/reader.h"
#include "preprocessor/writer.h"

namespace brastel {

// A file as the system knows it, whatever name it was reached by.
using Identity = std::pair<dev_t, ino_t>;

// The text of a pragma (after "#pragma", or of a _Pragma's string) that
// asks for its file to be read only once.
bool isOncePragma(std::string_view body);

// __VA_ARGS__, which stands only in a variadic macro's replacement, and
// the message for one anywhere else.
inline bool isVaArgs(const Token& t) {
    return t.kind == Kind::Name && t.length == 11 && t.view() == "__VA_ARGS__";
}
constexpr const char* kVaArgsElsewhere = "'__VA_ARGS__' can appear only in the replacement of a variadic macro";

// A file open for reading, with the state of its conditionals.
struct Frame {
    const SourceText* text = nullptr;  // one of the run's texts
    std::unique_ptr<Lexer> lexer;
    std::string path;      // as found (its directory is searched for "name")
    uint32_t file = 0;     // the name its tokens carry (changed by #line)
    int64_t delta = 0;     // added to physical lines (changed by #line)
    struct Conditional {
        bool taken;        // a group of this conditional was kept
        bool sawElse;
        uint32_t line;
    };
    std::vector<Conditional> conditionals;
    // Whether the whole file stands in one "#ifndef NAME ... #endif" with
    // nothing outside it but blanks and comments: then, while NAME is
    // defined, including it again gives nothing and it is not read again.
    enum class Guard { Start, Open, Closed, None } guard = Guard::Start;
    std::string guardName;
    Identity identity{};
};

class Run : public ExpanderHost {
public:
    explicit Run(const EngineOptions& options);
    EngineResult run();
    // The diagnostics of a run that memory ran out in, the last of them
    // saying so where the reading had got to.
    EngineResult outOfMemory();

    // ExpanderHost
    Token sourceToken(bool& afterDirective) override;
    Token builtinToken(const Macro& macro, const Token& at, uint32_t file, uint32_t line) override;
    void error(uint32_t file, uint32_t line, int number, const std::string& text) override;
    void warning(uint32_t file, uint32_t line, int number, const std::string& text);

private:
    // Records one message at a file and line of the run.
    void report(uint32_t file, uint32_t line, int number, const std::string& text, bool isWarning);

    // Files.
    uint32_t nameIndex(const std::string& display);
    // `known`: the file's identity when it is known, so that a file read
    // before is not read again.
    bool open(const std::string& path, const std::string& display, uint32_t fromFile, uint32_t fromLine,
              const Identity* known = nullptr);
    void endOfFile();
    // Reports the mapped file at `path` cut short while it was read, at
    // `file` and `line`, and stops the run.
    void changedWhileRead(const std::string& path, uint32_t file, uint32_t line);
    // Where the reading is now: the file and line on top (left as they
    // are when no file is open).
    void readingAt(uint32_t& file, uint32_t& line);
    // Reports every file of the run found cut since it was last asked;
    // true when the run stops for one.
    bool noticeChangedFiles();
    // The file `name` stands for, with its identity; "" when there is none.
    std::string findInclude(const std::string& name, bool quoted, Identity& identity) const;

    // Directives (directives.cpp).
    void directive(Frame& f, const Token& hash);
    TokenList lineTokens(Frame& f);
    TokenList expandDirective(const Frame& f, uint32_t line, const TokenList& toks);
    void skipGroup(Frame& f);
    // The rest of an #else or #endif line, which must hold nothing.
    void endOfConditional(Frame& f, uint32_t line, const std::string& word);
    void doDefine(Frame& f, uint32_t line, const TokenList& toks);
    void doUndef(Frame& f, uint32_t line);
    void doInclude(Frame& f, uint32_t line);
    void doIf(Frame& f, uint32_t line, const std::string& word, bool& value);
    // `marker`: the "# N "file" flags" form, whose flags are no fault.
    void doLine(Frame& f, uint32_t line, TokenList toks, bool marker);
    // The file a #line string literal names, into `name`; false (reported)
    // when the literal is malformed.
    bool lineFileName(const Frame& f, uint32_t line, std::string_view literal, std::string& name);
    void doPragma(Frame& f, uint32_t line);
    bool ifdefName(Frame& f, uint32_t line, const std::string& word, std::string& name);
    Token position(const Frame& f, Token t) const {
        t.line = static_cast<uint32_t>(static_cast<int64_t>(t.line) + f.delta);
        t.file = f.file;
        return t;
    }
    void defineFromCommandLine(const std::string& text);
    void predefine(const char* name, const char* number);

    void writePragmaOperator(const Token& at, bool expanded);

    const EngineOptions& options;
    std::vector<Diagnostic> diagnostics;
    size_t errors = 0;  // among the diagnostics
    std::vector<std::string> names;  // display name of each file index
    std::unordered_map<std::string, uint32_t> nameIndexes;
    std::vector<Frame> frames;
    // Every text read or made, kept for the run: their tokens may live on
    // in macros.
    std::vector<std::unique_ptr<SourceText>> texts;
    // Each file read, by identity: a file included again (a header without
    // a guard, a file that includes itself) is not read and prepared again.
    struct Read {
        const SourceText* text = nullptr;
        std::string path;                // as first found
        std::vector<uint32_t> nulLines;  // the lines holding a NUL byte, reported at each inclusion
    };
    std::map<Identity, Read> reads;
    std::set<Identity> once;
    std::map<Identity, std::string> guards;  // files read whole under a guard, and its name
    std::unordered_map<std::string, std::string> fullPaths;
    TextArena arena;
    MacroTable macros;
    Expander expander{macros, arena, *this};
    Writer writer;
    Token last;            // the token written last
    bool lastExpanded = false;
    Token pragmaToken;     // a #pragma line to pass on, when pending
    bool havePragma = false;
    uint32_t newlinePhysical = 0;  // the physical line of the last directive's end
    bool stop = false;
    unsigned long cutsAtStart = mappingsCut();  // of the process's mappings, when last looked at
    std::string date, time;
    std::vector<const char*> quotedFile;  // __FILE__ of each file index, made once
};

}  // namespace brastel
