#include "compare_code.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "compiler/back/gen18seq.h"
#include "grammar_tables.h"

namespace sel::act {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}


// MOVLW, SUBLW, XORLW or ANDLW with a literal byte.
inst* literalInst(int opcode, int32_t v) {
    return opcode == MOVLW   ? i18_MOVLW(v)
           : opcode == SUBLW ? i18_SUBLW(v)
           : opcode == XORLW ? i18_XORLW(v)
                             : i18_ANDLW(v);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

const std::map<std::string_view, int>& fileOps() {
    static const std::map<std::string_view, int> ops = {
        {"MOVF", MOVF},   {"SUBWF", SUBWF}, {"SUBWFB", SUBWFB}, {"SUBFWB", SUBFWB}, {"RLCF", RLCF},
        {"XORWF", XORWF}, {"IORWF", IORWF}, {"ANDWF", ANDWF},   {"COMF", COMF},     {"INCF", INCF},
        {"DECF", DECF},
    };
    return ops;
}

struct Register {
    symbol* sym;
    int32_t offset;
};

bool registerNamed(std::string_view name, Register& r) {
    const std::pair<std::string_view, Register> regs[] = {
        {"TABLAT", {TABLATsym, 0}},     {"WREG", {WREGsym, 0}},         {"STATUS", {STATUSsym, 0}},
        {"PRODL", {PRODLsym, 0}},       {"PRODL+1", {PRODLsym, 1}},     {"INDF0", {INDF0sym, 0}},
        {"POSTINC0", {POSTINC0sym, 0}}, {"POSTDEC0", {POSTDEC0sym, 0}}, {"PREINC0", {PREINC0sym, 0}},
        {"PLUSW0", {PLUSW0sym, 0}},     {"INDF1", {INDF1sym, 0}},       {"POSTINC1", {POSTINC1sym, 0}},
        {"POSTDEC1", {POSTDEC1sym, 0}}, {"PLUSW1", {PLUSW1sym, 0}},     {"INDF2", {INDF2sym, 0}},
        {"POSTINC2", {POSTINC2sym, 0}}, {"POSTDEC2", {POSTDEC2sym, 0}}, {"PLUSW2", {PLUSW2sym, 0}},
    };
    for (const auto& [n, reg] : regs)
        if (n == name) {
            r = reg;
            return true;
        }
    return false;
}

}  // namespace

std::vector<std::string> operandsOf(std::string_view t) {
    std::vector<std::string> out;
    size_t open = t.find('(');
    if (open == std::string_view::npos) return out;
    std::string_view inner = t.substr(open + 1, t.rfind(')') - open - 1);
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '(') ++depth;
        if (inner[i] == ')') --depth;
        if (inner[i] == ',' && depth == 0) {
            out.emplace_back(inner.substr(from, i - from));
            from = i + 1;
        }
    }
    out.emplace_back(inner.substr(from));
    return out;
}

CompareCode::CompareCode(pcodell_t* p, int rule, const char* grammarPart)
    : CompareCode(p, rule, grammarPart, ruleText(rule)) {}

CompareCode::CompareCode(pcodell_t* p, int rule, const char* grammarPart, std::string_view text)
    : p_(p), rule_(rule), part_(grammarPart), code_(p) {
    const size_t opAt = text.find("I_") + 2;
    op_ = std::string(text.substr(opAt, text.find('(', opAt) - opAt));
    width_ = std::atoi(op_.c_str() + op_.find_first_of("0123456789")) / 8;

    auto walk = [&](auto& self, const std::string& arg, char side, bool inMask) -> void {
        if (startsWith(arg, "I_CNST")) {
            (inMask ? maskLeaf_ : leaf_) = side;
        } else if (startsWith(arg, "I_cop")) {
            std::vector<std::string> inner = operandsOf(arg);
            for (size_t i = 0; i < inner.size(); ++i) self(self, inner[i], i == 0 ? 'L' : 'R', true);
        } else if (startsWith(arg, "I_C8TO")) {
            kids_.push_back(operandsOf(arg).at(0));
        } else {
            kids_.push_back(arg);
        }
    };
    std::vector<std::string> args = operandsOf(text);
    for (size_t i = 0; i < args.size(); ++i) walk(walk, args[i], i == 0 ? 'L' : 'R', false);
}

