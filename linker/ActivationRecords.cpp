// Overlaid activation records: functions that are never active together may
// share the storage of their static frames. The call-graph analysis and the
// overlaying placement are still to come; until then a link whose functions
// own activation records is refused at placement with a clear message.
#include "linker/Linker.h"

namespace linker {

bool Linker::actRecScnExists() const {
    for (const auto& coff : cCoff)
        for (std::size_t i = 0; i < coff->cSymbolTbl.size();
             i += 1 + coff->cSymbolTbl[i].n_numaux) {
            const syment& sym = coff->cSymbolTbl[i];
            if (!isFcn(sym) || Coff::isExtReference(sym) || sym.n_numaux == 0 ||
                i + 1 >= coff->cSymbolTbl.size() || coff->cSymbolKind[i + 1] != AUX_FCN)
                continue;
            if (coff->aux<aux_fcn>(i + 1).x_actscnum != 0) return true;
        }
    return false;
}

void Linker::buildCallGraph() {}

void Linker::buildInterferenceGraph() {}

void Linker::buildScnActivationRecordMap() {
    for (const auto& coff : cCoff)
        for (std::size_t i = 0; i < coff->cSymbolTbl.size();
             i += 1 + coff->cSymbolTbl[i].n_numaux) {
            const syment& sym = coff->cSymbolTbl[i];
            if (!isFcn(sym) || Coff::isExtReference(sym) || sym.n_numaux == 0 ||
                i + 1 >= coff->cSymbolTbl.size() || coff->cSymbolKind[i + 1] != AUX_FCN)
                continue;
            int16_t section = coff->aux<aux_fcn>(i + 1).x_actscnum;
            auto name = coff->cScnNum.find(section);
            if (section != 0 && name != coff->cScnNum.end()) cScnFunction[name->second] = &sym;
        }
}

bool Linker::allocateActUnassigned(const NameSet& records, std::vector<Memory>&,
                                   std::string& msg) {
    msg = "activation record section '" + records.begin()->first +
          "' can not be placed: overlaid activation records are not supported.";
    return false;
}

}  // namespace linker
