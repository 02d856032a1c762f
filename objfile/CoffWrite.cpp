// Writing one object image. The parts are emitted one after another, so the
// headers must describe exactly that order; an image whose headers do not
// (a model never laid out, counts beyond the 16-bit fields) is refused
// before a byte is written instead of producing a file no reader accepts.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <set>

#include "objfile/Coff.h"
#include "objfile/CoffInternal.h"
#include "objfile/ByteReader.h"
#include "objfile/Error.h"
#include "objfile/WriteFile.h"
#include "platform/outfile.h"
#include "platform/path.h"

namespace {

constexpr std::size_t MAX_COUNT = 0xFFFF;

bool writeBytes(std::ostream& out, const void* bytes, std::size_t count) {
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

template <class Record>
bool writeRecord(std::ostream& out, const Record& rec) {
    std::uint8_t image[Record::SIZE];
    rec.encode(image);
    return writeBytes(out, image, Record::SIZE);
}

}  // namespace

bool objfile::writeOutputFile(const std::string& name, const std::function<bool(std::ostream&)>& build,
                              const char* where, const char* what) {
    platform::OutputFile file;
    if (!file.open(name)) {
        Error::report(Error::error, where, std::string("Could not open ") + what + " '" + name + "' for writing: " + file.error() + ".");
        return false;
    }
    // The image is built in memory, then written whole.
    std::ostringstream image(std::ios::binary);
    if (!build(image)) {
        return false;
    }
    const std::string bytes = image.str();
    bool written = file.stream() != nullptr &&
                   std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    if (!written || !file.commit()) {
        Error::report(Error::error, where,
                      std::string("Could not write ") + what + " '" + name + "': " +
                          (file.error().empty() ? std::string("write failed") : file.error()) + ".");
        return false;
    }
    return true;
}

bool objfile::writeOutputFile(const std::string& name, const std::string& bytes, const char* where,
                              const char* what) {
    return writeOutputFile(
        name, [&bytes](std::ostream& out) { return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))); },
        where, what);
}

