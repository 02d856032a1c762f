/*
 * Interprets Q8X machine code from an image of program memory, one instruction at a time, so
 * compiled code can run on the host. The loaders fill rom_ and mark each stored byte in loaded_;
 * run() then loops over stop addresses, the budget, the boundary hook, interrupts and either a
 * bound native routine or step(). An operand passes through fileAddress() and resolve() to read()
 * or write(), and control flow is expressed by changing next_, which becomes pc when the
 * instruction succeeds. Errors are gathered by fail() and turned into a Result by run(). The last
 * functions collect an image's symbols and carry out math routines on the core's memory in place
 * of their machine code.
 */
#include "compiler/back/tests/q8x_core.h"

#include <cstdio>
#include <sstream>

#include "LanguageToolShared/mginst.h"
#include "compiler/back/tests/q8x_alu.h"
#include "compiler/back/tests/q8x_mathlib.h"
#include "objfile/Coff.h"

namespace q8x {

namespace {

// digits is a minimum width, not a limit: 0x1F prints as 0x001F with the default 4, while 0x12345
// keeps its five digits. A full 32-bit value takes 10 characters and the terminator, which the
// buffer holds.
std::string hex(uint32_t v, int digits = 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(v));
    return buf;
}

}  // namespace

std::string Core::Result::describe() const {
    return why + " at PC " + hex(pc, 6) + (instruction.empty() ? "" : " (" + instruction + ")");
}

// Bytes past the end of program memory are dropped without a report, so callers that care must
// check the range first. Loading an address twice keeps the later byte.
void Core::loadRom(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size() && address + i < kRomSize; ++i) {
        rom_[address + i] = bytes[i];
        loaded_[address + i] = true;
    }
}

std::string Core::loadExecutable(const Coff& executable) {
    // The image says which core it is for; the real core of a
    // non-extended image has no extended instruction and no indexed
    // operand, so neither may run here.
    extended = (executable.cFileHdr.f_flags & F_EXTENDED) != 0;
    // Rounds the width up to whole bytes, so 12 and 16 bits both give 2. A section at s_paddr
    // 0x100 in a 16-bit image therefore starts at byte 0x200. A width of 0 gives 0 here and is
    // treated as 1 below, which takes s_paddr as a byte address.
    const uint32_t wordBytes = (executable.cOptHdr.rom_width_bits + 7) / 8;
    for (const auto& [name, header] : executable.cScnHdr) {
        Coff::ScnType type = Coff::getScnType(header);
        if (type != Coff::code && type != Coff::romdata) continue;
        auto raw = executable.cRawData.find(name);
        if (raw == executable.cRawData.end() || raw->second.size() == 0) continue;
        const uint32_t first = header.s_paddr * (wordBytes == 0 ? 1 : wordBytes);
        // Configuration bytes lie above program memory; they hold no code.
        if (first >= kRomSize) continue;
        // A section that starts inside program memory must also end there, because loadRom would
        // cut it off silently. Sections copied before this return stay loaded.
        if (first + raw->second.size() > kRomSize) return "section " + name + " ends beyond program memory";
        const uint8_t* b = raw->second.bytes();
        loadRom(first, std::vector<uint8_t>(b, b + raw->second.size()));
    }
    return "";
}

// Reads Intel HEX text record by record and stores data as it goes, so an error leaves the earlier
// records in memory. Lines after the end record are not looked at. Unlike loadExecutable this does
// not touch extended, which keeps whatever value it had.
std::string Core::loadHex(const std::string& text) {
    std::istringstream in(text);
    uint32_t base = 0;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string where = "HEX line " + std::to_string(lineNo);
        // A record is a colon followed by pairs of digits, hence an odd length, and needs at least
        // five bytes: count, two address bytes, type and checksum. That makes 11 characters, and
        // it guarantees that rec[0] to rec[3] exist below.
        if (line[0] != ':' || line.size() % 2 == 0 || line.size() < 11) return where + ": not a record";
        std::vector<uint8_t> rec;
        for (size_t i = 1; i < line.size(); i += 2) {
            unsigned v = 0;
            if (std::sscanf(line.c_str() + i, "%2x", &v) != 1) return where + ": not hexadecimal";
            rec.push_back(static_cast<uint8_t>(v));
        }
        // All bytes including the checksum must add up to 0 modulo 256. For the end record
        // :00000001FF the sum is 0x01 + 0xFF = 0x100, which truncates to 0.
        uint8_t sum = 0;
        for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
        if (sum != 0) return where + ": wrong checksum";
        const size_t count = rec[0];
        // Ties the stated count to the bytes present, so the data range taken from rec in the
        // cases below cannot run past its end.
        if (rec.size() != count + 5) return where + ": wrong length";
        const uint32_t offset = static_cast<uint32_t>(rec[1] << 8 | rec[2]);
        switch (rec[3]) {
            case 0: {
                // base stays in force from one segment or address record until the next, so the
                // order of records matters.
                const uint32_t at = base + offset;
                if (at >= kRomSize) break;  // configuration bytes
                loadRom(at, std::vector<uint8_t>(rec.begin() + 4, rec.begin() + 4 + static_cast<long>(count)));
                break;
            }
            case 1: return "";
            case 2:
                if (count != 2) return where + ": wrong segment record";
                // A segment value counts units of 16 bytes: data 10 00 gives base 0x10000.
                base = static_cast<uint32_t>(rec[4] << 8 | rec[5]) << 4;
                break;
            case 4:
                if (count != 2) return where + ": wrong address record";
                // The two bytes are the upper half of a 32-bit address: data 00 01 gives base
                // 0x10000.
                base = static_cast<uint32_t>(rec[4] << 8 | rec[5]) << 16;
                break;
            default: return where + ": unknown record type " + std::to_string(rec[3]);
        }
    }
    // The text ran out before a type 1 record, which is how a truncated file shows up even when
    // every record in it is well formed.
    return "no end record";
}

