#include "preprocessor/macros.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "preprocessor/lexer.h"

namespace brastel {

const char* TextArena::keep(std::string_view text) {
    // Blocks from 1 KiB, each twice the last up to 64 KiB: most runs keep
    // only a few texts.
    constexpr size_t kLargest = 1 << 16;
    if (text.size() > kLargest / 4) {
        large.emplace_back(text);  // a block of its own
        return large.back().data();
    }
    if (blocks.empty() || used + text.size() > blocks.back().size()) {
        size_t size = blocks.empty() ? 1024 : std::min(kLargest, blocks.back().size() * 2);
        while (size < text.size()) size *= 2;
        blocks.emplace_back(size, '\0');
        used = 0;
    }
    char* at = blocks.back().data() + used;
    std::memcpy(at, text.data(), text.size());
    used += text.size();
    return at;
}

size_t MacroTable::hashOf(std::string_view name) {
    size_t h = 14695981039346656037u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    // Mixed, so that names alike in all but their last characters spread
    // over the low bits the slots are chosen by.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    return h;
}

size_t MacroTable::slotOf(std::string_view name, size_t hash) const {
    const size_t mask = slots.size() - 1;
    const uint32_t tag = tagOf(hash);
    size_t firstRemoved = SIZE_MAX;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots[i];
        if (s.macro == kEmpty) return firstRemoved != SIZE_MAX ? firstRemoved : i;
        if (s.macro == kRemoved) {
            if (firstRemoved == SIZE_MAX) firstRemoved = i;
        } else if (s.tag == tag && stored(s.macro).name == name) {
            return i;
        }
    }
}

Macro* MacroTable::find(std::string_view name) const {
    if (slots.empty()) return nullptr;
    const size_t hash = hashOf(name);
    const size_t mask = slots.size() - 1;
    const uint32_t tag = tagOf(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots[i];
        if (s.macro == kEmpty) return nullptr;
        if (s.tag == tag && s.macro != kRemoved) {
            const Macro& m = stored(s.macro);
            if (m.name == name) return const_cast<Macro*>(&m);
        }
    }
}

void MacroTable::grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    filled = 0;
    const size_t mask = slots.size() - 1;
    // The names are all different: each takes the first empty slot from
    // its own. Their macros lie anywhere in the store, so each is asked
    // for a few slots ahead of its use.
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < old.size(); ++k) {
        if (k + kAhead < old.size() && old[k + kAhead].macro < kRemoved)
            __builtin_prefetch(&stored(old[k + kAhead].macro).hash);
        const Slot& s = old[k];
        if (s.macro == kEmpty || s.macro == kRemoved) continue;
        size_t i = stored(s.macro).hash & mask;
        while (slots[i].macro != kEmpty) i = (i + 1) & mask;
        slots[i] = s;
        ++filled;
    }
}

MacroTable::~MacroTable() {
    for (uint32_t i = 0; i < macroCount; ++i) stored(i).~Macro();
}

Macro* MacroTable::define(Macro&& macro) {
    if ((filled + 1) * 2 > slots.size()) grow();
    if ((macroCount & ((1u << kBlockBits) - 1)) == 0)
        store.emplace_back(static_cast<Macro*>(::operator new(sizeof(Macro) << kBlockBits)));
    const uint32_t index = macroCount;
    Macro* m = new (&stored(index)) Macro(std::move(macro));
    ++macroCount;
    m->hash = hashOf(m->name);
    ++generation;
    size_t at = slotOf(m->name, m->hash);
    if (slots[at].macro == kEmpty) ++filled;
    slots[at] = {tagOf(m->hash), index};
    return m;
}

void MacroTable::remove(std::string_view name) {
    if (slots.empty()) return;
    size_t at = slotOf(name, hashOf(name));
    if (slots[at].macro != kEmpty) {
        slots[at].macro = kRemoved;
        ++generation;
    }
}

