// The map file of a finished link: sections, program memory in use, and the
// symbols sorted by name and by address.
#pragma once

#include <string>

#include "objfile/Coff.h"

namespace linker {

class MapFile {
public:
    // False when the file could not be opened or written (reported).
    static bool write(const std::string& name, Coff& output, unsigned long progMemSize);

    static std::string strType(int type);
    static std::string strLocation(int location);
    static std::string strStorageClass(int storageClass);
    static std::string strKind(int kind);
};

}  // namespace linker
