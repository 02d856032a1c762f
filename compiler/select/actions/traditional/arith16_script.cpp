/*
 * Turns a one-line text script into PIC18 instructions for the rule being reduced. The script is
 * first cut into steps, leaving out segments whose guard fails. The step list is then rewritten as
 * text when the destination is one of the operands, FSR0 or TBLPTR. Last, each step is parsed and
 * its instructions are appended to one list, whose head becomes the result's ilist. Operands are
 * looked up in the frames of the result and its kids, and an unknown word ends in ruleFailed.
 */
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/back/gen18seq.h"
#include "arith16.h"

namespace sel::act::a16 {

namespace {

using std::string;
using std::string_view;

string_view trim(string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Pieces are trimmed and empty ones dropped, so "a; ;b;" gives just "a" and "b". No caller
// therefore meets an empty string, and a missing operand shows up as a lower count: "MOVF ,W" has
// one.
std::vector<string> split(string_view s, char sep) {
    std::vector<string> out;
    for (;;) {
        const size_t at = s.find(sep);
        const string_view part = trim(s.substr(0, at));
        if (!part.empty()) out.emplace_back(part);
        // This return must come before the prefix is removed: npos + 1 wraps to 0, which would
        // remove nothing and loop forever.
        if (at == string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

struct Loc {
    symbol* sym;
    int32_t off;
};

struct Register {
    const char* name;
    symbol** sym;
};

// Holds the address of each symbol pointer, so loc() reads the pointer's value at lookup time
// rather than when this table is initialised.
const Register kRegisters[] = {
    {"INDF0", &INDF0sym},     {"POSTINC0", &POSTINC0sym}, {"INDF1", &INDF1sym},   {"INDF2", &INDF2sym},
    {"PLUSW2", &PLUSW2sym},   {"POSTINC2", &POSTINC2sym}, {"POSTDEC2", &POSTDEC2sym},
    {"TABLAT", &TABLATsym},   {"WREG", &WREGsym},         {"PRODL", &PRODLsym},   {"TBLPTRL", &TBLPTRLsym},
    {"FSR0L", &FSR0Lsym},     {"AARGB1", &AARGB1sym},     {"BARGB1", &BARGB1sym}, {"REMB1", &REMB1sym},
};

struct Routine {
    const char* name;
    symbol** sym;
};

const Routine kRoutines[] = {
    {"FXM1616S", &FXM1616Ssym}, {"FXM1616U", &FXM1616Usym}, {"FXD1616S", &FXD1616Ssym}, {"FXD1616U", &FXD1616Usym}};

struct Mnemonic {
    const char* name;
    int32_t opcode;
};

// Byte instructions with a file operand and a destination bit.
const Mnemonic kFileOps[] = {
    {"MOVF", MOVF},     {"ADDWF", ADDWF}, {"ADDWFC", ADDWFC}, {"SUBWF", SUBWF}, {"SUBWFB", SUBWFB},
    {"SUBFWB", SUBFWB}, {"RLCF", RLCF},   {"RRCF", RRCF},     {"COMF", COMF},
};

class Runner {
public:
    explicit Runner(const Env& e) : e_(e), c_(e.p) {}

    // Rewrites work on the joined steps of all accepted segments, so they can match a pair that
    // spans a '|'.
    void run(const char* script) {
        std::vector<string> steps;
        for (const string& seg : split(script, '|')) {
            string_view body = seg;
            if (body.front() == '@') {
                const size_t colon = body.find(':');
                if (colon == string_view::npos) bad("a guard ends with ':'");
                // A failed guard drops just its own segment. In "@add:A|B" the steps of B are kept
                // whatever the operator is.
                if (!guard(body.substr(1, colon - 1))) continue;
                body.remove_prefix(colon + 1);
            }
            for (string& s : split(body, ';')) steps.push_back(std::move(s));
        }
        // inPlace goes first because it removes stores to f that the two rewrites below would
        // otherwise redirect.
        if (e_.inPlaceKid >= 0 && sameAsKid(e_.inPlaceKid)) inPlace(steps);
        if (e_.fsr0Dest && own().sym == FSR0Lsym) fsr0Dest(steps);
        if (e_.tblDest && own().sym == TBLPTRLsym) tblDest(steps);
        for (const string& s : steps) {
            step(s);
            own().ilist = c_.head();
        }
    }

private:
    // Must not return: guard(), loc() and dest() rely on that to have no path without a value.
    [[noreturn]] void bad(const char* what) const { ruleFailed(what, kPart, e_.rule); }

    // Guard atoms: add, and, orx (or or xor): the node's operator; in0,
    // in1, !in0, !in1: whether the destination is that kid's location.
    bool guard(string_view g) const {
        // Atoms are joined by "and", as in "@add !in0:", which needs an addition whose destination
        // is not kid 0. Evaluation stops at the first false atom, so a misspelt one after it goes
        // unreported.
        for (const string& a : split(g, ' ')) {
            const int32_t cop = e_.p->data.expr.cop;
            bool ok;
            if (a == "add") ok = cop == B_ADD;
            else if (a == "and") ok = cop == B_AND;
            else if (a == "orx") ok = cop == B_OR || cop == B_XOR;
            else if (a == "in0" || a == "in1") ok = sameAsKid(a[2] - '0');
            else if (a == "!in0" || a == "!in1") ok = !sameAsKid(a[3] - '0');
            else bad("a known guard atom");
            if (!ok) return false;
        }
        return true;
    }

    // "X kN...,W" followed by the store of W into f (a bank selection of f
    // between them included) becomes "X kN...,F".
    void inPlace(std::vector<string>& steps) const {
        // With kid 0, "SUBWF k0,W; BANKSEL f; MOVWF f" becomes "SUBWF k0,F". The match is by
        // prefix, so k0+1 and f+1 are handled the same way.
        const string kid = "k" + std::to_string(e_.inPlaceKid);
        std::vector<string> out;
        for (size_t i = 0; i < steps.size(); ++i) {
            const string& s = steps[i];
            const size_t sp = s.find(' ');
            const bool combines = sp != string::npos && s.size() > 2 && s.compare(s.size() - 2, 2, ",W") == 0 &&
                                  s.compare(sp + 1, kid.size(), kid) == 0;
            size_t j = i + 1;
            if (combines && j < steps.size() && steps[j].rfind("BANKSEL f", 0) == 0) ++j;
            if (combines && j < steps.size() && steps[j].rfind("MOVWF f", 0) == 0) {
                out.push_back(s.substr(0, s.size() - 1) + "F");
                // The loop's increment then moves past the store at j, which drops it together
                // with a BANKSEL before it.
                i = j;
                continue;
            }
            out.push_back(s);
        }
        steps = out;
    }

    // Storing the low result byte into FSR0L at once would move the pointer before the high
    // operand byte is read through it. That byte waits in TABLAT and is copied to f straight after
    // the second step naming POSTINC0. MOVFF changes neither W nor the carry, so it can stand
    // inside a borrow chain.
    void fsr0Dest(std::vector<string>& steps) const {
        std::vector<string> out;
        int reads = 0;
        for (const string& s : steps) {
            // Compares the whole step, so "MOVWF f+1" stays as it is; it comes after the second
            // read in the scripts that use this.
            if (s == "MOVWF f") {
                if (!out.empty() && out.back() == "BANKSEL f") out.pop_back();
                out.push_back("MOVWF TABLAT");
                continue;
            }
            out.push_back(s);
            if (s.find("POSTINC0") != string::npos && ++reads == 2) out.push_back("MOVFF TABLAT,f");
        }
        steps = out;
    }

    // Both result bytes wait in PRODL and PRODL+1 until the script has ended, since a table read
    // between the two stores still needs the old TBLPTR.
    void tblDest(std::vector<string>& steps) const {
        for (string& s : steps) {
            if (s == "MOVWF f") s = "MOVWF PRODL";
            if (s == "MOVWF f+1") s = "MOVWF PRODL+1";
        }
        steps.push_back("MOVFF PRODL,TBLPTRL");
        steps.push_back("MOVFF PRODL+1,TBLPTRL+1");
    }

    // Accepts f, k0, k1 or a register from the table, each with an optional "+1" for the next
    // byte. If f lies at offset 4, "f+1" gives the same symbol at offset 5.
    Loc loc(string_view t) const {
        int32_t plus = 0;
        if (t.size() > 2 && t.substr(t.size() - 2) == "+1") {
            plus = 1;
            t.remove_suffix(2);
        }
        if (t == "f") return {own().sym, own().offset + plus};
        if (t == "k0" || t == "k1") {
            const Frame& k = kid(t[1] - '0');
            return {k.sym, k.offset + plus};
        }
        for (const Register& r : kRegisters)
            if (t == r.name) return {*r.sym, plus};
        bad("a known operand");
    }

    // The result is cut to eight bits in each form. With kid 1 at offset 5, "k1.off+1" gives 6.
    // Plain numbers go through strtol with base 0, so "0x10" is 16 and "010" is 8.
    int32_t literal(string_view t) const {
        if (t == "c") return RIGHT_CHILD(e_.p)->data.expr.cnst.value.value.int16 & 0xFF;
        if (t.size() >= 6 && t[0] == 'k' && t.substr(2, 4) == ".off") {
            const int32_t plus = t.size() == 8 && t.substr(6) == "+1" ? 1 : 0;
            if (t.size() != 6 && !plus) bad("a slot offset k.off or k.off+1");
            return (kid(t[1] - '0').offset + plus) & 0xFF;
        }
        const string s(t);
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 0);
        // Text left after the number is refused, so "12x" fails instead of passing as 12.
        if (s.empty() || *end != '\0') bad("a literal");
        return static_cast<int32_t>(v & 0xFF);
    }

    int32_t dest(string_view t) const {
        if (t == "W") return 0;
        if (t == "F") return 1;
        bad("destination W or F");
    }

    const Frame& constKid(string_view t) const {
        if (t != "k0" && t != "k1") bad("a constant kid");
        return kid(t[1] - '0');
    }

    // A bare "k0" or "k1" splices in that kid's own code, so its place in the script decides when
    // the operand is evaluated. Anything else is a mnemonic, then a space and comma-separated
    // operands.
    void step(const string& text) {
        const int32_t line = e_.p->line;
        const char* file = e_.p->file;
        if (text == "k0" || text == "k1") {
            c_.add(kid(text[1] - '0').ilist);
            return;
        }
        const size_t sp = text.find(' ');
        const string m = text.substr(0, sp);
        std::vector<string> a;
        if (sp != string::npos) a = split(string_view(text).substr(sp + 1), ',');
        // Called before a[0] or a[1] is used, since indexing past the end of the vector is
        // undefined.
        auto need = [&](size_t n) {
            if (a.size() != n) bad("the instruction's operand count");
        };
        if (m == "op" || m == "opc") {
            need(2);
            const Loc x = loc(a[0]);
            const int32_t cop = e_.p->data.expr.cop;
            c_ << (m == "op" ? o18copWF(cop, x.sym, x.off, dest(a[1]), 0, line, file)
                             : o18copWFNext(cop, x.sym, x.off, dest(a[1]), 0, line, file));
            return;
        }
        for (const Mnemonic& f : kFileOps) {
            if (m != f.name) continue;
            need(2);
            const Loc x = loc(a[0]);
            c_ << i18_opWF(f.opcode, x.sym, x.off, dest(a[1]), 0);
            return;
        }
        if (m == "MOVWF" || m == "CLRF" || m == "NEGF" || m == "BANKSEL" || m == "LOADW") {
            need(1);
            const Loc x = loc(a[0]);
            if (m == "MOVWF") c_ << i18_MOVWF(x.sym, x.off, 0);
            if (m == "CLRF") c_ << i18_CLRF(x.sym, x.off, 0);
            if (m == "NEGF") c_ << i18_NEGF(x.sym, x.off);
            if (m == "BANKSEL") c_ << o18Banksel(x.sym, x.off, line, file);
            if (m == "LOADW") c_ << o18LoadW(x.sym, x.off, 0, line, file);
        } else if (m == "MOVLW" || m == "ANDLW" || m == "MULLW") {
            need(1);
            const int32_t v = literal(a[0]);
            c_ << (m == "MOVLW" ? i18_MOVLW(v) : m == "ANDLW" ? i18_ANDLW(v) : i18_MULLW(v));
        } else if (m == "MOVFF") {
            need(2);
            const Loc x = loc(a[0]), y = loc(a[1]);
            c_ << o18MovFFX(1, x.sym, x.off, y.sym, y.off, line, file);
        } else if (m == "TBLRD*+") {
            c_ << i18_TBLRDPOSTINC();
        } else if (m == "CALL") {
            need(1);
            // "RT" stands for the routine the caller put in Env; a name from kRoutines picks a
            // fixed one. A null pointer from either is reported as an unknown routine.
            symbol* r = a[0] == "RT" ? e_.routine : nullptr;
            for (const Routine& k : kRoutines)
                if (a[0] == k.name) r = *k.sym;
            if (!r) bad("a known routine");
            c_ << o18CallTORMATH(r, line, file);
        } else if (m == "BTFBC") {
            if (a.size() != 3 && a.size() != 4) bad("the instruction's operand count");
            const Loc x = loc(a[0]);
            // The optional fourth operand is the access argument, which the builder takes ahead of
            // the second and third; left out, it is 0.
            const int32_t access = a.size() == 4 ? literal(a[3]) : 0;
            c_ << objBTFBCLiteral(x.sym, x.off, access, literal(a[1]), literal(a[2]), line, file);
        } else if (m == "ADDLO" || m == "MOVHI") {
            need(1);
            const Frame& k = constKid(a[0]);
            // The type, symbol and offset go to the builder along with the value, so a constant
            // tied to a symbol is not reduced to a plain number here.
            const uint32_t v = static_cast<uint32_t>(k.gcnst.value);
            c_ << (m == "ADDLO" ? o18AddLiteralW(k.gcnst.type, v, k.gcnst.sym, k.gcnst.offset, line, file)
                                : o18LoadLiteralHighW(k.gcnst.type, v, k.gcnst.sym, k.gcnst.offset, line, file));
        } else {
            bad("a known instruction");
        }
    }

    // A reference, so the Env must outlive the Runner; emit() keeps to this by using a temporary
    // one.
    const Env& e_;
    Code c_;
};

}  // namespace

// Compares symbol pointers and offsets, so two different symbols count as different places even if
// their addresses coincide.
bool sameAsKid(int k) { return own().sym == kid(k).sym && own().offset == kid(k).offset; }

void emit(const Env& e, const char* script) { Runner(e).run(script); }

}  // namespace sel::act::a16
