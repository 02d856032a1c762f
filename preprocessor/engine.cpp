#include "preprocessor/engine.h"

// The engine is Boost.Wave. Several of its functions and classes are
// specialised below for this program's token and position types; each says
// so ("as the engine's own"), and their bodies follow the engine's code:
//   Copyright (c) 2001-2012 Hartmut Kaiser. Distributed under the Boost
//   Software License, Version 1.0. (See http://www.boost.org/LICENSE_1_0.txt)

// Pragmas are the target's: none is taken as an order to the engine itself
// (an empty keyword never matches an identifier), and "#pragma message" is
// passed on like any other.
#define BOOST_WAVE_PRAGMA_KEYWORD ""
#define BOOST_WAVE_SUPPORT_PRAGMA_MESSAGE 0
// A run is one thread: the engine's token lists need no lock around each
// allocation (the pools here hold this file's own token type only).
#define BOOST_POOL_NO_MT

// gcc's checks after inlining (free-nonheap-object, format-overflow) take
// the engine's own code for faults: an empty string's shared buffer is
// never freed, and its date and time fields fit their buffers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif
#include <boost/wave.hpp>
#include <boost/wave/cpplexer/cpp_lex_iterator.hpp>
#include <boost/wave/cpplexer/cpp_lex_token.hpp>
#include <boost/wave/cpplexer/re2clex/cpp_re2c_lexer.hpp>
#include <boost/pool/singleton_pool.hpp>
#include <deque>
#include <unordered_map>
#include <string_view>

#include "platform/check.h"

namespace brastel {
// The most blocks the pools of token data and list nodes take at a time.
// A pool writes its free list into every block of a new piece at once, so
// every page of it is touched; taking ever larger pieces without end left
// much of the last one touched and never used, over a quarter of a large
// run's memory and page faults. With the pool's and the allocator's few
// bytes in front, 8,000 blocks of 24 or 32 bytes just fit whole 64 KiB
// pages (8,192 would begin a page hardly used).
inline constexpr unsigned kMostPooledAtOnce = 8000;

// The engine's position of a token, as a type of this program's own, so
// that the token data below can be this program's too. The engine copies a
// position with every token; its own type copies the file's name each time
// (the name's shared text counts at most 255 holders, so most copies
// allocate). Here each name is kept once and a position points to it.
class Position {
public:
    using string_type = BOOST_WAVE_STRINGTYPE;

    Position() : file(named(string_type())), line(1), column(1) {}
    explicit Position(string_type const& file_, std::size_t line_ = 1, std::size_t column_ = 1)
        : file(named(file_)), line(static_cast<uint32_t>(line_)), column(static_cast<uint32_t>(column_)) {}

    string_type const& get_file() const { return *file; }
    std::size_t get_line() const { return line; }
    std::size_t get_column() const { return column; }
    void set_file(string_type const& file_) { file = named(file_); }
    void set_line(std::size_t line_) { line = static_cast<uint32_t>(line_); }
    void set_column(std::size_t column_) { column = static_cast<uint32_t>(column_); }

    friend bool operator==(Position const& a, Position const& b) {
        return a.column == b.column && a.line == b.line && a.file == b.file;
    }
    friend std::ostream& operator<<(std::ostream& o, Position const& p) {
        return o << p.get_file() << ":" << p.get_line() << ":" << p.get_column();
    }

private:
    // The one copy of a name; the name asked for last answers at once.
    static const string_type* named(string_type const& name) {
        static const string_type* last = nullptr;
        if (last && last->size() == name.size() && std::memcmp(last->c_str(), name.c_str(), name.size()) == 0)
            return last;
        // Kept to the end of the run: positions may outlive every other table.
        static auto* names = new std::unordered_map<std::string, std::unique_ptr<string_type>>();
        auto& slot = (*names)[std::string(name.c_str(), name.size())];
        if (!slot) slot = std::make_unique<string_type>(name.c_str(), name.size());
        last = slot.get();
        return last;
    }

    // Every token holds a position, most of them to the end of the run (in
    // the macros' definitions): a line and a column fit 32 bits (the engine
    // takes no #line number past 2^31 - 1, the run no line of 4 GiB).
    const string_type* file;  // one of named()'s
    uint32_t line;
    uint32_t column;
};
}  // namespace brastel

namespace brastel {
namespace {
// Runs of source tokens that no macro can touch, kept aside by the lexer
// (below) and written out by the output as they stand: the engine sees one
// marker identifier in place of each run, so that its per-token pipeline
// (look-up, queues, whitespace insertion) runs for the tokens that need it.
struct StashedToken {
    uint32_t offset, length;  // in RunStash::text
    uint32_t column;
    bool space;    // blanks stood before it in the run, or the engine would have put a blank there
    bool inherit;  // first in the run with nothing before it: the output's own blank state holds
};
struct StashedRun {
    Position pos;             // of the run's first token (the marker's)
    size_t first, count;      // in RunStash::tokens; the significant tokens only
    bool endsWithSpace;       // blanks end the run
};
struct RunStash {
    std::deque<StashedRun> runs;
    std::vector<StashedToken> tokens;
    std::string text;
    void dropFront() {
        runs.pop_front();
        if (runs.empty()) {
            tokens.clear();
            text.clear();
        }
    }
};
RunStash g_stash;
const char* const kRunMarker = "__brastel_run";
constexpr size_t kRunMarkerLength = 13;
// Whether the engine stands where a run may be kept aside (a group that is
// kept, no macro call gathered by brastel), and whether a word names a macro.
bool mayStash();
bool inSkippedGroup();
bool isMacroName(std::string_view name);
}  // namespace
}  // namespace brastel

namespace boost::wave::cpplexer::impl {
// A token's shared data as the engine's own, but for the cost of each copy:
// every token is copied many times on its way through the engine, and the
// engine's data counts its references atomically and takes a lock for each
// allocation, most of a run's time. A run is one thread, so a plain count
// and a pool without a lock do.
template <>
class token_data<BOOST_WAVE_STRINGTYPE, brastel::Position> {
public:
    using string_type = BOOST_WAVE_STRINGTYPE;
    using position_type = brastel::Position;

    token_data() : id(T_EOI), refcnt(1) {}
    explicit token_data(int) : id(T_UNKNOWN), refcnt(1) {}
    token_data(token_id id_, string_type const& value_, position_type const& pos_)
        : id(id_), refcnt(1), value(value_), pos(pos_) {}
    token_data(token_data const& rhs) : id(rhs.id), refcnt(1), value(rhs.value), pos(rhs.pos) {}

    std::size_t addref() { return ++refcnt; }
    std::size_t release() { return --refcnt; }
    std::size_t get_refcnt() const { return refcnt; }

    operator token_id() const { return id; }
    string_type const& get_value() const { return value; }
    position_type const& get_position() const { return pos; }
    void set_token_id(token_id id_) { id = id_; }
    void set_value(string_type const& value_) { value = value_; }
    void set_position(position_type const& pos_) { pos = pos_; }

    // Equal tokens may stand in different places.
    friend bool operator==(token_data const& lhs, token_data const& rhs) {
        return lhs.id == rhs.id && lhs.value == rhs.value;
    }

    static void* operator new([[maybe_unused]] std::size_t size) {
        BOOST_ASSERT(size == sizeof(token_data));
        void* p = pool<sizeof(token_data)>::malloc();
        if (!p) boost::throw_exception(std::bad_alloc());
        return p;
    }
    static void operator delete(void* p, std::size_t) {
        if (p) pool<sizeof(token_data)>::free(p);
    }

private:
    struct Tag {};
    template <std::size_t Size>
    using pool = boost::singleton_pool<Tag, Size, boost::default_user_allocator_new_delete, boost::details::pool::null_mutex,
                                       32, brastel::kMostPooledAtOnce>;
    // The count beside the kind, in the space their alignment leaves.
    token_id id;
    uint32_t refcnt;
    string_type value;
    position_type pos;
};
}  // namespace boost::wave::cpplexer::impl

namespace boost {
// The pool of the engine's token lists' nodes, as the engine's own but
// taking at most brastel::kMostPooledAtOnce nodes at a time (see there).
// Where a node's size is not this one the engine's own pool serves.
template <>
struct singleton_pool<fast_pool_allocator_tag, 2 * sizeof(void*) + sizeof(wave::cpplexer::lex_token<brastel::Position>),
                      default_user_allocator_new_delete, details::pool::null_mutex, 32, 0>
    : singleton_pool<fast_pool_allocator_tag, 2 * sizeof(void*) + sizeof(wave::cpplexer::lex_token<brastel::Position>),
                     default_user_allocator_new_delete, details::pool::null_mutex, 32, brastel::kMostPooledAtOnce> {};
}  // namespace boost

namespace boost::wave::util {
// The engine's table of the macros defined, as the engine's own but hashed:
// its ordered map costs a descent of many string comparisons for every
// macro defined and for every word it looks up, most of a run's time where
// headers define thousands of macros. Open addressing: a look-up reads one
// slot (part of the name's hash beside where its entry stands) and, where
// the hashes agree, the entry. A slot takes 8 bytes, so that the table of a
// unit of many thousands of macros stays small (each definition and each
// look-up touches a slot of it at random). Nothing depends on the order of
// the names; as with the engine's own table, an iterator stays valid until
// the next insertion.
template <typename DefinitionT>
struct symbol_table<BOOST_WAVE_STRINGTYPE, macro_definition<cpplexer::lex_token<brastel::Position>, DefinitionT>> {
    using StringT = BOOST_WAVE_STRINGTYPE;
    using MacroDefT = macro_definition<cpplexer::lex_token<brastel::Position>, DefinitionT>;
    using key_type = StringT;
    using mapped_type = boost::intrusive_ptr<MacroDefT>;
    using value_type = std::pair<const StringT, mapped_type>;

private:
    using Entry = value_type;
    struct Slot {
        uint32_t hash = 0;   // the low half of the name's
        uint32_t entry = 0;  // 1 + its index in `entries`; 0: never used; kErased: its entry went
    };
    static constexpr uint32_t kErased = ~uint32_t(0);
    static bool holds(Slot const& slot) { return slot.entry != 0 && slot.entry != kErased; }

    template <typename SlotT, typename ValueT>
    class basic_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ValueT;
        using difference_type = std::ptrdiff_t;
        using pointer = ValueT*;
        using reference = ValueT&;

        basic_iterator() = default;
        basic_iterator(SlotT* at_, SlotT* end_, Entry* const* entries_) : at(at_), end(end_), entries(entries_) {
            while (at != end && !holds(*at)) ++at;
        }
        template <typename OtherSlotT, typename OtherValueT>
        basic_iterator(basic_iterator<OtherSlotT, OtherValueT> const& other)
            : at(other.at), end(other.end), entries(other.entries) {}
        reference operator*() const { return *entries[at->entry - 1]; }
        pointer operator->() const { return entries[at->entry - 1]; }
        basic_iterator& operator++() {
            ++at;
            while (at != end && !holds(*at)) ++at;
            return *this;
        }
        basic_iterator operator++(int) {
            basic_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(basic_iterator const& a, basic_iterator const& b) { return a.at == b.at; }
        friend bool operator!=(basic_iterator const& a, basic_iterator const& b) { return a.at != b.at; }

    private:
        template <typename, typename>
        friend class basic_iterator;
        friend struct symbol_table;
        SlotT* at = nullptr;
        SlotT* end = nullptr;
        Entry* const* entries = nullptr;
    };

public:
    using iterator = basic_iterator<Slot, value_type>;
    using const_iterator = basic_iterator<const Slot, const value_type>;
    using iterator_type = iterator;
    using const_iterator_type = const_iterator;

    explicit symbol_table(long = 0) {}
    symbol_table(symbol_table const&) = delete;
    symbol_table& operator=(symbol_table const&) = delete;
    ~symbol_table() { clear(); }

    iterator begin() { return at(slots.data()); }
    iterator end() { return at(slotsEnd()); }
    const_iterator begin() const { return const_cast<symbol_table*>(this)->begin(); }
    const_iterator end() const { return const_cast<symbol_table*>(this)->end(); }

    iterator find(StringT const& name) { return at(lookUp(name, hashOf(name))); }
    const_iterator find(StringT const& name) const { return const_cast<symbol_table*>(this)->find(name); }
    std::pair<iterator, bool> insert(value_type const& value) {
        const std::size_t hash = hashOf(value.first);
        Slot* found = lookUp(value.first, hash);
        if (found != slotsEnd()) return {at(found), false};
        if ((used + 1) * 4 > slots.size() * 3) grow();
        const std::size_t mask = slots.size() - 1;
        std::size_t i = hash & mask;
        while (holds(slots[i])) i = (i + 1) & mask;
        Slot& slot = slots[i];
        entries.push_back(nullptr);
        entries.back() = new value_type(value);
        if (slot.entry == 0) ++used;
        slot.hash = static_cast<uint32_t>(hash);
        slot.entry = static_cast<uint32_t>(entries.size());
        return {at(&slot), true};
    }
    void erase(iterator it) {
        Entry*& entry = entries[it.at->entry - 1];
        delete entry;
        entry = nullptr;
        it.at->entry = kErased;
    }
    void clear() {
        for (Entry* entry : entries) delete entry;
        entries.clear();
        std::fill(slots.begin(), slots.end(), Slot());
        used = 0;
    }

private:
    static std::size_t hashOf(StringT const& name) {
        return std::hash<std::string_view>{}(std::string_view(name.data(), name.size()));
    }
    Slot* slotsEnd() { return slots.data() + slots.size(); }
    iterator at(Slot* slot) { return iterator(slot, slotsEnd(), entries.data()); }
    // The slot holding `name`, or the end.
    Slot* lookUp(StringT const& name, std::size_t hash) {
        if (slots.empty()) return slotsEnd();
        const std::size_t mask = slots.size() - 1;
        const uint32_t half = static_cast<uint32_t>(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.entry == 0) return slotsEnd();
            if (slot.entry != kErased && slot.hash == half && entries[slot.entry - 1]->first == name) return &slot;
        }
    }
    // Twice the room for the names held (erased slots and entries are
    // dropped). The table stays far below 2^32 slots: the low half of a
    // hash places a name as the whole would.
    void grow() {
        std::size_t live = 0;
        for (Slot const& slot : slots) live += holds(slot);
        std::size_t size = 1024;
        while (size * 3 < (live + 1) * 8) size *= 2;
        std::vector<Slot> bigger(size);
        std::vector<Entry*> kept;
        kept.reserve(size * 3 / 4);
        for (Slot const& slot : slots) {
            if (!holds(slot)) continue;
            kept.push_back(entries[slot.entry - 1]);
            std::size_t i = slot.hash & (size - 1);
            while (bigger[i].entry != 0) i = (i + 1) & (size - 1);
            bigger[i] = {slot.hash, static_cast<uint32_t>(kept.size())};
        }
        slots = std::move(bigger);
        entries = std::move(kept);
        used = live;
    }

    struct get_first {
        using result_type = StringT const&;
        template <typename First, typename Second>
        StringT const& operator()(std::pair<First, Second> const& p) const { return p.first; }
    };

public:
    using name_iterator = transform_iterator<get_first, iterator>;
    using const_name_iterator = transform_iterator<get_first, const_iterator>;
    template <typename Iterator>
    static transform_iterator<get_first, Iterator> make_iterator(Iterator it) {
        return boost::make_transform_iterator<get_first>(it);
    }

private:
    std::vector<Slot> slots;     // a power of two long, or empty
    std::vector<Entry*> entries;  // by slots' entry numbers; null where erased
    std::size_t used = 0;        // slots holding or having held an entry
};
}  // namespace boost::wave::util