Resolved* MacroTable::resetResolved(Macro& owner) {
    const size_t count = owner.body.size() + 1;
    if (!owner.resolved) {
        if (resolvedUsed + count > resolvedSize) {
            // Blocks as for keep(): from 64 entries up to 4,096.
            resolvedSize = std::max(std::min<size_t>(4096, resolvedBlocks.empty() ? 64 : resolvedSize * 2), count);
            resolvedBlocks.emplace_back(static_cast<Resolved*>(::operator new(resolvedSize * sizeof(Resolved))));
            resolvedUsed = 0;
        }
        owner.resolved = resolvedBlocks.back().get() + resolvedUsed;
        resolvedUsed += count;
    }
    Resolved* r = owner.resolved;
    r[0].generation = generation;
    for (size_t i = 1; i < count; ++i) r[i].macro = unknown();
    return r;
}

Body MacroTable::keep(const Token* tokens, size_t count) {
    if (count == 0) return {};
    if (listUsed + count > listSize) {
        // Blocks from 64 tokens, each twice the last up to 4,096 (most runs
        // define few macros); a longer list has a block of its own.
        listSize = std::max(std::min<size_t>(4096, lists.empty() ? 64 : listSize * 2), count);
        lists.emplace_back(static_cast<Token*>(::operator new(listSize * sizeof(Token))));
        listUsed = 0;
    }
    Token* at = std::uninitialized_copy(tokens, tokens + count, lists.back().get() + listUsed) - count;
    listUsed += count;
    return {at, static_cast<uint32_t>(count)};
}

namespace {

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first token of `text`, as the lexer reads it.
Token lexFirst(std::string_view text, size_t& length) {
    SourceText src;
    src.text.assign(text);
    src.text += '\n';
    src.lineStarts.push_back(0);
    Lexer lexer(src, 0, [](uint32_t, int, const std::string&) {});
    bool bol = false;
    Token t = lexer.next(bol);
    length = t.kind == Kind::Newline || t.kind == Kind::End || t.space ? 0 : t.length;
    return t;
}

}  // namespace

bool wouldMerge(const Token& a, const Token& b) {
    if (a.length == 0 || b.length == 0 || a.kind == Kind::Placemarker || b.kind == Kind::Placemarker) return false;
    char x = a.text[a.length - 1], y = b.text[0];
    if (a.kind == Kind::Name || a.kind == Kind::Number) {
        if (identChar(y) || b.kind == Kind::Number) return true;
        if (a.kind == Kind::Name && (b.kind == Kind::StrLit || b.kind == Kind::CharLit)) return true;
        if (a.kind == Kind::Number && (y == '.' || ((y == '+' || y == '-') && std::strchr("eEpP", x)))) return true;
        return false;
    }
    if (a.kind != Kind::Punct || b.kind != Kind::Punct) return a.kind == Kind::Punct && x == '.' && b.kind == Kind::Number;
    static const char* const pairs[] = {"//", "/*", "++", "--", "+=", "-=", "->", "&&", "&=", "||", "|=", "<<", "<=",
                                        "<:", "<%", ">>", ">=", "==", "!=", "*=", "/=", "%=", "%>", "%:", "^=", "##",
                                        ":>", "..", ":%", "#%"};
    for (const char* p : pairs)
        if (p[0] == x && p[1] == y) return true;
    return false;
}

bool Expander::paste(const Token& left, const Token& right, Token& result) {
    std::string text(left.view());
    text += right.view();
    size_t length = 0;
    Token t = lexFirst(text, length);
    if (length != text.size()) return false;
    result = left;
    result.kind = t.kind;
    result.punct = t.punct;
    result.text = arena.keep(text);
    result.length = static_cast<uint32_t>(text.size());
    result.painted = false;
    return true;
}

TokenList Expander::takeList() {
    if (spareLists.empty()) {
        TokenList list;
        list.reserve(32);
        return list;
    }
    TokenList list = std::move(spareLists.back());
    spareLists.pop_back();
    return list;
}

void Expander::giveList(TokenList& list) {
    // Not too many, nor any of a long expansion's size.
    if (spareLists.size() < 256 && list.capacity() <= 4096) {
        list.clear();
        spareLists.push_back(std::move(list));
    }
    list = TokenList();
}

