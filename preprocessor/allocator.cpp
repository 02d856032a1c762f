// brastel's operator new and delete: small blocks from per-size free lists.
//
// The engine allocates and frees one or more small blocks for nearly every
// token it reads (token texts, parse-tree nodes of each directive line, the
// scanner's scratch strings), and the C library's general allocator was a
// fifth to a third of a run's instructions. Blocks of up to 256 bytes come
// here from slabs of 64 KiB in one reserved address range, each slab holding
// blocks of one size, and go back onto their size's free list; a pointer
// outside the range is the C library's. Memory given back is kept for the
// run (brastel preprocesses one file and ends). Where the range cannot be
// reserved, or is used up, every block is the C library's.
//
// Only the brastel program links this file. Under the address sanitizer it is
// empty, so that the sanitizer sees every allocation.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_NO_POOL 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BRASTEL_NO_POOL 1
#endif

#ifndef BRASTEL_NO_POOL

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kRangeBytes = std::size_t(1) << 33;  // address space only
constexpr std::size_t kSlabBytes = std::size_t(1) << 16;
constexpr std::size_t kCommitBytes = std::size_t(1) << 22;  // made usable this much at a time
constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargestSmall = 256;
constexpr std::size_t kSizes = kLargestSmall / kGranule;
constexpr std::size_t kSlabs = kRangeBytes / kSlabBytes;

struct FreeBlock {
    FreeBlock* next;
};

// The range: [base, base + kRangeBytes); the first slabs hold the size of
// every slab's blocks. All zero until the first allocation.
std::atomic<int> g_state{0};  // 0 not tried, 1 being set up, 2 ready, 3 unavailable
char* g_base = nullptr;
std::uint8_t* g_sizeOfSlab = nullptr;
std::atomic<std::size_t> g_nextSlab{0};
std::atomic<std::size_t> g_committed{0};
std::atomic_flag g_commitLock = ATOMIC_FLAG_INIT;

struct ThreadLists {
    FreeBlock* free[kSizes];
    char* next[kSizes];
    char* end[kSizes];
};
thread_local ThreadLists t_lists;

bool ready() {
    int state = g_state.load(std::memory_order_acquire);
    if (state == 2) return true;
    if (state == 3) return false;
    int expected = 0;
    if (g_state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        void* range = ::mmap(nullptr, kRangeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) {
            g_state.store(3, std::memory_order_release);
            return false;
        }
        g_base = static_cast<char*>(range);
        // The table of slab sizes takes the first slabs.
        const std::size_t tableSlabs = (kSlabs + kSlabBytes - 1) / kSlabBytes;
        g_nextSlab.store(tableSlabs, std::memory_order_relaxed);
        g_committed.store(0, std::memory_order_relaxed);
        if (::mprotect(g_base, tableSlabs * kSlabBytes, PROT_READ | PROT_WRITE) != 0) {
            g_state.store(3, std::memory_order_release);
            return false;
        }
        g_committed.store(tableSlabs * kSlabBytes, std::memory_order_relaxed);
        g_sizeOfSlab = reinterpret_cast<std::uint8_t*>(g_base);
        g_state.store(2, std::memory_order_release);
        return true;
    }
    while ((state = g_state.load(std::memory_order_acquire)) == 1) {
    }
    return state == 2;
}

// Makes [0, end) of the range usable.
bool commitUpTo(std::size_t end) {
    if (g_committed.load(std::memory_order_acquire) >= end) return true;
    while (g_commitLock.test_and_set(std::memory_order_acquire)) {
    }
    bool ok = true;
    std::size_t committed = g_committed.load(std::memory_order_relaxed);
    if (committed < end) {
        std::size_t to = (end + kCommitBytes - 1) / kCommitBytes * kCommitBytes;
        if (to > kRangeBytes) to = kRangeBytes;
        ok = ::mprotect(g_base + committed, to - committed, PROT_READ | PROT_WRITE) == 0;
        if (ok) g_committed.store(to, std::memory_order_release);
    }
    g_commitLock.clear(std::memory_order_release);
    return ok;
}

void* smallBlock(std::size_t size) {
    const std::size_t k = size == 0 ? 0 : (size - 1) / kGranule;
    ThreadLists& lists = t_lists;
    if (FreeBlock* block = lists.free[k]) {
        lists.free[k] = block->next;
        return block;
    }
    const std::size_t bytes = (k + 1) * kGranule;
    if (lists.next[k] && lists.next[k] + bytes <= lists.end[k]) {
        void* block = lists.next[k];
        lists.next[k] += bytes;
        return block;
    }
    if (!ready()) return nullptr;
    std::size_t slab = g_nextSlab.fetch_add(1, std::memory_order_relaxed);
    if (slab >= kSlabs || !commitUpTo((slab + 1) * kSlabBytes)) return nullptr;
    g_sizeOfSlab[slab] = static_cast<std::uint8_t>(k);
    char* start = g_base + slab * kSlabBytes;
    lists.next[k] = start + bytes;
    lists.end[k] = start + kSlabBytes;
    return start;
}

void* allocate(std::size_t size) {
    if (size <= kLargestSmall) {
        if (void* block = smallBlock(size)) return block;
    }
    for (;;) {
        if (void* block = std::malloc(size ? size : 1)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void release(void* p) noexcept {
    if (!p) return;
    char* c = static_cast<char*>(p);
    if (g_base && c >= g_base && c < g_base + kRangeBytes) {
        const std::size_t k = g_sizeOfSlab[static_cast<std::size_t>(c - g_base) / kSlabBytes];
        FreeBlock* block = static_cast<FreeBlock*>(p);
        ThreadLists& lists = t_lists;
        block->next = lists.free[k];
        lists.free[k] = block;
        return;
    }
    std::free(p);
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

#endif  // BRASTEL_NO_POOL
