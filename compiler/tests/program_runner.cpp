#include "compiler/tests/program_runner.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/back/tests/q8x_core.h"
#include "compiler/back/tests/q8x_mathlib.h"
#include "compiler/tests/listing_lines.h"
#include "objfile/Coff.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace progrun {

namespace {

const char* const kDevice = "Q8X4171";

// The routines compiled code calls by name: the stack routines of the math
// library's model, and the power of two that works on registers only.
const char* const kPow2 = "__pow2x16";

std::vector<std::string> routineNames() {
    std::vector<std::string> names;
    for (const mathlib::Routine& r : mathlib::routines()) names.push_back(r.name);
    names.push_back(kPow2);
    return names;
}

// The run-time library: the return area of 24- and 32-bit results and one
// label per routine. The model runs each routine natively when the program
// counter reaches its label, so the RETURN there is never executed.
std::string runtimeSource() {
    std::ostringstream s;
    s << "        PROCESSOR " << kDevice << "\n        GLOBAL  __RETVAL0\n";
    for (const std::string& r : routineNames()) s << "        GLOBAL  " << r << "\n";
    s << "MATH_DATA UDATA\n__RETVAL0 RES 4\nMATHLIB CODE\n";
    for (const std::string& r : routineNames()) s << r << ":\n        RETURN  0\n";
    s << "        END\n";
    return s.str();
}

// The non-extended build's library: its operand blocks in access RAM, where
// the compiled code reaches them with the access bit, laid out as the
// routine models expect (q8x_mathlib.h), and one label per routine.
// Each row is one byte; the names after the first share its address.
const std::vector<std::vector<const char*>> kFixedData = {
    {"__AARGB7", "__REMB3"}, {"__AARGB6", "__REMB2"}, {"__AARGB5", "__REMB1"}, {"__AARGB4", "__REMB0"},
    {"__AARGB3"}, {"__AARGB2"}, {"__AARGB1"}, {"__AARGB0"}, {"__AEXP"},
    {"__BARGB3"}, {"__BARGB2"}, {"__BARGB1"}, {"__BARGB0"}, {"__BEXP"},
    {"__TEMP"}, {"__TEMPB0"}, {"__TEMPB1"}, {"__TEMPB2"}, {"__TEMPB3"}, {"__FPFLAGS", "__FPFLAGSbits"},
};

std::string fixedRuntimeSource() {
    std::ostringstream s;
    s << "        PROCESSOR " << kDevice << "\n";
    for (const auto& row : kFixedData)
        for (const char* name : row) s << "        GLOBAL  " << name << "\n";
    for (const std::string& r : mathlib::fixedRoutineNames()) s << "        GLOBAL  " << r << "\n";
    s << "MATH_DATA UDATA_ACS\n";
    for (const auto& row : kFixedData) {
        for (size_t i = 1; i < row.size(); ++i) s << row[i] << "\n";
        s << row[0] << " RES 1\n";
    }
    s << "MATHLIB CODE\n";
    for (const std::string& r : mathlib::fixedRoutineNames()) s << r << ":\n        RETURN  0\n";
    s << "        END\n";
    return s.str();
}

// 32 KB of program memory and six banks of data memory. The access RAM
// below 0x60 is left to the indexed addressing of extended mode; without
// it, it holds the compiler's access temporaries and the math library's
// operand bytes.
std::string linkerScript(bool traditional) {
    return std::string(
               "CODEPAGE   NAME=vectors   START=0x0    END=0x29   PROTECTED\n"
               "CODEPAGE   NAME=page      START=0x2A   END=0x7FFF\n"
               "ACCESSBANK NAME=accessram START=0x0    END=0x5F") +
           (traditional ? "\n" : "   PROTECTED\n") +
           "DATABANK   NAME=gpr0      START=0x60   END=0xFF\n"
           "DATABANK   NAME=gpr1      START=0x100  END=0x1FF\n"
           "DATABANK   NAME=gpr2      START=0x200  END=0x2FF\n"
           "DATABANK   NAME=gpr3      START=0x300  END=0x3FF\n"
           "DATABANK   NAME=gpr4      START=0x400  END=0x4FF\n"
           "DATABANK   NAME=gpr5      START=0x500  END=0x5FF\n"
           "ACCESSBANK NAME=accesssfr START=0xF60  END=0xFFF  PROTECTED\n"
           "SECTION    NAME=RSTVEC    ROM=vectors\n"
           "STACK      SIZE=0xC0      RAM=gpr5\n";
}

std::string bin(const std::string& program) { return std::string(TOOLCHAIN_BIN_DIR) + "/" + program; }

// Runs a tool in a folder; an empty text on success, else what it said.
// `out` receives what it wrote on standard output, `ended` how it ended.
std::string tool(const std::string& program, std::vector<std::string> args, const fs::path& dir,
                 std::string* out = nullptr, testrun::Result* ended = nullptr, int seconds = 0) {
    const std::string path = bin(program);
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    args.insert(args.begin(), path);
    testrun::Result r = testrun::run(path, args, dir, {}, {}, seconds);
    if (out) *out = r.out;
    if (ended) *ended = r;
    if (r.status == 0) return "";
    std::string status = "status " + std::to_string(r.status);
    if (r.timedOut) status = "killed after " + std::to_string(seconds) + " s";
    if (r.signal) status = "signal " + std::to_string(r.signal);
    std::string why = line + " failed (" + status + ")\n" + r.out + r.err;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".ERR") why += testrun::slurp(entry.path());
    return why;
}

