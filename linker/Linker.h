// The whole state of one link. The parser hands every file name, option and
// statement to the ParserClient operations as soon as it has read them; then
// run() executes the link steps over the same object, each step in a file of
// its own named after it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "LanguageToolShared/mginst.h"
#include "LanguageToolShared/mgproc.h"
#include "linker/Memory.h"
#include "linker/PairSets.h"
#include "linker/ParserClient.h"
#include "linker/SecDesc.h"
#include "linker/StkDesc.h"
#include "objfile/Archive.h"
#include "objfile/Coff.h"
#include "objfile/Data.h"
#include "objfile/NameIndex.h"

namespace linker {

struct PatchField;

// Looks a record up by name: true with it on the first element whose
// getName() equals name, false with it at the end.
template <typename Container, typename Iterator>
bool hasName(Container& container, Iterator& it, const std::string& name) {
    for (it = container.begin(); it != container.end(); ++it)
        if (it->getName() == name) return true;
    return false;
}

class Linker : public ParserClient {
public:
    struct Func {
        const syment* sym = nullptr;
        std::string name;
        bool hasActRec = false;
        int interruptKind = 0;
    };

    Linker();
    ~Linker() override;
    Linker(const Linker&) = delete;
    Linker& operator=(const Linker&) = delete;

    // Configuration.
    bool AddMinHeapSize(unsigned long size, std::string& msg) override;
    bool AddMapFile(const std::string& name, std::string& msg) override;
    bool AddOutputFile(const std::string& name, std::string& msg) override;
    bool AddObjectFile(const std::string& name, std::string& msg) override;
    bool AddLibraryFile(const std::string& name, std::string& msg) override;
    bool AddCodePage(const Memory& region, std::string& msg) override;
    bool AddDataBank(const Memory& region, std::string& msg) override;
    bool AddShareBank(const Memory& region, std::string& msg) override;
    bool AddAccessBank(const Memory& region, std::string& msg) override;
    bool AddSectionDesc(const SectionDesc& record, std::string& msg) override;
    bool AddStackDesc(const StackDesc& record, std::string& msg) override;
    bool AddLibPath(const std::string& directory, std::string& msg) override;
    bool AddStrip(bool flag, std::string& msg) override;

    bool verifyUnique(const Memory& region, bool shared, std::string& msg) const;
    bool verifyCodeNonoverlap(const Memory& region, std::string& msg) const;
    bool verifyDataNonoverlap(const Memory& region, std::string& msg) const;

    // The link: the steps below, in order.
    bool run(std::string& msg);
    // The executable's name ("a.out" when none is given).
    const std::string& outputFile() const { return cOutputFile; }
    // Steps of the link that wrap the parts below which cannot fail.
    bool mergeNames(std::string& msg);
    bool overlayActivationRecords(std::string& msg);
    bool warnOfBankBoundaries(std::string& msg);
    bool fillOutputHoles(std::string& msg);
    // Lays the output out and checks it.
    bool layOutOutput(std::string& msg);
    bool writeExecutable(std::string& msg);
    bool writeMapFile(std::string& msg);
    uint32_t calcProgMemSize() const;
    uint16_t bytesPerLocation(MemType memType) const;

    // Inputs.
    bool buildCoffs(std::string& msg);
    bool buildLibs(std::string& msg);
    bool outputsReplaceNoInput(std::string& msg);
    bool importLibraryMembers(std::string& msg);

    // Processor and configuration checks.
    bool verifyProcessor(std::string& msg);
    bool verifyConfigurationSettings(std::string& msg);

    // Section attributes.
    bool buildSectionAttribs(std::string& msg);
    bool verifySectionDesc(std::string& msg);
    std::string getInitImageName(const std::string& name) const;
    std::string getInitRamName(const std::string& name) const;
    unsigned long getInitImageSize(unsigned long n) const;

