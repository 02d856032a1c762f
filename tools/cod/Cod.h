// The symbolic debug file (".cod"): a chain of 512-byte blocks holding the
// program image, symbols, source names, line records, the used-memory map,
// long symbols, local-variable scopes and debug messages.
//
// `Cod` is the in-memory model. A producer appends records and code blocks
// to its tables, then calls preWrite() to lay the file out and write() to
// write it. Cod::make() reads a file back into a model.
//
// Every record is serialised field by field, little-endian, except the two
// fields the format keeps big-endian (LongSymbol::Value, DebugMsg::Address).
#pragma once

#include "tools/cod/SymbolTypes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace codfile {

constexpr int BLOCK_SIZE = 512;
// Block numbers are read back as signed 16-bit values.
constexpr int MAX_BLOCKS = 32767;
// Length bytes of variable-length records keep their top bit clear.
constexpr std::size_t MAX_VARIABLE_TEXT = 127;

struct Block {
    std::array<uint8_t, BLOCK_SIZE> bytes{};
    void print(std::ostream& os) const;
};

struct Directory {
    static constexpr std::size_t IMAGE_SIZE = 512;
    static constexpr std::size_t SOURCE_MAX = 63, DATE_MAX = 7, VERSION_MAX = 19,
                                 COMPILER_MAX = 11, NOTICE_MAX = 63, PROCESSOR_MAX = 8;

    uint16_t Index[128] = {};
    uint8_t SourceLen = 0;
    char Source[SOURCE_MAX] = {};
    uint8_t DateLen = 0;
    char Date[DATE_MAX] = {};
    uint16_t Time = 0;
    uint8_t VersionLen = 0;
    char Version[VERSION_MAX] = {};
    uint8_t CompilerLen = 0;
    char Compiler[COMPILER_MAX] = {};
    uint8_t NoticeLen = 0;
    char Notice[NOTICE_MAX] = {};
    uint16_t SymTab = 0, SymEnd = 0;
    uint16_t NamTab = 0, NamEnd = 0;
    uint16_t LineTab = 0, LineEnd = 0;
    uint8_t AddrSize = 0;
    uint16_t HighAddr = 0;
    uint16_t NextDir = 0;
    uint16_t MemMapOfs = 0, MemMapEnd = 0;
    uint16_t LocalVars = 0, LocalEnd = 0;
    uint16_t CodType = 1;
    uint8_t ProcessorLen = 0;
    char Processor[PROCESSOR_MAX] = {};
    uint16_t LSymTab = 0, LSymEnd = 0;
    uint16_t MessTab = 0, MessEnd = 0;
    uint8_t IsExtended = 0;
    uint8_t Spare[41] = {};

    // Text setters cut the text to the field's capacity.
    void setSource(const std::string& text);
    void setDate(const std::string& text);
    void setVersion(const std::string& text);
    void setCompiler(const std::string& text);
    void setNotice(const std::string& text);
    void setProcessor(const std::string& text);
    std::string source() const;
    std::string date() const;
    std::string version() const;
    std::string compiler() const;
    std::string notice() const;
    std::string processor() const;

    void store(uint8_t* image) const;
    static Directory load(const uint8_t* image);
    void print(std::ostream& os) const;
};

struct Symbol {
    static constexpr std::size_t IMAGE_SIZE = 16;
    static constexpr std::size_t MAX_LENGTH = 12;

    uint8_t NameLen = 0;
    char Name[MAX_LENGTH] = {};
    uint8_t SymbolType = 0;
    int16_t SymbolValue = 0;

    Symbol() = default;
    // The name must fit (MAX_LENGTH); a longer one is a fault of the caller.
    Symbol(const std::string& name, SymbolTypes type, uint16_t value);
    std::string name() const { return std::string(Name, NameLen); }

    void store(uint8_t* image) const;
    static Symbol load(const uint8_t* image);
    void print(std::ostream& os) const;
    bool operator<(const Symbol& other) const;
    bool operator==(const Symbol& other) const;

    // Calls hook(context, record) for every used slot of a symbol block.
    static void maker(const Block& block, void (*hook)(void*, const Symbol&), void* context);
};

struct SourceName {
    static constexpr std::size_t IMAGE_SIZE = 64;
    static constexpr std::size_t MAX_LENGTH = 63;

    uint8_t FileNameLen = 0;
    char FileName[MAX_LENGTH] = {};

    SourceName() = default;
    // At most MAX_LENGTH - 1 characters; a longer name is a fault of the caller.
    explicit SourceName(const std::string& name);
    std::string name() const { return std::string(FileName, FileNameLen); }

    void store(uint8_t* image) const;
    static SourceName load(const uint8_t* image);
    void print(std::ostream& os) const;
    bool operator<(const SourceName& other) const;
    bool operator==(const SourceName& other) const;

    static void maker(const Block& block, void (*hook)(void*, const SourceName&), void* context);
};

struct LineInfo {
    static constexpr std::size_t IMAGE_SIZE = 6;

    uint8_t FileNum = 0;
    uint8_t Flags = 0;
    int16_t Line = 0;
    int16_t CodeAddress = 0;

    LineInfo() = default;
    LineInfo(uint8_t fileNum, uint8_t flags, uint16_t line, uint16_t codeAddress)
        : FileNum(fileNum), Flags(flags), Line(static_cast<int16_t>(line)),
          CodeAddress(static_cast<int16_t>(codeAddress)) {}

    void store(uint8_t* image) const;
    static LineInfo load(const uint8_t* image);
    void print(std::ostream& os) const;
    bool operator<(const LineInfo& other) const;
    bool operator==(const LineInfo& other) const;

    static void maker(const Block& block, void (*hook)(void*, const LineInfo&), void* context);
};