Expander::BufferPtr Expander::makeBuffer() {
    std::unique_ptr<Buffer> b;
    if (spareBuffers.empty()) {
        b = std::make_unique<Buffer>();
        b->tokens = takeList();
    } else {
        b = std::move(spareBuffers.back());
        spareBuffers.pop_back();
    }
    return BufferPtr(b.release(), [this](Buffer* done) {
        std::unique_ptr<Buffer> kept(done);
        kept->match.clear();
        if (spareBuffers.size() < 256 && kept->tokens.capacity() <= 4096) {
            kept->tokens.clear();
            spareBuffers.push_back(std::move(kept));
        }
    });
}

void Expander::push(const Token* tokens, BufferPtr owner, uint32_t begin, uint32_t end, Macro* macro,
                    int8_t firstSpace, Origin origin) {
    uint32_t under = 0;
    if (macro && !stack.empty() && stack.back().pos == stack.back().end &&
        (calls.empty() || stack.size() - 1 != calls.back().base)) {
        // A list read to its end, whose last name this replacement is: it
        // only has to keep its macro disabled until the new one ends, so
        // that much of it is kept (a chain of macros takes a pointer a
        // link, not a whole context).
        Context& done = stack.back();
        under = done.held;
        if (done.macro) {
            held.push_back(done.macro);
            ++under;
        }
        stack.pop_back();
    }
    stack.push_back({tokens, std::move(owner), begin, end, macro, begin, firstSpace, under, origin});
    if (macro) {
        ++macro->disabled;
        produced += end - begin;  // an argument read again is no new token
    }
}

void Expander::popContext() {
    Context& c = stack.back();
    if (Macro* m = c.macro) --m->disabled;
    for (uint32_t i = 0; i < c.held; ++i) {
        --held.back()->disabled;
        held.pop_back();
    }
    stack.pop_back();
}

void Parameters::findExpanded(const TokenList& body) {
    expanded.assign(names.size(), false);
    for (size_t i = 0; i < body.size(); ++i) {
        int p = of[i];
        if (p < 0) continue;
        bool stringized = i > 0 && body[i - 1].is(P::Hash);
        bool pasted = (i > 0 && body[i - 1].is(P::HashHash)) || (i + 1 < body.size() && body[i + 1].is(P::HashHash));
        if (!stringized && !pasted) expanded[static_cast<size_t>(p)] = true;
    }
}

bool Expander::withinLimits() {
    if (stack.size() + held.size() <= kMaxNestedExpansions && calls.size() <= kMaxNestedCalls && produced <= kMaxExpansionTokens)
        return true;
    reportLimit();
    return false;
}

void Expander::reportLimit() {
    if (!stopped)
        host.error(anchorFile, anchorLine, 1099,
                   "expansion of macro '" + anchorName + "' exceeds the preprocessor's limit (" +
                       std::to_string(kMaxNestedExpansions) + " nested expansions, " + std::to_string(kMaxNestedCalls) +
                       " nested calls or " + std::to_string(kMaxExpansionTokens) + " tokens)");
    stopped = true;
}

bool Expander::read(Token& t, bool& fromContext) {
    for (;;) {
        if (!stack.empty()) {
            Context& c = stack.back();
            if (c.pos < c.end) {
                t = c.tokens[c.pos];
                if (c.pos == c.first && c.firstSpace >= 0) t.space = c.firstSpace != 0;
                ++c.pos;
                fromContext = true;
                return true;
            }
            if (!calls.empty() && stack.size() - 1 == calls.back().base) return false;
            popContext();
            continue;
        }
        if (!calls.empty()) return false;
        fromContext = false;
        if (!back.empty()) {
            t = back.back().first;
            fromContext = back.back().second;
            back.pop_back();
            return true;
        }
        bool afterDirective = false;
        t = host.sourceToken(afterDirective);
        return true;
    }
}

