// The debug-file model: byte layout of the records, block layout of the
// tables, and reading a file back.
#include "tools/cod/Cod.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace codfile;

namespace {

// A file that cannot be opened gives an empty vector, so a missing output shows up in the callers
// as a wrong size or an unreadable image.
std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Reads the low byte first: bytes 0xA5 0x08 give 0x08A5, which is 2213. The offset is not checked,
// so a test has to make sure of the image's size before it calls this.
uint16_t at16(const std::vector<uint8_t>& f, std::size_t off) {
    return static_cast<uint16_t>(f[off] | (f[off + 1] << 8));
}

// Gives each test its own directory and a fixed clock, and builds the models that the tests fill
// in. A test adds records to the model, lets writeAndRead lay it out and store it, and then checks
// the bytes or parses them back.
class CodTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory block carries a date and time that are compared as exact bytes, so both
        // the zone and the moment are pinned. tzset makes the C library take up the changed TZ.
        setenv("TZ", "UTC", 1);
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        tzset();
        // The process id keeps test programs that run at the same time apart, and the test name
        // keeps tests within one process apart.
        dir = std::filesystem::temp_directory_path() /
              ("cod_tests_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A model with one directory per segment and empty tables for each.
    Cod model(std::size_t segments = 1) {
        Cod cod;
        // Position i in every one of these lists belongs to directory i, so they must grow
        // together. A test may then index any of them by segment without adding an entry first.
        for (std::size_t i = 0; i < segments; ++i) {
            cod.directories.emplace_back();
            cod.directories.back().HighAddr = static_cast<uint16_t>(i);
            cod.LineInfoTable.emplace_back();
            cod.MemoryMapList.emplace_back();
            cod.RawDataMap.emplace_back();
        }
        cod.fileName = (dir / "out.cod").string();
        return cod;
    }

    // preWrite has to run before write because it assigns the block numbers that the directories
    // store. The model is taken by reference, so a test can look at those numbers afterwards. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::vector<uint8_t> writeAndRead(Cod& cod) {
        cod.preWrite();
        EXPECT_TRUE(cod.write());
        return readFile(cod.fileName);
    }

    std::filesystem::path dir;
};

TEST_F(CodTest, EmptyModelIsOneDirectoryBlockWithDateAndTime) {
    Cod cod = model();
    cod.directories[0].setVersion("QUORRA 4.03");
    cod.directories[0].setProcessor("Q6X8401A9");  // cut to 8 characters
    cod.directories[0].IsExtended = 1;
    auto f = writeAndRead(cod);
    // Later checks use fixed offsets into the image, so a wrong size has to stop the test here.
    ASSERT_EQ(f.size(), 512u);
    // SOURCE_DATE_EPOCH 1700000000 is 14 Nov 2023 22:13 UTC.
    EXPECT_EQ(f[320], 7);
    EXPECT_EQ(std::string(f.begin() + 321, f.begin() + 328), "14Nov23");
    // The time is one decimal number, hours times 100 plus minutes: 22 * 100 + 13 = 2213.
    EXPECT_EQ(at16(f, 328), 2213);
    EXPECT_EQ(f[330], 11);
    EXPECT_EQ(std::string(f.begin() + 331, f.begin() + 342), "QUORRA 4.03");
    EXPECT_EQ(at16(f, 451), 1);  // CodType
    EXPECT_EQ(f[453], 8);
    EXPECT_EQ(std::string(f.begin() + 454, f.begin() + 462), "Q6X8401A");
    EXPECT_EQ(f[470], 1);
    // Offset 428, the last symbol block, and offset 441, the next directory, are among these. Zero
    // there means that there is no such table and that the chain of directories ends.
    for (std::size_t off : {426, 428, 430, 432, 434, 436, 441, 443, 445, 447, 449, 462, 464, 466, 468}) {
        EXPECT_EQ(at16(f, off), 0) << "offset " << off;
    }
}

