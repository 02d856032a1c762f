// Test-only model of the Q8X core that runs code lists of instruction
// records: 4 KiB of banked data memory with the access bank, W, BSR,
// STATUS, the three FSRs with their indirect registers, PROD and the table
// pointer over a program-memory array. Pseudo branches with a literal
// displacement count instruction nodes from the branch; a branch to a label
// outside the list ends the run and reports the label.
//
// Calls: CALL of a symbol runs the native routine bound to it; RCALL with a
// literal calls the node that many nodes after the one following it (the
// hardware's relative form); RETURN and RETFIE go back, and end the run when
// nothing was called (the code under test returned). A write to PCL jumps
// to the program address PCLATU:PCLATH:W, which must have a native routine
// bound: it runs and returns to the caller as its RETURN would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct inst;
struct inst_operand;
struct ocode;
struct symbol;

class Q8xSim {
public:
    enum Flag : uint8_t { C = 0x01, DC = 0x02, Z = 0x04, OV = 0x08, N = 0x10 };
    enum : uint16_t {
        A_STATUS = 0xFD8, A_FSR2L = 0xFD9, A_FSR2H = 0xFDA, A_PLUSW2 = 0xFDB, A_PREINC2 = 0xFDC,
        A_POSTDEC2 = 0xFDD, A_POSTINC2 = 0xFDE, A_INDF2 = 0xFDF, A_BSR = 0xFE0, A_FSR1L = 0xFE1,
        A_FSR1H = 0xFE2, A_PLUSW1 = 0xFE3, A_PREINC1 = 0xFE4, A_POSTDEC1 = 0xFE5, A_POSTINC1 = 0xFE6,
        A_INDF1 = 0xFE7, A_WREG = 0xFE8, A_FSR0L = 0xFE9, A_FSR0H = 0xFEA, A_PLUSW0 = 0xFEB,
        A_PREINC0 = 0xFEC, A_POSTDEC0 = 0xFED, A_POSTINC0 = 0xFEE, A_INDF0 = 0xFEF, A_PRODL = 0xFF3,
        A_PRODH = 0xFF4, A_TABLAT = 0xFF5, A_TBLPTRL = 0xFF6, A_TBLPTRH = 0xFF7, A_TBLPTRU = 0xFF8,
    };

    // Places the back-end register symbols; genInitSymbols must have run.
    Q8xSim();

    // Gives a symbol its address (data memory, or program memory for the
    // address relocations of MOVLW and friends).
    void place(const symbol* s, uint32_t address) { addr_[s] = address; }
    uint32_t address_of(const symbol* s) const;

    uint8_t mem[4096] = {};
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0);

    uint8_t w() const { return mem[A_WREG]; }
    void set_w(uint8_t v) { mem[A_WREG] = v; }
    uint8_t status() const { return mem[A_STATUS]; }
    bool flag(Flag f) const { return (mem[A_STATUS] & f) != 0; }
    void set_flag(Flag f, bool on) { mem[A_STATUS] = static_cast<uint8_t>(on ? mem[A_STATUS] | f : mem[A_STATUS] & ~f); }
    uint16_t fsr(int n) const;
    void set_fsr(int n, uint16_t v);
    uint32_t tblptr() const { return mem[A_TBLPTRL] | mem[A_TBLPTRH] << 8 | (mem[A_TBLPTRU] & 0x3F) << 16; }
    void set_tblptr(uint32_t v);
    uint8_t bsr() const { return mem[A_BSR]; }
    void set_bsr(uint8_t v) { mem[A_BSR] = v & 0x0F; }
    // Little-endian values of n bytes in data or program memory.
    uint32_t get(uint32_t address, int n) const;
    void put(uint32_t address, int n, uint32_t value);
    uint32_t get_rom(uint32_t address, int n) const;
    void put_rom(uint32_t address, int n, uint32_t value);

    struct Result {
        bool ok = true;
        std::string error;         // why the run stopped early
        const symbol* exit = nullptr;  // label branched to outside the list
        int steps = 0;
    };
    Result run(const ocode* list, int max_steps = 200000);

    using Native = std::function<void(Q8xSim&)>;
    void bind(const symbol* routine, Native fn) { natives_[routine] = std::move(fn); }
    void bind_address(uint32_t address, Native fn) { address_natives_[address] = std::move(fn); }
    // Calls made to native routines, by name, in order.
    std::vector<std::string> calls;
    // Whether the last run ended with a RETURN/RETFIE of the code under test,
    // and with which fast bit.
    bool returned = false;
    int fast = 0;

private:
    std::map<const symbol*, uint32_t> addr_;
    std::map<const symbol*, Native> natives_;
    std::map<uint32_t, Native> address_natives_;
    std::string error_;

    uint16_t resolve(uint16_t a);  // indirect registers to their target
    uint16_t file_address(const inst* ins, int access_slot);
    uint8_t read(uint16_t a) { return mem[a & 0xFFF]; }
    void write(uint16_t a, uint8_t v);
    uint8_t literal(const inst_operand& op);
    uint8_t add(uint8_t a, uint8_t b, int carry);
};