// run() looks here before it fetches code, so the routine replaces whatever program memory holds
// at the address, and nothing need be loaded there. Binding an address again replaces the earlier
// routine.
void Core::bindNative(uint32_t address, std::string name, Native routine) {
    natives_[address] = Bound{std::move(name), std::move(routine)};
}

// The high byte sits one address above the low byte and contributes 4 bits, giving a 12-bit data
// address. n must be 0 to 2, since it indexes the table unchecked.
uint16_t Core::fsr(int n) const {
    static const uint16_t low[3] = {FSR0L, FSR1L, FSR2L};
    return static_cast<uint16_t>(mem[low[n]] | (mem[low[n] + 1] & 0x0F) << 8);
}

// Keeps 12 bits, so a pointer wraps around data memory: 0x1000 is stored as 0x000 and one below 0
// as 0xFFF. Callers rely on this and pass p + 1 or p - 1 without masking.
void Core::setFsr(int n, uint16_t v) {
    static const uint16_t low[3] = {FSR0L, FSR1L, FSR2L};
    mem[low[n]] = static_cast<uint8_t>(v);
    mem[low[n] + 1] = static_cast<uint8_t>(v >> 8 & 0x0F);
}

// The pointer has 22 bits; the upper register supplies 6 of them.
uint32_t Core::tblptr() const { return mem[TBLPTRL] | mem[TBLPTRH] << 8 | (mem[TBLPTRU] & 0x3F) << 16; }

void Core::setTblptr(uint32_t v) {
    mem[TBLPTRL] = static_cast<uint8_t>(v);
    mem[TBLPTRH] = static_cast<uint8_t>(v >> 8);
    mem[TBLPTRU] = static_cast<uint8_t>(v >> 16 & 0x3F);
}

// Keeps the first failure of an instruction, since later ones are often consequences of it; run()
// clears why_ before the next instruction. It returns false so that callers can pass the result
// straight on. Helpers that return a value ignore it, and step() picks the failure up from why_ at
// its end.
bool Core::fail(End end, std::string why) {
    if (why_.empty()) {
        fault_ = end;
        why_ = std::move(why);
    }
    return false;
}

// A full stack ends the run rather than dropping an entry. The mask keeps the address inside
// program memory and needs kRomSize to be a power of two.
bool Core::push(uint32_t address) {
    if (stack_.size() >= kReturnStackDepth)
        return fail(End::ReturnStack, "return stack overflow: all " + std::to_string(kReturnStackDepth) + " entries in use");
    stack_.push_back(address & (kRomSize - 1));
    return true;
}

bool Core::pop(uint32_t& address) {
    if (stack_.empty()) return fail(End::ReturnStack, "return stack underflow");
    address = stack_.back();
    stack_.pop_back();
    return true;
}

// Both bytes must have been loaded, so a half-filled word does not count as code. On false, w is
// left as the caller set it; run() depends on this for its preset next.
bool Core::wordAt(uint32_t address, uint16_t& w) const {
    if (address + 1 >= kRomSize || !loaded_[address] || !loaded_[address + 1]) return false;
    w = word(address);
    return true;
}

// Bytes the instruction at an address takes: 4 for a valid two-word
// instruction, else 2.
uint32_t Core::sizeAt(uint32_t address) const {
    // skip() in step() needs this size: jumping 2 bytes over a two-word instruction would land on
    // its second word. An unloaded or invalid word counts as 2, and the fault appears when
    // execution reaches it.
    uint16_t w;
    if (!wordAt(address, w) || !isOpcodeValid(w, INSTSET_Q8X, extended)) return 2;
    return hasWord2(getInstType(w, INSTSET_Q8X), INSTSET_Q8X) ? 4 : 2;
}

// The data address of the register operand of the file-register word w:
// banked through BSR (the access bit set), [FSR2+f] for the indexed
// literal-offset form in extended mode, else the access bank, whose lower
// part ends on the modelled devices where the indexed range ends.
uint16_t Core::fileAddress(uint16_t w, bool banked) const {
    // The tests go from banked to indexed to access bank. With BSR 3 and f 0x25 a banked operand
    // is 0x325; unbanked and not indexed, f 0xFF is at or above the limit and becomes 0xFFF, while
    // an f below the limit stays as it is in bank 0.
    const uint8_t f = static_cast<uint8_t>(getOperandOne(w, INSTSET_Q8X));
    if (banked) return static_cast<uint16_t>((mem[BSR] & 0x0F) << 8 | f);
    if (extended && isIndexedLiteralOffset(w)) return static_cast<uint16_t>((fsr(2) + f) & 0xFFF);
    if (f < Q8X_INDEXED_OFFSET_END) return f;
    return static_cast<uint16_t>(0xF00 | f);
}

