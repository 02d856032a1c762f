/*
 * Interprets a list of instruction nodes one at a time over a byte array that holds data memory
 * and the registers alike. run first flattens the list into an indexed vector and a label map,
 * then steps through it, turning operands into addresses with file_address or into 8-bit values
 * with literal. Those helpers and resolve report trouble by setting error_ instead of returning a
 * status, and run looks at it after each instruction. Symbols need an address, and called routines
 * a bound native, before run starts. Memory and registers carry over from one run to the next, so
 * a caller can prepare state and inspect it afterwards.
 */
#include "compiler/back/tests/q8x_sim.h"

#include "compiler/back/tests/q8x_alu.h"

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"
#include "compiler/back/inst.h"
#include "compiler/back/ocode.h"

Q8xSim::Q8xSim() {
    // A symbol for a whole multi-byte register shares the address of its low byte, so FSR0sym and
    // FSR0Lsym both give 0xFE9 and an offset of 1 on FSR0sym reaches FSR0H.
    const std::pair<symbol*, uint16_t> regs[] = {
        {STATUSsym, A_STATUS},   {BSRsym, A_BSR},           {WREGsym, A_WREG},       {FSR0Lsym, A_FSR0L},
        {FSR0Hsym, A_FSR0H},     {INDF0sym, A_INDF0},       {POSTINC0sym, A_POSTINC0}, {POSTDEC0sym, A_POSTDEC0},
        {PREINC0sym, A_PREINC0}, {PLUSW0sym, A_PLUSW0},     {FSR1Lsym, A_FSR1L},     {FSR1Hsym, A_FSR1H},
        {INDF1sym, A_INDF1},     {POSTINC1sym, A_POSTINC1}, {POSTDEC1sym, A_POSTDEC1}, {PREINC1sym, A_PREINC1},
        {PLUSW1sym, A_PLUSW1},   {FSR2Lsym, A_FSR2L},       {FSR2Hsym, A_FSR2H},     {INDF2sym, A_INDF2},
        {POSTINC2sym, A_POSTINC2}, {POSTDEC2sym, A_POSTDEC2}, {PREINC2sym, A_PREINC2}, {PLUSW2sym, A_PLUSW2},
        {PRODLsym, A_PRODL},     {PRODHsym, A_PRODH},       {TABLATsym, A_TABLAT},   {TBLPTRLsym, A_TBLPTRL},
        {TBLPTRHsym, A_TBLPTRH}, {TBLPTRUsym, A_TBLPTRU},   {FSR0sym, A_FSR0L},      {FSR1sym, A_FSR1L},
        {FSR2sym, A_FSR2L},      {PRODsym, A_PRODL},        {TBLPTRsym, A_TBLPTRL},  {PCLsym, 0xFF9},
        {PCLATHsym, 0xFFA},      {PCLATUsym, 0xFFB},
    };
    // Null symbols are skipped; otherwise they would all share the null key and an operand without
    // a symbol would look placed.
    for (const auto& r : regs)
        if (r.first) addr_[r.first] = r.second;
}

// The all-ones value means "not placed". Callers must test for it before adding an offset, because
// the sum would wrap to a small, plausible address.
uint32_t Q8xSim::address_of(const symbol* s) const {
    auto it = addr_.find(s);
    return it == addr_.end() ? 0xFFFFFFFFu : it->second;
}

// The pointer is 12 bits wide, so the upper half of the high byte is ignored: low 0x34 with high
// 0xF2 gives 0x234. n must be 0, 1 or 2, as it indexes the table directly.
uint16_t Q8xSim::fsr(int n) const {
    static const uint16_t low[3] = {A_FSR0L, A_FSR1L, A_FSR2L};
    return static_cast<uint16_t>(mem[low[n]] | (mem[low[n] + 1] & 0x0F) << 8);
}

