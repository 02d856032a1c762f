// Test-only model of the Q8X core that runs a linked image: program memory
// loaded from an executable or an Intel HEX file, instruction words decoded
// through the shared instruction codec, 4 KiB of banked data memory with the
// access bank and the special registers, the 31-entry return stack, table
// reads and writes, and the extended instruction set (with indexed literal
// offset addressing: an access-bit-0 address below 0x60 is FSR2-relative).
//
// Interrupts: a request of high or low priority, once raised, waits until
// the enable bits let it in and is then taken at the next instruction
// boundary (the model has no peripheral flags, so taking a request
// acknowledges it). With IPEN (RCON bit 7) set, a high request needs GIEH
// (INTCON bit 7) and vectors to 0x08 clearing GIEH; a low one needs GIEH
// and GIEL (INTCON bit 6), vectors to 0x18 clearing GIEL, and a high one may
// then interrupt it. With IPEN clear every request goes to 0x08 and needs
// GIE (bit 7), a low one PEIE (bit 6) too; GIE is cleared. Every interrupt,
// like CALL FAST, copies W, STATUS and BSR into the one-level fast register
// stack, which RETFIE FAST (and RETURN FAST) copies back; a nested high
// interrupt therefore overwrites what the low one stored there. RETFIE sets
// GIEH again when it is clear, else GIEL.
//
// A run ends at a stop address, after an instruction budget, at a
// return-stack overflow or underflow, at a software stack pointer (FSR1)
// past the end set with limitStack, at a refused native routine, or at
// anything the model does not know (an undecodable word, program memory
// that holds no code, a register it does not model), always with the reason
// and the program counter. Native routines bound to addresses run in place
// of the code there and then return as RETURN does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class Coff;
namespace mathlib {
struct Routine;
struct FixedLayout;
}

namespace q8x {

class Core {
public:
    static constexpr int kReturnStackDepth = 31;
    static constexpr uint32_t kRomSize = 0x200000;  // 21-bit program counter
    enum Register : uint16_t {
        STATUS = 0xFD8, FSR2L = 0xFD9, FSR2H = 0xFDA, PLUSW2 = 0xFDB, PREINC2 = 0xFDC, POSTDEC2 = 0xFDD,
        POSTINC2 = 0xFDE, INDF2 = 0xFDF, BSR = 0xFE0, FSR1L = 0xFE1, FSR1H = 0xFE2, PLUSW1 = 0xFE3,
        PREINC1 = 0xFE4, POSTDEC1 = 0xFE5, POSTINC1 = 0xFE6, INDF1 = 0xFE7, WREG = 0xFE8, FSR0L = 0xFE9,
        FSR0H = 0xFEA, PLUSW0 = 0xFEB, PREINC0 = 0xFEC, POSTDEC0 = 0xFED, POSTINC0 = 0xFEE, INDF0 = 0xFEF,
        PRODL = 0xFF3, PRODH = 0xFF4, TABLAT = 0xFF5, TBLPTRL = 0xFF6, TBLPTRH = 0xFF7, TBLPTRU = 0xFF8,
        PCL = 0xFF9, PCLATH = 0xFFA, PCLATU = 0xFFB, STKPTR = 0xFFC, TOSL = 0xFFD, TOSH = 0xFFE, TOSU = 0xFFF,
        RCON = 0xFD0, INTCON3 = 0xFF0, INTCON2 = 0xFF1, INTCON = 0xFF2,
    };
    static constexpr uint8_t kGIEH = 0x80, kGIEL = 0x40, kIPEN = 0x80;  // INTCON and RCON bits
    static constexpr uint32_t kHighVector = 0x08, kLowVector = 0x18;

    enum class End {
        Stop,         // reached a stop address
        Budget,       // the instruction budget is used up
        ReturnStack,  // return-stack overflow or underflow
        SoftStack,    // FSR1 past the software stack's end (limitStack)
        Refused,      // a native routine refused the call
        Unknown,      // something the model does not know
    };
    struct Result {
        End end = End::Stop;
        std::string why;
        uint32_t pc = 0;
        uint64_t steps = 0;
        std::string instruction;  // the disassembled instruction at pc, when there is one
        // "why at PC 0x001234 (instruction)".
        std::string describe() const;
    };

    // A routine run in place of the code at its address; returns an empty
    // text when it did its work, else why it refused.
    using Native = std::function<std::string(Core&)>;

    // Extended mode: set by loadExecutable from the image's mode bit.
    bool extended = true;
    uint32_t pc = 0;
    uint8_t mem[4096] = {};