namespace boost::wave::cpplexer::re2clex {
// The engine's buffer refill for the text type brastel hands its scanner (below), as the engine's own but
// for its first call, where it copies nothing from a buffer not yet made
// (memmove from a null pointer, a fault to the undefined-behaviour checks),
// and for two costs of every byte: the text is copied in one piece, and
// only a backslash or a '?' is asked whether it starts a line splice.
template <>
uchar* fill<const unsigned char*>(Scanner<const unsigned char*>* s, uchar* cursor)
{
    constexpr std::ptrdiff_t kScannerBufferSize = 196608;  // the engine's
    using namespace std;    // some systems have memcpy etc. in namespace std
    if(!s->eof)
    {
        uchar* p;
        std::ptrdiff_t cnt = s->tok - s->bot;
        if(cnt)
        {
            if (NULL == s->lim)
                s->lim = s->top;
            memmove(s->bot, s->tok, s->lim - s->tok);
            s->tok = s->cur = s->bot;
            s->ptr -= cnt;
            cursor -= cnt;
            s->lim -= cnt;
            adjust_eol_offsets(s, cnt);
        }

        if((s->top - s->lim) < kScannerBufferSize)
        {
            uchar *buf = (uchar*) malloc(((s->lim - s->bot) + kScannerBufferSize)*sizeof(uchar));
            if (buf == 0)
            {
                (*s->error_proc)(s, lexing_exception::unexpected_error,
                    "Out of memory!");

                /* get the scanner to stop */
                *cursor = 0;
                return cursor;
            }

            if (s->lim != s->tok) memmove(buf, s->tok, s->lim - s->tok);  // none at the first fill
            s->tok = s->cur = buf;
            s->ptr = &buf[s->ptr - s->bot];
            cursor = &buf[cursor - s->bot];
            s->lim = &buf[s->lim - s->bot];
            s->top = &s->lim[kScannerBufferSize];
            free(s->bot);
            s->bot = buf;
        }

        cnt = std::distance(s->act, s->last);
        if (cnt > kScannerBufferSize)
            cnt = kScannerBufferSize;
        if (cnt > 0) std::memcpy(s->lim, s->act, static_cast<size_t>(cnt));  // the text is in one piece
        s->act += cnt;

        if (cnt != kScannerBufferSize)
        {
            s->eof = &s->lim[cnt]; *(s->eof)++ = '\0';
        }

        /* backslash-newline erasing time */

        /* first scan for backslash-newline and erase them */
        // Only a backslash or a '?' may start one: the scan goes from one
        // to the next (found again only after the text moved).
        uchar* nextBackslash = s->lim;  // where each is, when not before p
        uchar* nextQuestion = s->lim;
        bool known = false;
        for (p = s->lim; p < s->lim + cnt - 2; ++p)
        {
            int len = 0;
            uchar* const end = s->lim + cnt - 2;
            if (!known || nextBackslash < p) {
                nextBackslash = static_cast<uchar*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
                if (!nextBackslash) nextBackslash = end;
            }
            if (!known || nextQuestion < p) {
                nextQuestion = static_cast<uchar*>(std::memchr(p, '?', static_cast<std::size_t>(end - p)));
                if (!nextQuestion) nextQuestion = end;
            }
            known = true;
            p = std::min(nextBackslash, nextQuestion);
            if (p >= end) break;
            const std::ptrdiff_t before = cnt;  // a splice taken out moves the text after it
            if (is_backslash(p, s->lim + cnt, len))
            {
                if (*(p+len) == '\n')
                {
                    int offset = len + 1;
                    memmove(p, p + offset, s->lim + cnt - p - offset);
                    cnt -= offset;
                    --p;
                    aq_enqueue(s->eol_offsets, p - s->bot + 1);
                }
                else if (*(p+len) == '\r')
                {
                    if (*(p+len+1) == '\n')
                    {
                        int offset = len + 2;
                        memmove(p, p + offset, s->lim + cnt - p - offset);
                        cnt -= offset;
                        --p;
                    }
                    else
                    {
                        int offset = len + 1;
                        memmove(p, p + offset, s->lim + cnt - p - offset);
                        cnt -= offset;
                        --p;
                    }
                    aq_enqueue(s->eol_offsets, p - s->bot + 1);
                }
            }
            known = cnt == before;
        }

        /* FIXME: the following code should be fixed to recognize correctly the
                  trigraph backslash token */

        /* check to see if what we just read ends in a backslash */
        if (cnt >= 2)
        {
            uchar last = s->lim[cnt-1];
            uchar last2 = s->lim[cnt-2];
            /* check \ EOB */
            if (last == '\\')
            {
                int next = get_one_char(s);
                /* check for \ \n or \ \r or \ \r \n straddling the border */
                if (next == '\n')
                {
                    --cnt; /* chop the final \, we've already read the \n. */
                    aq_enqueue(s->eol_offsets, cnt + (s->lim - s->bot));
                }
                else if (next == '\r')
                {
                    int next2 = get_one_char(s);
                    if (next2 == '\n')
                    {
                        --cnt; /* skip the backslash */
                    }
                    else
                    {
                        /* rewind one, and skip one char */
                        rewind_stream(s, -1);
                        --cnt;
                    }
                    aq_enqueue(s->eol_offsets, cnt + (s->lim - s->bot));
                }
                else if (next != -1) /* -1 means end of file */
                {
                    /* next was something else, so rewind the stream */
                    rewind_stream(s, -1);
                }
            }
            /* check \ \r EOB */
            else if (last == '\r' && last2 == '\\')
            {
                int next = get_one_char(s);
                if (next == '\n')
                {
                    cnt -= 2; /* skip the \ \r */
                }
                else
                {
                    /* rewind one, and skip two chars */
                    rewind_stream(s, -1);
                    cnt -= 2;
                }
                aq_enqueue(s->eol_offsets, cnt + (s->lim - s->bot));
            }
            /* check \ \n EOB */
            else if (last == '\n' && last2 == '\\')
            {
                cnt -= 2;
                aq_enqueue(s->eol_offsets, cnt + (s->lim - s->bot));
            }
        }

        s->lim += cnt;
        if (s->eof) /* eof needs adjusting if we erased backslash-newlines */
        {
            s->eof = s->lim;
            *(s->eof)++ = '\0';
        }
    }
    return cursor;
}

// The engine's scanner, for the text type brastel hands it, as the engine
// builds it but for two costs of every token: its cursor's steps are calls
// into the engine's library, and it makes (allocates) an empty string for
// the delimiter of C++'s raw string literals, which C does not have.
template <>
boost::wave::token_id scan<const unsigned char*>(Scanner<const unsigned char*>* s) {
    struct uchar_wrapper {
        uchar_wrapper(uchar* base_cursor_, std::size_t column_ = 1) : base_cursor(base_cursor_), column(column_) {}
        uchar_wrapper& operator++() {
            ++base_cursor;
            ++column;
            return *this;
        }
        uchar_wrapper& operator--() {
            --base_cursor;
            --column;
            return *this;
        }
        uchar operator*() const { return *base_cursor; }
        operator uchar*() const { return base_cursor; }
        std::ptrdiff_t operator-(uchar_wrapper const& rhs) const { return base_cursor - rhs.base_cursor; }
        uchar* base_cursor;
        std::size_t column;
    };
    BOOST_ASSERT(0 != s->error_proc);
    uchar_wrapper cursor(s->tok = s->cur, s->column = s->curr_column);
    uchar_wrapper marker(s->ptr);
    uchar_wrapper limit(s->lim);
    using string_type = std::string;
    string_type rawstringdelim;
#define YYCTYPE uchar
#define YYCURSOR cursor
#define YYLIMIT limit
#define YYMARKER marker
#define YYFILL(n)                                              \
    {                                                          \
        cursor = uchar_wrapper(fill(s, cursor), cursor.column); \
        limit = uchar_wrapper(s->lim);                         \
    }
#define BOOST_WAVE_RET(i)              \
    {                                  \
        BOOST_WAVE_UPDATE_CURSOR()     \
        if (s->cur > s->lim) return T_EOF; \
        return (i);                    \
    }
// Most tokens follow no line splice: the splices passed are counted only
// where the scanner took one out.
#undef BOOST_WAVE_UPDATE_CURSOR
#define BOOST_WAVE_UPDATE_CURSOR()                                                      \
    {                                                                                   \
        if (!AQ_EMPTY(s->eol_offsets)) s->line += count_backslash_newlines(s, cursor); \
        s->curr_column = cursor.column;                                                 \
        s->cur = cursor;                                                                \
        s->lim = limit;                                                                 \
        s->ptr = marker;                                                                \
    }
#include <boost/wave/cpplexer/re2clex/cpp_re.inc>
// the engine's own again
#undef BOOST_WAVE_UPDATE_CURSOR
#define BOOST_WAVE_UPDATE_CURSOR()                      \
    {                                                   \
        s->line += count_backslash_newlines(s, cursor); \
        s->curr_column = cursor.column;                 \
        s->cur = cursor;                                \
        s->lim = limit;                                 \
        s->ptr = marker;                                \
    }
#undef BOOST_WAVE_RET
#undef YYFILL
#undef YYMARKER
#undef YYLIMIT
#undef YYCURSOR
#undef YYCTYPE
}

// The engine's lexer for the text brastel hands it, as the engine's own
// but for one thing: a line of plain tokens is read whole, and each run of
// it that no macro can touch is kept aside (brastel::g_stash) and stands as
// one marker identifier in the engine's input. A run starts at the line's
// start or at a blank, outside parentheses and not after a word or after
// the ')' of a macro call (the engine may still look there for a call's
// '('); it holds no word that names a macro and ends at a blank or at the
// line's end. The first line of each text, and each line after a
// directive, goes to the engine whole: the engine may read its first token
// before it acts on the directive before it.
template <>
class lexer<const unsigned char*, brastel::Position, lex_token<brastel::Position>> {
public:
    using IteratorT = const unsigned char*;
    using PositionT = brastel::Position;
    using token_type = lex_token<brastel::Position>;
    using string_type = token_type::string_type;

    lexer(IteratorT const& first, IteratorT const& last, PositionT const& pos, boost::wave::language_support language_)
        : scanner(first, last), filename(pos.get_file()), at_eof(false), language(language_), here(filename) {
        scanner.line = pos.get_line();
        scanner.column = scanner.curr_column = pos.get_column();
        scanner.error_proc = report_error;
        scanner.file_name = filename.c_str();
        scanner.enable_ms_extensions = BOOST_WAVE_SUPPORT_MS_EXTENSIONS != 0;
#if BOOST_WAVE_SUPPORT_VARIADICS_PLACEMARKERS != 0
        scanner.act_in_c99_mode = boost::wave::need_c99(language_);
#endif
#if BOOST_WAVE_SUPPORT_IMPORT_KEYWORD != 0
        scanner.enable_import_keyword = !boost::wave::need_c99(language_);
#else
        scanner.enable_import_keyword = false;
#endif
        scanner.detect_pp_numbers = boost::wave::need_prefer_pp_numbers(language_);
        scanner.single_line_only = boost::wave::need_single_line(language_);
#if BOOST_WAVE_SUPPORT_CPP0X != 0
        scanner.act_in_cpp0x_mode = boost::wave::need_cpp0x(language_);
#else
        scanner.act_in_cpp0x_mode = false;
#endif
    }
    ~lexer() { free(scanner.bot); }
    lexer(lexer const&) = delete;
    lexer& operator=(lexer const&) = delete;

    token_type& get(token_type& result) {
        if (queued < queue.size()) {
            result = queue[queued++];
            if (queued == queue.size()) {
                queue.clear();
                queued = 0;
            }
            return result;
        }
        if (at_eof) return result = token_type();
        if (atLineStart && !afterDirective) {
            if (brastel::inSkippedGroup()) skipLine();
            else if (!poisoned && brastel::mayStash() && readLine()) return get(result);
        }
        std::size_t actline = scanner.line;
        token_id id = token_id(scan(&scanner));
        make(result, id, reinterpret_cast<char const*>(scanner.tok), static_cast<size_t>(scanner.cur - scanner.tok), actline,
             scanner.column);
        std::string_view text(result.get_value().c_str(), result.get_value().size());
        track(id, text);
        return guards.detect_guard(result);
    }
    void set_position(PositionT const& pos) {
        // the file name and line number only
        filename = pos.get_file();
        here = PositionT(filename);
        scanner.line = pos.get_line();
        scanner.file_name = filename.c_str();
    }
    bool has_include_guards(std::string& guard_name) const { return guards.detected(guard_name); }

    static int report_error(Scanner<IteratorT> const* s, int errcode, char const* msg, ...) {
        BOOST_ASSERT(0 != s);
        BOOST_ASSERT(0 != msg);
        char buffer[200];
        va_list params;
        va_start(params, msg);
        std::vsnprintf(buffer, sizeof buffer, msg, params);
        va_end(params);
        BOOST_WAVE_LEXER_THROW_VAR(lexing_exception, errcode, buffer, s->line, s->column, s->file_name);
        return 0;
    }

private:
    // The engine's token for the text [text, text + length) of kind id.
    void make(token_type& result, token_id id, char const* text, size_t length, std::size_t actline, std::size_t column) {
        switch (id) {
        // The checks and the conversion look only at backslashes and "??".
        case T_IDENTIFIER:
            value = string_type(text, length);
            if (!boost::wave::need_no_character_validation(language) && std::memchr(text, '\\', length))
                impl::validate_identifier_name(value, actline, column, filename);
            break;
        case T_STRINGLIT:
        case T_CHARLIT:
        case T_RAWSTRINGLIT:
            value = string_type(text, length);
            if (boost::wave::need_convert_trigraphs(language) && std::string_view(text, length).find("??") != std::string_view::npos)
                value = impl::convert_trigraphs(value);
            if (!boost::wave::need_no_character_validation(language) && std::memchr(value.c_str(), '\\', value.size()))
                impl::validate_literal(value, actline, column, filename);
            break;
        case T_PP_HHEADER:
        case T_PP_QHEADER:
        case T_PP_INCLUDE: {
            value = string_type(text, length);
#if BOOST_WAVE_SUPPORT_INCLUDE_NEXT != 0
            typename string_type::size_type start = value.find("include");
            if (value.compare(start, 12, "include_next", 12) == 0)
                id = token_id(static_cast<unsigned>(id) | static_cast<unsigned>(AltTokenType));
#endif
            break;
        }
        case T_LONGINTLIT:
            value = string_type(text, length);
            if (!boost::wave::need_long_long(language)) {
                BOOST_WAVE_LEXER_THROW(lexing_exception, invalid_long_long_literal, value.c_str(), actline, column,
                                       filename.c_str());
            }
            break;
        case T_OCTALINT:
        case T_DECIMALINT:
        case T_HEXAINT:
        case T_INTLIT:
        case T_FLOATLIT:
        case T_FIXEDPOINTLIT:
        case T_CCOMMENT:
        case T_CPPCOMMENT:
        case T_SPACE:
        case T_SPACE2:
        case T_ANY:
        case T_PP_NUMBER:
            if (length == 1 && text[0] == ' ') value = oneBlank();  // most blanks: shared, not made
            else value = string_type(text, length);
            break;
        case T_EOF:
            // the next call answers T_EOI, the input's true end
            at_eof = true;
            value.clear();
            break;
        case T_OR_TRIGRAPH:
        case T_XOR_TRIGRAPH:
        case T_LEFTBRACE_TRIGRAPH:
        case T_RIGHTBRACE_TRIGRAPH:
        case T_LEFTBRACKET_TRIGRAPH:
        case T_RIGHTBRACKET_TRIGRAPH:
        case T_COMPL_TRIGRAPH:
        case T_POUND_TRIGRAPH:
            if (boost::wave::need_convert_trigraphs(language)) value = cache().get_token_value(BASEID_FROM_TOKEN(id));
            else value = string_type(text, length);
            break;
        case T_ANY_TRIGRAPH:
            if (boost::wave::need_convert_trigraphs(language)) value = impl::convert_trigraph(string_type(text));
            else value = string_type(text, length);
            break;
        default:
            if ((bits(id) & bits(TokenTypeMask)) != (bits(id) & bits(ExtTokenTypeMask)) || isCategory(id, UnknownTokenType))
                value = string_type(text, length);
            else
                value = cache().get_token_value(id);
            break;
        }
        // the scanner gives a newline token the new line's number
        // Made where it goes: a token made aside and assigned costs two
        // more changes of its count and a release for every token.
        result.~token_type();
        try {
            new (&result) token_type(id, value, at(actline, column));
        } catch (...) {
            new (&result) token_type();
            throw;
        }
    }

    PositionT at(std::size_t line_, std::size_t column) const {
        PositionT pos = here;
        pos.set_line(line_);
        pos.set_column(column);
        return pos;
    }

    // Whether the line at the cursor, in a group the engine skips, can be
    // passed over without its tokens: the engine looks only for directives
    // there, and every token of its lines before the first after a
    // directive has told the include-guard detection all it needs.
    void skipLine() {
        const uchar* p = scanner.cur;
        if (p == nullptr || p >= scanner.lim) return;
        const uchar* nl = static_cast<const uchar*>(std::memchr(p, '\n', static_cast<size_t>(scanner.lim - p)));
        if (nl == nullptr || spliced(nl) || !plainLine(p, nl)) return;
        std::string_view text(reinterpret_cast<char const*>(p), static_cast<size_t>(nl - p));
        if (text.find("__brastel_") != std::string_view::npos) return;
        scanner.curr_column += static_cast<std::size_t>(nl - p);
        scanner.cur = scanner.ptr = const_cast<uchar*>(nl);
    }
    // Whether a line splice was taken out of the buffer before `nl`.
    bool spliced(const uchar* nl) {
        std::size_t splice = get_first_eol_offset(&scanner);
        return splice != static_cast<std::size_t>(static_cast<unsigned int>(-1)) &&
               splice <= static_cast<std::size_t>(nl - scanner.bot) + 1;
    }

    // The engine's category tests, without mixing its two enumeration types.
    template <typename EnumT>
    static unsigned bits(EnumT e) {
        return static_cast<unsigned>(e);
    }
    static bool isCategory(token_id id, token_category category) {
        return (bits(id) & bits(TokenTypeMask)) == (bits(category) & bits(TokenTypeMask));
    }
    static token_id base(token_id id) { return token_id(bits(id) & bits(MainTokenMask)); }

    static bool blank(token_id id) { return id == T_SPACE || id == T_SPACE2 || id == T_CCOMMENT; }
    static bool endOfLine(token_id id) { return id == T_NEWLINE || id == T_CPPCOMMENT || id == T_EOF || id == T_EOI; }
    static bool wordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool word(token_id id, std::string_view text) {
        return !text.empty() && wordStart(text[0]) && id != T_STRINGLIT && id != T_CHARLIT;
    }
    static bool macroLike(std::string_view text) {
        return text.compare(0, 2, "__") == 0 || text == "_Pragma" || brastel::isMacroName(text);
    }

    // A word that names a macro (or may: the engine's own names, _Pragma).
    static bool macroWord(token_id id, std::string_view text) { return word(id, text) && macroLike(text); }

    // Where the source stands after each token the lexer reads, whether
    // the engine sees it or not; `macro`: macroWord() of the token where
    // the caller has it, else -1.
    void track(token_id id, std::string_view text, int macro = -1) {
        if (endOfLine(id)) {
            if (lineHasTokens) afterDirective = lineIsDirective;
            lineHasTokens = lineIsDirective = false;
            atLineStart = true;
            return;
        }
        atLineStart = false;
        if (blank(id) || id == T_CONTLINE) return;
        if (!lineHasTokens) {
            lineHasTokens = true;
            lineIsDirective = isCategory(id, PPTokenType) || base(id) == T_POUND;
        }
        if (lineIsDirective) return;
        if (id == T_LEFTPAREN) {
            ++depth;
        } else if (id == T_RIGHTPAREN && --depth < 0) {
            poisoned = true;  // parentheses no longer tell where a call stands
        }
        const bool isWord = word(id, text);
        if (isWord && (macro < 0 ? macroLike(text) : macro > 0)) macroCall = true;
        else if (!isWord && id != T_LEFTPAREN && id != T_RIGHTPAREN && depth == 0) macroCall = false;
        lastWord = isWord;
        lastClose = id == T_RIGHTPAREN;
    }
    bool runMayStart() const { return depth == 0 && !poisoned && !lastWord && !(lastClose && macroCall); }

