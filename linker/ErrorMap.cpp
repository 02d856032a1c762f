// The partial map file written when a link fails around placement. Not
// written yet: a failed link leaves no map file.
#include "linker/Linker.h"

namespace linker {

void Linker::writeErrorMapFile() {}

}  // namespace linker