struct MemoryMap {
    static constexpr std::size_t IMAGE_SIZE = 4;

    int16_t Start = 0;
    int16_t Last = 0;

    MemoryMap() = default;
    MemoryMap(uint16_t start, uint16_t last)
        : Start(static_cast<int16_t>(start)), Last(static_cast<int16_t>(last)) {}

    void store(uint8_t* image) const;
    static MemoryMap load(const uint8_t* image);
    void print(std::ostream& os) const;
    bool operator<(const MemoryMap& other) const { return Start < other.Start; }
    bool operator==(const MemoryMap& other) const { return Start == other.Start; }

    static void maker(const Block& block, void (*hook)(void*, const MemoryMap&), void* context);
};

struct LongSymbol {
    uint8_t NameLen = 0;
    std::string Name;
    uint16_t Type = 0;
    uint32_t Value = 0;

    LongSymbol() = default;
    // A name longer than the length byte can count is cut to fit.
    LongSymbol(const std::string& name, uint16_t type, uint32_t value);
    std::size_t length() const { return NameLen + 7u; }

    void print(std::ostream& os) const;
    bool operator<(const LongSymbol& other) const;
    bool operator==(const LongSymbol& other) const;

    static void maker(const Block& block, void (*hook)(void*, const LongSymbol&), void* context);
};

struct DebugMsg {
    uint32_t Address = 0;
    uint8_t Type = 0;
    uint8_t MsgLen = 0;
    std::string Msg;

    DebugMsg() = default;
    // The text is cut to `length` characters and to what the length byte can count.
    DebugMsg(uint32_t address, uint8_t type, std::size_t length, const std::string& text);
    std::size_t length() const { return MsgLen + 6u; }

    void print(std::ostream& os) const;
    bool operator<(const DebugMsg& other) const;
    bool operator==(const DebugMsg& other) const;

    static void maker(const Block& block, void (*hook)(void*, const DebugMsg&), void* context);
};

struct LocalGroup {
    uint32_t StartAddr = 0;
    uint32_t EndAddr = 0;
    std::list<Symbol> symbols;

    LocalGroup() = default;
    LocalGroup(uint32_t start, uint32_t end, const std::list<Symbol>& syms)
        : StartAddr(start), EndAddr(end), symbols(syms) {}

    void print(std::ostream& os) const;
    bool operator<(const LocalGroup& other) const;
    bool operator==(const LocalGroup& other) const;

    // Reads the 16-byte slots of one block of the local-variable table.
    // hook(context, nullptr, &symbol) for a symbol slot, hook(context, &header, nullptr)
    // for a group header (its symbol list empty). Returns false at the slot
    // that ends the table.
    static bool maker(const Block& block,
                      void (*hook)(void*, const LocalGroup* header, const Symbol* symbol),
                      void* context);
};

// Packs fixed-size records into whole blocks, as many per block as fit.
template <class Record>
void makeBlockList(const std::list<Record>& records, std::list<Block>& blocks) {
    blocks.clear();
    if (records.empty()) {
        return;
    }
    Block current;
    std::size_t offset = 0;
    for (const Record& record : records) {
        if (offset + Record::IMAGE_SIZE > BLOCK_SIZE) {
            blocks.push_back(current);
            current = Block();
            offset = 0;
        }
        record.store(current.bytes.data() + offset);
        offset += Record::IMAGE_SIZE;
    }
    blocks.push_back(current);
}

class Cod {
public:
    Cod() = default;

    // Directory i describes 64 KB segment i; directory 0 also carries the
    // file-wide fields. The per-segment tables run parallel to it.
    std::vector<Directory> directories;
    std::list<Symbol> symbols;
    std::list<SourceName> sourceNames;
    std::vector<std::list<LineInfo>> LineInfoTable;
    std::vector<std::list<MemoryMap>> MemoryMapList;
    std::list<LongSymbol> longSymbols;
    std::list<LocalGroup> localGroups;
    std::list<DebugMsg> debugMsgs;
    std::vector<std::map<int, Block>> RawDataMap;

    // The path the file is written to. Directory 0's Source field can hold
    // only 63 characters; when this is empty, Source itself names the file.
    std::string fileName;

    void preWrite();
    bool write();
    static std::unique_ptr<Cod> make(const std::string& name);
    // Reads a file image already in memory; `name` is used in messages.
    static std::unique_ptr<Cod> makeFromImage(const std::string& name,
                                              const std::vector<uint8_t>& image);

    // The number of blocks the last preWrite() laid out.
    long totalBlocks() const { return cTotalBlocks; }

    void print(std::ostream& os) const;

    static void makeLocalGroupBlockList(const std::list<LocalGroup>& groups, std::list<Block>& blocks);
    static void makeLongSymbolBlockList(const std::list<LongSymbol>& syms, std::list<Block>& blocks);
    static void makeDebugMsgBlockList(const std::list<DebugMsg>& msgs, std::list<Block>& blocks);
    static void makeRawDataBlockList(const std::map<int, Block>& raw, std::list<Block>& blocks);
    static bool writeBlockList(FILE* file, const std::string& fileName,
                               const std::list<Block>& blocks, const std::string& what);

    static void makeSymbolHook(void* cod, const Symbol& record);
    static void makeSourceNameHook(void* cod, const SourceName& record);
    static void makeLongSymbolHook(void* cod, const LongSymbol& record);
    static void makeDebugMsgHook(void* cod, const DebugMsg& record);
    static void makeLineInfoHook(void* list, const LineInfo& record);
    static void makeMemoryMapHook(void* list, const MemoryMap& record);
    static void makeLocalGroupHook(void* state, const LocalGroup* header, const Symbol* symbol);

private:
    std::string outputName() const;
    long cTotalBlocks = 0;
};

}  // namespace codfile