    // A token of a run: a kind that the engine passes on as written and
    // that no macro can change; `macro`: macroWord() of the token.
    static bool keepable(token_id id, std::string_view text, bool macro) {
        if (blank(id)) return true;
        if (id == T_IDENTIFIER || isCategory(id, KeywordTokenType)) return !macro;
        switch (id) {
        case T_STRINGLIT:
        case T_CHARLIT:
        case T_INTLIT:
        case T_FLOATLIT:
        case T_DECIMALINT:
        case T_HEXAINT:
        case T_OCTALINT:
            return true;
        case T_PP_NUMBER: {
            // the engine splits a number only where it is not one
            for (char c : text)
                if (!(wordStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return false;
            return true;
        }
        default:
            break;
        }
        if (!isCategory(id, OperatorTokenType) || base(id) == T_POUND || base(id) == T_POUND_POUND)
            return false;
        return !macro;
    }

    // Whether the line from the cursor can be read whole here: it ends in
    // the scanner's buffer, holds no line splice, no directive, no
    // character the engine would report or convert, and every comment and
    // literal (brastel's markers) closes on it.
    // The characters plainLine() passes at once: letters, digits, '_',
    // blanks and the operators' characters but '/', '?' and '%'.
    struct PlainChars {
        bool plain[256] = {};
        PlainChars() {
            for (int c = 0; c < 256; ++c)
                plain[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == ' ' || c == '\t';
            for (char c : std::string_view("{}[]()<>;:,.+-*&|^!~=")) plain[static_cast<uchar>(c)] = true;
        }
    };
    bool plainLine(const uchar* p, const uchar* end) const {
        static const PlainChars chars;
        for (const uchar* q = p; q < end;) {
            while (q < end && chars.plain[*q]) ++q;
            if (q == end) break;
            uchar c = *q;
            switch (c) {
            case '"':
            case '\'': {
                const uchar* r = q + 1;
                if (end - r < 5 || r[0] != '`' || r[1] != '@') return false;
                r += 2;
                const uchar* digits = r;
                while (r < end && *r >= '0' && *r <= '9') ++r;
                if (r == digits || end - r < 3 || r[0] != '@' || r[1] != '`' || r[2] != c) return false;
                q = r + 3;
                continue;
            }
            case '/':
                if (q + 1 < end && q[1] == '*') {
                    const uchar* r = q + 2;
                    while (r + 1 < end && !(r[0] == '*' && r[1] == '/')) {
                        if (!commentChar(r[0], r + 1 < end ? r[1] : 0)) return false;
                        ++r;
                    }
                    if (r + 1 >= end) return false;
                    q = r + 2;
                    continue;
                }
                if (q + 1 < end && q[1] == '/') {
                    for (const uchar* r = q + 2; r < end; ++r)
                        if (!commentChar(r[0], r + 1 < end ? r[1] : 0)) return false;
                    return true;
                }
                ++q;
                continue;
            case '?':
                if (q + 1 < end && q[1] == '?') return false;
                ++q;
                continue;
            case '%':
                if (q + 1 < end && q[1] == ':') return false;
                ++q;
                continue;
            case '{': case '}': case '[': case ']': case '(': case ')': case '<': case '>': case ';': case ':':
            case ',': case '.': case '+': case '-': case '*': case '&': case '|': case '^': case '!': case '~':
            case '=':
                ++q;
                continue;
            default:
                return false;
            }
        }
        return true;
    }
    static bool commentChar(uchar c, uchar next) {
        if (c == '?' && next == '?') return false;
        return c >= 0x20 && c < 0x7f && c != '\\';
    }

    struct Scanned {
        token_id id;
        uint32_t offset, length;
        std::size_t line, column;
    };

    // Reads the line at the cursor whole when it is plain: its runs go to
    // the stash, the rest to the queue as the engine's tokens. False when
    // the line is left to get() token by token.
    bool readLine() {
        const uchar* p = scanner.cur;
        if (p == nullptr || p >= scanner.lim) return false;
        const uchar* nl = static_cast<const uchar*>(std::memchr(p, '\n', static_cast<size_t>(scanner.lim - p)));
        if (nl == nullptr || spliced(nl) || !plainLine(p, nl)) return false;

        lineText.clear();
        line.clear();
        for (;;) {
            std::size_t actline = scanner.line;
            token_id id = token_id(scan(&scanner));
            size_t length = static_cast<size_t>(scanner.cur - scanner.tok);
            line.push_back({id, static_cast<uint32_t>(lineText.size()), static_cast<uint32_t>(length), actline, scanner.column});
            lineText.append(reinterpret_cast<char const*>(scanner.tok), length);
            if (endOfLine(id) || line.size() > 100000) break;
        }
        const size_t eol = line.size() - 1;
        bool whole = endOfLine(line[eol].id) && line[eol].id != T_EOF && line[eol].id != T_EOI;
        for (const Scanned& t : line) whole = whole && t.line == line[0].line;

        size_t engineFrom = 0;
        long runStart = -1, runEnd = -1;
        auto text = [&](const Scanned& t) { return std::string_view(lineText.data() + t.offset, t.length); };
        auto toEngine = [&](size_t upto) {
            for (; engineFrom < upto; ++engineFrom) {
                const Scanned& t = line[engineFrom];
                queue.emplace_back();
                make(queue.back(), t.id, lineText.data() + t.offset, t.length, t.line, t.column);
                guards.detect_guard(queue.back());
            }
        };
        auto closeRun = [&]() {
            if (runStart >= 0 && runEnd >= runStart) {
                bool significant = false;
                for (long m = runStart; m <= runEnd; ++m) significant = significant || !blank(line[m].id);
                if (significant) {
                    toEngine(static_cast<size_t>(runStart));
                    stash(static_cast<size_t>(runStart), static_cast<size_t>(runEnd));
                    engineFrom = static_cast<size_t>(runEnd) + 1;
                }
            }
            runStart = runEnd = -1;
        };
        for (size_t m = 0; m < eol; ++m) {
            const Scanned& t = line[m];
            const bool isBlank = blank(t.id);
            if (whole && runStart < 0 && (m == 0 || isBlank) && runMayStart()) runStart = static_cast<long>(m);
            const bool macro = macroWord(t.id, text(t));
            if (runStart >= 0) {
                if (!keepable(t.id, text(t), macro)) closeRun();
                else if (isBlank || m + 1 == eol) runEnd = static_cast<long>(m);
            }
            track(t.id, text(t), macro);
        }
        closeRun();
        toEngine(line.size());
        track(line[eol].id, text(line[eol]), macroWord(line[eol].id, text(line[eol])));
        return true;
    }

    // Keeps the tokens [from, to] of the line aside as one run and queues
    // its marker. The blanks between its tokens are the engine's: one where
    // the source has blanks, or where two tokens written together would read
    // as one.
    void stash(size_t from, size_t to) {
        brastel::RunStash& st = brastel::g_stash;
        brastel::StashedRun run{at(line[from].line, line[from].column), st.tokens.size(), 0,
                                blank(line[to].id)};
        boost::wave::util::insert_whitespace_detection spacing;
        if (from == 0) spacing.shift_tokens(T_NEWLINE);
        bool blanks = false, first = true;
        for (size_t m = from; m <= to; ++m) {
            const Scanned& t = line[m];
            if (blank(t.id)) {
                spacing.shift_tokens(t.id);
                blanks = true;
                continue;
            }
            std::string_view text(lineText.data() + t.offset, t.length);
            const bool inserted = spacing.must_insert(t.id, text);
            if (inserted) spacing.shift_tokens(T_SPACE);
            spacing.shift_tokens(t.id);
            const bool space = blanks || inserted;
            st.tokens.push_back({static_cast<uint32_t>(st.text.size()), t.length, static_cast<uint32_t>(t.column), space,
                                 first && !space});
            st.text.append(text);
            blanks = first = false;
        }
        run.count = st.tokens.size() - run.first;
        queue.emplace_back(T_IDENTIFIER, marker(), run.pos);
        guards.detect_guard(queue.back());
        st.runs.push_back(std::move(run));
    }
    // A text shared by the tokens that hold it. The engine's shared text
    // counts at most 255 holders, past which every copy makes (allocates)
    // its own, and the tokens of macro definitions hold theirs to the end
    // of the run: so the text is made afresh every so many copies.
    struct SharedText {
        string_type text;
        unsigned copies = 0;
        string_type const& get() {
            if (++copies == 128) {
                copies = 0;
                text = string_type(text.c_str(), text.size());
            }
            return text;
        }
    };
    static string_type const& oneBlank() {
        static SharedText text{string_type(" ")};
        return text.get();
    }
    // The texts of the fixed tokens, made once for every lexer of the run
    // (a header's lexer would make them all again).
    struct FixedTexts {
        std::vector<SharedText> texts;
        FixedTexts() : texts(T_LAST_TOKEN - T_FIRST_TOKEN) {
            for (unsigned i = T_FIRST_TOKEN; i < T_LAST_TOKEN; ++i)
                texts[i - T_FIRST_TOKEN].text = string_type(boost::wave::get_token_value(token_id(i)));
        }
        string_type const& get_token_value(token_id id) { return texts[BASEID_FROM_TOKEN(id) - T_FIRST_TOKEN].get(); }
    };
    static FixedTexts& cache() {
        static FixedTexts texts;
        return texts;
    }
    static string_type const& marker() {
        static SharedText text{string_type(brastel::kRunMarker)};
        return text.get();
    }

    Scanner<IteratorT> scanner;
    string_type filename;
    string_type value;
    bool at_eof;
    boost::wave::language_support language;
    include_guards<token_type> guards;
    PositionT here;  // the file's, for each token's position

    std::vector<token_type> queue;  // tokens of a line read whole, for the engine
    size_t queued = 0;              // of them already handed out
    std::vector<Scanned> line;
    std::string lineText;
    bool atLineStart = true;
    bool lineHasTokens = false, lineIsDirective = false;
    bool afterDirective = true;  // the last line holding tokens was a directive (or none was read yet)
    bool poisoned = false;
    int depth = 0;               // parentheses open outside directives
    bool lastWord = false, lastClose = false;
    bool macroCall = false;      // a macro's name was read and nothing since shows its call has ended
};
}  // namespace boost::wave::cpplexer::re2clex
// The directive grammars, instantiated here for the lexer iterator below.
#include <boost/wave/grammars/cpp_defined_grammar.hpp>
#include <boost/wave/grammars/cpp_chlit_grammar.hpp>
#include <boost/wave/grammars/cpp_expression_grammar.hpp>
#include <boost/wave/grammars/cpp_intlit_grammar.hpp>
#include <boost/wave/grammars/cpp_grammar.hpp>
#include <boost/wave/grammars/cpp_has_include_grammar.hpp>
#include <boost/wave/grammars/cpp_predef_macros_grammar.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/path.h"
#include "preprocessor/if_expression.h"

namespace brastel {

namespace {

namespace wave = boost::wave;

// The engine's category tests are macros that mix two enumeration types;
// these compare the same bits as plain numbers.
bool inCategory(wave::token_id id, wave::token_category category) {
    const unsigned mask = wave::TokenTypeMask;
    return (static_cast<unsigned>(id) & mask) == (static_cast<unsigned>(category) & mask);
}

bool inExtCategory(wave::token_id id, wave::token_category category) {
    const unsigned mask = wave::ExtTokenTypeMask;
    return (static_cast<unsigned>(id) & mask) == (static_cast<unsigned>(category) & mask);
}

// Raised by the hooks to end a run at once (a runaway expansion, too many errors).
struct StopRun {};

// A set of 64-bit keys in one table (open addressing, linear probing):
// no allocation per key, for the many tokens of macro definitions.
class KeySet {
public:
    void insert(uint64_t key) {
        if (key == kEmpty) {
            hasEmptyKey = true;
            return;
        }
        if ((count + 1) * 4 > slots.size() * 3) grow();
        if (place(slots, key)) ++count;
    }
    bool contains(uint64_t key) const {
        if (key == kEmpty) return hasEmptyKey;
        if (slots.empty()) return false;
        for (size_t i = slotOf(key, slots.size());; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == key) return true;
            if (slots[i] == kEmpty) return false;
        }
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    static size_t slotOf(uint64_t key, size_t size) {
        // Every bit of the line and the column reaches the low bits: with
        // one step of mixing only, the positions of a file's definitions
        // (many columns of many lines) filled runs of slots, and a look-up
        // walked several slots.
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ull;
        key ^= key >> 33;
        return static_cast<size_t>(key) & (size - 1);
    }
    // False when the key was there already.
    static bool place(std::vector<uint64_t>& table, uint64_t key) {
        for (size_t i = slotOf(key, table.size());; i = (i + 1) & (table.size() - 1)) {
            if (table[i] == key) return false;
            if (table[i] == kEmpty) {
                table[i] = key;
                return true;
            }
        }
    }
    void grow() {
        std::vector<uint64_t> bigger(slots.empty() ? 64 : slots.size() * 2, kEmpty);
        for (uint64_t key : slots)
            if (key != kEmpty) place(bigger, key);
        slots = std::move(bigger);
    }
    std::vector<uint64_t> slots;  // a power of two long, or empty
    size_t count = 0;
    bool hasEmptyKey = false;
};

// A set of token positions (file, line, column). Most look-ups in a row
// are in one file, so the last file's set is kept at hand.
class PositionSet {
public:
    template <typename PositionT>
    void insert(PositionT const& p) {
        Positions* positions = lastFile == &p.get_file() ? last : setOf(p.get_file(), true);
        size_t line = p.get_line();
        if (line >= positions->lines.size()) positions->lines.resize(line + 1);
        positions->lines[line] = true;
        positions->at.insert(key(p));
    }
    template <typename PositionT>
    bool contains(PositionT const& p) const {
        const Positions* positions = lastFile == &p.get_file() ? last : setOf(p.get_file(), false);
        if (!positions) return false;
        size_t line = p.get_line();
        return line < positions->lines.size() && positions->lines[line] && positions->at.contains(key(p));
    }

private:
    // The lines holding any of the positions answer most look-ups.
    struct Positions {
        std::vector<bool> lines;
        KeySet at;
    };
    template <typename PositionT>
    static uint64_t key(PositionT const& p) {
        return (static_cast<uint64_t>(p.get_line()) << 32) | static_cast<uint32_t>(p.get_column());
    }
    // A position's file name is kept once for the run (Position): the same
    // name is the same file.
    using Name = BOOST_WAVE_STRINGTYPE;
    Positions* setOf(const Name& file, bool create) const {
        if (lastFile == &file) return last;
        if (!create && lastMissing == &file) return nullptr;
        auto it = byFile.find(std::string(file.c_str(), file.size()));
        if (it == byFile.end()) {
            if (!create) {
                lastMissing = &file;
                return nullptr;
            }
            it = byFile.emplace(std::string(file.c_str(), file.size()), Positions()).first;
            lastMissing = nullptr;
        }
        lastFile = &file;
        last = &it->second;
        return last;
    }
    mutable std::unordered_map<std::string, Positions> byFile;
    mutable const Name* lastFile = nullptr;
    mutable Positions* last = nullptr;
    mutable const Name* lastMissing = nullptr;  // the last file looked up that holds none
};

// The names of the macros defined now, as a filter before the engine's own
// table. The lexer asks about every word it reads, most of them no macro's
// name; a table of one bit for each hash value, small enough to stay in the
// cache, answers most of those at once (a bit stays set after its name
// goes: it only sends the question on).
class MacroNameFilter {
public:
    void insert(std::string_view name) {
        size_t h = hash(name);
        filter[(h >> 6) & (kFilterWords - 1)] |= uint64_t(1) << (h & 63);
    }
    // False when `name` names no macro; true when it may.
    bool mayHold(std::string_view name) const {
        size_t h = hash(name);
        return (filter[(h >> 6) & (kFilterWords - 1)] & (uint64_t(1) << (h & 63))) != 0;
    }

private:
    static constexpr size_t kFilterWords = size_t(1) << 14;  // 2^20 bits
    static size_t hash(std::string_view name) {
        uint64_t h = 0x9e3779b97f4a7c15ull ^ name.size();
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    std::vector<uint64_t> filter = std::vector<uint64_t>(kFilterWords, 0);
};

// What the hooks and the input policy share with the run.
struct Run {
    std::string mainWaveName;     // the engine's name of the main file
    std::string mainDisplayName;  // the same file as named on the command line
    std::vector<std::string> includeDirs;
    std::map<std::string, std::string> contents;  // every file read, by the engine's name
    std::vector<Diagnostic> diagnostics;
    long expansions = 0;          // since the last token left the engine
    std::string located;          // the header the engine is about to open (its full path)
    std::string locatedAs;        // the same header as found on the include path
    std::vector<std::string> literals;  // string and character literals as written, by marker number
    std::vector<std::string> pragmas;   // #pragma lines as written, by marker number
    PositionSet definitionTokens;  // where the tokens of macro definitions stand
    // The macro call in the source whose expansion is being read.
    struct Call {
        bool active = false;
        std::string file;
        size_t line = 0, column = 0, endLine = 0, endColumn = 0;
        template <typename PositionT>
        bool covers(PositionT const& p) const {
            if (!active) return false;
            auto at = std::make_pair(p.get_line(), p.get_column());
            // The file last: most tokens fall outside the call's lines.
            return at >= std::make_pair(line, column) && at <= std::make_pair(endLine, endColumn) &&
                   file == p.get_file().c_str();
        }
    } call;
    bool stop = false;
    // Object-like macros whose replacement opens more parentheses than it
    // closes: their expansion may end inside a call whose arguments go on in
    // the source after it, which the engine cannot gather (it rescans an
    // expansion without what follows). Such a macro named in the source is
    // left to the engine unexpanded; the run gathers what follows it up to
    // the ')' that completes the expansion and expands the whole.
    std::set<std::string> openingMacros;
    struct Deferred {
        bool pending = false;   // the engine passes `name` at `file:line:column` on unexpanded
        bool raw = false;       // gathering: the engine expands nothing
        std::string name, file;
        size_t line = 0, column = 0;
    } deferred;
    bool lineTooLarge = false;

    std::set<std::string> opened;  // the engine's names of the headers opened

    // The names of the macros defined now, for the lexer's runs.
    MacroNameFilter macroNames;

    // The name a #line and a diagnostic give: the full path of a file that
    // was read (as the compiler resolves it), a name from a #line as it is.
    std::string display(const std::string& waveName) const {
        if (waveName == mainWaveName) return fullPathOf(mainDisplayName);
        if (opened.count(waveName)) return fullPathOf(waveName);
        return waveName;
    }
    // platform::fullPath() of `path`, made once for each path: it asks the
    // system for the working directory each time, and every header is
    // named several times.
    const std::string& fullPathOf(const std::string& path) const {
        auto [it, added] = fullPaths.try_emplace(path);
        if (added) it->second = platform::fullPath(path);
        return it->second;
    }
    mutable std::unordered_map<std::string, std::string> fullPaths;
    // display() of the file most tokens come from, while no header opens.
    const std::string& displayOfToken(std::string_view waveName) const {
        if (cachedOpened != opened.size() || waveName != cachedWave) {
            cachedWave = waveName;
            cachedDisplay = display(cachedWave);
            cachedOpened = opened.size();
            ++cachedGeneration;
        }
        return cachedDisplay;
    }
    // Changes whenever displayOfToken() gives another name (from 1).
    unsigned long displayGeneration() const { return cachedGeneration; }
    mutable std::string cachedWave, cachedDisplay;
    mutable size_t cachedOpened = static_cast<size_t>(-1);
    mutable unsigned long cachedGeneration = 0;

    void add(Diagnostic d) {
        // The end of the input counts as the file's last line.
        auto it = contents.find(d.file);
        if (it != contents.end() && !it->second.empty()) {
            int lines = static_cast<int>(std::count(it->second.begin(), it->second.end(), '\n'));
            if (it->second.back() != '\n') ++lines;
            if (d.line > lines) d.line = lines;
        }
        d.file = display(d.file);
        diagnostics.push_back(std::move(d));
        if (diagnostics.size() >= kMaxErrors) stop = true;
    }

    // The last line of the logical line starting at `line` (line splices
    // continue it).
    int logicalLineEnd(const std::string& file, int line) const {
        auto it = contents.find(file);
        if (it == contents.end() || line < 1) return line;
        const std::string& text = it->second;
        size_t at = 0;
        for (int n = 1; n < line && at != std::string::npos; ++n) {
            at = text.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        int last = line;
        while (at != std::string::npos && at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            size_t k = end;
            if (k > at && text[k - 1] == '\r') --k;
            if (k == at || text[k - 1] != '\\') break;
            ++last;
            at = end + 1;
        }
        return last;
    }

    std::string readLine(const std::string& file, int line) const {
        auto it = contents.find(file);
        if (it == contents.end() || line < 1) return "";
        std::istringstream in(it->second);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n)
            if (n == line) return text;
        return "";
    }
};

// Reads `path` whole; false with errno's text in `problem` when it cannot.
bool readFile(const std::string& path, std::string& content, std::string& problem) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        problem = std::strerror(EISDIR);
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = std::strerror(errno ? errno : ENOENT);
        return false;
    }
    // Straight into `content`, sized once where the size is known: a string
    // stream grows by copies and is copied again at the end, for each of
    // the thousands of headers a unit may read.
    content.clear();
    std::error_code sizeEc;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeEc);
    if (!sizeEc) {
        content.resize(size);
        content.resize(static_cast<std::size_t>(in.rdbuf()->sgetn(content.data(), static_cast<std::streamsize>(size))));
    }
    char buffer[16384];  // the rest, where the file grew or has no size
    while (std::streamsize got = in.rdbuf()->sgetn(buffer, sizeof buffer)) content.append(buffer, got);
    if (in.bad()) {
        problem = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// A NUL byte is no C source character: each line holding one is reported and
// the byte becomes a blank, so that the rest of the line is still read (and
// checked) rather than dropped.
void checkNulBytes(Run& run, const std::string& waveName, std::string& content) {
    if (std::memchr(content.data(), '\0', content.size()) == nullptr) return;
    int line = 1;
    int reportedLine = 0;
    for (char& c : content) {
        if (c == '\n') ++line;
        if (c != '\0') continue;
        c = ' ';
        if (line != reportedLine) {
            run.add({waveName, line, kFreeText, formatMessage(kFreeText, {"NUL character in the source"})});
            reportedLine = line;
        }
    }
}

// A line marker of the form other preprocessors write, "# 33 "f.c" 1 3",
// says what "#line 33 "f.c"" says; the engine would pass it on as text, which
// the compiler cannot read. Such lines become #line directives (the flags
// after the name only tell about include nesting, which the #line lines
// written later carry anyway). A line continuing the one before is left.
// Whether a line of `content` may be such a marker: a '#' with only blanks
// before it on its line and a digit after it (blanks between).
bool mayHoldLineMarkers(const std::string& content) {
    for (size_t hash = content.find('#'); hash != std::string::npos; hash = content.find('#', hash + 1)) {
        size_t b = hash;
        while (b > 0 && (content[b - 1] == ' ' || content[b - 1] == '\t')) --b;
        if (b > 0 && content[b - 1] != '\n') continue;
        size_t a = hash + 1;
        while (a < content.size() && (content[a] == ' ' || content[a] == '\t')) ++a;
        if (a < content.size() && std::isdigit(static_cast<unsigned char>(content[a]))) return true;
    }
    return false;
}

void convertLineMarkers(std::string& content) {
    if (!mayHoldLineMarkers(content)) return;
    std::string out;
    out.reserve(content.size());
    size_t pos = 0;
    bool continued = false;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (!continued && i < line.size() && line[i] == '#') {
            size_t j = i + 1;
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
            size_t digits = j;
            while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
            bool marker = j > digits && (j == line.size() || line[j] == ' ' || line[j] == '\t' || line[j] == '\r');
            if (marker) {
                std::string rest = line.substr(j);
                // Keep the number and a quoted name; drop trailing flags.
                size_t q = rest.find('"');
                std::string name;
                if (q != std::string::npos) {
                    size_t k = q + 1;
                    while (k < rest.size() && rest[k] != '"') k += rest[k] == '\\' ? 2 : 1;
                    name = " " + rest.substr(q, std::min(k + 1, rest.size()) - q);
                }
                line = "#line " + line.substr(digits, j - digits) + name;
            }
        }
        continued = !line.empty() && (line.back() == '\\' || (line.size() > 1 && line.back() == '\r' && line[line.size() - 2] == '\\'));
        out += line;
        if (end < content.size()) out += '\n';
        pos = end + 1;
    }
    content = std::move(out);
}

// The engine reads C99's literals and pragma lines, not the dialect's: a
// literal holding \e or \^c is not one to it, and it would expand macros in
// a #pragma line. So each file is rewritten before the engine reads it:
// every literal outside the directives that take file names, messages or
// #if expressions becomes a marker literal (restored byte for byte on
// output), every #pragma line a marker pragma, and a directive name the
// engine does not know a name it cannot mistake for a known one (it reads
// "#ifdefX" as "#ifdef X"). Every newline stays where it was, so that the
// engine's positions are the source's. Line ends become "\n"; a last line
// without one gets it.
const std::string kLiteralOpen = "`@";
const std::string kLiteralClose = "@`";
const char* const kPragmaMarker = "__brastel_pragma_";
const char* const kUnknownDirective = "__brastel_unknown_directive";
const char* const kUnclosedComment = "__brastel_unclosed_comment";
// C99 has no true and false, but the engine takes them as C++'s keywords.
const char* const kTrueMarker = "__brastel_true";
const char* const kFalseMarker = "__brastel_false";

// Letters as the "C" locale has them (the program never sets another).
bool isIdentStartChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStartChar(c) || (c >= '0' && c <= '9'); }

class Preparer {
public:
    // `text` is read where it stands, and must outlive the preparer; a copy
    // is made only where its line ends change.
    Preparer(Run& run, const std::string& text) : run(run), s(withLineEnds(text, own)) {
        out.reserve(s.size() + s.size() / 8);
    }

    std::string result() {
        size_t i = 0;
        while (i < s.size()) i = line(i);
        // The engine ends a line at a lone carriage return, where the
        // scanner skips it as a blank: a directive after one would reach
        // the engine unprepared. What the engine reads gets a blank
        // instead; literals keep theirs through their markers.
        if (std::memchr(out.data(), '\r', out.size()) != nullptr) std::replace(out.begin(), out.end(), '\r', ' ');
        return std::move(out);
    }

private:
    enum class Mode { Text, Verbatim, Expression };

    // `text`, or `own` made from it with "\n" line ends.
    static const std::string& withLineEnds(const std::string& text, std::string& own) {
        const bool crlf = text.find("\r\n") != std::string::npos;
        if (!crlf && (text.empty() || text.back() == '\n')) return text;
        if (crlf) {
            own.reserve(text.size() + 1);
            for (size_t i = 0; i < text.size(); ++i)
                if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) own += text[i];
        } else {
            own = text;
        }
        if (!own.empty() && own.back() != '\n') own += '\n';
        return own;
    }

    bool splice(size_t i) const { return i + 1 < s.size() && s[i] == '\\' && s[i + 1] == '\n'; }
    size_t skipSplices(size_t i, int* newlines = nullptr) const {
        while (splice(i)) {
            i += 2;
            if (newlines) ++*newlines;
        }
        return i;
    }
    // Past blanks, splices and block comments on the line.
    size_t skipBlanks(size_t i) const {
        for (;;) {
            i = skipSplices(i);
            if (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\f' || s[i] == '\v' || s[i] == '\r')) {
                ++i;
            } else if (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '*') {
                size_t end = s.find("*/", i + 2);
                if (end == std::string::npos) return i;
                i = end + 2;
            } else {
                return i;
            }
        }
    }
    // The end of the comment at i (at a line end for //, the input's end for
    // an unclosed /*).
    size_t commentEnd(size_t i) const {
        if (s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            return end == std::string::npos ? s.size() : end + 2;
        }
        size_t k = i;
        while (k < s.size() && s[k] != '\n') k = splice(k) ? k + 2 : k + 1;
        return k;
    }
    // The comment from i to end as written. An unclosed one keeps only its
    // line ends, so that the engine never reads the bytes it swallowed as
    // tokens or directives, and it is closed, followed by a marker line:
    // the engine's lexer, left in an open comment at the input's end, reads
    // past its buffer's end. Where the marker comes out of the engine (or
    // is skipped by it) the open comment is reported and the run ends.
    void appendComment(std::string& out, size_t i, size_t end) const {
        const bool closed = s[i + 1] == '/' || (end - i >= 4 && s.compare(end - 2, 2, "*/") == 0);
        if (closed) {
            out.append(s, i, end - i);
            return;
        }
        out += "/*";
        for (size_t k = i + 2; k < end; ++k) out += s[k] == '\n' ? '\n' : ' ';
        out += "*/\n";
        out += kUnclosedComment;
    }
    bool commentAt(size_t i) const { return i + 1 < s.size() && s[i] == '/' && (s[i + 1] == '*' || s[i + 1] == '/'); }

    // The literal opening at i, without line splices; false when it is not
    // closed on its line.
    bool literal(size_t i, size_t& end, std::string& text, int& newlines) const {
        char quote = s[i];
        text = quote;
        newlines = 0;
        size_t k = i + 1;
        for (;;) {
            k = skipSplices(k, &newlines);
            if (k >= s.size() || s[k] == '\n') return false;
            char c = s[k++];
            text += c;
            if (c == quote) {
                end = k;
                return true;
            }
            if (c == '\\') {
                k = skipSplices(k, &newlines);
                if (k >= s.size() || s[k] == '\n') return false;
                text += s[k++];
            }
        }
    }

    // One logical line from i; returns where the next one starts.
    // A control character the engine's lexer refuses (and reports).
    static bool refused(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return (u >= 1 && u <= 8) || u == '\r' || (u >= 14 && u <= 31);
    }
    // The directive name after the '#' at `hash`.
    std::string directiveName(size_t hash, size_t& nameStart, size_t& nameEnd) const {
        nameStart = skipBlanks(hash + 1);
        nameEnd = nameStart;
        std::string name;
        while (nameEnd < s.size() && isIdentChar(s[nameEnd])) {
            name += s[nameEnd];
            nameEnd = skipSplices(nameEnd + 1);
        }
        return name;
    }

    // A line the rewriting would leave as it is, copied at once: no literal,
    // splice, control character, true or false, no comment but one that
    // closes on the line after the directive's name (the rewriting reads
    // past one before it), and no directive but one whose rest is copied
    // as written. npos for any other line.
    size_t plainLine(size_t i) {
        size_t e = s.find('\n', i);
        if (e == std::string::npos) return e;
        // The characters that need a look: quotes, backslashes, '/',
        // control characters but blanks, and the first letters of true and
        // false.
        struct Special {
            bool at[256] = {};
            Special() {
                for (int c = 0; c < 0x20; ++c) at[c] = c != '\t' && c != '\f' && c != '\v';
                for (char c : std::string_view("\"'\\/tf")) at[static_cast<unsigned char>(c)] = true;
            }
        };
        static const Special special;
        size_t firstComment = std::string::npos;  // from i
        for (size_t k = i; k < e; ++k) {
            while (k < e && !special.at[static_cast<unsigned char>(s[k])]) ++k;
            if (k == e) break;
            unsigned char c = static_cast<unsigned char>(s[k]);
            if (c == '"' || c == '\'' || c == '\\' || (c < 0x20 && c != '\t' && c != '\f' && c != '\v'))
                return std::string::npos;
            if ((c == 't' && s.compare(k, 4, "true") == 0) || (c == 'f' && s.compare(k, 5, "false") == 0))
                return std::string::npos;
            if (c != '/' || k + 1 >= e || (s[k + 1] != '/' && s[k + 1] != '*')) continue;
            if (firstComment == std::string::npos) firstComment = k - i;
            const bool toLineEnd = s[k + 1] == '/';
            size_t close = toLineEnd ? e : s.find("*/", k + 2);
            if (!toLineEnd && (close == std::string::npos || close >= e)) return std::string::npos;
            for (size_t m = k + 2; m < close; ++m) {
                unsigned char d = static_cast<unsigned char>(s[m]);
                if (d == '\\' || (d < 0x20 && d != '\t' && d != '\f' && d != '\v')) return std::string::npos;
            }
            k = toLineEnd ? e : close + 1;
        }
        std::string_view text(s.data() + i, e - i);
        size_t hash = text.find_first_not_of(" \t\f\v");
        if (firstComment != std::string::npos && hash == firstComment) return std::string::npos;
        if (hash != std::string_view::npos && text[hash] == '#') {
            size_t a = text.find_first_not_of(" \t\f\v", hash + 1);
            size_t b = a == std::string_view::npos ? text.size() : a;
            while (b < text.size() && isIdentChar(text[b])) ++b;
            if (firstComment != std::string::npos && firstComment <= b) return std::string::npos;
            std::string_view name = a == std::string_view::npos ? std::string_view() : text.substr(a, b - a);
            static constexpr std::string_view copied[] = {"define", "undef",   "ifdef", "ifndef", "else",
                                                          "endif",  "if",      "elif",  "include", "include_next",
                                                          "line",   "error",   "warning"};
            if (!name.empty() && std::find(std::begin(copied), std::end(copied), name) == std::end(copied))
                return std::string::npos;
        }
        out.append(s, i, e + 1 - i);
        return e + 1;
    }

    size_t line(size_t i) {
        if (size_t next = plainLine(i); next != std::string::npos) return next;
        Mode mode = Mode::Text;
        size_t hash = skipBlanks(i);
        // After the characters it refuses, the engine still reads a '#' as
        // a directive's; a #pragma there becomes a marker too (the engine
        // fails on one with nothing after it), the characters staying.
        size_t after = hash;
        while (after < s.size() && refused(s[after])) after = skipBlanks(after + 1);
        if (after != hash && after < s.size() && s[after] == '#') {
            size_t nameStart = 0, nameEnd = 0;
            if (directiveName(after, nameStart, nameEnd) == "pragma") {
                for (size_t k = i; k < after; ++k)
                    if (refused(s[k])) out += s[k];
                return pragma(i, after, nameEnd);
            }
        }
        if (hash < s.size() && s[hash] == '#') {
            size_t nameStart = skipBlanks(hash + 1);
            size_t nameEnd = nameStart;
            std::string name;
            while (nameEnd < s.size() && isIdentChar(s[nameEnd])) {
                name += s[nameEnd];
                nameEnd = skipSplices(nameEnd + 1);
            }
            static const std::set<std::string> verbatim = {"include", "include_next", "line", "error", "warning"};
            static const std::set<std::string> known = {"define", "undef", "ifdef", "ifndef", "else", "endif"};
            if (name == "pragma") return pragma(i, hash, nameEnd);
            if (verbatim.count(name)) {
                mode = Mode::Verbatim;
            } else if (name == "if" || name == "elif") {
                mode = Mode::Expression;
            } else if (!name.empty() && !known.count(name) && !std::isdigit(static_cast<unsigned char>(name[0]))) {
                out.append(s, i, nameStart - i);
                out += kUnknownDirective;
                // The rest of the line of a directive that fails (or is
                // skipped) is no text.
                mode = Mode::Verbatim;
                i = nameEnd;
            }
        }
        while (i < s.size()) {
            char c = s[i];
            if (splice(i)) {
                out += "\\\n";
                i += 2;
            } else if (c == '\n') {
                out += '\n';
                return i + 1;
            } else if (commentAt(i)) {
                size_t end = commentEnd(i);
                appendComment(out, i, end);
                i = end;
            } else if (c == '"' || c == '\'') {
                size_t end = 0;
                std::string text;
                int newlines = 0;
                if (!literal(i, end, text, newlines)) {
                    out += c;  // not closed: the engine reports it, or skips it in a group left out
                    ++i;
                } else if (mode != Mode::Text) {
                    out.append(s, i, end - i);
                    i = end;
                } else {
                    out += c;
                    out += kLiteralOpen;
                    out += std::to_string(run.literals.size());
                    out += kLiteralClose;
                    out += c;
                    for (int n = 0; n < newlines; ++n) out += "\\\n";
                    run.literals.push_back(std::move(text));
                    i = end;
                }
            } else if (isIdentStartChar(c)) {
                size_t k = i;
                while (k < s.size() && isIdentChar(s[k])) ++k;
                std::string_view word(s.data() + i, k - i);
                if (mode != Mode::Verbatim && word == "true") out += kTrueMarker;
                else if (mode != Mode::Verbatim && word == "false") out += kFalseMarker;
                else out += word;
                i = k;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
                size_t k = i + 1;
                while (k < s.size() && (isIdentChar(s[k]) || s[k] == '.' ||
                                        ((s[k] == '+' || s[k] == '-') && std::strchr("eEpP", s[k - 1]))))
                    ++k;
                out.append(s, i, k - i);
                i = k;
            } else {
                // With the characters after it that start nothing above.
                size_t k = i + 1;
                while (k < s.size() && ordinary(s[k])) ++k;
                out.append(s, i, k - i);
                i = k;
            }
        }
        return i;
    }
    // A character none of line()'s cases but the last takes.
    static bool ordinary(char c) {
        return c != '\\' && c != '\n' && c != '/' && c != '"' && c != '\'' && c != '.' && !isIdentChar(c);
    }

    // A #pragma line: kept as written (splices gone, each comment a blank)
    // and replaced by its marker; the newlines it spanned follow it.
    size_t pragma(size_t lineStart, size_t hash, size_t bodyStart) {
        std::string body;
        int newlines = 0;
        size_t i = bodyStart;
        while (i < s.size() && s[i] != '\n') {
            if (splice(i)) {
                ++newlines;
                i += 2;
            } else if (commentAt(i)) {
                size_t end = commentEnd(i);
                newlines += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(end), '\n'));
                body += ' ';
                i = end;
            } else if (s[i] == '"' || s[i] == '\'') {
                size_t end = 0;
                std::string text;
                int n = 0;
                if (literal(i, end, text, n)) {
                    body += text;
                    newlines += n;
                    i = end;
                } else {
                    body += s[i++];
                }
            } else {
                body += s[i++];
            }
        }
        newlines += static_cast<int>(std::count(s.begin() + static_cast<long>(lineStart), s.begin() + static_cast<long>(hash), '\n'));
        size_t a = body.find_first_not_of(" \t\f\v");
        size_t b = body.find_last_not_of(" \t\f\v");
        std::string text = "#pragma";
        if (a != std::string::npos) text += " " + body.substr(a, b - a + 1);
        out += "#pragma ";
        out += kPragmaMarker + std::to_string(run.pragmas.size());
        run.pragmas.push_back(std::move(text));
        out.append(static_cast<size_t>(newlines), '\n');
        if (i < s.size()) {
            out += '\n';
            ++i;
        }
        return i;
    }

