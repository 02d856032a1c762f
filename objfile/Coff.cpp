#include "objfile/Coff.h"

Coff& Coff::operator=(const Coff& other) {
    if (this != &other) {
        init(other);
    }
    return *this;
}

void Coff::init(const Coff& other) {
    cName = other.cName;
    cFileHdr = other.cFileHdr;
    cOptHdr = other.cOptHdr;
    cScnNum = other.cScnNum;
    cScnHdr = other.cScnHdr;
    cRawData = other.cRawData;
    cReloc = other.cReloc;
    cLineInfo = other.cLineInfo;
    cSymbolTbl = other.cSymbolTbl;
    cSymbolKind = other.cSymbolKind;
    cStringTbl = other.cStringTbl;
}
bool Coff::verify() const { return true; }
void Coff::preWrite() {}
std::uint32_t Coff::size() const { return 0; }
void Coff::fixupAuxFcns() {}
void Coff::print(std::ostream&) const {}
bool Coff::needsString(const scnhdr&) { return false; }
bool Coff::needsString(const syment&) { return false; }
std::string Coff::getName(const scnhdr&, const StringTable&) { return {}; }
std::string Coff::getName(const syment&, const StringTable&) { return {}; }
std::string Coff::getName(const aux_file&, const StringTable&) { return {}; }
void Coff::setName(scnhdr&, const StringTable&, const std::string&) {}
void Coff::setName(syment&, const StringTable&, const std::string&) {}
Coff::ScnType Coff::getScnType(const scnhdr&) { return unknown; }
bool Coff::isAbs(const scnhdr&) { return false; }
bool Coff::isShared(const scnhdr&) { return false; }
bool Coff::isOverlay(const scnhdr&) { return false; }
bool Coff::isAccess(const scnhdr&) { return false; }
void Coff::setScnFlags(scnhdr&, ScnType, bool, bool, bool) {}
bool Coff::isExtDefinition(const syment&) { return false; }
bool Coff::isExtReference(const syment&) { return false; }
const char* Coff::scnTypeName(ScnType) { return "unknown"; }
std::unique_ptr<Coff> Coff::make(const std::string&) { return nullptr; }
std::unique_ptr<Coff> Coff::make(std::istream&, std::uint64_t, const std::string&) { return nullptr; }
bool Coff::write() { return false; }
bool Coff::write(std::ostream&, std::uint64_t) { return false; }
