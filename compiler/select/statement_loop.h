// The statement loop: selects code for every statement of a unit, keeps the
// current code section and temporary-data section, and hands each function
// body to the back end's function processing.
#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "reduce.h"

namespace sel {

inline constexpr int SECTION_KIND_CODE = 1;
inline constexpr int SECTION_KIND_TMPDATA = 6;

// What the loop needs from the front and back ends, over opaque records:
// sections, function symbols, the temporaries' scopes, code lists. The
// compiler fills these in; unset entries do nothing.
struct StatementLoopHooks {
  void* (*defaultCodeSection)() = nullptr;
  int (*sectionKind)(const void* section) = nullptr;
  const char* (*sectionName)(const void* section) = nullptr;
  void* (*sectionOfStatement)(const void* sectionNode) = nullptr;  // record an I_SECTION node carries
  void (*appendToSection)(void* section, ::ocode* code) = nullptr;
  void* (*functionSymbol)(const void* node) = nullptr;             // of an I_BFUNCT or I_EFUNCT node
  // Marks the function's section as known and gives it a copy of the name.
  void (*placeFunction)(void* function, const char* sectionName) = nullptr;
  bool (*isInterrupt)(const void* function) = nullptr;
  const char* (*interruptTmpdataName)(const void* function) = nullptr;
  void (*tmpEnterMain)() = nullptr;
  void (*tmpExitMain)() = nullptr;
  void (*tmpEnterInt)() = nullptr;
  void (*tmpExitInt)(const char* tmpdataName) = nullptr;
  void (*tmpEnterPragmatmp)() = nullptr;
  void (*tmpExitPragmatmp)(const char* tmpdataName) = nullptr;
  ::ocode* (*append)(::ocode* list, ::ocode* more) = nullptr;
  // append for a list that only grows: `last` is kept by the caller.
  ::ocode* (*appendAfter)(::ocode* list, ::ocode** last, ::ocode* more) = nullptr;
  // Wraps a body with prologue, epilogue or interrupt context; the sizes,
  // symbol and positions come from the two function nodes.
  ::ocode* (*processFunction)(::ocode* body, const void* bfunct, const void* efunct) = nullptr;
  // A statement's code is made and appended (for a function's statements:
  // the whole function's), so nothing reads its tree again and it may go.
  // Section statements are not passed: the loop keeps their records.
  void (*statementDone)(void* statement) = nullptr;
};
extern StatementLoopHooks loopHooks;

// Statement-list access for a statement type S: S::tree and S::next by
// default.
template <class S>
struct StatementAccess {
  static auto* tree(S* s) { return s->tree; }
  static S* next(S* s) { return s->next; }
};

template <class N>
::ocode* reduceStatementCode(N* tree) {
  selectStatement(tree);
  return s_attrib_stack[0].ilist;
}

// Frees the labelling states of a reduced tree. Only the reduction reads
// them, and a unit of many functions would otherwise hold a state for every
// node of every statement until the end.
template <class N>
void releaseStates(N* tree) {
  using A = NodeAccess<N>;
  detail::WalkStack<N*> stack;
  std::vector<N*>& work = stack.items();
  work.push_back(tree);
  while (!work.empty()) {
    N* p = work.back();
    work.pop_back();
    for (; p; p = A::left(p)) {
      detail::releaseState(A::state(p));
      if (A::right(p)) work.push_back(A::right(p));
    }
  }
}

template <class S>
void generate_code(S* first) {
  using SA = StatementAccess<S>;
  using N = std::remove_pointer_t<decltype(SA::tree(first))>;
  using A = NodeAccess<N>;
  const StatementLoopHooks& h = loopHooks;
  void* codeSection = h.defaultCodeSection ? h.defaultCodeSection() : nullptr;
  std::string tmpdata = ".tmpdata";
  if (h.tmpEnterMain) h.tmpEnterMain();
  auto append = [&](::ocode* code) {
    if (h.appendToSection) h.appendToSection(codeSection, code);
  };
  for (S* s = first; s; s = SA::next(s)) {
    N* t = SA::tree(s);
    int op = A::op(t);
    if (op == OP_SECTION) {
      void* sec = h.sectionOfStatement ? h.sectionOfStatement(t) : nullptr;
      int kind = sec && h.sectionKind ? h.sectionKind(sec) : 0;
      if (kind == SECTION_KIND_CODE) codeSection = sec;
      if (kind == SECTION_KIND_TMPDATA && h.sectionName) tmpdata = h.sectionName(sec);
      continue;
    }
    if (op != OP_BFUNCT) {
      // Outside a function nothing may produce code.
      reduceCheck(reduceStatementCode(t) == nullptr, "s_attrib_stack[0].ilist == NULL");
      releaseStates(t);
      if (h.statementDone) h.statementDone(s);
      continue;
    }
    void* function = h.functionSymbol ? h.functionSymbol(t) : nullptr;
    if (h.placeFunction) h.placeFunction(function, codeSection && h.sectionName ? h.sectionName(codeSection) : "");
    bool isr = h.isInterrupt && h.isInterrupt(function);
    bool pragmaScope = !isr && tmpdata != ".tmpdata";
    if (isr && h.tmpEnterInt) h.tmpEnterInt();
    if (pragmaScope && h.tmpEnterPragmatmp) h.tmpEnterPragmatmp();
    append(reduceStatementCode(t));
    // A statement's states go as soon as its code is made: a long function
    // would otherwise hold a state for every node of its body until its
    // end, and the next statement's labelling reuses the memory while it is
    // still in the cache.
    releaseStates(t);
    N* bfunct = t;
    ::ocode* body = nullptr;
    ::ocode* bodyLast = nullptr;
    S* e = SA::next(s);
    for (; e && A::op(SA::tree(e)) != OP_EFUNCT; e = SA::next(e)) {
      N* tree = SA::tree(e);
      ::ocode* code = reduceStatementCode(tree);
      releaseStates(tree);
      if (h.appendAfter) body = h.appendAfter(body, &bodyLast, code);
      else if (h.append) body = h.append(body, code);
    }
    // A list that ends inside a function breaks the front end's promise.
    reduceCheck(e != nullptr, "((pcodell_t*)stmt->tree)->opcode == I_EFUNCT");
    N* efunct = SA::tree(e);
    append(h.processFunction ? h.processFunction(body, bfunct, efunct) : body);
    append(reduceStatementCode(efunct));
    releaseStates(efunct);
    if (isr && h.tmpExitInt) h.tmpExitInt(h.interruptTmpdataName ? h.interruptTmpdataName(function) : "");
    if (pragmaScope && h.tmpExitPragmatmp) h.tmpExitPragmatmp(tmpdata.c_str());
    // A unit of many functions would otherwise hold every statement tree
    // until the last function is made.
    if (h.statementDone) {
      for (S* done = s;; done = SA::next(done)) {
        h.statementDone(done);
        if (done == e) break;
      }
    }
    s = e;
  }
  if (h.tmpExitMain) h.tmpExitMain();
  detail::forgetLabelOutcomes();
}

}  // namespace sel