    Run& run;
    std::string own;       // the text with its line ends changed, where they were
    const std::string& s;  // the text read
    std::string out;
};

Run* g_run = nullptr;  // the one run of this process, for the input policy

// A file's text as the engine is to read it: NUL bytes reported, line
// markers made #line directives, the text as read kept for the messages
// and the prepared one left in `text`.
void prepareInput(Run& run, const std::string& waveName, std::string& text) {
    checkNulBytes(run, waveName, text);
    convertLineMarkers(text);
    std::string& kept = run.contents[waveName];
    kept = std::move(text);
    text = Preparer(run, kept).result();
}

// Loads the headers the engine opens; unreadable files and NUL bytes are
// reported like faults of the source.
struct CheckedInput {
    template <typename IterContextT>
    class inner {
    public:
        template <typename PositionT>
        static void init_iterators(IterContextT& iter_ctx, PositionT const& act_pos, wave::language_support language) {
            using iterator_type = typename IterContextT::iterator_type;
            std::string name = iter_ctx.filename.c_str();
            std::string problem;
            if (!readFile(name, iter_ctx.instring, problem)) {
                const std::string& shown = name == g_run->located ? g_run->locatedAs : name;
                g_run->add({act_pos.get_file().c_str(), static_cast<int>(act_pos.get_line()), kFreeText,
                            formatMessage(kFreeText, {"unable to read '" + shown + "': " + problem})});
                iter_ctx.instring.clear();
            }
            prepareInput(*g_run, name, iter_ctx.instring);
            iter_ctx.first = iterator_type(iter_ctx.instring.begin(), iter_ctx.instring.end(), PositionT(iter_ctx.filename),
                                           language);
            iter_ctx.last = iterator_type();
        }