// Bits above 11 are dropped, which makes the pointer wrap: stepping up from 0xFFF stores 0x000,
// and stepping down from 0 stores 0xFFF.
void Q8xSim::set_fsr(int n, uint16_t v) {
    static const uint16_t low[3] = {A_FSR0L, A_FSR1L, A_FSR2L};
    mem[low[n]] = static_cast<uint8_t>(v);
    mem[low[n] + 1] = static_cast<uint8_t>(v >> 8 & 0x0F);
}

// Keeps 22 bits, matching the mask in tblptr(), so a value written here reads back the same unless
// it exceeds 0x3FFFFF.
void Q8xSim::set_tblptr(uint32_t v) {
    mem[A_TBLPTRL] = static_cast<uint8_t>(v);
    mem[A_TBLPTRH] = static_cast<uint8_t>(v >> 8);
    mem[A_TBLPTRU] = static_cast<uint8_t>(v >> 16 & 0x3F);
}

// Goes from the highest byte down so that the lowest address ends up in the low bits: bytes 0x11,
// 0x22 give 0x2211. Addresses wrap at 4 KiB, and indirect registers are read as plain bytes
// without moving an FSR.
uint32_t Q8xSim::get(uint32_t address, int n) const {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | mem[(address + i) & 0xFFF];
    return v;
}

// Stores raw bytes, bypassing write() and resolve(), so test setup never steps an FSR and a byte
// put at BSR is not cut to four bits.
void Q8xSim::put(uint32_t address, int n, uint32_t value) {
    // Bytes beyond the value's four are cleared.
    for (int i = 0; i < n; ++i) mem[(address + i) & 0xFFF] = static_cast<uint8_t>(i < 4 ? value >> 8 * i : 0);
}

uint32_t Q8xSim::get_rom(uint32_t address, int n) const {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | rom[(address + i) & 0xFFFF];
    return v;
}

// Program addresses wrap at 64 KiB, the size of rom, although the table pointer itself can hold
// larger values.
void Q8xSim::put_rom(uint32_t address, int n, uint32_t value) {
    for (int i = 0; i < n; ++i) rom[(address + i) & 0xFFFF] = static_cast<uint8_t>(i < 4 ? value >> 8 * i : 0);
}

// Maps an indirect register to the address its FSR points at and applies the step that goes with
// the access. Since it changes the FSR, it must run once per operand access; a read-modify-write
// instruction keeps the returned address and uses it twice. Other addresses come back unchanged.
uint16_t Q8xSim::resolve(uint16_t a) {
    int n;
    int kind;  // 0 INDF, 1 POSTINC, 2 POSTDEC, 3 PREINC, 4 PLUSW
    switch (a) {
        case A_INDF0: n = 0, kind = 0; break;
        case A_POSTINC0: n = 0, kind = 1; break;
        case A_POSTDEC0: n = 0, kind = 2; break;
        case A_PREINC0: n = 0, kind = 3; break;
        case A_PLUSW0: n = 0, kind = 4; break;
        case A_INDF1: n = 1, kind = 0; break;
        case A_POSTINC1: n = 1, kind = 1; break;
        case A_POSTDEC1: n = 1, kind = 2; break;
        case A_PREINC1: n = 1, kind = 3; break;
        case A_PLUSW1: n = 1, kind = 4; break;
        case A_INDF2: n = 2, kind = 0; break;
        case A_POSTINC2: n = 2, kind = 1; break;
        case A_POSTDEC2: n = 2, kind = 2; break;
        case A_PREINC2: n = 2, kind = 3; break;
        case A_PLUSW2: n = 2, kind = 4; break;
        default: return a;
    }
    // The old pointer is taken before any step. With FSR0 at 0x100, POSTINC0 and POSTDEC0 both
    // yield 0x100 and leave 0x101 or 0x0FF behind, while PREINC0 yields 0x101.
    uint16_t p = fsr(n);
    uint16_t target = p;
    switch (kind) {
        case 1: set_fsr(n, static_cast<uint16_t>(p + 1)); break;
        case 2: set_fsr(n, static_cast<uint16_t>(p - 1)); break;
        case 3:
            // Here the stepped value is itself the address, so it is wrapped before use; the post
            // forms can leave wrapping to set_fsr.
            target = static_cast<uint16_t>((p + 1) & 0xFFF);
            set_fsr(n, target);
            break;
        // W counts as signed and the FSR stays put: with FSR0 at 0x100, W = 0xFF selects 0x0FF and
        // W = 0x7F selects 0x17F.
        case 4: target = static_cast<uint16_t>((p + static_cast<int8_t>(mem[A_WREG])) & 0xFFF); break;
        default: break;
    }
    if (target >= A_STATUS && target <= A_INDF0 && resolve(target) != target) error_ = "indirect through an indirect register";
    return target;
}

