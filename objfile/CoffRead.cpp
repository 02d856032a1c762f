// Reading one object image. Every count, size and offset taken from the file
// is checked against the file's length before anything is allocated or read
// for it, so a truncated or corrupt image ends in a report, never in a crash
// or an outsized allocation.
#include <algorithm>
#include <map>

#include "objfile/ByteReader.h"
#include "objfile/Coff.h"
#include "objfile/CoffInternal.h"
#include "objfile/Error.h"
#include "objfile/WriteFile.h"

using objfile::ByteReader;
using objfile::getLe32;

namespace {

// One Reader reads one image: run() fills cCoff step by step and moves it out at the end, so an
// instance is good for a single run. The functions below use three modes: keep everything, keep
// headers, strings and contents, or fill a summary. In the last mode the returned model holds no
// section contents and its string table has been moved away, so it serves as a sign of success and
// not as a model.
class Reader {
public:
    Reader(std::istream& in, std::uint64_t start, const std::string& name, std::uint64_t& budget,
           bool keepAll, objfile::CoffSummary* summary = nullptr)
        : cIn(in), cStart(start), cName(name), cBudget(budget), cKeepAll(keepAll), cSummary(summary) {}

    std::unique_ptr<Coff> run();

private:
    // Answers false so that the bool steps can report and leave in one statement. run() drops the
    // result and decides for itself whether to return null or go on.
    bool fail(const std::string& what) {
        Error::report(Error::error, "Coff::make()", "Coff file '" + cName + "' " + what);
        return false;
    }
    bool readStrings(std::uint64_t at);
    bool readSymbols();
    bool readSectionHeaders();
    bool readSections();
    // The count bytes at pos: in place when the input is in memory, else
    // read into `copy`; null when they cannot be read.
    const std::uint8_t* records(std::uint64_t pos, std::uint64_t count, std::vector<std::uint8_t>& copy) {
        if (const std::uint8_t* held = cIn.view(pos, count)) {
            return held;
        }
        return cIn.read(pos, count, copy) ? copy.data() : nullptr;
    }
    void summarize();
    std::uint64_t endOfSectionParts() const;

