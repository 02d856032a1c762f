// Overlaid activation records: the call graph built from the objects' call
// lists, the implicit calls of interrupt functions, the refusals that end the
// link, and the packing of the records into the data banks.
#include <gtest/gtest.h>

#include <sstream>

#include "linker/Linker.h"
#include "linker/tests/TestObjects.h"
#include "objfile/Version.h"

using namespace linker;
using namespace linkertest;

namespace {

constexpr uint32_t FCN = DT_FCN << N_BTSHFT;

// One function of a test object: the size of its activation record (0: it
// has none), the functions it calls by name (defined in the same object, or
// external references), its interrupt kind, and a call through a pointer.
struct Fn {
    std::string name;
    uint32_t frame = 0;
    std::vector<std::string> calls = {};
    uint32_t interrupt = 0;
    bool pointerCall = false;
    bool isStatic = false;
};

// A Q8X object with one code word per function and an activation-record
// section "a_<name>" per function that has a frame.
ObjectBuilder overlayObject(const std::vector<Fn>& fns) {
    ObjectBuilder obj(procTypeOf(INSTSET_Q8X));
    int code = obj.section(".code", STYP_TEXT, static_cast<uint32_t>(2 * fns.size()));
    std::map<std::string, int> frames;
    for (const Fn& f : fns)
        if (f.frame) frames[f.name] = obj.section("a_" + f.name, STYP_ACTREC, f.frame);

    // Symbol indexes: the functions with their auxiliary slots, then one
    // external reference per callee defined elsewhere.
    std::map<std::string, uint32_t> index;
    uint32_t next = 0;
    for (const Fn& f : fns) {
        index[f.name] = next;
        next += 2 + static_cast<uint32_t>(f.calls.size()) + (f.interrupt ? 1 : 0) +
                (f.pointerCall ? 1 : 0);
    }
    std::vector<std::string> externals;
    for (const Fn& f : fns)
        for (const std::string& callee : f.calls)
            if (!index.count(callee)) {
                index[callee] = next++;
                externals.push_back(callee);
            }

    for (std::size_t k = 0; k < fns.size(); ++k) {
        const Fn& f = fns[k];
        std::size_t at = obj.symbol(f.name, static_cast<uint32_t>(2 * k),
                                    static_cast<int16_t>(code), f.isStatic ? C_STAT : C_EXT, FCN);
        Coff& coff = obj.coff();
        std::vector<aux_fcn_calls> entries;
        for (const std::string& callee : f.calls) entries.push_back({index.at(callee), 0, {}});
        if (f.interrupt) entries.push_back({0, f.interrupt, {}});
        if (f.pointerCall) entries.push_back({aux_fcn_calls::CALL_THROUGH_POINTER, 0, {}});
        coff.cSymbolTbl[at].n_numaux = static_cast<uint8_t>(1 + entries.size());
        aux_fcn fcn;
        fcn.x_actscnum = static_cast<int16_t>(f.frame ? frames.at(f.name) : 0);
        coff.cSymbolTbl.push_back(fromAux(fcn));
        coff.cSymbolKind.push_back(AUX_FCN);
        for (const aux_fcn_calls& e : entries) {
            coff.cSymbolTbl.push_back(fromAux(e));
            coff.cSymbolKind.push_back(AUX_FCN_CALLS);
        }
    }
    for (const std::string& name : externals) obj.symbol(name, 0, N_UNDEF, C_EXT, FCN);
    return obj;
}

std::string banner() { return Version::linker() + "\n" + Version::notice() + "\n"; }

std::string failure(const std::string& message) {
    return banner() + "Error - " + message + "\nErrors    : 1\n\n";
}

const std::string recursion =
    "Recursion not supported for functions with locals of \"overlay\" storage class: ";

// Links the objects with kavrin; one data bank of 0x100 bytes.
RunResult link(const ScratchDir& dir, const std::vector<std::vector<Fn>>& objects,
               const std::string& extra = "", const std::vector<std::string>& args = {}) {
    std::string files;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        std::string name = "o" + std::to_string(i) + ".o";
        overlayObject(objects[i]).write(dir.file(name));
        files += " " + name;
    }
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
              "DATABANK NAME=gpr START=0x100 END=0x1FF\n" +
                  extra + "FILES" + files + "\n");
    std::vector<std::string> argv = {"a.lkr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runKavrin(dir.path(), argv);
}

}  // namespace