// BSR keeps only its low four bits, so a later read of the register shows the stored bank number
// and not the full byte written.
void Q8xSim::write(uint16_t a, uint8_t v) {
    a &= 0xFFF;
    mem[a] = a == A_BSR ? (v & 0x0F) : v;
}

// The arithmetic instructions share this one path into STATUS. Subtraction x - y is passed as x +
// ~y + 1, and the borrow forms pass the carry flag in place of the 1.
uint8_t Q8xSim::add(uint8_t a, uint8_t b, int carry) { return q8x::addWithFlags(mem[A_STATUS], a, b, carry); }

// The data address of a file-register operand in slot 0, the access bit in
// `access_slot`: a symbol goes through the access bank or BSR, a literal
// with access 0 is the indexed form [FSR2+k].
uint16_t Q8xSim::file_address(const inst* ins, int access_slot) {
    const inst_operand& op = ins->operand[0];
    int access = ins->operand[access_slot].data.literal;
    // The indexed form adds the literal to FSR2 as it stands now, and the sum is not passed
    // through resolve here.
    if (op.type == LITERAL_OP) {
        if (access != 0 || op.data.literal >= Q8X_INDEXED_OFFSET_END) {
            error_ = "file literal outside the indexed range";
            return 0;
        }
        return static_cast<uint16_t>((fsr(2) + op.data.literal) & 0xFFF);
    }
    uint32_t base = address_of(op.data.symbol.sym);
    if (base == 0xFFFFFFFFu) {
        error_ = std::string("unplaced symbol ") + (op.data.symbol.sym && op.data.symbol.sym->name ? op.data.symbol.sym->name : "?");
        return 0;
    }
    // The offset is added before the address is split into bank and low byte, so an offset may
    // carry into the next bank: 0x2FF + 1 is 0x300.
    uint32_t full = (base + op.data.symbol.offset) & 0xFFF;
    uint16_t a;
    if (access == 0) {
        // An access-bank operand encodes only the low byte, so the address is rebuilt from it: low
        // values stay in bank 0, the rest go to bank 15. A register such as 0xFE8 must come back
        // unchanged. 0x2A0 can only become 0x0A0 or 0xFA0, so the mismatch is reported instead of
        // touching the wrong byte.
        uint32_t f = full & 0xFF;
        a = static_cast<uint16_t>(f >= Q8X_INDEXED_OFFSET_END ? 0xF00 | f : f);
        if (a != full) error_ = "access-bank operand outside the access bank";
    } else {
        // The bank comes from BSR and not from the symbol, as the instruction carries no bank.
        // With BSR = 3 a symbol at 0x2A0 reaches 0x3A0 without an error, which lets a test notice
        // missing bank selection by its effect on memory.
        a = static_cast<uint16_t>((mem[A_BSR] & 0x0F) << 8 | (full & 0xFF));
    }
    // May step an FSR, so callers ask for the address once and keep it for both the read and the
    // write.
    return resolve(a);
}