bool objfile::coffWritable(const Coff& coff) {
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
    for (const auto& [number, name] : coff.cScnNum) {
        auto relocs = coff.cReloc.find(name);
        if (relocs != coff.cReloc.end() && relocs->second.size() > MAX_COUNT) {
            return refuse("section '" + name + "' has more than 65535 relocation entries.");
        }
        auto lines = coff.cLineInfo.find(name);
        if (lines != coff.cLineInfo.end() && lines->second.size() > MAX_COUNT) {
            return refuse("section '" + name + "' has more than 65535 line-number entries.");
        }
    }

    // Parts of a section without a number are counted by size() but never
    // written.
    std::set<std::string> numbered;
    for (const auto& [number, name] : coff.cScnNum) {
        numbered.insert(name);
    }
    auto orphan = [&](const std::string& name, bool empty) { return !empty && numbered.count(name) == 0; };
    for (const auto& [name, data] : coff.cRawData) {
        auto hdr = coff.cScnHdr.find(name);
        bool stored = hdr == coff.cScnHdr.end() || !Coff::holdsNoBytes(hdr->second);
        if (orphan(name, data.size() == 0 || !stored)) {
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

    const filehdr& fh = coff.cFileHdr;
    std::uint64_t pos = 38 + 40 * static_cast<std::uint64_t>(coff.cScnNum.size());
    bool laidOut = fh.f_magic == COFF_MAGIC && fh.f_opthdr == OPTHDR_SIZE &&
                   fh.f_nscns == coff.cScnNum.size() && fh.f_nsyms == coff.cSymbolTbl.size();
    for (const auto& [number, name] : coff.cScnNum) {
        if (coff.cScnHdr.count(name) == 0) {
            return refuse("cannot be written: section '" + name + "' has no header.");
        }
    }
    for (const auto& [number, name] : coff.cScnNum) {
        const scnhdr& h = coff.cScnHdr.find(name)->second;
        auto data = coff.cRawData.find(name);
        std::uint32_t size = data == coff.cRawData.end() ? 0 : data->second.size();
        if (Coff::holdsNoBytes(h)) {
            laidOut = laidOut && h.s_scnptr == 0;
        } else if (size == 0) {
            // A size without bytes would read back as a zero-filled buffer
            // that size() then counts as stored.
            laidOut = laidOut && h.s_scnptr == 0 && h.s_size == 0;
        } else {
            laidOut = laidOut && h.s_scnptr == pos && h.s_size == size;
            pos += size;
        }
    }
    for (const auto& [number, name] : coff.cScnNum) {
        const scnhdr& h = coff.cScnHdr.find(name)->second;
        auto relocs = coff.cReloc.find(name);
        std::size_t n = relocs == coff.cReloc.end() ? 0 : relocs->second.size();
        laidOut = laidOut && h.s_nreloc == n && h.s_relptr == (n == 0 ? 0 : pos);
        pos += 12 * n;
    }
    for (const auto& [number, name] : coff.cScnNum) {
        const scnhdr& h = coff.cScnHdr.find(name)->second;
        auto lines = coff.cLineInfo.find(name);
        std::size_t n = lines == coff.cLineInfo.end() ? 0 : lines->second.size();
        laidOut = laidOut && h.s_nlnno == n && h.s_lnnoptr == (n == 0 ? 0 : pos);
        pos += 16 * n;
    }
    laidOut = laidOut && fh.f_symptr == (coff.cSymbolTbl.empty() ? 0 : pos);
    if (!laidOut) {
        return refuse("is not laid out for writing.");
    }
    return true;
}

bool Coff::write(std::ostream& file, std::uint64_t start) {
    if (!objfile::coffWritable(*this)) {
        return false;
    }
    auto fail = [&](const char* what) {
        Error::report(Error::error, "Coff::write()", "Coff file '" + cName + what);
        return false;
    };
    file.seekp(static_cast<std::streamoff>(start));
    if (!file || !writeRecord(file, cFileHdr)) {
        return fail("' could not write file header.");
    }
    if (!writeRecord(file, cOptHdr)) {
        return fail("' could not write optional file header.");
    }
    for (const auto& [number, name] : cScnNum) {
        if (!writeRecord(file, cScnHdr.find(name)->second)) {
            return fail("' could not write section header.");
        }
    }
    for (const auto& [number, name] : cScnNum) {
        auto data = cRawData.find(name);
        if (holdsNoBytes(cScnHdr.find(name)->second) || data == cRawData.end() ||
            data->second.size() == 0) {
            continue;
        }
        if (!writeBytes(file, data->second.bytes(), data->second.size())) {
            return fail("' could not write raw data.");
        }
    }
    for (const auto& [number, name] : cScnNum) {
        auto relocs = cReloc.find(name);
        if (relocs == cReloc.end()) {
            continue;
        }
        for (const reloc& r : relocs->second) {
            if (!writeRecord(file, r)) {
                return fail("' could not write reloc.");
            }
        }
    }
    for (const auto& [number, name] : cScnNum) {
        auto lines = cLineInfo.find(name);
        if (lines == cLineInfo.end()) {
            continue;
        }
        for (const coff_lineno& line : lines->second) {
            if (!writeRecord(file, line)) {
                return fail("' could not write lineinfo.");
            }
        }
    }
    for (const syment& slot : cSymbolTbl) {
        if (!writeRecord(file, slot)) {
            return fail("' could not write symbol.");
        }
    }
    std::uint64_t length = 4;
    for (const auto& [offset, text] : cStringTbl) {
        length += text.size() + 1;
    }
    std::uint8_t lenBytes[4];
    objfile::putLe32(lenBytes, static_cast<std::uint32_t>(length));
    if (!writeBytes(file, lenBytes, 4)) {
        return fail("' could not write string table length.");
    }
    for (const auto& [offset, text] : cStringTbl) {
        if (!writeBytes(file, text.c_str(), text.size() + 1)) {
            return fail("' could not write string.");
        }
    }
    file.flush();
    if (!file) {
        return fail("' could not write string.");
    }
    return true;
}

bool Coff::write() {
    if (!objfile::coffWritable(*this)) {
        return false;
    }
    // Written under a temporary name, so a failed write leaves any earlier
    // file of the name as it was.
    return objfile::writeOutputFile(
        cName, [this](std::ostream& out) { return write(out, 0); }, "Coff::write()", "Coff file");
}