bool Expander::peek(Token& t, bool& afterDirective) {
    for (;;) {
        if (!stack.empty()) {
            Context& c = stack.back();
            if (c.pos < c.end) {
                t = c.tokens[c.pos];
                return true;
            }
            if (!calls.empty() && stack.size() - 1 == calls.back().base) return false;
            popContext();
            continue;
        }
        if (!calls.empty()) return false;
        if (back.empty()) back.push_back({host.sourceToken(afterDirective), false});
        t = back.back().first;
        return true;
    }
}

// The call whose '(' was just read from `c`, when it closes within c's
// list: its arguments as ranges of that list, nothing copied.
bool Expander::argumentsInList(Context& c, std::vector<Range>& args) {
    const Token* list = c.tokens;
    const std::vector<uint32_t>* match = nullptr;
    if (c.owner) {
        std::vector<uint32_t>& m = c.owner->match;
        if (m.empty()) {
            const TokenList& all = c.owner->tokens;
            m.assign(all.size(), UINT32_MAX);
            std::vector<uint32_t> open;
            for (uint32_t i = 0; i < all.size(); ++i) {
                if (all[i].is(P::LParen)) {
                    open.push_back(i);
                } else if (all[i].is(P::RParen) && !open.empty()) {
                    m[open.back()] = i;
                    open.pop_back();
                }
            }
        }
        match = &m;
    }
    int depth = 0;
    uint32_t start = c.pos;
    for (uint32_t i = c.pos; i < c.end; ++i) {
        const Token& t = list[i];
        if (t.is(P::LParen)) {
            if (match && depth == 0) {
                // Past the whole parenthesis at once, when it closes here.
                uint32_t close = (*match)[i];
                if (close == UINT32_MAX || close >= c.end) return false;
                i = close;
                continue;
            }
            ++depth;
        } else if (t.is(P::RParen) || (t.is(P::Comma) && depth == 0)) {
            if (t.is(P::RParen) && depth-- > 0) continue;
            args.push_back({c.tokens, c.owner, start, i, c.origin});
            start = i + 1;
            if (t.is(P::RParen)) {
                c.pos = i + 1;
                return true;
            }
        }
    }
    return false;
}