// An indirect register to the address it reaches, moving its FSR as the
// register says; any other address stays.
uint16_t Core::resolve(uint16_t a) {
    // Each FSR has five neighbouring register addresses, from PLUSW up to INDF. Calling resolve()
    // can move an FSR, so an instruction must call it once per operand and use the returned
    // address for both its read and its write.
    auto indirect = [](uint16_t t) {
        return (t >= PLUSW2 && t <= INDF2) || (t >= PLUSW1 && t <= INDF1) || (t >= PLUSW0 && t <= INDF0);
    };
    a &= 0xFFF;
    if (!indirect(a)) return a;
    // The comparisons run from the highest group down and work because a is already known to lie
    // in one of the three ranges.
    const int n = a >= PLUSW0 ? 0 : a >= PLUSW1 ? 1 : 2;
    const uint16_t base = n == 0 ? PLUSW0 : n == 1 ? PLUSW1 : PLUSW2;
    const uint16_t p = fsr(n);
    // Post-modifying forms and INDF reach the old pointer, PREINC the new one. With the FSR at
    // 0x1FF, POSTINC reaches 0x1FF and PREINC 0x200, and both leave 0x200. PLUSW takes W as signed
    // and leaves the FSR alone: W 0xFE with the FSR at 0x200 reaches 0x1FE.
    uint16_t target = p;
    switch (a - base) {
        case 0: target = static_cast<uint16_t>((p + static_cast<int8_t>(mem[WREG])) & 0xFFF); break;  // PLUSW
        case 1: target = static_cast<uint16_t>((p + 1) & 0xFFF); setFsr(n, target); break;            // PREINC
        case 2: setFsr(n, static_cast<uint16_t>(p - 1)); break;                                        // POSTDEC
        case 3: setFsr(n, static_cast<uint16_t>(p + 1)); break;                                        // POSTINC
        default: break;                                                                                // INDF
    }
    // The target is not resolved a second time. The access still goes ahead with this address, and
    // step() ends the run afterwards.
    if (indirect(target))
        fail(End::Unknown, "indirect access through FSR" + std::to_string(n) + " to indirect register " + hex(target, 3));
    return target;
}

uint8_t Core::read(uint16_t a) {
    a &= 0xFFF;
    switch (a) {
        case PCL:
            // Reading PCL also latches the upper program counter bytes, so a plain read has a side
            // effect. The value comes from next_, which step() has already set to the address
            // after the whole instruction, 4 bytes on for a two-word one.
            mem[PCLATH] = static_cast<uint8_t>(next_ >> 8);
            mem[PCLATU] = static_cast<uint8_t>(next_ >> 16 & 0x1F);
            return static_cast<uint8_t>(next_);
        case STKPTR: return static_cast<uint8_t>(stack_.size());
        case TOSL: case TOSH: case TOSU:
            if (stack_.empty()) {
                fail(End::Unknown, "top of an empty return stack read");
                return 0;
            }
            // The three addresses are consecutive, so the distance from TOSL selects the byte:
            // with 0x012345 on top, TOSH shifts by 8 and yields 0x23.
            return static_cast<uint8_t>(stack_.back() >> 8 * (a - TOSL));
        default: return mem[a];
    }
}