// Extended mode on or off as the compiled code's objects have it: the
// linker refuses to mix the two.
std::string assemble(const fs::path& dir, const std::string& file, bool traditional) {
    return tool("Harlunewin", {"/q", traditional ? "/y-" : "/y", "/o", file}, dir);
}

// The parts every run of a build shares, built once per test process in a
// folder of its own: the start-up object, the run-time library and the
// linker script.
struct Shared {
    fs::path dir;
    std::string failed;  // why the shared parts could not be built

    explicit Shared(bool traditional) {
        dir = fs::temp_directory_path() / ("progrun" + std::to_string(::getpid()) + (traditional ? "t" : ""));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path sample = fs::path(TOOLCHAIN_SOURCE_DIR) / "sample";
        // The start-up uses no extended instruction and no indexed operand,
        // so one text serves both builds.
        fs::copy_file(sample / "start.asm", dir / "start.asm");
        fs::copy_file(sample / "sfr.asm", dir / "sfr.asm");
        std::ofstream(dir / "rt.asm") << (traditional ? fixedRuntimeSource() : runtimeSource());
        std::ofstream(dir / "run.lkr") << linkerScript(traditional);
        for (const char* f : {"start.asm", "sfr.asm", "rt.asm"})
            if (failed.empty()) failed = assemble(dir, f, traditional);
        if (failed.empty()) failed = tool("dresk", {"/c", "rt.lib", "rt.O", "sfr.O"}, dir);
    }
    ~Shared() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Shared& shared(bool traditional) {
    if (traditional) {
        static Shared s(true);
        return s;
    }
    static Shared s(false);
    return s;
}

// Binds every routine label of the image to its native model.
void bindRoutines(q8x::Core& core, const q8x::ImageSymbols& symbols, uint16_t stackStart) {
    for (const mathlib::Routine& r : mathlib::routines()) {
        auto at = symbols.program.find(r.name);
        if (at == symbols.program.end()) continue;
        core.bindNative(at->second, r.name, [&r, stackStart](q8x::Core& c) { return q8x::callMathRoutine(c, r, stackStart); });
    }
    auto at = symbols.program.find(kPow2);
    if (at == symbols.program.end()) return;
    // The count in W, 1 << count in PRODH:PRODL (0 from 16 on).
    core.bindNative(at->second, kPow2, [](q8x::Core& c) {
        const unsigned v = c.w() < 16 ? 1u << c.w() : 0u;
        c.mem[q8x::Core::PRODL] = static_cast<uint8_t>(v);
        c.mem[q8x::Core::PRODH] = static_cast<uint8_t>(v >> 8);
        return std::string();
    });
}

// Binds every routine label of the non-extended library to its native
// model over the operand bytes where the image placed them; an empty text,
// or why the image's library bytes are not laid out as the models expect.
std::string bindFixedRoutines(q8x::Core& core, const q8x::ImageSymbols& symbols) {
    auto find = [&symbols](const char* name, uint32_t& at) {
        auto it = symbols.data.find(name);
        if (it == symbols.data.end()) return false;
        at = it->second;
        return true;
    };
    uint32_t a7 = 0, b3 = 0;
    if (!find("__AARGB7", a7) || !find("__BARGB3", b3)) return "";  // the program calls no library routine
    mathlib::FixedLayout layout;
    layout.aargb7 = static_cast<uint16_t>(a7);
    layout.bargb3 = static_cast<uint16_t>(b3);
    const std::pair<const char*, uint16_t> expected[] = {
        {"__AARGB0", layout.aargb(0)}, {"__AEXP", layout.aargb(0) + 1u}, {"__REMB0", layout.remb(0)},
        {"__REMB3", layout.remb(3)},   {"__BARGB0", layout.bargb(0)},    {"__BEXP", layout.bargb(0) + 1u},
    };
    for (const auto& [name, at] : expected) {
        uint32_t got = 0;
        if (find(name, got) && got != at) return std::string("the library's ") + name + " is not where the routines expect it";
    }
    for (const std::string& name : mathlib::fixedRoutineNames()) {
        auto at = symbols.program.find(name);
        if (at == symbols.program.end()) continue;
        core.bindNative(at->second, name, [name, layout](q8x::Core& c) { return q8x::callFixedMathRoutine(c, name, layout); });
    }
    return "";
}

}  // namespace

