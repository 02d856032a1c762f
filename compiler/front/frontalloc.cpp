#include <cstdlib>
#include <cstring>

#include "compiler/front/front_support.h"

void* front_alloc(size_t size) {
    void* p = std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) post_error(101);
    return p;
}

char* front_strndup(const char* text, size_t length) {
    char* p = static_cast<char*>(std::malloc(length + 1));
    if (p == nullptr) post_error(101);
    std::memcpy(p, text, length);
    p[length] = '\0';
    return p;
}

char* front_strdup(const char* text) { return front_strndup(text, std::strlen(text)); }
