#include "emit.h"

#include <algorithm>

#include "LanguageToolShared/mginst.h"
#include "codfile.h"
#include "expr.h"
#include "lister.h"
#include "objwriter.h"
#include "state.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

bool FirstByteRelocatable = false;

uint32_t FitWord(uint32_t word) {
    int32_t v = static_cast<int32_t>(word);
    uint32_t mask = 0;
    int32_t lo = 0, hi = 0;
    bool wide = false;
    switch (CoreFamily) {
    case FamilyQ5X: mask = 0x0FFF; lo = -2047; hi = 4095; break;
    case FamilyQ6X: mask = 0x3FFF; lo = -8191; hi = 16383; break;
    case FamilyQ7XA: case FamilyQ7XB: case FamilyData16: case FamilyQ8X:
        mask = 0xFFFF; lo = -32767; hi = 65535; wide = true; break;
    case FamilyData8: mask = 0x00FF; lo = -127; hi = 255; break;
    default: return word;
    }
    if (v < lo || v > hi) ReportMessage(3, wide ? Hex8(word) : Hex4(word));
    return word & mask;
}

std::string WordListingText(uint32_t word) {
    std::string d = Hex4(word);
    auto hide = [&](int from, int to) {
        for (int i = from; i <= to; ++i) d[static_cast<size_t>(i - 1)] = '?';
    };
    bool q8x = CoreFamily == FamilyQ8X;
    switch (RelocType) {
    case 1: case 2:
        if (CoreFamily == FamilyQ5X || q8x) hide(3, 4);
        else if (CoreFamily >= FamilyQ6X && CoreFamily <= FamilyQ7XB) hide(2, 4);
        break;
    case 3: case 4: case 10: case 21:
        if (!PackingBytes) {
            hide(3, 4);
        } else {
            if (OperandRelocatable) q8x ? hide(1, 2) : hide(3, 4);
            if (FirstByteRelocatable) q8x ? hide(3, 4) : hide(1, 2);
        }
        break;
    case 5: hide(2, 2); break;
    case 6: q8x ? hide(4, 4) : hide(1, 4); break;
    case 8: case 9: case 23: case 24: hide(1, 4); break;
    case 11: case 13: case 33: hide(4, 4); break;
    case 12: hide(3, 3); break;
    case 14: case 15: case 16: case 19: hide(2, 4); break;
    case 17: case 18: case 20: case 22: hide(3, 4); break;
    default: break;
    }
    return d;
}

void EmitWord(uint32_t word) {
    if (ObjectMode && (!objw::HasSection() || !(objw::CurrentFlags() & 0x20))) {
        ReportError(52);
        return;
    }
    word = FitWord(word);
    bool relocated = ObjectMode && (OperandRelocatable || (PackingBytes && FirstByteRelocatable));
    // The words' text is for the listing, which the first pass does not write.
    if (!FirstPass) {
        if (CoreFamily == FamilyData8) LocText += (ObjectMode && OperandRelocatable) ? "??" : Hex2(word);
        else if (relocated) LocText += WordListingText(word);
        else AppendHex(LocText, word & 0xFFFF, 4);
        LocText += ' ';
    }
    PlaceWord(word);
}

void EmitDataByte(uint32_t byte) {
    if (!FirstPass) objw::WriteSectionByte(static_cast<uint8_t>(byte));
    LocText += OperandRelocatable ? std::string("??") : Hex2(byte & 0xFF);
    LocText += ' ';
    LocationCounter += 2;
}

void EmitConfigByte(uint32_t byte) {
    if (!ObjectMode) LocText += Hex2(byte & 0xFF) + " ";
    PlaceByte(byte);
}

int32_t DestinationOperand(const std::string& given) {
    std::string text = Trim(given);
    if (text.empty()) {
        if (CoreFamily != FamilyQ8X) ReportMessage(5);
        return 1;
    }
    if (text.size() == 1 && (text[0] == 'F' || text[0] == 'f')) return 1;
    if (text.size() == 1 && (text[0] == 'W' || text[0] == 'w')) return 0;
    int32_t v = EvaluateExpression(text);
    CheckRangeWarning(v, 0, 1);
    return v;
}

// Whether the register of the file-register instruction `op` (its fixed
// bits) with the access bit clear is the indexed literal-offset form that
// extended mode reads as an offset into the stack frame.
bool IndexedOffset(uint32_t op, int32_t reg) {
    return ExtendedMode == 1 && isIndexedLiteralOffset(static_cast<uint16_t>(op | (static_cast<uint32_t>(reg) & 0xFF)));
}

bool InAccessBank(uint32_t op, int32_t reg) {
    // A negative register lies below the indexed bound too.
    return reg >= AccessHighStart || (reg <= AccessSplit && !IndexedOffset(op, std::max(reg, 0)));
}

int32_t AccessOperand(const std::string& given, uint32_t op, int32_t reg, bool registerRelocatable) {
    std::string text = Trim(given);
    if (text.empty()) return InAccessBank(op, reg) ? 0 : 1;
    int32_t a = EvaluateExpression(text);
    CheckRangeWarning(a, 0, 1);
    if (!registerRelocatable && a == 0 && IndexedOffset(op, reg)) ReportError(71);
    return a;
}

int32_t OptionalBitOperand(const std::string& given) {
    std::string text = Trim(given);
    if (text.empty()) return 0;
    int32_t v = EvaluateExpression(text);
    CheckRangeWarning(v, 0, 1);
    return v;
}

}  // namespace harlune