bool Expander::collectArguments(const Macro& m, std::vector<Range>& args) {
    if (!stack.empty()) {
        if (argumentsInList(stack.back(), args)) return true;
        args.clear();
    }
    // Otherwise the tokens are copied as they are read, over the ends of
    // replacement lists and on into the source.
    BufferPtr buffer = makeBuffer();
    TokenList* list = &buffer->tokens;
    std::vector<std::pair<uint32_t, uint32_t>> bounds;
    int depth = 0;
    uint32_t start = 0;
    // The calls nested in the arguments that are certain to be made: a
    // call read from the source in an argument that is replaced (so not
    // one only pasted or stringized). More of them than the limit allows is
    // refused here, before the tokens of them all are held.
    struct Nested {
        const Macro* macro;
        size_t arg;      // the argument being read
        size_t parens;   // open parentheses in it that are no call counted
    };
    std::vector<Nested> nested{{&m, 0, 0}};
    auto replaced = [](const Nested& n) {
        const std::vector<bool>& e = n.macro->parameters->expanded;
        if (e.empty()) return false;
        return n.arg < e.size() ? e[n.arg] : n.macro->variadic && e.back();
    };
    Token name;  // a name from the source in an argument replaced, just read
    name.kind = Kind::End;
    for (;;) {
        // Arguments are held whole before any is replaced: more tokens in
        // them than an expansion may make is refused before they fill memory.
        if (list->size() > kMaxExpansionTokens) {
            reportLimit();
            return false;
        }
        Token t;
        bool fromContext = false;
        if (!read(t, fromContext) || t.kind == Kind::End) {
            if (t.kind == Kind::End && calls.empty() && stack.empty()) back.push_back({t, false});
            return false;
        }
        // An argument only stringized, pasted or left out never reaches
        // the replacement that refuses __VA_ARGS__ in the text: refused
        // here as it is read, and painted so that it is refused once.
        if (!fromContext && t.kind == Kind::Name && !t.painted && t.length == 11 && t.view() == "__VA_ARGS__") {
            if (const Macro* v = macros.find(t.view()); v && v->builtin == Builtin::VaArgs)
                t = host.builtinToken(*v, t, anchorFile, anchorLine);
        }
        // Each token gathered keeps where it came from: one read from a
        // replacement takes that replacement's place.
        if (useOrigins && fromContext && !stack.back().origin.own) {
            t.file = stack.back().origin.file;
            t.line = stack.back().origin.line;
        }
        Nested& n = nested.back();
        if (t.is(P::LParen)) {
            const Macro* called = nullptr;
            if (name.kind == Kind::Name && !fromContext) {
                called = macros.find(name.view());
                if (called && (!called->functionLike || called->builtin != Builtin::None || called->disabled))
                    called = nullptr;
            }
            if (called) {
                nested.push_back({called, 0, 0});
                if (calls.size() + nested.size() > kMaxNestedCalls) {
                    reportLimit();
                    return false;
                }
            } else {
                ++n.parens;
            }
        } else if (t.is(P::RParen)) {
            if (n.parens > 0) {
                --n.parens;
            } else if (nested.size() > 1) {
                nested.pop_back();
            }
        } else if (t.is(P::Comma) && n.parens == 0) {
            ++n.arg;
        }
        name.kind = Kind::End;
        if (t.kind == Kind::Name && !fromContext && !t.painted && replaced(nested.back())) name = t;

        if (t.is(P::LParen)) {
            ++depth;
        } else if (t.is(P::RParen) || (t.is(P::Comma) && depth == 0)) {
            if (!(t.is(P::RParen) && depth-- > 0)) {
                bounds.push_back({start, static_cast<uint32_t>(list->size())});
                if (t.is(P::RParen)) break;
                list->push_back(t);
                start = static_cast<uint32_t>(list->size());
                continue;
            }
        }
        if (!fromContext && t.kind != Kind::Newline) {
            // A line start inside the arguments is a blank.
        }
        list->push_back(t);
    }
    for (auto [b, e] : bounds) args.push_back({list->data(), buffer, b, e, {0, 0, true}});
    return true;
}

bool Expander::replace(Token& t, bool fromContext) {
    if (t.kind != Kind::Name || t.painted) return false;
    // Read from an object-like macro's own list (the context on top, just
    // past it: any other input leaves no context), it is looked up through
    // what the list remembers.
    Macro* m;
    if (!stack.empty() && !stack.back().owner && stack.back().macro)
        m = macros.findInList(*stack.back().macro, stack.back().pos - 1);
    else
        m = macros.find(t.view());
    if (!m) return false;
    if (m->disabled) {
        t.painted = true;
        return false;
    }
    const bool inSource = !fromContext && calls.empty();
    if (m->builtin != Builtin::None) {
        if (m->builtin == Builtin::Pastes) {
            replacePasted(*m, t, inSource, originOf(t, fromContext));
            return true;
        }
        if (inSource) {
            anchorFile = t.file;
            anchorLine = t.line;
            useOrigins = false;
            t = host.builtinToken(*m, t, t.file, t.line);
        } else if (useOrigins) {
            const Origin o = originOf(t, fromContext);
            t = host.builtinToken(*m, t, o.file, o.line);
        } else {
            t = host.builtinToken(*m, t, anchorFile, anchorLine);
        }
        madeBuiltin = true;
        return false;
    }
    if (inSource) {
        anchorFile = t.file;
        anchorLine = t.line;
        anchorName = std::string(m->name);
        useOrigins = m->functionLike;
        produced = 0;
    }
    if (!m->functionLike) {
        if (m->body.empty()) vanished(t);
        // The most common replacement by far: its origin is set only
        // where it is used.
        if (useOrigins) {
            const Origin origin = originOf(t, fromContext);  // before push() may drop the list on top
            push(m->body.data(), nullptr, 0, static_cast<uint32_t>(m->body.size()), m, t.space ? 1 : 0);
            stack.back().origin = origin;
        } else {
            push(m->body.data(), nullptr, 0, static_cast<uint32_t>(m->body.size()), m, t.space ? 1 : 0);
        }
        withinLimits();
        return true;
    }
    // A directive line ends the search for '(': the name is plain text,
    // and the directive has taken effect before what follows it.
    const Origin origin = originOf(t, fromContext);  // before the stack changes
    Token next;
    bool afterDirective = false;
    if (!peek(next, afterDirective) || afterDirective || !next.is(P::LParen)) return false;
    bool dummy = false;
    read(next, dummy);
    std::vector<Range> args;
    if (!collectArguments(*m, args)) {
        if (stopped) return true;  // a limit, reported
        host.error(anchorFile, anchorLine, 1032, "')' expected in expansion of macro '" + anchorName + "'");
        return true;
    }
    startCall(*m, t, origin, std::move(args));
    return true;
}