    private:
        std::string instring;
    };
};

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A file name as the scanner reads it back from a #line: between double
// quotes, bytes as they are (a backslash is a path character there), but a
// quote written as \" so that it does not end the name.
std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string lineDirective(long line, const std::string& name) {
    return "#line " + std::to_string(line) + " " + quotedName(name);
}

std::string restoreLiterals(std::string value, const Run& run);

bool isRegularOrUnreadable(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

class Hooks : public wave::context_policies::default_preprocessing_hooks {
public:
    // Headers: "name" in the includer's directory first, then, like <name>,
    // in each include directory in order. The name found is the path the
    // compiler resolves from its own directory, so that every #line names a
    // file that exists.
    template <typename ContextT>
    bool locate_include_file(ContextT& ctx, std::string& file_path, bool is_system, char const*, std::string& dir_path,
                             std::string& native_name) {
        // A name from a macro: the string literal it was written as.
        if (file_path.find(kLiteralOpen) != std::string::npos) {
            std::string literal = restoreLiterals("\"" + file_path + "\"", *g_run);
            file_path = literal.substr(1, literal.size() - 2);
        }
        std::vector<std::string> candidates;
        if (!file_path.empty() && file_path[0] == '/') {
            candidates.push_back(file_path);
        } else {
            if (!is_system) candidates.push_back(joinPath(directoryOf(g_run->display(ctx.get_current_filename())), file_path));
            for (const std::string& dir : g_run->includeDirs) candidates.push_back(joinPath(dir, file_path));
        }
        for (const std::string& path : candidates) {
            if (!isRegularOrUnreadable(path)) continue;
            // One name for each file however it was reached, so that the
            // engine knows a guarded header again and skips it at once.
            g_run->located = g_run->fullPathOf(path);
            g_run->locatedAs = path;
            native_name = g_run->located;
            dir_path = directoryOf(native_name);
            return true;
        }
        return false;
    }

    template <typename ContextT, typename TokenT>
    void skipped_token(ContextT const&, TokenT const& token) {
        if (wave::token_id(token) == wave::T_IDENTIFIER && token.get_value() == kUnclosedComment) unclosedComment(token);
    }
    // The end of an open comment, which runs to the end of its file: it is
    // reported where that file ends, and nothing after it is read.
    template <typename TokenT>
    [[noreturn]] static void unclosedComment(TokenT const& token) {
        auto const& at = token.get_position();
        g_run->add({at.get_file().c_str(), static_cast<int>(at.get_line()), 1021, formatMessage(1021, {})});
        throw StopRun{};
    }

    template <typename ContextT>
    void opened_include_file(ContextT const&, std::string const&, std::string const&, bool) {
        g_run->opened.insert(g_run->located);
    }

    template <typename ContextT, typename ContainerT>
    bool found_error_directive(ContextT const&, ContainerT const& message) {
        std::string text = wave::util::impl::as_string(message).c_str();
        report({EngineMessage::Preprocess, wave::preprocess_exception::error_directive, text, "", lastFile, lastLine, 0});
        return true;  // go on: later faults are reported too
    }
    // The compiler's preprocessor messages are all errors: a #warning, which
    // C does not have, fails the run like any directive it does not know,
    // but shows its text.
    template <typename ContextT, typename ContainerT>
    bool found_warning_directive(ContextT const&, ContainerT const& message) {
        std::string text = wave::util::impl::as_string(message).c_str();
        report({EngineMessage::Preprocess, wave::preprocess_exception::warning_directive, text, "", lastFile, lastLine, 0});
        return true;
    }

    // In a function-like macro, # must stand before a parameter name: the
    // engine takes any operand, so the check is made here.
    template <typename ContextT, typename TokenT, typename ParametersT, typename DefinitionT>
    void defined_macro(ContextT const&, TokenT const& macro_name, bool is_functionlike, ParametersT const& parameters,
                       DefinitionT const& definition, bool is_predefined) {
        // Blanks are never asked about: they are never written and never a call's.
        for (auto const& token : definition)
            if (!inCategory(wave::token_id(token), wave::WhiteSpaceTokenType))
                g_run->definitionTokens.insert(token.get_position());
        {
            int open = 0;
            bool pastes = false;
            for (auto const& token : definition) {
                wave::token_id id = wave::token_id(token);
                if (id == wave::T_LEFTPAREN) ++open;
                else if (id == wave::T_RIGHTPAREN) --open;
                else if (id == wave::T_POUND_POUND || id == wave::T_POUND_POUND_ALT) pastes = true;
            }
            std::string_view name(macro_name.get_value().c_str(), macro_name.get_value().size());
            g_run->macroNames.insert(name);
            if (!is_functionlike && !is_predefined && !pastes && open > 0) g_run->openingMacros.insert(std::string(name));
            else if (!g_run->openingMacros.empty()) g_run->openingMacros.erase(std::string(name));
        }
        if (!is_functionlike || is_predefined) return;
        for (auto it = definition.begin(); it != definition.end(); ++it) {
            wave::token_id id = wave::token_id(*it);
            if (id != wave::T_POUND && id != wave::T_POUND_ALT) continue;
            auto next = it;
            ++next;
            while (next != definition.end() && inCategory(wave::token_id(*next), wave::WhiteSpaceTokenType)) ++next;
            bool parameter = false;
            if (next != definition.end()) {
                wave::token_id nid = wave::token_id(*next);
                if (inCategory(nid, wave::ParameterTokenType) || inExtCategory(nid, wave::ExtParameterTokenType))
                    parameter = true;
                for (auto const& p : parameters)
                    if (next->get_value() == p.get_value() ||
                        (wave::token_id(p) == wave::T_ELLIPSIS && next->get_value() == "__VA_ARGS__"))
                        parameter = true;
            }
            if (!parameter) {
                g_run->add({lastFile, lastLine, 1041, formatMessage(1041, {})});
                return;
            }
        }
    }

    template <typename ContextT, typename TokenT>
    bool found_directive(ContextT const&, TokenT const& directive) {
        lastFile = directive.get_position().get_file().c_str();
        lastLine = static_cast<int>(directive.get_position().get_line());
        lastDirective = directive.get_value().c_str();
        return false;
    }

    // Most faults leave the engine's state fit only for the next line, so
    // they go on as exceptions to the run's loop, which reports them and goes
    // on there. These few are raised where the engine has finished its step
    // (the #if branch is chosen, the file's end is handled) and are reported
    // in place.
    template <typename ContextT>
    void throw_exception(ContextT const& ctx, wave::preprocess_exception const& e) {
        using pp = wave::preprocess_exception;
        switch (e.get_errorcode()) {
        case pp::last_line_not_terminated: return;
        case pp::division_by_zero:
        case pp::integer_overflow:
        case pp::character_literal_out_of_range:
            // The engine has entered the branch of its own value, which its
            // arithmetic got wrong here: put our value in its place.
            const_cast<ContextT&>(ctx).correctBranch(condition.isElif, condition.engineValue, condition.value);
            condition.replaced = false;
            return;
        default: boost::throw_exception(e);
        }
    }

    // The engine's evaluation of #if and #elif does not follow C (unsigned
    // arithmetic does not wrap, a division in an operand that is not
    // evaluated still fails), so its value is checked against ours. Where
    // they differ the expression is replaced by our value and evaluated
    // again; when the engine stops with a fault of its own instead,
    // throw_exception above corrects the branch.
    template <typename ContextT, typename TokenT, typename ContainerT>
    bool evaluated_conditional_expression(ContextT const& ctx, TokenT const& directive, ContainerT const& expression,
                                          bool value) {
        wave::token_id id = wave::token_id(directive);
        if (id != wave::T_PP_IF && id != wave::T_PP_ELIF) return false;
        auto where = directive.get_position();
        std::string whereText = std::string(where.get_file().c_str()) + ":" + std::to_string(where.get_line());
        if (condition.replaced && condition.where == whereText) {
            condition.replaced = false;  // this is the evaluation of our value
            return false;
        }
        ContainerT expanded;
        const_cast<ContextT&>(ctx).expandCondition(expression, expanded);
        std::string text;
        for (const auto& token : expanded) {
            wave::token_id tid = wave::token_id(token);
            if (tid == wave::T_EOF) break;
            if (inCategory(tid, wave::WhiteSpaceTokenType) || inCategory(tid, wave::EOLTokenType) ||
                tid == wave::T_CONTLINE || tid == wave::T_PLACEHOLDER)
                continue;
            text += restoreLiterals(token.get_value().c_str(), *g_run);
            text += ' ';
        }
        IfValue mine = evaluateIfExpression(text);
        if (!mine.ok) {
            std::string word = id == wave::T_PP_ELIF ? "#elif" : "#if";
            auto pos = directive.get_position();
            g_run->add({pos.get_file().c_str(), static_cast<int>(pos.get_line()), 1029,
                        formatMessage(1029, {word})});
        }
        condition = {id == wave::T_PP_ELIF, value, mine.ok && mine.value, false, whereText};
        if (condition.value == value) return false;
        auto pos = directive.get_position();
        ContainerT& replaced = const_cast<ContainerT&>(expression);
        replaced.clear();
        replaced.push_back(TokenT(wave::T_INTLIT, condition.value ? "1" : "0", pos));
        condition.replaced = true;
        return true;
    }
    template <typename ContextT>
    void throw_exception(ContextT const&, wave::cpplexer::lexing_exception const& e) {
        EngineMessage m{EngineMessage::Lexer, e.get_errorcode(), detailOf(e.description(), e.get_errorcode(), true),
                        "", e.file_name(), static_cast<int>(e.line_no()), static_cast<int>(e.column_no())};
        report(m);
        // An open comment runs to the end of the input: nothing follows it.
        if (m.code == wave::cpplexer::lexing_exception::generic_lexing_warning ||
            !e.is_recoverable() || sameLexerFault(m))
            g_run->stop = true;
    }

    // A runaway expansion (a macro doubling its text at each level, say)
    // must end with a message, not after minutes and gigabytes.
    template <typename ContextT, typename TokenT, typename ContainerT, typename IteratorT>
    bool expanding_function_like_macro(ContextT const& ctx, TokenT const& macrodef, std::vector<TokenT> const&,
                                       ContainerT const&, TokenT const& macrocall, std::vector<ContainerT> const&,
                                       IteratorT const&, IteratorT const& seqend) {
        if (g_run->deferred.raw) return true;
        noteCall(macrocall.get_position(), (*seqend).get_position());
        countExpansion(std::string_view(macrodef.get_value().c_str(), macrodef.get_value().size()), ctx.get_main_pos());
        return false;
    }
    template <typename ContextT, typename TokenT, typename ContainerT>
    bool expanding_object_like_macro(ContextT const& ctx, TokenT const& macro, ContainerT const&,
                                     TokenT const& macrocall) {
        Run::Deferred& deferred = g_run->deferred;
        if (deferred.raw) return true;
        if (!g_run->openingMacros.empty()) {
            std::string name = macro.get_value().c_str();
            auto const& at = macrocall.get_position();
            // The macro being replaced is not replaced again in its expansion.
            if (expandingDeferred && name == deferred.name) return true;
            if (!deferred.pending && !expandingDeferred && g_run->openingMacros.count(name) && !inDirectiveLine(at) &&
                !g_run->definitionTokens.contains(at) && !g_run->call.covers(at)) {
                deferred = {true, false, name, at.get_file().c_str(), at.get_line(), at.get_column()};
                return true;
            }
        }
        noteCall(macrocall.get_position(), macrocall.get_position());
        countExpansion(std::string_view(macro.get_value().c_str(), macro.get_value().size()), ctx.get_main_pos());
        return false;
    }
    template <typename ContextT, typename ContainerT>
    void expanded_macro(ContextT const&, ContainerT const& result) {
        if (result.size() > kMaxExpansionTokens) runaway(lastMacro, lastCallMessage());
    }
    template <typename ContextT, typename ContainerT>
    void rescanned_macro(ContextT const&, ContainerT const& result) {
        if (result.size() > kMaxExpansionTokens) runaway(lastMacro, lastCallMessage());
    }

    // A macro call in the source: its expansion, and the arguments it
    // took from the source, stand on the line of the macro's name (as a
    // call spread over lines does for the host's preprocessor too). A call
    // made by an expansion, or inside the arguments of a call, belongs to
    // that outer call; one whose arguments run on past the outer call's end
    // (a name the expansion ends with, its '(' in the source) extends it.
    template <typename PositionT>
    void noteCall(PositionT const& name, PositionT const& end) {
        Run::Call& call = g_run->call;
        bool fromDefinition = g_run->definitionTokens.contains(name);
        if (!fromDefinition && !call.covers(name)) {
            call = {true, name.get_file().c_str(), name.get_line(), name.get_column(), name.get_line(), name.get_column()};
        }
        if (call.active && !g_run->definitionTokens.contains(end) && call.file == end.get_file().c_str() &&
            std::make_pair(end.get_line(), end.get_column()) > std::make_pair(call.endLine, call.endColumn)) {
            call.endLine = end.get_line();
            call.endColumn = end.get_column();
        }
    }

    void resetExpansions() { g_run->expansions = 0; }
    bool expandingDeferred = false;  // the run expands a deferred macro with what follows it
    void report(const EngineMessage& m);

private:
    // Whether `at` stands in the last directive's line (its macros are the
    // directive's, never deferred).
    template <typename PositionT>
    bool inDirectiveLine(PositionT const& at) const {
        if (lastFile != at.get_file().c_str()) return false;
        int line = static_cast<int>(at.get_line());
        return line >= lastLine && line <= g_run->logicalLineEnd(lastFile, lastLine);
    }

    // `where`: the outermost call in the source, which started the expansion.
    // Its file's name is kept once for the run (Position): the message is
    // made only for a runaway.
    void countExpansion(std::string_view name, Position const& where) {
        lastMacro.assign(name.data(), name.size());
        lastCallFile = &where.get_file();
        lastCallLine = static_cast<int>(where.get_line());
        if (++g_run->expansions > kMaxExpansionsPerToken) runaway(lastMacro, lastCallMessage());
    }
    EngineMessage lastCallMessage() const {
        EngineMessage m;
        if (lastCallFile != nullptr) m.file = std::string(lastCallFile->c_str(), lastCallFile->size());
        m.line = lastCallLine;
        return m;
    }

    [[noreturn]] void runaway(const std::string& name, const EngineMessage& where) {
        g_run->add({where.file, where.line, kFreeText,
                    formatMessage(kFreeText, {"expansion of macro '" + name + "' exceeds the preprocessor's limit (" +
                                                  std::to_string(kMaxExpansionsPerToken) + " nested expansions or " +
                                                  std::to_string(kMaxExpansionTokens) + " tokens)"})});
        throw StopRun{};
    }

    bool sameLexerFault(const EngineMessage& m) {
        bool same = m.file == lastLexFile && m.line == lastLexLine && m.column == lastLexColumn;
        lastLexFile = m.file;
        lastLexLine = m.line;
        lastLexColumn = m.column;
        return same;
    }

    struct Condition {
        bool isElif = false;
        bool engineValue = false;  // the engine's branch choice
        bool value = false;        // ours
        bool replaced = false;     // the expression was replaced by our value
        std::string where;         // file:line of the directive
    } condition;
    std::string lastFile;
    int lastLine = 0;
    std::string lastDirective;
    int failedConditionals = 0;  // #if lines whose fault left no block open
    std::string lastMacro;
    const Position::string_type* lastCallFile = nullptr;  // of the last expansion's outermost call
    int lastCallLine = 0;
    std::string lastLexFile;
    int lastLexLine = -1, lastLexColumn = -1;

public:
    // The engine's own text is "<severity>: <text of the code>: <detail>".
    static std::string detailOf(const std::string& description, int code, bool lexer) {
        std::string codeText = lexer ? wave::cpplexer::lexing_exception::error_text(code)
                                     : wave::preprocess_exception::error_text(code);
        size_t at = description.find(codeText);
        if (at == std::string::npos) return description;
        at += codeText.size();
        if (description.compare(at, 2, ": ") == 0) at += 2;
        return description.substr(at);
    }

    static EngineMessage fromEngine(wave::preprocess_exception const& e) {
        std::string related = e.get_related_name();
        if (related == "<unknown>") related.clear();
        return {EngineMessage::Preprocess, e.get_errorcode(), detailOf(e.description(), e.get_errorcode(), false),
                related, e.file_name(), static_cast<int>(e.line_no()), static_cast<int>(e.column_no())};
    }
};

using token_type = wave::cpplexer::lex_token<Position>;
using Token = token_type;
using token_sequence = std::list<token_type, boost::fast_pool_allocator<token_type>>;

// True when [first, last) is one preprocessing number and nothing else
// (digits, letters, '_', '.', and a sign after e, E, p or P).
template <typename IteratorT>
bool isOneNumber(IteratorT first, IteratorT const& last) {
    if (first == last) return false;
    IteratorT next = first;
    ++next;
    char c = *first;
    if (!std::isdigit(static_cast<unsigned char>(c)) &&
        !(c == '.' && next != last && std::isdigit(static_cast<unsigned char>(*next))))
        return false;
    char previous = c;
    for (IteratorT it = next; it != last; ++it) {
        char d = *it;
        bool sign = (d == '+' || d == '-') && std::strchr("eEpP", previous) != nullptr;
        if (!isIdentChar(d) && d != '.' && !sign) return false;
        previous = d;
    }
    return true;
}

// The lexer's answer for a text that is one preprocessing number: that
// number where the text starts, then the end.
class NumberInput : public wave::cpplexer::lex_input_interface<token_type> {
public:
    NumberInput(std::string text, const token_type::position_type& pos) : number(wave::T_PP_NUMBER, text.c_str(), pos) {}
    token_type& get(token_type& result) override {
        switch (state++) {
        case 0: return result = number;
        case 1: return result = token_type(wave::T_EOF, "", number.get_position());
        default: state = 2; return result = token_type();
        }
    }
    void set_position(const token_type::position_type& pos) override { number.set_position(pos); }
    bool has_include_guards(std::string&) const override { return false; }

private:
    token_type number;
    int state = 0;
};

// How the engine's lexer iterator keeps the tokens its copies may come
// back to, as the engine's own policy (split_std_deque) but for one cost of
// every token: reading a token no longer asks whether the queue may go (a
// step past the queue's end still does, once sixteen tokens are held, as
// the engine's own). The copies are counted by the engine's own policy: a
// count without atomic steps, inlined, let gcc drop steps of the counting
// (it warns of a use after free there), and the queue never went.
struct TokenQueue {
    static constexpr std::size_t kHeld = 16;  // tokens held before the queue may go
    template <typename Value>
    class unique {
    private:
        using queue_type = std::vector<Value>;

    protected:
        unique() : queued_position(0) {}
        unique(unique const& x) : queued_position(x.queued_position) {}
        void swap(unique& x) { boost::swap(queued_position, x.queued_position); }

        template <typename MultiPass>
        static typename MultiPass::reference dereference(MultiPass const& mp) {
            queue_type& queue = mp.shared()->queued_elements;
            BOOST_ASSERT(mp.queued_position <= queue.size());
            if (mp.queued_position == queue.size()) return MultiPass::get_input(mp);
            return queue[mp.queued_position];
        }
        template <typename MultiPass>
        static void increment(MultiPass& mp) {
            queue_type& queue = mp.shared()->queued_elements;
            BOOST_ASSERT(mp.queued_position <= queue.size());
            if (mp.queued_position != queue.size()) {
                ++mp.queued_position;
                return;
            }
            if (queue.size() >= kHeld && MultiPass::is_unique(mp)) {
                // no other copy can come back to the tokens held
                queue.clear();
                mp.queued_position = 0;
            } else {
                queue.push_back(MultiPass::get_input(mp));
                ++mp.queued_position;
            }
            MultiPass::advance_input(mp);
        }
        template <typename MultiPass>
        static void clear_queue(MultiPass& mp) {
            mp.shared()->queued_elements.clear();
            mp.queued_position = 0;
        }
        template <typename MultiPass>
        static bool is_eof(MultiPass const& mp) {
            return mp.queued_position == mp.shared()->queued_elements.size() && MultiPass::input_at_eof(mp);
        }
        template <typename MultiPass>
        static bool equal_to(MultiPass const& mp, MultiPass const& x) {
            return mp.queued_position == x.queued_position;
        }
        template <typename MultiPass>
        static bool less_than(MultiPass const& mp, MultiPass const& x) {
            return mp.queued_position < x.queued_position;
        }
        template <typename MultiPass>
        static void destroy(MultiPass&) {}

    protected:
        mutable typename queue_type::size_type queued_position;
    };
    template <typename Value>
    struct shared {
        shared() { queued_elements.reserve(kHeld); }
        std::vector<Value> queued_elements;
    };
};
using LexPolicy =
    boost::spirit::iterator_policies::default_policy<boost::spirit::iterator_policies::ref_counted,
                                                     boost::spirit::iterator_policies::no_check,
                                                     boost::spirit::iterator_policies::split_functor_input, TokenQueue>;
using LexShim = wave::cpplexer::impl::lex_iterator_functor_shim<Token>;
using LexMultiPass = boost::spirit::multi_pass<wave::cpplexer::make_multi_pass<LexShim>::functor_data_type, LexPolicy>;

// The engine's lexer iterator, but for one thing: the engine lexes every
// preprocessing number a second time, each through a new lexer (which
// allocates and frees a buffer of 192 KiB), most of a run's time on a
// table of numbers. A text that is one number is answered at once.
class LexIterator : public LexMultiPass {
public:
    using token_type = Token;

private:
    using shim = LexShim;
    using base_type = LexMultiPass;
    using functor_data_type = wave::cpplexer::make_multi_pass<shim>::functor_data_type;
    using position_type = Token::position_type;

public:
    LexIterator() {}

    template <typename IteratorT>
    LexIterator(IteratorT const& first, IteratorT const& last, position_type const& pos, wave::language_support language)
        : base_type(functor_data_type(shim(), input(first, last, pos, language))) {}

    // As the engine's iterator does: the position of this token and of the
    // tokens after it.
    void set_position(position_type const& pos) {
        Token const& current = this->base_type::dereference(*this);
        position_type where = current.get_position();
        where.set_file(pos.get_file());
        where.set_line(pos.get_line());
        const_cast<Token&>(current).set_position(where);
        if (Token::string_type::npos != current.get_value().find_first_of('\n')) where.set_line(pos.get_line() + 1);
        shim::set_position(*this, where);
    }

    bool has_include_guards(std::string& guard_name) const { return shim::has_include_guards(*this, guard_name); }

private:
    template <typename IteratorT>
    static wave::cpplexer::lex_input_interface<Token>* input(IteratorT const& first, IteratorT const& last,
                                                                  position_type const& pos,
                                                                  wave::language_support language) {
        if (isOneNumber(first, last)) return new NumberInput(std::string(first, last), pos);
        if constexpr (std::contiguous_iterator<IteratorT>) {
            // Text in one piece goes to the scanner built above.
            auto text = reinterpret_cast<const unsigned char*>(std::to_address(first));
            auto end = text + (last - first);
            return wave::cpplexer::lex_input_interface_generator<Token>::new_lexer(text, end, pos, language);
        } else {
            return wave::cpplexer::lex_input_interface_generator<Token>::new_lexer(first, last, pos, language);
        }
    }
};
using lex_iterator_type = LexIterator;

// The engine's context, with the two steps the hooks need from inside it.
class Context : public wave::context<std::string::iterator, lex_iterator_type, CheckedInput, Hooks, Context> {
public:
    using base = wave::context<std::string::iterator, lex_iterator_type, CheckedInput, Hooks, Context>;

    Context(std::string::iterator first, std::string::iterator last, const char* name) : base(first, last, name) {}

    // Macro expansion of a sequence of text tokens.
    template <typename ContainerT>
    void expandText(const ContainerT& text, ContainerT& expanded) {
        ContainerT copy = text;
        auto first = copy.begin();
        this->expand_whole_tokensequence(first, copy.end(), expanded, false, false);
    }

    // Macro expansion of a #if expression, "defined" included.
    template <typename ContainerT>
    void expandCondition(const ContainerT& expression, ContainerT& expanded) {
        ContainerT copy = expression;
        auto first = copy.begin();
        this->expand_whole_tokensequence(first, copy.end(), expanded, true, false);
    }

    bool inKeptGroup() const { return this->get_if_block_status(); }

    // The state the branch of #if or #elif would have had with `value`
    // where the engine entered it with `engineValue`.
    void correctBranch(bool isElif, bool engineValue, bool value) {
        if (engineValue == value) return;
        if (!isElif) {
            this->exit_if_block();
            this->enter_if_block(value);
        } else if (engineValue) {  // no earlier branch was taken: reopen as not taken
            this->exit_if_block();
            this->enter_if_block(false);
        } else {
            this->enter_elif_block(true);
        }
    }
};
using context_type = Context;

// The engine parses every directive line with its directive grammar, which
// builds a parse tree of the line, most of a run's time where headers define
// many macros. A #define line of the plain shape (a name, perhaps a list of
// parameter names, a replacement of tokens and blanks) is read here instead,
// giving the engine the name, parameters and replacement its grammar would
// give, in the engine's own order of steps; any other #define line (comments,
// line splices, an empty or variadic parameter list, __VA_ARGS__, a fault)
// still goes to the grammar.
template <typename IteratorT, typename TokenT, typename SequenceT>
bool readPlainDefine(IteratorT& it, IteratorT const& last, TokenT& name, bool& hasParameters,
                     std::vector<TokenT>& parameters, SequenceT& definition, TokenT& newline) {
    using wave::token_id;
    auto at = [&](wave::token_id id) { return it != last && token_id(*it) == id; };
    auto skipBlanks = [&] {
        while (at(wave::T_SPACE)) ++it;
    };
    auto reserved = [](TokenT const& t) { return t.get_value() == "__VA_ARGS__" || t.get_value() == "__VA_OPT__"; };
    ++it;
    if (!at(wave::T_SPACE)) return false;
    skipBlanks();
    if (!at(wave::T_IDENTIFIER)) return false;
    name = *it;
    ++it;
    if (at(wave::T_LEFTPAREN)) {
        hasParameters = true;
        ++it;
        skipBlanks();
        for (;;) {
            if (!at(wave::T_IDENTIFIER) || reserved(*it)) return false;
            parameters.push_back(*it);
            ++it;
            skipBlanks();
            if (at(wave::T_RIGHTPAREN)) break;
            if (!at(wave::T_COMMA)) return false;
            ++it;
            skipBlanks();
        }
        ++it;
    } else if (!at(wave::T_SPACE) && !at(wave::T_NEWLINE)) {
        return false;
    }
    skipBlanks();
    size_t kept = 0;
    while (it != last && token_id(*it) != wave::T_NEWLINE) {
        wave::token_id id = token_id(*it);
        if (id == wave::T_EOF || id == wave::T_EOI || id == wave::T_CONTLINE || inCategory(id, wave::EOLTokenType) ||
            (inCategory(id, wave::WhiteSpaceTokenType) && id != wave::T_SPACE))
            return false;
        if (id == wave::T_IDENTIFIER && reserved(*it)) return false;
        definition.push_back(*it);
        if (id != wave::T_SPACE) kept = definition.size();
        ++it;
    }
    if (it == last) return false;
    definition.resize(kept);  // without the blanks at its end
    newline = *it;
    ++it;
    return true;
}

using EngineContext = Context::base;

// The engine's BASE_TOKEN, without mixing its two enumeration types.
inline wave::token_id baseToken(wave::token_id id) {
    return wave::token_id(static_cast<unsigned>(id) & static_cast<unsigned>(wave::MainTokenMask));
}

}  // namespace
}  // namespace brastel

