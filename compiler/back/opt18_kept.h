// Work arrays of the optimiser's per-function passes that keep their room
// from one function to the next.
//
// The passes run once or more per function, and each wants a few arrays
// sized by the function. Made afresh, every one asks the heap for a block
// and gives it back: tens of times per function, millions of times in a unit
// of a hundred thousand small functions, and the small blocks freed pile up
// until the next large request has the allocator merge them all. Kept, an
// array asks the heap again only when a function needs more than all the
// ones before it. What a long function left is given back once the functions
// of a code section are done (opt_release_kept_arrays), so that the
// abstraction and the object writer after them find that memory free.
#pragma once

#include <memory>

#include "compiler/front/diagnostics.h"

// Gives back the room of every pass's kept arrays.
inline void opt_release_kept_arrays();

class kept_base {
public:
    kept_base(const kept_base&) = delete;
    kept_base& operator=(const kept_base&) = delete;

protected:
    kept_base() : next_(s_first) { s_first = this; }
    ~kept_base() {
        for (kept_base** k = &s_first; *k; k = &(*k)->next_)
            if (*k == this) {
                *k = next_;
                break;
            }
    }
    virtual void release() = 0;

private:
    friend void opt_release_kept_arrays();
    static inline kept_base* s_first = nullptr;
    kept_base* next_;
};

// The arrays `T` (a struct with a clear() that empties them and keeps their
// room) of one pass. Each call of the pass takes them with a lease; a pass
// that ran again before its lease ends would find its own arrays in use,
// which is an internal error rather than silently shared work.
template <class T>
class kept_arrays : public kept_base {
public:
    class lease {
    public:
        explicit lease(kept_arrays& k) : k_(k) {
            COMPILER_ASSERT(!k.leased_ && "work arrays taken twice");
            k.leased_ = true;
            if (!k.arrays_) k.arrays_ = std::make_unique<T>();
            k.arrays_->clear();
        }
        ~lease() { k_.leased_ = false; }
        lease(const lease&) = delete;
        lease& operator=(const lease&) = delete;
        T& operator*() const { return *k_.arrays_; }
        T* operator->() const { return k_.arrays_.get(); }

    private:
        kept_arrays& k_;
    };

    kept_arrays() = default;
    ~kept_arrays() = default;

private:
    void release() override {
        COMPILER_ASSERT(!leased_ && "work arrays released in use");
        arrays_.reset();
    }

    std::unique_ptr<T> arrays_;
    bool leased_ = false;
};

inline void opt_release_kept_arrays() {
    for (kept_base* k = kept_base::s_first; k; k = k->next_) k->release();
}
