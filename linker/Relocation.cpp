// Relocation checks and patching of the placed sections' raw data. Not done
// yet: the raw data are taken into the executable as the inputs hold them.
#include "linker/Linker.h"

namespace linker {

bool Linker::verifyRelocations(std::string&) { return true; }

bool Linker::patchSections(std::string&) { return true; }

}  // namespace linker
