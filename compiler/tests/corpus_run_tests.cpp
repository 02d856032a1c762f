// The embedded-style programs of the corpus compiled by the extended
// compiler, linked, and run on the core model; where a program computes
// something deterministic, its variables are compared with what C says.
// Hardware registers are plain volatile variables here and read as zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"

namespace fs = std::filesystem;

namespace {

// A variable's expected bytes from `offset` on: the low `size` bytes of
// `value`, little-endian.
struct Value {
    const char* name;
    int size;
    int64_t value;
    int offset = 0;
};

struct Unit {
    const char* file;
    // The program never returns from main: a forever loop, or a wait on a
    // register nothing sets. Its run ends at the (small) budget.
    bool endless;
    std::vector<Value> values;
    // Checks that need the image's addresses (pointers into data memory).
    std::function<void(const progrun::Run&)> check = {};
    // A known compiler fault that makes the values differ from C: the case
    // is skipped with this text until the fault is mended.
    const char* fault = nullptr;
};

std::string readUnit(const char* file) {
    std::ifstream in(fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler/tests/corpus" / file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text as the bytes of a value, at most 8 of them.
int64_t text(const char* s, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[i]);
    return static_cast<int64_t>(v);
}

const std::vector<Unit>& units() {
    static const std::vector<Unit> table = {
        {"01_traffic_light.c", true, {}},
        {"02_ring_buffer.c", false,
         // 15 of the 20 bytes fit, then all are taken out again.
         {{"rb_head", 1, 15}, {"rb_tail", 1, 15}, {"rb_data", 8, 0x0706050403020100}, {"rb_data", 8, 0x000E0D0C0B0A0908, 8}}},
        {"03_register_map.c", false, {{"uart", 1, 0x99}}},  // baud 9, stop 1, parity cleared again, enabled
        {"04_interrupt_counter.c", true, {{"millis", 4, 0}}},
        {"05_crc8_table.c", false, {{"message", 4, 0x040302E3}}},
        {"06_fixed_point.c", false, {{"result", 2, 640}}},  // lerp(0, 10, 0.5) = 5, / 2 = 2.5 in Q8.8
        {"07_debounce.c", false, {{"pressed", 1, 0}}},
        {"08_pwm_ramp.c", true, {}},
        {"09_command_parser.c", false, {{"led_on", 1, 1}, {"pos", 1, 0}, {"line", 3, text("on", 3)}}},
        {"10_adc_average.c", false, {{"filtered", 2, 0}, {"index", 1, 0}}},
        {"11_stepper.c", false, {{"position", 4, -50}, {"phase", 1, 6}, {"coil_port", 1, 0x8}}},
        {"12_eeprom_record.c", false, {{"current", 5, 0x0505'01F4'01}, {"saved", 5, 0x0505'01F4'01}}},
        {"13_keypad_scan.c", false, {{"last_key", 1, '1'}, {"rows_out", 1, 0xFE}}},
        {"14_bcd_display.c", true, {{"digits", 4, 0x04030201}}},
        {"15_pid.c", false,
         // error 700: 40*700 + 2*700 + 10*700 = 36400, >> 4 = 2275, clamped to 1000.
         {{"power", 2, 1000}, {"heater", 8, 0x02BC'000A'0002'0028}, {"heater", 8, 0x03E8'0000'02BC'0000, 8}}},
        {"16_i2c_bitbang.c", false, {{"sda", 1, 1}, {"scl", 1, 1}}},
        {"17_event_queue.c", false, {{"keys", 1, 3}, {"qcount", 1, 0}, {"qhead", 1, 1}}},
        {"18_sine_table.c", true, {}},
        {"19_watchdog_asm.c", true, {},
         [](const progrun::Run& r) {
             EXPECT_NE(r.get<uint16_t>("loops"), 0);  // counting while status bit 4 stays clear
         }},
        {"20_string_utils.c", false, {{"buffer", 6, text("olleh", 6)}, {"greeting", 6, text("hello", 6)}}},
        {"21_itoa.c", false, {{"text", 6, text("-1234", 6)}}},
        {"22_battery_monitor.c", false, {{"shutdown_request", 1, 0}, {"level", 1, 1}}},  // 0 mV: OK -> LOW
        {"23_software_timer.c", false,
         // Ten ticks expire timer 0; its count is reloaded and the flag taken.
         {{"timers", 5, 0x01'000A'000A}}},
        {"24_gray_code.c", false, {{"encoder_count", 2, 4}}},  // no transition, gray 6 is 4
        {"25_modbus_crc.c", false, {{"frame_crc", 2, 0xCDC5}}},
        {"26_low_priority_isr.c", true, {}},
        {"27_linked_list.c", false, {},
         [](const progrun::Run& r) {
             // Four 9-byte messages; the last one is taken, filled and given back.
             const uint32_t pool = r.symbols.at("pool");
             const uint32_t m = pool + 27;
             EXPECT_EQ(r.get<uint16_t>("free_list"), m);
             EXPECT_EQ(r.data[m] | r.data[m + 1] << 8, static_cast<int>(pool + 18));
             EXPECT_EQ(r.data[m + 2], 1);
             EXPECT_EQ(r.data[m + 3], 0x55);
             EXPECT_EQ(r.data[pool] | r.data[pool + 1] << 8, 0);
         }},
        {"28_power_states.c", false, {{"sleeping", 1, 1}, {"idle_ticks", 1, 101}}},
        {"29_bit_ops.c", false, {{"total", 1, 2}, {"flags", 2, 0x1000}}},
        {"30_temperature_lut.c", false, {{"temperature", 2, 1250}}},
        {"31_float_scale.c", false, {},
         [](const progrun::Run& r) {
             EXPECT_EQ(r.get<float>("pressure"), 0.0f);  // -0.5 clamped
             EXPECT_EQ(r.get<float>("gain"), 1.25f);
             EXPECT_EQ(r.get<float>("offset"), -0.5f);
         }},
        {"32_morse.c", false, {{"led", 1, 0}}},
    };
    return table;
}

// Test lists name the unit instead of dumping its bytes.
void PrintTo(const Unit& u, std::ostream* os) { *os << u.file; }

class CorpusRun : public ::testing::TestWithParam<Unit> {};

void runUnit(const Unit& u, const std::vector<std::string>& compilerArgs, bool traditional = false) {
    progrun::Options options;
    options.traditional = traditional;
    options.budgetEnds = u.endless;
    if (u.endless) options.budget = 100000;
    options.compilerArgs = compilerArgs;
    const progrun::Run r = progrun::runC(readUnit(u.file), options);
    ASSERT_TRUE(r.ok) << r.why;
    if (!u.endless) {
        EXPECT_LT(r.steps, options.budget);
    }
    if (u.fault) GTEST_SKIP() << "compiler fault: " << u.fault;
    for (const Value& v : u.values) {
        std::vector<uint8_t> want;
        for (int i = 0; i < v.size; ++i) want.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v.value) >> 8 * i));
        std::vector<uint8_t> got;
        ASSERT_NO_THROW(got = r.bytes(v.name, static_cast<size_t>(v.offset + v.size))) << v.name;
        got.erase(got.begin(), got.begin() + v.offset);
        EXPECT_EQ(got, want) << v.name << " from byte " << v.offset;
    }
    if (u.check) u.check(r);
}