int CompareCode::index(char letter) const {
    const int i = letter == 'L' ? 0 : 1;
    ruleCheck(i < static_cast<int>(kids_.size()), "operand named by the rule", part_, rule_);
    return i;
}

CompareCode& CompareCode::join(Join j) {
    if (j == Join::RL)
        code_ << kid(1).ilist << kid(0).ilist;
    else if (j == Join::LR)
        code_ << kid(0).ilist << kid(1).ilist;
    else
        code_ << kid(0).ilist;
    return *this;
}

CompareCode::Place CompareCode::place(char letter) const {
    const std::string& cls = kidClass(letter);
    const Frame& f = kidFrame(letter);
    if (cls.find("stk") != std::string::npos) return {nullptr, f.offset & 0xFF, 0};
    if (cls.find("fsr0") != std::string::npos) return {INDF0sym, 0, 0};
    if (cls.find("tblptr") != std::string::npos) return {&TBLPTRDEREFsym, 0, 0};
    return {f.sym, f.offset, cls.find("ram16") != std::string::npos ? 1 : 0};
}

uint32_t CompareCode::leafOf(bool mask) const {
    const char side = mask ? maskLeaf_ : leaf_;
    ruleCheck(side != 0, "constant operand of the rule", part_, rule_);
    const pcodell_t* parent = mask ? LEFT_CHILD(p_) : p_;
    const pcodell_t* n = side == 'L' ? LEFT_CHILD(parent) : RIGHT_CHILD(parent);
    const cnst_value& v = n->data.expr.cnst.value.value;
    return width_ == 2 || mask ? v.int16 : width_ == 3 ? v.int24 : v.int32;
}

uint32_t CompareCode::leafValue() const { return leafOf(false); }

void CompareCode::requireLeaf(uint32_t want) const {
    if (leafValue() == want) return;
    const char* field = width_ == 2 ? "int16" : width_ == 3 ? "int24" : "int32";
    const std::string cond = std::string(leaf_ == 'L' ? "LEFT_CHILD(p)" : "RIGHT_CHILD(p)") +
                             "->data.expr.cnst.value.value." + field + " == " + (want ? "0xFFFF" : "0");
    ruleFailed(cond.c_str(), part_, rule_);
}

void CompareCode::refuseFloat() const {
    for (size_t i = 0; i < kids_.size(); ++i)
        if (kids_[i] == "gcnst")
            ruleCheck(kid(static_cast<int>(i)).gcnst.type != FLOAT_CONST,
                      i == 0 ? "L_GCNST.type != FLOAT_CONST" : "R_GCNST.type != FLOAT_CONST", part_, rule_);
}

CompareCode::Sign CompareCode::constantSign() const {
    uint32_t value = 0;
    bool found = false;
    for (size_t i = 0; i < kids_.size() && !found; ++i) {
        const Frame& f = kid(static_cast<int>(i));
        if (kids_[i] == "gcnst") {
            // Bits 24 to 31 of an address are zero: a 32-bit address is
            // never negative, a narrower one's sign is known only when linked.
            if (f.gcnst.type == RELOC_CONST) return width_ == 4 ? Sign::NonNegative : Sign::Address;
            value = static_cast<uint32_t>(f.gcnst.value);
            found = true;
        } else if (kids_[i] == "icnst") {
            value = static_cast<uint32_t>(f.icnst);
            found = true;
        }
    }
    if (!found) value = leafValue();
    return (value >> (8 * width_ - 1) & 1) ? Sign::Negative : Sign::NonNegative;
}

