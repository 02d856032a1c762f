// The generator refuses a malformed data file, so a bad row stops the build
// instead of reaching a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

// A complete layout: the setting's mask lies inside the byte's mask, and the bits of both values
// lie inside the setting's mask. Device rows refer to it by its name, L.
const char* kLayout =
    "config L\n"
    "  byte +1 0xFF\n"
    "    setting WDT 0x01 \"Watchdog\"\n"
    "      value ON 0x01 \"On\"\n"
    "      value OFF 0x00 \"Off\"\n"
    "end\n";
// The number after CA is the device index and the hexadecimal number after it the code. The last
// field names a config layout, or is - for none.
const char* kRow1 = "device Q8X3001 CA 1 0x8001 = Q8X 16384 512 - 0 | 1 0x3FFF 0xFF 16 0xFF 0x7F 1 0 0 | L\n";
const char* kRow2 = "device Q6X2002 CA 2 0x6002 = Q6X 1024 256 0x20 0 | 1 0x3FF 0x7F 2 0x0 0x0 0 0 0 | -\n";

// Gives each test a directory of its own for the generator's input and output.
class Generator : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("mkdevices_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id could still hold an output file,
        // and run would then blame the refused input for it.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the generator on the text; true when it succeeded. A failed run
    // must leave no output behind.
    bool run(const std::string& text) {
        fs::path in = dir_ / "devices.txt", out = dir_ / "device_data.cpp";
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before the generator reads it.
        std::ofstream(in) << text;
        platform::SpawnResult r = platform::spawnWait(MKDEVICES, {MKDEVICES, in.string(), out.string()});
        // A generator that could not be started would also count as not succeeded, and the refusal
        // test would then pass without testing anything.
        EXPECT_TRUE(r.started);
        if (!r.succeeded()) {
            // run does not delete the output of an earlier call, so a test that has one file
            // accepted and then another refused could find the old output here.
            EXPECT_FALSE(fs::exists(out));
        }
        return r.succeeded();
    }

    fs::path dir_;
};

TEST_F(Generator, AcceptsAWellFormedFile) {
    EXPECT_TRUE(run(std::string("# comment\n") + kLayout + kRow1 + kRow2));
}

TEST_F(Generator, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::string base = kLayout;
    // The device rows change one detail of a good row. In the first case the index and code are
    // new and only the name collides, as q8x3001 against Q8X3001; in the third the index jumps
    // from 1 to 3; the missing field is the 0 after 0x20.
    const Case cases[] = {
        {"name twice ignoring case", base + kRow1 + "device q8x3001 CA 2 0x8002 = Q8X 16384 512 - 0 | 1 0x3FFF 0xFF 16 0xFF 0x7F 1 0 0 | -\n"},
        {"code twice", base + kRow1 + "device Q8X3002 CA 2 0x8001 = Q8X 16384 512 - 0 | 1 0x3FFF 0xFF 16 0xFF 0x7F 1 0 0 | -\n"},
        {"gap in the indexes", base + kRow1 + "device Q6X2002 CA 3 0x6002 = Q6X 1024 256 0x20 0 | 1 0x3FF 0x7F 2 0x0 0x0 0 0 0 | -\n"},
        {"code 0", base + "device Q6X2002 CA 1 0 = Q6X 1024 256 0x20 0 | 1 0x3FF 0x7F 2 0x0 0x0 0 0 0 | -\n"},
        {"missing field", base + "device Q6X2002 CA 1 0x6002 = Q6X 1024 256 0x20 | 1 0x3FF 0x7F 2 0x0 0x0 0 0 0 | -\n"},
        {"extended mode outside Q8X", base + "device Q6X2002 CA 1 0x6002 = Q6X 1024 256 0x20 1 | 1 0x3FF 0x7F 2 0x0 0x0 0 0 0 | -\n"},
        {"unknown layout", base + "device Q8X3001 CA 1 0x8001 = Q8X 16384 512 - 0 | 1 0x3FFF 0xFF 16 0xFF 0x7F 1 0 0 | M\n"},
        {"name too long", base + "device Q8X300123 CA 1 0x8001 = Q8X 16384 512 - 0 | 1 0x3FFF 0xFF 16 0xFF 0x7F 1 0 0 | -\n"},
        {"bad number", base + "device Q8X3001 CA 1 0x80G1 = Q8X 16384 512 - 0 | 1 0x3FFF 0xFF 16 0xFF 0x7F 1 0 0 | -\n"},
        {"overlapping masks",
         std::string("config L\n  byte +0 0xFF\n    setting A 0x03 \"a\"\n      value X 0 \"x\"\n"
                     "    setting B 0x02 \"b\"\n      value Y 0 \"y\"\nend\n") + kRow2},
        {"value bits outside the mask",
         std::string("config L\n  byte +0 0xFF\n    setting A 0x03 \"a\"\n      value X 0x04 \"x\"\nend\n") + kRow2},
        {"setting without values", std::string("config L\n  byte +0 0xFF\n    setting A 0x03 \"a\"\nend\n") + kRow2},
        {"layout not ended", std::string("config L\n  byte +0 0xFF\n") + kRow2},
        {"offset beyond 15", "config L\n  byte +16 0xFF\nend\n" + std::string(kRow2)},
        {"unterminated text", "config L\n  byte +0 0xFF\n    setting A 0x03 \"a\nend\n" + std::string(kRow2)},
        {"unknown statement", base + "devise Q6X2002\n"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the label tells
    // which one was accepted.
    for (const Case& c : cases) EXPECT_FALSE(run(c.text)) << c.what;
}

}  // namespace