// Yields the byte an 8-bit immediate field would hold. For a symbol the relocation picks which
// byte of the address: 0x12345 gives 0x45 by default, 0x23 for RELOCT_HIGH and 0x01 for
// RELOCT_UPPER.
uint8_t Q8xSim::literal(const inst_operand& o) {
    const inst_operand* op = &o;
    if (op->type == LITERAL_OP) return static_cast<uint8_t>(op->data.literal);
    uint32_t base = address_of(op->data.symbol.sym);
    if (base == 0xFFFFFFFFu) {
        error_ = "unplaced address symbol";
        return 0;
    }
    uint32_t v = base + op->data.symbol.offset;
    if (op->reloc == RELOCT_HIGH) return static_cast<uint8_t>(v >> 8);
    if (op->reloc == RELOCT_UPPER) return static_cast<uint8_t>(v >> 16);
    return static_cast<uint8_t>(v);
}

// Stops with ok set when the code returns, runs off the end, or branches to a label the list does
// not define; the remaining exits clear ok and fill in error. Neither calls nor fast is reset
// here, so both still hold values from earlier runs until something changes them.
Q8xSim::Result Q8xSim::run(const ocode* list, int max_steps) {
    Result r;
    error_.clear();
    std::vector<const ocode*> code;
    std::map<const symbol*, size_t> labels;
    for (const ocode* n = list; n; n = n->next) {
        if (n->type == OC_LABEL) {
            // A label takes no slot of its own; it stands for the index of the next executable
            // node. A label at the very end maps to code.size(), so branching to it finishes the
            // run. If a label occurs twice, the later one wins.
            labels[n->data.label.sym] = code.size();
        } else if (n->type == OC_INST || (n->type >= OC_BRANCH && n->type <= OC_BTFBC)) {
            // The range test relies on the branch node types being contiguous in the enum, from
            // OC_BRANCH to OC_BTFBC. Since literal distances count entries of this vector, what is
            // pushed here decides where they land.
            code.push_back(n);
        } else if (n->type != OC_NOP) {
            r.ok = false;
            r.error = "unsupported node";
            return r;
        }
    }
    size_t pc = 0;
    // Holds return indices for RCALL only. Native routines run to completion inside their
    // instruction and need no entry.
    std::vector<size_t> returns;
    returned = false;
    // With nothing to go back to, the code under test itself has returned, and code.size() as the
    // next index ends the main loop.
    auto ret = [&](size_t& to) {
        if (returns.empty()) {
            returned = true;
            to = code.size();
        } else {
            to = returns.back();
            returns.pop_back();
        }
    };
    while (pc < code.size()) {
        // Counts before executing, so exactly max_steps nodes may run; with a limit of 100 the
        // 101st is refused. This is what ends an endless loop in the code under test.
        if (++r.steps > max_steps) {
            r.ok = false;
            r.error = "step limit";
            return r;
        }
        const ocode* node = code[pc];
        // Pseudo branches are handled entirely in this block. They only decide take, then share
        // the target logic below, and leave the flags alone.
        if (node->type != OC_INST) {
            bool take = false;
            switch (node->type) {
                case OC_BRANCH: take = true; break;
                case OC_BZ: take = flag(Z); break;
                case OC_BNZ: take = !flag(Z); break;
                case OC_BC: take = flag(C); break;
                case OC_BNC: take = !flag(C); break;
                case OC_BOV: take = flag(OV); break;
                case OC_BNOV: take = !flag(OV); break;
                case OC_BN: take = flag(N); break;
                case OC_BNN: take = !flag(N); break;
                case OC_BTFBS:
                case OC_BTFBC: {
                    // The tested byte: a stack slot [FSR2+k], or a symbol
                    // through the access bank or BSR.
                    const auto& t = node->data.branch.data;
                    uint16_t a;
                    if (t.src_type == SRC_IDX) {
                        a = static_cast<uint16_t>((fsr(2) + (t.slot & 0xFF)) & 0xFFF);
                    } else {
                        uint32_t base = address_of(t.sym);
                        if (base == 0xFFFFFFFFu) {
                            r.ok = false;
                            r.error = "unplaced symbol in a bit test";
                            return r;
                        }
                        uint32_t full = (base + t.offset) & 0xFFF;
                        uint32_t f = full & 0xFF;
                        // Same address rule as file_address: BSR supplies the bank when the access
                        // bit is set, otherwise the low byte alone chooses between bank 0 and bank
                        // 15.
                        a = static_cast<uint16_t>(t.access ? (mem[A_BSR] & 0x0F) << 8 | f : f >= Q8X_INDEXED_OFFSET_END ? 0xF00 | f : f);
                        if (!t.access && a != full) {
                            r.ok = false;
                            r.error = "access-bank operand outside the access bank";
                            return r;
                        }
                    }
                    // A bit test of an indirect register reads (and steps)
                    // through its FSR like any other read.
                    a = resolve(static_cast<uint16_t>(a & 0xFFF));
                    // Only the low three bits of the bit number count. OC_BTFBS branches when the
                    // bit is set and OC_BTFBC when it is clear.
                    bool set = (mem[a & 0xFFF] >> (t.bit & 7) & 1) != 0;
                    take = node->type == OC_BTFBS ? set : !set;
                    break;
                }
                default: break;
            }
            if (!take) {
                ++pc;
                continue;
            }
            if (node->data.branch.type == LITERAL_BRANCH) {
                // The distance counts from the branch node itself, so 1 is the next node and 0
                // loops on the spot. A target equal to code.size() is allowed and ends the run
                // normally.
                long target = static_cast<long>(pc) + node->data.branch.literal;
                if (target < 0 || target > static_cast<long>(code.size())) {
                    r.ok = false;
                    r.error = "branch outside the list";
                    return r;
                }
                pc = static_cast<size_t>(target);
            } else if (node->data.branch.type == SYMBOL_BRANCH) {
                auto it = labels.find(node->data.branch.label);
                if (it == labels.end()) {
                    // Leaving for an outside label counts as success: ok stays true and the caller
                    // learns the destination from exit.
                    r.exit = node->data.branch.label;
                    return r;
                }
                pc = it->second;
            } else {
                r.ok = false;
                r.error = "unsupported branch target";
                return r;
            }
            continue;
        }
        const inst* ins = node->data.inst.ins;
        // The default successor. Two-word instructions, calls and returns overwrite it; the jump
        // itself happens only after the error check at the bottom.
        size_t next = pc + 1;
        // Operand 1 is the destination bit of the file instructions: nonzero stores back to the
        // file address, zero goes to W and leaves memory as it was.
        auto dest = [&](uint16_t a, uint8_t v) {
            if (ins->operand[1].data.literal)
                write(a, v);
            else
                mem[A_WREG] = v;
        };
        auto zn = [&](uint8_t v) { q8x::setZN(mem[A_STATUS], v); };
        // W and the carry are captured before the instruction changes anything, so rotates and
        // carry-chain operations use the incoming carry even though they set a new one.
        uint8_t wv = mem[A_WREG];
        int c = flag(C) ? 1 : 0;
        switch (ins->opcode) {
            case ADDWF: case ADDWFC: case SUBWF: case SUBWFB: case SUBFWB: {
                uint16_t a = file_address(ins, 2);
                uint8_t f = read(a);
                // Subtraction adds the complement, so C set means no borrow. SUBWF with f = 1 and
                // W = 2 computes 0x01 + 0xFD + 1 = 0xFF without a carry out, leaving C clear.
                // SUBFWB swaps the roles and gives W - f.
                uint8_t v = ins->opcode == ADDWF    ? add(wv, f, 0)
                            : ins->opcode == ADDWFC ? add(wv, f, c)
                            : ins->opcode == SUBWF  ? add(f, static_cast<uint8_t>(~wv), 1)
                            : ins->opcode == SUBWFB ? add(f, static_cast<uint8_t>(~wv), c)
                                                    : add(wv, static_cast<uint8_t>(~f), c);
                dest(a, v);
                break;
            }
            case ANDWF: case IORWF: case XORWF: case COMF: case MOVF: case RLNCF: case RRNCF: case RLCF:
            case RRCF: case SWAPF: case INCF: case DECF: {
                uint16_t a = file_address(ins, 2);
                uint8_t f = read(a);
                uint8_t v = 0;
                switch (ins->opcode) {
                    case ANDWF: v = wv & f; zn(v); break;
                    case IORWF: v = wv | f; zn(v); break;
                    case XORWF: v = wv ^ f; zn(v); break;
                    case COMF: v = static_cast<uint8_t>(~f); zn(v); break;
                    case MOVF: v = f; zn(v); break;
                    case RLNCF: v = static_cast<uint8_t>(f << 1 | f >> 7); zn(v); break;
                    case RRNCF: v = static_cast<uint8_t>(f >> 1 | f << 7); zn(v); break;
                    // Rotates through carry: f = 0x80 with C set gives 0x01, and the bit shifted
                    // out sets C again. RLNCF and RRNCF wrap the bit around inside the byte and
                    // leave C alone.
                    case RLCF: v = static_cast<uint8_t>(f << 1 | c); set_flag(C, f & 0x80); zn(v); break;
                    case RRCF: v = static_cast<uint8_t>(f >> 1 | c << 7); set_flag(C, f & 1); zn(v); break;
                    case SWAPF: v = static_cast<uint8_t>(f << 4 | f >> 4); break;
                    // INCF and DECF use the adder and so update the full set of arithmetic flags,
                    // unlike the logic operations here. DECF adds 0xFF: 1 becomes 0 with C set,
                    // and 0 becomes 0xFF with C clear.
                    case INCF: v = add(f, 1, 0); break;
                    case DECF: v = add(f, 0xFF, 0); break;
                    default: break;
                }
                dest(a, v);
                break;
            }
            case CLRF: write(file_address(ins, 1), 0); set_flag(Z, true); break;
            case SETF: write(file_address(ins, 1), 0xFF); break;
            case MOVWF: {
                uint16_t a = file_address(ins, 1);
                // A store to PCL is a jump, so the byte is not written to memory. An access
                // through an indirect register that resolves to 0xFF9 counts too.
                if (a != 0xFF9) {
                    write(a, wv);
                    break;
                }
                // W is the low byte of the target: PCLATU = 0x01, PCLATH = 0x23 and W = 0x45
                // select 0x12345.
                uint32_t target = (mem[0xFFB] & 0x1Fu) << 16 | mem[0xFFA] << 8 | wv;
                auto it = address_natives_.find(target);
                if (it == address_natives_.end()) {
                    error_ = "jump to an unbound program address";
                    break;
                }
                it->second(*this);
                // The native stands for a routine that ends in its own RETURN, so control goes to
                // the innermost RCALL's caller, or the run ends if there is none.
                ret(next);
                break;
            }
            case NEGF: {
                uint16_t a = file_address(ins, 1);
                // Negates as 0 + ~f + 1, so the flags are those of 0 - f: 0x01 becomes 0xFF with C
                // clear, and 0 stays 0 with C set.
                write(a, add(0, static_cast<uint8_t>(~read(a)), 1));
                break;
            }
            case MULWF: {
                // The product always fits 16 bits: 0xFF * 0xFF = 0xFE01 leaves 0xFE in PRODH and
                // 0x01 in PRODL. W and STATUS are not touched.
                unsigned p = wv * read(file_address(ins, 1));
                mem[A_PRODL] = static_cast<uint8_t>(p);
                mem[A_PRODH] = static_cast<uint8_t>(p >> 8);
                break;
            }
            case BCF: case BSF: case BTG: {
                uint16_t a = file_address(ins, 2);
                uint8_t m = static_cast<uint8_t>(1u << (ins->operand[1].data.literal & 7));
                uint8_t f = read(a);
                write(a, ins->opcode == BCF ? f & ~m : ins->opcode == BSF ? f | m : f ^ m);
                break;
            }
            case MOVLW: mem[A_WREG] = literal(ins->operand[0]); break;
            case ADDLW: mem[A_WREG] = add(wv, literal(ins->operand[0]), 0); break;
            // Computes literal - W, not W - literal: with literal 5 and W = 3 it is 0x05 + 0xFC +
            // 1, giving 2 with C set.
            case SUBLW: mem[A_WREG] = add(literal(ins->operand[0]), static_cast<uint8_t>(~wv), 1); break;
            case ANDLW: mem[A_WREG] = wv & literal(ins->operand[0]); zn(mem[A_WREG]); break;
            case IORLW: mem[A_WREG] = wv | literal(ins->operand[0]); zn(mem[A_WREG]); break;
            case XORLW: mem[A_WREG] = wv ^ literal(ins->operand[0]); zn(mem[A_WREG]); break;
            case ADDFSR:
            case SUBFSR: {
                const int n = ins->operand[0].data.literal & 3;
                // The step is a 6-bit count from 0 to 63. STATUS is left alone, so pointer moves
                // can sit inside a carry chain.
                const int k = ins->operand[1].data.literal & 0x3F;
                set_fsr(n, static_cast<uint16_t>(fsr(n) + (ins->opcode == ADDFSR ? k : -k)));
                break;
            }
            case MULLW: {
                unsigned p = wv * literal(ins->operand[0]);
                mem[A_PRODL] = static_cast<uint8_t>(p);
                mem[A_PRODH] = static_cast<uint8_t>(p >> 8);
                break;
            }
            case MOVLB: {
                const inst_operand& op = ins->operand[0];
                if (op.type == SYMBOL_OP) {
                    uint32_t base = address_of(op.data.symbol.sym);
                    if (base == 0xFFFFFFFFu) error_ = "unplaced BANKSEL symbol";
                    // Selects the bank that holds symbol plus offset, so 0x2A0 gives 2. The offset
                    // goes in before the shift because it can cross into the next bank.
                    mem[A_BSR] = static_cast<uint8_t>((base + op.data.symbol.offset) >> 8 & 0x0F);
                } else {
                    mem[A_BSR] = static_cast<uint8_t>(op.data.literal & 0x0F);
                }
                break;
            }
            case MOVFF: {
                if (pc + 1 >= code.size() || code[pc + 1]->type != OC_INST ||
                    code[pc + 1]->data.inst.ins->opcode != WORD2) {
                    error_ = "MOVFF without its second word";
                    break;
                }
                const inst* w2 = code[pc + 1]->data.inst.ins;
                // Operands of MOVFF carry the full 12-bit address, so neither BSR nor the access
                // bank plays a part.
                auto full = [&](const inst_operand& op) -> uint16_t {
                    uint32_t base = address_of(op.data.symbol.sym);
                    if (op.type != SYMBOL_OP || base == 0xFFFFFFFFu) {
                        error_ = "MOVFF operand not placed";
                        return 0;
                    }
                    return static_cast<uint16_t>((base + op.data.symbol.offset) & 0xFFF);
                };
                // The source is resolved and read before the destination is resolved. If both name
                // registers of the same FSR, the destination sees the pointer already stepped by
                // the source.
                uint8_t v = read(resolve(full(ins->operand[0])));
                write(resolve(full(w2->operand[0])), v);
                // The second word is data for this instruction and must be skipped; reached as an
                // instruction it would be reported as unsupported.
                next = pc + 2;
                break;
            }
            case MOVSF: case MOVSS: {
                // Source [FSR2+k]; destination a placed register (MOVSF) or
                // [FSR2+k2] (MOVSS), named by the second word.
                if (pc + 1 >= code.size() || code[pc + 1]->type != OC_INST ||
                    code[pc + 1]->data.inst.ins->opcode != WORD2) {
                    error_ = "MOVSF/MOVSS without its second word";
                    break;
                }
                const inst_operand& d = code[pc + 1]->data.inst.ins->operand[0];
                // Read before the destination is resolved, so a step of FSR2 made by the
                // destination register cannot shift the source slot.
                const uint8_t v = read(resolve(static_cast<uint16_t>((fsr(2) + ins->operand[0].data.literal) & 0xFFF)));
                uint16_t to;
                if (ins->opcode == MOVSS) {
                    to = static_cast<uint16_t>((fsr(2) + d.data.literal) & 0xFFF);
                } else {
                    uint32_t base = d.type == SYMBOL_OP ? address_of(d.data.symbol.sym) : 0xFFFFFFFFu;
                    if (base == 0xFFFFFFFFu) {
                        error_ = "MOVSF destination not placed";
                        break;
                    }
                    to = static_cast<uint16_t>((base + d.data.symbol.offset) & 0xFFF);
                }
                write(resolve(to), v);
                next = pc + 2;
                break;
            }
            case TBLRD: case TBLRDPOSTINC: case TBLRDPOSTDEC: case TBLRDPREINC: {
                uint32_t p = tblptr();
                // Pre-increment moves the pointer before the access and the post forms after it.
                // STATUS is not affected by any of the four.
                if (ins->opcode == TBLRDPREINC) set_tblptr(++p);
                mem[A_TABLAT] = rom[p & 0xFFFF];
                if (ins->opcode == TBLRDPOSTINC) set_tblptr(p + 1);
                if (ins->opcode == TBLRDPOSTDEC) set_tblptr(p - 1);
                break;
            }
            case TBLWT: case TBLWTPOSTINC: case TBLWTPOSTDEC: case TBLWTPREINC: {
                uint32_t p = tblptr();
                if (ins->opcode == TBLWTPREINC) set_tblptr(++p);
                // A table write changes rom at once, so a following table read sees the new byte.
                rom[p & 0xFFFF] = mem[A_TABLAT];
                if (ins->opcode == TBLWTPOSTINC) set_tblptr(p + 1);
                if (ins->opcode == TBLWTPOSTDEC) set_tblptr(p - 1);
                break;
            }
            case CALL: {
                const inst_operand& op = ins->operand[0];
                // Only bound natives can be called this way; a symbol that is merely a label in
                // the list ends the run with an error.
                auto it = op.type == SYMBOL_OP ? natives_.find(op.data.symbol.sym) : natives_.end();
                if (it == natives_.end()) {
                    error_ = "call of an unbound routine";
                    break;
                }
                calls.push_back(op.data.symbol.sym->name ? op.data.symbol.sym->name : "?");
                it->second(*this);
                // CALL occupies two nodes, so execution resumes after its second word. The native
                // has already changed the machine through the reference it was given.
                next = pc + 2;
                break;
            }
            case RCALL: {
                if (ins->operand[0].type != LITERAL_OP) {
                    error_ = "RCALL of a symbol";
                    break;
                }
                long target = static_cast<long>(pc) + 1 + ins->operand[0].data.literal;
                // Unlike a branch, a call needs a node to execute, so a target equal to
                // code.size() is rejected. A literal of 0 calls the next node.
                if (target < 0 || target >= static_cast<long>(code.size())) {
                    error_ = "RCALL outside the list";
                    break;
                }
                returns.push_back(pc + 1);
                next = static_cast<size_t>(target);
                break;
            }
            case RETURN: case RETFIE:
                fast = ins->operand[0].type == LITERAL_OP ? ins->operand[0].data.literal : 0;
                ret(next);
                break;
            case NOP: break;
            default: error_ = std::string("unsupported instruction ") + inst_print(ins); break;
        }
        // Checked once the instruction has finished, so memory may already be changed when a run
        // fails; an operand that could not be addressed stands for address 0.
        if (!error_.empty()) {
            r.ok = false;
            r.error = error_ + " at " + inst_print(ins);
            return r;
        }
        pc = next;
    }
    return r;
}
