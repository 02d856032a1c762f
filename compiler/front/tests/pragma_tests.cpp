// The pragma lines: records handed to the parser, their diagnostics,
// interrupt records, configuration settings and configuration sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/front/containers.h"
#include "compiler/front/phases.h"
#include "compiler/front/pragma.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/tests/front_test_util.h"
#include "compiler/front/trnlayer.h"

namespace {

// What one run leaves behind. The records copy the payload words only; a word that is a string
// stays a pointer, so what it points to must outlive run().
struct PragmaRun {
    int errors = 0;
    std::string output;
    std::vector<std::vector<intptr_t>> records;  // H_PRAGMA payloads in source order
};

// Visits a node, then its left side by recursion, then its right side by the loop. Lists keep
// earlier items on the left, so this order is the source order.
void collect(const pcodehl* n, std::vector<std::vector<intptr_t>>& out) {
    for (; n != nullptr; n = n->right) {
        if (n->opcode == H_PRAGMA) out.emplace_back(hl_pragma_record(n), hl_pragma_record(n) + YYVALUE_WORDS);
        collect(n->left, out);
    }
}

// Parses and translates with a device selected (or none for generic).
PragmaRun run(const std::string& text, const char* device = "Q8X3101") {
    fronttest::SourceFile source(text);
    PragmaRun out;
    symtbl_reset();
    // The object name becomes part of the section names made for configuration bytes, such as
    // .config_300001_main.o.
    sym_object_file_name = "main.o";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fronttest::start_scanning(source);
    error_level = 3;
    // The device has to be chosen before yyparse, because configuration lines are checked against
    // it as they are read; with none selected they end in error 1227.
    generic_processor_flag = device == nullptr;
    if (device != nullptr) {
        DvsProc proc = 0;
        convertDvsProcName(device, &proc);
        processor = proc;
        SetProcessor(proc);
    }
    pragma_config_initialize();
    try {
        if (yyparse() == 0) {
            // Records are collected even when errors were posted, but translation and the
            // configuration sections each need an error count of zero. A test of those later
            // results should therefore check errors first.
            collect(hl_get_ast(), out.records);
            if (get_error_count() == 0) {
                trnTranslateAST(hl_get_ast());
                if (get_error_count() == 0) pragma_config_generate_info();
            }
        }
    } catch (const compile_abort&) {
    }
    // An abort lands here too, so its errors are still counted and both captures are closed before
    // the next run opens its own.
    out.errors = get_error_count();
    out.output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // Puts the flag back to generic so that the device choice does not carry over through it.
    generic_processor_flag = 1;
    return out;
}

TEST(SectionPragma, RecordsKindNameAttributesAndAddress) {
    PragmaRun r = run("#pragma code\n#pragma romdata access overlay mysec = 0x100\n#pragma udata overlay overlay x\n"
                "#pragma tmpdata t1\nint a;\n");
    ASSERT_EQ(r.records.size(), 4u) << r.output;
    EXPECT_EQ(r.records[0][0], 0);
    EXPECT_EQ(r.records[0][3], SCN_CODE);
    EXPECT_EQ(r.records[0][4], 0);
    const std::vector<intptr_t>& rom = r.records[1];
    EXPECT_EQ(rom[3], SCN_ROMDATA);
    EXPECT_STREQ(reinterpret_cast<const char*>(rom[4]), "mysec");
    EXPECT_EQ(rom[5], 1);  // overlay
    EXPECT_EQ(rom[7], 1);  // access
    EXPECT_EQ(rom[8], 1);  // absolute
    EXPECT_EQ(rom[9], 256);
    EXPECT_EQ(r.records[2][3], SCN_UDATA);
    EXPECT_EQ(r.records[3][0], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.records[3][4]), "t1");
    // The repeated overlay is reported, yet the line keeps its record, as the count of four above
    // shows.
    EXPECT_NE(r.output.find("1014"), std::string::npos);
}

