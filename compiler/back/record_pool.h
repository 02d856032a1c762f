// Zeroed records of one type from slabs of their own. A code list made in
// order then lies mostly in order in memory: the optimiser walks lists of a
// hundred thousand nodes and their instructions many times, and records
// scattered among every other allocation of the compiler make each step a
// cache miss. Slabs live until every record is given back and the pool is
// told to return them; a released record is used again first.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define RECORD_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECORD_POOL_ASAN 1
#endif
#endif
#ifdef RECORD_POOL_ASAN
extern "C" void __asan_poison_memory_region(void const volatile*, size_t);
extern "C" void __asan_unpoison_memory_region(void const volatile*, size_t);
#endif

template <class T>
class record_pool {
    static_assert(sizeof(T) >= sizeof(void*), "a free record holds the link to the next");

public:
    // Null when memory is exhausted.
    T* take() {
        T* r = free_;
        if (r) {
            unpoison(r);
            std::memcpy(&free_, static_cast<void*>(r), sizeof free_);
        } else {
            if (used_ == capacity_ && !grow()) return nullptr;
            r = &slabs_[at_][used_++];
            unpoison(r);
        }
        std::memset(static_cast<void*>(r), 0, sizeof(T));
        ++live_;
        return r;
    }
    void give(T* r) {
        std::memcpy(static_cast<void*>(r), &free_, sizeof free_);
        free_ = r;
        poison(r);
        --live_;
    }

    // The records taken and not given back.
    size_t live() const { return live_; }

    // Takes back every record at once, keeping the slabs, when exactly
    // `count` records are taken: the caller gives back that many it knows
    // to be all of them, without giving each in turn. The next records then
    // come from the start of the first slab, in address order, as after the
    // first take. False, with nothing changed, when the count is not that
    // of the records taken.
    bool take_back_all(size_t count) {
        if (count != live_) return false;
        // Records were handed out from these slabs only.
        for (size_t i = 0; i < slabs_.size() && i <= at_; ++i) poison_slab(i);
        free_ = nullptr;
        live_ = 0;
        used_ = 0;
        at_ = 0;
        capacity_ = slabs_.empty() ? 0 : slab_records(0);
        return true;
    }

    // Returns every slab to the system when no record is taken, so that a
    // kind of record the unit has finished with stops holding its memory;
    // false, with nothing changed, while any record is still taken.
    bool release_when_unused() {
        if (live_ != 0) return false;
        for (size_t i = 0; i < slabs_.size(); ++i)
            return_slab(slabs_[i], i == 0 ? kFirstSlab * sizeof(T) : kHugePage);
        slabs_.clear();
        capacity_ = used_ = at_ = 0;
        free_ = nullptr;
        return true;
    }

private:
    // The first slab is small, so that a small unit keeps a small
    // footprint; the later ones are each one huge page of the system.
    static constexpr size_t kFirstSlab = 4096;
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kSlab = kHugePage / sizeof(T);

    // A released record stays poisoned, so that a use after release is
    // still reported as with separate allocations.
#ifdef RECORD_POOL_ASAN
    static void poison(T* r) { __asan_poison_memory_region(r, sizeof(T)); }
    static void unpoison(T* r) { __asan_unpoison_memory_region(r, sizeof(T)); }
    static void poison_range(T* first, size_t count) { __asan_poison_memory_region(first, count * sizeof(T)); }
#else
    static void poison(T*) {}
    static void unpoison(T*) {}
    static void poison_range(T*, size_t) {}
#endif

    static size_t slab_records(size_t index) { return index == 0 ? kFirstSlab : kSlab; }

    // The records of a slab lie one after the other: one range covers them.
    void poison_slab(size_t index) { poison_range(slabs_[index], slab_records(index)); }

    // Moves on to the next slab, taken back earlier or new.
    bool grow() {
        const size_t next = slabs_.empty() ? 0 : at_ + 1;
        if (next == slabs_.size()) {
            const size_t records = slab_records(next);
            auto* slab = static_cast<T*>(next == 0 ? slab_memory(records * sizeof(T)) : huge_slab_memory());
            if (!slab) return false;
            slabs_.push_back(slab);
            poison_slab(next);
        }
        at_ = next;
        used_ = 0;
        capacity_ = slab_records(next);
        return true;
    }

#ifdef RECORD_POOL_ASAN
    // The leak checker looks for pointers in the heap only, and records
    // hold the only pointers to many blocks.
    static void* slab_memory(size_t bytes) { return std::malloc(bytes); }
    static void* huge_slab_memory() { return std::malloc(kHugePage); }
    static void return_slab(T* slab, size_t bytes) {
        __asan_unpoison_memory_region(slab, bytes);
        std::free(slab);
    }
#else
    // Slabs come straight from the system. A request this large from the
    // heap makes the allocator first merge and sort every small block
    // freed since the last one, and a large unit frees millions of them
    // among its live records, so each slab cost a walk over cold memory.
    static void* slab_memory(size_t bytes) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // A slab on a huge-page boundary, with the hint that the system may back
    // it with one huge page. The walks over a long function step through
    // tens of megabytes of nodes and instructions; with small pages nearly
    // every step also misses the address translation cache.
    static void* huge_slab_memory() {
        const size_t span = 2 * kHugePage;
        void* p = slab_memory(span);
        if (!p) return nullptr;
        const auto from = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = (from + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = start + kHugePage;
        if (start > from) ::munmap(p, start - from);
        if (from + span > end) ::munmap(reinterpret_cast<void*>(end), from + span - end);
        ::madvise(reinterpret_cast<void*>(start), kHugePage, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(start);
    }
    static void return_slab(T* slab, size_t bytes) { ::munmap(slab, bytes); }
#endif

    std::vector<T*> slabs_;
    size_t capacity_ = 0;
    size_t used_ = 0;  // of the slab at at_, the one new records come from
    size_t at_ = 0;
    size_t live_ = 0;  // records taken and not given back
    T* free_ = nullptr;
};

// The program's one pool of T, never destroyed: records outlive static
// destruction.
template <class T>
record_pool<T>& record_pool_of() {
    static auto* p = new record_pool<T>;
    return *p;
}