    // Program memory. Bytes never loaded hold no code: executing or reading
    // them ends the run.
    void loadRom(uint32_t address, const std::vector<uint8_t>& bytes);
    bool romLoaded(uint32_t address) const { return address < kRomSize && loaded_[address]; }
    uint8_t rom(uint32_t address) const { return address < kRomSize ? rom_[address] : 0; }
    // Every code and romdata section of a linked executable at its address,
    // and extended mode as the executable's mode bit says (an extended-only
    // word of a non-extended image then ends the run, naming the word);
    // returns an empty text, or why the image cannot be loaded.
    std::string loadExecutable(const Coff& executable);
    // The data records of an Intel HEX text; returns an empty text, or why
    // the text is not a valid HEX file.
    std::string loadHex(const std::string& text);

    void addStop(uint32_t address) { stops_.insert(address); }
    // The software stack grows upwards through FSR1; a run whose FSR1 ends
    // an instruction above `end` (one past the last byte of the stack) has
    // overflowed it and stops there. 0 (the default) checks nothing.
    void limitStack(uint16_t end) { stackEnd_ = end; }
    void bindNative(uint32_t address, std::string name, Native routine);

    Result run(uint64_t budget);

    // Called at every instruction boundary before the next instruction (and
    // before a waiting interrupt is taken); tests raise requests from it.
    std::function<void(Core&)> onBoundary;
    void raiseInterrupt(bool high) { (high ? pendingHigh_ : pendingLow_) = true; }
    bool interruptPending(bool high) const { return high ? pendingHigh_ : pendingLow_; }
    // The interrupts being served, outermost first (true for high priority).
    const std::vector<bool>& serving() const { return serving_; }
    uint64_t interruptsTaken() const { return taken_; }

    uint8_t w() const { return mem[WREG]; }
    void setW(uint8_t v) { mem[WREG] = v; }
    uint8_t bsr() const { return mem[BSR]; }
    uint16_t fsr(int n) const;
    void setFsr(int n, uint16_t v);
    uint32_t tblptr() const;
    void setTblptr(uint32_t v);
    const std::vector<uint32_t>& returnStack() const { return stack_; }

private:
    std::vector<uint8_t> rom_ = std::vector<uint8_t>(kRomSize, 0);
    std::vector<bool> loaded_ = std::vector<bool>(kRomSize, false);
    std::set<uint32_t> stops_;
    uint16_t stackEnd_ = 0;
    struct Bound {
        std::string name;
        Native routine;
    };
    std::map<uint32_t, Bound> natives_;
    std::vector<uint32_t> stack_;
    uint8_t shadowW_ = 0, shadowStatus_ = 0, shadowBsr_ = 0;
    bool pendingHigh_ = false, pendingLow_ = false;
    std::vector<bool> serving_;
    uint64_t taken_ = 0;
    uint32_t next_ = 0;  // program counter after the instruction being run
    End fault_ = End::Stop;
    std::string why_;

    bool fail(End end, std::string why);
    bool push(uint32_t address);
    bool pop(uint32_t& address);
    uint16_t word(uint32_t address) const { return static_cast<uint16_t>(rom_[address] | rom_[address + 1] << 8); }
    bool wordAt(uint32_t address, uint16_t& w) const;
    uint16_t fileAddress(uint16_t w, bool banked) const;
    uint16_t resolve(uint16_t address);
    uint8_t read(uint16_t address);
    void write(uint16_t address, uint8_t v);
    uint32_t sizeAt(uint32_t address) const;
    bool takeInterrupt();
    bool step();
};

// The symbols of a linked executable: name -> value, for data memory and for
// program memory apart. An external definition wins over a static symbol
// of the same name.
struct ImageSymbols {
    std::map<std::string, uint32_t> data;
    std::map<std::string, uint32_t> program;
};
ImageSymbols imageSymbols(const Coff& executable);

// Runs a math-library routine on the software stack as compiled code calls
// it: the operands are the `takes` bytes below FSR1, the result replaces
// them and FSR1 ends `takes - leaves` bytes lower; FSR0, FSR2, TBLPTR,
// TABLAT and BSR keep their values. Refuses (with the reason) a call with
// fewer bytes above `stackStart` than the routine takes, and a routine
// model that breaks the contract. Bind it with Core::bindNative.
std::string callMathRoutine(Core& core, const mathlib::Routine& routine, uint16_t stackStart);

// Runs a routine of the non-extended build's library, whose operands and
// results lie in fixed bytes of access RAM (q8x_mathlib.h); refuses an
// unknown name and a layout outside the access RAM.
std::string callFixedMathRoutine(Core& core, std::string_view name, const mathlib::FixedLayout& layout);

}  // namespace q8x