TEST(InterruptPragma, SaveAndNosaveLists) {
    PragmaRun r = run("int myvar;\n#pragma interruptlow isr save=PROD,myvar,section(\"data1\")\nvoid isr(void){}\n"
                "#pragma interrupt hi nosave=TBLPTR\nvoid hi(void){}\n");
    // The interrupt data read below is filled in by translation, which is skipped after an error.
    // The 2074 message does not count as one.
    ASSERT_EQ(r.errors, 0) << r.output;
    ASSERT_EQ(r.records.size(), 2u);
    const std::vector<intptr_t>& low = r.records[0];
    EXPECT_EQ(low[5], 0);  // low priority
    EXPECT_EQ(low[6], 1);  // a section in the save list
    EXPECT_EQ(low[PRAGMA_SAVE_WORD + 5], 1);  // PROD
    EXPECT_NE(r.output.find("2074"), std::string::npos);
    // The two lists number their registers apart: offset 5 is PROD in the save list but TBLPTR in
    // this one.
    EXPECT_EQ(r.records[1][PRAGMA_NOSAVE_WORD + 5], 1);  // TBLPTR
    symbol* isr = sym_lookup_sym("isr", 0);
    ASSERT_NE(isr->interrupt, nullptr);
    EXPECT_STREQ(isr->interrupt->tmpdata_section, "isr_tmp");
    // Entries come newest first: the section, then myvar.
    ASSERT_NE(isr->interrupt->save_list, nullptr);
    EXPECT_STREQ(isr->interrupt->save_list->sym->name, "myvar");
    ASSERT_NE(isr->interrupt->save_list->next, nullptr);
    // A section named in the save list appears as a symbol with a dot in front: data1 becomes
    // .data1.
    EXPECT_STREQ(isr->interrupt->save_list->next->sym->name, ".data1");
}

// One source and the diagnostic it must cause. The name becomes part of the test's name, so it
// must be unique and made of letters and digits; generic runs without a device.
struct DiagCase {
    const char* name;
    const char* source;
    int number;
    bool generic;
};

class PragmaDiagnostics : public ::testing::TestWithParam<DiagCase> {};

