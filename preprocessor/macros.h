// The macro table and the expander: C's algorithm of macro replacement
// (arguments fully replaced before substitution unless # or ## takes them,
// stringizing, pasting, rescanning with the names being replaced painted so
// that they are never replaced again), including calls whose arguments
// begin inside a replacement and go on in the source after it.
//
// The expander is a loop over explicit stacks (of replacement lists being
// read and of calls whose arguments are being replaced), so no input nests
// the program's own stack. A macro is disabled while a replacement list of
// its own is being read; a name read while its macro is disabled is painted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "preprocessor/token.h"

namespace brastel {

using TokenList = std::vector<Token>;

// Limits of one expansion in the source (a macro name there and everything
// its replacement leads to); each ends the run with a numbered message at
// the line of that name.
constexpr size_t kMaxNestedExpansions = 200000;  // replacement lists being read at once
constexpr size_t kMaxNestedCalls = 10000;       // calls whose arguments are being replaced at once
constexpr size_t kMaxExpansionTokens = 4000000; // tokens produced

// How a macro's replacement is made when it is not simply its list: by the
// run (the built-in macros; VaArgs is __VA_ARGS__, reserved so that a use
// of it outside a variadic macro's replacement is found by the look-up
// every name has anyway), or, for Pastes, from an object-like macro's list
// with its ## operators applied each time it is used (a paste may fail,
// and that is reported where the macro is used). Every kind but None is
// looked at only after the one test of `builtin` every macro has.
enum class Builtin : uint8_t { None, File, Line, Date, Time, IncludeLevel, BaseFile, VaArgs, Pastes };

// What only a function-like macro has.
struct Parameters {
    std::vector<std::string> names;  // __VA_ARGS__ last for a variadic macro
    std::vector<int> of;             // per body token: its parameter's index, or -1
    // Per parameter: its argument is replaced before substitution (used
    // somewhere outside # and ##).
    std::vector<bool> expanded;
    void findExpanded(const TokenList& body);
};

// A replacement list: tokens kept in the table's store for the run.
struct Body {
    const Token* tokens = nullptr;
    uint32_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Token* data() const { return tokens; }
    const Token* begin() const { return tokens; }
    const Token* end() const { return tokens + count; }
    const Token& operator[](size_t i) const { return tokens[i]; }
};

struct Macro;

// Of an object-like macro's replacement list read before, what each of its
// tokens named then: valid while the table has not changed since, so that a
// list read again (the links of a chain used once more) looks none of its
// names up in the table.
union Resolved {
    uint64_t generation;  // the first element: the table's, when these were found
    Macro* macro;         // then one per token: its macro, none, or MacroTable::unknown()
};

// 64 bytes: a look-up that finds one reads one cache line.
struct Macro {
    std::string_view name;     // a token's text or a literal: kept for the run
    bool functionLike = false;
    bool variadic = false;
    bool predefined = false;  // never redefined or removed
    Builtin builtin = Builtin::None;
    uint32_t disabled = 0;     // replacement lists of this macro being read
    Body body;                 // made by MacroTable::keep
    std::unique_ptr<Parameters> parameters;  // of a function-like macro
    size_t hash = 0;           // of the name, for the table
    Resolved* resolved = nullptr;  // made by MacroTable::findInList when first read
};
static_assert(sizeof(void*) != 8 || sizeof(Macro) == 64);

// Texts made during the run (pasted and stringized tokens, #line names):
// kept for the run, never moved.
class TextArena {
public:
    const char* keep(std::string_view text);

private:
    std::deque<std::string> blocks;  // the last one is being filled
    std::deque<std::string> large;   // each holding one long text
    size_t used = 0;
};

// The macros defined, by name: open addressing over pointers into a store
// that never moves them. A macro removed or replaced stays in the store (an
// expansion in progress may still name it, from a directive inside a
// call's arguments).
class MacroTable {
public:
    MacroTable() = default;
    MacroTable(const MacroTable&) = delete;
    MacroTable& operator=(const MacroTable&) = delete;
    ~MacroTable();

    Macro* find(std::string_view name) const;
    // find() of the name at `at` in `owner`'s replacement list (an
    // object-like macro's), remembered with the list until the table changes.
    Macro* findInList(Macro& owner, uint32_t at) {
        Resolved* r = owner.resolved;
        if (!r || r[0].generation != generation) r = resetResolved(owner);
        Macro*& m = r[1 + at].macro;
        if (m == unknown()) m = find(owner.body[at].view());
        return m;
    }
    // `tokens` kept for the run beside the other replacement lists, so that
    // the lists of macros defined one after the other lie one after the
    // other in memory (a chain of them is read in order).
    Body keep(const Token* tokens, size_t count);
    Body keep(const TokenList& tokens) { return keep(tokens.data(), tokens.size()); }
    // Replaces any macro of the same name.
    Macro* define(Macro&& macro);
    void remove(std::string_view name);

private:
    static size_t hashOf(std::string_view name);
    size_t slotOf(std::string_view name, size_t hash) const;  // its slot, or the empty one it would take
    void grow();
    Resolved* resetResolved(Macro& owner);
    // Not looked up yet (no macro's address).
    static Macro* unknown() { return reinterpret_cast<Macro*>(alignof(Macro)); }