TEST_P(CorpusRun, CompilesLinksAndRuns) { runUnit(GetParam(), {}); }

// The same program through penwick-traditional, linked with a start-up and
// run-time library of the non-extended mode, gives the same values; the
// runner also refuses a listing with an extended instruction or an indexed
// operand.
TEST_P(CorpusRun, CompilesLinksAndRunsWithTheNonExtendedCompiler) { runUnit(GetParam(), {}, true); }

// Program-memory pointers and function addresses of 24 bits, with -ml,
// change no value, in either compiler.
TEST_P(CorpusRun, SameValuesInTheLargeModel) {
    for (bool traditional : {false, true}) {
        SCOPED_TRACE(traditional ? "penwick-traditional -ml" : "penwick-extended -ml");
        runUnit(GetParam(), {"-ml"}, traditional);
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

// The optimiser's local passes switched off one at a time and together
// change no value: bank selections, W tracking, copy propagation,
// redundant stores.
TEST_P(CorpusRun, SameValuesWithTheLocalPassesOff) {
    const std::vector<std::vector<std::string>> sets = {
        {"-On-"}, {"-Ow-"}, {"-Op-"}, {"-Or-"}, {"-On-", "-Ow-", "-Op-", "-Or-"}};
    for (const auto& args : sets) {
        SCOPED_TRACE(::testing::PrintToString(args));
        runUnit(GetParam(), args);
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

std::string unitName(const ::testing::TestParamInfo<Unit>& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return "u" + name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRun, ::testing::ValuesIn(units()), unitName);

// Every unit of the corpus folder is in the table.
TEST(CorpusRunTable, CoversTheCorpus) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler/tests/corpus"))
        if (e.path().extension() == ".c") files.push_back(e.path().filename().string());
    for (const std::string& f : files) {
        bool found = false;
        for (const Unit& u : units()) found = found || f == u.file;
        EXPECT_TRUE(found) << f;
    }
    EXPECT_EQ(files.size(), units().size());
}

}  // namespace