std::vector<uint8_t> Run::bytes(const std::string& name, size_t n) const {
    auto it = symbols.find(name);
    if (it == symbols.end()) throw std::out_of_range("no data symbol '" + name + "' in the program");
    if (it->second + n > data.size()) throw std::out_of_range("'" + name + "' reaches past data memory");
    return std::vector<uint8_t>(data.begin() + it->second, data.begin() + it->second + static_cast<long>(n));
}

Run runC(const std::string& source) { return runC(source, Options{}); }

struct Image {
    q8x::Core core;  // loaded, with its stop and its routines bound
    q8x::ImageSymbols symbols;
    uint32_t main = 0;
};

Built build(const std::string& source, const Options& options) {
    static std::atomic<int> runs{0};
    Built built;
    std::string& why = built.why;
    Shared& common = shared(options.traditional);
    built.failure = Run::Failure::Build;
    if (!common.failed.empty()) {
        why = "building the start-up code and run-time library: " + common.failed;
        return built;
    }
    const testrun::ScratchDir scratch(common.dir / ("r" + std::to_string(runs++)));
    const fs::path& dir = scratch.path;

    std::ofstream(dir / "u.c") << source;
    // The linker takes an argument that starts with '/' for an option, so
    // the shared parts are named from the run's folder.
    std::string startup = "../start.O";
    if (!options.startup.empty()) {
        std::ofstream(dir / "start.asm") << options.startup;
        if (!(why = assemble(dir, "start.asm", options.traditional)).empty()) return built;
        startup = "start.O";
    }
    std::vector<std::string> compileArgs{"-p", kDevice};
    compileArgs.insert(compileArgs.end(), options.compilerArgs.begin(), options.compilerArgs.end());
    // The non-extended core model reads an operand indexed from FSR2 as an
    // access-bank operand, so the listing is where such a slip shows.
    if (options.traditional) compileArgs.push_back("-s");
    compileArgs.push_back("u.c");
    std::string listed;
    testrun::Result compiled;
    if (!(why = tool(options.traditional ? "penwick-traditional" : "penwick-extended", compileArgs, dir, &listed,
                     &compiled, options.compileSeconds))
             .empty()) {
        built.failure = compiled.timedOut ? Run::Failure::CompileTimeout
                        : compiled.signal ? Run::Failure::CompileSignal
                                          : Run::Failure::Compile;
        return built;
    }
    if (options.traditional) {
        for (const std::string& bad : listing::extendedLines(listing::instructionLines(listed))) {
            why = "the non-extended listing holds \"" + bad + "\"";
            return built;
        }
    }
    std::string script = "../run.lkr";
    if (!options.linkerScript.empty()) {
        std::ofstream(dir / "run.lkr") << options.linkerScript;
        script = "run.lkr";
    }
    if (!(why = tool("kavrin", {script, startup, "u.o", "../rt.lib", "/m", "run.map", "/o", "run.out"}, dir,
                     &built.linked))
             .empty())
        return built;

    std::unique_ptr<Coff> coff = Coff::make((dir / "run.out").string());
    if (!coff) {
        why = "the linked executable cannot be read";
        return built;
    }
    auto image = std::make_shared<Image>();
    q8x::Core& core = image->core;
    if (!(why = core.loadExecutable(*coff)).empty()) return built;
    if (core.extended == options.traditional) {
        why = std::string("the linked image's mode bit says ") + (core.extended ? "extended" : "non-extended");
        return built;
    }
    image->symbols = q8x::imageSymbols(*coff);
    const q8x::ImageSymbols& symbols = image->symbols;
    auto done = symbols.program.find("__done");
    if (done == symbols.program.end()) {
        why = "the start-up code defines no label __done";
        return built;
    }
    core.addStop(done->second);
    auto main = symbols.program.find("main");
    if (main != symbols.program.end()) image->main = main->second;
    uint16_t stackStart = 0;
    for (const auto& [name, header] : coff->cScnHdr)
        if (name == ".stack") {
            stackStart = static_cast<uint16_t>(header.s_paddr);
            core.limitStack(static_cast<uint16_t>(header.s_paddr + header.s_size));
        }
    if (options.traditional) {
        if (!(why = bindFixedRoutines(core, symbols)).empty()) return built;
    } else {
        bindRoutines(core, symbols, stackStart);
    }
    built.image = std::move(image);
    built.failure = Run::Failure::None;
    return built;
}