    static constexpr uint32_t kEmpty = UINT32_MAX;        // a slot never used
    static constexpr uint32_t kRemoved = UINT32_MAX - 1;  // a macro was removed here
    struct Slot {
        uint32_t tag = 0;         // the hash's high half: a look-up reads the macro only on a match
        uint32_t macro = kEmpty;  // index in `store`
    };
    static uint32_t tagOf(size_t hash) { return static_cast<uint32_t>(hash >> 32); }
    // Blocks of a fixed size, a power of two: an index finds its macro with
    // a shift and a mask. A block's macros are made as they are defined (a
    // run that defines few macros builds no more than those).
    static constexpr uint32_t kBlockBits = 6;
    Macro& stored(uint32_t index) const { return store[index >> kBlockBits].get()[index & ((1u << kBlockBits) - 1)]; }
    struct Release {
        void operator()(void* p) const { ::operator delete(p); }
    };
    std::vector<std::unique_ptr<Macro, Release>> store;
    uint32_t macroCount = 0;
    std::vector<Slot> slots;
    size_t filled = 0;          // slots not empty
    // Of keep(), the last one being filled; its tokens are copied in as kept.
    std::vector<std::unique_ptr<Token, Release>> lists;
    size_t listUsed = 0, listSize = 0;
    // Changed by every definition and removal: what a list found before
    // stands only while it is unchanged.
    uint64_t generation = 1;
    // The Resolved arrays, made in the order the lists are first read.
    std::vector<std::unique_ptr<Resolved, Release>> resolvedBlocks;
    size_t resolvedUsed = 0, resolvedSize = 0;
};

// What the expander needs from the run around it.
struct ExpanderHost {
    virtual ~ExpanderHost() = default;
    // The next token of the source (directives done, groups left out
    // skipped); Kind::End at the end of each file, after which the
    // includer's tokens follow. `afterDirective` is set when a directive
    // line came before it (and left as it was otherwise).
    virtual Token sourceToken(bool& afterDirective) = 0;
    // The token a built-in macro gives for `at` (its name) where the
    // expansion stands: on `line` of the presumed file `file` (the file
    // and #line name of the source being read, never those of the file
    // that defined a macro holding the name).
    virtual Token builtinToken(const Macro& macro, const Token& at, uint32_t file, uint32_t line) = 0;
    virtual void error(uint32_t file, uint32_t line, int number, const std::string& text) = 0;
};

class Expander {
public:
    Expander(MacroTable& macros, TextArena& arena, ExpanderHost& host) : macros(macros), arena(arena), host(host) {}

    // The next token of the source, macros replaced. `expanded`: it came
    // from a replacement, and stands where `anchorFile`/`anchorLine` say
    // (the macro name in the source that began the expansion).
    // Kind::End at the end of each file.
    Token next(bool& expanded);

    // `in` with every macro replaced, without reading the source (a
    // directive's line).
    TokenList expandLine(const TokenList& in);

    uint32_t anchorFile = 0, anchorLine = 0;
    // A built-in macro stands where its own token came from, not at the
    // anchor, when it is replaced in the arguments of a call (or on a
    // directive's line) and the expansion began with a function-like
    // macro's call: the token itself where it was written in the source,
    // or the name there whose replacement holds it. Under an object-like
    // macro's name, and in any call's replacement, it stands at the anchor.
    bool useOrigins = false;
    // Set when a limit was reached, or by the run when it can report no
    // more: the expansion under way ends and the run stops.
    bool stopped = false;

