#include "codegen.h"

#include "LanguageToolShared/mginst.h"
#include "emit.h"
#include "expr.h"
#include "lister.h"
#include "mapper.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

namespace {

struct Operands {
    std::string a, b, c;
    bool hasB = false, hasC = false;
};

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

// Up to three comma-separated fields, each trimmed; the third is the whole
// rest after the second comma.
Operands split(const std::string& text) {
    Operands o;
    std::string_view t(text);
    size_t comma = t.find(',');
    o.a = trimmed(t.substr(0, comma));
    o.hasB = comma != std::string_view::npos;
    if (o.hasB) {
        std::string_view rest = trimmed(t.substr(comma + 1));
        size_t second = rest.find(',');
        o.b = trimmed(rest.substr(0, second));
        o.hasC = second != std::string_view::npos;
        if (o.hasC) o.c = trimmed(rest.substr(second + 1));
    }
    return o;
}

std::string noHash(const std::string& t) { return !t.empty() && t[0] == '#' ? Trim(t.substr(1)) : t; }

int32_t relocatable(const std::string& text, int type) {
    RelocType = type;
    return EvaluateExpression(text, ObjectMode);
}

int32_t absolute(const std::string& text) { return EvaluateExpression(text, false); }

// Emits with the listing marks of the operand that produced the word.
void emit(uint32_t word, bool rel, int type) {
    OperandRelocatable = rel;
    RelocType = type;
    EmitWord(word);
}

int32_t requireAbsolute(const std::string& text) {
    if (text.empty()) {
        ReportError(28);
        return 0;
    }
    return absolute(text);
}

// File register of the 12-, 14- and 16-bit cores: RAM check and bank check.
int32_t registerOperand(const std::string& text, bool& rel) {
    if (text.empty()) ReportError(28);
    int32_t f = relocatable(text, 10);
    rel = OperandRelocatable;
    if (!rel) {
        CheckRamAddress(f);
        CheckRangeMessage(f, 0, BankLast);
    }
    return f;
}

int32_t bitNumber(const std::string& text) {
    int32_t b = requireAbsolute(text);
    CheckRangeWarning(b, 0, 7);
    return b;
}

uint32_t shiftOfFamily() {
    return CoreFamily == FamilyQ5X ? 0x20 : CoreFamily == FamilyQ6X ? 0x80 : 0x100;
}

int32_t wordAddress() { return LocationCounter / 2; }

// Program address operand: ROM check and range check unless relocatable.
int32_t programAddress(const std::string& text, int type, bool& rel) {
    if (text.empty()) ReportError(28);
    int32_t k = relocatable(text, type);
    rel = OperandRelocatable;
    if (!rel) {
        CheckRomAddress(k);
        CheckRangeError(k, 0, RomLast);
    }
    return k;
}

void q5xGotoCall(uint32_t op, const std::string& text, bool call) {
    bool rel = false;
    int32_t k = programAddress(text, call ? 1 : 2, rel);
    if (!rel) {
        if (((k >> 9) & 3) != ((wordAddress() >> 9) & 3)) ReportMessage(6);
        if (call && (k & 0x100)) ReportError(20, "must be in low half of page");
    }
    emit(op + static_cast<uint32_t>(k & (call ? 0xFF : 0x1FF)), rel, call ? 1 : 2);
}

void callGoto(uint32_t op, const std::string& text) {
    if (CoreFamily == FamilyQ6X) {
        int type = op == 0x2000 ? 1 : 2;
        bool rel = false;
        int32_t k = programAddress(text, type, rel);
        if (!rel && ((k >> 11) & 3) != ((wordAddress() >> 11) & 3)) ReportMessage(6);
        emit(op + static_cast<uint32_t>(k & 0x7FF), rel, type);
        return;
    }
    int type = op == 0xE000 ? 1 : 2;
    if (text.empty()) ReportError(28);
    int32_t k = relocatable(text, type);
    bool rel = OperandRelocatable;
    if (!rel) {
        if (((k >> 13) & 7) != ((wordAddress() >> 13) & 7)) ReportError(26, text);
        k &= 0x1FFF;
        CheckRomAddress(k);
        CheckRangeError(k, 0, RomLast);
    }
    emit(op + static_cast<uint32_t>(k & 0x1FFF), rel, type);
}

void longJump(uint32_t op, const std::string& text) {
    bool q5x = CoreFamily == FamilyQ5X;
    int32_t pageSize = q5x ? 512 : 2048;
    int lowBit = q5x ? 9 : 11;
    uint32_t setLow = q5x ? 0x05A3 : 0x158A, clearLow = q5x ? 0x04A3 : 0x118A;
    uint32_t setHigh = q5x ? 0x05C3 : 0x160A, clearHigh = q5x ? 0x04C3 : 0x120A;
    bool isCall = op == (q5x ? 0x0900u : 0x2000u);
    if (ObjectMode) {
        int32_t pages = (RomLast + 1) / pageSize;
        if (pages > 1) {
            int32_t k = relocatable(text, 24);
            bool rel = OperandRelocatable;
            if (rel) {
                emit(0, true, 24);
                if (pages > 2) emit(0, true, 24);
            } else {
                CheckRangeError(k, 0, RomLast);
                emit((k >> lowBit) & 1 ? setLow : clearLow, false, 24);
                if (pages > 2) emit((k >> (lowBit + 1)) & 1 ? setHigh : clearHigh, false, 24);
            }
        } else {
            ReportMessage(12);
        }
        if (q5x) q5xGotoCall(op, text, isCall);
        else callGoto(op, text);
        return;
    }
    int32_t k = absolute(text);
    CheckRomAddress(k);
    CheckRangeError(k, 0, RomLast);
    ReportMessage(7);
    emit((k >> lowBit) & 1 ? setLow : clearLow, false, 0);
    emit((k >> (lowBit + 1)) & 1 ? setHigh : clearHigh, false, 0);
    if (q5x && isCall && (k & 0x100)) {
        ReportError(20, "must be in low half of page");
        k &= 0xFF;
    }
    emit(op + static_cast<uint32_t>(k & (q5x ? 0x1FF : 0x7FF)), false, 0);
}

// Q8X register of the file classes, the indexed form included. Fills f, a
// default and whether an access operand is forbidden.
struct Q8xRegister {
    int32_t f = 0;
    bool rel = false;
    bool indexed = false;
};

Q8xRegister q8xRegister(const std::string& given) {
    Q8xRegister r;
    std::string text = Trim(given);
    if (ExtendedMode == 1 && !text.empty() && (text.front() == '[' || text.back() == ']')) {
        r.indexed = true;
        if (text.front() != '[') ReportError(66);
        else if (text.back() != ']') ReportError(67);
        if (!text.empty() && text.front() == '[') text.erase(0, 1);
        if (!text.empty() && text.back() == ']') text.pop_back();
        text = Trim(text);
        int kind = SymbolKindOf(text);
        if (ObjectMode && (kind == KindAddress || kind == KindExternal || kind == KindGlobal)) {
            ReportError(70);
            r.f = 0;
        } else {
            r.f = absolute(text);
        }
        CheckRangeError(r.f, 0, Q8X_INDEXED_OFFSET_END - 1);
        return r;
    }
    if (text.empty()) ReportError(28);
    r.f = ObjectMode ? relocatable(text, 10) : absolute(text);
    r.rel = OperandRelocatable;
    return r;
}

int32_t q8xAccess(uint32_t op, const Q8xRegister& r, const std::string& fText, const std::string& aText, bool given) {
    if (r.indexed) {
        if (given && !Trim(aText).empty()) ReportError(69);
        return 0;
    }
    if (given && !Trim(aText).empty()) return AccessOperand(aText, op, r.f, r.rel);
    if (ObjectMode && r.rel) {
        relocatable(Trim(fText), 22);
        return 0;
    }
    return InAccessBank(op, r.f) ? 0 : 1;
}

// "[n]" offsets of the stack-relative moves.
int32_t bracketOffset(const std::string& given) {
    std::string text = Trim(given);
    bool open = !text.empty() && text.front() == '[';
    bool close = !text.empty() && text.back() == ']';
    if (!open && !close) {
        ReportError(68);
    } else if (!open) {
        ReportError(66);
    } else if (!close) {
        ReportError(67);
    }
    if (open) text.erase(0, 1);
    if (close && !text.empty()) text.pop_back();
    text = Trim(text);
    int32_t z = 0;
    int kind = SymbolKindOf(text);
    if (ObjectMode && (kind == KindAddress || kind == KindExternal || kind == KindGlobal)) ReportError(70);
    else z = absolute(text);
    CheckRangeError(z, 0, 127);
    return z;
}

void lfsr(uint32_t op, const Operands& o, int cls) {
    if (LfsrErrataDevice) {
        ReportMessage(14);
        ReportMessage(15);
    }
    int32_t f = requireAbsolute(o.a);
    CheckRangeError(f, 0, 2);
    int32_t k = 0;
    bool rel = false;
    int type = cls == OpScnEndLfsr ? 31 : 17;
    if (o.b.empty()) {
        ReportError(28);
    } else if (cls == OpLfsr) {
        k = relocatable(o.b, 17);
        rel = OperandRelocatable;
        if (!rel) CheckRangeError(k, 0, 4095);
    } else if (!ObjectMode) {
        ReportError(47, cls == OpScnStartLfsr ? "SCNSTART_LFSR" : "SCNEND_LFSR");
    } else {
        SectionOperand = true;
        k = relocatable(o.b, type);
        SectionOperand = false;
        rel = OperandRelocatable;
    }
    emit(op + static_cast<uint32_t>(f) * 0x10 + ((static_cast<uint32_t>(k) >> 8) & 0xF), rel, type);
    emit(0xF000 + (static_cast<uint32_t>(k) & 0xFF), rel, type);
}

void q8x(int cls, uint32_t op, const std::string& operand) {
    Operands o = split(operand);
    switch (cls) {
    case OpFileDestAccess: {
        Q8xRegister r = q8xRegister(o.a);
        int32_t d = DestinationOperand(o.b);
        int32_t a = q8xAccess(op, r, o.a, o.c, o.hasC);
        emit(op + static_cast<uint32_t>(d) * 0x200 + static_cast<uint32_t>(a) * 0x100 + (static_cast<uint32_t>(r.f) & 0xFF),
             r.rel, 10);
        break;
    }
    case OpFileAccess: {
        Q8xRegister r = q8xRegister(o.a);
        int32_t a = q8xAccess(op, r, o.a, o.b, o.hasB);
        emit(op + static_cast<uint32_t>(a) * 0x100 + (static_cast<uint32_t>(r.f) & 0xFF), r.rel, 10);
        break;
    }
    case OpFileBitAccess: {
        int32_t b = bitNumber(o.b);
        Q8xRegister r = q8xRegister(o.a);
        int32_t a = q8xAccess(op, r, o.a, o.c, o.hasC);
        emit(op + static_cast<uint32_t>(b) * 0x200 + static_cast<uint32_t>(a) * 0x100 + (static_cast<uint32_t>(r.f) & 0xFF),
             r.rel, 10);
        break;
    }
    case OpCondBranch: case OpRelBranch: {
        bool cond = cls == OpCondBranch;
        int type = cond ? 20 : 19;
        if (o.a.empty()) ReportError(28);
        int32_t k = relocatable(o.a, type);
        bool rel = OperandRelocatable;
        int32_t r = 0;
        if (!rel) {
            if (k & 1) ReportWarning(26);
            r = (k >> 1) - (LocationCounter >> 1) - 1;
            if (cond) CheckRangeError(r, -128, 127);
            else CheckRangeError(r, -1024, 1023);
        }
        emit(op + static_cast<uint32_t>(r & (cond ? 0xFF : 0x7FF)), rel, type);
        break;
    }
    case OpGoto: case OpCall: {
        int type = cls == OpCall ? 1 : 2;
        bool rel = false;
        int32_t k = programAddress(o.a, type, rel);
        if (!rel && (k & 1)) ReportWarning(26);
        int32_t s = cls == OpCall ? OptionalBitOperand(o.b) : 0;
        uint32_t w = rel ? 0 : static_cast<uint32_t>(k) / 2;
        emit(op + static_cast<uint32_t>(s) * 0x100 + (w & 0xFF), rel, type);
        emit(0xF000 + ((w >> 8) & 0xFFF), rel, type);
        break;
    }
    case OpFastReturn: emit(op + static_cast<uint32_t>(OptionalBitOperand(o.a)), false, 0); break;
    case OpMoveFF: {
        if (o.a.empty()) ReportError(28);
        int32_t fs = relocatable(o.a, 15);
        bool rel = OperandRelocatable;
        if (!rel) {
            CheckRamAddress(fs);
            CheckRangeMessage(fs, 0, 4095);
        }
        emit(op + static_cast<uint32_t>(fs), rel, 15);
        if (o.b.empty()) {
            ReportError(28);
            emit(0xF000, false, 0);
            break;
        }
        int32_t fd = relocatable(o.b, 16);
        rel = OperandRelocatable;
        if (!rel) {
            CheckRamAddress(fd);
            CheckRangeMessage(fd, 0, 4095);
            if (fd == 0xFF9 || fd > 0xFFC) {
                ReportError(72);
                break;
            }
        }
        emit(0xF000 + static_cast<uint32_t>(fd), rel, 16);
        break;
    }
    case OpTablePointer: {
        std::string t = Trim(o.a);
        uint32_t field = 0;
        if (t == "*") field = 0;
        else if (t == "*+") field = 1;
        else if (t == "*-") field = 2;
        else if (t == "+*") field = 3;
        else ReportError(24, t);
        emit(op + field, false, 0);
        break;
    }
    case OpLfsr: case OpScnStartLfsr: case OpScnEndLfsr: lfsr(op, o, cls); break;
    case OpFsrArith: {
        if (o.b.empty()) ReportError(28);
        int32_t f = absolute(o.a);
        int32_t k = o.b.empty() ? 0 : absolute(o.b);
        CheckRangeError(f, 0, 2);
        CheckRangeError(k, 0, 63);
        emit(op + (static_cast<uint32_t>(f) & 3) * 0x40 + (static_cast<uint32_t>(k) & 0x3F), false, 0);
        break;
    }
    case OpUlnkArith: {
        int32_t k = requireAbsolute(o.a);
        CheckRangeError(k, 0, 63);
        emit(op + (static_cast<uint32_t>(k) & 0x3F), false, 0);
        break;
    }
    case OpMoveSF: {
        if (o.b.empty()) ReportError(28);
        int32_t zs = bracketOffset(o.a);
        emit(op + (static_cast<uint32_t>(zs) & 0x7F), false, 4);
        int32_t fd = 0;
        bool rel = false;
        if (!o.b.empty()) {
            fd = ObjectMode ? relocatable(o.b, 16) : absolute(o.b);
            rel = OperandRelocatable;
        }
        if (!rel) {
            CheckRamAddress(fd);
            if (fd == 0xFF9 || fd == 0xFFD || fd == 0xFFE || fd == 0xFFF) ReportError(72);
            CheckRangeError(fd, 0, 4095);
        }
        emit(0xF000 + (static_cast<uint32_t>(fd) & 0xFFF), rel, 16);
        break;
    }
    case OpMoveSS: {
        if (o.b.empty()) ReportError(28);
        if (o.hasC) ReportError(8, ",");
        int32_t zs = bracketOffset(o.a);
        int32_t zd = o.b.empty() ? 0 : bracketOffset(o.b);
        emit(op + (static_cast<uint32_t>(zs) & 0x7F), false, 4);
        emit(0xF000 + (static_cast<uint32_t>(zd) & 0x7F), false, 4);
        break;
    }
    case OpMoveFX: {
        if (o.a.empty()) ReportError(28);
        int32_t f = relocatable(o.a, 15);
        bool rel = OperandRelocatable;
        if (!rel) {
            CheckRamAddress(f);
            CheckRangeMessage(f, 0, 4095);
        }
        emit(op + static_cast<uint32_t>(f), rel, 15);
        break;
    }
    default: break;
    }
}

}  // namespace

