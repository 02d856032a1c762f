// The whole tool chain as a user runs it: C compiled by the extended
// compiler, a start-up module assembled, both linked under a command file,
// the executable converted to Intel HEX, a debug file and a listing. The
// image is checked word by word against the instructions the C asks for,
// with the addresses the linker chose taken from its map file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tests/chain_sources.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = TOOLCHAIN_BIN_DIR;
const char* const kDevice = "Q8X4171";

// Program-memory bytes of an Intel HEX file; a record whose checksum does not
// add up fails the test.
std::map<uint32_t, uint8_t> readHex(const fs::path& path) {
    std::map<uint32_t, uint8_t> bytes;
    std::istringstream in(testrun::slurp(path));
    uint32_t base = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        EXPECT_EQ(line[0], ':') << line;
        std::vector<uint8_t> rec;
        for (size_t i = 1; i + 1 < line.size(); i += 2)
            rec.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        if (rec.size() < 5) {
            ADD_FAILURE() << "short record " << line;
            continue;
        }
        uint8_t sum = 0;
        for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
        EXPECT_EQ(sum, 0) << "checksum of " << line;
        size_t count = rec[0];
        EXPECT_EQ(rec.size(), count + 5) << line;
        uint32_t offset = static_cast<uint32_t>(rec[1] << 8 | rec[2]);
        switch (rec[3]) {
        case 0:
            for (size_t i = 0; i < count && 4 + i < rec.size(); ++i)
                bytes[base + offset + static_cast<uint32_t>(i)] = rec[4 + i];
            break;
        case 4: base = static_cast<uint32_t>(rec[4] << 24 | rec[5] << 16); break;
        default: break;
        }
    }
    return bytes;
}

// The symbols of a map file with their addresses: rows of name, "0x" address,
// "program" or "data", storage class and file.
std::map<std::string, uint32_t> readMapSymbols(const fs::path& path) {
    std::map<std::string, uint32_t> symbols;
    std::istringstream in(testrun::slurp(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::string name, address, location, storage;
        if (!(row >> name >> address >> location >> storage)) continue;
        if (address.rfind("0x", 0) != 0 || (location != "program" && location != "data")) continue;
        if (storage != "extern" && storage != "static") continue;
        symbols[name] = static_cast<uint32_t>(std::stoul(address.substr(2), nullptr, 16));
    }
    return symbols;
}

// A scratch folder holding the start-up module, the core registers and the
// command file; each run adds a C unit and takes everything through.
class Toolchain : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: the debug file keeps source paths of at most 62 characters.
        static int runs = 0;
        dir_ = fs::temp_directory_path() / ("tc" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "crt.asm") << testrun::startupSource(kDevice);
        std::ofstream(dir_ / "prog.lkr") << testrun::kLinkerScript;
        fs::copy_file(fs::path(TOOLCHAIN_SOURCE_DIR) / "sample" / "sfr.asm", dir_ / "sfr.asm");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    testrun::Result tool(const std::string& program, std::vector<std::string> args) {
        std::string path = kBin + "/" + program;
        args.insert(args.begin(), path);
        return testrun::run(path, args, dir_);
    }
    // Runs one program and expects success; returns what it printed.
    std::string step(const std::string& program, const std::vector<std::string>& args) {
        testrun::Result r = tool(program, args);
        EXPECT_EQ(r.status, 0) << program << " " << ::testing::PrintToString(args) << "\n" << r.out << r.err;
        return r.out;
    }

    // Compiles `source` as u.c, then assembles, links and converts.
    void build(const std::string& source) {
        std::ofstream(dir_ / "u.c") << source;
        step("penwick-extended", {"-p", kDevice, "u.c"});
        ASSERT_TRUE(fs::exists(dir_ / "u.o"));
        step("Harlunewin", {"/q", "/y", "/o", "crt.asm"});
        step("Harlunewin", {"/q", "/y", "/o", "sfr.asm"});
        step("kavrin", {"prog.lkr", "crt.O", "u.o", "sfr.O", "/m", "prog.map", "/o", "prog.out"});
        step("vintar", {"prog.out"});
        step("quorra", {"prog.out"});
        for (const char* out : {"prog.out", "prog.map", "prog.hex", "prog.cod", "prog.lst"})
            ASSERT_TRUE(fs::exists(dir_ / out)) << out;
        image_ = readHex(dir_ / "prog.hex");
        symbols_ = readMapSymbols(dir_ / "prog.map");
    }

public:
    // The address the linker gave a symbol.
    uint32_t at(const std::string& name) const {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) {
            ADD_FAILURE() << "no symbol " << name << " in the map";
            return 0;
        }
        return it->second;
    }
    // `count` instruction words of the image from a byte address.
    std::vector<uint16_t> words(uint32_t address, size_t count) const {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < count; ++i) {
            uint32_t a = address + static_cast<uint32_t>(2 * i);
            auto lo = image_.find(a), hi = image_.find(a + 1);
            bool present = lo != image_.end() && hi != image_.end();
            out.push_back(present ? static_cast<uint16_t>(lo->second | hi->second << 8) : 0xDEAD);
        }
        return out;
    }
    std::string listing() const { return testrun::slurp(dir_ / "prog.lst"); }

