// Relocatable assemblies (/o): the object file read back record by record.
#include "assembly_fixture.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cstring>

#include "objfile/CoffRecords.h"
#include "objwriter.h"

namespace placing_test {
namespace {

struct Object {
    std::vector<uint8_t> data;
    filehdr header;
    opthdr optional;
    std::vector<scnhdr> sections;
    explicit Object(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
        if (data.size() < 38) return;
        header = filehdr::decode(data.data());
        optional = opthdr::decode(data.data() + 20);
        for (size_t i = 0; i < header.f_nscns && 38 + (i + 1) * 40 <= data.size(); ++i) {
            sections.push_back(scnhdr::decode(data.data() + 38 + i * 40));
        }
    }
    syment symbol(size_t index) const { return syment::decode(data.data() + header.f_symptr + index * 20); }
    const uint8_t* record(size_t index) const { return data.data() + header.f_symptr + index * 20; }
    std::string string(uint32_t offset) const {
        size_t at = header.f_symptr + header.f_nsyms * 20 + offset;
        return std::string(reinterpret_cast<const char*>(data.data() + at));
    }
    reloc relocation(const scnhdr& s, size_t i) const { return reloc::decode(data.data() + s.s_relptr + i * 12); }
};

std::string name8(const syment& s) { return std::string(s._n_name, strnlen(s._n_name, 8)); }

TEST_F(Assembly, ObjectFileHoldsSectionRelocationsSymbolsAndStrings) {
    write("o.asm",
          "\tEXTERN ext_fn\n\tGLOBAL start\n\tCODE\nstart\n\tCALL ext_fn\n\tGOTO start\n"
          "counter1 EQU 5\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ6X", "/o", "o.asm"}), 0);
    EXPECT_FALSE(exists("o.COD"));
    EXPECT_FALSE(exists("o.HEX"));
    Object o(bytes("o.O"));
    EXPECT_EQ(o.header.f_magic, 0x1240);
    EXPECT_EQ(o.header.f_nscns, 1);
    EXPECT_EQ(o.header.f_timdat, 1700000000u + 18000u);  // "TZ=UTC" does not parse: the default zone
    EXPECT_EQ(o.header.f_opthdr, 18);
    EXPECT_EQ(o.header.f_flags, 0x8000);  // the generic device names no particular device
    EXPECT_EQ(o.header.f_nsyms, 7u);
    EXPECT_EQ(o.optional.magic, 0x5678);
    EXPECT_EQ(o.optional.vstamp, 50200u);
    EXPECT_EQ(o.optional.rom_width_bits, 14u);
    EXPECT_EQ(o.optional.ram_width_bits, 8u);

    ASSERT_EQ(o.sections.size(), 1u);
    const scnhdr& code = o.sections[0];
    EXPECT_EQ(std::string(code.s_name, strnlen(code.s_name, 8)), ".code");
    EXPECT_EQ(code.s_size, 4u);
    EXPECT_EQ(code.s_flags, 0x20u);
    EXPECT_EQ(code.s_scnptr, 78u);
    EXPECT_EQ(code.s_nreloc, 2);
    EXPECT_EQ(code.s_nlnno, 2);
    EXPECT_EQ(std::vector<uint8_t>(o.data.begin() + 78, o.data.begin() + 82), (std::vector<uint8_t>{0x00, 0x20, 0x00, 0x28}));
    reloc call = o.relocation(code, 0), jump = o.relocation(code, 1);
    EXPECT_EQ(call.r_vaddr, 0u);
    EXPECT_EQ(call.r_type, RELOCT_CALL);
    EXPECT_EQ(jump.r_vaddr, 2u);
    EXPECT_EQ(jump.r_type, RELOCT_GOTO);
    coff_lineno line = coff_lineno::decode(o.data.data() + code.s_lnnoptr + 16);
    EXPECT_EQ(line.l_lnno, 6);
    EXPECT_EQ(line.l_paddr, 1u);