void Expander::replacePasted(Macro& m, const Token& t, bool inSource, Origin origin) {
    if (inSource) {
        anchorFile = t.file;
        anchorLine = t.line;
        anchorName = std::string(m.name);
        useOrigins = false;
        produced = 0;
    }
    BufferPtr pasted = makeBuffer();
    pasteObjectLike(m, pasted->tokens);
    const Token* tokens = pasted->tokens.data();
    const uint32_t size = static_cast<uint32_t>(pasted->tokens.size());
    push(tokens, std::move(pasted), 0, size, &m, t.space ? 1 : 0, origin);
    withinLimits();
}

void Expander::startCall(Macro& m, const Token& name, Origin origin, std::vector<Range> args) {
    const size_t params = m.parameters->names.size();
    // A call without anything between its parentheses has no argument
    // when the macro takes none, and one empty one otherwise.
    if (params == 0 && args.size() == 1 && args[0].size() == 0) args.clear();
    const size_t found = args.size();
    if (m.variadic && args.size() >= params - 1) {
        if (args.size() == params - 1) {
            args.push_back({nullptr, nullptr, 0, 0, {}});
        } else if (args.size() > params) {
            // The variable arguments, commas and all, are one.
            Range& first = args[params - 1];
            if (first.tokens == args.back().tokens) first.end = args.back().end;
            args.resize(params);
        }
    }
    // Each named parameter of a variadic macro needs an argument (an empty
    // one will do); the variable ones may be left out.
    if (args.size() != params) {
        if (found < params)
            host.error(anchorFile, anchorLine, 1024,
                       "macro '" + std::string(m.name) + "' expects " + std::to_string(params) +
                           " arguments, but only " + std::to_string(found) + " found");
        else
            host.error(anchorFile, anchorLine, 1099,
                       "macro '" + std::string(m.name) + "' expects " + std::to_string(params) + " arguments, but " +
                           std::to_string(found) + " found");
        return;
    }
    Call call;
    call.macro = &m;
    call.name = name;
    call.origin = origin;
    call.args = std::move(args);
    call.expanded.resize(params);
    call.out = takeList();
    call.needed = &m.parameters->expanded;
    call.current = 0;
    while (call.current < params && !(*call.needed)[call.current]) ++call.current;
    calls.push_back(std::move(call));
    if (calls.back().current == params) {
        finishCall();
        return;
    }
    Call& c = calls.back();
    const Range& arg = c.args[c.current];
    push(arg.tokens, arg.owner, arg.begin, arg.end, nullptr, -1, arg.origin);
    c.base = stack.size() - 1;
    withinLimits();
}