protected:
    fs::path dir_;
    std::map<uint32_t, uint8_t> image_;
    std::map<std::string, uint32_t> symbols_;
};

// Instruction words, from data and program addresses.
uint16_t lo8(uint32_t a) { return static_cast<uint16_t>(a & 0xFF); }
uint16_t bank(uint32_t a) { return static_cast<uint16_t>(a >> 8 & 0x0F); }
std::vector<uint16_t> movff(uint32_t from, uint32_t to) {
    return {static_cast<uint16_t>(0xC000 | (from & 0xFFF)), static_cast<uint16_t>(0xF000 | (to & 0xFFF))};
}
std::vector<uint16_t> call(uint32_t target) {
    return {static_cast<uint16_t>(0xEC00 | (target >> 1 & 0xFF)),
            static_cast<uint16_t>(0xF000 | (target >> 9 & 0xFFF))};
}
// A relative call at `pc` (a function of the same section within reach).
std::vector<uint16_t> rcall(uint32_t pc, uint32_t target) {
    int32_t words = (static_cast<int32_t>(target) - static_cast<int32_t>(pc) - 2) / 2;
    return {static_cast<uint16_t>(0xD800 | (words & 0x7FF))};
}
std::vector<uint16_t> join(std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
const uint16_t RETURN0 = 0x0012;
// Frame entry and exit: the caller's FSR2L pushed, FSR2 set to the frame
// (SUBFSR 2 over the parameters and the saved byte), FSR1 moved past the
// locals (ADDFSR 1); on exit FSR1 back to the saved byte and FSR2L restored.
std::vector<uint16_t> enter(uint16_t params, uint16_t locals) {
    std::vector<uint16_t> w = join({movff(0xFD9, 0xFE6), movff(0xFE1, 0xFD9)});
    w.push_back(static_cast<uint16_t>(0xE980 | (params + 1)));
    if (locals) w.push_back(static_cast<uint16_t>(0xE840 | locals));
    return w;
}
std::vector<uint16_t> leave(uint16_t locals) {
    return join({{static_cast<uint16_t>(0xE940 | (locals + 1))}, movff(0xFE7, 0xFD9), {RETURN0}});
}

// No program writes through a symbolic link given (or found) as an output
// name: the new file replaces the link and the file the link named stays as
// it was; a link that names nothing is replaced too. Extraction from a
// library follows the same rule.
TEST_F(Toolchain, OutputsReplaceLinksAndNeverWriteThroughThem) {
    const char* outputs[] = {"u.o", "crt.O", "prog.out", "prog.map", "prog.hex", "prog.cod", "prog.lst"};
    fs::create_directories(dir_ / "elsewhere");
    for (const char* name : outputs) {
        std::ofstream(dir_ / "elsewhere" / name) << "untouched\n";
        fs::create_symlink(dir_ / "elsewhere" / name, dir_ / name);
    }
    fs::create_symlink(dir_ / "elsewhere" / "nothing", dir_ / "sfr.O");
    build("void main(void) {}\n");
    for (const char* name : outputs) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name))) << name << " is still a link";
        EXPECT_EQ(testrun::slurp(dir_ / "elsewhere" / name), "untouched\n") << name << " was written through";
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "sfr.O")));
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "nothing"));

    // Extraction: a link already in the folder under a member's name.
    step("dresk", {"/c", "l.lib", "crt.O"});
    fs::create_directories(dir_ / "x");
    fs::create_symlink(dir_ / "elsewhere" / "crt.O", dir_ / "x" / "crt.O");
    testrun::Result r = testrun::run(kBin + "/dresk", {kBin + "/dresk", "/x", "../l.lib"}, dir_ / "x");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "x" / "crt.O")));
    EXPECT_EQ(testrun::slurp(dir_ / "elsewhere" / "crt.O"), "untouched\n");
}