    // Names and symbols.
    void mergeStringTbls();
    // One entry of an input's string table on its way to the merged table:
    // its offset in the input, the offset of the same text in the merged
    // table, and that text.
    struct MovedString {
        uint32_t from = 0;
        uint32_t to = 0;
        const std::string* text = nullptr;
    };
    // Moves an input's names to the merged table: `moved` holds every entry
    // of its own table in ascending order of its offsets; `offsets` finds a
    // text's merged offset.
    static void replaceStringTbl(Coff& coff, const objfile::NameIndex& offsets,
                                 std::span<const MovedString> moved);
    // A symbol's name without a copy: an inline name is viewed in its entry,
    // a long one in the string table. A name the table lacks is reported as
    // reading the name reports it.
    static std::string_view symbolName(const syment& sym, const StringTable& strings);
    bool buildExtSymDef(std::string& msg);
    bool buildExtRefDef(std::string& msg);
    bool relocateSymbols(std::string& msg);
    bool relocateLineInfo(std::string& msg);
    bool resolveExternals(std::string& msg);

    // Overlaid activation records: which functions can be active together
    // (fatal errors end the program), and the placement that lets the
    // records of all other functions share bytes.
    using CallGraph = std::map<const syment*, std::set<const syment*>>;
    bool actRecScnExists() const;
    void buildCallGraph();
    void buildInterferenceGraph();
    void buildScnActivationRecordMap();
    static void propagateInterruptCalls(std::set<const syment*>& visited,
                                        const CallGraph& snapshot, const syment* from,
                                        const syment* interrupt, CallGraph& graph);
    bool verifyActRecSections(std::string& msg) const;
    bool allocateActUnassigned(NameSet records, std::vector<Memory>& regions, std::string& msg);

    // Placement.
    bool mapSections(std::string& msg);
    bool allocateAbsAssigned(std::vector<Memory>& regions, const std::string& regionName,
                             const std::string& secName, uint32_t start, uint32_t length,
                             bool overlay, std::string& msg);
    bool allocateAbsUnassigned(std::vector<Memory>& regions, const std::string& secName,
                               uint32_t start, uint32_t length, bool overlay, std::string& msg);
    bool allocateRelAssigned(std::vector<Memory>& regions, const std::string& regionName,
                             const std::string& secName, uint32_t length, bool overlay,
                             std::string& msg);
    // `kind` names the statement that declares the regions (CODEPAGE,
    // DATABANK, ...), for the message when none can take the section.
    bool allocateRelUnassigned(std::vector<Memory>& regions, const char* kind, const std::string& secName,
                               uint32_t length, bool overlay, std::string& msg);
    // The same for a section whose entry in cSections is known (npos for
    // a generated section).
    bool allocateRelUnassigned(std::vector<Memory>& regions, const char* kind, const std::string& secName,
                               std::size_t section, uint32_t length, bool overlay, std::string& msg);
    bool allocateInitSection(const std::string& imageName, std::string& msg);
    bool isInitTableAssigned() const;
    uint32_t getInitTableSize() const;
    bool allocateInitTable(std::string& msg);
    bool isStackAssigned() const;
    bool allocateStack(std::string& msg);
    // One text for each relocatable data section that would fit in one bank
    // but was placed across a bank boundary, in name order.
    std::vector<std::string> bankBoundaryWarnings() const;

    // Loading and the initialised-data table.
    bool loadSections(std::string& msg);
    bool buildInitTable(std::string& msg);

    // Relocation checks and patching. The family patchers insert bit fields
    // of the relocated value into the input's raw data, or replace whole
    // words by generated bank- and page-select instructions.
    bool verifyRelocations(std::string& msg);
    bool patchSections(std::string& msg);
    // The symbol slot a relocation names, or null when the index is no
    // primary symbol slot of the input.
    static const syment* relocSymbol(const Coff& coff, const reloc& rel);
    bool doPatch(unsigned long base, Data& raw, const reloc& rel,
                 const std::vector<syment>& symbols, const StringTable& strings,
                 std::string& msg);
    bool doPatchQ8X(unsigned long base, Data& raw, const reloc& rel,
                    const std::vector<syment>& symbols, const StringTable& strings,
                    std::string& msg);
    bool doPatchQ7X(Data& raw, const reloc& rel, const std::vector<syment>& symbols,
                    std::string& msg);
    bool doPatchQ5X(Data& raw, const reloc& rel, const std::vector<syment>& symbols,
                    std::string& msg);
    bool doPatchQ6X(Data& raw, const reloc& rel, const std::vector<syment>& symbols,
                    std::string& msg);
    static void patch(Data& raw, unsigned long rawOffset, unsigned long value,
                      unsigned short srcBegin, unsigned short dstBegin, unsigned short width);
    static void bitToggle(Data& raw, unsigned long bitPos, bool on);
    // Inserts a family-table field at r_vaddr; refuses (message set) when the
    // field's bits would lie outside the raw data.
    static bool patchField(Data& raw, const reloc& rel, unsigned long value,
                           const PatchField& field, std::string& msg);
    // A generated instruction word of the link's family, built from zero.
    uint16_t makeWord(InstType type, uint16_t operand) const;
    // BSF f,b when `set`, else BCF f,b.
    uint16_t bitWord(uint16_t f, uint16_t b, bool set) const;
    // Writes generated words from r_vaddr on; refuses (message set) when one
    // would lie outside the raw data.
    static bool writeWords(Data& raw, const reloc& rel, std::initializer_list<uint16_t> words,
                           std::string& msg);

