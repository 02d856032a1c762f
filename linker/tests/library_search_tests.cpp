// A link that imports most members of a large library, compared byte for
// byte with the executable and map that the linker wrote before its library
// search was rewritten: the members must come in the same order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "linker/tests/TestObjects.h"
#include "objfile/Archive.h"

using namespace linkertest;

namespace {

// FNV-1a, 64 bits: enough to tell two outputs apart.
uint64_t digest(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string hex(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

constexpr uint32_t FCN = DT_FCN << N_BTSHFT;

// Member m defines name(m) and refers to two others, so that the search
// keeps finding names smaller than the one it just resolved; every seventh
// member is never reached. The main object refers to a few members spread
// over the name order.
void writeInputs(const ScratchDir& dir, int members, std::string (*name)(int)) {
    uint16_t q8x = procTypeOf(INSTSET_Q8X);
    auto reached = [](int m) { return m % 7 != 3; };
    ObjectBuilder main(q8x);
    main.section(".code", STYP_TEXT, 4u);
    main.symbol("main", 0, 1, C_EXT, FCN);
    for (int m = members - 1; m >= 0; m -= 37)
        if (reached(m)) main.symbol(name(m), 0, N_UNDEF, C_EXT, FCN);
    main.write(dir.file("main.o"));

    Archive lib;
    lib.cName = dir.file("big.lib");
    for (int m = 0; m < members; ++m) {
        ObjectBuilder obj(q8x);
        int code = obj.section(m % 3 == 0 ? ".code" : "code_" + std::to_string(m), STYP_TEXT,
                               static_cast<uint32_t>(2 * (1 + m % 5)));
        obj.symbol(name(m), 0, static_cast<int16_t>(code), C_EXT, FCN);
        for (int k : {(m * 13 + 5) % members, (m * 29 + 11) % members})
            if (reached(k) && k != m) obj.symbol(name(k), 0, N_UNDEF, C_EXT, FCN);
        obj.coff().cName = "m" + std::to_string(m) + ".o";
        obj.coff().preWrite();
        lib.cCoffs.push_back(std::make_unique<Coff>(obj.coff()));
    }
    ASSERT_TRUE(lib.makeSymbols());
    ASSERT_TRUE(lib.write());
}

std::string shortName(int m) { return "f" + std::to_string(m); }

// Names that agree in far more than their first sixteen bytes.
std::string longName(int m) { return "a_function_whose_name_is_long_" + std::to_string(m); }

}  // namespace

TEST(LibrarySearch, LargeLibraryLinksToTheSameBytes) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    setenv("TZ", "UTC", 1);
    struct Case {
        std::string (*name)(int);
        std::size_t outSize;
        const char* outDigest;
        std::size_t mapSize;
        const char* mapDigest;
    };
    for (const Case& c : {Case{shortName, 22108u, "60cc54286a357ad3", 55697u, "2c99ad6a7e25a3b9"},
                          Case{longName, 30550u, "eaa9873d0fd5a3b6", 59529u, "59742fd77633b4e5"}}) {
        SCOPED_TRACE(c.name(1));
        ScratchDir dir;
        writeInputs(dir, 300, c.name);
        dir.write("a.lkr",
                  "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
                  "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
                  "LIBPATH .\nFILES main.o big.lib\n");
        RunResult r = runKavrin(dir.path(), {"a.lkr", "/m", "a.map"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string out = dir.read("a.out"), map = dir.read("a.map");
        EXPECT_EQ(out.size(), c.outSize);
        EXPECT_EQ(hex(digest(out)), c.outDigest);
        EXPECT_EQ(map.size(), c.mapSize);
        EXPECT_EQ(hex(digest(map)), c.mapDigest);
    }
}
