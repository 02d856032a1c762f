/*
 * Collects a COFF object in memory and writes it out in one go. Install clears all state and
 * registers the Writer port, and Open starts the output; until it succeeds, symbols, sections,
 * bytes and relocations are ignored. Pass 1 creates the sections in StartSection, and pass 2 steps
 * through them in the same order, so both passes must meet them alike. Records go to the section
 * at index current, whose size CloseSection takes from LocationCounter. Finish closes the last
 * section, adds the .eof symbol and has WriteObject turn the separate buffers into file offsets.
 */
#include "objwriter.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "expr.h"
#include "lister.h"
#include "objfile/CoffRecords.h"
#include "platform/path.h"
#include "platform/timestamp.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"

extern char** environ;

namespace harlune {

// While set, relocations in code sections take their address from PackedByteAddress instead of
// LocationCounter.
bool PackingBytes = false;
int32_t PackedByteAddress = 0;

namespace {

using Bytes = std::vector<uint8_t>;

// Each section keeps its own contents, relocations and line numbers, so a
// section that is left for a configuration section and resumed afterwards
// still comes out as one contiguous run of each.
struct Section {
    int32_t number = 0;
    std::string name;
    bool packed = false;
    scnhdr header;
    // Index of the section's symbol; its auxiliary record follows at the next index and is filled
    // in by WriteObject.
    int32_t symbolIndex = 0;
    Bytes contents, relocations, lines;
};

std::string objectName;
platform::OutputFile objectFile;
bool opened = false;
filehdr fileHeader;
opthdr optHeader;
std::vector<Section> sections;
// Where each section name is in `sections`: pass 1 makes a section only for
// a name it has not met, so every name is there once, and a unit of tens of
// thousands of sections is not searched name by name for each directive.
std::unordered_map<std::string, int> sectionIndex;
int current = -1;
// The section CloseSection goes back to. It differs from current while an overlay section is open
// again, and then names the one that was open before.
int walk = -1;
// The last section created (pass 1) or reached (pass 2); pass 2 enters the
// one after it, so it meets the sections in the order pass 1 created them.
int reached = -1;
uint32_t lastFlags = 0;
// Size an overlay section had before it was opened again, 0 otherwise.
uint32_t overlaySize = 0;
// Counts the table's own 4-byte length field, so the first string has offset 4.
uint32_t stringSize = 4;
Bytes symbols, strings;

template <typename Record>
void append(Bytes& out, const Record& r) {
    uint8_t image[Record::SIZE] = {};
    r.encode(image);
    out.insert(out.end(), image, image + Record::SIZE);
}

void append32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The 8-byte name field: short names in place, longer ones in the string
// table at the size it has reached.
void nameField(const std::string& name, char field[8]) {
    std::fill(field, field + 8, 0);
    // Seven characters still leave a closing zero; a name of eight or more goes to the string
    // table, with four zero bytes and then its offset in the field. The first such name, at 9
    // characters, gets offset 4 and moves stringSize to 14.
    if (name.size() < 8) {
        std::copy(name.begin(), name.end(), field);
        return;
    }
    uint32_t offset = stringSize;
    for (int i = 0; i < 4; ++i) field[4 + i] = static_cast<char>(offset >> (8 * i));
    strings.insert(strings.end(), name.begin(), name.end());
    strings.push_back(0);
    stringSize += static_cast<uint32_t>(name.size()) + 1;
}

int32_t appendSymbol(const syment& s) {
    int32_t index = static_cast<int32_t>(symbols.size() / 20);
    append(symbols, s);
    ++fileHeader.f_nsyms;
    return index;
}

int32_t specialSymbol(const char* name, uint32_t value, int sclass, uint8_t numaux) {
    syment s;
    nameField(name, s._n_name);
    s.n_value = value;
    // Section number -2 is COFF's mark for a debugging symbol outside every section. With numaux
    // above 0 the caller must append that many auxiliary records next.
    s.n_scnum = -2;
    s.n_sclass = static_cast<int8_t>(sclass);
    s.n_numaux = numaux;
    return appendSymbol(s);
}

int32_t sectionSize(const Section& s, bool code) {
    // With an AddressUnit other than 2, LocationCounter runs at twice the scale of s_paddr. For
    // s_paddr 0x100 and LocationCounter 0x210, a code section has 0x210 - 0x200 = 0x10 and a data
    // section 0x108 - 0x100 = 8.
    uint32_t lc = static_cast<uint32_t>(LocationCounter);
    if (AddressUnit == 2) return static_cast<int32_t>(lc - s.header.s_paddr);
    return static_cast<int32_t>(code ? lc - 2 * s.header.s_paddr : lc / 2 - s.header.s_paddr);
}

// The section of that name among those met so far in this pass, or -1.
int metSection(const std::string& name) {
    auto found = sectionIndex.find(name);
    // In pass 2 the index already holds every section of pass 1; those past reached are treated as
    // not met, or each first start would look like a duplicate.
    return found != sectionIndex.end() && found->second <= reached ? found->second : -1;
}

int findSection(const std::string& name, bool overlay) {
    int i = metSection(name);
    if (i >= 0 && overlay) current = i;
    return i;
}

uint32_t versionStamp() {
    std::string v = VersionText();
    int parts[3] = {0, 0, 0};
    size_t p = 0;
    // Up to three dotted numbers are packed as decimal pairs: "1.2.3" gives 10203, and "5.4" gives
    // 50400 because missing parts are 0.
    for (int i = 0; i < 3 && p <= v.size(); ++i) {
        size_t dot = v.find('.', p);
        std::string piece = v.substr(p, dot == std::string::npos ? std::string::npos : dot - p);
        parts[i] = piece.empty() ? 0 : std::atoi(piece.c_str());
        if (dot == std::string::npos) break;
        p = dot + 1;
    }
    return static_cast<uint32_t>(parts[0] * 10000 + parts[1] * 100 + parts[2]);
}

int32_t zoneCorrection() {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.size() < 3) continue;
        // The variable name is matched in either case, and the first entry ParseTimeZone accepts
        // wins. Without one the correction is 18000 seconds, five hours.
        if (UpperCase(entry.substr(0, 3)) != "TZ=") continue;
        int32_t correction = 0;
        if (objw::ParseTimeZone(entry, correction)) return correction;
    }
    return 18000;
}