TEST_P(PragmaDiagnostics, AreReported) {
    const DiagCase& c = GetParam();
    PragmaRun r = run(c.source, c.generic ? nullptr : "Q8X3101");
    // The brackets keep the number from matching inside another number; further diagnostics in the
    // output do no harm.
    EXPECT_NE(r.output.find("[" + std::to_string(c.number) + "]"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Pragmas, PragmaDiagnostics,
    ::testing::Values(
        DiagCase{"AddressNotConstant", "#pragma code x = y\nint a;\n", 1013, false},
        DiagCase{"SectionWithoutName", "#pragma code access\nint a;\n", 1013, false},
        DiagCase{"UnknownPragma", "#pragma foo\nint a;\n", 2002, false},
        DiagCase{"ConfigWithoutDevice", "#pragma config WDT = OFF\nint a;\n", 1227, true},
        DiagCase{"UnknownSetting", "#pragma config XYZ = OFF\nint a;\n", 1224, false},
        DiagCase{"UnknownValue", "#pragma config WDT = OFF, OSC = XX\nint a;\n", 1225, false},
        DiagCase{"SettingGivenTwice", "#pragma config WDT = OFF\n#pragma config WDT = ON\nint a;\n", 1223, false},
        DiagCase{"ConfigInFunction", "void main(void){\n#pragma config WDT = OFF\n}\n", 1222, false},
        DiagCase{"InterruptInFunction", "void f(void){}\nvoid main(void){\n#pragma interrupt f\n}\n", 1208, false},
        DiagCase{"InterruptWithoutName", "#pragma interrupt\nint a;\n", 1018, false},
        DiagCase{"ShadowedRegister", "#pragma interrupt f nosave=WREG\nvoid f(void){}\n", 2076, false},
        DiagCase{"SaveAndNosave", "#pragma interruptlow f save=TABLAT nosave=TABLAT\nvoid f(void){}\n", 1228,
                 false},
        DiagCase{"NotAFunction", "int v;\n#pragma interrupt v\n", 1106, false},
        DiagCase{"TakesParameters", "void f(char c){}\n#pragma interrupt f\n", 1107, false},
        DiagCase{"ReturnsValue", "int f(void){ return 0; }\n#pragma interrupt f\n", 1108, false},
        DiagCase{"NeverDefined", "#pragma interrupt g\nint a;\n", 1211, false},
        DiagCase{"UnknownSaveSymbol", "#pragma interrupt f save=nothing\nvoid f(void){}\n", 1210, false}),
    [](const ::testing::TestParamInfo<DiagCase>& info) { return info.param.name; });

TEST(InterruptPragma, SmallModelTakesUpperTablePointerSilently) {
    memory_model = 0;
    PragmaRun r = run("#pragma interruptlow f save=TBLPTRU\nvoid f(void){}\n");
    EXPECT_EQ(r.output.find("2074"), std::string::npos) << r.output;
    ASSERT_EQ(r.records.size(), 1u);
    // The register is still recorded as saved; the small model only drops the warning.
    EXPECT_EQ(r.records[0][PRAGMA_SAVE_WORD + 7], 1);
}

// Lines that end or go wrong where a setting or a value name is due: each is
// reported with the text of the token found there (none for the newline),
// and the line yields nothing.
TEST(ConfigPragma, MissingOrOddNamesAreReportedWithTheirText) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The punctuation mark ; and the keyword int are quoted in the message, while ->, numbers and
    // strings give empty quotes. After a trailing comma another setting is due, so the newline
    // there is reported as a bad setting name, not a bad value.
    const Case cases[] = {
        {"#pragma config\n", "[1224] configuration setting '' not recognized\n"},
        {"#pragma config ;\n", "[1224] configuration setting ';' not recognized\n"},
        {"#pragma config ->\n", "[1224] configuration setting '' not recognized\n"},
        {"#pragma config 5 = ON\n", "[1224] configuration setting '' not recognized\n"},
        {"#pragma config int = ON\n", "[1224] configuration setting 'int' not recognized\n"},
        {"#pragma config WDT =\n", "[1225] configuration value '' not recognized for configuration setting 'WDT'\n"},
        {"#pragma config WDT = ;\n", "[1225] configuration value ';' not recognized for configuration setting 'WDT'\n"},
        {"#pragma config WDT = 1.5\n", "[1225] configuration value '' not recognized for configuration setting 'WDT'\n"},
        {"#pragma config WDT = \"ON\"\n", "[1225] configuration value '' not recognized for configuration setting 'WDT'\n"},
        {"#pragma config WDT = OFF,\n", "[1224] configuration setting '' not recognized\n"},
    };
    for (const Case& c : cases) {
        // The rejected line yields no record, and an empty unit is itself a syntax error; the
        // added declaration keeps the error count at one.
        PragmaRun r = run(std::string(c.line) + "int a;\n");
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.line << r.output;
        EXPECT_EQ(r.errors, 1) << c.line << r.output;
        EXPECT_TRUE(r.records.empty()) << c.line;
    }
}

TEST(ConfigPragma, OneBadValueDropsTheWholeLine) {
    // WDT = OFF ahead of the bad value is valid, yet no record remains: a line takes effect as a
    // whole or not at all.
    PragmaRun r = run("#pragma config WDT = OFF, OSC = XX\nint a;\n");
    EXPECT_TRUE(r.records.empty());
}

TEST(ConfigPragma, SetBytesBecomeAbsoluteSections) {
    PragmaRun r = run("#pragma config OSC = HS\n#pragma config STVR = OFF\nvoid main(void){}\n");
    ASSERT_EQ(r.errors, 0) << r.output;
    std::vector<std::string> names;
    for (void* e = list_first(section_set); e != nullptr; e = list_next(e)) {
        const section* s = static_cast<const section*>(e);
        if (s->name != nullptr && std::strncmp(s->name, ".config_", 8) == 0) {
            names.push_back(s->name);
            EXPECT_TRUE(s->attributes & SCN_ABSOLUTE);
        }
    }
    // Each byte that a setting touched gets its own section, named after its address and the
    // object file. OSC leads to 300001 and STVR to 300006; the bytes between them get none.
    EXPECT_EQ(names, (std::vector<std::string>{".config_300001_main.o", ".config_300006_main.o"}));
    config_byte* bytes = config_bytes();
    // Index 1 is the byte at 300001. OSC covers its low three bits, hence the mask 0x07. The
    // default 0xE7 with those bits cleared is 0xE0, and the bits for HS, 0x02, make it 0xE2.
    EXPECT_EQ(bytes[1].specified, 0x07);
    EXPECT_EQ(bytes[1].value, 0xE2);  // default 0xE7 with the HS bits
}

}  // namespace
