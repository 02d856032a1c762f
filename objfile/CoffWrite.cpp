// Writing one object image. The parts are emitted one after another, so the
// headers must describe exactly that order; an image whose headers do not
// (a model never laid out, counts beyond the 16-bit fields) is refused
// before a byte is written instead of producing a file no reader accepts.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objfile/Coff.h"
#include "objfile/CoffInternal.h"
#include "objfile/ByteReader.h"
#include "objfile/Error.h"
#include "objfile/WriteFile.h"
#include "platform/infile.h"
#include "platform/outfile.h"
#include "platform/path.h"

namespace {

constexpr std::size_t MAX_COUNT = 0xFFFF;

}  // namespace

namespace {

// Puts the temporary in place once `written` says every byte went out;
// otherwise reports why and leaves the earlier file as it was.
bool finishImage(platform::OutputFile& file, bool written, const std::string& name, const char* where,
                 const char* what) {
    // A failed write leaves the stream's error flag only: abandon() finds
    // the system's reason (a full disk, the file-size limit) again.
    if (!written) file.abandon();
    if (!written || !file.commit()) {
        Error::report(Error::error, where,
                      std::string("Could not write ") + what + " '" + name + "': " +
                          (file.error().empty() ? std::string("write failed") : file.error()) + ".");
        return false;
    }
    return true;
}

// Writes the finished image under the temporary name and puts it in place.
bool writeImage(platform::OutputFile& file, const std::string& bytes, const std::string& name,
                const char* where, const char* what) {
    bool written = file.stream() != nullptr &&
                   std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    return finishImage(file, written, name, where, what);
}

void reportOpenFailure(const std::string& name, const char* where, const char* what, const std::string& why) {
    Error::report(Error::error, where, std::string("Could not open ") + what + " '" + name + "' for writing: " + why + ".");
}

bool openOutput(platform::OutputFile& file, const std::string& name, const char* where, const char* what) {
    if (!file.open(name)) {
        reportOpenFailure(name, where, what, file.error());
        return false;
    }
    return true;
}

}  // namespace

bool objfile::writeOutputFile(const std::string& name, const std::function<bool(std::ostream&)>& build,
                              const char* where, const char* what) {
    platform::OutputFile file;
    if (!openOutput(file, name, where, what)) {
        return false;
    }
    // The image is built in memory, then written whole.
    std::ostringstream image(std::ios::binary);
    if (!build(image)) {
        return false;
    }
    return writeImage(file, image.str(), name, where, what);
}

bool objfile::writeOutputFile(const std::string& name, const std::string& bytes, const char* where,
                              const char* what) {
    // Text built whole by the caller goes out as it is, with no copy.
    platform::OutputFile file;
    return openOutput(file, name, where, what) && writeImage(file, bytes, name, where, what);
}

bool objfile::OutputPieces::open(const std::string& name, const char* where, const char* what) {
    cName = name;
    cWhere = where;
    cWhat = what;
    cWritten = true;
    return openOutput(cFile, name, where, what);
}

void objfile::OutputPieces::write(const char* bytes, std::size_t count) {
    std::FILE* stream = cFile.stream();
    if (cWritten && count != 0 && (stream == nullptr || std::fwrite(bytes, 1, count, stream) != count)) {
        cWritten = false;
    }
}

bool objfile::OutputPieces::commit(const std::string& rest) {
    write(rest.data(), rest.size());
    return finishImage(cFile, cWritten && cFile.stream() != nullptr, cName, cWhere, cWhat);
}

bool objfile::updatableFile(const std::string& name, const char* where, const char* what) {
    std::string why = platform::OutputFile::refusal(name);
    if (why.empty()) why = platform::inputRefusal(name);
    if (why.empty()) {
        platform::noteUpdatedFile(name);
        return true;
    }
    reportOpenFailure(name, where, what, why);
    return false;
}

bool objfile::readableFile(const std::string& name, const char* where, const char* what) {
    const std::string why = platform::inputRefusal(name);
    if (why.empty()) {
        platform::noteInput(name);
        return true;
    }
    Error::report(Error::error, where,
                  std::string("Could not open ") + what + " '" + name + "' for reading: " + why + ".");
    return false;
}

bool objfile::coffWritable(const Coff& coff) { return coffWritable(coff, coff.sectionParts()); }

