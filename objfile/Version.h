// Banner texts and the version stamp of the tool family.
#pragma once

#include <cstdint>
#include <string>

class Version {
public:
    static std::string linker();
    static std::uint32_t linker_stamp();
    static std::string librarian();
    static std::string coff2cod_short();
    static std::string coff2cod();
    static std::string coff2hex();
    static std::string coffdump();
    static std::string coddump();
    static std::string disasm();
    // The line printed under every banner.
    static std::string notice();
};
