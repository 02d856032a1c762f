/*
 * Turns a rule's script text into instructions appended to a Code. The text is cut into segments
 * at '|', a segment's optional guard is tested, and its steps are cut at ';' and translated one at
 * a time. Operand letters are resolved against the frames in the ScriptEnv, so one script serves
 * whatever variables, stack slots or registers the rule was matched with. When the environment
 * asks for it, a segment's steps are first rewritten so that a destination that is also the
 * pointer being read keeps its old value long enough. Text that the parser rejects ends in
 * ruleFailed with the rule's part and number.
 */
#include "rule_script.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/back/gen18seq.h"

namespace sel::act {

namespace {

using std::string_view;

string_view trim(string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Returns views into the caller's text, which must outlive them. The result has at least one
// piece: empty input gives one empty view, and a trailing separator gives an empty last piece, so
// run and guard skip empty pieces.
std::vector<string_view> split(string_view s, char sep) {
    std::vector<string_view> out;
    size_t at;
    while ((at = s.find(sep)) != string_view::npos) {
        out.push_back(trim(s.substr(0, at)));
        s.remove_prefix(at + 1);
    }
    out.push_back(trim(s));
    return out;
}

// One byte operand of a step.
struct Opnd {
    // Ram and Reg are reached by symbol and offset, Slot by offset alone through the indexed
    // instruction forms.
    enum Kind { None, Ram, Slot, Reg } kind = None;
    symbol* sym = nullptr;
    int32_t off = 0;
    const Frame* frame = nullptr;  // Ram, Slot: the frame it came from
};

struct Register {
    const char* name;
    // The address of the global symbol pointer, not its value, so a lookup reads whatever symbol
    // the global holds when the script runs.
    symbol** sym;
    int32_t off;
};

// The high halves PRODH, FSR0H and TBLPTRH are given as the low register's symbol plus 1, the same
// way byte 1 of a frame is addressed.
const Register kRegisters[] = {
    {"POSTINC0", &POSTINC0sym, 0}, {"POSTDEC0", &POSTDEC0sym, 0}, {"INDF0", &INDF0sym, 0},
    {"INDF1", &INDF1sym, 0},       {"PLUSW1", &PLUSW1sym, 0},     {"POSTDEC1", &POSTDEC1sym, 0},
    {"TABLAT", &TABLATsym, 0},     {"WREG", &WREGsym, 0},         {"PRODL", &PRODLsym, 0},
    {"PRODH", &PRODLsym, 1},       {"FSR0L", &FSR0Lsym, 0},       {"FSR0H", &FSR0Lsym, 1},
    {"TBLPTRL", &TBLPTRLsym, 0},   {"TBLPTRH", &TBLPTRLsym, 1},   {"STATUS", &STATUSsym, 0},
};

struct Mnemonic {
    const char* name;
    int32_t opcode;
};

// Byte instructions with a file operand and a destination bit.
const Mnemonic kFileOps[] = {
    {"MOVF", MOVF},     {"ADDWF", ADDWF}, {"ADDWFC", ADDWFC}, {"SUBWF", SUBWF}, {"SUBWFB", SUBWFB},
    {"SUBFWB", SUBFWB}, {"INCF", INCF},   {"DECF", DECF},     {"RLCF", RLCF},   {"RRCF", RRCF},
    {"RLNCF", RLNCF},   {"RRNCF", RRNCF}, {"SWAPF", SWAPF},   {"COMF", COMF},   {"ANDWF", ANDWF},
    {"IORWF", IORWF},   {"XORWF", XORWF},
};

class Runner {
public:
    Runner(Code& c, const ScriptEnv& e) : c_(c), e_(e) {}

    // Segments are independent: one whose guard fails is skipped and the next is still tried. Two
    // alternatives therefore need guards that exclude each other, such as "@L:" and "@!L:", or
    // both will emit code. A segment without a guard runs unconditionally.
    void run(const char* script) {
        for (string_view seg : split(script, '|')) {
            if (!seg.empty() && seg.front() == '@') {
                size_t colon = seg.find(':');
                if (colon == string_view::npos) bad("a guard ends with ':'");
                if (!guard(seg.substr(1, colon - 1))) continue;
                seg = trim(seg.substr(colon + 1));
            }
            // Owned strings rather than views, because guardDest puts newly built steps among
            // them.
            std::vector<std::string> steps;
            for (string_view s : split(seg, ';'))
                if (!s.empty()) steps.emplace_back(s);
            // The rewrite sees one segment at a time, so both reads and the write of the low byte
            // must stand in the same segment to be recognised.
            if (e_.guardPointerDest) guardDest(steps);
            for (const std::string& s : steps) step(s);
        }
    }

private:
    // Does not return, which is why value-returning methods here may end in a call to it.
    [[noreturn]] void bad(const char* what) { ruleFailed(what, e_.part, e_.rule); }

    // False when the kid or the destination is absent, so "!L" and "!R" hold in that case.
    bool same(const Frame* k) const { return k && e_.d && sameLocation(*e_.d, *k, e_.dStack); }

    // The location and operator atoms work without a destination, but fsr0 and tbl read e_.d
    // directly and need one. The atom fsr0 accepts either half of FSR0, which is wider than the
    // test in guardDest.
    bool atom(string_view a) const {
        const int32_t cop = e_.cop;
        if (a == "L") return same(e_.l);
        if (a == "!L") return !same(e_.l);
        if (a == "R") return same(e_.r);
        if (a == "!R") return !same(e_.r);
        if (a == "add") return cop == B_ADD;
        if (a == "and") return cop == B_AND;
        if (a == "or") return cop == B_OR;
        // Accepts whatever is neither add nor and, so it covers exclusive or as well as or.
        if (a == "orx") return cop != B_ADD && cop != B_AND;
        if (a == "fsr0") return e_.d->sym == FSR0Lsym || e_.d->sym == FSR0Hsym;
        if (a == "!fsr0") return !atom("fsr0");
        if (a == "tbl") return e_.d->sym == TBLPTRLsym;
        if (a == "!tbl") return !atom("tbl");
        const_cast<Runner*>(this)->bad("a known guard atom");
    }

    // The atoms are joined by "and", and testing stops at the first false one. "@L add:" runs its
    // segment only if the destination is the left operand's location and the operator is B_ADD. An
    // empty guard holds.
    bool guard(string_view g) {
        for (string_view a : split(g, ' '))
            if (!a.empty() && !atom(a)) return false;
        return true;
    }

    // The row's low byte would go into the pointer it still reads through:
    // park it, and complete the destination once the high byte is read.
    void guardDest(std::vector<std::string>& steps) {
        const bool fsr0 = e_.d->sym == FSR0Lsym;
        const bool tbl = e_.d->sym == TBLPTRLsym;
        if (!fsr0 && !tbl) return;
        // The scratch byte must survive the second read. A table read overwrites TABLAT, so reads
        // through TBLPTR park in PRODL, while reads through FSR0 leave TABLAT alone.
        const char* scratch = fsr0 ? "TABLAT" : "PRODL";
        // For FSR0 only the POSTINC0 and POSTDEC0 steps count, not INDF0; for TBLPTR any step that
        // begins with TBLRD counts.
        auto readsPointer = [&](const std::string& s) {
            return fsr0 ? s.find("POSTINC0") != std::string::npos || s.find("POSTDEC0") != std::string::npos
                        : s.rfind("TBLRD", 0) == 0;
        };
        int reads = 0;
        for (const std::string& s : steps) reads += readsPointer(s);
        // With fewer than two counted reads the steps stay as written.
        if (reads < 2) return;
        std::vector<std::string> out;
        int seen = 0;
        for (const std::string& s : steps) {
            // The match is on the exact text, so a script that relies on this rewrite must spell
            // the low byte's store "MOVWF D.0" and place it before the second read.
            if (s == "MOVWF D.0") {
                // The destination is a pointer register here, and neither it nor the scratch
                // register needs a bank select, so one directly before the parked store is dropped
                // with it.
                if (!out.empty() && out.back() == "BANKSEL D") out.pop_back();
                out.push_back(std::string("MOVWF ") + scratch);
                continue;
            }
            out.push_back(s);
            // For FSR0, "MOVF POSTINC0,W; MOVWF D.0; MOVF POSTDEC0,W; MOVWF D.1" becomes "MOVF
            // POSTINC0,W; MOVWF TABLAT; MOVF POSTDEC0,W; MOVFF TABLAT,D.0; MOVWF D.1". MOVFF does
            // not pass through W, so the high byte just read is still there for D.1.
            if (readsPointer(s) && ++seen == 2) out.push_back(std::string("MOVFF ") + scratch + ",D.0");
        }
        steps = out;
    }

    // A script may name only the operands for which its rule filled in a frame; a null one fails
    // here instead of being dereferenced later.
    const Frame* frameOf(char who) {
        const Frame* f = who == 'L' ? e_.l : who == 'R' ? e_.r : who == 'D' ? e_.d : nullptr;
        if (!f) bad("the script's operand has a frame");
        return f;
    }

    // Accepts "L", "L.1", "[L.1]" and the same with R or D, or a register name from the table. A
    // bare letter means byte 0, as in "BANKSEL D". Brackets choose the stack slot form: "[L.1]" on
    // a frame with offset 4 gives slot 5 and no symbol.
    Opnd operand(string_view t) {
        Opnd o;
        bool slot = false;
        if (!t.empty() && t.front() == '[') {
            if (t.back() != ']') bad("a stack operand ends with ']'");
            t = t.substr(1, t.size() - 2);
            slot = true;
        }
        if ((t.size() == 1 || (t.size() == 3 && t[1] == '.')) && (t[0] == 'L' || t[0] == 'R' || t[0] == 'D')) {
            o.frame = frameOf(t[0]);
            const int32_t i = t.size() == 3 ? t[2] - '0' : 0;
            // Both bounds are needed, since a character below '0' makes the index negative.
            if (i < 0 || i > 1) bad("byte 0 or 1");
            o.kind = slot ? Opnd::Slot : Opnd::Ram;
            o.sym = slot ? nullptr : o.frame->sym;
            o.off = o.frame->offset + i;
            return o;
        }
        for (const Register& r : kRegisters)
            if (t == r.name) return Opnd{Opnd::Reg, *r.sym, r.off, nullptr};
        bad("a known operand");
    }

    // The value is the instruction's destination bit: 0 leaves the result in W, 1 writes it back
    // to the file operand.
    int32_t destBit(string_view t) {
        if (t == "W") return 0;
        if (t == "F") return 1;
        bad("destination W or F");
    }

    inst* fileOp(int32_t op, const Opnd& x, int32_t d) {
        return x.kind == Opnd::Slot ? i18_opWF_idx(op, x.off, d) : i18_opWF(op, x.sym, x.off, d, 0);
    }
    // The operator is the node's cop, not part of the script, so one script serves several
    // operators. COPC selects the Next functions, COP the others.
    ocode* copOp(bool next, const Opnd& x, int32_t d) {
        const int32_t line = e_.p->line;
        const char* file = e_.p->file;
        if (x.kind == Opnd::Slot)
            return next ? o18copWFNext_idx(e_.cop, x.off, d, line, file) : o18copWF_idx(e_.cop, x.off, d, line, file);
        return next ? o18copWFNext(e_.cop, x.sym, x.off, d, 0, line, file)
                    : o18copWF(e_.cop, x.sym, x.off, d, 0, line, file);
    }
    inst* movwf(const Opnd& x) { return x.kind == Opnd::Slot ? i18_MOVWF_idx(x.off) : i18_MOVWF(x.sym, x.off, 0); }

    // Whether a combine into Y can work on X in place.
    static bool sameByte(const Opnd& x, const Opnd& y) {
        // A Ram operand whose symbol is a register does not match the Reg operand of that
        // register. The combine then goes through W, which takes one more instruction but stores
        // the same value.
        if (x.kind != y.kind) return false;
        if (x.kind == Opnd::Slot) return x.off == y.off;
        return x.sym == y.sym && x.off == y.off;
    }

    // A literal: a number, or lo(K) / hi(K) of a kid's general constant.
    struct Lit {
        // When general is set, high and k describe the literal and value is unused; otherwise only
        // value counts.
        bool general = false;
        bool high = false;
        const Frame* k = nullptr;
        int32_t value = 0;
    };
    // The forms are recognised by exact length, so no spaces may stand inside the parentheses.
    // "int(R)" takes the kid's plain integer constant, "lo(R)" and "hi(R)" its general one.
    Lit literal(string_view t) {
        Lit l;
        if (t.size() == 5 && (t.substr(0, 3) == "lo(" || t.substr(0, 3) == "hi(") && t[4] == ')') {
            l.general = true;
            l.high = t[0] == 'h';
            l.k = frameOf(t[3]);
            return l;
        }
        if (t.size() == 6 && t.substr(0, 4) == "int(" && t[5] == ')') {
            l.value = frameOf(t[4])->icnst;
            return l;
        }
        std::string s(t);
        char* end = nullptr;
        // Base 0 lets the prefix decide: "0x1F" is 31, "12" is 12, and a leading zero means octal,
        // so "010" is 8. Trailing characters are rejected.
        l.value = static_cast<int32_t>(std::strtol(s.c_str(), &end, 0));
        if (s.empty() || *end != '\0') bad("a literal");
        return l;
    }
    uint32_t gvalue(const Lit& l) const { return static_cast<uint32_t>(l.k->gcnst.value); }

    ocode* literalOp(string_view m, const Lit& l) {
        const int32_t line = e_.p->line;
        const char* file = e_.p->file;
        if (!l.general) {
            // Only the low byte fits the instruction, so a constant of -3 is emitted as 0xFD. A
            // rule for which the upper bits matter must check them before running its script.
            const int32_t v = l.value & 0xFF;
            if (m == "MOVLW") return objInst(i18_MOVLW(v), line, file);
            if (m == "ADDLW") return objInst(i18_ADDLW(v), line, file);
            if (m == "SUBLW") return objInst(i18_SUBLW(v), line, file);
            if (m == "ANDLW") return objInst(i18_ANDLW(v), line, file);
            if (m == "MULLW") return objInst(i18_MULLW(v), line, file);
            bad("a known literal instruction");
        }
        const Frame& k = *l.k;
        // A general constant can be an address fixed only at assembly time, so type, value, symbol
        // and offset are handed on together instead of being reduced to a number here.
        const int32_t t = k.gcnst.type;
        if (m == "MOVLW")
            return l.high ? o18LoadLiteralHighW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file)
                          : o18LoadLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
        if (l.high) bad("the high byte only by MOVLW");
        if (m == "ADDLW") return o18AddLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
        if (m == "SUBLW") return o18SubLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
        // LIT takes its operation from the node and accepts only lo(K); a plain number fails
        // above, and an operator outside the four cases fails here.
        if (m == "LIT") {
            switch (e_.cop) {
                case B_ADD: return o18AddLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
                case B_AND: return o18AndLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
                case B_OR: return o18ORLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
                case B_XOR: return o18XORLiteralW(t, gvalue(l), k.gcnst.sym, k.gcnst.offset, line, file);
                default: bad("0");
            }
        }
        bad("a known literal instruction");
    }

    // INC or DEC of a byte pair in data memory by the node's amount.
    void stepPair(const Opnd& x, const Opnd& y) {
        // The low byte alone picks the short form. An amount of 0x0101 gives INCF on the low byte,
        // then MOVLW 1 and ADDWFC on the high byte.
        const uint8_t lo = static_cast<uint8_t>(e_.step), hi = static_cast<uint8_t>(e_.step >> 8);
        if (lo == 1) {
            c_ << fileOp(e_.dec ? DECF : INCF, x, 1);
        } else {
            c_ << i18_MOVLW(lo) << fileOp(e_.dec ? SUBWF : ADDWF, x, 1);
        }
        // INCF and DECF set the carry on PIC18 and MOVLW keeps it, so this step completes either
        // form. Adding 1 to 0x12FF turns the low byte to 0x00 with carry, and ADDWFC with W = 0
        // makes the high byte 0x13. It is emitted even when hi is 0, because the carry must still
        // be absorbed.
        c_ << i18_MOVLW(hi) << fileOp(e_.dec ? SUBWFB : ADDWFC, y, 1);
    }

    // The mnemonic ends at the first space and the rest is split at commas. Names are compared
    // exactly, including case.
    void step(const std::string& text) {
        string_view s = text;
        const size_t sp = s.find(' ');
        const string_view m = s.substr(0, sp);
        std::vector<string_view> args;
        if (sp != string_view::npos) args = split(s.substr(sp + 1), ',');
        auto need = [&](size_t n) {
            if (args.size() != n) bad("the instruction's operand count");
        };
        const int32_t line = e_.p->line;
        const char* file = e_.p->file;

        if (m == "COP" || m == "COPC") {
            // Lets one or two operands through and rejects none, so args[0] exists below. A single
            // operand without '>' is then refused by need(2).
            need(args.size() == 1 ? 1 : 2);
            const bool next = m == "COPC";
            size_t gt = args[0].find('>');
            // "X>Y" stores the result in Y: in place if both are the same byte, otherwise through
            // W and a MOVWF. What W holds afterwards differs between the two, so later steps must
            // not depend on it. MOVWF leaves the flags alone, so a carry still reaches the next
            // byte's step.
            if (gt != string_view::npos) {
                Opnd x = operand(args[0].substr(0, gt)), y = operand(args[0].substr(gt + 1));
                if (sameByte(x, y)) {
                    c_ << copOp(next, x, 1);
                } else {
                    c_ << copOp(next, x, 0) << movwf(y);
                }
                return;
            }
            need(2);
            c_ << copOp(next, operand(args[0]), destBit(args[1]));
            return;
        }
        for (const Mnemonic& f : kFileOps) {
            if (m != f.name) continue;
            // The '>' form is looked for only with a single operand; "ADDWF L.0,W" has two and
            // takes the destination-bit path.
            size_t gt = args.size() == 1 ? args[0].find('>') : string_view::npos;
            if (gt != string_view::npos) {
                Opnd x = operand(args[0].substr(0, gt)), y = operand(args[0].substr(gt + 1));
                if (sameByte(x, y))
                    c_ << fileOp(f.opcode, x, 1);
                else
                    c_ << fileOp(f.opcode, x, 0) << movwf(y);
                return;
            }
            need(2);
            c_ << fileOp(f.opcode, operand(args[0]), destBit(args[1]));
            return;
        }
        if (m == "MOVWF") {
            need(1);
            c_ << movwf(operand(args[0]));
        } else if (m == "CLRF") {
            need(1);
            Opnd x = operand(args[0]);
            c_ << (x.kind == Opnd::Slot ? i18_CLRF_idx(x.off) : i18_CLRF(x.sym, x.off, 0));
        } else if (m == "NEGF") {
            need(1);
            Opnd x = operand(args[0]);
            c_ << (x.kind == Opnd::Slot ? i18_NEGF_idx(x.off) : i18_NEGF(x.sym, x.off));
        } else if (m == "MULWF") {
            need(1);
            Opnd x = operand(args[0]);
            c_ << (x.kind == Opnd::Slot ? i18_MULWF_idx(x.off) : i18_MULWF(x.sym, x.off));
        } else if (m == "BSF" || m == "BCF") {
            need(2);
            Opnd x = operand(args[0]);
            // The letter C stands for bit 0, the carry's place in STATUS; otherwise the first
            // character is taken as a digit.
            const int32_t bit = args[1] == "C" ? 0 : args[1][0] - '0';
            if (x.kind == Opnd::Slot)
                c_ << (m == "BSF" ? i18_BSF_idx(x.off, bit) : i18_BCF_idx(x.off, bit));
            else
                c_ << (m == "BSF" ? i18_BSF(x.sym, x.off, bit) : i18_BCF(x.sym, x.off, bit));
        } else if (m == "MOVLW" || m == "ADDLW" || m == "SUBLW" || m == "ANDLW" || m == "MULLW" || m == "LIT") {
            need(1);
            c_ << literalOp(m, literal(args[0]));
        } else if (m == "BANKSEL") {
            need(1);
            Opnd x = operand(args[0]);
            // Works from the symbol, so the operand should be written without brackets; a slot
            // operand has a null symbol.
            c_ << o18Banksel(x.sym, x.off, line, file);
        } else if (m == "MOVFF") {
            need(2);
            Opnd x = operand(args[0]), y = operand(args[1]);
            c_ << o18MovFFX(1, x.sym, x.off, y.sym, y.off, line, file);
        } else if (m == "MOVSF") {
            need(2);
            Opnd x = operand(args[0]), y = operand(args[1]);
            // Only the source's offset is used, since a stack slot is found by its distance from
            // the frame pointer.
            c_ << o18MovSF(x.off, y.sym, y.off, line, file);
        } else if (m == "MOVSS") {
            need(2);
            c_ << o18MovSS(operand(args[0]).off, operand(args[1]).off, line, file);
        } else if (m == "SUBFSR") {
            need(1);
            c_ << i18_SUBFSR(1, literal(args[0]).value);
        } else if (m == "TBLRD*") {
            c_ << i18_TBLRD();
        } else if (m == "TBLRD*+") {
            c_ << i18_TBLRDPOSTINC();
        } else if (m == "TBLRD*-") {
            c_ << i18_TBLRDPOSTDEC();
        } else if (m == "TBLWT*") {
            c_ << i18_TBLWT();
        } else if (m == "TBLWT*+") {
            c_ << i18_TBLWTPOSTINC();
        } else if (m == "BNC") {
            need(1);
            // Scripts have no labels, so the branch takes a plain number. Changing the steps that
            // it jumps over means changing that number too.
            c_ << objBNCLiteral(literal(args[0]).value, line, file);
        } else if (m == "BTFBS") {
            need(3);
            Opnd x = operand(args[0]);
            c_ << objBTFBSLiteral(x.sym, x.off, 0, args[1] == "C" ? 0 : args[1][0] - '0', literal(args[2]).value,
                                  line, file);
        } else if (m == "STEP") {
            need(2);
            // Operand order matters: the low byte comes first, because the high byte's step
            // consumes its carry.
            stepPair(operand(args[0]), operand(args[1]));
        } else if (m == "RSTEPLO") {
            // In program memory the low byte's form is chosen on the whole
            // amount.
            if (e_.step == 1)
                c_ << i18_opWF(e_.dec ? DECF : INCF, TABLATsym, 0, 1, 0);
            else
                c_ << i18_MOVLW(e_.step & 0xFF) << i18_opWF(e_.dec ? SUBWF : ADDWF, TABLATsym, 0, 1, 0);
        } else if (m == "RSTEPHI") {
            // Uses the carry left by RSTEPLO, so the steps a script puts between the two must not
            // alter it.
            c_ << i18_MOVLW((e_.step >> 8) & 0xFF) << i18_opWF(e_.dec ? SUBWFB : ADDWFC, TABLATsym, 0, 1, 0);
        } else {
            bad("a known instruction");
        }
    }

    // Both members are borrowed references; the Runner is a temporary inside runScript, so the
    // caller's objects outlive it.
    Code& c_;
    const ScriptEnv& e_;
};

}  // namespace

// Slots are compared by offset only, as their symbol plays no part in addressing. Other locations
// must agree in both symbol and offset.
bool sameLocation(const Frame& d, const Frame& k, bool stack) {
    return stack ? d.offset == k.offset : d.sym == k.sym && d.offset == k.offset;
}

// Code is appended after what c already holds, so the caller joins the kids' code first and takes
// c.head() afterwards. The node env.p must be set, because each step reads its line and file.
void runScript(Code& c, const ScriptEnv& env, const char* script) { Runner(c, env).run(script); }

}  // namespace sel::act