void Core::write(uint16_t a, uint8_t v) {
    a &= 0xFFF;
    switch (a) {
        // Registers with fewer than 8 bits drop the rest on the way in, so a later read shows what
        // was kept.
        case BSR: mem[a] = v & 0x0F; break;
        case FSR0H: case FSR1H: case FSR2H: mem[a] = v & 0x0F; break;
        case TBLPTRU: mem[a] = v & 0x3F; break;
        case STATUS: mem[a] = v & 0x1F; break;
        case PCL:
            mem[a] = v;
            // Writing PCL is a jump that takes its upper bits from PCLATU and PCLATH, so code must
            // set those first. Bit 0 is cleared because instructions start at even addresses.
            next_ = (static_cast<uint32_t>(mem[PCLATU] & 0x1F) << 16 | mem[PCLATH] << 8 | v) & 0x1FFFFE;
            break;
        case STKPTR: fail(End::Unknown, "write to STKPTR"); break;
        case TOSL: case TOSH: case TOSU:
            if (stack_.empty()) {
                fail(End::Unknown, "top of an empty return stack written");
                break;
            }
            {
                const int shift = 8 * (a - TOSL);
                uint32_t& top = stack_.back();
                // Replaces one byte of the top entry: 0x001234 with 0x56 written to TOSH becomes
                // 0x005634. The address is then cut to program memory, as push() does.
                top = (top & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift;
                top &= kRomSize - 1;
            }
            break;
        default: mem[a] = v; break;
    }
}

// Stop and budget are tested before anything runs, so the instruction at a stop address is not
// executed. A native routine counts as one step however much it does.
Core::Result Core::run(uint64_t budget) {
    Result r;
    for (;;) {
        r.pc = pc;
        if (stops_.count(pc)) {
            r.end = End::Stop;
            r.why = "stop address reached";
            return r;
        }
        if (r.steps >= budget) {
            r.end = End::Budget;
            r.why = "instruction budget of " + std::to_string(budget) + " used up";
            return r;
        }
        // Cleared before the hook and the interrupt, so that a failure raised by either is not
        // wiped before it can be reported.
        why_.clear();
        if (onBoundary) onBoundary(*this);
        if ((pendingHigh_ || pendingLow_) && !takeInterrupt()) {
            r.end = fault_;
            r.why = why_;
            return r;
        }
        // An interrupt, or the hook, may have moved pc, so the address is recorded and compared
        // again. Without this a stop placed on an interrupt vector would be run through.
        r.pc = pc;
        if (stops_.count(pc)) {
            r.end = End::Stop;
            r.why = "stop address reached";
            return r;
        }
        ++r.steps;
        auto native = natives_.find(pc);
        bool ok;
        if (native != natives_.end()) {
            // Any text returned refuses the call and ends the run with pc still at the routine's
            // address.
            std::string refused = native->second.routine(*this);
            if (!refused.empty()) {
                r.end = End::Refused;
                r.why = native->second.name + ": " + refused;
                return r;
            }
            // The routine stands for a whole called function, so the core now does its return.
            // Reaching the address by a jump with an empty stack is an underflow.
            uint32_t back = 0;
            ok = pop(back);
            if (ok) pc = back;
        } else {
            ok = step();
        }
        // A stackEnd_ of 0 turns the check off. FSR1 may equal the end: with 0x3FF as the end,
        // 0x3FF passes and 0x400 fails.
        if (ok && stackEnd_ && fsr(1) > stackEnd_) {
            ok = fail(End::SoftStack, "software stack overflow: FSR1 at " + hex(fsr(1), 3) + ", past the stack's end " +
                                          hex(stackEnd_, 3));
        }
        if (!ok) {
            r.end = fault_;
            r.why = why_;
            // The instruction that failed: a stack overflow is seen after it ran.
            const uint32_t at = r.end == End::SoftStack ? r.pc : pc;
            // next stays 0 when nothing is loaded after the instruction. Using pc for the other
            // faults works because step() advances it on success alone.
            uint16_t w, next = 0;
            if (wordAt(at, w) && isOpcodeValid(w, INSTSET_Q8X, extended)) {
                wordAt(at + 2, next);
                uint8_t count = 0;
                r.instruction = disasm(at, w, next, &count, INSTSET_Q8X, extended);
                while (!r.instruction.empty() && r.instruction.back() == ' ') r.instruction.pop_back();
            }
            return r;
        }
    }
}

// Vectors to a waiting request the enable bits let in; false when the
// return stack has no room for the interrupted address.
bool Core::takeInterrupt() {
    uint8_t& intcon = mem[INTCON];
    // The same two bits gate both modes: GIEH/GIE for every request, and
    // GIEL/PEIE besides for a low (peripheral) one.
    bool high;
    // A waiting high request goes first. One that the enable bits hold back stays pending and is
    // looked at again before the next instruction.
    if (pendingHigh_ && (intcon & kGIEH))
        high = true;
    else if (pendingLow_ && (intcon & kGIEH) && (intcon & kGIEL))
        high = false;
    else
        return true;
    // Done before any state changes, so a full stack leaves the request pending and the shadow
    // registers intact.
    if (!push(pc)) return false;
    (high ? pendingHigh_ : pendingLow_) = false;
    // The same shadow set serves CALL with its save bit, so whichever saves later overwrites the
    // earlier values.
    shadowW_ = mem[WREG];
    shadowStatus_ = mem[STATUS];
    shadowBsr_ = mem[BSR];
    // The low vector exists only while kIPEN is set; otherwise a low request also goes to the high
    // vector. Serving at the low vector clears just kGIEL, so a high request can still break in,
    // while the high vector clears kGIEH and shuts out both.
    const bool lowVector = !high && (mem[RCON] & kIPEN);
    intcon &= static_cast<uint8_t>(~(lowVector ? kGIEL : kGIEH));
    serving_.push_back(high);
    ++taken_;
    pc = lowVector ? kLowVector : kHighVector;
    return true;
}

// Runs the instruction at pc; false with fault_ and why_ set when the run
// must end.
bool Core::step() {
    if (pc & 1) return fail(End::Unknown, "odd program counter");
    uint16_t w;
    if (!wordAt(pc, w)) return fail(End::Unknown, "no code in program memory");
    if (!isOpcodeValid(w, INSTSET_Q8X, extended)) {
        // Repeats the check as if extended mode were on, purely to give a clearer message for code
        // built for the wrong mode.
        if (isOpcodeValid(w, INSTSET_Q8X, 1))
            return fail(End::Unknown, "extended-only instruction " + std::string(getInstName(getInstType(w, INSTSET_Q8X))) +
                                          " (word " + hex(w) + ") in a non-extended image");
        return fail(End::Unknown, "unknown instruction word " + hex(w));
    }
    const InstType type = getInstType(w, INSTSET_Q8X);
    const uint16_t o1 = getOperandOne(w, INSTSET_Q8X);
    const uint16_t o2 = getOperandTwo(w, INSTSET_Q8X);
    const uint16_t o3 = getOperandThree(w, INSTSET_Q8X);
    uint16_t w2 = 0;
    // The default successor is set before execution, because calls push it, skips add to it, PCL
    // reads return it and jumps replace it. pc itself stays on this instruction until the end.
    next_ = pc + 2;
    if (hasWord2(type, INSTSET_Q8X)) {
        if (!wordAt(pc + 2, w2) || (w2 & 0xF000) != 0xF000)
            return fail(End::Unknown, std::string(getInstName(type)) + " without its second word");
        next_ = pc + 4;
    }

    uint8_t& status = mem[STATUS];
    // W and carry are copied before operands are resolved or flags written, so every case computes
    // with the values from before the instruction. status, by contrast, is a live reference into
    // mem.
    const uint8_t wv = mem[WREG];
    const int c = (status & kC) ? 1 : 0;
    // Offsets count words from the following instruction, so -1 gives pc + 2 - 2 and branches to
    // itself. Unsigned wraparound and the mask handle backward targets.
    auto branch = [&](int32_t words) { next_ = (pc + 2 + 2 * static_cast<uint32_t>(words)) & (kRomSize - 1); };
    auto skip = [&]() { next_ += sizeAt(next_); };
    // o2 is the destination bit here: set stores back to the register through write(), with its
    // special cases, and clear stores in W.
    auto toDest = [&](uint16_t a, uint8_t v) {
        if (o2)
            write(a, v);
        else
            mem[WREG] = v;
    };

    switch (type) {
        // Byte operations on f, d, a.
        case ADDWF: case ADDWFC: case SUBWF: case SUBWFB: case SUBFWB: case ANDWF: case IORWF: case XORWF:
        case COMF: case MOVF: case RLNCF: case RRNCF: case RLCF: case RRCF: case SWAPF: case INCF: case DECF:
        case INCFSZ: case DECFSZ: case INFSNZ: case DCFSNZ: {
            const uint16_t a = resolve(fileAddress(w, o3 != 0));
            const uint8_t f = read(a);
            uint8_t v = 0;
            switch (type) {
                case ADDWF: v = addWithFlags(status, wv, f, 0); break;
                case ADDWFC: v = addWithFlags(status, wv, f, c); break;
                // f - W is formed as f + ~W + 1. For 5 - 3 that is 0x05 + 0xFC + 1 = 0x102, so the
                // result is 2 and C is set, meaning no borrow.
                case SUBWF: v = addWithFlags(status, f, static_cast<uint8_t>(~wv), 1); break;
                case SUBWFB: v = addWithFlags(status, f, static_cast<uint8_t>(~wv), c); break;
                case SUBFWB: v = addWithFlags(status, wv, static_cast<uint8_t>(~f), c); break;
                case ANDWF: v = wv & f; setZN(status, v); break;
                case IORWF: v = wv | f; setZN(status, v); break;
                case XORWF: v = wv ^ f; setZN(status, v); break;
                case COMF: v = static_cast<uint8_t>(~f); setZN(status, v); break;
                case MOVF: v = f; setZN(status, v); break;
                case RLNCF: v = static_cast<uint8_t>(f << 1 | f >> 7); setZN(status, v); break;
                case RRNCF: v = static_cast<uint8_t>(f >> 1 | f << 7); setZN(status, v); break;
                case RLCF: v = static_cast<uint8_t>(f << 1 | c); setFlag(status, kC, f & 0x80); setZN(status, v); break;
                case RRCF: v = static_cast<uint8_t>(f >> 1 | c << 7); setFlag(status, kC, f & 1); setZN(status, v); break;
                case SWAPF: v = static_cast<uint8_t>(f << 4 | f >> 4); break;
                case INCF: v = addWithFlags(status, f, 1, 0); break;
                // Adding 0xFF subtracts 1 and sets all five flags: 1 becomes 0 with C set, and 0
                // becomes 0xFF with C clear.
                case DECF: v = addWithFlags(status, f, 0xFF, 0); break;
                // The four counting skips leave the flags alone, and the count is still stored by
                // toDest whether or not the skip is taken.
                case INCFSZ: v = static_cast<uint8_t>(f + 1); if (v == 0) skip(); break;
                case DECFSZ: v = static_cast<uint8_t>(f - 1); if (v == 0) skip(); break;
                case INFSNZ: v = static_cast<uint8_t>(f + 1); if (v != 0) skip(); break;
                case DCFSNZ: v = static_cast<uint8_t>(f - 1); if (v != 0) skip(); break;
                default: break;
            }
            toDest(a, v);
            break;
        }
        // Operations on f, a.
        case CLRF: case SETF: case MOVWF: case NEGF: case MULWF: case CPFSEQ: case CPFSGT: case CPFSLT:
        case TSTFSZ: {
            const uint16_t a = resolve(fileAddress(w, o2 != 0));
            switch (type) {
                // CLRF, SETF and MOVWF write without reading first, which matters for PCL, where a
                // read changes the latches. Z is set after the write, so clearing STATUS itself
                // leaves 0x04 in it.
                case CLRF: write(a, 0); setFlag(status, kZ, true); break;
                case SETF: write(a, 0xFF); break;
                case MOVWF: write(a, wv); break;
                // 0 - f as 0 + ~f + 1: f 1 gives 0xFF with N set and C clear, f 0 gives 0 with Z
                // and C set.
                case NEGF: write(a, addWithFlags(status, 0, static_cast<uint8_t>(~read(a)), 1)); break;
                case MULWF: {
                    // The product is unsigned and fits the register pair, at most 0xFF * 0xFF =
                    // 0xFE01. No flag changes.
                    const unsigned p = wv * read(a);
                    mem[PRODL] = static_cast<uint8_t>(p);
                    mem[PRODH] = static_cast<uint8_t>(p >> 8);
                    break;
                }
                case CPFSEQ: if (read(a) == wv) skip(); break;
                case CPFSGT: if (read(a) > wv) skip(); break;
                case CPFSLT: if (read(a) < wv) skip(); break;
                case TSTFSZ: if (read(a) == 0) skip(); break;
                default: break;
            }
            break;
        }
        // Bit operations on f, b, a.
        case BCF: case BSF: case BTG: case BTFSC: case BTFSS: {
            const uint16_t a = resolve(fileAddress(w, o3 != 0));
            const uint8_t m = static_cast<uint8_t>(1u << (o2 & 7));
            const uint8_t f = read(a);
            switch (type) {
                case BCF: write(a, f & ~m); break;
                case BSF: write(a, f | m); break;
                case BTG: write(a, f ^ m); break;
                case BTFSC: if ((f & m) == 0) skip(); break;
                case BTFSS: if ((f & m) != 0) skip(); break;
                default: break;
            }
            break;
        }
        // Literal operations.
        case MOVLW: mem[WREG] = static_cast<uint8_t>(o1); break;
        case ADDLW: mem[WREG] = addWithFlags(status, wv, static_cast<uint8_t>(o1), 0); break;
        // The literal is the minuend: 10 with W 3 gives 7.
        case SUBLW: mem[WREG] = addWithFlags(status, static_cast<uint8_t>(o1), static_cast<uint8_t>(~wv), 1); break;
        case ANDLW: mem[WREG] = static_cast<uint8_t>(wv & o1); setZN(status, mem[WREG]); break;
        case IORLW: mem[WREG] = static_cast<uint8_t>(wv | o1); setZN(status, mem[WREG]); break;
        case XORLW: mem[WREG] = static_cast<uint8_t>(wv ^ o1); setZN(status, mem[WREG]); break;
        case MULLW: {
            const unsigned p = wv * o1;
            mem[PRODL] = static_cast<uint8_t>(p);
            mem[PRODH] = static_cast<uint8_t>(p >> 8);
            break;
        }
        case MOVLB: mem[BSR] = static_cast<uint8_t>(o1 & 0x0F); break;
        case DAW: {
            unsigned v = wv;
            // Corrects W after adding packed decimal digits. 0x19 + 0x28 gives 0x41 with DC set,
            // and adding 6 makes 0x47. The upper test sees the corrected low digit: 0x9A becomes
            // 0xA0, then 0x100, leaving 0x00 with C set. A carry already present stays set.
            if ((v & 0x0F) > 9 || (status & kDC)) v += 0x06;
            if (v > 0x9F || c) v += 0x60;
            mem[WREG] = static_cast<uint8_t>(v);
            setFlag(status, kC, c || v > 0xFF);
            break;
        }
        // Moves between full addresses and the stack frame.
        case MOVFF: {
            // The source is resolved and read before the destination is resolved. With POSTINC0 as
            // both operands and FSR0 at p, the byte is read at p and written at p + 1, and FSR0
            // ends at p + 2.
            const uint8_t v = read(resolve(o1 & 0xFFF));
            write(resolve(w2 & 0xFFF), v);
            break;
        }
        case MOVSF: case MOVSS: {
            const uint16_t from = static_cast<uint16_t>((fsr(2) + (o1 & 0x7F)) & 0xFFF);
            const uint16_t to = type == MOVSF ? static_cast<uint16_t>(w2 & 0xFFF)
                                              : static_cast<uint16_t>((fsr(2) + (w2 & 0x7F)) & 0xFFF);
            const uint8_t v = read(resolve(from));
            write(resolve(to), v);
            break;
        }
        case PUSHL: {
            // The literal is stored where FSR2 points and the pointer then moves down, so FSR2
            // ends on the next free byte below it.
            const uint16_t p = fsr(2);
            write(resolve(p), static_cast<uint8_t>(o1));
            setFsr(2, static_cast<uint16_t>(p - 1));
            break;
        }
        case LFSR:
            // setFsr() and fsr() index a table of three, so 3 must be turned away here.
            if (o1 > 2) return fail(End::Unknown, "LFSR of FSR3");
            setFsr(static_cast<int>(o1), static_cast<uint16_t>(o2 << 8 | (w2 & 0xFF)));
            break;
        case ADDFSR: case SUBFSR:
            if (o1 > 2) return fail(End::Unknown, "ADDFSR or SUBFSR of FSR3");
            setFsr(static_cast<int>(o1), static_cast<uint16_t>(type == ADDFSR ? fsr(static_cast<int>(o1)) + o2
                                                                               : fsr(static_cast<int>(o1)) - o2));
            break;
        case ADDULNK: case SUBULNK: {
            // Adjusts FSR2 and returns in one instruction: the popped address becomes the next
            // one, as for RETURN.
            setFsr(2, static_cast<uint16_t>(type == ADDULNK ? fsr(2) + o1 : fsr(2) - o1));
            uint32_t back = 0;
            if (!pop(back)) break;
            next_ = back;
            break;
        }
        // Program memory through the table pointer.
        case TBLRD: case TBLRDPOSTINC: case TBLRDPOSTDEC: case TBLRDPREINC: {
            uint32_t p = tblptr();
            // The increment is stored before the read and lasts even if the read fails. p is then
            // cut to 22 bits to match what setTblptr() kept: 0x3FFFFF + 1 becomes 0.
            if (type == TBLRDPREINC) setTblptr(++p);
            p &= 0x3FFFFF;
            if (!romLoaded(p)) return fail(End::Unknown, "table read of program memory " + hex(p, 6) + " that holds nothing");
            mem[TABLAT] = rom_[p];
            if (type == TBLRDPOSTINC) setTblptr(p + 1);
            if (type == TBLRDPOSTDEC) setTblptr(p - 1);
            break;
        }
        case TBLWT: case TBLWTPOSTINC: case TBLWTPOSTDEC: case TBLWTPREINC: {
            uint32_t p = tblptr();
            if (type == TBLWTPREINC) setTblptr(++p);
            p &= 0x3FFFFF;
            if (p >= kRomSize) return fail(End::Unknown, "table write outside program memory at " + hex(p, 6));
            // The byte takes effect at once and counts as loaded, so later table reads, and even
            // instruction fetches, see it.
            rom_[p] = mem[TABLAT];
            loaded_[p] = true;
            if (type == TBLWTPOSTINC) setTblptr(p + 1);
            if (type == TBLWTPOSTDEC) setTblptr(p - 1);
            break;
        }
        // Control.
        case BRA: case RCALL: {
            // Sign-extends the 11-bit offset: 0x7FF becomes -1 and 0x400 becomes -1024.
            int32_t n = o1 & 0x7FF;
            if (n >= 0x400) n -= 0x800;
            // Must come before branch(), which overwrites next_, the return address.
            if (type == RCALL && !push(next_)) break;
            branch(n);
            break;
        }
        case BC: case BNC: case BZ: case BNZ: case BOV: case BNOV: case BN: case BNN: {
            bool take = false;
            switch (type) {
                case BC: take = status & kC; break;
                case BNC: take = !(status & kC); break;
                case BZ: take = status & kZ; break;
                case BNZ: take = !(status & kZ); break;
                case BOV: take = status & kOV; break;
                case BNOV: take = !(status & kOV); break;
                case BN: take = status & kN; break;
                case BNN: take = !(status & kN); break;
                default: break;
            }
            // The 8-bit offset is signed: 0xFE is -2 words, which leads to pc - 2.
            if (take) branch(static_cast<int8_t>(o1 & 0xFF));
            break;
        }
        // The two words hold a word address, doubled to get bytes: second word 0xF012 with low
        // byte 0x34 gives 0x1234, hence 0x2468.
        case GOTO: next_ = (static_cast<uint32_t>(w2 & 0xFFF) << 8 | (o1 & 0xFF)) << 1; break;
        case CALL: {
            if (!push(next_)) break;
            if (o2) {
                shadowW_ = wv;
                shadowStatus_ = status;
                shadowBsr_ = mem[BSR];
            }
            next_ = (static_cast<uint32_t>(w2 & 0xFFF) << 8 | (o1 & 0xFF)) << 1;
            break;
        }
        case CALLW:
            if (!push(next_)) break;
            // W supplies the low byte of the target and the PCLATU and PCLATH latches the rest, so
            // both must be set before the call.
            next_ = (static_cast<uint32_t>(mem[PCLATU] & 0x1F) << 16 | mem[PCLATH] << 8 | wv) & 0x1FFFFE;
            break;
        case RETURN: case RETFIE: case RETLW: {
            uint32_t back = 0;
            if (!pop(back)) break;
            if (type == RETFIE) {
                // Undoes the disabling in takeInterrupt(): if kGIEH is still set, it was kGIEL
                // that had been cleared for the low vector; otherwise kGIEH goes back on.
                mem[INTCON] |= (mem[INTCON] & kGIEH) ? kGIEL : kGIEH;
                if (!serving_.empty()) serving_.pop_back();
            }
            // Tested first because o1 is a literal for RETLW but the restore bit for the other
            // two; a nonzero literal would otherwise bring back the shadow registers.
            if (type == RETLW) {
                mem[WREG] = static_cast<uint8_t>(o1);
            } else if (o1) {
                mem[WREG] = shadowW_;
                mem[STATUS] = shadowStatus_;
                mem[BSR] = shadowBsr_;
            }
            next_ = back;
            break;
        }
        case PUSH: push(next_); break;
        case POP: {
            uint32_t dropped = 0;
            pop(dropped);
            break;
        }
        case NOP: case CLRWDT: break;
        case WORD2: return fail(End::Unknown, "second word of a two-word instruction executed");
        case RESET: return fail(End::Unknown, "RESET executed");
        case SLEEP: return fail(End::Unknown, "SLEEP with no wake-up source");
        default: return fail(End::Unknown, std::string(getInstName(type)) + " is not modelled");
    }
    // Catches failures whose return value was ignored above, such as those from resolve(), read(),
    // write(), push() and pop(). Returning before the assignment keeps pc on the failing
    // instruction for the report.
    if (!why_.empty()) return false;
    pc = next_;
    return true;
}

// Sorts the defined symbols of an image into program and data tables by the type of their section.
ImageSymbols imageSymbols(const Coff& executable) {
    ImageSymbols out;
    std::map<std::string, bool> external;  // name -> the kept value is an external definition
    for (size_t i = 0; i < executable.cSymbolTbl.size(); ++i) {
        if (i < executable.cSymbolKind.size() && executable.cSymbolKind[i] != 0) continue;
        const syment& s = executable.cSymbolTbl[i];
        if (s.n_sclass != C_EXT && s.n_sclass != C_STAT && s.n_sclass != C_LABEL) continue;
        // In COFF, section numbers start at 1; zero and negative values mark undefined, absolute
        // and debugging symbols, which have no place in a section.
        if (s.n_scnum <= 0) continue;
        auto section = executable.cScnNum.find(s.n_scnum);
        if (section == executable.cScnNum.end()) continue;
        auto header = executable.cScnHdr.find(section->second);
        if (header == executable.cScnHdr.end()) continue;
        const std::string name = Coff::getName(s, executable.cStringTbl);
        if (name.empty() || name[0] == '.') continue;
        Coff::ScnType type = Coff::getScnType(header->second);
        auto& table = type == Coff::code || type == Coff::romdata ? out.program : out.data;
        const bool ext = s.n_sclass == C_EXT;
        auto kept = external.find(name);
        // An external definition replaces a static or label of the same name, whichever comes
        // first in the table. Between two of equal standing the first one stays.
        if (kept != external.end() && (kept->second || !ext)) continue;
        table[name] = s.n_value;
        external[name] = ext;
    }
    return out;
}

// Runs the model of a routine that takes its arguments from the software stack. That stack grows
// upward with FSR1 just above the last byte, so the arguments lie directly below FSR1 and the
// result takes their place. With FSR1 at 0x310, 4 bytes taken and 2 left, the result starts at
// 0x30C and FSR1 ends at 0x30E.
std::string callMathRoutine(Core& core, const mathlib::Routine& routine, uint16_t stackStart) {
    const uint16_t sp = core.fsr(1);
    // The first test keeps the difference in the second from being negative.
    if (sp < stackStart || sp - stackStart < routine.takes)
        return "takes " + std::to_string(routine.takes) + " bytes from the software stack, but FSR1 " + hex(sp, 3) +
               " is only " + std::to_string(static_cast<int>(sp) - stackStart) + " bytes above its start " +
               hex(stackStart, 3);
    struct Kept {
        uint16_t fsr0, fsr2;
        uint32_t tblptr;
        uint8_t tablat, bsr;
        bool operator==(const Kept&) const = default;
    };
    auto kept = [&]() { return Kept{core.fsr(0), core.fsr(2), core.tblptr(), core.mem[Core::TABLAT], core.bsr()}; };
    const Kept before = kept();
    const uint16_t base = static_cast<uint16_t>(sp - routine.takes);
    // A copy, because the result is written over the same bytes.
    std::vector<uint8_t> taken(core.mem + base, core.mem + sp);
    std::vector<uint8_t> result;
    uint8_t w = core.w();
    routine.compute(taken, result, w);
    if (result.size() != static_cast<size_t>(routine.leaves))
        return "the routine's model left " + std::to_string(result.size()) + " bytes instead of " +
               std::to_string(routine.leaves);
    for (size_t i = 0; i < result.size(); ++i) core.mem[(base + i) & 0xFFF] = result[i];
    core.setFsr(1, static_cast<uint16_t>(base + routine.leaves));
    if (routine.setsW) core.setW(w);
    if (core.fsr(1) != sp - routine.takes + routine.leaves) return "FSR1 not moved by the bytes taken less the bytes left";
    // These registers live in the same memory as the stack, so the comparison notices result bytes
    // that landed on them.
    if (!(kept() == before)) return "FSR0, FSR2, TBLPTR, TABLAT or BSR changed";
    return "";
}

}  // namespace q8x

