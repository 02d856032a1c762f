#include "objfile/Archive.h"

void ar_hdr::encode(std::uint8_t*) const {}
ar_hdr ar_hdr::decode(const std::uint8_t*) { return {}; }
Archive& Archive::operator=(const Archive& other) {
    if (this != &other) {
        init(other);
    }
    return *this;
}
void Archive::init(const Archive&) {}
std::unique_ptr<Archive> Archive::make(const std::string&) { return nullptr; }
std::unique_ptr<Archive> Archive::make(std::istream&, const std::string&) { return nullptr; }
bool Archive::write() { return false; }
bool Archive::makeSymbols() { return true; }
bool Archive::hasExtDefinition(const std::string& s) const { return cSymbols.count(s) != 0; }
std::unique_ptr<Coff> Archive::getCoff(const std::string&) const { return nullptr; }
void Archive::print(std::ostream&) const {}
std::string Archive::getName(const ar_hdr&) { return {}; }
void Archive::setName(ar_hdr&, const std::string&) {}
std::uint32_t Archive::getDate(const ar_hdr&) { return 0; }
void Archive::setDate(ar_hdr&, std::int32_t) {}
std::uint32_t Archive::getSize(const ar_hdr&) { return 0; }
void Archive::setSize(ar_hdr&, std::uint32_t) {}
void Archive::setMagic(ar_hdr&) {}