    ByteReader cIn;
    std::uint64_t cStart;
    std::string cName;
    // Held by reference, so what one object draws is gone for the next object read with the same
    // budget. A read that fails later does not give its share back.
    std::uint64_t& cBudget;
    // False when only headers, strings and section contents are kept: the
    // symbols, line numbers and relocations are checked as always but not
    // stored.
    bool cKeepAll;
    // Set when only the figures of a listing are wanted: every check runs
    // as always, but section contents are not kept either; what size()
    // would count is counted here instead.
    objfile::CoffSummary* cSummary;
    // Keyed by name like Coff::cRawData, so a repeated section name replaces the earlier figure,
    // as it would replace the bytes in a full model.
    std::map<std::string, std::uint32_t> cStoredBytes;  // section name -> bytes a model would hold
    std::uint64_t cRelocs = 0;
    std::uint64_t cLines = 0;
    std::vector<syment> cExtDefinitions;
    std::unique_ptr<Coff> cCoff;
    // Set in run() before any step that depends on it. It picks the sizes of relocation and line
    // records and turns on their conversion to the current layout.
    bool cOld = false;
    std::uint32_t cNextString = 4;  // where the older layout's file names go
    std::vector<scnhdr> cHeaders;
};

// The order of the steps matters. Strings come before symbols because the older layout appends
// file names behind the last string, and before sections because Coff::getName looks up long
// section names in the table. Null is returned after a report, whichever step failed.
std::unique_ptr<Coff> Reader::run() {
    cCoff = std::make_unique<Coff>();
    cCoff->cName = cName;

    std::uint8_t buf[filehdr::SIZE];
    if (!cIn.read(cStart, filehdr::SIZE, buf)) {
        fail("could not read file header.");
        return nullptr;
    }
    filehdr& fh = cCoff->cFileHdr;
    fh = filehdr::decode(buf);
    if (fh.f_magic == COFF_MAGIC_OLD) {
        Error::report(Error::error, "Coff::make()", "Coff file format for '" + cName + "' is out of date.");
        return nullptr;
    }
    if (fh.f_magic != COFF_MAGIC) {
        fail("does not appear to be a valid COFF file.");
        return nullptr;
    }
    if (fh.f_opthdr == OPTHDR_SIZE) {
        std::uint8_t opt[opthdr::SIZE];
        if (!cIn.read(cStart + filehdr::SIZE, opthdr::SIZE, opt)) {
            fail("could not read optional file header.");
            return nullptr;
        }
        cCoff->cOptHdr = opthdr::decode(opt);
    } else {
        // Reported but not fatal: the result of fail() is dropped and reading goes on with the
        // older record layouts. Any header size other than OPTHDR_SIZE leads here, and
        // readSectionHeaders() still skips the f_opthdr bytes the file declares.
        fail("missing optional file header.");
        cOld = true;
    }

    // The section headers come first here: a file without symbols keeps its
    // string table behind the last section part, and only the headers say
    // where that ends.
    if (!readSectionHeaders()) {
        return nullptr;
    }
    std::uint64_t stringsAt;
    if (fh.f_nsyms == 0 && fh.f_symptr == 0) {
        stringsAt = endOfSectionParts();
    } else {
        // The string table directly follows the symbol table. With f_symptr 1000 and f_nsyms 5 it
        // starts 1100 bytes into the object. The ull factor makes the sum 64 bits wide, so a huge
        // symbol count cannot wrap to a small offset.
        stringsAt = cStart + fh.f_symptr + 20ull * fh.f_nsyms;
    }
    if (!readStrings(stringsAt) || !readSymbols() || !readSections()) {
        return nullptr;
    }
    // Done last, so a failed read leaves the caller's summary untouched.
    if (cSummary != nullptr) {
        summarize();
    }
    // cCoff is a member, not a local variable, so it is not moved implicitly and the std::move is
    // required.
    return std::move(cCoff);
}

// The figures Coff::size() and Archive::makeSymbols() take from a full model.
void Reader::summarize() {
    const Coff& coff = *cCoff;
    std::uint64_t stored = 0;
    for (const auto& [name, bytes] : cStoredBytes) {
        auto hdr = coff.cScnHdr.find(name);
        // The last header stored under the name decides whether its bytes count, since cScnHdr
        // keeps one header for each name.
        if (hdr == coff.cScnHdr.end() || !Coff::holdsNoBytes(hdr->second)) {
            stored += bytes;
        }
    }
    // Four bytes for the length word, then each text with its terminating zero. The texts "abc"
    // and "main" give 4 + 4 + 5 = 13.
    std::uint64_t strings = 4;
    for (const auto& [offset, text] : coff.cStringTbl) {
        strings += text.size() + 1;
    }
    // 38 is the 20-byte file header plus the 18-byte optional header; the other factors are the
    // encoded record sizes of the current layout, used for older images too. One section of 10
    // bytes with 2 relocations, no lines, 3 symbol slots and 13 bytes of strings gives 38 + 40 +
    // 10 + 24 + 60 + 13 = 185. f_nsyms counts auxiliary entries as well, so they need no term of
    // their own.
    const std::uint64_t n = 38 + 40 * static_cast<std::uint64_t>(coff.cScnHdr.size()) + stored + 12 * cRelocs +
                            16 * cLines + 20 * static_cast<std::uint64_t>(coff.cFileHdr.f_nsyms) + strings;
    cSummary->header = coff.cFileHdr;
    cSummary->size = static_cast<std::uint32_t>(n);
    cSummary->extDefinitions = std::move(cExtDefinitions);
    // Takes the table out of cCoff, so this must come after the loop above that measures it.
    cSummary->strings = std::move(cCoff->cStringTbl);
}

bool Reader::readSectionHeaders() {
    const filehdr& fh = cCoff->cFileHdr;
    const std::uint64_t first = cStart + filehdr::SIZE + fh.f_opthdr;
    // The whole header table is checked at once, before the reserve below trusts f_nscns.
    if (!cIn.fits(first, 40ull * fh.f_nscns)) {
        return fail("could not read section header.");
    }
    cHeaders.reserve(fh.f_nscns);
    for (std::uint32_t j = 0; j < fh.f_nscns; ++j) {
        std::uint8_t buf[scnhdr::SIZE];
        if (!cIn.read(first + 40ull * j, scnhdr::SIZE, buf)) {
            return fail("could not read section header.");
        }
        cHeaders.push_back(scnhdr::decode(buf));
    }
    return true;
}

std::uint64_t Reader::endOfSectionParts() const {
    const std::uint64_t relSize = cOld ? reloc::OLD_SIZE : reloc::SIZE;
    const std::uint64_t lineSize = cOld ? gnu_lineno::SIZE : coff_lineno::SIZE;
    // Offsets here are relative to the object, and cStart is added at the end. Starting behind the
    // headers covers an object whose sections have no parts. One section with an 18-byte optional
    // header gives 20 + 18 + 40 = 78; 100 bytes of data at 78 move the end to 178, and two 12-byte
    // relocations at 178 move it to 202.
    std::uint64_t end = filehdr::SIZE + cCoff->cFileHdr.f_opthdr + 40ull * cHeaders.size();
    for (const scnhdr& h : cHeaders) {
        if (h.s_scnptr != 0 && h.s_size != 0 && !Coff::holdsNoBytes(h)) {
            // Widened before adding, because offset and size are both 32-bit values whose sum
            // could wrap.
            end = std::max<std::uint64_t>(end, std::uint64_t{h.s_scnptr} + h.s_size);
        }
        if (h.s_relptr != 0 && h.s_nreloc != 0) {
            end = std::max<std::uint64_t>(end, h.s_relptr + relSize * h.s_nreloc);
        }
        if (h.s_lnnoptr != 0 && h.s_nlnno != 0) {
            end = std::max<std::uint64_t>(end, h.s_lnnoptr + lineSize * h.s_nlnno);
        }
    }
    return cStart + end;
}

bool Reader::readStrings(std::uint64_t at) {
    std::uint8_t lenBytes[4];
    if (!cIn.read(at, 4, lenBytes)) {
        return fail("could not read string table length.");
    }
    const std::uint32_t length = getLe32(lenBytes);
    // The length counts its own four bytes, so 4 or less means there are no texts. That is a valid
    // table, and cNextString stays at 4.
    if (length <= 4) {
        return true;
    }
    std::vector<std::uint8_t> block;
    if (!cIn.read(at + 4, length - 4, block)) {
        return fail("could not read string table.");
    }
    std::size_t k = 0;
    // The block starts after the length word, hence k + 4 as the key. A length of 13 with "abc"
    // and "main" gives keys 4 and 8 and leaves cNextString at 13. An empty text ends the loop, so
    // zero padding behind the last text adds no entries.
    while (k < block.size() && block[k] != 0) {
        auto end = std::find(block.begin() + static_cast<std::ptrdiff_t>(k), block.end(), 0);
        if (end == block.end()) {
            // An unterminated last piece lies partly outside the table: dropped.
            break;
        }
        std::size_t len = static_cast<std::size_t>(end - block.begin()) - k;
        // Offsets only grow: each text goes at the end of the table.
        cCoff->cStringTbl.emplace(static_cast<std::uint32_t>(k + 4),
                                  std::string(reinterpret_cast<const char*>(block.data() + k), len));
        k += len + 1;
        cNextString = static_cast<std::uint32_t>(k + 4);
    }
    return true;
}

bool Reader::readSymbols() {
    const filehdr& fh = cCoff->cFileHdr;
    const std::uint32_t count = fh.f_nsyms;
    if (count == 0) {
        return true;
    }
    // With the full table known to lie in the file, the reserves below are bounded by the file's
    // length even if f_nsyms is corrupt.
    if (!cIn.fits(cStart + fh.f_symptr, 20ull * count)) {
        return fail("could not read symbol table.");
    }
    // The table is read a window at a time: a symbol and all its auxiliary
    // entries (at most 255) always fit one window.
    constexpr std::uint32_t WINDOW = 4096;
    std::vector<std::uint8_t> window;
    const std::uint8_t* windowBytes = nullptr;
    std::uint32_t windowFirst = 0;
    std::uint32_t windowCount = 0;
    bool readFailed = false;
    // Returns entry i by value, since a later call may replace the window. On a miss the new
    // window begins at i itself. A failed read is noted and replaced by zeros, so the loop can run
    // to its end and the failure is reported once, after it.
    auto slot = [&](std::uint32_t i) {
        if (i < windowFirst || i >= windowFirst + windowCount) {
            windowFirst = i;
            windowCount = std::min(WINDOW, count - i);
            windowBytes = records(cStart + fh.f_symptr + 20ull * i, 20ull * windowCount, window);
            if (windowBytes == nullptr) {
                readFailed = true;
                window.assign(20ull * windowCount, 0);
                windowBytes = window.data();
            }
        }
        return syment::decode(windowBytes + 20ull * (i - windowFirst));
    };
    // Keeps a symbol and its auxiliary entries in one window. If the window covers 0 to 4095 and
    // symbol 4094 has 3 entries, the last is 4097, so the window is dropped and reloaded from
    // 4094. Setting windowCount to 0 forces slot() to miss.
    auto ensure = [&](std::uint32_t first, std::uint32_t last) {
        if (first < windowFirst || last >= windowFirst + windowCount) {
            windowCount = 0;
            slot(first);
        }
    };
    std::vector<syment>& syms = cCoff->cSymbolTbl;
    std::vector<int>& kinds = cCoff->cSymbolKind;
    if (cKeepAll) {
        syms.reserve(count);
        kinds.reserve(count);
    }

    std::uint32_t i = 0;
    while (i < count) {
        const syment sym = slot(i);
        if (cKeepAll) {
            syms.push_back(sym);
            kinds.push_back(AUX_NONE);
        }
        // Tested for primary entries only; the bytes of an auxiliary entry could look like a
        // definition by chance.
        if (cSummary != nullptr && Coff::isExtDefinition(sym)) {
            cExtDefinitions.push_back(sym);
        }
        const int kind = hasAux(sym);
        const std::uint32_t m = sym.n_numaux;
        if (m == 0) {
            ++i;
            continue;
        }
        // The last auxiliary entry is i + m and must be below count. With 10 entries, symbol 8 may
        // have one auxiliary entry but not two. The sum is 64 bits wide so that it cannot wrap.
        if (std::uint64_t{i} + m >= count) {
            // Kept, the symbol would take the next object's entries for its
            // auxiliary entries once tables are merged.
            return fail("symbol[" + std::to_string(i) +
                        "] has auxiliary entries past the end of the symbol table.");
        }
        ensure(i, i + m);
        for (std::uint32_t a = 1; a <= m; ++a) {
            syment aux = slot(i + a);
            int auxKind;
            if (kind == AUX_NONE) {
                // No rule gives a layout: keep the slots as they are, but never
                // take them for primary entries.
                auxKind = AUX_UNKNOWN;
            } else {
                // The first entry takes the layout hasAux() chose and the others are call records:
                // AUX_FCN with three entries becomes AUX_FCN, AUX_FCN_CALLS, AUX_FCN_CALLS.
                auxKind = a == 1 ? kind : AUX_FCN_CALLS;
            }
            if (a == 1 && cOld && kind == AUX_FILE) {
                // The older layout holds the file name inline in the auxiliary entry.
                std::uint8_t image[20];
                // Encoding the decoded entry gives back its 20 raw bytes. A name may fill them all
                // without a terminating zero, so the scan is bounded by the size as well.
                aux.encode(image);
                std::size_t len = 0;
                while (len < 20 && image[len] != 0) {
                    ++len;
                }
                aux_file file;
                if (len != 0) {
                    // The name moves to the end of the string table: with cNextString 13, "a.c" is
                    // stored at 13 and the next name goes to 17. This happens in every mode,
                    // because the summary counts these strings in the size.
                    file.x_offset = cNextString;
                    cCoff->cStringTbl.emplace(cNextString,
                                              std::string(reinterpret_cast<const char*>(image), len));
                    cNextString += static_cast<std::uint32_t>(len + 1);
                }
                aux = fromAux(file);
            }
            if (cKeepAll) {
                syms.push_back(aux);
                kinds.push_back(auxKind);
            }
        }
        i += m + 1;
    }
    if (readFailed) {
        return fail("could not read symbol table.");
    }
    return true;
}

bool Reader::readSections() {
    Coff& coff = *cCoff;
    const std::uint64_t relSize = cOld ? reloc::OLD_SIZE : reloc::SIZE;
    const std::uint64_t lineSize = cOld ? gnu_lineno::SIZE : coff_lineno::SIZE;
    std::uint64_t zeroFilled = 0;
    using objfile::MAX_ZERO_FILLED_OBJECT;

    for (std::size_t j = 0; j < cHeaders.size(); ++j) {
        const scnhdr& hdr = cHeaders[j];
        const std::string name = Coff::getName(hdr, coff.cStringTbl);
        // Sections that share a name share one entry here, and the later header wins. cScnNum
        // keeps every number, counted from 1 as n_scnum does.
        coff.cScnHdr[name] = hdr;
        coff.cScnNum[static_cast<int>(j + 1)] = name;
        // An empty section is recorded by its header alone; its relocation and line counts are not
        // followed either.
        if (hdr.s_size == 0) {
            continue;
        }

        if (hdr.s_scnptr == 0) {
            zeroFilled += hdr.s_size;
            // Two limits apply: the sum over this object and what is left of the caller's budget.
            // The second test also keeps the subtraction below from going under zero.
            if (zeroFilled > MAX_ZERO_FILLED_OBJECT || hdr.s_size > cBudget) {
                return fail("could not read raw data.");
            }
            cBudget -= hdr.s_size;
            if (cSummary != nullptr) {
                cStoredBytes[name] = hdr.s_size;
            } else {
                coff.cRawData[name] = Data(hdr.s_size);
            }
        } else {
            if (!cIn.fits(cStart + hdr.s_scnptr, hdr.s_size)) {
                return fail("could not read raw data.");
            }
            if (cSummary != nullptr) {
                cStoredBytes[name] = hdr.s_size;
            } else if (const std::uint8_t* held = cIn.view(cStart + hdr.s_scnptr, hdr.s_size)) {
                coff.cRawData[name] = Data(hdr.s_size, held);
            } else {
                Data bytes(hdr.s_size);
                if (!cIn.read(cStart + hdr.s_scnptr, hdr.s_size, bytes.bytes())) {
                    return fail("could not read raw data.");
                }
                coff.cRawData[name] = std::move(bytes);
            }
        }

        // Counting from the header is enough unless an older image is being summarised. There,
        // records with line number 0 name a function and are not kept as lines, so they must be
        // decoded to get the count: five records with one such marker count as four lines.
        if (hdr.s_nlnno != 0 && !cKeepAll && (cSummary == nullptr || !cOld)) {
            if (!cIn.fits(cStart + hdr.s_lnnoptr, lineSize * hdr.s_nlnno)) {
                return fail("could not read line numbers.");
            }
            cLines += hdr.s_nlnno;
        } else if (hdr.s_nlnno != 0) {
            std::vector<std::uint8_t> copy;
            const std::uint8_t* bytes = records(cStart + hdr.s_lnnoptr, lineSize * hdr.s_nlnno, copy);
            if (bytes == nullptr) {
                return fail("could not read line numbers.");
            }
            std::vector<coff_lineno> counted;
            // Lines of sections with the same name are appended to one list, hence the reserve on
            // top of the present size. Without cKeepAll a scratch list takes them just to be
            // counted.
            std::vector<coff_lineno>& lines = cKeepAll ? coff.cLineInfo[name] : counted;
            lines.reserve(lines.size() + hdr.s_nlnno);
            std::uint32_t function = 0;
            for (std::uint32_t k = 0; k < hdr.s_nlnno; ++k) {
                const std::uint8_t* p = bytes + lineSize * k;
                if (!cOld) {
                    lines.push_back(coff_lineno::decode(p));
                    continue;
                }
                gnu_lineno old = gnu_lineno::decode(p);
                if (old.l_lnno == 0) {
                    // Holds for the records that follow until the next marker; lines before the
                    // first marker get function 0.
                    function = old.l_symndx();
                    continue;
                }
                coff_lineno line;
                line.l_srcndx = 0;
                line.l_lnno = old.l_lnno;
                line.l_paddr = old.l_paddr;
                // The bit hasFcnIndex() tests, set because l_fcnndx is filled in below.
                line.l_flags = 1;
                line.l_fcnndx = function;
                lines.push_back(line);
            }
            if (!cKeepAll) {
                cLines += lines.size();
            }
        }

        if (hdr.s_nreloc != 0 && !cKeepAll) {
            if (!cIn.fits(cStart + hdr.s_relptr, relSize * hdr.s_nreloc)) {
                return fail("could not read relocation info.");
            }
            cRelocs += hdr.s_nreloc;
        } else if (hdr.s_nreloc != 0) {
            std::vector<std::uint8_t> copy;
            const std::uint8_t* bytes = records(cStart + hdr.s_relptr, relSize * hdr.s_nreloc, copy);
            if (bytes == nullptr) {
                return fail("could not read relocation info.");
            }
            std::vector<reloc>& relocs = coff.cReloc[name];
            relocs.reserve(relocs.size() + hdr.s_nreloc);
            for (std::uint32_t k = 0; k < hdr.s_nreloc; ++k) {
                const std::uint8_t* p = bytes + relSize * k;
                if (!cOld) {
                    relocs.push_back(reloc::decode(p));
                    continue;
                }
                // The older record supplies just an address and a symbol index, so the offset
                // becomes 0 and the type RELOCT_LOW.
                reloc r;
                r.r_vaddr = getLe32(p);
                r.r_symndx = getLe32(p + 4);
                r.r_offset = 0;
                r.r_type = RELOCT_LOW;
                relocs.push_back(r);
            }
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<Coff> objfile::readCoff(std::istream& file, std::uint64_t start,
                                        const std::string& name, std::uint64_t& budget) {
    Reader reader(file, start, name, budget, true);
    return reader.run();
}

bool objfile::summarizeCoff(std::istream& file, std::uint64_t start, const std::string& name,
                            std::uint64_t& budget, CoffSummary& summary) {
    Reader reader(file, start, name, budget, false, &summary);
    return reader.run() != nullptr;
}

std::unique_ptr<Coff> Coff::make(std::istream& file, std::uint64_t start, const std::string& name) {
    // A fresh budget equal to the object limit, so for a single object it adds no tighter bound.
    std::uint64_t budget = objfile::MAX_ZERO_FILLED_OBJECT;
    return objfile::readCoff(file, start, name, budget);
}

std::unique_ptr<Coff> Coff::make(const std::string& fileName) {
    objfile::InputBytes input;
    if (!input.open(fileName, "Coff::make()", "Coff file")) return nullptr;
    return objfile::readWithin(fileName, "Coff::make()", "Coff file",
                               [&] { return make(input.stream(), 0, fileName); });
}

// The returned model has no symbols, lines or relocations, although its headers still give their
// counts. They are checked against the file all the same, so a damaged image is refused here too.
std::unique_ptr<Coff> Coff::makeSections(const std::string& fileName) {
    // The file is read whole, once: a seek and a read for every section
    // header and every section would cost a system call each, which an
    // executable of thousands of sections makes the larger part of a run.
    objfile::InputBytes input;
    if (!input.open(fileName, "Coff::make()", "Coff file")) return nullptr;
    return objfile::readWithin(fileName, "Coff::make()", "Coff file", [&] {
        // Reader keeps a reference to this variable, so it must live until run() returns.
        std::uint64_t budget = objfile::MAX_ZERO_FILLED_OBJECT;
        Reader reader(input.stream(), 0, fileName, budget, false);
        return reader.run();
    });
}
