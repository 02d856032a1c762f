/*
 * Reads, indexes, copies, lists and writes library files. Reading and listing share one walk over
 * the members, which checks the file and steps from image to image; a callback either builds a
 * full model or takes only a summary. A full read ends by building the symbol index, whose raw
 * pointers lead into the owned member list, so the index has to be rebuilt whenever that list is
 * replaced. Lookups go through this index. Writing first checks that every member can be written,
 * then lays down headers and images under a running file position.
 */
#include "objfile/Archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <unordered_set>

#include "objfile/ByteReader.h"
#include "objfile/CoffInternal.h"
#include "objfile/Error.h"
#include "objfile/HeapPages.h"
#include "objfile/WriteFile.h"
#include "platform/path.h"

namespace {

// One less than the name field, which leaves room for the '/' that ends the name.
constexpr std::size_t MAX_MEMBER_NAME = 255;

// The unsigned decimal number at the start of a header field (bounded by the
// field, which need not end in a NUL); 0 when it holds none.
std::uint32_t fieldNumber(const char* field, std::size_t width) {
    // Leading blanks are skipped and the first character that is no digit ends the number, so
    // "1234l" gives 1234.
    std::size_t i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\t')) {
        ++i;
    }
    std::uint64_t value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(field[i] - '0');
        // Too large a number is held at the 32-bit maximum: 4294967296 gives 0xFFFFFFFF. Checking
        // after each digit also keeps the 64-bit value from wrapping on a long run of digits.
        if (value > 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// The number followed by the letter 'l', cut to width - 1 characters, NUL-filled.
void setFieldNumber(char* field, std::size_t width, std::uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lul", static_cast<unsigned long>(value));
    std::memset(field, 0, width);
    // At least one NUL remains at the end of the field. In the 12-byte date field even 4294967295
    // fits with its 'l', 11 characters in all.
    std::size_t n = std::min(std::strlen(text), width - 1);
    std::memcpy(field, text, n);
}

}  // namespace

// Copies field by field to fixed offsets, each the sum of the widths before it (256, 256 + 12, 268
// + 10), so the file layout does not depend on how the struct is laid out in memory. out must have
// room for SIZE bytes.
void ar_hdr::encode(std::uint8_t* out) const {
    std::memcpy(out, ar_name, sizeof ar_name);
    std::memcpy(out + 256, ar_date, sizeof ar_date);
    std::memcpy(out + 268, ar_size, sizeof ar_size);
    std::memcpy(out + 278, ar_fmag, sizeof ar_fmag);
}

// The reverse of encode with the same offsets; in must hold SIZE bytes. The texts are not
// interpreted here, that is left to getName, getDate and getSize.
ar_hdr ar_hdr::decode(const std::uint8_t* in) {
    ar_hdr h;
    std::memcpy(h.ar_name, in, sizeof h.ar_name);
    std::memcpy(h.ar_date, in + 256, sizeof h.ar_date);
    std::memcpy(h.ar_size, in + 268, sizeof h.ar_size);
    std::memcpy(h.ar_fmag, in + 278, sizeof h.ar_fmag);
    return h;
}

// ------------------------------------------------------------- header fields

std::string Archive::getName(const ar_hdr& hdr) {
    const char* field = hdr.ar_name;
    const std::size_t width = sizeof hdr.ar_name;
    // The first '/' ends the name, so the blanks behind it do not count. Without one the name runs
    // to the first NUL, and without that it fills the whole field.
    const void* slash = std::memchr(field, '/', width);
    std::size_t len;
    if (slash != nullptr) {
        len = static_cast<std::size_t>(static_cast<const char*>(slash) - field);
    } else {
        const void* nul = std::memchr(field, '\0', width);
        len = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    }
    std::string name(field, len);
    for (char& c : name) {
        // "sub\a.o/" gives "sub/a.o". A '\' that was in the name before it was stored comes back
        // as '/' too.
        if (c == '\\') {
            c = '/';
        }
    }
    return name;
}

void Archive::setName(ar_hdr& hdr, const std::string& name) {
    // The field ends at its first '/', so a '/' inside the name is stored as
    // '\' (getName turns it back).
    std::string stored = name.substr(0, MAX_MEMBER_NAME);
    for (char& c : stored) {
        if (c == '/') {
            c = '\\';
        }
    }
    // Blanks go in first, then the name, then its end mark: "a/b.o" becomes "a\b.o/" and blanks.
    // The name was cut to 255 characters, so the index of the '/' is at most 255, the last byte of
    // the field.
    std::memset(hdr.ar_name, ' ', sizeof hdr.ar_name);
    std::memcpy(hdr.ar_name, stored.data(), stored.size());
    hdr.ar_name[stored.size()] = '/';
}

std::uint32_t Archive::getDate(const ar_hdr& hdr) {
    return fieldNumber(hdr.ar_date, sizeof hdr.ar_date);
}

void Archive::setDate(ar_hdr& hdr, std::int32_t timestamp) {
    // A negative time stamp is stored as its unsigned 32-bit value, -1 as 4294967295, and getDate
    // gives the same 32 bits back.
    setFieldNumber(hdr.ar_date, sizeof hdr.ar_date, static_cast<std::uint32_t>(timestamp));
}

std::uint32_t Archive::getSize(const ar_hdr& hdr) {
    return fieldNumber(hdr.ar_size, sizeof hdr.ar_size);
}

void Archive::setSize(ar_hdr& hdr, std::uint32_t length) {
    setFieldNumber(hdr.ar_size, sizeof hdr.ar_size, length);
}

void Archive::setMagic(ar_hdr& hdr) {
    hdr.ar_fmag[0] = 0x60;
    hdr.ar_fmag[1] = 0x0A;
}

// ------------------------------------------------------------------ copying

Archive& Archive::operator=(const Archive& other) {
    if (this != &other) {
        init(other);
    }
    return *this;
}

void Archive::init(const Archive& other) {
    // Without this test, copying a library onto itself would clear the members before they are
    // copied.
    if (this == &other) {
        return;
    }
    cSymbols.clear();
    cCoffs.clear();
    cName = other.cName;
    for (const auto& member : other.cCoffs) {
        cCoffs.push_back(std::make_unique<Coff>(*member));
    }
    // The index is rebuilt, not copied: the entries of other.cSymbols point to the members of
    // other and would dangle once that library is gone.
    makeSymbols();
}

// ------------------------------------------------------------------ reading

namespace {

// Walks the members of a library the way a full read does: the same
// checks, the same reports, the same steps from member to member. `member`
// reads the image at `pos` under `name` and gives its size, or false after
// reporting.
template <class ReadMember>
bool walkMembers(std::istream& file, const std::string& name, ReadMember member) {
    objfile::ByteReader in(file);

    std::uint8_t magic[SARMAG];
    if (!in.read(0, SARMAG, magic)) {
        Error::report(Error::error, "Archive::make()",
                      "Could not read archive magic string in library file '" + name + "'.");
        return false;
    }
    if (std::memcmp(magic, ARMAG, SARMAG) != 0) {
        Error::report(Error::error, "Archive::make()",
                      "File '" + name + "' is not a valid library file.");
        return false;
    }

    // One budget for the whole walk, handed to each callback by reference, so that it is not
    // started anew for every member.
    std::uint64_t budget = objfile::MAX_ZERO_FILLED_LIBRARY;
    std::uint64_t pos = SARMAG;
    for (;;) {
        std::uint8_t image[ar_hdr::SIZE];
        if (!in.read(pos, ar_hdr::SIZE, image)) {
            break;  // the end of the file, or a partial header: the library is complete
        }
        const ar_hdr hdr = ar_hdr::decode(image);
        pos += ar_hdr::SIZE;
        // A header must have at least one byte behind it. A file of 288 bytes, the magic string
        // and one header, is therefore refused, while a file of the 8 magic bytes alone is a valid
        // empty library.
        if (pos >= in.length()) {
            Error::report(Error::error, "Archive::make()",
                          "Library file '" + name + "' has a missing member object file.");
            return false;
        }
        const std::string memberName = Archive::getName(hdr);
        std::uint32_t size = 0;
        if (!member(pos, memberName, budget, size)) {
            Error::report(Error::error, "Archive::make()",
                          "Could not build member '" + memberName + "' in library file '" + name + "'. ");
            return false;
        }
        // The step is the size the callback found in the image itself; the size field of the
        // header is not consulted. Since the header was added before, pos grows in every round
        // even if size were 0, and the loop comes to an end.
        pos += size;
    }
    return true;
}

// Opens a library and hands its bytes, read whole where it can be, to `use`.
template <class Use>
auto withLibraryFile(const std::string& fileName, Use use) -> decltype(use(std::declval<std::istream&>())) {
    objfile::InputBytes input;
    // The empty braces become a null pointer or false, whichever `use` returns. The file stays
    // open until `use` has finished, since input lives in this function.
    if (!input.open(fileName, "Archive::make()", "library file")) return {};
    return objfile::readWithin(fileName, "Archive::make()", "library file", [&] { return use(input.stream()); });
}

}  // namespace

std::unique_ptr<Archive> Archive::make(std::istream& file, const std::string& name) {
    auto library = std::make_unique<Archive>();
    library->cName = name;
    bool ok = walkMembers(file, name, [&](std::uint64_t pos, const std::string& member, std::uint64_t& budget,
                                          std::uint32_t& size) {
        std::unique_ptr<Coff> coff = objfile::readCoff(file, pos, member, budget);
        if (!coff) return false;
        // The size has to be taken before the model is moved into the list, after which coff is
        // null.
        size = coff->size();
        library->cCoffs.push_back(std::move(coff));
        objfile::adviseHeap();
        return true;
    });
    if (!ok) return nullptr;
    // Built once all members are in place. A symbol defined twice is reported, but the library is
    // still returned.
    library->makeSymbols();
    return library;
}

std::unique_ptr<Archive> Archive::make(const std::string& fileName) {
    return withLibraryFile(fileName, [&](std::istream& in) { return make(in, fileName); });
}

bool Archive::list(std::istream& file, const std::string& name, std::vector<Listed>& members) {
    members.clear();
    // Kept until the walk is over, because symbols are checked only for a library that was read to
    // its end; a failed walk reports no duplicates. In that case members still holds those read
    // before the failure.
    std::vector<objfile::CoffSummary> summaries;
    bool ok = walkMembers(file, name, [&](std::uint64_t pos, const std::string& member, std::uint64_t& budget,
                                          std::uint32_t& size) {
        objfile::CoffSummary summary;
        if (!objfile::summarizeCoff(file, pos, member, budget, summary)) return false;
        size = summary.size;
        // The fields are copied out before the summary is moved away below.
        members.push_back({member, summary.size, summary.header.f_timdat});
        summaries.push_back(std::move(summary));
        return true;
    });
    if (!ok) return false;
    // Named and checked as makeSymbols names and checks them once a full
    // read is complete: the same reports, in the same order.
    std::unordered_set<std::string> defined;
    for (const objfile::CoffSummary& summary : summaries) {
        for (const syment& sym : summary.extDefinitions) {
            std::string symbol = Coff::getName(sym, summary.strings);
            // The set spans all members: a name defined in three of them is reported twice, once
            // for each definition after the first.
            if (!defined.insert(symbol).second) {
                Error::report(Error::error, "Archive::makeSymbols()",
                              "Symbol '" + symbol + "' has multiple external definitions.");
            }
        }
    }
    return true;
}

bool Archive::list(const std::string& fileName, std::vector<Listed>& members) {
    return withLibraryFile(fileName, [&](std::istream& in) { return list(in, fileName, members); });
}

// ------------------------------------------------------------------- index

bool Archive::makeSymbols() {
    cSymbols.clear();
    cSymbols.reserve(cCoffs.size());
    bool ok = true;
    for (const auto& member : cCoffs) {
        const Coff& coff = *member;
        for (std::size_t i = 0; i < coff.cSymbolTbl.size(); ++i) {
            // Auxiliary slots share the table with the symbols but hold other data, so they must
            // not be read as names. A slot without an entry in the kind list counts as a symbol.
            if (i < coff.cSymbolKind.size() && coff.cSymbolKind[i] != AUX_NONE) {
                continue;
            }
            const syment& sym = coff.cSymbolTbl[i];
            if (!Coff::isExtDefinition(sym)) {
                continue;
            }
            std::string name = Coff::getName(sym, coff.cStringTbl);
            // emplace leaves an existing entry alone, so the first member in file order keeps the
            // symbol. The loop goes on after a duplicate so that each one is reported.
            if (!cSymbols.emplace(name, member.get()).second) {
                Error::report(Error::error, "Archive::makeSymbols()",
                              "Symbol '" + name + "' has multiple external definitions.");
                ok = false;
            }
        }
    }
    if (Debug("Archive::makeSymbols")) {
        std::cout << "  Symbols: \n";
        for (const auto* entry : symbolsByName()) {
            std::cout << "    " << std::setw(15) << std::right << ("'" + entry->first + "'") << " -> "
                      << entry->second->cName << "\n";
        }
        std::cout << "\n";
    }
    return ok;
}

// The hash map has no useful order, so pointers to its entries are sorted instead of copying
// names. They hold only until cSymbols is cleared or rebuilt.
std::vector<const std::pair<const std::string, Coff*>*> Archive::symbolsByName() const {
    std::vector<const std::pair<const std::string, Coff*>*> entries;
    entries.reserve(cSymbols.size());
    for (const auto& entry : cSymbols) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

bool Archive::hasExtDefinition(const std::string& symbol) const {
    return cSymbols.count(symbol) != 0;
}

std::unique_ptr<Coff> Archive::getCoff(const std::string& symbol) const {
    auto it = cSymbols.find(symbol);
    if (it == cSymbols.end()) {
        return nullptr;
    }
    return std::make_unique<Coff>(*it->second);
}

std::unique_ptr<Coff> Archive::takeCoff(const std::string& symbol) {
    auto it = cSymbols.find(symbol);
    if (it == cSymbols.end()) {
        return nullptr;
    }
    // Only the contents move out; the Coff object stays in cCoffs, so the pointers in cSymbols
    // remain valid. The symbol also stays in the index, and hasExtDefinition and definingMember
    // answer as before.
    return std::make_unique<Coff>(std::move(*it->second));
}

const Coff* Archive::definingMember(const std::string& symbol) const {
    auto it = cSymbols.find(symbol);
    return it == cSymbols.end() ? nullptr : it->second;
}

// ------------------------------------------------------------------ writing

bool Archive::write() {
    // Refuse a member that cannot be written before the file is touched, so
    // that a library being updated in place survives.
    for (const auto& member : cCoffs) {
        if (!objfile::coffWritable(*member)) {
            return false;
        }
    }
    // Written under a temporary name: when the write fails, the library being
    // updated stays as it was and the message names the library.
    auto build = [this](std::ostream& out) {
        out.write(ARMAG, SARMAG);
        // Each member is told where its image begins in the file: the first at 8 + 280 = 288. The
        // position is counted here from size(), the same value that goes into the header, so
        // size() must agree with what the member writes.
        std::uint64_t pos = SARMAG;
        for (const auto& member : cCoffs) {
            ar_hdr hdr;
            setName(hdr, member->cName);
            setDate(hdr, static_cast<std::int32_t>(member->cFileHdr.f_timdat));
            setSize(hdr, member->size());
            setMagic(hdr);
            std::uint8_t image[ar_hdr::SIZE];
            hdr.encode(image);
            out.write(reinterpret_cast<const char*>(image), ar_hdr::SIZE);
            pos += ar_hdr::SIZE;
            if (!member->write(out, pos)) {
                return false;
            }
            pos += member->size();
        }
        return true;
    };
    return objfile::writeOutputFile(cName, build, "Archive::write()", "library file");
}

// ------------------------------------------------------------------- dump

void Archive::print(std::ostream& out) const {
    out << "Archive: \n";
    out << "  Symbols: \n";
    for (const auto* entry : symbolsByName()) {
        out << "    '" << entry->first << "' -> " << entry->second->cName << "\n";
    }
    out << "\n";
    out << "  Members: \n";
    for (std::size_t k = 0; k < cCoffs.size(); ++k) {
        out << "    Member[" << k << "] = ";
        cCoffs[k]->print(out);
        out << "\n";
    }
}
