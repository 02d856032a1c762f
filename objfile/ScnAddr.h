// A section name with an address, as the linker's memory display sorts them.
#pragma once

#include <cstdint>
#include <string>

class ScnAddr {
public:
    ScnAddr() = default;
    ScnAddr(const std::string& name, std::uint32_t addr) : cName(name), cAddr(addr) {}

    std::string cName;
    std::uint32_t cAddr = 0;
};

// Orderings by address alone (unsigned); names are not compared.
bool scnaddr_less(const ScnAddr& a, const ScnAddr& b);
bool scnaddr_greater(const ScnAddr& a, const ScnAddr& b);
