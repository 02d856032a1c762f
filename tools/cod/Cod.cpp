/*
 * Converts between an in-memory debug-symbol model and a file image made of fixed-size blocks. For
 * output, preWrite() must run first: it numbers the blocks and fills the directories, and write()
 * then emits the tables in exactly that order, since block numbers are nothing but positions in
 * the file. For input, make() loads the file and makeFromImage() follows the directory chain, then
 * walks the block ranges the directories name. The record makers decode one block at a time and
 * pass records to hooks, which append them to the Cod lists. Layout, writing and decoding must
 * therefore change together.
 */
#include "tools/cod/Cod.h"

#include "platform/check.h"
#include "platform/timestamp.h"
#include "tools/common/OutputName.h"
#include "platform/infile.h"
#include "platform/outfile.h"
#include "tools/common/Report.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <set>

namespace codfile {

// Turns each entry of the COD_SYMBOL_TYPES list into a string literal, so the names follow that
// list's order. Symbol::print() indexes the array with the stored type number.
#define COD_SYMBOL_TYPE_NAME(name) #name,
const char* const SymbolNames[NUM_SYMBOL_TYPES] = {COD_SYMBOL_TYPES(COD_SYMBOL_TYPE_NAME)};
#undef COD_SYMBOL_TYPE_NAME

namespace {

// Little-endian, low byte first: 0x1234 is stored as 34 12. Writing byte by byte makes the result
// independent of the host's byte order and of the alignment of p.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// High byte first, the reverse of put32: 0x12345678 is stored as 12 34 56 78. Long symbol values
// and debug message addresses use this order, while local group addresses use put32, so the two
// must not be swapped.
void put32be(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t get32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A text field: length byte plus a fixed character area, cut to fit.
void setText(uint8_t& len, char* field, std::size_t capacity, const std::string& text) {
    // Longer text is cut without an error. The length goes into one byte, so capacity must not
    // exceed 255.
    std::size_t n = std::min(text.size(), capacity);
    // Clearing the whole area first keeps remnants of a longer earlier text out of the file,
    // because storeText() copies the full field and not just the used part.
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), n);
    len = static_cast<uint8_t>(n);
}
std::string getText(uint8_t len, const char* field, std::size_t capacity) {
    // The length byte may come straight from a file. Limiting it to the capacity keeps a wrong
    // value from reading beyond the field.
    return std::string(field, std::min<std::size_t>(len, capacity));
}

// Writes a length-prefixed text at p (length byte, then the field) and
// returns the position after the field.
uint8_t* storeText(uint8_t* p, uint8_t len, const char* field, std::size_t capacity) {
    *p++ = len;
    // The full area is copied whatever len says, so the fields that follow stay at constant
    // offsets.
    std::memcpy(p, field, capacity);
    return p + capacity;
}
const uint8_t* loadText(const uint8_t* p, uint8_t& len, char* field, std::size_t capacity) {
    len = *p++;
    std::memcpy(field, p, capacity);
    return p + capacity;
}

// Compares as unsigned bytes, so the order does not depend on whether plain char is signed: a byte
// such as 0xE9 sorts after 'z' on any platform. A name that is a prefix of another comes first,
// "AB" before "ABC".
bool nameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) {
                                            return static_cast<unsigned char>(x) <
                                                   static_cast<unsigned char>(y);
                                        });
}

// Division rounded up: with 32 records per block, 33 records give (33 + 31) / 32 = 2 blocks, and 0
// records give (0 + 31) / 32 = 0.
long blocksFor(std::size_t records, std::size_t perBlock) {
    return static_cast<long>((records + perBlock - 1) / perBlock);
}

// Counts the blocks that variable-length records take when packed so that
// none crosses a block boundary.
template <class Record>
long variableBlocks(const std::list<Record>& records) {
    if (records.empty()) return 0;
    long blocks = 1;
    std::size_t offset = 0;
    for (const Record& r : records) {
        // This test must stay the same as the one in packVariable(). preWrite() reserves block
        // numbers from this count, so a different split there would shift the tables written
        // afterwards. A record that ends exactly at the block boundary still fits.
        if (offset + r.length() > BLOCK_SIZE) {
            ++blocks;
            offset = 0;
        }
        offset += r.length();
    }
    return blocks;
}

// Packs records of varying length into blocks in list order, starting a new block when the next
// record would cross the boundary. writeRecord must fill exactly r.length() bytes, because the
// offset advances by that amount. A single record has to be no longer than BLOCK_SIZE, as the test
// only moves it to a fresh block and does not split it.
template <class Record, class Writer>
void packVariable(const std::list<Record>& records, std::list<Block>& blocks, Writer writeRecord) {
    blocks.clear();
    if (records.empty()) return;
    Block current;
    std::size_t offset = 0;
    for (const Record& r : records) {
        if (offset + r.length() > BLOCK_SIZE) {
            blocks.push_back(current);
            // Starts over with a new Block so that bytes of the one just saved do not reappear
            // behind the new block's records. The makers take a zero length byte as the end of the
            // records, so leftovers could be read as data.
            current = Block();
            offset = 0;
        }
        writeRecord(r, current.bytes.data() + offset);
        offset += r.length();
    }
    // The last block is still pending when the loop ends. The early return above ensures it holds
    // at least one record, so no empty block is added that variableBlocks() did not count.
    blocks.push_back(current);
}

