// One object file in memory: its headers, its sections keyed by name with
// their raw data, relocation and line-number lists, the symbol table (every
// auxiliary slot included) and the string table. The records are kept as
// they are stored, so tools read and edit fields directly; preWrite() lays
// the model out again and write() emits it.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "objfile/CoffRecords.h"
#include "objfile/Data.h"
#include "objfile/StringTable.h"

class Coff {
public:
    enum ScnType { unknown = 0, code = 1, idata = 2, udata = 3, romdata = 4, actrec = 5 };

    std::string cName;
    filehdr cFileHdr;
    opthdr cOptHdr;
    std::map<int, std::string> cScnNum;                      // section number (from 1) -> name
    std::map<std::string, scnhdr> cScnHdr;                   // name -> header
    std::map<std::string, Data> cRawData;                    // name -> raw data
    std::map<std::string, std::vector<reloc>> cReloc;        // name -> relocations, file order
    std::map<std::string, std::vector<coff_lineno>> cLineInfo;  // name -> line entries, file order
    std::vector<syment> cSymbolTbl;                          // one 20-byte slot per index
    std::vector<int> cSymbolKind;                            // 0 primary, else AuxKind of the slot
    StringTable cStringTbl;

    Coff() = default;
    Coff(const Coff& other) { init(other); }
    Coff& operator=(const Coff& other);
    Coff(Coff&& other) noexcept = default;
    Coff& operator=(Coff&& other) noexcept = default;
    ~Coff() = default;
    void init(const Coff& other);

    // Reads an object file from position 0 of the named file; null after a
    // reported error.
    static std::unique_ptr<Coff> make(const std::string& fileName);
    // Reads an object image that starts at `start` in an open file (a library
    // member); `name` is reported and kept in cName. The file stays open.
    static std::unique_ptr<Coff> make(std::istream& file, std::uint64_t start,
                                      const std::string& name);
    // Like make(fileName), with the same checks and reports, but keeps only
    // the headers, the string table and the section contents: no symbols,
    // line numbers or relocations (for the converters that need the image).
    static std::unique_ptr<Coff> makeSections(const std::string& fileName);

    // One numbered section's parts, each null where the model holds none.
    template <class Header, class Bytes, class Relocs, class Lines>
    struct Parts {
        int number = 0;
        const std::string* name = nullptr;
        Header* header = nullptr;
        Bytes* data = nullptr;
        Relocs* relocs = nullptr;
        Lines* lines = nullptr;
        // False for a second number of a name already numbered.
        bool firstOfName = true;
    };
    using SectionParts = Parts<scnhdr, Data, std::vector<reloc>, std::vector<coff_lineno>>;
    using ConstSectionParts =
        Parts<const scnhdr, const Data, const std::vector<reloc>, const std::vector<coff_lineno>>;
    // Every numbered section's parts in section-number order, each name
    // looked up once: an image of thousands of sections would otherwise
    // search every map by name in each pass over it.
    std::vector<SectionParts> sectionParts();
    std::vector<ConstSectionParts> sectionParts() const;

    // Checks the model's indexes; reports every failed check.
    bool verify() const;
    // Lays the model out: counts, file pointers, time stamp, function line pointers.
    void preWrite();
    // Byte length of the image that write() produces.
    std::uint32_t size() const;
    // Points each function's x_lnnoptr at its first line entry.
    void fixupAuxFcns();
    // Appends the image that write() emits to `out`; meant for a model that
    // write() accepts (laid out by preWrite).
    void image(std::string& out) const;
    // Writes the image to a new file named cName.
    bool write();
    // Writes the image at `start` of an open file; the file stays open.
    bool write(std::ostream& file, std::uint64_t start);
    void print(std::ostream& out) const;

    // Auxiliary slot `index` read as, or replaced by, an auxiliary record.
    template <class Aux>
    Aux aux(std::size_t index) const {
        return toAux<Aux>(cSymbolTbl.at(index));
    }
    template <class Aux>
    void setAux(std::size_t index, const Aux& rec) {
        cSymbolTbl.at(index) = fromAux(rec);
    }

    // Helpers on single records.
    static bool needsString(const scnhdr& hdr);
    static bool needsString(const syment& sym);
    static std::string getName(const scnhdr& hdr, const StringTable& strings);
    static std::string getName(const syment& sym, const StringTable& strings);
    static std::string getName(const aux_file& aux, const StringTable& strings);
    // getName(sym, strings) == name, without making the name; a long name
    // missing from the table is reported as getName reports it.
    static bool hasName(const syment& sym, const StringTable& strings, std::string_view name);
    static void setName(scnhdr& hdr, const StringTable& strings, const std::string& name);
    static void setName(syment& sym, const StringTable& strings, const std::string& name);
    static ScnType getScnType(const scnhdr& hdr);
    // Sections whose size reserves memory but whose bytes the file does not
    // hold: uninitialised data and activation records.
    static bool holdsNoBytes(const scnhdr& hdr);
    static bool isAbs(const scnhdr& hdr);
    static bool isShared(const scnhdr& hdr);
    static bool isOverlay(const scnhdr& hdr);
    static bool isAccess(const scnhdr& hdr);
    static void setScnFlags(scnhdr& hdr, ScnType type, bool absolute, bool shared, bool access);
    static bool isExtDefinition(const syment& sym);
    static bool isExtReference(const syment& sym);

    // The printed names of the section types: "unknown", "code", ... "actrec".
    static const char* scnTypeName(ScnType type);

private:
    void fixupAuxFcns(const std::vector<SectionParts>& parts);
    void image(std::string& out, const std::vector<ConstSectionParts>& parts) const;
};