    // .file + aux, ext_fn, .code + aux, start, counter1 (constant: no record), .eof
    EXPECT_EQ(name8(o.symbol(0)), ".file");
    EXPECT_EQ(o.symbol(0).n_sclass, C_FILE);
    EXPECT_EQ(aux_file::decode(o.record(1)).x_offset, 4u);
    EXPECT_EQ(o.string(4), path("o.asm"));
    syment ext = o.symbol(2);
    EXPECT_EQ(name8(ext), "ext_fn");
    EXPECT_EQ(ext.n_sclass, C_EXT);
    EXPECT_EQ(ext.n_scnum, 0);
    EXPECT_EQ(call.r_symndx, 2u);
    EXPECT_EQ(o.symbol(3).n_sclass, C_SECTION);
    aux_scn aux = aux_scn::decode(o.record(4));
    EXPECT_EQ(aux.x_scnlen, 4u);
    EXPECT_EQ(aux.x_nreloc, 2);
    EXPECT_EQ(aux.x_nlinno, 2);
    syment start = o.symbol(5);
    EXPECT_EQ(name8(start), "start");
    EXPECT_EQ(start.n_sclass, C_EXT);  // declared GLOBAL before its definition
    EXPECT_EQ(start.n_scnum, 1);
    EXPECT_EQ(jump.r_symndx, 5u);
    EXPECT_EQ(name8(o.symbol(6)), ".eof");
}

// The objects link: the call to the other module's global and the jump to
// this module's own label are filled in by the linker, and the converters
// read the result back as the same instructions.
TEST_F(Assembly, ObjectsLinkAndConvert) {
    write("m1.asm", "\tEXTERN ext_fn\n\tGLOBAL start\n\tCODE\nstart\n\tCALL ext_fn\n\tGOTO start\n\tEND\n");
    write("m2.asm", "\tGLOBAL ext_fn\nlib\tCODE\next_fn\n\tRETURN\n\tEND\n");
    write("q6.lkr", "CODEPAGE NAME=page START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x7F\n");
    ASSERT_EQ(assemble({"/pQ6X", "/o", "m1.asm"}), 0);
    ASSERT_EQ(assemble({"/pQ6X", "/o", "m2.asm"}), 0);
    ASSERT_EQ(run("kavrin", {"q6.lkr", "m1.O", "m2.O", "/o", "m.out"}), 0);
    ASSERT_EQ(run("vintar", {"m.out"}), 0);
    // Words by word address: the code of m1 followed by that of m2,
    // wherever the linker put the two sections.
    std::map<uint32_t, uint16_t> words;
    for (const auto& [address, byte] : hexImage("m.hex")) words[address / 2] |= static_cast<uint16_t>(byte << (8 * (address & 1)));
    uint32_t start = 0;
    for (const auto& [address, word] : words) {
        if ((word & 0x3800) == 0x2000) start = address;  // the only CALL
    }
    ASSERT_EQ(words.count(start + 2), 1u);
    uint32_t extFn = words[start] & 0x7FF;
    EXPECT_EQ(words[start + 1], 0x2800 + start);  // GOTO start
    EXPECT_EQ(words[extFn], 0x0008);              // RETURN
    ASSERT_EQ(run("quorra", {"m.out"}), 0);
    std::string listing = read("m.lst");
    for (const char* line : {"CALL ext_fn", "GOTO start", "RETURN"}) {
        EXPECT_NE(listing.find(line), std::string::npos) << line;
    }
}

TEST_F(Assembly, LongNamesGoToTheStringTable) {
    write("n.asm", "\tCODE\ncounter\n\tNOP\ncounter1\n\tNOP\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ6X", "/o", "n.asm"}), 0);
    Object o(bytes("n.O"));
    EXPECT_EQ(name8(o.symbol(4)), "counter");
    syment longName = o.symbol(5);
    EXPECT_EQ(longName._n_offset(), 4u + path("n.asm").size() + 1);
    EXPECT_EQ(o.string(longName._n_offset()), "counter1");
}

