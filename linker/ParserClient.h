// The operations through which the command-line and command-file parser
// configures a link. Each records its item or refuses it: false with the
// reason assigned to msg. None of them ends the program itself.
#pragma once

#include <string>

#include "linker/Memory.h"
#include "linker/SecDesc.h"
#include "linker/StkDesc.h"

namespace linker {

class ParserClient {
public:
    virtual ~ParserClient() = default;

    virtual bool AddMinHeapSize(unsigned long size, std::string& msg) = 0;
    virtual bool AddMapFile(const std::string& name, std::string& msg) = 0;
    virtual bool AddOutputFile(const std::string& name, std::string& msg) = 0;
    virtual bool AddObjectFile(const std::string& name, std::string& msg) = 0;
    virtual bool AddLibraryFile(const std::string& name, std::string& msg) = 0;
    virtual bool AddCodePage(const Memory& region, std::string& msg) = 0;
    virtual bool AddDataBank(const Memory& region, std::string& msg) = 0;
    virtual bool AddShareBank(const Memory& region, std::string& msg) = 0;
    virtual bool AddAccessBank(const Memory& region, std::string& msg) = 0;
    virtual bool AddSectionDesc(const SectionDesc& record, std::string& msg) = 0;
    virtual bool AddStackDesc(const StackDesc& record, std::string& msg) = 0;
    virtual bool AddLibPath(const std::string& directory, std::string& msg) = 0;
    virtual bool AddStrip(bool flag, std::string& msg) = 0;
};

}  // namespace linker
