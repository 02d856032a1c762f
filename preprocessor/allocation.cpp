// The program's allocations. A run makes and drops tens of millions of
// small objects (tokens, their texts, list nodes, the engine's queues), and
// the general allocator's cost for each is much of a run's time. Here each
// size class keeps a free list of blocks carved from one large reserved
// region of address space; a larger block (the engine's pools take their
// memory in ever larger pieces) is a run of whole pages from the same
// space. (Asking the kernel for huge pages there cut the page faults but
// made the runs slower on a busy machine.) A run is one thread, so nothing
// is locked. Every block comes from malloc when the address space cannot be
// reserved.
//
// Under the address checker the program keeps the ordinary allocator, whose
// checks are the point of that build.
#if defined(__SANITIZE_ADDRESS__)
#define BRASTEL_ORDINARY_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_ORDINARY_ALLOCATOR 1
#endif
#endif

#ifndef BRASTEL_ORDINARY_ALLOCATOR
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Size classes: steps of 16 bytes up to 512, of 128 up to 4 KiB, of 1 KiB
// up to 32 KiB (a block's size is a multiple of 16 either way).
constexpr std::size_t kLargestSmall = 32768;
constexpr std::size_t kClasses = 512 / 16 + (4096 - 512) / 128 + (32768 - 4096) / 1024;
constexpr std::size_t kPageShift = 16;              // a page serves one size class
constexpr std::size_t kPage = std::size_t(1) << kPageShift;
static_assert(kClasses < 255);
constexpr std::size_t kMostReserved = std::size_t(1) << 36;  // address space, touched only as used
constexpr std::size_t kLeastReserved = std::size_t(1) << 30;
constexpr std::size_t kMostPages = kMostReserved >> kPageShift;
constexpr std::size_t kMaxRun = 1024;               // pages of the largest run kept for use again
constexpr std::size_t kRunHeader = 16;              // before a run's block: its length in pages
constexpr unsigned char kRunPage = 0xff;            // classOf of a run's first page
constexpr std::size_t kGivenBack = 32;              // a free run of this many pages goes back to the system

struct FreeBlock {
    FreeBlock* next;
};
struct RunHeader {
    std::size_t count;  // pages
    RunHeader* next;    // while free
};
static_assert(sizeof(RunHeader) <= kRunHeader);

// All zero at the start, with no constructor to run: the libraries allocate
// before the program's own objects are made.
struct Arena {
    char* base;  // of the reserved space; null when it could not be reserved
    std::size_t reserved;
    std::size_t pages;  // in it
    bool tried;
    std::size_t usedPages;
    FreeBlock* free[kClasses];
    char* cursor[kClasses];  // the rest of each class's newest page
    char* end[kClasses];
    unsigned char classOf[kMostPages];  // 1 + size class of each page in use, or kRunPage
    RunHeader* freeRuns[kMaxRun + 1];   // by length in pages
};
constinit Arena g_arena{};

bool reserve() {
    g_arena.tried = true;
    // Less where the address space is limited.
    for (std::size_t size = kMostReserved; size >= kLeastReserved; size /= 4) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) continue;
        g_arena.base = static_cast<char*>(p);
        g_arena.reserved = size;
        g_arena.pages = size >> kPageShift;
        return true;
    }
    return false;
}

bool owned(void* p) {
    return g_arena.base != nullptr && static_cast<std::size_t>(static_cast<char*>(p) - g_arena.base) < g_arena.reserved;
}

// The first of `count` new pages; `pages` when the space is used up.
std::size_t newPages(std::size_t count) {
    if (g_arena.pages - g_arena.usedPages < count) return g_arena.pages;
    std::size_t page = g_arena.usedPages;
    g_arena.usedPages += count;
    return page;
}

// A new page for size class `c`; false when the space is used up.
bool newPage(std::size_t c) {
    std::size_t page = newPages(1);
    if (page == g_arena.pages) return false;
    char* start = g_arena.base + (page << kPageShift);
    g_arena.classOf[page] = static_cast<unsigned char>(c + 1);
    g_arena.cursor[c] = start;
    g_arena.end[c] = start + kPage;
    return true;
}

// A block of more than a page: a run of pages, its length in front of it.
void* allocateRun(std::size_t size) {
    std::size_t count = (size + kRunHeader + kPage - 1) >> kPageShift;
    if (count <= kMaxRun) {
        if (RunHeader* r = g_arena.freeRuns[count]) {
            g_arena.freeRuns[count] = r->next;
            return reinterpret_cast<char*>(r) + kRunHeader;
        }
    }
    std::size_t page = newPages(count);
    if (page == g_arena.pages) return nullptr;
    char* start = g_arena.base + (page << kPageShift);
    g_arena.classOf[page] = kRunPage;
    reinterpret_cast<RunHeader*>(start)->count = count;
    return start + kRunHeader;
}

void releaseRun(char* start) {
    RunHeader* r = reinterpret_cast<RunHeader*>(start);
    if (r->count >= kGivenBack) madvise(start + kPage, (r->count - 1) << kPageShift, MADV_DONTNEED);
    if (r->count > kMaxRun) return;  // its space is not used again
    r->next = g_arena.freeRuns[r->count];
    g_arena.freeRuns[r->count] = r;
}

std::size_t classOfSize(std::size_t size) {
    if (size <= 512) return size == 0 ? 0 : (size - 1) / 16;
    if (size <= 4096) return 32 + (size - 513) / 128;
    return 32 + 28 + (size - 4097) / 1024;
}
std::size_t sizeOfClass(std::size_t c) {
    if (c < 32) return (c + 1) * 16;
    if (c < 60) return 512 + (c - 31) * 128;
    return 4096 + (c - 59) * 1024;
}

void* allocate(std::size_t size) {
    if (size > kLargestSmall && (g_arena.base != nullptr || (!g_arena.tried && reserve()))) {
        if (void* p = allocateRun(size)) return p;
    }
    if (size <= kLargestSmall && (g_arena.base != nullptr || (!g_arena.tried && reserve()))) {
        std::size_t c = classOfSize(size);
        if (FreeBlock* b = g_arena.free[c]) {
            g_arena.free[c] = b->next;
            return b;
        }
        std::size_t blockSize = sizeOfClass(c);
        if (static_cast<std::size_t>(g_arena.end[c] - g_arena.cursor[c]) >= blockSize || newPage(c)) {
            void* p = g_arena.cursor[c];
            g_arena.cursor[c] += blockSize;
            return p;
        }
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
    if (!owned(p)) {
        std::free(p);
        return;
    }
    std::size_t page = static_cast<std::size_t>(static_cast<char*>(p) - g_arena.base) >> kPageShift;
    if (g_arena.classOf[page] == kRunPage) {
        releaseRun(g_arena.base + (page << kPageShift));
        return;
    }
    std::size_t c = g_arena.classOf[page] - 1u;
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = g_arena.free[c];
    g_arena.free[c] = b;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
#endif
