// The one way the back end's builders collect code: instruction records and
// whole lists appended in order, every new node carrying one source position.
// Builders with extra shorthands derive from it, naming themselves as D so
// that chained appends keep their own type.
#pragma once

#include <cstdint>

#include "compiler/back/ocode.h"

template <class D>
class CodeAppender {
public:
    CodeAppender(int32_t line, const char* file) : line_(line), file_(file) {}
    D& operator<<(inst* ins) {
        head_ = objAppendAfter(head_, &last_, objInst(ins, line_, file_));
        return static_cast<D&>(*this);
    }
    D& operator<<(ocode* list) {
        head_ = objAppendAfter(head_, &last_, list);
        return static_cast<D&>(*this);
    }
    ocode* head() const { return head_; }
    int32_t line() const { return line_; }
    const char* file() const { return file_; }

protected:
    ocode* head_ = nullptr;
    ocode* last_ = nullptr;  // end of head_'s list, so appends stay cheap
    int32_t line_;
    const char* file_;
};
