#include "objfile/HeapPages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace objfile {

namespace {

bool enabled = false;
// The end of the heap as last marked.
std::uintptr_t markedEnd = 0;

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// Each growth takes this much more than it needs, so that most of the
// heap is marked before its first use; a page that has been touched
// keeps its small pages.
constexpr int AHEAD = 32 << 20;
#endif

std::uintptr_t heapEnd() {
#if defined(__GLIBC__)
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
#else
    return 0;
#endif
}

// Grows the heap now by the room ahead, and marks it, so that the memory
// the program takes next is marked before its first use rather than after
// the next call of adviseHeap(). A block this size is, as a rule, more than
// the free top of the heap holds, and less than the size the system is
// asked for directly.
void reserveAhead() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Held in a volatile so that the pair is not left out as having no effect.
    void* volatile block = std::malloc(AHEAD / 2);
    std::free(block);
    adviseHeap();
#endif
}

}  // namespace

void useLargeHeapPages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (enabled) return;
    // An allocator other than the C library's (as under a sanitizer)
    // ignores the setting, and the heap is left as it is.
    if (mallopt(M_TOP_PAD, AHEAD) != 1) return;
    mallopt(M_MMAP_THRESHOLD, AHEAD);
    enabled = true;
    markedEnd = heapEnd();
    reserveAhead();
#endif
}

void adviseHeap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (!enabled) return;
    const std::uintptr_t end = heapEnd();
    if (end > markedEnd) {
        const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t start = markedEnd & ~(page - 1);
        if (madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0) {
            // Marking is only advice: a kernel without large pages refuses it.
            enabled = false;
            return;
        }
    }
    // A heap that was given back shrank: its next growth is marked from there.
    markedEnd = end;
#endif
}

}  // namespace objfile