TEST_F(Assembly, Q8xCallGetsASecondRelocationForItsSecondWord) {
    write("c.asm", "\tEXTERN far\n\tCODE\n\tCALL far\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ8X", "/y+", "/o", "c.asm"}), 0);
    Object o(bytes("c.O"));
    ASSERT_EQ(o.sections.size(), 1u);
    ASSERT_EQ(o.sections[0].s_nreloc, 2);
    EXPECT_EQ(o.relocation(o.sections[0], 0).r_type, RELOCT_CALL);
    EXPECT_EQ(o.relocation(o.sections[0], 1).r_type, RELOCT_CALL2);
    EXPECT_EQ(o.relocation(o.sections[0], 1).r_vaddr, 2u);
    // Generic device in extended mode: both flags and a real device's type.
    EXPECT_EQ(o.header.f_flags, 0xC000);
    EXPECT_NE(o.optional.proc_type, 0x8110u);
}

// MOVFX and the section-relative LFSR forms leave their operands to the
// linker: placeholder fields and the relocations that fill them.
TEST_F(Assembly, RegisterAndSectionOperandsBecomeRelocations) {
    write("x.asm",
          "\tEXTERN v\n\tCODE\n\tMOVFX v\n\tMOVFX v+3\n"
          "buf\tUDATA\n\tRES 4\n"
          "c2\tCODE\n\tSCNSTART_LFSR 1,buf\n\tSCNEND_LFSR 2,buf\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ8X", "/y+", "/o", "x.asm"}), 0) << read("x.ERR");
    Object o(bytes("x.O"));
    ASSERT_EQ(o.sections.size(), 3u);
    struct Reloc {
        uint32_t vaddr;
        const char* symbol;
        int16_t offset;
        uint16_t type;
    };
    struct Expected {
        std::vector<uint8_t> data;
        std::vector<Reloc> relocations;
    };
    const Expected expected[] = {
        {{0x00, 0xF0, 0x00, 0xF0}, {{0, "v", 0, RELOCT_FF1}, {2, "v", 3, RELOCT_FF1}}},
        {{}, {}},
        // The section's name stands for it as the external ".buf"; the
        // second word of each LFSR gets its own relocation.
        {{0x10, 0xEE, 0x00, 0xF0, 0x20, 0xEE, 0x00, 0xF0},
         {{0, ".buf", 0, RELOCT_LFSR1},
          {2, ".buf", 0, RELOCT_LFSR2},
          {4, ".buf", 0, RELOCT_SCNEND_LFSR1},
          {6, ".buf", 0, RELOCT_SCNEND_LFSR2}}},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const scnhdr& s = o.sections[i];
        const Expected& e = expected[i];
        if (!e.data.empty()) {
            ASSERT_EQ(s.s_size, e.data.size());
            EXPECT_EQ(std::vector<uint8_t>(o.data.begin() + s.s_scnptr, o.data.begin() + s.s_scnptr + s.s_size), e.data);
        }
        ASSERT_EQ(s.s_nreloc, e.relocations.size());
        for (size_t r = 0; r < e.relocations.size(); ++r) {
            reloc got = o.relocation(s, r);
            EXPECT_EQ(got.r_vaddr, e.relocations[r].vaddr) << r;
            EXPECT_EQ(name8(o.symbol(got.r_symndx)), e.relocations[r].symbol) << r;
            EXPECT_EQ(got.r_offset, e.relocations[r].offset) << r;
            EXPECT_EQ(got.r_type, e.relocations[r].type) << r;
        }
    }
    syment section = o.symbol(o.relocation(o.sections[2], 0).r_symndx);
    EXPECT_EQ(section.n_sclass, C_EXT);
    EXPECT_EQ(section.n_scnum, 0);
}

