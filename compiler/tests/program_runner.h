// Test helper that runs a whole C program: the source is compiled by the
// real extended compiler, linked by the real linker with the start-up code
// (sample/start.asm: data memory cleared, stack set-up, the initial-data
// copy, main, a stop label) and the test run-time library (the core
// registers, `__RETVAL0` in MATH_DATA and one label per math-library
// routine), and the executable is run on the core model, with the math
// routines bound natively, until the start-up's stop label after main
// returns. Variables are then read back by their symbols.
//
// With Options::traditional the same happens for the non-extended build:
// penwick-traditional compiles, the start-up and the run-time library are
// assembled without the extended instruction set (the linker refuses to mix
// the two kinds of object), the library holds the math routines' operand
// bytes in MATH_DATA in access RAM (`__AARGB7` .. `__AARGB0`, `__AEXP`,
// `__BARGB3` .. `__BARGB0`, `__BEXP` in increasing addresses, `__REMBk` on
// `__AARGB(4+k)`, then `__TEMP`, `__TEMPB0` .. `__TEMPB3` and `__FPFLAGS`
// with `__FPFLAGSbits` on it) and one label per routine of that library,
// and the core model runs without the extended instruction set, as the
// image's mode bit says: an extended-only word ends the run, naming the
// word and its address.
//
// In both builds the software stack is bounded by the image's stack
// section: a run whose stack pointer grows past it ends there, reported as
// a stack overflow instead of running on over whatever lies above.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace progrun {

struct Run {
    bool ok = false;  // built and reached the stop label after main returned
                      // (or, with Options::budgetEnds, used up the budget)
    std::string why;  // when !ok: the failing tool's output, or the model's stop reason and PC

    // When !ok, where it ended.
    enum class Failure {
        None,
        Compile,         // the compiler ended with a failure status (`why` holds what it said)
        CompileSignal,   // the compiler was ended by a signal
        CompileTimeout,  // the compiler ran past Options::compileSeconds and was killed
        Build,           // assembling the start-up, linking or loading the image
        StackOverflow,   // the program's software stack grew past its section
        Budget,          // the instruction budget was used up
        Stopped,         // any other end of the run before the stop label
    };
    Failure failure = Failure::None;

    // A variable's value by its C name (global or static; the symbol the
    // compiler emits), little-endian from data memory; T is an integer type
    // of 1..4 bytes or float. An unknown name throws std::out_of_range.
    template <class T>
    T get(const std::string& name) const {
        static_assert((std::is_integral_v<T> && sizeof(T) <= 4) || std::is_same_v<T, float>);
        const std::vector<uint8_t> b = bytes(name, sizeof(T));
        T value;
        std::memcpy(&value, b.data(), sizeof(T));  // the host is little-endian as the target
        return value;
    }
    std::vector<uint8_t> bytes(const std::string& name, size_t n) const;

    // What the run left: data memory and the data symbols of the image.
    std::vector<uint8_t> data;
    std::map<std::string, uint32_t> symbols;
    uint64_t steps = 0;       // instructions run
    uint64_t interrupts = 0;  // interrupts taken
};

struct Options {
    uint64_t budget = 2000000;  // instructions before the run counts as hung
    // For programs that never return from main (a forever loop, a wait on a
    // hardware register nothing changes): using up the budget is then the
    // expected end and counts as a good run, with whatever the variables hold
    // at that point. Reaching the stop label is good too; every other end
    // (unknown instruction, return-stack fault, a refused routine) still fails.
    bool budgetEnds = false;
    // Assembly text used instead of sample/start.asm; it must define the
    // GLOBAL label `__done` where the run ends.
    std::string startup;
    // Extra compiler options placed before the source name (e.g. "-On-").
    std::vector<std::string> compilerArgs;
    // The non-extended build (see above); `startup` is then assembled in
    // non-extended mode too.
    bool traditional = false;
    // A time bound on the compiler in seconds (0: none); past it the
    // compiler is killed and the run fails with Failure::CompileTimeout.
    int compileSeconds = 0;
    // A linker command file used instead of the standard one (one DATABANK
    // for each of the six banks); it must place RSTVEC at 0 and a stack.
    std::string linkerScript;
};

// Interrupt requests raised during a run. The window counts the
// instructions of the interrupted program alone (none of an interrupt
// routine's), from main's first instruction on: before each instruction
// from `from` up to (not including) `to` a request of the given priority is
// raised, or, with `percent` below 100, before a share of them picked by a
// generator seeded with `seed`. A request waits until the program's enable
// bits let it in (the core model's rules, q8x_core.h). With `nest`, a high
// request is also raised before every instruction (or the same share) of a
// low-priority routine, so a high routine runs inside it.
struct Interrupts {
    bool high = true;
    uint64_t from = 0;
    uint64_t to = UINT64_MAX;
    unsigned percent = 100;
    uint32_t seed = 1;
    bool nest = false;
};

// A program compiled and linked once, ready to run any number of times.
struct Image;
struct Built {
    std::shared_ptr<const Image> image;  // null when the build failed
    std::string why;                     // then: the failing tool's output
    Run::Failure failure = Run::Failure::None;  // then: where it failed
    std::string linked;                  // what the linker printed, once it ran
};
Built build(const std::string& source, const Options& options);
// Runs a built program from reset (Options::budget and budgetEnds apply;
// the build options are the image's own), raising interrupts as told.
Run run(const Built& built, const Options& options, const Interrupts* interrupts = nullptr);

// Compile, assemble start-up, link with the test run-time library, run up
// to an instruction budget.
Run runC(const std::string& source);
Run runC(const std::string& source, const Options& options);

}  // namespace progrun