// The counts are picked to sit on or just past a block boundary. Expected layout: directories in
// blocks 0 and 1, code in 2 and 3, symbols in 4 and 5, names in 6, lines in 7 and 8, locals in 9,
// the memory map in 10, long symbols in 11 and messages in 12.
TEST_F(CodTest, TablesGetConsecutiveBlockRangesInFileOrder) {
    Cod cod = model(2);
    Block code;
    code.bytes[0] = 0xAA;
    cod.RawDataMap[0][3] = code;
    cod.RawDataMap[1][0] = code;
    // A symbol record takes 16 bytes, so 512 / 16 = 32 fit in a block and the 33rd opens a second
    // one.
    for (int i = 0; i < 33; ++i) cod.symbols.emplace_back("s" + std::to_string(i), address, i);
    cod.sourceNames.emplace_back("main.c");
    // Line records take 6 bytes: 85 * 6 = 510 fit in a block, while an 86th would end at 516.
    for (int i = 0; i < 85; ++i) cod.LineInfoTable[0].emplace_back(0, 0x80, i + 1, i);
    cod.LineInfoTable[1].emplace_back(0, 0x80, 1, 0);
    // The 31 symbols take 31 * 16 = 496 bytes and leave exactly 16 for the header of the group.
    LocalGroup group(0, 10, std::list<Symbol>(31, Symbol("x", local, 1)));
    cod.localGroups.push_back(group);
    cod.MemoryMapList[1].emplace_back(0, 0x1F);
    cod.longSymbols.emplace_back("long_name", address, 0x12345);
    cod.debugMsgs.emplace_back(0x204, 'a', 3, "msg");

    auto f = writeAndRead(cod);
    // The numbers checked below were stored in the model by preWrite. They are block numbers, so
    // the byte offset in the file is the number times 512.
    const Directory& d0 = cod.directories[0];
    const Directory& d1 = cod.directories[1];
    EXPECT_EQ(d0.NextDir, 1);
    EXPECT_EQ(d1.NextDir, 0);
    EXPECT_EQ(d0.Index[3], 2);  // after the two directories
    // Code blocks are numbered segment by segment, and Index has the same subscript as the key in
    // RawDataMap: key 0 of segment 1 comes after key 3 of segment 0.
    EXPECT_EQ(d1.Index[0], 3);
    EXPECT_EQ(d0.SymTab, 4);
    EXPECT_EQ(d0.SymEnd, 5);  // 33 symbols need two blocks
    EXPECT_EQ(d0.NamTab, 6);
    EXPECT_EQ(d0.NamEnd, 6);
    EXPECT_EQ(d0.LineTab, 7);  // 85 records fill exactly one block
    EXPECT_EQ(d0.LineEnd, 7);
    EXPECT_EQ(d1.LineTab, 8);
    EXPECT_EQ(d1.LineEnd, 8);
    EXPECT_EQ(d0.LocalVars, 9);  // header + 31 symbols = one block
    EXPECT_EQ(d0.LocalEnd, 9);
    EXPECT_EQ(d0.MemMapOfs, 0);  // segment 0 has no ranges
    // The empty list of segment 0 takes up no block, so the first range of segment 1 directly
    // follows the locals in block 9.
    EXPECT_EQ(d1.MemMapOfs, 10);
    EXPECT_EQ(d0.LSymTab, 11);
    EXPECT_EQ(d0.MessTab, 12);
    // Blocks 0 to 12 make 13. The offsets used from here on rely on that size.
    ASSERT_EQ(f.size(), 13u * 512);

    // The directory images carry the same numbers.
    EXPECT_EQ(at16(f, 3 * 2), 2);
    EXPECT_EQ(at16(f, 512 + 441), 0);
    EXPECT_EQ(at16(f, 512 + 439), 1);  // HighAddr
    EXPECT_EQ(f[2 * 512], 0xAA);
    // The second symbol block holds one record and 31 empty slots.
    EXPECT_EQ(f[5 * 512], 3);
    // A slot starts with the length of its name: 3 above for "s32", the 33rd symbol, and 0 here
    // for the first unused slot.
    EXPECT_EQ(f[5 * 512 + 16], 0);
    // Line block: bytes 510 and 511 stay zero.
    EXPECT_EQ(f[7 * 512 + 84 * 6 + 2], 85);
    EXPECT_EQ(f[7 * 512 + 510], 0);
    EXPECT_EQ(f[7 * 512 + 511], 0);
    // Long symbol: Type little-endian, Value big-endian.
    const std::size_t ls = 11 * 512;
    // The name is preceded by its length, 9 for "long_name", so the type follows at 1 + 9 = 10 and
    // the value at 12.
    EXPECT_EQ(f[ls], 9);
    EXPECT_EQ(f[ls + 10], 46);
    EXPECT_EQ(f[ls + 11], 0);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + ls + 12, f.begin() + ls + 16),
              (std::vector<uint8_t>{0x00, 0x01, 0x23, 0x45}));
    // Debug message: Address big-endian.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 12 * 512, f.begin() + 12 * 512 + 6),
              (std::vector<uint8_t>{0, 0, 2, 4, 'a', 3}));
}