// A local-variable slot: either a group header or a short symbol, 16 bytes.
struct LocalSlot {
    static constexpr std::size_t IMAGE_SIZE = 16;
    bool header = false;
    uint32_t start = 0, end = 0;
    Symbol symbol;
    // Both kinds of slot take 16 bytes. A header imitates a short symbol with the 7-character name
    // "__LOCAL": length in byte 0, text in bytes 1 to 7, then the start and end addresses at
    // offsets 8 and 12. LocalGroup::maker() recognises it by that text.
    void store(uint8_t* p) const {
        if (header) {
            p[0] = 7;
            std::memcpy(p + 1, "__LOCAL", 7);
            put32(p + 8, start);
            put32(p + 12, end);
        } else {
            symbol.store(p);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- records

void Block::print(std::ostream& os) const {
    // Hex dump with 16 bytes per row, each row led by its offset. The inner loop does not test for
    // the end, so the block size has to be a multiple of 16.
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        os << std::hex << std::setw(4) << std::setfill('0') << i << ':';
        for (std::size_t j = i; j < i + 16; ++j) os << ' ' << std::setw(2) << int(bytes[j]);
        os << std::dec << '\n';
    }
}

void Directory::setSource(const std::string& t) { setText(SourceLen, Source, SOURCE_MAX, t); }
void Directory::setDate(const std::string& t) { setText(DateLen, Date, DATE_MAX, t); }
void Directory::setVersion(const std::string& t) { setText(VersionLen, Version, VERSION_MAX, t); }
void Directory::setCompiler(const std::string& t) { setText(CompilerLen, Compiler, COMPILER_MAX, t); }
void Directory::setNotice(const std::string& t) { setText(NoticeLen, Notice, NOTICE_MAX, t); }
void Directory::setProcessor(const std::string& t) {
    setText(ProcessorLen, Processor, PROCESSOR_MAX, t);
}
std::string Directory::source() const { return getText(SourceLen, Source, SOURCE_MAX); }
std::string Directory::date() const { return getText(DateLen, Date, DATE_MAX); }
std::string Directory::version() const { return getText(VersionLen, Version, VERSION_MAX); }
std::string Directory::compiler() const { return getText(CompilerLen, Compiler, COMPILER_MAX); }
std::string Directory::notice() const { return getText(NoticeLen, Notice, NOTICE_MAX); }
std::string Directory::processor() const {
    return getText(ProcessorLen, Processor, PROCESSOR_MAX);
}

// Serialises the fields one after another without padding, so the sequence of statements is the
// file layout. load() reads in the same sequence, and a field added or moved here must be changed
// there too. The caller supplies at least IMAGE_SIZE bytes.
void Directory::store(uint8_t* image) const {
    uint8_t* p = image;
    for (uint16_t entry : Index) {
        put16(p, entry);
        p += 2;
    }
    p = storeText(p, SourceLen, Source, SOURCE_MAX);
    p = storeText(p, DateLen, Date, DATE_MAX);
    put16(p, Time), p += 2;
    p = storeText(p, VersionLen, Version, VERSION_MAX);
    p = storeText(p, CompilerLen, Compiler, COMPILER_MAX);
    p = storeText(p, NoticeLen, Notice, NOTICE_MAX);
    // The order inside the braces is the order on disk.
    for (uint16_t v : {SymTab, SymEnd, NamTab, NamEnd, LineTab, LineEnd}) put16(p, v), p += 2;
    *p++ = AddrSize;
    for (uint16_t v : {HighAddr, NextDir, MemMapOfs, MemMapEnd, LocalVars, LocalEnd, CodType}) {
        put16(p, v), p += 2;
    }
    p = storeText(p, ProcessorLen, Processor, PROCESSOR_MAX);
    for (uint16_t v : {LSymTab, LSymEnd, MessTab, MessEnd}) put16(p, v), p += 2;
    *p++ = IsExtended;
    std::memcpy(p, Spare, sizeof Spare);
    p += sizeof Spare;
    // Confirms that the field sizes add up to IMAGE_SIZE, which catches a field added or resized
    // without adjusting the constant.
    PLATFORM_CHECK(p - image == static_cast<long>(IMAGE_SIZE));
}

// Inverse of store(), advancing through the image in the same steps. It accepts whatever values it
// finds: text lengths are limited later by getText(), and block numbers are checked when
// BlockReader uses them.
Directory Directory::load(const uint8_t* image) {
    Directory d;
    const uint8_t* p = image;
    for (uint16_t& entry : d.Index) {
        entry = get16(p);
        p += 2;
    }
    p = loadText(p, d.SourceLen, d.Source, SOURCE_MAX);
    p = loadText(p, d.DateLen, d.Date, DATE_MAX);
    d.Time = get16(p), p += 2;
    p = loadText(p, d.VersionLen, d.Version, VERSION_MAX);
    p = loadText(p, d.CompilerLen, d.Compiler, COMPILER_MAX);
    p = loadText(p, d.NoticeLen, d.Notice, NOTICE_MAX);
    for (uint16_t* v : {&d.SymTab, &d.SymEnd, &d.NamTab, &d.NamEnd, &d.LineTab, &d.LineEnd}) {
        *v = get16(p), p += 2;
    }
    d.AddrSize = *p++;
    for (uint16_t* v : {&d.HighAddr, &d.NextDir, &d.MemMapOfs, &d.MemMapEnd, &d.LocalVars,
                        &d.LocalEnd, &d.CodType}) {
        *v = get16(p), p += 2;
    }
    p = loadText(p, d.ProcessorLen, d.Processor, PROCESSOR_MAX);
    for (uint16_t* v : {&d.LSymTab, &d.LSymEnd, &d.MessTab, &d.MessEnd}) *v = get16(p), p += 2;
    d.IsExtended = *p++;
    std::memcpy(d.Spare, p, sizeof d.Spare);
    return d;
}

void Directory::print(std::ostream& os) const {
    os << "Directory: Source '" << source() << "' Date '" << date() << "' Time " << Time
       << " Version '" << version() << "' Compiler '" << compiler() << "' Notice '" << notice()
       << "' Processor '" << processor() << "'\n"
       << "  SymTab " << SymTab << '-' << SymEnd << " NamTab " << NamTab << '-' << NamEnd
       << " LineTab " << LineTab << '-' << LineEnd << " MemMap " << MemMapOfs << '-' << MemMapEnd
       << " LocalVars " << LocalVars << '-' << LocalEnd << " LSymTab " << LSymTab << '-'
       << LSymEnd << " MessTab " << MessTab << '-' << MessEnd << '\n'
       << "  AddrSize " << int(AddrSize) << " HighAddr " << HighAddr << " NextDir " << NextDir
       << " CodType " << CodType << " IsExtended " << int(IsExtended) << "\n  Index:";
    // Zero entries mean that no code block exists at that position, so just the used ones are
    // listed.
    for (int k = 0; k < 128; ++k) {
        if (Index[k] != 0) os << ' ' << k << "->" << Index[k];
    }
    os << '\n';
}

// A name that is too long fails the check here, whereas LongSymbol cuts its name. The value is
// kept as signed 16 bits with its bit pattern intact: 0xFFFE is held, and printed, as -2, and
// store() writes it back as FE FF.
Symbol::Symbol(const std::string& name, SymbolTypes type, uint16_t value) {
    PLATFORM_CHECK(name.size() <= MAX_LENGTH);
    NameLen = static_cast<uint8_t>(name.size());
    std::memcpy(Name, name.data(), name.size());
    SymbolType = type;
    SymbolValue = static_cast<int16_t>(value);
}

// Fixed 16-byte image: length, name area from byte 1, type at 13 and value at 14. The offset 13
// relies on a name area of 12 characters, so changing MAX_LENGTH would also mean changing these
// offsets here and in load().
void Symbol::store(uint8_t* p) const {
    p[0] = NameLen;
    std::memcpy(p + 1, Name, MAX_LENGTH);
    p[13] = SymbolType;
    put16(p + 14, static_cast<uint16_t>(SymbolValue));
}

Symbol Symbol::load(const uint8_t* p) {
    Symbol s;
    s.NameLen = p[0];
    std::memcpy(s.Name, p + 1, MAX_LENGTH);
    s.SymbolType = p[13];
    s.SymbolValue = static_cast<int16_t>(get16(p + 14));
    return s;
}

void Symbol::print(std::ostream& os) const {
    // The type byte can come from a file, so it is compared with NUM_SYMBOL_TYPES before it is
    // used as an index; unknown types print as "?".
    os << "Symbol: '" << getText(NameLen, Name, MAX_LENGTH) << "' type " << int(SymbolType) << " ("
       << (SymbolType < NUM_SYMBOL_TYPES ? SymbolNames[SymbolType] : "?") << ") value "
       << SymbolValue << '\n';
}

// Ordering and equality look at the name alone. Two symbols with the same name but different types
// or values count as equal, which matters to code that sorts or removes duplicates.
bool Symbol::operator<(const Symbol& o) const {
    return nameLess(getText(NameLen, Name, MAX_LENGTH), getText(o.NameLen, o.Name, MAX_LENGTH));
}
bool Symbol::operator==(const Symbol& o) const {
    return getText(NameLen, Name, MAX_LENGTH) == getText(o.NameLen, o.Name, MAX_LENGTH);
}

// Decodes a block slot by slot and hands over the used ones. A slot with name length 0 is skipped
// and the scan goes on, unlike LocalGroup::maker(), which stops at an empty slot. The hook gets a
// reference to a local object and must copy what it wants to keep.
void Symbol::maker(const Block& block, void (*hook)(void*, const Symbol&), void* context) {
    for (std::size_t off = 0; off + IMAGE_SIZE <= BLOCK_SIZE; off += IMAGE_SIZE) {
        Symbol s = load(block.bytes.data() + off);
        if (s.NameLen != 0) hook(context, s);
    }
}

SourceName::SourceName(const std::string& name) {
    PLATFORM_CHECK(name.size() < MAX_LENGTH);
    FileNameLen = static_cast<uint8_t>(name.size());
    std::memcpy(FileName, name.data(), name.size());
}

void SourceName::store(uint8_t* p) const {
    p[0] = FileNameLen;
    std::memcpy(p + 1, FileName, MAX_LENGTH);
}

SourceName SourceName::load(const uint8_t* p) {
    SourceName s;
    s.FileNameLen = p[0];
    std::memcpy(s.FileName, p + 1, MAX_LENGTH);
    return s;
}

void SourceName::print(std::ostream& os) const {
    os << "SourceName: '" << getText(FileNameLen, FileName, MAX_LENGTH) << "'\n";
}

bool SourceName::operator<(const SourceName& o) const {
    return nameLess(getText(FileNameLen, FileName, MAX_LENGTH),
                    getText(o.FileNameLen, o.FileName, MAX_LENGTH));
}
bool SourceName::operator==(const SourceName& o) const {
    return getText(FileNameLen, FileName, MAX_LENGTH) ==
           getText(o.FileNameLen, o.FileName, MAX_LENGTH);
}

void SourceName::maker(const Block& block, void (*hook)(void*, const SourceName&), void* context) {
    for (std::size_t off = 0; off + IMAGE_SIZE <= BLOCK_SIZE; off += IMAGE_SIZE) {
        SourceName s = load(block.bytes.data() + off);
        if (s.FileNameLen != 0) hook(context, s);
    }
}

// Six bytes: file number, flags, then line and code address as little-endian 16-bit values. The
// casts to unsigned preserve the bits of negative values.
void LineInfo::store(uint8_t* p) const {
    p[0] = FileNum;
    p[1] = Flags;
    put16(p + 2, static_cast<uint16_t>(Line));
    put16(p + 4, static_cast<uint16_t>(CodeAddress));
}

LineInfo LineInfo::load(const uint8_t* p) {
    LineInfo l;
    l.FileNum = p[0];
    l.Flags = p[1];
    l.Line = static_cast<int16_t>(get16(p + 2));
    l.CodeAddress = static_cast<int16_t>(get16(p + 4));
    return l;
}

void LineInfo::print(std::ostream& os) const {
    // The address is converted to unsigned for printing, so a stored -256 shows as 0xff00.
    os << "LineInfo: file " << int(FileNum) << " flags 0x" << std::hex << int(Flags) << std::dec
       << " line " << Line << " address 0x" << std::hex << static_cast<uint16_t>(CodeAddress)
       << std::dec << '\n';
}

// Sorts by file and then by line. The code address takes no part here or in operator==, so two
// entries for the same line at different addresses are equal.
bool LineInfo::operator<(const LineInfo& o) const {
    if (FileNum != o.FileNum) return FileNum < o.FileNum;
    return Line < o.Line;
}
bool LineInfo::operator==(const LineInfo& o) const {
    return FileNum == o.FileNum && Line == o.Line;
}

void LineInfo::maker(const Block& block, void (*hook)(void*, const LineInfo&), void* context) {
    // Records do not cross blocks. With 512-byte blocks and 6-byte records the last one starts at
    // 504 and ends at 510, leaving 2 bytes unused; this is the 85 records per block that
    // preWrite() counts with.
    for (std::size_t off = 0; off + IMAGE_SIZE <= BLOCK_SIZE; off += IMAGE_SIZE) {
        LineInfo l = load(block.bytes.data() + off);
        // Unused slots are recognised by zero file, line and address. The flags are not
        // considered, so a slot with nothing but flags set is also skipped.
        if (l.FileNum != 0 || l.Line != 0 || l.CodeAddress != 0) hook(context, l);
    }
}

void MemoryMap::store(uint8_t* p) const {
    put16(p, static_cast<uint16_t>(Start));
    put16(p + 2, static_cast<uint16_t>(Last));
}

MemoryMap MemoryMap::load(const uint8_t* p) {
    MemoryMap m;
    m.Start = static_cast<int16_t>(get16(p));
    m.Last = static_cast<int16_t>(get16(p + 2));
    return m;
}

void MemoryMap::print(std::ostream& os) const {
    os << "MemoryMap: 0x" << std::hex << static_cast<uint16_t>(Start) << "-0x"
       << static_cast<uint16_t>(Last) << std::dec << '\n';
}

void MemoryMap::maker(const Block& block, void (*hook)(void*, const MemoryMap&), void* context) {
    for (std::size_t off = 0; off + IMAGE_SIZE <= BLOCK_SIZE; off += IMAGE_SIZE) {
        MemoryMap m = load(block.bytes.data() + off);
        // A pair of zeros is treated as padding at the end of the block and is not passed on.
        if (m.Start != 0 || m.Last != 0) hook(context, m);
    }
}

// Names beyond MAX_VARIABLE_TEXT are cut. That limit must stay below 128, because maker() takes a
// length byte with its high bit set as the end of the block. NameLen is set from the cut name, so
// it agrees with the text that gets written.
LongSymbol::LongSymbol(const std::string& name, uint16_t type, uint32_t value)
    : Name(name.substr(0, MAX_VARIABLE_TEXT)), Type(type), Value(value) {
    NameLen = static_cast<uint8_t>(Name.size());
}

void LongSymbol::print(std::ostream& os) const {
    os << "LongSymbol: '" << Name << "' type " << Type << " value 0x" << std::hex << Value
       << std::dec << '\n';
}

bool LongSymbol::operator<(const LongSymbol& o) const { return nameLess(Name, o.Name); }
bool LongSymbol::operator==(const LongSymbol& o) const { return Name == o.Name; }

// Walks records of varying length: one length byte, the name, a little-endian 16-bit type and a
// big-endian 32-bit value, len + 7 bytes in all. For the name "main" the type is at off + 5, the
// value at off + 7 and the next record at off + 11.
void LongSymbol::maker(const Block& block, void (*hook)(void*, const LongSymbol&), void* context) {
    const uint8_t* b = block.bytes.data();
    std::size_t off = 0;
    while (off < BLOCK_SIZE) {
        uint8_t len = b[off];
        // A zero length marks the unused rest of the block. The other two conditions end the scan
        // quietly at a length that cannot be valid or would reach beyond the block, so the reads
        // below stay inside it.
        if (len == 0 || (len & 0x80) != 0 || off + len + 7u > BLOCK_SIZE) break;
        LongSymbol s;
        s.NameLen = len;
        s.Name.assign(reinterpret_cast<const char*>(b + off + 1), len);
        s.Type = get16(b + off + 1 + len);
        s.Value = get32be(b + off + 3 + len);
        hook(context, s);
        off += len + 7u;
    }
}

DebugMsg::DebugMsg(uint32_t address, uint8_t type, std::size_t length, const std::string& text)
    : Address(address), Type(type) {
    // The text is limited by the caller's length as well as by MAX_VARIABLE_TEXT, and substr()
    // also copes with a length greater than the text. MsgLen then reflects what was really kept.
    Msg = text.substr(0, std::min(length, MAX_VARIABLE_TEXT));
    MsgLen = static_cast<uint8_t>(Msg.size());
}

void DebugMsg::print(std::ostream& os) const {
    os << "DebugMsg: address 0x" << std::hex << Address << std::dec << " type " << int(Type)
       << " '" << Msg << "'\n";
}

// Addresses are compared as signed numbers, so 0x80000000 and above sort before 0.
bool DebugMsg::operator<(const DebugMsg& o) const {
    return static_cast<int32_t>(Address) < static_cast<int32_t>(o.Address);
}
// The type is left out of the comparison: the same text at the same address is equal even if the
// types differ.
bool DebugMsg::operator==(const DebugMsg& o) const {
    return Address == o.Address && Msg == o.Msg;
}

void DebugMsg::maker(const Block& block, void (*hook)(void*, const DebugMsg&), void* context) {
    const uint8_t* b = block.bytes.data();
    std::size_t off = 0;
    // The length is the sixth byte of the record, so the 6 header bytes must lie within the block
    // before it can be read. A message "hi" takes 6 + 2 = 8 bytes.
    while (off + 6 <= BLOCK_SIZE) {
        uint8_t len = b[off + 5];
        if (len == 0 || (len & 0x80) != 0 || off + len + 6u > BLOCK_SIZE) break;
        DebugMsg m;
        m.Address = get32be(b + off);
        m.Type = b[off + 4];
        m.MsgLen = len;
        m.Msg.assign(reinterpret_cast<const char*>(b + off + 6), len);
        hook(context, m);
        off += len + 6u;
    }
}

void LocalGroup::print(std::ostream& os) const {
    os << "LocalGroup: 0x" << std::hex << StartAddr << "-0x" << EndAddr << std::dec << '\n';
    for (const Symbol& s : symbols) {
        os << "  ";
        s.print(os);
    }
}

bool LocalGroup::operator<(const LocalGroup& o) const {
    return static_cast<int32_t>(StartAddr) < static_cast<int32_t>(o.StartAddr);
}
bool LocalGroup::operator==(const LocalGroup& o) const { return StartAddr == o.StartAddr; }

// Splits a block into group headers and symbols, passing exactly one non-null pointer per call. It
// does not assemble groups itself, because a group may continue in the next block; the hook's
// context carries that state. The pointers refer to locals and are valid only during the call.
bool LocalGroup::maker(const Block& block,
                       void (*hook)(void*, const LocalGroup*, const Symbol*), void* context) {
    const uint8_t* b = block.bytes.data();
    for (std::size_t off = 0; off + 16 <= BLOCK_SIZE; off += 16) {
        const uint8_t* slot = b + off;
        // The first name byte being 0 ends the whole table, not just this block: the false result
        // makes BlockReader::readRange() stop without reporting an error.
        if (slot[1] == 0) return false;
        if (std::memcmp(slot + 1, "__LOCAL", 7) == 0) {
            LocalGroup header(get32(slot + 8), get32(slot + 12), {});
            hook(context, &header, nullptr);
        } else {
            Symbol s = Symbol::load(slot);
            hook(context, nullptr, &s);
        }
    }
    return true;
}

// ---------------------------------------------------------------- layout

void Cod::makeLocalGroupBlockList(const std::list<LocalGroup>& groups, std::list<Block>& blocks) {
    std::list<LocalSlot> slots;
    for (const LocalGroup& g : groups) {
        LocalSlot header;
        header.header = true;
        header.start = g.StartAddr;
        header.end = g.EndAddr;
        slots.push_back(header);
        for (const Symbol& s : g.symbols) {
            LocalSlot slot;
            slot.symbol = s;
            slots.push_back(slot);
        }
    }
    makeBlockList(slots, blocks);
}

void Cod::makeLongSymbolBlockList(const std::list<LongSymbol>& syms, std::list<Block>& blocks) {
    packVariable(syms, blocks, [](const LongSymbol& s, uint8_t* p) {
        // These offsets are the ones LongSymbol::maker() reads. The bytes written, NameLen + 7,
        // have to agree with length(), by which packVariable() advances.
        p[0] = s.NameLen;
        std::memcpy(p + 1, s.Name.data(), s.NameLen);
        put16(p + 1 + s.NameLen, s.Type);
        put32be(p + 3 + s.NameLen, s.Value);
    });
}

void Cod::makeDebugMsgBlockList(const std::list<DebugMsg>& msgs, std::list<Block>& blocks) {
    packVariable(msgs, blocks, [](const DebugMsg& m, uint8_t* p) {
        put32be(p, m.Address);
        p[4] = m.Type;
        p[5] = m.MsgLen;
        std::memcpy(p + 6, m.Msg.data(), m.MsgLen);
    });
}

void Cod::makeRawDataBlockList(const std::map<int, Block>& raw, std::list<Block>& blocks) {
    blocks.clear();
    // The map iterates by ascending position, the same order in which preWrite() numbers these
    // blocks. The position itself is not written here; it survives as the slot in the directory's
    // Index.
    for (const auto& [position, block] : raw) blocks.push_back(block);
}

// Assigns block numbers to everything write() will emit and records them in the directories. It
// must be called again after records are added or removed, or the stored ranges no longer match
// the data. The per-segment tables may be shorter than the list of directories but not longer, as
// entry i belongs to directory i.
void Cod::preWrite() {
    PLATFORM_CHECK(!directories.empty());
    PLATFORM_CHECK(LineInfoTable.size() <= directories.size());
    PLATFORM_CHECK(MemoryMapList.size() <= directories.size());
    PLATFORM_CHECK(RawDataMap.size() <= directories.size());

    const long numDirectoryBlock = static_cast<long>(directories.size());
    std::size_t groupSlots = 0;
    // One slot for the header plus one per symbol, matching what makeLocalGroupBlockList()
    // produces. A group with no symbols still takes one slot.
    for (const LocalGroup& g : localGroups) groupSlots += 1 + g.symbols.size();

    // The directories occupy the first blocks, so data starts behind them. With 2 directories and
    // code at positions 0 and 3 of the first one, Index[0] becomes 2 and Index[3] becomes 3. No
    // data block can get number 0, which leaves 0 free to mean "none".
    long next = numDirectoryBlock;
    for (std::size_t i = 0; i < RawDataMap.size(); ++i) {
        for (const auto& [position, block] : RawDataMap[i]) {
            PLATFORM_CHECK(position >= 0 && position < 128);
            directories[i].Index[position] = static_cast<uint16_t>(next++);
        }
    }
    for (std::size_t i = 0; i + 1 < directories.size(); ++i) {
        // Chains the directories by block number, which equals their index because they are
        // written first. Readers follow the chain until they meet a 0.
        directories[i].NextDir = static_cast<uint16_t>(i + 1);
    }

    Directory& dir0 = directories[0];
    // Reserves count consecutive blocks and stores the first and last numbers, both inclusive. For
    // 40 symbols with next at 4, blocksFor() gives 2, so the range is 4 to 5 and next becomes 6. A
    // count of 0 uses no number and leaves the two fields untouched.
    auto assign = [&next](long count, uint16_t& first, uint16_t& last) {
        if (count > 0) {
            first = static_cast<uint16_t>(next);
            last = static_cast<uint16_t>(next + count - 1);
            next += count;
        }
    };
    // From here on, the sequence of assign() calls must be the sequence of tables in write(). The
    // divisors are records per block: 32 of 16 bytes, 85 of 6 bytes or 128 of 4 bytes in 512
    // bytes. Symbols, source names, local groups, long symbols and messages are recorded in the
    // first directory only; lines and memory maps in the directory of their segment.
    assign(blocksFor(symbols.size(), 32), dir0.SymTab, dir0.SymEnd);
    assign(blocksFor(sourceNames.size(), 8), dir0.NamTab, dir0.NamEnd);
    for (std::size_t i = 0; i < directories.size(); ++i) {
        long n = i < LineInfoTable.size() ? blocksFor(LineInfoTable[i].size(), 85) : 0;
        // Cleared first because assign() does not touch the fields of an empty table; a 0 start
        // tells the reader there is none.
        directories[i].LineTab = directories[i].LineEnd = 0;
        assign(n, directories[i].LineTab, directories[i].LineEnd);
    }
    assign(blocksFor(groupSlots, 32), dir0.LocalVars, dir0.LocalEnd);
    for (std::size_t i = 0; i < directories.size(); ++i) {
        long n = i < MemoryMapList.size() ? blocksFor(MemoryMapList[i].size(), 128) : 0;
        directories[i].MemMapOfs = directories[i].MemMapEnd = 0;
        assign(n, directories[i].MemMapOfs, directories[i].MemMapEnd);
    }
    assign(variableBlocks(longSymbols), dir0.LSymTab, dir0.LSymEnd);
    assign(variableBlocks(debugMsgs), dir0.MessTab, dir0.MessEnd);
    // Kept in a wider type than the 16-bit directory fields, so write() can see the true total and
    // refuse a file whose numbers would have wrapped.
    cTotalBlocks = next;

    std::time_t now = platform::fileTimestamp();
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%d%b%y", &local);
    dir0.setDate(std::string(text, n));
    n = std::strftime(text, sizeof text, "%H%M", &local);
    // The time is stored as the decimal number HHMM: 09:05 gives the text "0905" and the value
    // 905.
    dir0.Time = static_cast<uint16_t>(std::atoi(std::string(text, n).c_str()));
}

// ---------------------------------------------------------------- writing

std::string Cod::outputName() const {
    if (!fileName.empty()) return fileName;
    return directories.empty() ? std::string() : directories[0].source();
}

// Appends the blocks at the current position of the stream. No block number is checked here, so it
// is the order of the calls in write() that puts a table where its directory entry points. An
// empty list writes nothing and succeeds.
bool Cod::writeBlockList(FILE* file, const std::string& name, const std::list<Block>& blocks,
                         const std::string& what) {
    for (const Block& b : blocks) {
        if (std::fwrite(b.bytes.data(), 1, BLOCK_SIZE, file) != BLOCK_SIZE) {
            tools::reportError("Cod::writeBlockList()",
                               "Could not write " + what + " block in Cod file '" + name + "'.");
            std::fclose(file);
            return false;
        }
    }
    return true;
}

// Depends on the numbers and the total left by preWrite(), which it does not call itself. Returns
// false after reporting the reason; true means that commit() has succeeded.
bool Cod::write() {
    const std::string name = outputName();
    // Block numbers beyond this would wrap in the 16-bit fields and readers
    // would find the wrong blocks.
    if (cTotalBlocks > MAX_BLOCKS) {
        tools::reportError("Cod::write()", "Cod file '" + name + "' would need " +
                                               std::to_string(cTotalBlocks) +
                                               " blocks; the format holds at most " +
                                               std::to_string(MAX_BLOCKS) + ".");
        return false;
    }
    // Written under a temporary name: until commit() succeeds, any earlier
    // debug file of the name stays as it was.
    platform::OutputFile output;
    FILE* file = output.open(name) ? output.stream() : nullptr;
    if (file == nullptr) {
        tools::reportError("Cod::write()", "Could not open Cod file '" + name + "' for writing: " + output.error() + ".");
        return false;
    }
    for (const Directory& d : directories) {
        // One image per directory goes out back to back, so the numbering from preWrite() holds
        // only if IMAGE_SIZE equals BLOCK_SIZE.
        uint8_t image[Directory::IMAGE_SIZE];
        d.store(image);
        if (std::fwrite(image, 1, sizeof image, file) != sizeof image) {
            tools::reportError("Cod::write()",
                               "Could not write directory in Cod file '" + name + "'.");
            return false;
        }
    }
    // A file cut short would still look like a debug file to its readers:
    // the temporary is dropped with `output`.
    auto abandon = []() { return false; };
    // One list serves all the tables in turn, so the functions that fill it must replace its
    // contents and not append to them.
    std::list<Block> blocks;
    // Code blocks come segment by segment, as they were numbered, and the tables below follow in
    // the order of the assign() calls. Moving one of these steps without its counterpart would
    // make directory entries point at the wrong table.
    for (const auto& raw : RawDataMap) {
        makeRawDataBlockList(raw, blocks);
        if (!writeBlockList(file, name, blocks, "code")) return abandon();
    }
    makeBlockList(symbols, blocks);
    if (!writeBlockList(file, name, blocks, "symbol")) return abandon();
    makeBlockList(sourceNames, blocks);
    if (!writeBlockList(file, name, blocks, "source name")) return abandon();
    for (const auto& lines : LineInfoTable) {
        makeBlockList(lines, blocks);
        if (!writeBlockList(file, name, blocks, "line info")) return abandon();
    }
    makeLocalGroupBlockList(localGroups, blocks);
    if (!writeBlockList(file, name, blocks, "local group")) return abandon();
    for (const auto& ranges : MemoryMapList) {
        makeBlockList(ranges, blocks);
        if (!writeBlockList(file, name, blocks, "memory map")) return abandon();
    }
    makeLongSymbolBlockList(longSymbols, blocks);
    if (!writeBlockList(file, name, blocks, "long symbol")) return abandon();
    makeDebugMsgBlockList(debugMsgs, blocks);
    if (!writeBlockList(file, name, blocks, "debug msg")) return abandon();
    if (!output.commit()) {
        tools::reportError("Cod::write()", "Could not write Cod file '" + name + "': " + output.error() + ".");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- reading

void Cod::makeSymbolHook(void* cod, const Symbol& r) {
    // The makers know nothing of the model and pass on an untyped context. For this hook and the
    // next three it must be a Cod.
    static_cast<Cod*>(cod)->symbols.push_back(r);
}
void Cod::makeSourceNameHook(void* cod, const SourceName& r) {
    static_cast<Cod*>(cod)->sourceNames.push_back(r);
}
void Cod::makeLongSymbolHook(void* cod, const LongSymbol& r) {
    static_cast<Cod*>(cod)->longSymbols.push_back(r);
}
void Cod::makeDebugMsgHook(void* cod, const DebugMsg& r) {
    static_cast<Cod*>(cod)->debugMsgs.push_back(r);
}
// Here and in makeMemoryMapHook() the context is a list and not a Cod, because these tables are
// collected separately for each directory.
void Cod::makeLineInfoHook(void* list, const LineInfo& r) {
    static_cast<std::list<LineInfo>*>(list)->push_back(r);
}
void Cod::makeMemoryMapHook(void* list, const MemoryMap& r) {
    static_cast<std::list<MemoryMap>*>(list)->push_back(r);
}

namespace {

// Carries the group being assembled from one block to the next. While open is true, group holds
// data that has not yet been added to localGroups.
struct LocalReadState {
    Cod* cod;
    bool open = false;
    LocalGroup group;
};

// The file image with block access bounded by its length.
class BlockReader {
public:
    // Keeps a reference, so the image must outlive the reader.
    explicit BlockReader(const std::vector<uint8_t>& image) : cImage(image) {}
    // Block numbers are taken as signed 16-bit values.
    bool read(uint16_t number, Block& block) const {
        int n = static_cast<int16_t>(number);
        if (n < 0) return false;
        std::size_t offset = static_cast<std::size_t>(n) * BLOCK_SIZE;
        // An incomplete block at the end is refused: with 512-byte blocks, block 1 of a 1000-byte
        // image would end at 1024. The caller's block is then left unchanged.
        if (offset + BLOCK_SIZE > cImage.size()) return false;
        std::copy_n(cImage.begin() + static_cast<long>(offset), BLOCK_SIZE, block.bytes.begin());
        return true;
    }
    // Reads first..last (signed, inclusive) when first is not 0 and last >= first.
    template <class Fn>
    bool readRange(uint16_t first, uint16_t last, Fn each) const {
        int f = static_cast<int16_t>(first), l = static_cast<int16_t>(last);
        // An absent or reversed range counts as an empty table and not as an error. A negative
        // first number with a last that is not smaller passes this test and is then refused by
        // read().
        if (f == 0 || l < f) return true;
        Block b;
        // Counting in int lets the loop end properly when last is 32767, where a signed 16-bit
        // counter could not go one further.
        for (int n = f; n <= l; ++n) {
            if (!read(static_cast<uint16_t>(n), b)) return false;
            // A false result from the callback means it has seen enough; the range still counts as
            // read successfully.
            if (!each(b)) break;
        }
        return true;
    }

private:
    const std::vector<uint8_t>& cImage;
};

}  // namespace

// Builds groups from the flat sequence of slots. A header completes the previous group and opens a
// new one, so the final group is still in the state when the blocks run out and makeFromImage()
// has to add it.
void Cod::makeLocalGroupHook(void* state, const LocalGroup* header, const Symbol* symbol) {
    auto* s = static_cast<LocalReadState*>(state);
    if (header != nullptr) {
        if (s->open) s->cod->localGroups.push_back(s->group);
        s->group = *header;
        s->open = true;
    } else {
        // Symbols that come before any header are not dropped but gathered in a
        // default-constructed group.
        if (!s->open) {
            s->group = LocalGroup();
            s->open = true;
        }
        s->group.symbols.push_back(*symbol);
    }
}

// Loads the whole file into memory and leaves the decoding to makeFromImage(). Returns null after
// reporting a file that is refused or cannot be opened.
std::unique_ptr<Cod> Cod::make(const std::string& name) {
    if (std::string why = platform::inputRefusal(name); !why.empty()) {
        tools::reportError("Cod::make()", "Could not open Cod file '" + name + "' for reading: " + why + ".");
        return nullptr;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        tools::reportError("Cod::make()", "Could not open Cod file '" + name + "' for reading.");
        return nullptr;
    }
    platform::noteInput(name);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    return makeFromImage(name, image);
}

// Builds the model from an image already in memory; name is used only in error messages. The first
// failing table ends the work with a report and null, and the partly filled Cod is destroyed with
// its unique_ptr.
std::unique_ptr<Cod> Cod::makeFromImage(const std::string& name, const std::vector<uint8_t>& image) {
    auto cod = std::make_unique<Cod>();
    BlockReader reader(image);
    auto fail = [&name](const std::string& part) {
        tools::reportError("Cod::make()", "Cod file '" + name + "' does not have a " + part + ".");
        return nullptr;
    };

    Block b;
    if (!reader.read(0, b)) return fail("properly formed first directory");
    cod->directories.push_back(Directory::load(b.bytes.data()));
    // A chain that leads back to a directory already read would never end.
    std::set<uint16_t> seen{0};
    while (cod->directories.back().NextDir != 0) {
        uint16_t next = cod->directories.back().NextDir;
        // insert() reports false for a number already visited, so a chain such as 0, 1, 2, 1 fails
        // at the second 1. The check comes before the read and bounds the loop by the number of
        // distinct blocks.
        if (!seen.insert(next).second || !reader.read(next, b)) {
            return fail("properly formed linked directory");
        }
        cod->directories.push_back(Directory::load(b.bytes.data()));
    }
    // Taken only after the chain is complete, because adding to directories while holding this
    // reference could invalidate it.
    const Directory& dir0 = cod->directories.front();
    Cod* model = cod.get();

    if (!reader.readRange(dir0.SymTab, dir0.SymEnd, [model](const Block& blk) {
            Symbol::maker(blk, &Cod::makeSymbolHook, model);
            return true;
        })) {
        return fail("proper symbol table");
    }
    if (!reader.readRange(dir0.NamTab, dir0.NamEnd, [model](const Block& blk) {
            SourceName::maker(blk, &Cod::makeSourceNameHook, model);
            return true;
        })) {
        return fail("proper name table");
    }
    for (const Directory& d : cod->directories) {
        std::list<LineInfo> lines;
        if (!reader.readRange(d.LineTab, d.LineEnd, [&lines](const Block& blk) {
                LineInfo::maker(blk, &Cod::makeLineInfoHook, &lines);
                return true;
            })) {
            return fail("proper line info table");
        }
        // Added even when empty, so that entry i of LineInfoTable belongs to directory i.
        // MemoryMapList and RawDataMap are filled by the same rule, and print() uses the index as
        // the segment number.
        cod->LineInfoTable.push_back(std::move(lines));
    }
    for (const Directory& d : cod->directories) {
        std::list<MemoryMap> ranges;
        if (!reader.readRange(d.MemMapOfs, d.MemMapEnd, [&ranges](const Block& blk) {
                MemoryMap::maker(blk, &Cod::makeMemoryMapHook, &ranges);
                return true;
            })) {
            return fail("proper memory map table");
        }
        cod->MemoryMapList.push_back(std::move(ranges));
    }
    if (!reader.readRange(dir0.LSymTab, dir0.LSymEnd, [model](const Block& blk) {
            LongSymbol::maker(blk, &Cod::makeLongSymbolHook, model);
            return true;
        })) {
        return fail("proper long symbol table");
    }
    // Declared outside the callback so that a group running over a block boundary continues in the
    // next block.
    LocalReadState locals{model, false, LocalGroup()};
    if (!reader.readRange(dir0.LocalVars, dir0.LocalEnd, [&locals](const Block& blk) {
            // The result is passed on, unlike in the other tables, so the first empty slot ends
            // the reading.
            return LocalGroup::maker(blk, &Cod::makeLocalGroupHook, &locals);
        })) {
        return fail("proper local vars table");
    }
    // No further header arrives to complete the last group, so it is added here. If nothing was
    // read, open is false and no empty group appears.
    if (locals.open) cod->localGroups.push_back(locals.group);
    if (!reader.readRange(dir0.MessTab, dir0.MessEnd, [model](const Block& blk) {
            DebugMsg::maker(blk, &Cod::makeDebugMsgHook, model);
            return true;
        })) {
        return fail("proper debug message table");
    }
    for (const Directory& d : cod->directories) {
        std::map<int, Block> raw;
        for (int k = 0; k < 128; ++k) {
            // Zero and negative numbers mean an unused position. Others must name a complete
            // block, or the whole image is refused. The position k is kept as the map key, so gaps
            // between code blocks survive reading.
            if (static_cast<int16_t>(d.Index[k]) > 0) {
                if (!reader.read(d.Index[k], b)) return fail("proper Index");
                raw[k] = b;
            }
        }
        cod->RawDataMap.push_back(std::move(raw));
    }
    return cod;
}

// Dumps the model in a fixed order of tables. Lines, memory ranges and code blocks carry their
// segment index as a prefix, since the records themselves do not store it.
void Cod::print(std::ostream& os) const {
    for (const Directory& d : directories) d.print(os);
    for (const Symbol& s : symbols) s.print(os);
    for (const SourceName& s : sourceNames) s.print(os);
    for (std::size_t i = 0; i < LineInfoTable.size(); ++i) {
        for (const LineInfo& l : LineInfoTable[i]) {
            os << "segment " << i << ' ';
            l.print(os);
        }
    }
    for (std::size_t i = 0; i < MemoryMapList.size(); ++i) {
        for (const MemoryMap& m : MemoryMapList[i]) {
            os << "segment " << i << ' ';
            m.print(os);
        }
    }
    for (const LongSymbol& s : longSymbols) s.print(os);
    for (const LocalGroup& g : localGroups) g.print(os);
    for (const DebugMsg& m : debugMsgs) m.print(os);
    for (std::size_t i = 0; i < RawDataMap.size(); ++i) {
        for (const auto& [position, block] : RawDataMap[i]) {
            os << "segment " << i << " block " << position << '\n';
            block.print(os);
        }
    }
}

}  // namespace codfile