ocode* CompareCode::constantByte(int opcode, char who, int byte) const {
    auto literal = [&](uint32_t v) {
        return objInst(literalInst(opcode, static_cast<int32_t>(v >> (8 * byte) & 0xFF)), code_.line(), code_.file());
    };
    if (who == 'M') return literal(leafOf(true));
    const size_t at = who == 'L' ? 0 : 1;
    const bool isKid = at < kids_.size() && (kids_[at] == "gcnst" || kids_[at] == "icnst");
    if (!isKid) return literal(leafValue());
    const Frame& f = kidFrame(who);
    if (kidClass(who) == "icnst") return literal(static_cast<uint32_t>(f.icnst));
    const uint32_t v = static_cast<uint32_t>(f.gcnst.value);
    const int32_t line = code_.line();
    const char* file = code_.file();
    if (opcode == SUBLW && byte == 0) return o18SubLiteralW(f.gcnst.type, v, f.gcnst.sym, f.gcnst.offset, line, file);
    ruleCheck(opcode == MOVLW, "general constant loaded into W", part_, rule_);
    switch (byte) {
        case 0:
            return o18LoadLiteralW(f.gcnst.type, v, f.gcnst.sym, f.gcnst.offset, line, file);
        case 1:
            return o18LoadLiteralHighW(f.gcnst.type, v, f.gcnst.sym, f.gcnst.offset, line, file);
        case 2:
            return o18LoadLiteralUpperW(f.gcnst.type, v, f.gcnst.sym, f.gcnst.offset, line, file);
        default:
            // An address has three bytes; the fourth of a 32-bit address is 0.
            if (f.gcnst.type == RELOC_CONST) return objInst(i18_MOVLW(0), line, file);
            return o18LoadLiteralVeryUpperW(f.gcnst.type, v, f.gcnst.sym, f.gcnst.offset, line, file);
    }
}