TEST_F(CodTest, VariableRecordsNeverCrossABlock) {
    // Three 127-character names take 3 x 134 = 402 bytes, leaving 110: a
    // record of exactly 110 bytes (name 103) still fits, one byte more does not.
    struct Case {
        std::size_t lastNameLength;
        int expectedBlocks;
    };
    // A record is 7 bytes longer than its name: 103 + 7 = 110 fills the rest of the block, and 104
    // + 7 = 111 has to move to the next one.
    for (Case c : {Case{103, 1}, Case{104, 2}}) {
        std::list<LongSymbol> syms;
        for (char ch : {'a', 'b', 'c'}) syms.emplace_back(std::string(127, ch), address, 1);
        syms.emplace_back(std::string(c.lastNameLength, 'd'), address, 4);
        std::list<Block> blocks;
        // The block builder is tried by itself first; the same symbols then go through a whole
        // model, where the directory's range has to agree with the number of blocks.
        Cod::makeLongSymbolBlockList(syms, blocks);
        ASSERT_EQ(static_cast<int>(blocks.size()), c.expectedBlocks);
        const Block& last = blocks.back();
        // The first byte of a record is the length of its name. The last record starts at 402
        // behind the other three, or at 0 when it opened a new block.
        EXPECT_EQ(last.bytes[c.expectedBlocks == 1 ? 402 : 0], c.lastNameLength);

        Cod cod = model();
        cod.longSymbols = syms;
        cod.preWrite();
        // LSymTab and LSymEnd are both inclusive, hence the 1: a table of one block has the same
        // number in both.
        EXPECT_EQ(cod.directories[0].LSymEnd - cod.directories[0].LSymTab + 1, c.expectedBlocks);
        // With two blocks the reader has to pass over the 110 unused bytes at the end of the first
        // to find the fourth symbol. writeAndRead runs preWrite a second time here, so the layout
        // has to be repeatable.
        auto back = Cod::makeFromImage("x", writeAndRead(cod));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->longSymbols, syms);
    }
}

TEST_F(CodTest, TooLongTextsAreCutToFit) {
    LongSymbol sym(std::string(300, 'n'), address, 7);
    EXPECT_EQ(sym.NameLen, 127);
    EXPECT_EQ(sym.Name.size(), 127u);
    // Both the stated length and the text are 200, and the stored length has to come down to 127
    // along with the text.
    DebugMsg msg(1, 'a', 200, std::string(200, 'm'));
    EXPECT_EQ(msg.MsgLen, 127);

    // The file goes to its full path while the directory holds what fits.
    Cod cod = model();
    // One folder name of 80 characters already makes the path longer than the 63 that the
    // directory's source field holds.
    std::string longDir = (dir / std::string(80, 'p')).string();
    std::filesystem::create_directories(longDir);
    cod.fileName = longDir + "/prog.cod";
    cod.directories[0].setSource(cod.fileName);
    cod.longSymbols.push_back(sym);
    cod.debugMsgs.push_back(msg);
    auto f = writeAndRead(cod);
    // Offset 256 is the length byte of the source path. It has to give the shortened length, not
    // that of the real path.
    EXPECT_EQ(f[256], 63);
    auto back = Cod::makeFromImage("x", f);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->longSymbols.size(), 1u);
    EXPECT_EQ(back->longSymbols.front().Name, std::string(127, 'n'));
    ASSERT_EQ(back->debugMsgs.size(), 1u);
    EXPECT_EQ(back->debugMsgs.front().Msg, std::string(127, 'm'));
}