namespace q8x {

// Runs a library routine whose operands sit at fixed addresses given by layout rather than on the
// software stack. W and the product registers are handed over as copies in access and are stored
// back after both checks pass, while data bytes change in core.mem as the routine writes them.
std::string callFixedMathRoutine(Core& core, std::string_view name, const mathlib::FixedLayout& layout) {
    mathlib::FixedAccess access;
    // The library's bytes must lie in access RAM, where compiled code
    // reaches them without bank selection.
    std::string outside;
    auto in_access = [&](uint16_t at) {
        // Remembers the first address out of range and lets the access go on, as the callbacks
        // cannot stop the routine. The run is therefore judged after it ends.
        if (at >= Q8X_INDEXED_OFFSET_END && outside.empty()) outside = "touches " + hex(at, 3) + ", outside the access RAM";
        return static_cast<uint16_t>(at & 0xFFF);
    };
    // Goes to mem directly instead of through Core::read(), so special registers have no side
    // effects here.
    access.read = [&](uint16_t at) { return core.mem[in_access(at)]; };
    access.write = [&](uint16_t at, uint8_t v) { core.mem[in_access(at)] = v; };
    access.w = core.w();
    access.prodl = core.mem[Core::PRODL];
    access.prodh = core.mem[Core::PRODH];
    if (!mathlib::runFixedRoutine(name, layout, access)) return "no routine " + std::string(name) + " in the library";
    if (!outside.empty()) return outside;
    core.setW(access.w);
    core.mem[Core::PRODL] = access.prodl;
    core.mem[Core::PRODH] = access.prodh;
    return "";
}

}  // namespace q8x