TEST_F(Toolchain, CompiledFunctionsLandInTheImageAsTheirInstructionWords) {
    struct Case {
        const char* name;
        const char* source;
        const char* function;
        std::function<std::vector<uint16_t>(const Toolchain&)> expected;
    };
    const Case cases[] = {
        {"banked byte to banked byte", "unsigned char a, b;\nvoid main(void)\n{\n    a = b;\n}\n", "main",
         [](const Toolchain& t) { return join({movff(t.at("b"), t.at("a")), {RETURN0}}); }},
        {"literal to a banked byte", "unsigned char a;\nvoid main(void)\n{\n    a = 7;\n}\n", "main",
         [](const Toolchain& t) {
             return std::vector<uint16_t>{static_cast<uint16_t>(0x0100 | bank(t.at("a"))), 0x0E07,
                                          static_cast<uint16_t>(0x6F00 | lo8(t.at("a"))), RETURN0};
         }},
        {"parameter to a global", "unsigned char a;\nvoid put(unsigned char v)\n{\n    a = v;\n}\n"
                                  "void main(void)\n{\n}\n",
         "put",
         [](const Toolchain& t) {
             // MOVSF [0], a
             return join({enter(1, 0), {0xEB00, static_cast<uint16_t>(0xF000 | (t.at("a") & 0xFFF))}, leave(0)});
         }},
        {"local between globals", "unsigned char a, b;\nvoid main(void)\n{\n    unsigned char t;\n    t = b;\n"
                                  "    a = t;\n}\n",
         "main",
         [](const Toolchain& t) {
             // MOVLB b; MOVF b,W,1; MOVWF [1]; MOVSF [1], a
             return join({enter(0, 1),
                          {static_cast<uint16_t>(0x0100 | bank(t.at("b"))),
                           static_cast<uint16_t>(0x5100 | lo8(t.at("b"))), 0x6E01, 0xEB01,
                           static_cast<uint16_t>(0xF000 | (t.at("a") & 0xFFF))},
                          leave(1)});
         }},
        {"call with a byte argument",
         "unsigned char a;\nvoid put(unsigned char v)\n{\n    a = v;\n}\nvoid main(void)\n{\n    put(5);\n}\n", "main",
         [](const Toolchain& t) {
             // MOVLW 5; MOVWF POSTINC1; RCALL put; SUBFSR 1,1
             return join({{0x0E05, 0x6EE6}, rcall(t.at("main") + 4, t.at("put")), {0xE941, RETURN0}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.source);
        if (HasFatalFailure()) return;
        std::vector<uint16_t> expected = c.expected(*this);
        EXPECT_EQ(words(at(c.function), expected.size()), expected);
        // The start-up's CALL reaches main wherever the linker put it.
        EXPECT_EQ(words(at("entry") + 8, 2), call(at("main")));
    }
}

TEST_F(Toolchain, ConditionBranchesStayInsideTheFunction) {
    build("unsigned char a, b;\nvoid main(void)\n{\n    if (a == 3)\n        b = 1;\n    else\n        b = 2;\n}\n");
    ASSERT_FALSE(HasFatalFailure());
    uint32_t main = at("main");
    // Walk main up to its RETURN; every relative branch must land inside it.
    std::vector<uint16_t> code;
    for (uint32_t a = main; code.size() < 64; a += 2) {
        code.push_back(words(a, 1)[0]);
        if (code.back() == RETURN0) break;
    }
    ASSERT_EQ(code.back(), RETURN0);
    uint32_t end = main + static_cast<uint32_t>(2 * code.size());
    int branches = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        uint16_t w = code[i];
        uint32_t pc = main + static_cast<uint32_t>(2 * i);
        int32_t offset = 0;
        if ((w & 0xF800) == 0xD000) offset = (w & 0x400) ? static_cast<int32_t>(w & 0x7FF) - 0x800 : w & 0x7FF;  // BRA
        else if ((w & 0xF800) == 0xE000) offset = static_cast<int8_t>(w & 0xFF);  // BZ .. BNN
        else continue;
        ++branches;
        uint32_t target = pc + 2 + static_cast<uint32_t>(2 * offset);
        EXPECT_GE(target, main) << std::hex << w;
        EXPECT_LT(target, end) << std::hex << w;
    }
    EXPECT_GE(branches, 2);
    // Both assignments are there: MOVLW 1 and MOVLW 2, and the compare with 3.
    for (uint16_t w : {0x0E01, 0x0E02, 0x0E03}) EXPECT_NE(std::find(code.begin(), code.end(), w), code.end()) << w;
}

TEST_F(Toolchain, ListingInterleavesSourceAndDisassembly) {
    build("unsigned char a, b;\nvoid main(void)\n{\n    a = b;\n}\n");
    ASSERT_FALSE(HasFatalFailure());
    char address[16];
    std::snprintf(address, sizeof address, "%06x", at("main"));
    std::istringstream in(listing());
    bool found = false;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(address, 0) == 0 && line.find("MOVFF") != std::string::npos &&
            line.find("a = b;") != std::string::npos)
            found = true;
    EXPECT_TRUE(found) << listing();
    EXPECT_GT(fs::file_size(dir_ / "prog.cod"), 0u);
}

TEST_F(Toolchain, CodeListingOptionPrintsTheFunctionsCode) {
    struct Case {
        const char* source;
        std::vector<std::string> lines;  // in this order
    };
    const Case cases[] = {
        {"unsigned char a, b;\nvoid main(void)\n{\n    a = b;\n}\n",
         {"OC_BFUNCT: main", "movff b", "word2 a", "return 0", "OC_EFUNCT: main"}},
        // The save= list of the pragma reaches the interrupt function's
        // context save: pushed low byte first, popped high byte first.
        {"unsigned int x;\nunsigned char a;\n#pragma interruptlow isr save=x\nvoid isr(void)\n{\n    a = 1;\n}\n",
         {"OC_BFUNCT: isr", "movff STATUS", "movff x", "movff x + 1", "movwf a, 1", "word2 x + 1", "word2 x",
          "word2 STATUS", "retfie 0", "OC_EFUNCT: isr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        fs::remove(dir_ / "u.o");
        std::ofstream(dir_ / "u.c") << c.source;
        std::string out = step("penwick-extended", {"-p", kDevice, "-s", "u.c"});
        size_t from = 0;
        for (const std::string& line : c.lines) {
            size_t at = out.find(line, from);
            ASSERT_NE(at, std::string::npos) << line << "\n" << out;
            from = at + line.size();
        }
        EXPECT_TRUE(fs::exists(dir_ / "u.o"));
    }
}

// The sample project as scripts/sample.sh takes it through: its C program
// called from its start-up, its library routine called from C.
TEST_F(Toolchain, SampleProjectBuildsAndLinksCWithAssembly) {
    const fs::path sample = fs::path(TOOLCHAIN_SOURCE_DIR) / "sample";
    for (const auto& entry : fs::directory_iterator(sample))
        fs::copy_file(entry.path(), dir_ / entry.path().filename(), fs::copy_options::overwrite_existing);
    for (const char* c : {"main.c", "table.c"}) step("penwick-extended", {"-p", kDevice, c});
    for (const char* a : {"start.asm", "sfr.asm", "util.asm", "math.asm"}) step("Harlunewin", {"/q", "/y", "/o", a});
    step("dresk", {"/c", "libutil.lib", "util.O", "sfr.O", "math.O"});
    step("kavrin", {"sample.lkr", "start.O", "main.o", "table.o", "libutil.lib", "/m", "sample.map", "/o",
                    "sample.out"});
    step("vintar", {"sample.out"});
    step("quorra", {"sample.out"});
    ASSERT_FALSE(HasFailure());
    image_ = readHex(dir_ / "sample.hex");
    symbols_ = readMapSymbols(dir_ / "sample.map");
    // The start-up ends with CALL main just before its stop label.
    EXPECT_EQ(words(at("__done") - 4, 2), call(at("main")));
    // main: set_level(3) first, a relative call within the unit's code;
    // add_to_counter(5) last, a long call into the library's section.
    EXPECT_EQ(words(at("main"), 4), join({{0x0E03, 0x6EE6}, rcall(at("main") + 4, at("set_level")), {0xE941}}));
    const std::string text = testrun::slurp(dir_ / "sample.lst");
    EXPECT_NE(text.find("add_to_counter(5);"), std::string::npos);
    std::vector<uint16_t> tail = join({{0x0E05, 0x6EE6}, call(at("add_to_counter")), {0xE941, RETURN0}});
    bool found = false;
    for (uint32_t a = at("main"); a < at("main") + 256 && !found; a += 2) found = words(a, tail.size()) == tail;
    EXPECT_TRUE(found);
}

}  // namespace