TEST_F(CodTest, ReadingBackGivesTheSameTables) {
    Cod cod = model(2);
    Block code;
    // Multiplying by 7 modulo 256 gives 256 different values in a row, so a shifted or swapped
    // byte would be noticed.
    for (int i = 0; i < 512; ++i) code.bytes[i] = static_cast<uint8_t>(i * 7);
    cod.RawDataMap[0][0] = code;
    cod.RawDataMap[1][127] = code;
    cod.symbols.emplace_back("main", address, 0x10);
    cod.symbols.emplace_back("counter", constant, 0xFFFF);
    cod.sourceNames.emplace_back("main.c");
    cod.sourceNames.emplace_back("inc.h");
    cod.LineInfoTable[0].emplace_back(1, 0x90, 12, 0);
    cod.LineInfoTable[1].emplace_back(0, 0x80, 3, 0x1234);
    cod.MemoryMapList[0].emplace_back(0, 0x1FF);
    // These bounds do not fit a positive 16-bit signed number, so they show whether the bit
    // pattern survives storage in a signed field.
    cod.MemoryMapList[1].emplace_back(0xFE00, 0xFFFF);
    cod.longSymbols.emplace_back("a_rather_long_symbol_name", constant, 0xDEADBEEF);
    cod.localGroups.emplace_back(0x10, 0x20, std::list<Symbol>{Symbol("i", local, 3)});
    cod.localGroups.emplace_back(0x30, 0x40, std::list<Symbol>{Symbol("j", local, 4),
                                                               Symbol("k", local, 5)});
    cod.debugMsgs.emplace_back(0x204, 'e', 5, "hello");
    cod.preWrite();
    ASSERT_TRUE(cod.write());

    // Errors are printed on stdout, so the captured text has to be empty for a well-formed file.
    testing::internal::CaptureStdout();
    auto back = Cod::make(cod.fileName);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->directories.size(), 2u);
    EXPECT_EQ(back->directories[1].HighAddr, 1);
    EXPECT_EQ(back->symbols, cod.symbols);
    // SymbolValue is signed and 16 bits wide, so 0xFFFF reads as -1. The long symbol further down
    // keeps its full 32-bit value.
    EXPECT_EQ(back->symbols.back().SymbolValue, -1);
    EXPECT_EQ(back->sourceNames, cod.sourceNames);
    ASSERT_EQ(back->LineInfoTable.size(), 2u);
    EXPECT_EQ(back->LineInfoTable[0].front().Flags, 0x90);
    EXPECT_EQ(back->LineInfoTable[1].front().CodeAddress, 0x1234);
    EXPECT_EQ(back->MemoryMapList[1].front().Last, static_cast<int16_t>(0xFFFF));
    ASSERT_EQ(back->longSymbols.size(), 1u);
    EXPECT_EQ(back->longSymbols.front().Value, 0xDEADBEEFu);
    EXPECT_EQ(back->longSymbols.front().Type, constant);
    // Two neighbouring groups have to come back as two, each with its own address range, instead
    // of one merged list of symbols.
    ASSERT_EQ(back->localGroups.size(), 2u);
    EXPECT_EQ(back->localGroups.back().StartAddr, 0x30u);
    EXPECT_EQ(back->localGroups.back().EndAddr, 0x40u);
    EXPECT_EQ(back->localGroups.back().symbols, cod.localGroups.back().symbols);
    ASSERT_EQ(back->debugMsgs.size(), 1u);
    EXPECT_EQ(back->debugMsgs.front(), cod.debugMsgs.front());
    ASSERT_EQ(back->RawDataMap.size(), 2u);
    EXPECT_EQ(back->RawDataMap[1].at(127).bytes, code.bytes);
}

TEST_F(CodTest, MalformedFilesAreRefusedWithTheirPart) {
    Cod cod = model();
    cod.symbols.emplace_back("main", address, 0);
    auto good = writeAndRead(cod);

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* part;
    };
    // Changes the link to the next directory, low byte first, in a copy; the good image stays
    // usable for the other cases.
    auto withNext = [&](uint16_t next) {
        auto f = good;
        f[441] = static_cast<uint8_t>(next);
        f[442] = static_cast<uint8_t>(next >> 8);
        return f;
    };
    // Changes only the low byte of the last symbol block's number, which is enough for values
    // below 256.
    auto withSymEnd = [&](uint16_t end) {
        auto f = good;
        f[428] = static_cast<uint8_t>(end);
        return f;
    };
    // The good image has two blocks, the directory and one block of symbols, so blocks 9 and 7
    // both lie past its end. The link 0x8000 is negative when read as a signed 16-bit number.
    std::vector<Case> cases = {
        {"truncated first directory", std::vector<uint8_t>(good.begin(), good.begin() + 300),
         "properly formed first directory"},
        {"next directory past the end", withNext(9), "properly formed linked directory"},
        {"negative directory block number", withNext(0x8000), "properly formed linked directory"},
        {"symbol table past the end", withSymEnd(7), "proper symbol table"},
    };
    // A chain that loops: directory 1 points back to itself.
    {
        auto f = withNext(1);
        f.resize(1024);
        std::copy(good.begin(), good.begin() + 512, f.begin() + 512);
        // Block 1 is now a copy of the first directory whose link names block 1 again. A reader
        // that only checks the range of the link would follow it for ever.
        f[512 + 441] = 1;
        cases.push_back({"directory points at itself", f, "properly formed linked directory"});
    }
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The name is used only for the message; no file called bad.cod exists.
        auto back = Cod::makeFromImage("bad.cod", c.image);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(back) << c.what;
        EXPECT_EQ(out, std::string("Error - Cod file 'bad.cod' does not have a ") + c.part + ".\n")
            << c.what;
    }
}