uint32_t timeStamp() {
    std::time_t now = platform::fileTimestamp();
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds from 1970-01-01 00:00:00 to the local date and time.
    int64_t seconds = static_cast<int64_t>(timegm(&local));
    return static_cast<uint32_t>(seconds + zoneCorrection());
}

class Writer : public ObjectPort {
public:
    int32_t writeSymbol(const std::string& name, int kind, int32_t value) override {
        if (!opened) return 0;
        // Only an external symbol may be written outside a section, as it has section number 0;
        // others take theirs from the current one.
        if (current < 0 && kind != KindExternal) {
            ReportError(50);
            return 0;
        }
        syment s;
        nameField(name, s._n_name);
        s.n_value = static_cast<uint32_t>(value);
        Section* section = current >= 0 ? &sections[static_cast<size_t>(current)] : nullptr;
        s.n_scnum = kind == KindExternal ? 0 : static_cast<int16_t>(section->number);
        if (kind == KindExternal || kind == KindGlobal) {
            s.n_sclass = 2;
        } else if (kind == KindSection) {
            s.n_sclass = 109;
            s.n_numaux = 1;
        } else {
            s.n_sclass = (section->header.s_flags & 0xC0) != 0 ? 3 : 6;
        }
        int32_t index = appendSymbol(s);
        if (kind == KindSection) {
            // Holds the place directly behind the symbol; the final size and counts are known only
            // at the end, when WriteObject overwrites it.
            aux_scn aux;
            aux.x_scnlen = section->header.s_size;
            append(symbols, aux);
            ++fileHeader.f_nsyms;
        }
        return index;
    }
    void markSymbolGlobal(int32_t index) override {
        // The record is already encoded, so its class byte is patched in place: index 3 gives byte
        // 3 * 20 + 18 = 78.
        size_t at = static_cast<size_t>(index) * 20 + 18;  // n_sclass
        if (opened && at < symbols.size()) symbols[at] = 2;
    }
    bool writeRelocation(int32_t symbol, int16_t offset) override {
        // Relocations are collected in pass 2 only; recording them in pass 1 too would store each
        // one twice.
        if (!opened || FirstPass || current < 0) return false;
        Section& s = sections[static_cast<size_t>(current)];
        uint32_t vaddr;
        if (s.header.s_flags & 0x20) {
            uint32_t b = static_cast<uint32_t>(LocationCounter);
            if (PackingBytes) {
                b = static_cast<uint32_t>(PackedByteAddress);
                // Flips to the other byte of the same 16-bit word: 0x204 becomes 0x205.
                if (AddressUnit == 1) b ^= 1;
            }
            vaddr = AddressUnit == 2 ? b - s.header.s_paddr : b - 2 * s.header.s_paddr;
        } else {
            uint32_t lc = static_cast<uint32_t>(LocationCounter);
            vaddr = AddressUnit == 2 ? lc - s.header.s_paddr : lc / 2 - s.header.s_paddr;
        }
        reloc r;
        r.r_vaddr = vaddr;
        r.r_symndx = static_cast<uint32_t>(symbol);
        r.r_offset = offset;
        r.r_type = static_cast<uint16_t>(RelocType);
        append(s.relocations, r);
        ++s.header.s_nreloc;
        if (CoreFamily == FamilyQ8X) {
            // These types need two relocations for the same symbol, the second 2 bytes further on:
            // one at 0x10 is followed by one at 0x12. The header's count must include both.
            int second = 0;
            if (RelocType == RELOCT_CALL || RelocType == RELOCT_GOTO) second = RELOCT_CALL2;
            else if (RelocType == RELOCT_LFSR1) second = RELOCT_LFSR2;
            else if (RelocType == RELOCT_SCNEND_LFSR1) second = RELOCT_SCNEND_LFSR2;
            if (second != 0) {
                r.r_vaddr = vaddr + 2;
                r.r_type = static_cast<uint16_t>(second);
                append(s.relocations, r);
                ++s.header.s_nreloc;
            }
        }
        return true;
    }
    bool hasCurrentSection() override { return current >= 0; }
    int32_t currentSectionId() override { return current >= 0 ? sections[static_cast<size_t>(current)].number : 0; }
    std::string currentSectionName() override { return current >= 0 ? sections[static_cast<size_t>(current)].name : ""; }
    void resetSection() override {
        // The sections stay; only the position is forgotten, so the next StartSection in pass 2
        // enters the first of them.
        current = -1;
        walk = -1;
        reached = -1;
        lastFlags = 0;
        PackingBytes = false;
    }
    void setObjectProcessor(uint32_t type, int width, int dataWidth, bool generic) override {
        if (generic) fileHeader.f_flags |= 0x8000;
        if (ExtendedMode == 1) fileHeader.f_flags |= 0x4000;
        optHeader.proc_type = type;
        optHeader.rom_width_bits = static_cast<uint32_t>(width);
        optHeader.ram_width_bits = static_cast<uint32_t>(dataWidth);
    }
    void writeEofSymbol() override {
        if (opened) specialSymbol(".eof", 0, 107, 0);
    }
    void recordIncludeFile(const std::string& name) override { objw::WriteFileSymbol(name); }
    void recordListMarker(bool on) override {
        if (opened) specialSymbol(on ? ".list" : ".nolist", CurrentListLine.SourceLine, 108, 0);
    }
};