TEST(CallGraph, RefusedLinks) {
    struct Case {
        const char* what;
        std::vector<std::vector<Fn>> objects;
        std::string message;
    } cases[] = {
        {"interrupt re-enters a function main calls",
         {{{"main", 0, {"f"}}, {"f", 4}, {"isr", 0, {"f"}, 1}}},
         recursion + "f"},
        {"low-priority interrupt re-enters a function main calls",
         {{{"main", 0, {"f"}}, {"f", 4}, {"isr", 0, {"f"}, 2}}},
         recursion + "f"},
        {"reachable from a high- and a low-priority interrupt",
         {{{"main"}, {"f", 4}, {"high", 0, {"f"}, 1}, {"low", 0, {"f"}, 2}}},
         recursion + "f"},
        {"interrupt function with a frame called by main",
         {{{"main", 0, {"isr"}}, {"isr", 4, {}, 1}}},
         recursion + "isr"},
        {"direct recursion", {{{"main", 0, {"f"}}, {"f", 4, {"f"}}}}, recursion + "f"},
        {"recursion through another object",
         {{{"main", 2, {"f"}}, {"f", 0, {"g"}}}, {{"g", 0, {"main"}}}},
         recursion + "main"},
        {"frames but no main", {{{"start", 0, {"f"}}, {"f", 4}}}, "unable to resolve symbol 'main'"},
        {"main missing before a pointer call",
         {{{"start", 0, {}, 0, true}, {"f", 4}}},
         "unable to resolve symbol 'main'"},
        {"call through a pointer",
         {{{"main", 0, {"f"}}, {"f", 4}, {"g", 0, {}, 0, true}}},
         "higher order function calls not supported yet in the presence of the overlay "
         "storage class"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = link(dir, c.objects, "", {"/m", "a.map"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, failure(c.message)) << c.what;
        // The analysis ends the program before placement: no map of any kind.
        EXPECT_FALSE(dir.exists("a.map")) << c.what;
        EXPECT_FALSE(dir.exists("a.out")) << c.what;
    }
}

TEST(CallGraph, AcceptedLinks) {
    struct Case {
        const char* what;
        std::vector<std::vector<Fn>> objects;
    } cases[] = {
        {"no frames: recursion, pointer calls and no main",
         {{{"start", 0, {"start"}, 0, true}}}},
        {"recursion among functions without frames",
         {{{"main", 0, {"f"}}, {"f", 0, {"g"}}, {"g", 0, {"f", "h"}}, {"h", 4}}}},
        {"reachable only from two high-priority interrupts",
         {{{"main"}, {"f", 4}, {"i1", 0, {"f"}, 1}, {"i2", 0, {"f"}, 1}}}},
        {"reachable only from two low-priority interrupts",
         {{{"main"}, {"f", 4}, {"i1", 0, {"f"}, 2}, {"i2", 0, {"f"}, 2}}}},
        // Functions are nodes by symbol: a's static work and b's static work
        // are two functions, so no cycle runs through the name.
        {"static functions of one name in two objects",
         {{{"main", 0, {"work"}}, {"work", 4, {"other"}, 0, false, true}},
          {{"other", 0, {"work"}}, {"work", 4, {}, 0, false, true}}}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = link(dir, c.objects);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    }
}

TEST(CallGraph, CallListEntryThatIsNoSymbolIsRefused) {
    for (uint32_t bad : {1u, 1000u}) {
        ScratchDir dir;
        ObjectBuilder obj = overlayObject({{"main", 0, {"f"}}, {"f", 4}});
        // main's call entry at slot 2: slot 1 is main's own auxiliary entry.
        obj.coff().cSymbolTbl[2] = fromAux(aux_fcn_calls{bad, 0, {}});
        obj.write(dir.file("o0.o"));
        dir.write("a.lkr",
                  "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
                  "DATABANK NAME=gpr START=0x100 END=0x1FF\nFILES o0.o\n");
        RunResult r = runKavrin(dir.path(), {"a.lkr"});
        EXPECT_EQ(r.status, 1) << bad;
        if (bad == 1)
            EXPECT_EQ(r.out, failure("file './o0.o', function 'main': its call list names "
                                     "symbol index 1, which is not a symbol of the file."));
        else  // the object reader refuses an index past the table first
            EXPECT_NE(r.out.find("has an invalid index."), std::string::npos) << r.out;
    }
}

TEST(ActivationRecords, SectionsThatCannotBePlacedSoundly) {
    ScratchDir dir;
    RunResult named = link(dir, {{{"main", 0, {"f"}}, {"f", 4}}},
                           "SECTION NAME=a_f RAM=gpr\n");
    EXPECT_EQ(named.out, failure("activation record section 'a_f' can not be assigned memory "
                                 "in the linker command file."));
    EXPECT_EQ(named.status, 1);

    ObjectBuilder obj = overlayObject({{"main"}});
    obj.section("orphan", STYP_ACTREC, 4u);
    obj.write(dir.file("o0.o"));
    RunResult orphan = runKavrin(dir.path(), {"a.lkr"});
    EXPECT_EQ(orphan.out, failure("activation record section 'orphan' has no function that "
                                  "owns it."));

    // A function that names a code section as its record.
    ObjectBuilder code = overlayObject({{"main"}, {"f"}});
    code.coff().setAux(3, [] {
        aux_fcn fcn;
        fcn.x_actscnum = 1;
        return fcn;
    }());
    code.write(dir.file("o0.o"));
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
              "DATABANK NAME=gpr START=0x100 END=0x1FF\nFILES o0.o\n");
    RunResult wrong = runKavrin(dir.path(), {"a.lkr"});
    EXPECT_EQ(wrong.out, failure("section '.code' is named as the activation record of a "
                                 "function but is no activation record section."));
}

// Siblings share bytes; callers and callees do not. Seen in the full map of a
// real link.
TEST(ActivationRecords, SiblingsOverlapInTheMap) {
    ScratchDir dir;
    RunResult r = link(dir, {{{"main", 0, {"f", "g"}}, {"f", 6}, {"g", 4, {"h"}}, {"h", 2}}}, "",
                       {"/q", "/m", "a.map"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string map = dir.read("a.map");
    auto row = [](const std::string& name, const std::string& address,
                  const std::string& size) {
        std::string padded = std::string(25 - name.size(), ' ') + name;
        return padded + "     actrec " + std::string(10 - address.size(), ' ') + address +
               "       data " + std::string(10 - size.size(), ' ') + size + "\n";
    };
    // g and f start together; h, which g calls, lies behind g.
    EXPECT_NE(map.find(row("a_f", "0x000100", "0x000006")), std::string::npos) << map;
    EXPECT_NE(map.find(row("a_g", "0x000100", "0x000004")), std::string::npos) << map;
    EXPECT_NE(map.find(row("a_h", "0x000104", "0x000002")), std::string::npos) << map;

    // An interrupt that calls h makes it interfere with everything main reaches.
    RunResult isr = link(dir, {{{"main", 0, {"f", "g"}}, {"f", 6}, {"g", 4}, {"isr", 0, {"h"}, 1},
                                {"h", 2}}},
                         "", {"/q", "/m", "a.map"});
    ASSERT_EQ(isr.status, 0) << isr.out;
    map = dir.read("a.map");
    EXPECT_NE(map.find(row("a_h", "0x000106", "0x000002")), std::string::npos) << map;
}

namespace {

// In-process link up to placement, with the analysis the run makes.
struct Packing {
    Linker l;
    std::string msg;

    bool run(const std::vector<std::vector<Fn>>& objects) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            ObjectBuilder obj = overlayObject(objects[i]);
            obj.coff().cName = "o" + std::to_string(i) + ".o";
            l.cCoff.push_back(std::make_unique<Coff>(obj.coff()));
        }
        if (!l.verifyProcessor(msg) || !l.verifyConfigurationSettings(msg) ||
            !l.buildSectionAttribs(msg) || !l.verifySectionDesc(msg))
            return false;
        l.mergeStringTbls();
        if (!l.buildExtSymDef(msg) || !l.buildExtRefDef(msg)) return false;
        if (l.actRecScnExists()) {
            l.buildCallGraph();
            l.buildInterferenceGraph();
            l.buildScnActivationRecordMap();
        }
        return l.mapSections(msg);
    }
    void bank(const std::string& name, uint32_t start, uint32_t end, bool isProtected = false) {
        l.cDataBanks.emplace_back(name, start, end, ram, isProtected, false, "");
    }
    uint32_t start(const std::string& section) {
        auto it = l.cScnMem.find(section);
        if (it == l.cScnMem.end()) {
            ADD_FAILURE() << section << " not placed";
            return 0;
        }
        return it->second->getAllocatedStart(section);
    }
    std::string region(const std::string& section) {
        auto it = l.cScnMem.find(section);
        return it == l.cScnMem.end() ? "" : it->second->getName();
    }
};

}  // namespace

TEST(ActivationRecords, Packing) {
    {
        // Siblings all start at offset 0 of one block as long as the largest.
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("gpr", 0x100, 0x1FF);
        ASSERT_TRUE(p.run({{{"main", 0, {"f", "g", "h"}}, {"f", 8}, {"g", 6}, {"h", 4}}}))
            << p.msg;
        EXPECT_EQ(p.start("a_f"), 0x100u);
        EXPECT_EQ(p.start("a_g"), 0x100u);
        EXPECT_EQ(p.start("a_h"), 0x100u);
        EXPECT_EQ(p.l.cDataBanks[0].largestHole(), 0x100u - 8);
    }
    {
        // A caller's record and its callee's follow each other.
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("gpr", 0x100, 0x10D);
        ASSERT_TRUE(p.run({{{"main", 10, {"f"}}, {"f", 4}}})) << p.msg;
        EXPECT_EQ(p.start("a_main"), 0x100u);
        EXPECT_EQ(p.start("a_f"), 0x10Au);
        // The partial map shows each record at its own address.
        std::ostringstream shown;
        p.l.cDataBanks[0].display(shown, false);
        EXPECT_NE(shown.str().find("a_f   0x00010a"), std::string::npos) << shown.str();
        EXPECT_NE(shown.str().find("a_main   0x000100"), std::string::npos) << shown.str();
    }
    {
        // A record that does not fit behind the one it collides with goes
        // to a later block in the largest hole then left.
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("small", 0x100, 0x109);
        p.bank("large", 0x200, 0x20B);
        ASSERT_TRUE(p.run({{{"main", 8, {"f"}}, {"f", 6}}})) << p.msg;
        EXPECT_EQ(p.region("a_main"), "large");
        EXPECT_EQ(p.start("a_main"), 0x200u);
        EXPECT_EQ(p.region("a_f"), "small");
        EXPECT_EQ(p.start("a_f"), 0x100u);
    }
    {
        // Equal sizes: the greater name is placed first, at offset 0; a
        // function that collides with several ends behind the last of them.
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("gpr", 0x100, 0x1FF);
        ASSERT_TRUE(p.run({{{"main", 0, {"a", "b"}}, {"a", 4, {"c"}}, {"b", 4, {"c"}},
                            {"c", 2}}}))
            << p.msg;
        EXPECT_EQ(p.start("a_b"), 0x100u);
        EXPECT_EQ(p.start("a_a"), 0x100u);
        EXPECT_EQ(p.start("a_c"), 0x104u);
    }
    {
        // Interfering records of equal size.
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("gpr", 0x100, 0x1FF);
        ASSERT_TRUE(p.run({{{"main", 0, {"a"}}, {"a", 4, {"b"}}, {"b", 4}}})) << p.msg;
        EXPECT_EQ(p.start("a_b"), 0x100u);
        EXPECT_EQ(p.start("a_a"), 0x104u);
    }
    {
        // Protected banks and banks without room are never used; a record
        // that fits nowhere fails the link with its size.
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("locked", 0x100, 0x1FF, true);
        p.bank("gpr", 0x200, 0x22F);
        ASSERT_TRUE(p.run({{{"main", 0, {"f"}}, {"f", 0x30}}})) << p.msg;
        EXPECT_EQ(p.region("a_f"), "gpr");
    }
    {
        Packing p;
        p.l.cCodePage.emplace_back("page", 0, 0x7FFF, rom, false, false, "");
        p.bank("locked", 0x100, 0x1FF, true);
        p.bank("gpr", 0x200, 0x22E);
        EXPECT_FALSE(p.run({{{"main", 0, {"f", "g"}}, {"f", 0x30}, {"g", 2}}}));
        EXPECT_EQ(p.msg, "section 'a_f' can not fit the section. Section 'a_f' length=0x00000030");
    }
}
