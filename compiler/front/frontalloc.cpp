#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/front/front_support.h"

#if FRONT_BLOCK_LIST

// Every block the front end hands out is preceded by a header that links it
// into one list of all live blocks. The list owns the unit's records: they
// stay reachable from it until the process ends, so the leak checker sees
// no leak in them, and a harness that runs many parses in one process frees
// what a parse left behind by walking the list. Linking costs a few stores,
// where remembering each block in a table cost a third of the compiler's
// time. The front end runs on one thread; so does the list.

namespace {

struct alignas(std::max_align_t) Header {
    Header* prev;
    Header* next;
};

Header s_blocks = {&s_blocks, &s_blocks};  // the list's head, never a block
Header s_mark = {&s_mark, &s_mark};         // in the list while tracking is on
bool s_tracking = false;

void s_link(Header* h, Header* after) {
    h->prev = after;
    h->next = after->next;
    after->next->prev = h;
    after->next = h;
}

void s_unlink(Header* h) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
}

Header* s_header_of(void* p) { return static_cast<Header*>(p) - 1; }

// The user's bytes of a new block (linked at the head), or null.
void* s_adopt(void* raw) {
    if (raw == nullptr) return nullptr;
    Header* h = static_cast<Header*>(raw);
    s_link(h, &s_blocks);
    return h + 1;
}

void* s_raw_calloc(size_t size) {
    if (size > SIZE_MAX - sizeof(Header)) return nullptr;
    return s_adopt(std::calloc(1, sizeof(Header) + size));
}

void* s_raw_malloc(size_t size) {
    if (size > SIZE_MAX - sizeof(Header)) return nullptr;
    return s_adopt(std::malloc(sizeof(Header) + size));
}

void* s_raw_realloc(void* p, size_t size) {
    if (size > SIZE_MAX - sizeof(Header)) return nullptr;
    Header* h = s_header_of(p);
    Header* prev = h->prev;
    s_unlink(h);
    void* q = std::realloc(h, sizeof(Header) + size);
    if (q == nullptr) {
        s_link(h, prev);
        return nullptr;
    }
    // A block grown while tracking is on is the harness's to reclaim, as a
    // new one would be.
    return s_adopt(q);
}

void s_raw_free(void* p) {
    Header* h = s_header_of(p);
    s_unlink(h);
    std::free(h);
}

}  // namespace

void front_track_begin() {
    if (s_tracking) return;
    s_tracking = true;
    s_link(&s_mark, &s_blocks);
}

void front_track_end() {
    if (!s_tracking) return;
    // New blocks go to the head, so those made since the mark lie before it.
    while (s_blocks.next != &s_mark) {
        Header* h = s_blocks.next;
        s_unlink(h);
        std::free(h);
    }
    s_unlink(&s_mark);
    s_tracking = false;
}

#else

// The plain build keeps no list: nothing looks for leaks there, the process
// ends with the unit, and a header on every block cost about a tenth of a
// large compile in the allocator's own bookkeeping.

namespace {

void* s_raw_calloc(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }
void* s_raw_malloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void* s_raw_realloc(void* p, size_t size) { return std::realloc(p, size == 0 ? 1 : size); }
void s_raw_free(void* p) { std::free(p); }

}  // namespace

#endif

void* front_alloc(size_t size) {
    void* p = s_raw_calloc(size);
    if (p == nullptr) post_error(101);
    return p;
}

void* front_try_alloc(size_t size) { return s_raw_calloc(size); }

void* front_realloc(void* p, size_t size) {
    if (p == nullptr) return front_alloc(size);
    void* q = s_raw_realloc(p, size);
    if (q == nullptr) post_error(101);
    return q;
}

void front_free(void* p) {
    if (p != nullptr) s_raw_free(p);
}

char* front_strndup(const char* text, size_t length) {
    if (length == SIZE_MAX) post_error(101);
    auto* p = static_cast<char*>(s_raw_malloc(length + 1));
    if (p == nullptr) post_error(101);
    std::memcpy(p, text, length);
    p[length] = '\0';
    return p;
}

char* front_strdup(const char* text) { return front_strndup(text, std::strlen(text)); }