namespace {

// Raises the requests of an interrupt plan at the instruction boundaries it
// picks.
struct Raiser {
    Interrupts plan;
    uint32_t main;
    bool started = false;
    uint64_t counted = 0;  // instructions of the interrupted program since main's first
    uint32_t random;

    Raiser(const Interrupts& p, uint32_t mainAddress) : plan(p), main(mainAddress), random(p.seed ? p.seed : 1) {}
    bool pick() {
        if (plan.percent >= 100) return true;
        // xorshift32: the same seed picks the same boundaries.
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random % 100 < plan.percent;
    }
    void operator()(q8x::Core& core) {
        if (!started) {
            if (core.pc != main) return;
            started = true;
        }
        const std::vector<bool>& serving = core.serving();
        const size_t depth = serving.size();
        // Back from a routine: the boundary where it came, seen again.
        const bool again = depth < previousDepth;
        previousDepth = depth;
        if (again) return;
        if (depth == 0) {
            if (counted >= plan.from && counted < plan.to && pick()) core.raiseInterrupt(plan.high);
            ++counted;
        } else if (plan.nest && depth == 1 && !serving[0] && pick()) {
            core.raiseInterrupt(true);
        }
    }
    size_t previousDepth = 0;
};

}  // namespace

Run run(const Built& built, const Options& options, const Interrupts* interrupts) {
    Run run;
    if (!built.image) {
        run.why = built.why;
        run.failure = built.failure;
        return run;
    }
    const Image& image = *built.image;
    q8x::Core core = image.core;
    if (interrupts) core.onBoundary = Raiser(*interrupts, image.main);
    run.failure = Run::Failure::Stopped;
    const q8x::Core::Result result = core.run(options.budget);
    run.steps = result.steps;
    run.interrupts = core.interruptsTaken();
    run.data.assign(core.mem, core.mem + sizeof core.mem);
    run.symbols = image.symbols.data;
    if (options.budgetEnds && result.end == q8x::Core::End::Budget) {
        run.ok = true;  // stopped inside the program: return addresses may be stacked
        run.failure = Run::Failure::None;
        return run;
    }
    if (result.end != q8x::Core::End::Stop) {
        run.why = result.describe();
        if (result.end == q8x::Core::End::SoftStack) run.failure = Run::Failure::StackOverflow;
        if (result.end == q8x::Core::End::Budget) run.failure = Run::Failure::Budget;
        return run;
    }
    if (!core.returnStack().empty()) {
        run.why = "stopped with " + std::to_string(core.returnStack().size()) + " return addresses still stacked";
        return run;
    }
    run.ok = true;
    run.failure = Run::Failure::None;
    return run;
}

Run runC(const std::string& source, const Options& options) { return run(build(source, options), options); }

}  // namespace progrun