namespace brastel {
namespace {
// The value of a #if or #elif expression of the plainest kind: decimal,
// octal and hexadecimal numbers without suffix, parentheses, ! and unary
// + and -, and * / % + - < > <= >= == != && ||, every value within a signed
// 64-bit number and no division by zero anywhere. False for anything else,
// which the engine's expression grammar evaluates (and reports on).
class PlainCondition {
public:
    template <typename IteratorT>
    static bool evaluate(IteratorT first, IteratorT const& last, bool& value) {
        PlainCondition c;
        for (IteratorT it = first; it != last; ++it) {
            wave::token_id id = wave::token_id(*it);
            if (id == wave::T_SPACE || id == wave::T_SPACE2 || id == wave::T_CCOMMENT) continue;
            if (id == wave::T_NEWLINE || id == wave::T_EOF || id == wave::T_CPPCOMMENT) break;
            if (c.count == kMaxTokens) return false;
            Item& item = c.items[c.count++];
            item.id = id;
            if (id == wave::T_PP_NUMBER || id == wave::T_INTLIT) {
                if (!number(std::string_view(it->get_value().c_str(), it->get_value().size()), item.number)) return false;
            }
        }
        int64_t result = 0;
        if (c.count == 0 || !c.binary(0, result) || c.at != c.count) return false;
        value = result != 0;
        return true;
    }

private:
    static constexpr size_t kMaxTokens = 256;
    struct Item {
        wave::token_id id;
        int64_t number;
    };
    Item items[kMaxTokens];
    size_t count = 0, at = 0;

    static bool number(std::string_view text, int64_t& value) {
        unsigned base = 10;
        size_t i = 0;
        if (text.size() > 1 && text[0] == '0') {
            base = 8;
            i = 1;
            if (text[1] == 'x' || text[1] == 'X') {
                base = 16;
                i = 2;
                if (text.size() == 2) return false;
            }
        }
        uint64_t v = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else return false;  // a suffix, or no number
            if (d >= base) return false;
            if (v > (uint64_t(INT64_MAX) - d) / base) return false;
            v = v * base + d;
        }
        value = static_cast<int64_t>(v);
        return true;
    }