void Expander::finishCall() {
    Call& c = calls.back();
    const size_t params = c.args.size();
    if (c.current < params) {
        // The argument at the stack's base is used up.
        c.expanded[c.current] = std::move(withGaps(c));
        c.out = takeList();
        stack.pop_back();
        ++c.current;
        while (c.current < params && !(*c.needed)[c.current]) ++c.current;
        if (c.current < params) {
            const Range& arg = c.args[c.current];
            push(arg.tokens, arg.owner, arg.begin, arg.end, nullptr, -1, arg.origin);
            c.base = stack.size() - 1;
            return;
        }
    }
    BufferPtr shared = makeBuffer();
    substitute(c, shared->tokens);
    for (TokenList& e : c.expanded) giveList(e);
    giveList(c.out);
    Macro* m = c.macro;
    const Token name = c.name;
    const Origin origin = c.origin;
    calls.pop_back();
    if (shared->tokens.empty()) vanished(name);
    push(shared->tokens.data(), shared, 0, static_cast<uint32_t>(shared->tokens.size()), m, -1, origin);
    withinLimits();
}

Token Expander::stringize(const Range& arg) {
    std::string text = "\"";
    for (size_t i = 0; i < arg.size(); ++i) {
        const Token& t = arg.data()[i];
        if (t.kind == Kind::Placemarker) continue;
        if (i > 0 && t.space && text.size() > 1) text += ' ';
        if (t.kind == Kind::StrLit || t.kind == Kind::CharLit) {
            for (char ch : t.view()) {
                if (ch == '\\' || ch == '"') text += '\\';
                text += ch;
            }
        } else {
            text += t.view();
        }
    }
    text += '"';
    Token s;
    s.kind = Kind::StrLit;
    s.text = arena.keep(text);
    s.length = static_cast<uint32_t>(text.size());
    return s;
}

void Expander::pasteObjectLike(const Macro& m, TokenList& out) {
    const Body& body = m.body;
    out.clear();
    for (size_t i = 0; i < body.size(); ++i) {
        // Every ## here is an operator, never at either end of the list; its
        // operands are the token made so far and the one after it.
        if (!body[i].is(P::HashHash) || out.empty() || i + 1 >= body.size()) {
            out.push_back(body[i]);
            continue;
        }
        const Token& right = body[++i];
        Token joined;
        if (paste(out.back(), right, joined)) {
            out.back() = joined;
        } else {
            host.error(anchorFile, anchorLine, 1099,
                       "'##' does not give a valid token: '" + std::string(out.back().view()) + "' and '" +
                           std::string(right.view()) + "'");
            out.push_back(right);
        }
    }
}

void Expander::substitute(Call& call, TokenList& out) {
    const Macro& m = *call.macro;
    const Body& body = m.body;
    TokenList r = takeList();
    bool pasteNext = false;
    TokenList item = takeList();
    bool placemarkers = false;  // made for empty arguments of ##
    for (size_t i = 0; i < body.size(); ++i) {
        const Token& b = body[i];
        if (b.is(P::HashHash)) {
            pasteNext = true;
            continue;
        }
        int p = m.parameters->of[i];
        const bool stringized = b.is(P::Hash) && i + 1 < body.size() && m.parameters->of[i + 1] >= 0;
        if (!pasteNext && !stringized) {
            // Most of a replacement is plain tokens and arguments replaced
            // with no ## beside them: those go straight to the result.
            if (p < 0) {
                r.push_back(b);
                continue;
            }
            if (!(i + 1 < body.size() && body[i + 1].is(P::HashHash))) {
                const TokenList& e = call.expanded[static_cast<size_t>(p)];
                const size_t at = r.size();
                r.insert(r.end(), e.begin(), e.end());
                if (r.size() > at) r[at].space = b.space;
                continue;
            }
        }
        item.clear();
        if (stringized) {
            Token s = stringize(call.args[static_cast<size_t>(m.parameters->of[i + 1])]);
            s.space = b.space;
            s.file = b.file;
            s.line = b.line;
            item.push_back(s);
            ++i;
        } else if (p >= 0) {
            const bool raw = pasteNext || (i + 1 < body.size() && body[i + 1].is(P::HashHash));
            if (raw) {
                const Range& a = call.args[static_cast<size_t>(p)];
                item.assign(a.data(), a.data() + a.size());
                if (item.empty()) {
                    placemarkers = true;
                    Token pm;
                    pm.kind = Kind::Placemarker;
                    pm.text = b.text;
                    item.push_back(pm);
                }
            } else {
                const TokenList& e = call.expanded[static_cast<size_t>(p)];
                item.assign(e.begin(), e.end());
            }
            if (!item.empty()) item[0].space = b.space;
        } else {
            item.push_back(b);
        }
        size_t from = 0;
        if (pasteNext && !r.empty() && !item.empty()) {
            Token& left = r.back();
            const Token& right = item[0];
            if (right.kind == Kind::Placemarker) {
                // left stays
            } else if (left.kind == Kind::Placemarker) {
                bool space = left.space;
                left = right;
                left.space = space;
            } else {
                Token joined;
                if (paste(left, right, joined)) {
                    left = joined;
                } else {
                    host.error(anchorFile, anchorLine, 1099,
                               "'##' does not give a valid token: '" + std::string(left.view()) + "' and '" +
                                   std::string(right.view()) + "'");
                    from = 0;
                    pasteNext = false;
                    r.insert(r.end(), item.begin(), item.end());
                    continue;
                }
            }
            from = 1;
        }
        pasteNext = false;
        r.insert(r.end(), item.begin() + static_cast<long>(from), item.end());
    }
    out.clear();
    if (placemarkers) {
        out.reserve(r.size());
        for (Token& t : r)
            if (t.kind != Kind::Placemarker) out.push_back(t);
    } else {
        out.swap(r);
    }
    if (!out.empty()) out[0].space = call.name.space;
    giveList(r);
    giveList(item);
}