TEST_F(Assembly, FailedObjectAssemblyLeavesNoObjectFile) {
    const char* sources[] = {
        "\tCODE\n\tGOTO nowhere\n\tEND\n",
        // An addend the 16-bit relocation offset cannot hold is refused, not cut.
        "\tEXTERN far\n\tCODE\n\tMOVLW far+0x10000\n\tEND\n",
        "\tCODE\n\tNOP\n\tCODE\n\tNOP\n\tUDATA\n\tNOP\n\tEND\n",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        write("f.asm", source);
        EXPECT_EQ(assemble({"/pQ6X", "/o", "f.asm"}), 1);
        EXPECT_FALSE(exists("f.O"));
    }
    EXPECT_NE(read("f.ERR").find("Error[152]"), std::string::npos);
    write("f.asm", "\tEXTERN far\n\tCODE\n\tMOVLW far+0x10000\n\tEND\n");
    assemble({"/pQ6X", "/o", "f.asm"});
    EXPECT_NE(read("f.ERR").find("Error[126]"), std::string::npos);
}

// The object stores its counts in 16 bits: a section header its relocations
// and line records (unsigned), a symbol the number of its section (signed).
// The last count that fits assembles (and links, but for the sections: the
// linker's own table makes one more); one more refuses the object with an
// error in the error file, never a wrapped count.
TEST_F(Assembly, CountsPastTheirFieldsRefuseTheObject) {
    auto repeated = [](const std::string& line, size_t n) {
        std::string source = line.find(" v") != std::string::npos ? "\tEXTERN v\n\tCODE\n" : "\tCODE\n";
        for (size_t k = 0; k < n; ++k) source += line;
        return source + "\tEND\n";
    };
    // One code section of a word for each name, the last one jumping to a
    // label that the linker has to place.
    auto sections = [](size_t n) {
        std::string source = "\tGLOBAL last\n";
        for (size_t k = 1; k < n; ++k) source += "s" + std::to_string(k) + " CODE\n\tNOP\n";
        return source + "s_last CODE\nlast\n\tBRA last\n\tEND\n";
    };
    struct Case {
        std::string source;
        const char* refusal;  // nullptr: the object is written
        uint16_t lines;       // of the first section, when written
        int16_t lastSection;
    };
    const Case cases[] = {
        {repeated("\tNOP\n", 65535), nullptr, 65535, 1},
        {repeated("\tNOP\n", 65536), "Section \".code\" has more than 65535 line-number entries.", 0, 0},
        // Two words and two relocations each.
        {repeated("\tCALL v\n", 32768), "Section \".code\" has more than 65535 relocation entries.", 0, 0},
        {sections(32767), nullptr, 1, 32767},
        {sections(32768), "Object file has more than 32767 sections.", 0, 0},
    };
    write("q8.lkr", "CODEPAGE NAME=page START=0x0 END=0x1FFFF\nDATABANK NAME=gpr0 START=0x60 END=0x7F\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal != nullptr ? c.refusal : c.source.substr(0, 40));
        write("big.asm", c.source);
        int status = assemble({"/pQ8X", "/o", "big.asm"});
        EXPECT_FALSE(exists("big.COD"));
        if (c.refusal == nullptr) {
            ASSERT_EQ(status, 0);
            EXPECT_EQ(read("big.ERR"), "");
            Object o(bytes("big.O"));
            ASSERT_FALSE(o.sections.empty());
            EXPECT_EQ(o.sections[0].s_nlnno, c.lines);
            int16_t last = 0;
            for (size_t i = 0; i < o.header.f_nsyms; i += 1 + o.symbol(i).n_numaux) {
                last = std::max(last, o.symbol(i).n_scnum);
            }
            EXPECT_EQ(last, c.lastSection);
            // The linker adds its table of initialised data: with an object of
            // 32,767 sections the executable would hold one more than it can.
            EXPECT_EQ(run("kavrin", {"q8.lkr", "big.O", "/o", "big.out"}), c.lastSection < 32767 ? 0 : 1);
            fs::remove(dir_ / "big.O");
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_FALSE(exists("big.O"));
            std::string errors = read("big.ERR");
            EXPECT_EQ(errors.rfind("Error[101]", 0), 0u) << errors;
            EXPECT_NE(errors.find(std::string("ERROR: (") + c.refusal + ")\n"), std::string::npos) << errors;
        }
    }
}