    static int precedence(wave::token_id id) {
        switch (id) {
        case wave::T_OROR: return 1;
        case wave::T_ANDAND: return 2;
        case wave::T_EQUAL: case wave::T_NOTEQUAL: return 3;
        case wave::T_LESS: case wave::T_GREATER: case wave::T_LESSEQUAL: case wave::T_GREATEREQUAL: return 4;
        case wave::T_PLUS: case wave::T_MINUS: return 5;
        case wave::T_STAR: case wave::T_DIVIDE: case wave::T_PERCENT: return 6;
        default: return 0;
        }
    }
    static bool apply(wave::token_id id, int64_t a, int64_t b, int64_t& r) {
        switch (id) {
        case wave::T_OROR: r = (a != 0 || b != 0); return true;
        case wave::T_ANDAND: r = (a != 0 && b != 0); return true;
        case wave::T_EQUAL: r = a == b; return true;
        case wave::T_NOTEQUAL: r = a != b; return true;
        case wave::T_LESS: r = a < b; return true;
        case wave::T_GREATER: r = a > b; return true;
        case wave::T_LESSEQUAL: r = a <= b; return true;
        case wave::T_GREATEREQUAL: r = a >= b; return true;
        case wave::T_PLUS: return !__builtin_add_overflow(a, b, &r);
        case wave::T_MINUS: return !__builtin_sub_overflow(a, b, &r);
        case wave::T_STAR: return !__builtin_mul_overflow(a, b, &r);
        case wave::T_DIVIDE:
        case wave::T_PERCENT:
            if (b == 0 || (a == INT64_MIN && b == -1)) return false;
            r = id == wave::T_DIVIDE ? a / b : a % b;
            return true;
        default: return false;
        }
    }
    // Operators of at least `least` precedence, left to right.
    bool binary(int least, int64_t& value) {
        if (!unary(value)) return false;
        while (at < count) {
            wave::token_id id = items[at].id;
            int p = precedence(id);
            if (p == 0 || p < least) break;
            ++at;
            int64_t right = 0;
            if (!binary(p + 1, right) || !apply(id, value, right, value)) return false;
        }
        return true;
    }
    bool unary(int64_t& value) {
        if (at >= count) return false;
        wave::token_id id = items[at++].id;
        switch (id) {
        case wave::T_PP_NUMBER:
        case wave::T_INTLIT: value = items[at - 1].number; return true;
        case wave::T_NOT:
            if (!unary(value)) return false;
            value = value == 0;
            return true;
        case wave::T_MINUS:
            if (!unary(value) || value == INT64_MIN) return false;
            value = -value;
            return true;
        case wave::T_PLUS: return unary(value);
        case wave::T_LEFTPAREN:
            if (!binary(1, value) || at >= count || items[at].id != wave::T_RIGHTPAREN) return false;
            ++at;
            return true;
        default: return false;
        }
    }
};
}  // namespace
}  // namespace brastel

namespace boost::wave::grammars {
// The engine's evaluation of a #if or #elif expression, but for the plainest
// expressions (most of them), whose value is had without its grammar. Its
// value is checked against brastel's own in either case (Hooks).
template <>
bool expression_grammar_gen<brastel::Token>::evaluate(
    typename token_sequence_type::const_iterator const &first,
    typename token_sequence_type::const_iterator const &last,
    typename token_type::position_type const &act_pos,
    bool if_block_status, value_error &status)
{
    if (bool value = false; brastel::PlainCondition::evaluate(first, last, value)) return value;

    // The engine's own, as it stands.
    using namespace boost::spirit::classic;
    using namespace boost::wave;
    using namespace boost::wave::grammars::closures;

    using boost::wave::util::impl::as_string;

    typedef typename token_sequence_type::const_iterator iterator_type;
    typedef typename token_sequence_type::value_type::string_type string_type;

    parse_info<iterator_type> hit(first);
    closure_value result;             // expression result

    try
    {
        expression_grammar g;             // expression grammar
        hit = parse (first, last, g[spirit_assign_actor(result)],
                     ch_p(T_SPACE) | ch_p(T_CCOMMENT) | ch_p(T_CPPCOMMENT));

        if (!hit.hit) {
        // expression is illformed
            if (if_block_status) {
                string_type expression = as_string<string_type>(first, last);
                if (0 == expression.size())
                    expression = "<empty expression>";
                BOOST_WAVE_THROW(preprocess_exception, ill_formed_expression,
                    expression.c_str(), act_pos);
                return false;
            }
            else {
            //  as the if_block_status is false no errors will be reported
                return false;
            }
        }
    }
    catch (boost::wave::preprocess_exception const& e) {
    // expression is illformed
        if (if_block_status) {
            boost::throw_exception(e);
            return false;
        }
        else         {
        //  as the if_block_status is false no errors will be reported
            return false;
        }
    }

    if (!hit.full) {
    // The token list starts with a valid expression, but there remains
    // something. If the remainder consists out of whitespace only, the
    // expression is still valid.
    iterator_type next = hit.stop;

        while (next != last) {
            switch (token_id(*next)) {
            case T_SPACE:
            case T_SPACE2:
            case T_CCOMMENT:
                break;                      // ok continue

            case T_NEWLINE:
            case T_EOF:
            case T_CPPCOMMENT:              // contains newline
                return as_bool(result);     // expression is valid

            default:
            // expression is illformed
                if (if_block_status) {
                    string_type expression = as_string<string_type>(first, last);
                    if (0 == expression.size())
                        expression = "<empty expression>";
                    BOOST_WAVE_THROW(preprocess_exception, ill_formed_expression,
                        expression.c_str(), act_pos);
                    return false;
                }
                else {
                //  as the if_block_status is false no errors will be reported
                    return false;
                }
            }
            ++next;
        }
    }

    if (error_noerror != result.is_valid()) // division or other error by zero occurred
        status = result.is_valid();

// token sequence is a valid expression
    return as_bool(result);
}
}  // namespace boost::wave::grammars

namespace boost::wave::impl {
// The engine's own recognition of a directive line, with the fast way for
// plain #define lines (readPlainDefine) before its grammar.
template <>
bool pp_iterator_functor<brastel::EngineContext>::pp_directive()
{
    using namespace cpplexer;

// test, if the next non-whitespace token is a pp directive
lexer_type it = iter_ctx->first;

    if (!impl::next_token_is_pp_directive(ctx, it, iter_ctx->last)) {
    // skip null pp directive (no need to do it via the parser)
        if (it != iter_ctx->last && T_POUND == brastel::baseToken(token_id(*it))) {
            if (impl::pp_is_last_on_line(ctx, it, iter_ctx->last)) {
            // start over with the next line
                seen_newline = true;
                iter_ctx->first = it;
                return true;
            }
            else if (ctx.get_if_block_status()) {
            // report invalid pp directive
                impl::skip_to_eol(ctx, it, iter_ctx->last);
                seen_newline = true;

                string_type str(boost::wave::util::impl::as_string<string_type>(
                    iter_ctx->first, it));

            token_sequence_type faulty_line;

                for (/**/; iter_ctx->first != it; ++iter_ctx->first)
                    faulty_line.push_back(*iter_ctx->first);

                token_sequence_type pending;
                if (ctx.get_hooks().found_unknown_directive(ctx, faulty_line, pending))
                {
                // if there is some replacement text, insert it into the pending queue
                    if (!pending.empty())
                        pending_queue.splice(pending_queue.begin(), pending);
                    return true;
                }

                // default behavior is to throw an exception
                on_illformed(str);
            }
        }

    // this line does not contain a pp directive, so simply return
        return false;
    }

// found eof
    if (it == iter_ctx->last)
        return false;

// brastel: a #define line of the plain shape defines its macro at once
    if (T_PP_DEFINE == token_id(*it) && ctx.get_if_block_status()) {
        result_type directive = *it;
        result_type name, newline;
        bool has_parameters = false;
        std::vector<result_type> parameters;
        token_sequence_type definition;
        lexer_type after = it;
        if (brastel::readPlainDefine(after, iter_ctx->last, name, has_parameters, parameters, definition, newline)) {
            iter_ctx->first = after;
            seen_newline = true;
            must_emit_line_directive = true;
            if (!impl::call_found_directive_hook(ctx, directive))
                ctx.add_macro_definition(name, has_parameters, parameters, definition);
            boost::wave::util::impl::call_skipped_token_hook(ctx, newline);
            return true;
        }
    }

// ignore/handle all pp directives not related to conditional compilation while
// if block status is false
    if (handle_pp_directive(it)) {
        // we may skip pp directives only if the current if block status is
        // false or if it was a #include directive we could handle directly
        return true;    //  the pp directive has been handled/skipped
    }

// found a pp directive, so try to identify it, start with the pp_token
bool found_eof = false;
result_type found_directive;
token_sequence_type found_eoltokens;

tree_parse_info_type hit = cpp_grammar_type::parse_cpp_grammar(
    it, iter_ctx->last, act_pos, found_eof, found_directive, found_eoltokens);

    if (hit.match) {
    // position the iterator past the matched sequence to allow
    // resynchronization, if an error occurs
        iter_ctx->first = hit.stop;
        seen_newline = true;
        must_emit_line_directive = true;

    // found a valid pp directive, dispatch to the correct function to handle
    // the found pp directive
    bool result = dispatch_directive (hit, found_directive, found_eoltokens);

        if (found_eof && !need_single_line(ctx.get_language()) &&
            !need_no_newline_at_end_of_file(ctx.get_language()))
        {
        // The line was terminated with an end of file token.
        // So trigger a warning, that the last line was not terminated with a
        // newline.
            BOOST_WAVE_THROW_CTX(ctx, preprocess_exception,
                last_line_not_terminated, "", act_pos);
        }
        return result;
    }
    else if (token_id(found_directive) != T_EOF) {
    // recognized invalid directive
        impl::skip_to_eol(ctx, it, iter_ctx->last);
        seen_newline = true;

        string_type str(boost::wave::util::impl::as_string<string_type>(
            iter_ctx->first, it));
        iter_ctx->first = it;

    // report the ill formed directive
        on_illformed(str);
    }
    return false;
}

// The engine's step to the next token, but for one cost: it lexes every
// preprocessing number it passes on a second time, through a new lexer, to
// get the same single number back.
template <>
inline pp_iterator_functor<brastel::EngineContext>::result_type const &
pp_iterator_functor<brastel::EngineContext>::operator()()
{
    using namespace boost::wave;

    // make sure the cwd has been initialized
    ctx.init_context();

    // loop over skip able whitespace until something significant is found
    bool was_seen_newline = seen_newline;
    bool was_skipped_newline = skipped_newline;
    token_id id = T_UNKNOWN;

    try {   // catch lexer exceptions
        do {
            if (skipped_newline) {
                was_skipped_newline = true;
                skipped_newline = false;
            }

        // get_next_token assigns result to act_token member
            get_next_token();

        // if comments shouldn't be preserved replace them with newlines
            id = token_id(act_token);
            if (!need_preserve_comments(ctx.get_language()) &&
                (T_CPPCOMMENT == id || context_policies::util::ccomment_has_newline(act_token)))
            {
                act_token.set_token_id(id = T_NEWLINE);
                act_token.set_value("\n");
            }

            if (IS_CATEGORY(id, EOLTokenType))
                seen_newline = true;

        } while (ctx.get_hooks().may_skip_whitespace(ctx.derived(), act_token, skipped_newline));
    }
    catch (boost::wave::cpplexer::lexing_exception const& e) {
    // dispatch any lexer exceptions to the context hook function
        ctx.get_hooks().throw_exception(ctx.derived(), e);
        return act_token;
    }

// restore the accumulated skipped_newline state for next invocation
    if (was_skipped_newline)
        skipped_newline = true;

// if there were skipped any newlines, we must emit a #line directive
    if ((must_emit_line_directive || (was_seen_newline && skipped_newline)) &&
        impl::consider_emitting_line_directive(ctx, id))
    {
    // must emit a #line directive
        if (need_emit_line_directives(ctx.get_language()) && emit_line_directive())
        {
            skipped_newline = false;
            ctx.get_hooks().may_skip_whitespace(ctx.derived(), act_token, skipped_newline);     // feed ws eater FSM
            id = token_id(act_token);
        }
    }

// cleanup of certain tokens required
    seen_newline = false;
    switch (id) {
    case T_NONREPLACABLE_IDENTIFIER:
        act_token.set_token_id(id = T_IDENTIFIER);
        break;

    case T_GENERATEDNEWLINE:  // was generated by emit_line_directive()
        act_token.set_token_id(id = T_NEWLINE);
        ++iter_ctx->emitted_lines;
        seen_newline = true;
        break;

    case T_NEWLINE:
    case T_CPPCOMMENT:
        seen_newline = true;
        ++iter_ctx->emitted_lines;
        break;

#if BOOST_WAVE_SUPPORT_CPP0X != 0
    case T_RAWSTRINGLIT:
        iter_ctx->emitted_lines +=
            context_policies::util::rawstring_count_newlines(act_token);
        break;
#endif

    case T_CCOMMENT:          // will come here only if whitespace is preserved
        iter_ctx->emitted_lines +=
            context_policies::util::ccomment_count_newlines(act_token);
        break;

    case T_PP_NUMBER:        // re-tokenize the pp-number
        // brastel: a token that is one number stays as it is (the lexer
        // would give back the same token).
        if (brastel::isOneNumber(act_token.get_value().begin(), act_token.get_value().end()))
            break;
        {
            token_sequence_type rescanned;

            std::string pp_number(
                util::to_string<std::string>(act_token.get_value()));

            lexer_type it = lexer_type(pp_number.begin(),
                pp_number.end(), act_token.get_position(),
                ctx.get_language());
            lexer_type end = lexer_type();

            for (/**/; it != end && T_EOF != token_id(*it); ++it)
                rescanned.push_back(*it);

            pending_queue.splice(pending_queue.begin(), rescanned);
            act_token = pending_queue.front();
            id = token_id(act_token);
            pending_queue.pop_front();
        }
        break;

    case T_EOF:
        seen_newline = true;
        break;

    default:    // make sure whitespace at line begin keeps seen_newline status
        if (IS_CATEGORY(id, WhiteSpaceTokenType))
            seen_newline = was_seen_newline;
        break;
    }

    if (token_is_valid(act_token) && whitespace.must_insert(id, act_token.get_value())) {
    // must insert some whitespace into the output stream to avoid adjacent
    // tokens, which would form different (and wrong) tokens
        whitespace.shift_tokens(T_SPACE);
        pending_queue.push_front(act_token);        // push this token back
        return act_token = result_type(T_SPACE,
            typename result_type::string_type(" "),
            act_token.get_position());
    }
    whitespace.shift_tokens(id);
    return ctx.get_hooks().generated_token(ctx.derived(), act_token);
}
}  // namespace boost::wave::impl

namespace brastel {
namespace {

Context* g_context = nullptr;

bool mayStash() {
    return g_context != nullptr && g_run != nullptr && !g_run->stop && g_run->openingMacros.empty() &&
           !g_run->deferred.pending && !g_run->deferred.raw && g_context->inKeptGroup();
}

bool inSkippedGroup() { return g_context != nullptr && !g_context->inKeptGroup(); }

// The engine's table holds the names defined; before the engine stands, a
// name may be a macro's (a word taken for one only goes to the engine).
bool isMacroName(std::string_view name) {
    if (!g_run->macroNames.mayHold(name)) return false;
    if (g_context == nullptr) return true;
    return g_context->is_defined_macro(BOOST_WAVE_STRINGTYPE(name.data(), name.size()));
}

int parameterCount(const std::string& name) {
    bool hasParams = false, predefined = false;
    context_type::position_type pos;
    std::vector<token_type> parameters;
    context_type::token_sequence_type definition;
    if (!g_context || !g_context->get_macro_definition(name, hasParams, predefined, pos, parameters, definition))
        return -1;
    return hasParams ? static_cast<int>(parameters.size()) : -1;
}

// Counts the arguments of the call of `name` at or after `column` of the
// line, reading on over further lines until its ')'.
int argumentCount(const std::string& file, int line, int column, const std::string& name) {
    auto it = g_run->contents.find(file);
    if (it == g_run->contents.end() || line < 1) return -1;
    const std::string& text = it->second;
    size_t at = 0;
    for (int n = 1; n < line; ++n) {
        at = text.find('\n', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    at += column > 0 ? static_cast<size_t>(column - 1) : 0;
    at = text.find(name, at);
    if (at == std::string::npos) return -1;
    at += name.size();
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size() || text[at] != '(') return -1;
    int depth = 0, commas = 0;
    bool any = false;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '(') ++depth;
        else if (c == ')' && depth-- == 0) return any ? commas + 1 : 0;
        else if (c == ',' && depth == 0) ++commas;
        if (!std::isspace(static_cast<unsigned char>(c))) any = true;
    }
    return -1;
}

void Hooks::report(const EngineMessage& m) {
    // A conditional directive that failed opened no block: the #endif that
    // closes it in the source is no fault of its own.
    using pp = wave::preprocess_exception;
    if (m.kind == EngineMessage::Preprocess && m.code == pp::missing_matching_if && failedConditionals > 0) {
        if (m.detail.find("#endif") != std::string::npos) --failedConditionals;
        return;
    }
    std::string word = lastDirective;
    std::erase_if(word, [](char c) { return c == ' ' || c == '\t'; });
    bool opensBlock = word == "#if" || word == "#ifdef" || word == "#ifndef";
    if (opensBlock && m.file == lastFile && m.line == lastLine &&
        m.kind == EngineMessage::Preprocess && m.code != pp::division_by_zero && m.code != pp::integer_overflow &&
        m.code != pp::character_literal_out_of_range && m.code != pp::error_directive)
        ++failedConditionals;
    MessageContext context;
    context.readLine = [](const std::string& file, int line) { return g_run->readLine(file, line); };
    context.parameterCount = parameterCount;
    context.argumentCount = argumentCount;
    if (auto d = translate(m, context)) g_run->add(*d);
}

// The engine's own macros (its name and version) go; those of C stay.
void removeEngineMacros(context_type& ctx) {
    std::vector<std::string> names;
    for (auto it = ctx.macro_names_begin(); it != ctx.macro_names_end(); ++it) names.push_back(it->c_str());
    for (const std::string& name : names)
        if (name.rfind("__WAVE", 0) == 0 || name.rfind("__SPIRIT", 0) == 0) ctx.remove_macro_definition(name, true);
}

// The literal a marker stands for, in a token that left the engine: the
// marker literal itself, or one that # made into a string, where the
// literal's backslashes and quotes are escaped.
std::string restoreLiterals(std::string value, const Run& run) {
    size_t open = 0;
    while ((open = value.find(kLiteralOpen, open)) != std::string::npos) {
        size_t close = value.find(kLiteralClose, open);
        if (close == std::string::npos || open == 0 || close + 2 >= value.size()) break;
        size_t index = std::strtoul(value.c_str() + open + 2, nullptr, 10);
        if (index >= run.literals.size()) break;
        const std::string& literal = run.literals[index];
        char tokenQuote = value[value.find_first_of("\"'")];
        bool stringized = tokenQuote == '"' && (literal[0] == '\'' || (open >= 2 && value[open - 2] == '\\'));
        size_t from = open - 1, to = close + 3;
        std::string replacement = literal;
        if (stringized) {
            if (literal[0] == '"') {
                --from;
                ++to;
            }
            replacement.clear();
            for (char c : literal) {
                if (c == '\\' || c == '"') replacement += '\\';
                replacement += c;
            }
        }
        value.replace(from, to - from, replacement);
        open = from + replacement.size();
    }
    return value;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// A token's text as the scanner reads it: the source's literal, no line
// splices, true and false as written.
std::string scannerText(const std::string& value, const Run& run) {
    std::string text = restoreLiterals(value, run);
    replaceAll(text, "\\\n", "");
    if (text.find("__brastel_") != std::string::npos) {
        replaceAll(text, kTrueMarker, "true");
        replaceAll(text, kFalseMarker, "false");
    }
    return text;
}

// True when a token's text is the scanner's as it is: no marker of a
// literal or of a word brastel renamed, no line splice.
bool isPlain(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '`' || c == '\\') return false;
        if (c == '_' && text.compare(i, 10, "__brastel_") == 0) return false;
    }
    return true;
}

