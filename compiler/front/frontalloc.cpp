#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "compiler/front/front_support.h"

namespace {

std::unordered_set<void*>* s_tracked = nullptr;

void* s_remember(void* p) {
    if (s_tracked != nullptr && p != nullptr) s_tracked->insert(p);
    return p;
}

}  // namespace

void* front_alloc(size_t size) {
    void* p = std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) post_error(101);
    return s_remember(p);
}

void* front_try_alloc(size_t size) { return s_remember(std::calloc(1, size == 0 ? 1 : size)); }

void* front_realloc(void* p, size_t size) {
    if (s_tracked != nullptr && p != nullptr) s_tracked->erase(p);
    void* q = std::realloc(p, size == 0 ? 1 : size);
    if (q == nullptr) {
        s_remember(p);
        post_error(101);
    }
    return s_remember(q);
}

void front_free(void* p) {
    if (p == nullptr) return;
    if (s_tracked != nullptr) s_tracked->erase(p);
    std::free(p);
}

char* front_strndup(const char* text, size_t length) {
    char* p = static_cast<char*>(std::malloc(length + 1));
    if (p == nullptr) post_error(101);
    std::memcpy(p, text, length);
    p[length] = '\0';
    return static_cast<char*>(s_remember(p));
}

char* front_strdup(const char* text) { return front_strndup(text, std::strlen(text)); }

void front_track_begin() {
    if (s_tracked == nullptr) s_tracked = new std::unordered_set<void*>();
}

void front_track_end() {
    if (s_tracked == nullptr) return;
    for (void* p : *s_tracked) std::free(p);
    delete s_tracked;
    s_tracked = nullptr;
}