// An object-mode run keeps its debug file in a temporary that it removes:
// the file never has its own name, not even for the moment before it would
// be deleted again, so a run ended at any point leaves no debug file. The
// object of a failed run likewise never gets its name. The directory is
// watched for the whole run; the events wait in the queue until read.
TEST_F(Assembly, ObjectModeGivesNoDebugFileItsName) {
    struct Case {
        const char* source;
        int status;
    };
    const Case cases[] = {
        {"\tCODE\n\tNOP\n\tEND\n", 0},
        {"\tCODE\n\tGOTO nowhere\n\tEND\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write("t.asm", c.source);
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        EXPECT_EQ(assemble({"/pQ6X", "/o", "t.asm"}), c.status);
        std::vector<std::string> named;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) named.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
        EXPECT_EQ(std::count(named.begin(), named.end(), "t.COD"), 0);
        EXPECT_EQ(std::count(named.begin(), named.end(), "t.O"), c.status == 0 ? 1 : 0);
        EXPECT_EQ(std::count(named.begin(), named.end(), "t.ERR"), 1);  // the watch saw the run
        EXPECT_FALSE(exists("t.COD"));
        fs::remove(dir_ / "t.O");
    }
}

TEST_F(Assembly, InitialisedDataTakesOneAddressPerByte) {
    write("i.asm", "\tIDATA\ntable\tDB 1,2,3\nnext\tDW 0x1234\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ8X", "/o", "i.asm"}), 0);
    Object o(bytes("i.O"));
    ASSERT_EQ(o.sections.size(), 1u);
    EXPECT_EQ(o.sections[0].s_flags, 0x40u);
    EXPECT_EQ(o.sections[0].s_size, 5u);
    const uint8_t* data = o.data.data() + o.sections[0].s_scnptr;
    EXPECT_EQ(std::vector<uint8_t>(data, data + 5), (std::vector<uint8_t>{1, 2, 3, 0x34, 0x12}));
    EXPECT_EQ(o.symbol(5).n_value, 3u);  // next: after the three bytes
    EXPECT_EQ(o.symbol(5).n_sclass, C_STAT);
}

TEST_F(Assembly, OverlaySectionsMayReopenOthersMayNot) {
    write("v.asm", "v UDATA_OVR 0x20\n\tRES 2\n\tCODE\n\tNOP\nv UDATA_OVR 0x20\n\tRES 4\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ6X", "/o", "v.asm"}), 0);
    Object o(bytes("v.O"));
    ASSERT_EQ(o.sections.size(), 2u);
    EXPECT_EQ(o.sections[0].s_size, 4u);
    EXPECT_EQ(o.sections[0].s_scnptr, 0u);  // uninitialised data has no contents
    write("r.asm", "\tCODE\n\tNOP\n\tUDATA\n\tRES 1\n\tCODE\n\tNOP\n\tEND\n");
    EXPECT_EQ(assemble({"/pQ6X", "/o", "r.asm"}), 1);
    EXPECT_NE(read("r.ERR").find("Error[154]"), std::string::npos);
}

std::string sectionName(const Object& o, const scnhdr& s) {
    if (s.s_name[0] != 0) return std::string(s.s_name, strnlen(s.s_name, 8));
    uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) offset |= static_cast<uint32_t>(static_cast<uint8_t>(s.s_name[4 + i])) << (8 * i);
    return o.string(offset);
}