// Writes the scanner's input: each token on the line and in the file it
// came from, by newlines where the output is a few lines behind and by
// "#line N "file"" wherever else the token's line or file is not where the
// output stands.
class Writer {
public:
    explicit Writer(Run& run) : run(run) {}

    // A token; `space`: blanks stood before it; a token written right after
    // another (a line splice between them at most) stays on its line, as the
    // two make one token for the scanner.
    void token(std::string_view text, std::string_view file, size_t line, bool space) {
        if (space || !written) moveTo(file, line);
        if (space && !atLineStart) out += ' ';
        out += text;
        atLineStart = false;
        written = true;
    }
    // A pragma line: on a line of its own, the line it was on in the source.
    void pragma(const std::string& text, const std::string& file, size_t line) {
        if (!atLineStart) newline();
        moveTo(file, line);
        out += text;
        newline();
        written = true;
    }
    void start(const std::string& file) { directive(file, 1); }
    std::string result() {
        if (!atLineStart) out += '\n';
        return std::move(out);
    }

private:
    void newline() {
        out += '\n';
        ++current;
        atLineStart = true;
    }
    void moveTo(std::string_view waveFile, size_t line) {
        const std::string& file = run.displayOfToken(waveFile);
        // The name compared only when it may have changed since the last.
        const unsigned long generation = run.displayGeneration();
        if (line > 2147483647u) {
            if (!run.lineTooLarge) {
                run.lineTooLarge = true;
                run.add({std::string(waveFile), 2147483647, kFreeText, formatMessage(kFreeText, {"line number exceeds 2147483647"})});
            }
            line = 2147483647u;
        }
        const bool sameFile = generation == currentGeneration || file == currentFile;
        if (sameFile) currentGeneration = generation;
        if (sameFile && line >= current && line - current <= 8) {
            while (current < line) newline();
            return;
        }
        if (!atLineStart) newline();
        directive(file, line, generation);
    }
    // `generation`: the run's displayGeneration() where `file` is its
    // displayOfToken(), else 0.
    void directive(const std::string& file, size_t line, unsigned long generation = 0) {
        out += lineDirective(static_cast<long>(line), file);
        out += '\n';
        currentFile = file;
        currentGeneration = generation;
        current = line;
        atLineStart = true;
    }

    Run& run;
    std::string out;
    std::string currentFile;
    unsigned long currentGeneration = 0;  // the run's display generation of currentFile, 0 if none
    size_t current = 0;
    bool atLineStart = true;
    bool written = false;
};

// Where a token that left the engine stands for the scanner: a token of the
// source where it is; one from a macro's definition, or an argument of a
// call, where the call is. `file` is the run's or the token's, valid while
// the token is at hand.
struct SourcePosition {
    std::string_view file;
    size_t line;
    bool newLine;  // on a line of its own, even without blanks before it
};
template <typename PositionT>
SourcePosition sourcePositionAt(const PositionT& pos, Run& run) {
    std::string_view file(pos.get_file().c_str(), pos.get_file().size());
    // Macros from the command line and the engine's own stand in no file.
    bool builtIn = !file.empty() && file.front() == '<' && file.back() == '>';
    bool expanded = run.definitionTokens.contains(pos) || builtIn;
    if (!expanded && run.call.covers(pos)) expanded = true;
    if (expanded && run.call.active) return {run.call.file, run.call.line, false};
    // The token after a call spread over lines starts a line of its own.
    bool afterCall = !expanded && run.call.active && run.call.endLine != run.call.line;
    if (!expanded) run.call.active = false;
    return {file, pos.get_line(), afterCall};
}
template <typename TokenT>
SourcePosition sourcePosition(const TokenT& token, Run& run) {
    return sourcePositionAt(token.get_position(), run);
}

// Turns the engine's tokens into the scanner's input: pragma lines as
// written, "_Pragma("text")" as the pragma line it stands for.
class Output {
public:
    explicit Output(Run& run) : run(run), writer(run) {}

    void start(const std::string& mainWaveName) { writer.start(run.display(mainWaveName)); }

    void feed(const token_type& token) {
        wave::token_id id = wave::token_id(token);
        if (id == wave::T_IDENTIFIER && token.get_value().size() == kRunMarkerLength &&
            std::memcmp(token.get_value().c_str(), kRunMarker, kRunMarkerLength) == 0 && writeRun(token)) {
            return;
        }
        Run::Deferred& deferred = run.deferred;
        if (deferred.raw) {
            gather(token, id);
            return;
        }
        if (deferred.pending) {
            auto at = token.get_position();
            if ((id == wave::T_IDENTIFIER || id == wave::T_NONREPLACABLE_IDENTIFIER) && at.get_line() == deferred.line &&
                at.get_column() == deferred.column && deferred.name == token.get_value().c_str() &&
                deferred.file == at.get_file().c_str()) {
                startDeferred();
                return;
            }
        }
        if (!inCategory(id, wave::WhiteSpaceTokenType) && !inCategory(id, wave::EOLTokenType)) deferred.pending = false;
        if (id == wave::T_PP_PRAGMA) {
            inPragma = true;
            pragmaFile = token.get_position().get_file().c_str();
            pragmaLine = token.get_position().get_line();
            pragmaIndex = std::string::npos;
            return;
        }
        if (inPragma) {
            std::string value = token.get_value().c_str();
            if (id == wave::T_IDENTIFIER && value.rfind(kPragmaMarker, 0) == 0)
                pragmaIndex = std::strtoul(value.c_str() + std::strlen(kPragmaMarker), nullptr, 10);
            if (!inCategory(id, wave::EOLTokenType) && id != wave::T_EOF) return;
            inPragma = false;
            flushHeld();
            writer.pragma(pragmaIndex < run.pragmas.size() ? run.pragmas[pragmaIndex] : "#pragma", pragmaFile, pragmaLine);
            space = true;
            return;
        }
        if (id == wave::T_CONTLINE || id == wave::T_PLACEHOLDER || id == wave::T_PLACEMARKER || id == wave::T_EOF) return;
        if (inCategory(id, wave::WhiteSpaceTokenType) || inCategory(id, wave::EOLTokenType) || id == wave::T_CCOMMENT ||
            id == wave::T_CPPCOMMENT) {
            space = true;
            return;
        }
        // Most tokens are written as they are.
        const char* value = token.get_value().c_str();
        if (id == wave::T_IDENTIFIER && std::strcmp(value, kUnclosedComment) == 0) Hooks::unclosedComment(token);
        const bool plain = isPlain(std::string_view(value, token.get_value().size()));
        if (held.empty() && plain && !(id == wave::T_IDENTIFIER && std::strcmp(value, "_Pragma") == 0)) {
            SourcePosition where = sourcePosition(token, run);
            writer.token(std::string_view(value, token.get_value().size()), where.file, where.line, space || where.newLine);
            space = false;
            return;
        }
        SourcePosition where = sourcePosition(token, run);
        Held h{plain ? std::string(value) : scannerText(value, run), std::string(where.file), where.line, space || where.newLine};
        space = false;
        // _Pragma ( "text" ): held until it is known to be one.
        static const wave::token_id pragmaOperator[] = {wave::T_IDENTIFIER, wave::T_LEFTPAREN, wave::T_STRINGLIT,
                                                        wave::T_RIGHTPAREN};
        if (held.empty() && !(id == wave::T_IDENTIFIER && h.text == "_Pragma")) {
            write(h);
            return;
        }
        if (!held.empty() && id != pragmaOperator[held.size()]) {
            flushHeld();
            feedAgain(h, id);
            return;
        }
        held.push_back(h);
        if (held.size() < 4) return;
        std::string body = held[2].text;
        body = body.substr(body.find('"') + 1);
        body.pop_back();
        std::string text;
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\\' && i + 1 < body.size() && (body[i + 1] == '"' || body[i + 1] == '\\')) ++i;
            text += body[i];
        }
        writer.pragma("#pragma " + text, held[0].file, held[0].line);
        held.clear();
    }

    std::string result() {
        flushHeld();
        return writer.result();
    }

private:
    // A run the lexer kept aside, where its marker comes out of the engine:
    // each token as feed() would write it. False where no run was kept at
    // the marker's place: the source's own word of the same spelling, which
    // is written as any other word.
    bool writeRun(const token_type& marker) {
        RunStash& st = g_stash;
        const auto at = std::find_if(st.runs.begin(), st.runs.end(),
                                     [&](const StashedRun& r) { return r.pos == marker.get_position(); });
        if (at == st.runs.end()) return false;
        // The engine drops the rest of a line it reports a fault in.
        while (!(st.runs.front().pos == marker.get_position())) {
            PLATFORM_CHECK(!run.diagnostics.empty());
            st.dropFront();
        }
        PLATFORM_CHECK(held.empty() && !inPragma && !run.deferred.raw);
        run.deferred.pending = false;
        const StashedRun& r = st.runs.front();
        Position pos = r.pos;
        for (size_t i = r.first; i < r.first + r.count; ++i) {
            const StashedToken& t = st.tokens[i];
            std::string_view text(st.text.data() + t.offset, t.length);
            pos.set_column(t.column);
            SourcePosition where = sourcePositionAt(pos, run);
            const bool blankBefore = (t.inherit ? space : t.space) || where.newLine;
            if (text.find('`') == std::string_view::npos) writer.token(text, where.file, where.line, blankBefore);
            else writer.token(scannerText(std::string(text), run), where.file, where.line, blankBefore);
            space = false;
        }
        space = r.endsWithSpace;
        st.dropFront();
        return true;
    }

    // A deferred macro: first its replacement alone, which may be complete.
    void startDeferred() {
        gathered.clear();
        depth = 0;
        if (!expandDeferred()) run.deferred.raw = true;
    }
    // What follows a deferred macro, up to each ')' that may complete it.
    void gather(const token_type& token, wave::token_id id) {
        // A call ends in the file it starts in.
        bool text = !inCategory(id, wave::WhiteSpaceTokenType) && !inCategory(id, wave::EOLTokenType);
        if (id == wave::T_EOF || (text && run.deferred.file != token.get_position().get_file().c_str())) {
            run.deferred = {};
            g_context->get_hooks().report(failure);
            feed(token);
            return;
        }
        gathered.push_back(token);
        if (id == wave::T_LEFTPAREN) ++depth;
        if (id == wave::T_RIGHTPAREN && --depth < 0) expandDeferred();
    }
    // Expands the deferred macro's replacement with the tokens gathered
    // after it; false when a call in it is still open.
    bool expandDeferred() {
        Run::Deferred& deferred = run.deferred;
        bool hasParameters = false, predefined = false;
        context_type::position_type where;
        std::vector<token_type> parameters;
        token_sequence definition, text, result;
        g_context->get_macro_definition(deferred.name, hasParameters, predefined, where, parameters, definition);
        text.insert(text.end(), definition.begin(), definition.end());
        text.insert(text.end(), gathered.begin(), gathered.end());
        Hooks& hooks = g_context->get_hooks();
        // The expansion stands where the macro's name does.
        run.call = {true, deferred.file, deferred.line, deferred.column, deferred.line, deferred.column};
        hooks.expandingDeferred = true;
        const bool raw = deferred.raw;
        deferred.raw = false;
        try {
            g_context->expandText(text, result);
        } catch (wave::preprocess_exception const& e) {
            hooks.expandingDeferred = false;
            deferred.raw = raw;
            if (e.get_errorcode() == wave::preprocess_exception::improperly_terminated_macro) {
                failure = Hooks::fromEngine(e);
                return false;
            }
            run.deferred = {};
            hooks.report(Hooks::fromEngine(e));
            return true;
        }
        hooks.expandingDeferred = false;
        run.deferred = {};
        gathered.clear();
        for (const token_type& t : result) feed(t);
        return true;
    }

    std::vector<token_type> gathered;
    int depth = 0;
    EngineMessage failure;

    struct Held {
        std::string text;
        std::string file;
        size_t line;
        bool space;
    };
    void write(const Held& h) {
        writer.token(h.text, h.file, h.line, h.space);
    }
    void flushHeld() {
        for (const Held& h : held) write(h);
        held.clear();
    }
    void feedAgain(const Held& h, wave::token_id id) {
        if (id == wave::T_IDENTIFIER && h.text == "_Pragma") held.push_back(h);
        else write(h);
    }

    Run& run;
    Writer writer;
    std::vector<Held> held;
    bool space = true;
    bool inPragma = false;
    std::string pragmaFile;
    size_t pragmaLine = 0;
    size_t pragmaIndex = std::string::npos;
};

}  // namespace

namespace {
// A run whose process ends right after it: its tables stay here, reachable,
// until the process ends.
struct KeptRun {
    std::unique_ptr<Run> run;
    std::unique_ptr<std::string> input;
    std::unique_ptr<Context> context;
};
KeptRun* g_kept = nullptr;
}  // namespace

EngineResult preprocess(const EngineOptions& options) {
    auto runOwned = std::make_unique<Run>();
    Run& run = *runOwned;
    g_run = &run;
    g_stash = RunStash();
    run.mainDisplayName = options.source;
    run.includeDirs = options.includeDirs;
    EngineResult result;

    auto inputOwned = std::make_unique<std::string>();
    std::string& input = *inputOwned;
    std::string problem;
    if (!readFile(options.source, input, problem)) {
        result.diagnostics.push_back({options.source, 0, kFreeText,
                                      formatMessage(kFreeText, {"unable to read '" + options.source + "': " + problem})});
        g_run = nullptr;
        return result;
    }

    // The name the engine gives the main file (its own complete path).
    run.mainWaveName = wave::util::complete_path(boost::filesystem::path(options.source)).string();
    prepareInput(run, run.mainWaveName, input);

    try {
        auto contextOwned = std::make_unique<Context>(input.begin(), input.end(), options.source.c_str());
        Context& ctx = *contextOwned;
        g_context = &ctx;
        ctx.set_language(wave::language_support(wave::support_c99 | wave::support_option_convert_trigraphs |
                                                 wave::support_option_prefer_pp_numbers |
                                                 wave::support_option_emit_pragma_directives |
                                                 wave::support_option_insert_whitespace |
                                                 wave::support_option_include_guard_detection));
        ctx.set_max_include_nesting_depth(kMaxIncludeDepth);
        removeEngineMacros(ctx);

        for (const std::string& def : options.defines) {
            try {
                ctx.add_macro_definition(def);
            } catch (wave::preprocess_exception const& e) {
                EngineMessage m = Hooks::fromEngine(e);
                m.file = run.mainWaveName;
                m.line = 0;
                m.column = 0;
                m.detail = def;
                m.related = def.substr(0, def.find('='));
                ctx.get_hooks().report(m);
            }
        }
        auto first = ctx.begin();
        // The engine's steps are taken straight from its functor: the
        // iterator around it keeps a queue that is never used here, and
        // asks its length several times for every token. As with the
        // iterator, a step that fails leaves the token before it current.
        auto& step = first.get_functor();
        Token current;
        bool started = false;

        Output output(run);
        output.start(run.mainWaveName);
        while (!run.stop) {
            try {
                if (!started) {
                    current = step();
                    started = true;
                }
                if (current == step.eof) break;
                output.feed(current);
                ctx.get_hooks().resetExpansions();
                current = step();
            } catch (wave::preprocess_exception const& e) {
                ctx.get_hooks().report(Hooks::fromEngine(e));
                if (!e.is_recoverable()) break;
            } catch (wave::cpplexer::lexing_exception const& e) {
                ctx.get_hooks().throw_exception(ctx, e);
                if (!e.is_recoverable()) break;
            }
        }
        result.output = output.result();
        if (options.endsTheProcess) {
            // Taking the engine's tables apart (every macro, every token of
            // every definition) costs about as much as reading a header.
            if (!g_kept) g_kept = new KeptRun;
            g_kept->context = std::move(contextOwned);
            g_kept->input = std::move(inputOwned);
            g_kept->run = std::move(runOwned);
        }
    } catch (StopRun const&) {
    } catch (wave::preprocess_exception const& e) {
        Hooks().report(Hooks::fromEngine(e));
    } catch (wave::cpplexer::lexing_exception const& e) {
        Hooks().report({EngineMessage::Lexer, e.get_errorcode(), Hooks::detailOf(e.description(), e.get_errorcode(), true),
                        "", e.file_name(), static_cast<int>(e.line_no()), static_cast<int>(e.column_no())});
    }
    g_context = nullptr;
    g_stash = RunStash();
    result.diagnostics = std::move(run.diagnostics);
    if (!result.diagnostics.empty()) result.output.clear();
    g_run = nullptr;
    return result;
}

}  // namespace brastel