Token Expander::next(bool& expanded) {
    for (;;) {
        if (stopped) {
            Token end;
            end.kind = Kind::End;
            expanded = false;
            return end;
        }
        Token t;
        bool fromContext = false;
        if (!read(t, fromContext)) {
            finishCall();
            continue;
        }
        madeBuiltin = false;
        if (t.kind == Kind::Name && replace(t, fromContext)) continue;
        if (calls.empty()) {
            // A built-in macro's token is an expansion too: what follows
            // it in the source stands on its own line.
            expanded = fromContext || madeBuiltin;
            if (sourceGap && t.kind != Kind::End) {
                // The blank keeps it from joining the token before and
                // takes it to its own line.
                t.space = true;
                sourceGap = false;
            }
            return t;
        }
        calls.back().out.push_back(t);
    }
}

TokenList Expander::expandLine(const TokenList& in) {
    BufferPtr list = makeBuffer();
    list->tokens.assign(in.begin(), in.end());
    const size_t savedProduced = produced;
    const std::string savedName = anchorName;
    const bool savedOrigins = useOrigins;
    produced = 0;
    // A built-in macro on a directive's line stands where its token does
    // (a line may go on over splices).
    useOrigins = true;
    push(list->tokens.data(), list, 0, static_cast<uint32_t>(list->tokens.size()), nullptr, -1, {0, 0, true});
    Call line;
    line.isolated = true;
    line.base = stack.size() - 1;
    calls.push_back(std::move(line));
    const size_t depth = calls.size();
    TokenList out;
    for (;;) {
        if (stopped) break;
        Token t;
        bool fromContext = false;
        if (!read(t, fromContext)) {
            if (calls.size() == depth) break;
            finishCall();
            continue;
        }
        if (t.kind == Kind::Name) {
            // The line's own names stand where the directive does, and a
            // limit or an open call there is reported under their name.
            if (calls.size() == depth && stack.size() - 1 == calls.back().base) anchorName = std::string(t.view());
            if (replace(t, true)) continue;
        }
        calls.back().out.push_back(t);
    }
    if (!stopped) {
        out = std::move(withGaps(calls.back()));
        calls.pop_back();
        stack.pop_back();
    } else {
        while (calls.size() >= depth) calls.pop_back();
        while (stack.size() > depth - 1 && !stack.empty()) popContext();
    }
    produced = savedProduced;
    anchorName = savedName;
    useOrigins = savedOrigins;
    return out;
}

}  // namespace brastel