    // The executable.
    bool buildOutputScnNum(std::string& msg);
    bool buildOutputSymbolTbl(std::string& msg);
    bool buildOutputRawData(std::string& msg);
    bool buildOutputLineInfo(std::string& msg);
    bool addInitScnNames(std::string& msg);
    bool buildOutputScnHdrs(std::string& msg);
    bool buildOutputHdrs(std::string& msg);
    void buildOutputHoles();
    static void fillCB(void* context, const std::string& region, uint32_t start, uint32_t end,
                       const std::string& fill);
    void buildOutputHole(const std::string& region, uint32_t start, uint32_t end,
                         const std::string& fill);

    // The partial map file written when a link fails around placement.
    void writeErrorMapFile();

    // Configuration recorded by the parser.
    bool cHasMinHeapSize = false;
    bool cHasStackDesc = false;
    unsigned long cMinHeapSize = 32;
    StackDesc cStackDesc;
    std::string cStackName = ".stack";
    std::string cMapFile;
    std::string cOutputFile;
    std::vector<std::string> cObjectFile;
    std::vector<std::string> cLibraryFile;
    std::vector<Memory> cCodePage;
    std::vector<Memory> cDataBanks;
    std::vector<Memory> cShareBanks;
    std::vector<Memory> cAccessBanks;
    std::vector<SectionDesc> cSectionDescs;
    // Where each SECTION statement's record is in cSectionDescs, by name: a
    // command file may hold very many of them.
    std::unordered_map<std::string, std::size_t> cSectionDescIndex;
    const SectionDesc* sectionDesc(const std::string& name) const;
    std::vector<std::string> cLibPath;
    bool cStrip = false;

    // Inputs and output.
    std::vector<std::unique_ptr<Archive>> cArchives;
    std::vector<std::unique_ptr<Coff>> cCoff;
    Coff cOutput;

    // The link device.
    uint16_t cRomWidthBits = 0;
    uint16_t cRamWidthBits = 0;
    DvsProc cProcessor = 0;
    InstSet cInstSet = 0;
    bool cExtendedMode = false;

    // Section attributes over all inputs, one entry per distinct name.
    std::map<std::string, uint32_t> cScnSize;
    std::map<std::string, Coff::ScnType> cScnType;
    std::map<std::string, bool> cScnAbs;
    std::unordered_map<std::string, uint32_t> cScnAbsStart;
    std::unordered_map<std::string, uint32_t> cScnAbsSize;
    std::map<std::string, const syment*> cScnFunction;
    std::unordered_map<std::string, Memory*> cScnMem;