bool objfile::coffWritable(const Coff& coff, const std::vector<Coff::ConstSectionParts>& parts) {
    auto refuse = [&](const std::string& why) {
        Error::report(Error::error, "Coff::write()", "Coff file '" + coff.cName + "' " + why);
        return false;
    };
    if (coff.cScnHdr.size() != coff.cScnNum.size()) {
        return refuse("cannot be written: cScnHdr.size() != cScnNum.size() .");
    }
    if (coff.cScnNum.size() > MAX_COUNT) {
        return refuse("has more than 65535 sections.");
    }
    for (const Coff::ConstSectionParts& part : parts) {
        if (part.relocs && part.relocs->size() > MAX_COUNT) {
            return refuse("section '" + *part.name + "' has more than 65535 relocation entries.");
        }
        if (part.lines && part.lines->size() > MAX_COUNT) {
            return refuse("section '" + *part.name + "' has more than 65535 line-number entries.");
        }
    }

    // Parts of a section without a number are counted by size() but never
    // written. They are counted first; only a model that has some is searched
    // for the name to report.
    auto stored = [](const scnhdr* hdr, const Data& data) {
        return data.size() != 0 && (hdr == nullptr || !Coff::holdsNoBytes(*hdr));
    };
    std::size_t numberedBytes = 0, numberedRelocs = 0, numberedLines = 0;
    for (const Coff::ConstSectionParts& part : parts) {
        if (!part.firstOfName) {
            continue;
        }
        numberedBytes += part.data && stored(part.header, *part.data);
        numberedRelocs += part.relocs && !part.relocs->empty();
        numberedLines += part.lines && !part.lines->empty();
    }
    std::size_t allBytes = 0, allRelocs = 0, allLines = 0;
    auto hdr = coff.cScnHdr.begin();
    for (const auto& [name, data] : coff.cRawData) {
        while (hdr != coff.cScnHdr.end() && hdr->first < name) {
            ++hdr;
        }
        allBytes += stored(hdr != coff.cScnHdr.end() && hdr->first == name ? &hdr->second : nullptr, data);
    }
    for (const auto& [name, relocs] : coff.cReloc) {
        allRelocs += !relocs.empty();
    }
    for (const auto& [name, lines] : coff.cLineInfo) {
        allLines += !lines.empty();
    }
    if (allBytes != numberedBytes || allRelocs != numberedRelocs || allLines != numberedLines) {
        std::unordered_set<std::string_view> numbered;
        numbered.reserve(coff.cScnNum.size());
        for (const auto& [number, name] : coff.cScnNum) {
            numbered.insert(name);
        }
        auto orphan = [&](const std::string& name, bool empty) { return !empty && numbered.count(name) == 0; };
        for (const auto& [name, data] : coff.cRawData) {
            auto found = coff.cScnHdr.find(name);
            if (orphan(name, !stored(found == coff.cScnHdr.end() ? nullptr : &found->second, data))) {
                return refuse("cannot be written: section '" + name + "' has no section number.");
            }
        }
        for (const auto& [name, relocs] : coff.cReloc) {
            if (orphan(name, relocs.empty())) {
                return refuse("cannot be written: section '" + name + "' has no section number.");
            }
        }
        for (const auto& [name, lines] : coff.cLineInfo) {
            if (orphan(name, lines.empty())) {
                return refuse("cannot be written: section '" + name + "' has no section number.");
            }
        }
    }

    const filehdr& fh = coff.cFileHdr;
    std::uint64_t pos = 38 + 40 * static_cast<std::uint64_t>(coff.cScnNum.size());
    bool laidOut = fh.f_magic == COFF_MAGIC && fh.f_opthdr == OPTHDR_SIZE &&
                   fh.f_nscns == coff.cScnNum.size() && fh.f_nsyms == coff.cSymbolTbl.size();
    for (const Coff::ConstSectionParts& part : parts) {
        if (part.header == nullptr) {
            return refuse("cannot be written: section '" + *part.name + "' has no header.");
        }
    }
    for (const Coff::ConstSectionParts& part : parts) {
        const scnhdr& h = *part.header;
        const std::uint32_t bytes = part.data ? part.data->size() : 0;
        if (Coff::holdsNoBytes(h)) {
            laidOut = laidOut && h.s_scnptr == 0;
        } else if (bytes == 0) {
            // A size without bytes would read back as a zero-filled buffer
            // that size() then counts as stored.
            laidOut = laidOut && h.s_scnptr == 0 && h.s_size == 0;
        } else {
            laidOut = laidOut && h.s_scnptr == pos && h.s_size == bytes;
            pos += bytes;
        }
    }
    for (const Coff::ConstSectionParts& part : parts) {
        const scnhdr& h = *part.header;
        const std::size_t relocs = part.relocs ? part.relocs->size() : 0;
        laidOut = laidOut && h.s_nreloc == relocs && h.s_relptr == (relocs == 0 ? 0 : pos);
        pos += 12 * relocs;
    }
    for (const Coff::ConstSectionParts& part : parts) {
        const scnhdr& h = *part.header;
        const std::size_t lines = part.lines ? part.lines->size() : 0;
        laidOut = laidOut && h.s_nlnno == lines && h.s_lnnoptr == (lines == 0 ? 0 : pos);
        pos += 16 * lines;
    }
    laidOut = laidOut && fh.f_symptr == (coff.cSymbolTbl.empty() ? 0 : pos);
    if (!laidOut) {
        return refuse("is not laid out for writing.");
    }
    return true;
}