    // Pastes two spellings into one token; false when they do not make one.
    bool paste(const Token& left, const Token& right, Token& result);

private:
    struct Buffer;
    // Where the tokens of a list came from, for a built-in macro read from
    // it: each token's own file and line (`own`: tokens read from the
    // source, or gathered as a call's arguments, where each was given
    // the place of the list it was read from), or one place for all of
    // them (a replacement: the name that made it).
    struct Origin {
        uint32_t file, line;
        bool own;
    };
    // A list made for a call (its gathered arguments, its replacement, a
    // directive's line), shared by the contexts and ranges that read it.
    // `match` gives each '(' the index of its ')' (or none), made the first
    // time a call's arguments are gathered from the list, so that a call
    // nested in a call's arguments costs what its own top level holds.
    struct Buffer {
        TokenList tokens;
        std::vector<uint32_t> match;
    };
    using BufferPtr = std::shared_ptr<Buffer>;
    // A list being read: a macro's own replacement list (which lives as
    // long as the run: no owner) or one made for a call.
    struct Context {
        const Token* tokens = nullptr;
        BufferPtr owner;
        uint32_t pos = 0, end = 0;
        Macro* macro = nullptr;  // disabled while this context is on the stack
        uint32_t first = 0;      // where firstSpace applies
        int8_t firstSpace = -1;  // the blank before the first token, when it is the macro name's
        uint32_t held = 0;       // macros of lists read to their end below it, kept disabled (`held`)
        Origin origin{};
    };
    struct Range {
        const Token* tokens = nullptr;
        BufferPtr owner;
        uint32_t begin = 0, end = 0;
        Origin origin{};
        const Token* data() const { return tokens + begin; }
        size_t size() const { return end - begin; }
    };
    // A call whose arguments are being replaced, one after the other, each
    // as a context of its own at `base` of the stack.
    struct Call {
        Macro* macro = nullptr;
        Token name;
        Origin origin{};  // of the name, for the replacement
        std::vector<Range> args;
        std::vector<TokenList> expanded;
        const std::vector<bool>* needed = nullptr;  // the macro's Parameters::expanded
        size_t current = 0;        // the argument being replaced
        size_t base = 0;           // its context's index in the stack
        TokenList out;
        bool isolated = false;     // a directive's line: never reads on into the source
        // Where in `out` a token follows a replacement that gave nothing
        // and whose name had a blank before it: that blank is the token's.
        std::vector<uint32_t> gaps;
    };

    // One token of the innermost input (contexts above the current call's
    // base, or the source at the bottom); false when the current call's
    // argument (or an isolated line) is used up.
    bool read(Token& t, bool& fromContext);
    // The next token, not taken; false as for read(). `afterDirective`
    // is set when a directive line of the source came before it.
    bool peek(Token& t, bool& afterDirective);
    // A macro name at t (the token read() just gave): replaced (true), or
    // left as a plain token (false, t perhaps painted or made the built-in's
    // token).
    bool replace(Token& t, bool fromContext);
    bool collectArguments(const Macro& m, std::vector<Range>& args);
    bool argumentsInList(Context& c, std::vector<Range>& args);
    void startCall(Macro& m, const Token& name, Origin origin, std::vector<Range> args);
    void finishCall();
    void substitute(Call& call, TokenList& out);
    Token stringize(const Range& arg);
    // An object-like macro's replacement with its ## operators applied.
    void pasteObjectLike(const Macro& m, TokenList& out);
    // replace() of such a macro's name.
    void replacePasted(Macro& m, const Token& t, bool inSource, Origin origin);
    void push(const Token* tokens, BufferPtr owner, uint32_t begin, uint32_t end, Macro* macro, int8_t firstSpace,
              Origin origin = Origin{});
    // The origin of `t`, just read (`fromContext`: from the list on top).
    // Only an expansion that uses origins needs them: any other, which
    // ends before the next begins, leaves them unset.
    Origin originOf(const Token& t, bool fromContext) const {
        if (!useOrigins) return {};
        if (fromContext && !stack.back().origin.own) return {stack.back().origin.file, stack.back().origin.line, false};
        return {t.file, t.line, false};
    }
    void popContext();
    // A replacement of `name` that gives no token, at the level being read:
    // its neighbours there never touched, and the blank before the name
    // stands between them.
    void vanished(const Token& name) {
        if (calls.empty())
            sourceGap = true;
        else if (name.space)
            calls.back().gaps.push_back(static_cast<uint32_t>(calls.back().out.size()));
    }
    // The call's tokens so far, with the blanks of its gaps.
    static TokenList& withGaps(Call& c) {
        for (uint32_t at : c.gaps)
            if (at < c.out.size()) c.out[at].space = true;
        c.gaps.clear();
        return c.out;
    }
    // Checks the limits; false (reported, run stopped) when one is passed.
    bool withinLimits();
    void reportLimit();

    // A run makes and drops several lists for every call: those done with
    // are kept, with their room, for the calls after them.
    TokenList takeList();
    void giveList(TokenList& list);
    // A new Buffer (its list from takeList()), given back when its last
    // reader lets it go.
    BufferPtr makeBuffer();

    MacroTable& macros;
    TextArena& arena;
    ExpanderHost& host;
    // Before every holder of a list or a Buffer, so that they outlive them.
    std::vector<TokenList> spareLists;
    std::vector<std::unique_ptr<Buffer>> spareBuffers;
    std::vector<Context> stack;
    // The macros of lists that ended in the replacement now on top of them,
    // kept disabled as if their lists were still on the stack.
    std::vector<Macro*> held;
    std::vector<Call> calls;
    // A replacement in the source gave nothing since next() last gave a
    // token: the next one is written apart from the one before, and on its
    // own line.
    bool sourceGap = false;
    // Tokens taken back (a '(' looked for and not found), newest last.
    std::vector<std::pair<Token, bool>> back;
    size_t produced = 0;   // tokens made by the current source expansion
    std::string anchorName;  // the macro name that began it
    bool madeBuiltin = false;  // the token just read became a built-in macro's
};

// True when `a` written directly before `b` would read as other tokens.
bool wouldMerge(const Token& a, const Token& b);

}  // namespace brastel