TEST_F(CodTest, WriteFailsCleanlyWhenTheFileCannotBeCreated) {
    Cod cod = model();
    cod.fileName = (dir / "missing" / "out.cod").string();
    cod.preWrite();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(cod.write());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error - Could not open Cod file '" + cod.fileName + "' for writing: cannot create a file in '" +
                  (dir / "missing").string() + "': No such file or directory.\n");
}

// A debug file named by something that is no regular file is refused
// before it is opened: a device never ends, a FIFO waits for a writer.
TEST_F(CodTest, ReadOfWhatIsNoRegularFileIsRefused) {
    const std::string fifo = (dir / "f.cod").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {std::string("/dev/zero"), fifo}) {
        testing::internal::CaptureStdout();
        // No time limit guards this call: opening the FIFO, which has no writer, would hang the
        // whole test program.
        EXPECT_EQ(Cod::make(name), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error - Could not open Cod file '" + name + "' for reading: it exists and is not a regular file.\n");
    }
}

TEST_F(CodTest, FailedWritesAreReported) {
    // A device is written into; one that takes nothing (a node like
    // /dev/full, made here) fails the write with its reason, and stays.
    Cod cod = model();
    cod.symbols.emplace_back("main", address, 0);
    cod.fileName = (dir / "full").string();
    cod.preWrite();
    // Making a device node needs privileges. Where it is refused, this part is skipped and the
    // test goes on with the file-size limit.
    if (::mknod(cod.fileName.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cod.write());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error - Could not write Cod file '" + cod.fileName + "': No space left on device.\n");
        EXPECT_TRUE(std::filesystem::is_character_file(cod.fileName));
    }

    // A write that fails half-way (the file-size limit stands in for a full
    // disk) is an error, and the earlier file stays as it was.
    cod.fileName = (dir / "out.cod").string();
    std::ofstream(cod.fileName, std::ios::binary) << "earlier";
    // The limit is set in a child process because it would otherwise hold for every later test,
    // and a lowered hard limit cannot be raised again without privileges.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The image is 1024 bytes, a directory and a block of symbols, so a limit of 512 stops the
        // write after the first half.
        struct rlimit limit = {512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        testing::internal::CaptureStdout();
        bool written = cod.write();
        std::string out = testing::internal::GetCapturedStdout();
        // _exit leaves without running the exit handlers and buffered output inherited from the
        // parent. The exit status is the only result that reaches the parent.
        _exit(!written && out == "Error - Could not write Cod file '" + cod.fileName + "': File too large.\n" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Going over the size limit raises SIGXFSZ, which kills a process by default. WIFEXITED tells
    // such a death from an orderly return with an error.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(cod.fileName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
}

// The codes are stored in the files as numbers, so a type inserted or moved in the list would
// change the meaning of existing files. SymbolNames is indexed by the code, and the last code is
// one less than the count: 151 of 152.
TEST(CodSymbolTypes, NamesFollowTheCodes) {
    EXPECT_EQ(NUM_SYMBOL_TYPES, 152);
    EXPECT_STREQ(SymbolNames[address], "address");
    EXPECT_EQ(address, 46);
    EXPECT_EQ(constant, 47);
    EXPECT_STREQ(SymbolNames[PtrF_void_none], "PtrF_void_none");
    EXPECT_EQ(PtrF_void_none, 94);
    EXPECT_EQ(bit_7, 151);
}

}  // namespace
