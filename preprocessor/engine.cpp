#include "preprocessor/engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/infile.h"
#include "platform/path.h"
#include "preprocessor/run.h"
#include "platform/infile.h"

namespace brastel {

namespace {

// Files from this size on are mapped rather than read (a smaller one costs
// no less to read than to map).
constexpr size_t kMapFrom = 64 * 1024;

// The most read from a pipe, which has no size of its own to bound it.
constexpr size_t kMaxPipeBytes = size_t(1) << 30;

// Why a file of `size` bytes could not be read whole.
std::string noMemoryFor(uint64_t size) { return "out of memory for its " + std::to_string(size) + " bytes"; }

// Reads `path` whole, with the identity of the file read: a regular file of
// kMapFrom bytes or more into `mapped` where the system maps it, any other
// into `content`. Regular files and pipes are read; anything else is refused
// by name before it is opened, as every program of the tool chain refuses
// it (a device such as /dev/zero never ends). False with the reason in
// `problem` when it cannot.
bool readFile(const std::string& path, std::string& content, FileMapping& mapped, Identity& identity,
              std::string& problem) {
    struct stat named {};
    const bool pipe = ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    if (!pipe) {
        problem = platform::inputRefusal(path);
        if (!problem.empty()) return false;
    }
    int fd;
    while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    platform::noteInput(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {  // replaced since it was looked at
        ::close(fd);
        problem = "it exists and is not a regular file";
        return false;
    }
    identity = {st.st_dev, st.st_ino};
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= kMapFrom) {
        mapped = FileMapping(fd, static_cast<size_t>(st.st_size));
        if (!mapped.empty()) {
            ::close(fd);
            return true;
        }
    }
    // The size is a hint only (a file may have none, or grow): what the
    // reads give is what counts.
    size_t used = 0;
    int fault = 0;
    try {
        content.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
        char more[4096];
        for (;;) {
            const bool within = used < content.size();
            const ssize_t n = within ? ::read(fd, content.data() + used, content.size() - used) : ::read(fd, more, sizeof more);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                fault = errno;
                break;
            }
            if (!within) content.append(more, static_cast<size_t>(n));
            used += static_cast<size_t>(n);
            if (S_ISFIFO(st.st_mode) && used > kMaxPipeBytes) {
                problem = "more than " + std::to_string(kMaxPipeBytes) + " bytes from a pipe";
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out before the input did (under a limit of the address
        // space, say): the run ends with a message, not an abort.
        content = std::string();
        problem = S_ISFIFO(st.st_mode) ? "out of memory after " + std::to_string(used) + " bytes from a pipe (at most " +
                                             std::to_string(kMaxPipeBytes) + " are read)"
                                       : noMemoryFor(static_cast<uint64_t>(st.st_size));
    }
    ::close(fd);
    if (fault != 0) problem = std::strerror(fault);
    if (!problem.empty()) return false;
    content.resize(used);
    return true;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `text` as a string literal that stands for it: a backslash, a quote and a
// line end (which a literal cannot hold) escaped, every other byte as it is.
std::string escaped(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '\n') {
            q += "\\n";
            continue;
        }
        if (c == '\\' || c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

Run::Run(const EngineOptions& options)
    : options(options), writer(names, [this](uint32_t file) {
          error(file, 2147483647u, kFreeText, "line number exceeds 2147483647");
      }) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%b %d %Y", &tm);
    if (buf[4] == '0') buf[4] = ' ';
    date = escaped(buf);
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    time = escaped(buf);
}

uint32_t Run::nameIndex(const std::string& display) {
    auto [it, added] = nameIndexes.try_emplace(display, static_cast<uint32_t>(names.size()));
    if (added) {
        names.push_back(display);
        quotedFile.push_back(nullptr);
    }
    return it->second;
}

void Run::error(uint32_t file, uint32_t line, int number, const std::string& text) {
    if (errors >= kMaxErrors) return;
    report(file, line, number, text, false);
    if (++errors >= kMaxErrors) {
        // Nothing more can be reported and no output is written: the
        // expansion under way ends here too, not after all its work.
        stop = true;
        expander.stopped = true;
    }
}

void Run::warning(uint32_t file, uint32_t line, int number, const std::string& text) {
    // Warnings never stop the run; past the limit they are dropped, so that
    // a file full of them cannot fill memory.
    if (diagnostics.size() - errors >= kMaxErrors) return;
    report(file, line, number, text, true);
}

void Run::report(uint32_t file, uint32_t line, int number, const std::string& text, bool isWarning) {
    diagnostics.push_back(
        {file < names.size() ? names[file] : options.source, static_cast<int>(line), number, text, isWarning});
}

bool Run::open(const std::string& path, const std::string& display, uint32_t fromFile, uint32_t fromLine,
               const Identity* known) {
    uint32_t file = nameIndex(display);
    const uint32_t at = fromFile == UINT32_MAX ? file : fromFile;  // where a failure to read is reported
    auto done = known ? reads.find(*known) : reads.end();
    if (done == reads.end()) {
        std::string raw, problem;
        FileMapping mapped;
        Identity identity{};
        if (!readFile(path, raw, mapped, identity, problem)) {
            error(at, fromLine, kFreeText,
                  "unable to read '" + path + "': " + problem);
            return false;
        }
        Read read;
        read.path = path;
        auto text = std::make_unique<SourceText>();
        const size_t size = mapped.empty() ? raw.size() : mapped.size();
        try {
            if (mapped.empty() || !readMapped(mapped, *text)) {
                // Bytes that need work are copied, and the copy changed.
                if (!mapped.empty()) {
                    raw.assign(mapped.data(), mapped.size());
                    // A cut within the last page gives zero bytes there and no
                    // fault: the file's size now tells.
                    struct stat now {};
                    const bool cut = mapped.cut() || (::stat(path.c_str(), &now) == 0 &&
                                                      static_cast<uint64_t>(now.st_size) < mapped.size());
                    mapped = FileMapping();
                    if (cut) {
                        changedWhileRead(path, at, fromLine);
                        return false;
                    }
                }
                // A NUL byte is no C source character: each line holding one is
                // reported (each time the file is read) and the byte read as a blank.
                if (std::memchr(raw.data(), '\0', raw.size())) {
                    uint32_t line = 1;
                    for (char& c : raw) {
                        if (c == '\n') ++line;
                        if (c != '\0') continue;
                        c = ' ';
                        if (read.nulLines.empty() || read.nulLines.back() != line) read.nulLines.push_back(line);
                    }
                }
                *text = readSource(std::move(raw));
            } else if (text->changed()) {
                changedWhileRead(path, at, fromLine);
                return false;
            }
        } catch (const std::bad_alloc&) {
            // The copy the reader makes of a file that needs work did not fit.
            error(at, fromLine, kFreeText,
                  "unable to read '" + path + "': " + noMemoryFor(size));
            return false;
        }
        texts.push_back(std::move(text));
        read.text = texts.back().get();
        done = reads.insert_or_assign(identity, std::move(read)).first;
    }
    for (uint32_t line : done->second.nulLines) error(file, line, kFreeText, "NUL character in the source");
    Frame f;
    f.text = done->second.text;
    f.path = path;
    f.file = file;
    f.identity = done->first;
    frames.push_back(std::move(f));
    Frame& back = frames.back();
    const size_t depth = frames.size() - 1;
    back.lexer = std::make_unique<Lexer>(*back.text, file, [this, depth](uint32_t line, int number, const std::string& text) {
        const Frame& fr = frames[depth];
        error(fr.file, static_cast<uint32_t>(static_cast<int64_t>(line) + fr.delta), number, text);
    });
    // An editor's UTF-8 byte-order mark is no text of the file: the first
    // line starts after it (a directive there is still at a line's start).
    const SourceText& text = *back.text;
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) back.lexer->moveTo(text.data() + 3);
    return true;
}

void Run::changedWhileRead(const std::string& path, uint32_t file, uint32_t line) {
    error(file, line, kFreeText, "file '" + path + "' changed while it was read");
    stop = true;
}

void Run::readingAt(uint32_t& file, uint32_t& line) {
    if (frames.empty()) return;
    Frame& f = frames.back();
    file = f.file;
    line = static_cast<uint32_t>(static_cast<int64_t>(f.lexer->lineAt(f.lexer->cursor())) + f.delta);
}

bool Run::noticeChangedFiles() {
    uint32_t file = 0, line = 0;
    readingAt(file, line);
    for (const auto& [identity, read] : reads)
        if (read.text->changed()) changedWhileRead(read.path, file, line);
    cutsAtStart = mappingsCut();
    return stop;
}

void Run::endOfFile() {
    Frame& f = frames.back();
    uint32_t last = static_cast<uint32_t>(static_cast<int64_t>(f.lexer->lastLine()) + f.delta);
    // A file cut within its last page reads as zero bytes there, with no
    // fault: its last byte, a line end when it was read, tells.
    if (f.text->changed()) {
        changedWhileRead(f.path, f.file, last);
        frames.pop_back();
        return;
    }
    if (f.lexer->unclosedComment()) {
        error(f.file, last, 1021, formatMessage(1021, {}));
        stop = true;
    } else if (!f.conditionals.empty()) {
        error(f.file, last, kFreeText, "#if without matching #endif");
    } else if (f.guard == Frame::Guard::Closed) {
        guards[f.identity] = f.guardName;
    }
    frames.pop_back();
}

std::string Run::findInclude(const std::string& name, bool quoted, Identity& identity) const {
    auto found = [&identity](const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        identity = {st.st_dev, st.st_ino};
        return true;
    };
    if (!name.empty() && name[0] == '/') return found(name) ? name : std::string();
    if (quoted) {
        std::string path = directoryOf(frames.back().path) + name;
        if (found(path)) return path;
    }
    for (const std::string& dir : options.includeDirs) {
        std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
        if (found(path)) return path;
    }
    return "";
}

Token Run::sourceToken(bool& afterDirective) {
    for (;;) {
        // A mapped file cut short by another process reads as zero bytes
        // from then on: the run ends at the next token.
        if (frames.empty() || stop || (mappingsCut() != cutsAtStart && noticeChangedFiles())) {
            Token end;
            end.kind = Kind::End;
            return end;
        }
        Frame& f = frames.back();
        bool bol = false;
        Token t = f.lexer->next(bol);
        if (t.kind == Kind::Newline) continue;
        if (t.kind == Kind::End) {
            t = position(f, t);
            endOfFile();
            return t;
        }
        if (bol && t.is(P::Hash)) {
            afterDirective = true;
            directive(f, position(f, t));
            if (havePragma) {
                havePragma = false;
                return pragmaToken;
            }
            continue;
        }
        t = position(f, t);
        if (bol) t.space = true;
        if (f.conditionals.empty()) f.guard = Frame::Guard::None;
        return t;
    }
}

Token Run::builtinToken(const Macro& macro, const Token& at, uint32_t file, uint32_t line) {
    Token t = at;
    t.painted = true;
    std::string text;
    switch (macro.builtin) {
    case Builtin::File: {
        if (!quotedFile[file]) quotedFile[file] = arena.keep(escaped(names[file]) + '\0');
        t.kind = Kind::StrLit;
        t.text = quotedFile[file];
        t.length = static_cast<uint32_t>(std::strlen(t.text));
        return t;
    }
    case Builtin::Line: text = std::to_string(line); t.kind = Kind::Number; break;
    case Builtin::Date: text = date; t.kind = Kind::StrLit; break;
    case Builtin::Time: text = time; t.kind = Kind::StrLit; break;
    case Builtin::IncludeLevel:
        text = std::to_string(frames.empty() ? 0 : frames.size() - 1);
        t.kind = Kind::Number;
        break;
    case Builtin::BaseFile: text = escaped(options.source); t.kind = Kind::StrLit; break;
    case Builtin::VaArgs:
        // In a variadic macro's replacement it is a parameter, never looked up.
        error(file, line, kFreeText, kVaArgsElsewhere);
        return t;
    case Builtin::Pastes: return t;  // replaced by the expander
    case Builtin::None: return t;
    }
    t.text = arena.keep(text);
    t.length = static_cast<uint32_t>(text.size());
    return t;
}

void Run::predefine(const char* name, const char* number) {
    Macro m;
    m.name = name;
    m.predefined = true;
    Token value;  // as the lexer reads it on the first line of a text of its own
    value.kind = Kind::Number;
    value.text = number;
    value.length = static_cast<uint32_t>(std::strlen(number));
    value.line = 1;
    m.body = macros.keep(&value, 1);
    macros.define(std::move(m));
}

void Run::defineFromCommandLine(const std::string& text) {
    size_t eq = text.find('=');
    std::string line = eq == std::string::npos ? text + " 1" : text.substr(0, eq) + " " + text.substr(eq + 1);
    auto kept = std::make_unique<SourceText>(readSource(line + "\n"));
    Frame f;
    f.file = nameIndex(names.empty() ? options.source : names[0]);
    Lexer lexer(*kept, f.file, [this](uint32_t, int number, const std::string& message) { error(0, 0, number, message); });
    TokenList toks;
    bool bol = false;
    for (Token t = lexer.next(bol); t.kind != Kind::Newline && t.kind != Kind::End; t = lexer.next(bol)) {
        t.line = 0;
        toks.push_back(t);
    }
    texts.push_back(std::move(kept));
    doDefine(f, 0, toks);
}

void Run::writePragmaOperator(const Token& at, bool expanded) {
    uint32_t file = expanded ? expander.anchorFile : at.file;
    uint32_t line = expanded ? expander.anchorLine : at.line;
    bool e1 = false, e2 = false, e3 = false;
    Token open = expander.next(e1);
    Token body = open.is(P::LParen) ? expander.next(e2) : open;
    Token close = body.kind == Kind::StrLit ? expander.next(e3) : body;
    if (!open.is(P::LParen) || body.kind != Kind::StrLit || !close.is(P::RParen)) {
        error(file, line, kFreeText, "malformed _Pragma operator");
        return;
    }
    // The pragma stands where the reading of the source has got to: past
    // the last token read (the operator's ')', or the end of the call or
    // name whose replacement holds it), and past a splice right after
    // that, in the file and #line name there.
    readingAt(file, line);
    std::string_view s = body.view();
    if (!s.empty() && s[0] == 'L') s.remove_prefix(1);
    s = s.substr(1, s.size() - 2);
    std::string text = "#pragma ";
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
        text += s[i];
    }
    if (isOncePragma(std::string_view(text).substr(8))) {
        // As "#pragma once": for the file being read, never passed on.
        if (!frames.empty()) once.insert(frames.back().identity);
        return;
    }
    writer.pragma(text, file, line);
}

EngineResult Run::run() {
    EngineResult result;
    predefine("__STDC__", "1");
    predefine("__STDC_HOSTED__", "0");
    struct Named {
        const char* name;
        Builtin builtin;
    };
    for (Named b : {Named{"__FILE__", Builtin::File}, Named{"__LINE__", Builtin::Line}, Named{"__DATE__", Builtin::Date},
                    Named{"__TIME__", Builtin::Time}, Named{"__INCLUDE_LEVEL__", Builtin::IncludeLevel},
                    Named{"__BASE_FILE__", Builtin::BaseFile}, Named{"__VA_ARGS__", Builtin::VaArgs}}) {
        Macro m;
        m.name = b.name;
        m.predefined = true;
        m.builtin = b.builtin;
        macros.define(std::move(m));
    }
    const std::string display = platform::fullPath(options.source);
    uint32_t mainFile = nameIndex(display);
    for (const std::string& def : options.defines) defineFromCommandLine(def);
    if (!open(options.source, display, UINT32_MAX, 0)) {
        result.diagnostics = std::move(diagnostics);
        return result;
    }
    writer.start(mainFile);
    for (;;) {
        bool expanded = false;
        Token t = expander.next(expanded);
        if (stop || expander.stopped) break;
        if (t.kind == Kind::End) {
            if (frames.empty()) break;
            continue;
        }
        if (t.kind == Kind::Pragma) {
            writer.pragma(t.view(), t.file, t.line);
            last = Token();
            continue;
        }
        if (t.kind == Kind::Name && !t.painted && t.view() == "_Pragma") {
            writePragmaOperator(t, expanded);
            last = Token();
            continue;
        }
        uint32_t file = expanded ? expander.anchorFile : t.file;
        uint32_t line = expanded ? expander.anchorLine : t.line;
        if (t.length >= kScannerTokenLimit) {
            error(file, line, kFreeText, "token too long for the scanner's input buffer");
            break;
        }
        // Tokens that stood apart must not run together where one came
        // from a replacement. A replacement's tokens go to the line of the
        // name that began it, and the source's token after them to its own,
        // however close to what is before them they were written (a call
        // right after a line splice, or right after a call over lines).
        bool blank = t.space || ((expanded || lastExpanded) && wouldMerge(last, t));
        writer.token(t.view(), file, line, blank, expanded || lastExpanded);
        last = t;
        lastExpanded = expanded;
    }
    result.diagnostics = std::move(diagnostics);
    if (!anyError(result.diagnostics)) result.output = std::move(writer.result());
    return result;
}

EngineResult Run::outOfMemory() {
    uint32_t file = 0, line = 0;
    readingAt(file, line);
    // What was read and made goes first, so that the message can be made.
    texts.clear();
    reads.clear();
    errors = std::min(errors, kMaxErrors - 1);
    error(file, line, kFreeText, "out of memory");
    EngineResult result;
    result.diagnostics = std::move(diagnostics);
    return result;
}

EngineResult preprocess(const EngineOptions& options) {
    Run run(options);
    try {
        return run.run();
    } catch (const std::bad_alloc&) {
        return run.outOfMemory();
    }
}

}  // namespace brastel
