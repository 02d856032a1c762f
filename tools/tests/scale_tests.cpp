// Outputs of quorra, vintar and dresk on larger generated inputs, compared
// byte for byte with those the programs wrote before they were made to scale.
#include "fixtures.h"
#include "objfile/Archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using fixtures::CoffBuilder;
using fixtures::readText;
using fixtures::run;

namespace {

constexpr int Q8X = 4;

// FNV-1a, 64 bits: enough to tell two outputs apart.
std::string digest(const std::string& bytes) {
    // Unsigned characters matter: a signed byte of 0x80 or more would be extended with ones before
    // the exclusive-or and change the result. The multiplication wraps modulo 2^64 by design, and
    // 16 hex digits plus the terminator fit in the buffer.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// A main source of `lines` lines that includes three headers, each with its
// own code section, line entries (some lines with two words, some with
// none), labels with long names between its ".file" and ".eof", and
// listing switches.
void writeExecutable(const std::filesystem::path& dir, int lines) {
    CoffBuilder b((dir / "app.o").string(), Q8X);
    std::uint32_t paddr = 0;
    // Captures by reference, so every call adds to the same builder and moves `paddr` on for the
    // next file.
    auto sourceFile = [&](const std::string& name, int count, std::uint32_t incline,
                          const std::vector<std::pair<int, std::string>>& includes) {
        std::ofstream text(dir / name);
        for (int l = 1; l <= count; ++l) text << name << " line " << l << "\n";
        text.close();
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<int, std::uint32_t>> entries;
        for (int l = 1; l <= count; ++l) {
            int words = l % 5 == 0 ? 0 : (l % 7 == 0 ? 2 : 1);
            for (int w = 0; w < words; ++w) {
                std::uint32_t word = (static_cast<std::uint32_t>(l) * 2654435761u) >> 16;
                bytes.push_back(static_cast<std::uint8_t>(word));
                bytes.push_back(static_cast<std::uint8_t>(word >> 8));
                // Both bytes are already stored, so one is subtracted: the first word of a file is
                // entered at `paddr` itself.
                entries.emplace_back(l, paddr + static_cast<std::uint32_t>(bytes.size() / 2 - 1));
            }
        }
        std::string section = "code_" + name;
        b.addSection(section, paddr, STYP_TEXT, bytes);
        std::uint32_t file = b.addFile(name, incline);
        for (const auto& [line, at] : entries)
            b.addLine(section, file, static_cast<std::uint16_t>(line), at);
        for (int l = 3; l <= count; l += 4)
            b.addSymbol("label_with_a_long_name_" + name + "_" + std::to_string(l), paddr + l, 1, 6);
        // Each pair hides a short stretch of lines. In a 400-line header the last pair falls at
        // 398 and 403, so listing is switched off there until past the end of the file.
        for (int l = 10; l <= count; l += 97) {
            b.addSymbol(".nolist", l, N_DEBUG, C_LIST);
            b.addSymbol(".list", l + 5, N_DEBUG, C_LIST);
        }
        paddr += static_cast<std::uint32_t>(bytes.size() / 2 + 16);
        return includes;
    };
    std::vector<std::pair<int, std::string>> includes = {
        {lines / 4, "one.inc"}, {lines / 2, "two.inc"}, {3 * lines / 4, "three.inc"}};
    // The main file is opened first and closed last. Each header gets its own end mark in the
    // loop, so the headers are nested in the main file and not in one another.
    sourceFile("main.asm", lines, 0, includes);
    for (const auto& [line, name] : includes) {
        sourceFile(name, lines / 10, static_cast<std::uint32_t>(line), {});
        b.addEof();
    }
    b.addEof();
    b.addSymbol("main", 0, 1, C_EXT);
    // A failure here leaves only this helper; the calling test continues to its own checks.
    ASSERT_TRUE(b.write());
}

class ScaledOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        // The listing and the debug file carry their creation time, so without a fixed clock their
        // digests would change from run to run. It must be set before the programs are started.
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        dir = fixtures::scratchDirectory();
    }
    std::filesystem::path dir;
};

TEST_F(ScaledOutputs, QuorraListingAndDebugFile) {
    writeExecutable(dir, 4000);
    ASSERT_EQ(run("quorra", {"-n", "60", "app.o"}, dir).exitCode, 0);
    std::string listing = readText(dir / "app.lst");
    // A digest only tells that something changed; the size printed on failure gives a first hint
    // of where to look.
    EXPECT_EQ(digest(listing), "9cde0796390d9012") << listing.size();
    EXPECT_EQ(digest(readText(dir / "app.cod")), "3e4d4f78b43d75ff");
}

TEST_F(ScaledOutputs, VintarHexFiles) {
    writeExecutable(dir, 4000);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> outputs;
    } cases[] = {
        {{"app.o"}, {{"app.hex", "91e7cb9efb6ffcd4"}}},
        {{"/a", "INHX8M", "app.o"}, {{"app.hex", "1d82e637d2c61990"}}},
        {{"/r", "0x100-0x7FF", "/r", "0x1000-0x1FFF", "app.o"}, {{"app.hex", "8f39e29ae398ce40"}}},
    };
    // All three cases write app.hex, so each digest has to be checked before the next run replaces
    // the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        ASSERT_EQ(run("vintar", c.args, dir).exitCode, 0);
        for (const auto& [name, expected] : c.outputs) {
            std::string hex = readText(dir / name);
            EXPECT_EQ(digest(hex), expected) << name << " " << hex.size();
        }
    }
}

TEST_F(ScaledOutputs, DreskListing) {
    Archive lib;
    lib.cName = (dir / "big.lib").string();
    for (int m = 0; m < 400; ++m) {
        CoffBuilder b("member_" + std::to_string(m) + ".o", Q8X, false);
        // Sizes go from 1 to 9 words in turn, and the fill byte repeats after 256 members.
        b.addSection("code_" + std::to_string(m), 0, STYP_TEXT,
                     std::vector<std::uint8_t>(2 * (1 + m % 9), static_cast<std::uint8_t>(m)));
        b.addSymbol("function_number_" + std::to_string(m), 0, 1, C_EXT);
        // The members are never written as files of their own, so the object is prepared by hand
        // before the archive takes its copy; the builder ends with each turn of the loop.
        b.coff().preWrite();
        lib.cCoffs.push_back(std::make_unique<Coff>(b.coff()));
    }
    ASSERT_TRUE(lib.makeSymbols());
    ASSERT_TRUE(lib.write());
    auto result = run("dresk", {"/t", "big.lib"}, dir);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(digest(result.out), "777e5d2b06dde37a") << result.out.size();
}

}  // namespace
