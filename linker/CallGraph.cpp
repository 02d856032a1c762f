// Which functions can be active at the same time: the call graph from the
// objects' call lists, the implicit calls of interrupt functions, and its
// transitive closure, the interference graph. Two functions may share the
// bytes of their activation records only when neither reaches the other.
// The refusals here end the program: nothing later could be trusted.
#include "linker/Linker.h"
#include "objfile/Error.h"
#include "platform/check.h"

namespace linker {

namespace {

[[noreturn]] void fatal(const std::string& where, const std::string& message) {
    Error::report(Error::error, where, message, true);
    Error::terminate(1);
}

// The kind of a slot; a slot the model lists no kind for counts as primary.
int slotKind(const Coff& coff, std::size_t index) {
    return index < coff.cSymbolKind.size() ? coff.cSymbolKind[index] : AUX_NONE;
}

}  // namespace

void Linker::propagateInterruptCalls(std::set<const syment*>& visited, const CallGraph& snapshot,
                                     const syment* from, const syment* interrupt,
                                     CallGraph& graph) {
    // Depth-first over the snapshot's edges, without recursion: a long chain
    // of calls must not exhaust the linker's own stack.
    std::vector<const syment*> pending{from};
    while (!pending.empty()) {
        const syment* f = pending.back();
        pending.pop_back();
        if (!visited.insert(f).second) continue;
        graph[f].insert(interrupt);
        auto calls = snapshot.find(f);
        if (calls == snapshot.end()) continue;
        for (const syment* callee : calls->second)
            if (!visited.count(callee)) pending.push_back(callee);
    }
}

void Linker::buildCallGraph() {
    bool pointerCall = false;
    cFuncs.clear();
    for (const auto& coff : cCoff) {
        const std::vector<syment>& slots = coff->cSymbolTbl;
        for (std::size_t i = 0; i < slots.size(); i += 1 + slots[i].n_numaux) {
            const syment& sym = slots[i];
            if (!isFcn(sym) || Coff::isExtReference(sym)) continue;
            Func func;
            func.sym = &sym;
            func.name = Coff::getName(sym, coff->cStringTbl);
            std::size_t numaux = std::min<std::size_t>(sym.n_numaux, slots.size() - i - 1);
            if (numaux >= 1 && slotKind(*coff, i + 1) == AUX_FCN)
                func.hasActRec = coff->aux<aux_fcn>(i + 1).x_actscnum != 0;
            for (std::size_t a = 2; a <= numaux; ++a) {
                aux_fcn_calls entry = coff->aux<aux_fcn_calls>(i + a);
                if (entry.x_is_interrupt != 0) {
                    func.interruptKind = static_cast<int>(entry.x_is_interrupt);
                    continue;
                }
                if (entry.x_calleendx == aux_fcn_calls::CALL_THROUGH_POINTER) {
                    pointerCall = true;
                    continue;
                }
                uint32_t index = entry.x_calleendx;
                if (index >= slots.size() || slotKind(*coff, index) != AUX_NONE)
                    fatal("Linker::buildCallGraph()",
                          "file '" + coff->cName + "', function '" + func.name +
                              "': its call list names symbol index " + std::to_string(index) +
                              ", which is not a symbol of the file.");
                const syment* callee = &slots[index];
                auto def = cExtRefDef.find(const_cast<syment*>(callee));
                if (def != cExtRefDef.end()) callee = def->second;
                cCallGraph[&sym].insert(callee);
            }
            cFuncs.push_back(func);
        }
    }

    const Func* mainFunc = nullptr;
    std::vector<const syment*> kind1, kind2;
    for (const Func& f : cFuncs) {
        if (!mainFunc && f.name == "main") mainFunc = &f;
        if (f.interruptKind == 1) kind1.push_back(f.sym);
        if (f.interruptKind == 2) kind2.push_back(f.sym);
    }
    if (!mainFunc) fatal("Linker::buildCallGraph()", "unable to resolve symbol 'main'");

    // The implicit calls are never followed: an interrupt is entered from
    // the functions it can interrupt, not from those its own calls reach
    // through another interrupt.
    const CallGraph snapshot = cCallGraph;
    for (const syment* isr : kind1) {
        std::set<const syment*> visited;
        propagateInterruptCalls(visited, snapshot, mainFunc->sym, isr, cCallGraph);
    }
    // Kind 2 (high priority) also interrupts every kind-1 (low-priority)
    // interrupt function and what it calls.
    for (const syment* isr : kind2) {
        std::set<const syment*> visited;
        propagateInterruptCalls(visited, snapshot, mainFunc->sym, isr, cCallGraph);
        for (const syment* low : kind1) {
            std::set<const syment*> fromLow;
            propagateInterruptCalls(fromLow, snapshot, low, isr, cCallGraph);
        }
    }

    if (pointerCall)
        fatal("Linker::buildCallGraph()",
              "higher order function calls not supported yet in the presence of the overlay "
              "storage class");
}

void Linker::buildInterferenceGraph() {
    cInterferenceGraph = cCallGraph;
    for (bool changed = true; changed;) {
        changed = false;
        for (const Func& f : cFuncs) {
            std::set<const syment*>& reach = cInterferenceGraph[f.sym];
            std::set<const syment*> J = reach;
            for (const syment* callee : reach) {
                auto further = cInterferenceGraph.find(callee);
                if (further != cInterferenceGraph.end())
                    J.insert(further->second.begin(), further->second.end());
            }
            PLATFORM_CHECK(cInterferenceGraph[f.sym].size() <= J.size());
            if (J.size() > reach.size()) {
                reach = std::move(J);
                changed = true;
            }
        }
    }
    for (const Func& f : cFuncs)
        if (f.hasActRec && cInterferenceGraph[f.sym].count(f.sym))
            fatal("Linker::buildInterferenceGraph()",
                  "Recursion not supported for functions with locals of \"overlay\" storage "
                  "class: " +
                      f.name);
    cFuncs.clear();
}

}  // namespace linker