void EncodeInstruction(int cls, uint32_t op, const std::string& operand) {
    Operands o = split(operand);
    bool rel = false;
    uint32_t shift = shiftOfFamily();
    switch (cls) {
    case OpNoOperand: emit(op, false, 0); break;
    case OpNoOperandQ6X:
        if (op == 0x0062) ReportWarning(24);
        emit(op, false, 0);
        break;
    case OpLiteral: {
        if (o.a.empty()) ReportError(28);
        int32_t k = relocatable(noHash(o.a), 4);
        rel = OperandRelocatable;
        if (!rel) CheckRangeWarning(k, -255, 255);
        emit(op + (static_cast<uint32_t>(k) & 0xFF), rel, 4);
        break;
    }
    case OpFile: case OpFileHash: case OpMoveFW: {
        int32_t f = registerOperand(cls == OpFileHash ? noHash(o.a) : o.a, rel);
        emit(op + static_cast<uint32_t>(f), rel, 10);
        break;
    }
    case OpTris: {
        bool q5x = CoreFamily == FamilyQ5X;
        int type = q5x ? 33 : 11;
        if (!q5x) ReportWarning(24);
        if (o.a.empty()) ReportError(28);
        int32_t f = relocatable(o.a, type);
        rel = OperandRelocatable;
        if (!rel) CheckRangeError(f, 5, q5x ? 9 : 7);
        emit(op + static_cast<uint32_t>(f), rel, type);
        break;
    }
    case OpFileDest: {
        int32_t f = registerOperand(o.a, rel);
        int32_t d = DestinationOperand(o.b);
        emit(op + static_cast<uint32_t>(d) * shift + static_cast<uint32_t>(f), rel, 10);
        break;
    }
    case OpFileBit: {
        int32_t f = registerOperand(o.a, rel);
        int32_t b = bitNumber(o.b);
        emit(op + static_cast<uint32_t>(b) * shift + static_cast<uint32_t>(f), rel, 10);
        break;
    }
    case OpGoto: case OpCall:
        if (CoreFamily == FamilyQ8X) q8x(cls, op, operand);
        else q5xGotoCall(op, o.a, cls == OpCall);
        break;
    case OpCallGoto: callGoto(op, o.a); break;
    case OpNegateF: {
        bool q5x = CoreFamily == FamilyQ5X;
        int32_t f = registerOperand(o.a, rel);
        int32_t d = DestinationOperand(o.b);
        emit((q5x ? 0x0260u : 0x0980u) + static_cast<uint32_t>(f), rel, 10);
        if (rel) relocatable(o.a, 10);
        emit((q5x ? 0x0280u : 0x0A00u) + static_cast<uint32_t>(d) * shift + static_cast<uint32_t>(f), rel, 10);
        break;
    }
    case OpLongJump: longJump(op, o.a); break;
    case OpReturnAsRetlw:
        ReportWarning(27);
        emit(op, false, 0);
        break;
    case OpSetLat: {
        int32_t n = requireAbsolute(o.a);
        CheckRangeWarning(n, 0, 3);
        emit(0x000C + static_cast<uint32_t>(n), false, 0);
        break;
    }
    case OpMoveFP: case OpMovePF: {
        bool fp = cls == OpMoveFP;
        std::string fText = fp ? noHash(o.a) : o.b;
        std::string pText = fp ? o.b : o.a;
        if (!fp && fText.empty()) ReportError(28);
        int32_t f = registerOperand(fText, rel);
        if (fp && pText.empty()) ReportError(28);
        int32_t p = relocatable(pText, 5);
        bool pRel = OperandRelocatable;
        if (!pRel) CheckRangeMessage(p, 0, 31);
        emit(op + static_cast<uint32_t>(p) * 0x100 + static_cast<uint32_t>(f), rel || pRel,
             rel ? (pRel ? 2 : 10) : 5);
        break;
    }
    case OpLongCall: {
        int32_t k = programAddress(o.a, 4, rel);
        emit(op + (static_cast<uint32_t>(k) & 0xFF), rel, 4);
        break;
    }
    case OpTableReadWrite: {
        int32_t t = requireAbsolute(o.a);
        CheckRangeWarning(t, 0, 1);
        if (o.b.empty() || o.c.empty()) ReportError(28);
        int32_t i = o.b.empty() ? 0 : absolute(o.b);
        CheckRangeWarning(i, 0, 1);
        int32_t f = o.c.empty() ? 0 : registerOperand(o.c, rel);
        emit(op + static_cast<uint32_t>(t) * 0x200 + static_cast<uint32_t>(i) * 0x100 + static_cast<uint32_t>(f), rel, 10);
        break;
    }
    case OpTableLatch: {
        int32_t t = requireAbsolute(o.a);
        CheckRangeWarning(t, 0, 1);
        int32_t f = registerOperand(o.b, rel);
        emit(op + static_cast<uint32_t>(t) * 0x200 + static_cast<uint32_t>(f), rel, 10);
        break;
    }
    case OpBankLow: case OpBankHigh: {
        bool low = cls == OpBankLow;
        if (o.a.empty()) ReportError(28);
        int32_t k = relocatable(noHash(o.a), low ? 13 : 12);
        rel = OperandRelocatable;
        if (!rel) CheckRangeWarning(k, 0, 15);
        emit(op + static_cast<uint32_t>(k) * (low ? 1u : 0x10u), rel, low ? 13 : 12);
        break;
    }
    default: q8x(cls, op, operand); break;
    }
}

}  // namespace harlune
