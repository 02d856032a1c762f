// Library files: "!<arch>\n" followed by member header and object image
// pairs. An Archive holds the members as object models, in file order, and
// an index from every external symbol a member defines to that member.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "objfile/Coff.h"

// Member header, 280 bytes: name field (name, '/', blanks), date and size as
// decimal text followed by 'l' and NULs, and the end marker 0x60 0x0A.
struct ar_hdr {
    static constexpr std::size_t SIZE = 280;
    char ar_name[256] = {};
    char ar_date[12] = {};
    char ar_size[10] = {};
    char ar_fmag[2] = {};

    void encode(std::uint8_t* out) const;
    static ar_hdr decode(const std::uint8_t* in);
};

constexpr char ARMAG[] = "!<arch>\n";
constexpr std::size_t SARMAG = 8;

class Archive {
public:
    std::string cName;
    std::vector<std::unique_ptr<Coff>> cCoffs;  // members in file order, owned
    // External definition -> first defining member, found by hash: a link
    // asks for a member by name once for every member it takes.
    std::unordered_map<std::string, Coff*> cSymbols;

    Archive() = default;
    Archive(const Archive& other) { init(other); }
    Archive& operator=(const Archive& other);
    ~Archive() = default;
    void init(const Archive& other);

    // Reads a whole library; null after a reported error.
    static std::unique_ptr<Archive> make(const std::string& fileName);
    // Reads a library from an open stream; `name` is reported and kept in cName.
    static std::unique_ptr<Archive> make(std::istream& file, const std::string& name);

    // One member as a listing shows it.
    struct Listed {
        std::string name;
        std::uint32_t size = 0;  // as Coff::size() gives it
        std::uint32_t date = 0;  // the member's own time stamp
    };
    // The members of a library, read with the checks and reports of make()
    // but without building their models; false after a reported error.
    static bool list(const std::string& fileName, std::vector<Listed>& members);
    static bool list(std::istream& file, const std::string& name, std::vector<Listed>& members);

    // Writes the library to the file cName; members are written as they stand.
    bool write();
    // Rebuilds cSymbols; false (after reporting) when a symbol is defined twice.
    bool makeSymbols();
    bool hasExtDefinition(const std::string& symbol) const;
    // A copy of the member defining the symbol, owned by the caller; null if none.
    std::unique_ptr<Coff> getCoff(const std::string& symbol) const;
    // The member defining the symbol, moved out of the library without a copy;
    // null if none. The library keeps an empty member in its place, so this
    // is for a caller that reads each member at most once and then drops the
    // library. A copy of a member already taken is the caller's to make.
    std::unique_ptr<Coff> takeCoff(const std::string& symbol);
    // The member defining the symbol, null if none: it tells whether two
    // symbols name one member.
    const Coff* definingMember(const std::string& symbol) const;
    void print(std::ostream& out) const;

    // Member header fields. A '/' of a member name is stored as '\' and
    // turned back by getName, so names holding '/' survive a round trip.
    static std::string getName(const ar_hdr& hdr);
    static void setName(ar_hdr& hdr, const std::string& name);
    static std::uint32_t getDate(const ar_hdr& hdr);
    static void setDate(ar_hdr& hdr, std::int32_t timestamp);
    static std::uint32_t getSize(const ar_hdr& hdr);
    static void setSize(ar_hdr& hdr, std::uint32_t length);
    static void setMagic(ar_hdr& hdr);

private:
    // The entries of cSymbols in byte order of their names, as dumps list them.
    std::vector<const std::pair<const std::string, Coff*>*> symbolsByName() const;
};