// A configuration directive between two instructions of a code section puts
// its bytes in a section of their own; the code around it stays one
// contiguous section, and the sections after it keep their places.
TEST_F(Assembly, CodeAroundConfigurationStaysInItsSection) {
    struct Expected {
        const char* name;
        uint32_t address;
        uint32_t flags;
        std::vector<uint8_t> data;
        uint16_t lines;
    };
    struct Case {
        const char* device;
        const char* configuration;
        std::vector<Expected> config;  // the sections between the code and ".udata"
        uint32_t after;                // value of the label after the directive
    };
    const Case cases[] = {
        {"Q8X5107", "\tCONFIG OSC=HS, WDT=ON\n",
         {{".config_300001_K.O", 0x300001, 0x1100, {0xE2}, 1}, {".config_300003_K.O", 0x300003, 0x1100, {0x0F}, 1}}, 2},
        // The pair's word is placed by its second directive; both directives
        // go into one ".config" section.
        {"Q8X5107", "\t__CONFIG 0x300001, 0x22\n\t__CONFIG 0x300000, 0x11\n\t__CONFIG 0x300003, 0x33\n",
         {{".config", 0x300000, 0x1020, {0x11, 0x22, 0xFF, 0x33}, 2}}, 2},
        {"Q8X5107", "\t__IDLOCS 0x200000, 0x44\n",
         {{".idlocs", 0x200000, 0x1020, {0x44, 0xFF}, 1}}, 2},
        {"Q6X", "\t__CONFIG 0x3FF1\n", {{".config", 0x2007, 0x1020, {0xF1, 0x3F}, 1}}, 1},
        // A device with two configuration words names the word's section.
        {"Q6X7121", "\t__CONFIG 0x2008, 0x3FFF\n\t__CONFIG 0x2007, 0x3FF1\n",
         {{".config2", 0x2008, 0x1020, {0xFF, 0x3F}, 1}, {".config1", 0x2007, 0x1020, {0xF1, 0x3F}, 1}}, 1},
        {"Q6X", "\t__IDLOCS 0x1234\n", {{".idlocs", 0x2000, 0x1020, {1, 0, 2, 0, 3, 0, 4, 0}, 4}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        write("k.asm", std::string("\tEXTERN far\n\tCODE\n\tNOP\n") + c.configuration +
                           "after\n\tCALL far\n\tUDATA\nbuffer\tRES 2\n\tEND\n");
        ASSERT_EQ(assemble({std::string("/p") + c.device, "/o", "k.asm"}), 0) << read("k.ERR");
        Object o(bytes("k.O"));
        bool q8x = c.device[1] == '8';
        ASSERT_EQ(o.sections.size(), c.config.size() + 2);

        const scnhdr& code = o.sections[0];
        EXPECT_EQ(sectionName(o, code), ".code");
        std::vector<uint8_t> codeBytes = q8x ? std::vector<uint8_t>{0, 0, 0x00, 0xEC, 0x00, 0xF0}
                                             : std::vector<uint8_t>{0, 0, 0x00, 0x20};
        ASSERT_EQ(code.s_size, codeBytes.size());
        EXPECT_EQ(std::vector<uint8_t>(o.data.begin() + code.s_scnptr, o.data.begin() + code.s_scnptr + code.s_size),
                  codeBytes);
        // The call's relocation and line number refer to the resumed code.
        ASSERT_EQ(code.s_nreloc, q8x ? 2 : 1);
        EXPECT_EQ(o.relocation(code, 0).r_vaddr, 2u);
        EXPECT_EQ(o.relocation(code, 0).r_type, RELOCT_CALL);
        ASSERT_EQ(code.s_nlnno, q8x ? 3 : 2);  // one per program word
        coff_lineno call = coff_lineno::decode(o.data.data() + code.s_lnnoptr + 16);
        EXPECT_EQ(call.l_lnno, 3 + std::count(c.configuration, c.configuration + strlen(c.configuration), '\n') + 2);
        EXPECT_EQ(call.l_paddr, c.after);

        uint32_t next = code.s_scnptr + code.s_size;
        for (size_t i = 0; i < c.config.size(); ++i) {
            const Expected& e = c.config[i];
            const scnhdr& s = o.sections[1 + i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(sectionName(o, s), e.name);
            EXPECT_EQ(s.s_paddr, e.address);
            EXPECT_EQ(s.s_flags, e.flags);
            EXPECT_EQ(s.s_nreloc, 0);
            EXPECT_EQ(s.s_nlnno, e.lines);
            ASSERT_EQ(s.s_size, e.data.size());
            EXPECT_EQ(s.s_scnptr, next);  // contents follow each other in section order
            EXPECT_EQ(std::vector<uint8_t>(o.data.begin() + s.s_scnptr, o.data.begin() + s.s_scnptr + s.s_size), e.data);
            next += s.s_size;
        }
        const scnhdr& udata = o.sections.back();
        EXPECT_EQ(sectionName(o, udata), ".udata");
        EXPECT_EQ(udata.s_size, 2u);

        // Labels: the one after the directive in the code section, the one
        // after ".udata" in that section.
        int16_t udataNumber = static_cast<int16_t>(o.sections.size());
        bool sawAfter = false, sawBuffer = false;
        for (size_t i = 0; i < o.header.f_nsyms; i += 1 + o.symbol(i).n_numaux) {
            syment s = o.symbol(i);
            if (name8(s) == "after") {
                sawAfter = true;
                EXPECT_EQ(s.n_scnum, 1);
                EXPECT_EQ(s.n_value, c.after);
            }
            if (name8(s) == "buffer") {
                sawBuffer = true;
                EXPECT_EQ(s.n_scnum, udataNumber);
                EXPECT_EQ(s.n_value, 0u);
            }
        }
        EXPECT_TRUE(sawAfter);
        EXPECT_TRUE(sawBuffer);
    }
}

// The configuration words of an object file form one run of directives.
TEST_F(Assembly, ConfigurationDirectivesStayTogether) {
    struct Case {
        const char* device;
        const char* source;
        const char* report;
    };
    const Case cases[] = {
        {"Q6X7121", "\tCODE\n\t__CONFIG 0x2008, 0x3FFF\n\tNOP\n\t__CONFIG 0x2007, 0x3FF1\n", "Error[163]"},
        {"Q6X", "\tCODE\n\t__IDLOCS 0x1234\n\tNOP\n\t__IDLOCS 0x1234\n", "Error[164]"},
        {"Q6X7121", "\tCODE\n\t__CONFIG 0x2009, 0x3FFF\n", "not a valid config register address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write("t.asm", std::string(c.source) + "\tEND\n");
        EXPECT_EQ(assemble({std::string("/p") + c.device, "/o", "t.asm"}), 1);
        EXPECT_NE(read("t.ERR").find(c.report), std::string::npos) << read("t.ERR");
        EXPECT_FALSE(exists("t.O"));
    }
}

// Without a section before it, the code after a configuration directive is
// in no section either: it is refused, not slipped into the configuration
// section.
TEST_F(Assembly, CodeAfterConfigurationOutsideAnySectionIsRefused) {
    const char* sources[] = {"\t__CONFIG 0x3FF1\n\tNOP\n\tEND\n", "\t__IDLOCS 0x1234\n\tNOP\n\tEND\n"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        write("n.asm", source);
        EXPECT_EQ(assemble({"/pQ6X", "/o", "n.asm"}), 1);
        EXPECT_NE(read("n.ERR").find("Error[152]"), std::string::npos);
        EXPECT_FALSE(exists("n.O"));
    }
}

TEST(ObjectTimeStamp, ZoneCorrectionFromTheTzEntry) {
    struct Case {
        const char* entry;
        bool parses;
        int32_t correction;
    };
    const Case cases[] = {
        {"TZ=EST05EDT", true, 14400}, {"TZ=EST5", true, 21600},   {"TZ=EST05", true, 21600},
        {"TZ=EST5EDT", false, 0},     {"TZ=EST-5", true, -14400}, {"TZ=UTC", false, 0},
        {"TZ=E1T5", false, 0},        {"TZ=EST05ED", false, 0},   {"TZ=EST+05", true, 21600},
    };
    for (const Case& c : cases) {
        int32_t correction = 0;
        EXPECT_EQ(harlune::objw::ParseTimeZone(c.entry, correction), c.parses) << c.entry;
        if (c.parses) {
            EXPECT_EQ(correction, c.correction) << c.entry;
        }
    }
}

}  // namespace
}  // namespace placing_test