namespace {

// Gathers an image's records into pieces for an output file, so that an
// image of tens of megabytes is never held whole beside the model it is
// made from. Records are encoded straight into the piece.
class PieceWriter {
public:
    static constexpr std::size_t PIECE = objfile::OutputPieces::PIECE;

    explicit PieceWriter(objfile::OutputPieces& file)
        : cFile(file), cPiece(std::make_unique_for_overwrite<std::uint8_t[]>(PIECE)) {}

    void append(const char* bytes, std::size_t count) {
        if (count > PIECE - cUsed) {
            flush();
            if (count >= PIECE) {
                // A large section's bytes go out as they are.
                cFile.write(bytes, count);
                return;
            }
        }
        std::memcpy(cPiece.get() + cUsed, bytes, count);
        cUsed += count;
    }
    // Room for `count` bytes (at most a piece) at the end of the piece.
    std::uint8_t* room(std::size_t count) {
        if (count > PIECE - cUsed) {
            flush();
        }
        std::uint8_t* at = cPiece.get() + cUsed;
        cUsed += count;
        return at;
    }
    bool commit() {
        flush();
        return cFile.commit(std::string());
    }

private:
    void flush() {
        cFile.write(reinterpret_cast<const char*>(cPiece.get()), cUsed);
        cUsed = 0;
    }

    objfile::OutputPieces& cFile;
    std::unique_ptr<std::uint8_t[]> cPiece;
    std::size_t cUsed = 0;
};

template <class Out>
void appendBytes(Out& image, const void* bytes, std::size_t count) {
    image.append(static_cast<const char*>(bytes), count);
}

template <class Record>
void appendRecord(std::string& image, const Record& rec) {
    std::uint8_t bytes[Record::SIZE];
    rec.encode(bytes);
    appendBytes(image, bytes, Record::SIZE);
}

template <class Record>
void appendRecord(PieceWriter& image, const Record& rec) {
    rec.encode(image.room(Record::SIZE));
}

// The parts in file order, each record encoded as it goes out.
template <class Out>
void emitImage(const Coff& coff, const std::vector<Coff::ConstSectionParts>& parts, Out& out) {
    appendRecord(out, coff.cFileHdr);
    appendRecord(out, coff.cOptHdr);
    for (const Coff::ConstSectionParts& part : parts) {
        appendRecord(out, *part.header);
    }
    for (const Coff::ConstSectionParts& part : parts) {
        if (Coff::holdsNoBytes(*part.header) || !part.data || part.data->size() == 0) {
            continue;
        }
        appendBytes(out, part.data->bytes(), part.data->size());
    }
    for (const Coff::ConstSectionParts& part : parts) {
        if (!part.relocs) {
            continue;
        }
        for (const reloc& r : *part.relocs) {
            appendRecord(out, r);
        }
    }
    for (const Coff::ConstSectionParts& part : parts) {
        if (!part.lines) {
            continue;
        }
        for (const coff_lineno& line : *part.lines) {
            appendRecord(out, line);
        }
    }
    for (const syment& slot : coff.cSymbolTbl) {
        appendRecord(out, slot);
    }
    std::uint64_t length = 4;
    for (const auto& [offset, text] : coff.cStringTbl) {
        length += text.size() + 1;
    }
    std::uint8_t lenBytes[4];
    objfile::putLe32(lenBytes, static_cast<std::uint32_t>(length));
    appendBytes(out, lenBytes, 4);
    for (const auto& [offset, text] : coff.cStringTbl) {
        appendBytes(out, text.c_str(), text.size() + 1);
    }
}

}  // namespace

// The parts go into one buffer, then out in a single write: a record at a
// time through a stream costs more than the encoding itself on a large image.
void Coff::image(std::string& out) const { image(out, sectionParts()); }

void Coff::image(std::string& out, const std::vector<ConstSectionParts>& parts) const {
    out.reserve(out.size() + size());
    emitImage(*this, parts, out);
}

bool Coff::write(std::ostream& file, std::uint64_t start) {
    // Each numbered section's parts, found once for the checks and the image.
    const std::vector<ConstSectionParts> parts = std::as_const(*this).sectionParts();
    if (!objfile::coffWritable(*this, parts)) {
        return false;
    }
    auto fail = [&](const char* what) {
        Error::report(Error::error, "Coff::write()", "Coff file '" + cName + what);
        return false;
    };
    file.seekp(static_cast<std::streamoff>(start));
    if (!file) {
        return fail("' could not write file header.");
    }
    std::string bytes;
    image(bytes, parts);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file) {
        return fail("' could not write string.");
    }
    return true;
}

bool Coff::write() {
    const std::vector<ConstSectionParts> parts = std::as_const(*this).sectionParts();
    if (!objfile::coffWritable(*this, parts)) {
        return false;
    }
    // Written under a temporary name, so a failed write leaves any earlier
    // file of the name as it was.
    objfile::OutputPieces file;
    if (!file.open(cName, "Coff::write()", "Coff file")) {
        return false;
    }
    PieceWriter out(file);
    emitImage(*this, parts, out);
    return out.commit();
}