CompareCode& CompareCode::emit(std::string_view text) {
    guard_ = 0;
    while (!text.empty()) {
        size_t end = text.find(';');
        item(trim(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return *this;
}

void CompareCode::item(std::string_view text) {
    if (text.empty()) return;
    if (text.front() == '?') {
        const size_t sp = text.find(' ');
        const std::string_view g = text.substr(1, sp == std::string_view::npos ? sp : sp - 1);
        guard_ = g == "neg"    ? 1 + static_cast<int>(Sign::Negative)
                 : g == "pos"  ? 1 + static_cast<int>(Sign::NonNegative)
                 : g == "addr" ? 1 + static_cast<int>(Sign::Address)
                               : 0;
        if (sp == std::string_view::npos) return;
        text = trim(text.substr(sp));
    }
    if (guard_ != 0 && guard_ != 1 + static_cast<int>(constantSign())) return;

    const size_t sp = text.find(' ');
    const std::string_view mn = text.substr(0, sp);
    std::vector<std::string_view> args;
    if (sp != std::string_view::npos) {
        std::string_view rest = text.substr(sp + 1);
        while (true) {
            size_t comma = rest.find(',');
            args.push_back(trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    const int32_t line = code_.line();
    const char* file = code_.file();
    auto need = [&](size_t n) { ruleCheck(args.size() == n, "well-formed compare sequence", part_, rule_); };

    // A file operand: a kid's byte, a kid's stack slot or a register.
    struct Operand {
        bool slot = false;
        symbol* sym = nullptr;
        int32_t offset = 0;
        int32_t access = 0;  // bank-select bit a bit test passes
    };
    auto operand = [&](std::string_view a) {
        Operand o;
        Register r{};
        if (registerNamed(a, r)) {
            o.sym = r.sym;
            o.offset = r.offset;
            return o;
        }
        const bool bracket = a.front() == '[';
        if (bracket) a = a.substr(1, a.size() - 2);
        const char who = a.front();
        const int32_t byte = a.size() > 2 && a[1] == '.' ? a[2] - '0' : 0;
        const Frame& f = kidFrame(who);
        if (bracket) {
            o.slot = true;
            o.offset = ((f.offset & 0xFF) + byte) & 0xFF;
        } else {
            o.sym = f.sym;
            o.offset = f.offset + byte;
            o.access = kidClass(who).find("ram16") != std::string::npos ? 1 : 0;
        }
        return o;
    };
    auto literalOf = [&](int opcode, std::string_view a) {
        if (a.front() == '#') return constantByte(opcode, a[1], a.size() > 3 ? a[3] - '0' : 0);
        if (a.front() == '[') {
            const int32_t byte = a.size() > 3 && a[2] == '.' ? a[3] - '0' : 0;
            return objInst(literalInst(opcode, (kidFrame(a[1]).offset + byte) & 0xFF), line, file);
        }
        const int32_t v = static_cast<int32_t>(std::strtol(std::string(a).c_str(), nullptr, 0));
        return objInst(literalInst(opcode, v), line, file);
    };
    auto displacement = [&](std::string_view a) {
        return static_cast<int32_t>(std::strtol(std::string(a).c_str(), nullptr, 10));
    };

    if (auto op = fileOps().find(mn); op != fileOps().end()) {
        need(2);
        const Operand o = operand(args[0]);
        const int32_t d = args[1] == "F" ? 1 : 0;
        code_ << (o.slot ? i18_opWF_idx(op->second, o.offset, d) : i18_opWF(op->second, o.sym, o.offset, d, 0));
    } else if (mn == "MOVWF" || mn == "CLRF" || mn == "SETF") {
        need(1);
        const Operand o = operand(args[0]);
        if (mn == "MOVWF")
            code_ << (o.slot ? i18_MOVWF_idx(o.offset) : i18_MOVWF(o.sym, o.offset, 0));
        else if (mn == "CLRF")
            code_ << (o.slot ? i18_CLRF_idx(o.offset) : i18_CLRF(o.sym, o.offset, 0));
        else
            code_ << (o.slot ? i18_SETF_idx(o.offset) : i18_SETF(o.sym, o.offset, 0));
    } else if (mn == "MOVFF") {
        need(2);
        const Operand from = operand(args[0]), to = operand(args[1]);
        ruleCheck(!from.slot && !to.slot, "MOVFF between file registers", part_, rule_);
        code_ << o18MovFFX(1, from.sym, from.offset, to.sym, to.offset, line, file);
    } else if (mn == "MOVLW" || mn == "SUBLW" || mn == "XORLW" || mn == "ANDLW") {
        need(1);
        const int opcode = mn == "MOVLW" ? MOVLW : mn == "SUBLW" ? SUBLW : mn == "XORLW" ? XORLW : ANDLW;
        code_ << literalOf(opcode, args[0]);
    } else if (mn == "BSF" || mn == "BCF") {
        need(2);
        code_ << (mn == "BSF" ? i18_BSF(STATUSsym, 0, 0) : i18_BCF(STATUSsym, 0, 0));
    } else if (mn == "BANKSEL") {
        need(1);
        const Operand o = operand(args[0]);
        code_ << o18Banksel(o.sym, o.offset, line, file);
    } else if (mn == "SUBFSR") {
        need(2);
        code_ << i18_SUBFSR(args[0].back() - '0', displacement(args[1]));
    } else if (mn == "TBLRD*") {
        code_ << i18_TBLRD();
    } else if (mn == "TBLRD*+") {
        code_ << i18_TBLRDPOSTINC();
    } else if (mn == "TBLRD*-") {
        code_ << i18_TBLRDPOSTDEC();
    } else if (mn == "TBLRD+*") {
        code_ << i18_TBLRDPREINC();
    } else if (mn == "BRA") {
        need(1);
        code_ << objBranchLiteral(displacement(args[0]), line, file);
    } else if (mn == "BN" || mn == "BNN" || mn == "BC" || mn == "BNC" || mn == "BNZ") {
        need(1);
        const int32_t n = displacement(args[0]);
        code_ << (mn == "BN"    ? objBNLiteral(n, line, file)
                  : mn == "BNN" ? objBNNLiteral(n, line, file)
                  : mn == "BC"  ? objBCLiteral(n, line, file)
                  : mn == "BNC" ? objBNCLiteral(n, line, file)
                                : objBNZLiteral(n, line, file));
    } else if (mn == "BTFBS" || mn == "BTFBC") {
        need(3);
        const Operand o = operand(args[0]);
        const int32_t bit = displacement(args[1]), n = displacement(args[2]);
        const bool set = mn == "BTFBS";
        if (o.slot)
            code_ << (set ? objBTFBSLiteral_idx(o.offset, bit, n, line, file)
                          : objBTFBCLiteral_idx(o.offset, bit, n, line, file));
        else
            code_ << (set ? objBTFBSLiteral(o.sym, o.offset, o.access, bit, n, line, file)
                          : objBTFBCLiteral(o.sym, o.offset, o.access, bit, n, line, file));
    } else {
        ruleFailed("known instruction in a compare sequence", part_, rule_);
    }
}

}  // namespace sel::act