    // The index of the sections, built with the attribute tables so that the
    // later passes find a section's parts and entries without looking its
    // name up again: every distinct input section name once (in the order
    // the inputs first name them), and each input's numbered sections in
    // number order.
    struct LinkSection {
        const std::string* name = nullptr;  // the key of its entry in cScnType
        Coff::ScnType type = Coff::unknown;
        bool abs = false;
        bool share = false;
        bool access = false;
        bool overlay = false;
        // Where placement put the section, set as it places it.
        Memory* memory = nullptr;
        Range* allocation = nullptr;
    };
    struct InputSection {
        int number = 0;
        const std::string* name = nullptr;
        scnhdr* header = nullptr;
        Data* data = nullptr;  // null where the input holds none
        std::vector<reloc>* relocs = nullptr;
        std::vector<coff_lineno>* lines = nullptr;
        std::size_t section = 0;  // its name's entry in cSections
    };
    std::vector<LinkSection> cSections;
    std::vector<std::vector<InputSection>> cInputSections;  // by input position
    // The entry of an input section name; null for a name no input has.
    const LinkSection* linkSection(const std::string& name) const;
    // The type of a section: an input's from the index, a generated one's
    // from cScnType.
    Coff::ScnType sectionType(const std::string& secName) const;
    // Whether the inputs' sections of the name are overlaid.
    bool isOverlay(const std::string& secName) const;
    // Records each section's place in the index once every one has a place.
    void indexPlacement();
    // Records where a section was placed.
    void placed(const std::string& secName, Memory* region, Range* allocation);
    void placed(const std::string& secName, std::size_t section, Memory* region, Range* allocation);
    // The numbered sections of input `id`, from the index.
    std::vector<InputSection>& inputSections(InputId id);
    // Where input `id`'s piece of a section starts, and where the section does.
    uint32_t loadedStart(InputId id, const InputSection& input) const;
    uint32_t allocatedStart(const LinkSection& section) const;

    // Symbols.
    // Found by a name's text without a copy of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, syment*, NameHash, std::equal_to<>> cExtSymDef;
    // The definition each external reference takes, for the call graph:
    // filled only when some function has an activation record.
    std::unordered_map<syment*, syment*> cExtRefDef;
    // In symbol-table order of the inputs; empty outside the analysis.
    std::vector<Func> cFuncs;
    CallGraph cCallGraph;
    CallGraph cInterferenceGraph;
    // Index of each input's first symbol in the output symbol table, by the
    // input's position.
    std::vector<uint32_t> cSymbolBase;

    std::string cInitTableName = ".cinit";
    Data cInitTable;
    syment cCinitSym{};
    syment cStackSym{};
    syment cStksizeSym{};
    unsigned cFillCount = 0;

private:
    // The names AddObjectFile and AddLibraryFile were given, for their
    // checks against a second inclusion.
    std::unordered_set<std::string> cObjectFileNames;
    std::unordered_set<std::string> cLibraryFileNames;

    // The regions of one list by name and by start, for the checks of each
    // new region: a command file may declare very many. The regions of one
    // list never overlap one another (each was checked on the way in), so in
    // start order their ends rise too and the regions a new one overlaps lie
    // side by side. An index takes in the regions appended to
    // its list since it last looked, however they were appended.
    class RegionIndex {
    public:
        // The region of `list` named `name` that comes first in it, or none.
        const Memory* named(const std::vector<Memory>& list, const std::string& name);
        // The region of `list` that `region` overlaps and that comes first
        // in it, or none.
        const Memory* firstOverlap(const std::vector<Memory>& list, const Memory& region);

    private:
        void catchUp(const std::vector<Memory>& list);
        std::size_t indexed_ = 0;
        std::unordered_map<std::string, std::size_t> firstByName_;  // position in the list
        struct Span {
            uint32_t end;
            std::size_t position;
        };
        std::map<uint32_t, Span> byStart_;  // by start, without a visit to the list
        // Where the region last checked would go: a region is most often
        // appended just after its check.
        std::map<uint32_t, Span>::iterator hint_ = byStart_.end();
    };
    mutable RegionIndex cCodePageIndex, cDataBankIndex, cShareBankIndex, cAccessBankIndex;
    bool namesDataRegion(const std::string& name) const;

    // Names a header of the output: up to 8 characters inline, longer ones by
    // their offset in the output string table (looked up, not searched).
    void nameOutputSection(scnhdr& hdr, const std::string& name) const;
    void appendOutputString(const std::string& text);

    // Where each input section name is in cSections.
    objfile::NameIndex cSectionIndex;
    // The offset of every text of the output string table, over the texts
    // the table holds.
    objfile::NameIndex cOutputStringOffsets;

    // The region list of an input section, with the statement that declares
    // its regions in `kind`.
    std::vector<Memory>* regionListFor(const std::string& secName, std::string& regionName,
                                       const char*& kind, const SectionDesc* desc, std::string& msg);
    std::vector<Memory>* regionListFor(const std::string& secName, const LinkSection* section,
                                       std::string& regionName, const char*& kind, const SectionDesc* desc,
                                       std::string& msg);
};

}  // namespace linker