Writer writer;

bool writeAll(std::FILE* f, const Bytes& b) { return b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size(); }

}  // namespace

namespace objw {

void Install() {
    objectFile.discard();
    objectName.clear();
    opened = false;
    // Install must come before Open, which puts the time stamp into the header that is reset here.
    fileHeader = filehdr{};
    fileHeader.f_magic = COFF_MAGIC;
    fileHeader.f_opthdr = OPTHDR_SIZE;
    optHeader = opthdr{};
    optHeader.magic = 0x5678;
    optHeader.vstamp = versionStamp();
    sections.clear();
    sectionIndex.clear();
    current = walk = reached = -1;
    lastFlags = overlaySize = 0;
    stringSize = 4;
    symbols.clear();
    strings.clear();
    PackingBytes = false;
    SetObjectPort(&writer);
}

bool ParseTimeZone(const std::string& entry, int32_t& correction) {
    // Accepted are three letters, an optional sign, one or two digits and an optional second group
    // of three letters, with nothing after it; correction is untouched when the result is false.
    if (entry.size() < 7) return false;
    for (size_t i = 3; i < 6; ++i) {
        if (!std::isalpha(static_cast<unsigned char>(entry[i]))) return false;
    }
    size_t p = 6;
    if (entry[p] == '+' || entry[p] == '-') ++p;
    if (p >= entry.size() || !std::isdigit(static_cast<unsigned char>(entry[p]))) return false;
    ++p;
    if (p < entry.size()) {
        if (!std::isdigit(static_cast<unsigned char>(entry[p]))) return false;
        ++p;
    }
    bool daylight = false;
    if (p < entry.size()) {
        if (entry.size() - p != 3) return false;
        for (size_t i = p; i < entry.size(); ++i) {
            if (!std::isalpha(static_cast<unsigned char>(entry[i]))) return false;
        }
        daylight = true;
    }
    size_t digitsEnd = daylight ? entry.size() - 3 : entry.size();
    int32_t hours = std::atoi(entry.substr(6, digitsEnd - 6).c_str());
    // TZ=EST5EDT gives (5 - 1) * 3600 = 14400, and TZ=EST5 gives (5 + 1) * 3600 = 21600.
    correction = (daylight && hours > 0 ? hours - 1 : hours + 1) * 3600;
    return true;
}

bool Open(const std::string& name) {
    objectName = name;
    fileHeader.f_timdat = timeStamp();
    if (!StartOutput(objectFile, name, "object file")) return false;
    opened = true;
    stringSize = 4;
    return true;
}

void WriteFileSymbol(const std::string& sourceName) {
    if (!opened) return;
    if (FileStack[static_cast<size_t>(FileDepth)] != nullptr) {
        FileStack[static_cast<size_t>(FileDepth)]->objectFileSymbol = static_cast<int32_t>(symbols.size() / 20);
    }
    specialSymbol(".file", 0, 103, 1);
    aux_file aux;
    // Offset of the name that is appended below; a file name goes to the string table whatever its
    // length.
    aux.x_offset = stringSize;
    aux.x_incline = CurrentListLine.SourceLine;
    append(symbols, aux);
    ++fileHeader.f_nsyms;
    strings.insert(strings.end(), sourceName.begin(), sourceName.end());
    strings.push_back(0);
    stringSize += static_cast<uint32_t>(sourceName.size()) + 1;
}

void StartSection(const std::string& name, int32_t address, uint32_t flags, bool packed) {
    if (!opened) return;
    overlaySize = 0;
    lastFlags = flags;
    walk = current;
    int found = findSection(name, (flags & 0x4000) != 0);
    if (found >= 0) {
        Section& s = sections[static_cast<size_t>(found)];
        // A name may be met again only as an overlay section, flag 0x4000, with the same flags;
        // its old size is kept for CloseSection to compare.
        if (!(flags & 0x4000) || flags != s.header.s_flags) {
            ReportError(54, "section " + name);
        } else {
            overlaySize = s.header.s_size;
            if (static_cast<uint32_t>(address) != s.header.s_paddr) ReportError(55);
        }
        return;
    }
    if (FirstPass) {
        Section s;
        s.number = static_cast<int32_t>(sections.size()) + 1;
        s.name = name;
        s.packed = packed;
        nameField(name, s.header.s_name);
        s.header.s_paddr = s.header.s_vaddr = static_cast<uint32_t>(address);
        s.header.s_flags = flags;
        sections.push_back(s);
        sectionIndex.emplace(name, static_cast<int>(sections.size()) - 1);
        // current must be set before writeSymbol, which takes the section number from it.
        current = walk = reached = static_cast<int>(sections.size()) - 1;
        sections.back().symbolIndex = writer.writeSymbol(name, KindSection, address);
        return;
    }
    if (reached + 1 >= static_cast<int>(sections.size())) {
        // Pass 2 met a section pass 1 never opened: nothing to walk into.
        current = -1;
        return;
    }
    // Pass 2 takes the next section by position without looking at the name, so it relies on the
    // order of pass 1.
    current = walk = ++reached;
}

// reached is left out, because sections entered meanwhile must stay met after the restore.
SectionState SaveSection() { return {current, walk, lastFlags, overlaySize}; }

void RestoreSection(const SectionState& state) {
    current = state.current;
    walk = state.walk;
    lastFlags = state.lastFlags;
    overlaySize = state.overlaySize;
}

int32_t ReenterSection(const std::string& name) {
    int i = metSection(name);
    if (i < 0) return -1;
    Section& s = sections[static_cast<size_t>(i)];
    current = walk = i;
    lastFlags = s.header.s_flags;
    overlaySize = 0;
    // Gives the location to go on from, relying on the size CloseSection stored: code at s_paddr
    // 0x100 with size 0x10 gives 0x210 unless AddressUnit is 2, when it gives 0x110.
    uint32_t start = AddressUnit == 2 ? s.header.s_paddr : 2 * s.header.s_paddr;
    return static_cast<int32_t>(start + s.header.s_size);
}

void CloseSection() {
    // Must run before LocationCounter leaves the section, since the size is worked out from it.
    if (current < 0 || lastFlags == 0) return;
    Section& s = sections[static_cast<size_t>(current)];
    if (s.header.s_flags & 0x20) {
        s.header.s_size = static_cast<uint32_t>(sectionSize(s, true));
    } else {
        s.header.s_size = static_cast<uint32_t>(sectionSize(s, false));
        // An overlay keeps its largest size: 12 from before and 8 now leaves 12.
        if ((s.header.s_flags & 0x4000) && overlaySize > s.header.s_size) s.header.s_size = overlaySize;
    }
    current = walk;
    // Closed once: a later close without a new start must not size the
    // section again from an unrelated location.
    lastFlags = 0;
}

bool HasSection() { return current >= 0; }
uint32_t CurrentFlags() { return current >= 0 ? sections[static_cast<size_t>(current)].header.s_flags : 0; }
bool CurrentPacked() { return current >= 0 && sections[static_cast<size_t>(current)].packed; }

void WriteSectionByte(uint8_t b) {
    if (opened && current >= 0) sections[static_cast<size_t>(current)].contents.push_back(b);
}

void WriteLineNumber() {
    if (!opened || current < 0) return;
    coff_lineno l;
    l.l_srcndx = static_cast<uint32_t>(CurrentListLine.FileSymbol);
    SourceFileEntry* file = FileStack[static_cast<size_t>(FileDepth)];
    l.l_lnno = file != nullptr ? file->linesRead : 0;
    uint32_t lc = static_cast<uint32_t>(LocationCounter);
    // Unlike a relocation's, this address is not taken relative to the section.
    l.l_paddr = AddressUnit == 2 ? lc : lc / 2;
    append(sections[static_cast<size_t>(current)].lines, l);
    ++sections[static_cast<size_t>(current)].header.s_nlnno;
}

const std::string& FileName() { return objectName; }

namespace {

// Lays out the sections and writes the object file.
void WriteObject() {
    Bytes contents, relocations, lines;
    for (Section& s : sections) {
        // Offsets are first taken within each run of data, as the start of each run in the file
        // depends on the sizes of those before it.
        if (!(s.header.s_flags & 0x80)) s.header.s_scnptr = static_cast<uint32_t>(contents.size());
        s.header.s_relptr = static_cast<uint32_t>(relocations.size());
        s.header.s_lnnoptr = static_cast<uint32_t>(lines.size());
        contents.insert(contents.end(), s.contents.begin(), s.contents.end());
        relocations.insert(relocations.end(), s.relocations.begin(), s.relocations.end());
        lines.insert(lines.end(), s.lines.begin(), s.lines.end());
    }
    // 38 bytes hold both file headers and 40 each section header, so with 3 sections the contents
    // start at 158.
    uint32_t dataStart = 38 + 40 * static_cast<uint32_t>(sections.size());
    uint32_t relocStart = dataStart + static_cast<uint32_t>(contents.size());
    uint32_t lineStart = relocStart + static_cast<uint32_t>(relocations.size());
    fileHeader.f_nscns = static_cast<uint16_t>(sections.size());
    fileHeader.f_symptr = lineStart + static_cast<uint32_t>(lines.size());
    if (ExtendedMode == 1 && GenericQ8X) {
        for (const DeviceEntry& d : DeviceTable()) {
            if (d.coreFamily == FamilyQ8X && d.extendedAvailable && d.name.back() != 'X') {
                optHeader.proc_type = d.processorType;
                break;
            }
        }
    }
    Bytes out;
    append(out, fileHeader);
    append(out, optHeader);
    for (Section& s : sections) {
        scnhdr h = s.header;
        // A part with no entries gets pointer 0 rather than the place where it would have been.
        h.s_scnptr = (h.s_size == 0 || (h.s_flags & 0x80)) ? 0 : h.s_scnptr + dataStart;
        h.s_relptr = h.s_nreloc == 0 ? 0 : h.s_relptr + relocStart;
        h.s_lnnoptr = h.s_nlnno == 0 ? 0 : h.s_lnnoptr + lineStart;
        append(out, h);
        aux_scn aux;
        aux.x_scnlen = h.s_size;
        aux.x_nreloc = h.s_nreloc;
        aux.x_nlinno = h.s_nlnno;
        size_t at = static_cast<size_t>(s.symbolIndex + 1) * 20;
        if (at + 20 <= symbols.size()) {
            uint8_t image[aux_scn::SIZE] = {};
            aux.encode(image);
            std::copy(image, image + aux_scn::SIZE, symbols.begin() + static_cast<long>(at));
        }
    }
    std::FILE* f = objectFile.stream();
    Bytes size;
    append32(size, stringSize);
    // The order here must match the offsets computed above; the string table's size goes directly
    // before its strings.
    bool ok = f != nullptr && writeAll(f, out) && writeAll(f, contents) && writeAll(f, relocations) &&
              writeAll(f, lines) && writeAll(f, symbols) && writeAll(f, size) && writeAll(f, strings);
    // A failed write is reported with the system's reason, as a failed
    // commit is.
    if (!FinishOutput(objectFile, "object file", ok)) StopAssembly = true;
}

}  // namespace

bool RefuseOverfullObject() {
    if (!opened) return false;
    // Symbols name their section in a signed 16-bit field: from section
    // 32768 on, the numbers would wrap to negative values, which mean "no
    // section" to every reader.
    if (sections.size() > 0x7FFF) {
        ReportError(1, "Object file has more than 32767 sections.");
        return true;
    }
    // The header counts relocations and line records in 16 bits: a section
    // with more would be written with its count wrapped, and every reader
    // would lose the records past it.
    for (const Section& s : sections) {
        const char* what = nullptr;
        if (s.relocations.size() / reloc::SIZE > 0xFFFF) what = "relocation";
        else if (s.lines.size() / coff_lineno::SIZE > 0xFFFF) what = "line-number";
        if (what != nullptr) {
            ReportError(1, "Section \"" + s.name + "\" has more than 65535 " + what + " entries.");
            return true;
        }
    }
    return false;
}

void Finish() {
    if (!opened) return;
    // The open section is sized first, and .eof must be in the table before WriteObject takes the
    // symbols.
    CloseSection();
    writer.writeEofSymbol();
    WriteObject();
    sections.clear();
    sectionIndex.clear();
    current = walk = reached = -1;
}

void Delete() {
    // Covers both an unfinished output and a file already in place under that name.
    objectFile.discard();
    if (!objectName.empty()) platform::removeFile(objectName);
}

}  // namespace objw

}  // namespace harlune
