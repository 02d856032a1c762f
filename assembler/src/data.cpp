#include "data.h"

#include <cstdint>

#include "codegen.h"
#include "codfile.h"
#include "config.h"
#include "directives.h"
#include "emit.h"
#include "expr.h"
#include "lister.h"
#include "mapper.h"
#include "objwriter.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

namespace {

bool CblockStartKnown = false;
int32_t CblockNext = 0;

void defineHere(const std::string& label) {
    FormatLocation();
    if (!label.empty()) DefineLabel(label);
}

bool q8x() { return CoreFamily == FamilyQ8X; }

// Bounds of what any device of the family can hold, in bytes of the location
// counter. The Q8X has a 21-bit program counter and places configuration
// words and EEPROM images above program memory, up to its 24-bit space; the
// word-addressed cores end at 0x20000 bytes. A count or an address beyond
// these is one error at once, rather than millions of placements (or a
// location counter that overflows).
int64_t memoryBytes() { return q8x() ? 0x200000 : 0x20000; }
int64_t addressBytes() { return q8x() ? 0x1000000 : 0x20000; }

// True when `bytes` more bytes from the location counter stay within the
// family's memory; otherwise error 126 naming the operand.
bool spanFits(int64_t bytes, const std::string& operand) {
    if (bytes <= memoryBytes() && LocationCounter >= 0 && LocationCounter + bytes <= addressBytes()) return true;
    ReportError(26, Trim(operand));
    return false;
}

// ---- Data emitter ----------------------------------------------------------

enum class Mode { Bytes, Words, Retlw };

struct Emitter {
    Mode mode = Mode::Words;
    uint32_t retlw = 0;
    bool packed = false;   // each byte stands alone
    bool daPairs = false;  // DA on Q6X: 7-bit character pairs
    bool pending = false;
    uint32_t first = 0;

    void byteValue(uint32_t b, bool rel) {
        b &= 0xFF;
        if (packed) {
            if (CoreFamily == FamilyData8) {
                OperandRelocatable = rel;
                EmitWord(b);
            } else {
                OperandRelocatable = rel;
                EmitDataByte(b);
                if (q8x()) --LocationCounter;
            }
            return;
        }
        if (!pending) {
            pending = true;
            first = b;
            FirstByteRelocatable = rel;
            return;
        }
        pending = false;
        uint32_t word = q8x() ? first + b * 0x100 : first * 0x100 + b;
        OperandRelocatable = rel;
        EmitWord(word);
        FirstByteRelocatable = false;
    }
    void flush() {
        if (pending) {
            bool firstRel = FirstByteRelocatable;
            pending = false;
            if (packed) return;
            uint32_t word = q8x() ? first : first * 0x100;
            OperandRelocatable = false;
            FirstByteRelocatable = firstRel;
            EmitWord(word);
            FirstByteRelocatable = false;
        }
    }
    void wordValue(uint32_t v, bool rel) {
        if (packed) {
            if (CoreFamily == FamilyData8) {
                byteValue(v, rel);
                return;
            }
            OperandRelocatable = rel;
            EmitDataByte(v & 0xFF);
            if (q8x()) --LocationCounter;
            EmitDataByte((v >> 8) & 0xFF);
            if (q8x()) --LocationCounter;
            return;
        }
        OperandRelocatable = rel;
        EmitWord(v);
    }
    void value(uint32_t v, bool rel) {
        switch (mode) {
        case Mode::Retlw: OperandRelocatable = rel; EmitWord(retlw + (v & 0xFF)); break;
        case Mode::Bytes: byteValue(v, rel); break;
        case Mode::Words: wordValue(v, rel); break;
        }
    }
    void character(uint32_t c) {
        if (mode == Mode::Words && daPairs && !packed) {
            if (!pending) {
                pending = true;
                first = c;
            } else {
                pending = false;
                OperandRelocatable = false;
                EmitWord(first * 0x80 + (c & 0x7F));
            }
            return;
        }
        if (mode == Mode::Words) {
            if (packed) byteValue(c, false);
            else {
                Mode saved = mode;
                mode = Mode::Bytes;
                byteValue(c, false);
                mode = saved;
            }
            return;
        }
        value(c, false);
    }
    void endString() {
        if (mode == Mode::Words && pending) {
            if (daPairs) {
                pending = false;
                OperandRelocatable = false;
                EmitWord(first * 0x80);
            } else {
                flush();
            }
        }
    }
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Character values of a string body with its escapes.
std::vector<uint32_t> stringValues(const std::string& body) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\') {
            out.push_back(static_cast<unsigned char>(c));
            continue;
        }
        if (i + 1 >= body.size()) {
            ReportError(7, "\\");
            out.push_back(0);
            break;
        }
        char e = body[++i];
        if ((e == 'x' || e == 'X') && i + 2 < body.size() + 0 && hexDigit(body[i + 1]) >= 0 && hexDigit(body[i + 2]) >= 0) {
            out.push_back(static_cast<uint32_t>(hexDigit(body[i + 1]) * 16 + hexDigit(body[i + 2])));
            i += 2;
        } else if (e >= '0' && e <= '7') {
            uint32_t v = 0;
            size_t n = 0;
            while (n < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7') {
                v = v * 8 + static_cast<uint32_t>(body[i] - '0');
                ++i;
                ++n;
            }
            --i;
            out.push_back(v & 0xFF);
        } else if (e == '"' || e == '\'' || e == '?' || e == '\\') {
            out.push_back(static_cast<unsigned char>(e));
        } else {
            const std::string letters = "abfnrtv";
            const uint32_t codes[] = {7, 8, 12, 10, 13, 9, 11};
            size_t k = letters.find(static_cast<char>(e | 0x20));
            if (k != std::string::npos && std::isalpha(static_cast<unsigned char>(e))) {
                out.push_back(codes[k]);
            } else {
                ReportError(7, std::string(1, e));
                out.push_back(0);
            }
        }
    }
    return out;
}

// End of a non-string item: the next comma outside quotes and parentheses.
size_t itemEnd(const std::string& t, size_t p) {
    int depth = 0;
    while (p < t.size()) {
        char c = t[p];
        if (c == '\'' || c == '"') {
            size_t close = ClosingQuote(t, p);
            p = close < t.size() ? close + 1 : t.size();
            continue;
        }
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (c == ',' && depth == 0) return p;
        ++p;
    }
    return p;
}

void dataDirective(int handler, const std::string& label, const std::string& operand) {
    defineHere(label);
    if (CoreFamily == 0) {
        ReportError(31);
        return;
    }
    Emitter e;
    bool data8 = CoreFamily == FamilyData8;
    bool dataOnly = data8 || CoreFamily == FamilyData16;
    switch (handler) {
    case DirDb: e.mode = Mode::Bytes; break;
    case DirDw: e.mode = data8 ? Mode::Bytes : Mode::Words; break;
    case DirDa:
        e.mode = data8 ? Mode::Bytes : Mode::Words;
        e.daPairs = CoreFamily == FamilyQ6X;
        break;
    case DirDe:
        if (q8x()) e.mode = Mode::Bytes;
        else e.mode = Mode::Retlw;
        break;
    case DirDt: {
        int retlw = dataOnly ? 0 : FindInstruction("RETLW");
        if (retlw == 0) {
            ReportError(22, "DT");
            return;
        }
        e.mode = Mode::Retlw;
        e.retlw = CurrentInstruction(retlw).opcode;
        break;
    }
    default: break;
    }
    bool dataSection = ObjectMode && objw::HasSection() && (objw::CurrentFlags() & 0x40);
    bool packSection = ObjectMode && objw::HasSection() && (objw::CurrentFlags() & 0x20) && objw::CurrentPacked();
    e.packed = data8 || dataSection || packSection;
    bool codeSection = ObjectMode && objw::HasSection() && (objw::CurrentFlags() & 0x20);
    PackingBytes = codeSection && e.mode == Mode::Bytes && !e.packed;
    FirstByteRelocatable = false;

    size_t p = 0;
    const std::string& t = operand;
    while (true) {
        while (p < t.size() && IsBlank(t[p])) ++p;
        if (p < t.size() && t[p] == '"') {
            size_t close = ClosingQuote(t, p);
            std::string body;
            if (close >= t.size()) {
                ReportWarning(9);
                body = t.substr(p + 1);
                p = t.size();
            } else {
                body = t.substr(p + 1, close - p - 1);
                p = close + 1;
            }
            for (uint32_t c : stringValues(body)) e.character(c);
            e.endString();
            size_t comma = t.find(',', p);
            p = comma == std::string::npos ? t.size() : comma;
        } else {
            size_t end = itemEnd(t, p);
            std::string item = Trim(t.substr(p, end - p));
            p = end;
            RelocType = e.mode == Mode::Bytes ? 4 : 8;
            PackedByteAddress = LocationCounter + (e.pending ? 1 : 0);
            int32_t v = item.empty() ? 0 : EvaluateExpression(item, ObjectMode);
            bool rel = OperandRelocatable;
            if (!rel) {
                if (e.mode == Mode::Bytes || data8) CheckRangeWarning(v, -128, 255);
                else CheckRangeWarning(v, -32768, 65535);
            }
            e.value(static_cast<uint32_t>(v), rel);
        }
        if (p >= t.size()) break;
        ++p;  // the comma
        if (Trim(t.substr(p)).empty()) {
            ReportWarning(10);
            break;
        }
    }
    if (e.mode == Mode::Bytes) e.flush();
    PackingBytes = false;
    FirstByteRelocatable = false;
}

// ---- FILL, RES, ORG --------------------------------------------------------

void fillDirective(const std::string& label, const std::string& operand) {
    defineHere(label);
    if (CoreFamily == 0) {
        ReportError(31);
        return;
    }
    size_t comma = itemEnd(operand, 0);
    if (comma >= operand.size()) comma = operand.find(',');
    std::string value = comma == std::string::npos ? Trim(operand) : Trim(operand.substr(0, comma));
    std::string countText = comma == std::string::npos ? "" : Trim(operand.substr(comma + 1));
    if (value.empty() || countText.empty()) {
        ReportError(28);
        return;
    }
    int32_t count = EvaluateExpression(countText);
    if (count < 0) {
        ReportError(61, countText);
        return;
    }
    if (!spanFits(q8x() ? int64_t{count} : int64_t{count} * 2, countText)) return;
    if (q8x()) {
        if (count & 1) {
            ReportError(59);
            return;
        }
        count /= 2;
    }
    OneReportPerText oncePerLine;
    if (value[0] != '(') {
        for (int32_t i = 0; i < count; ++i) {
            RelocType = 8;
            int32_t v = EvaluateExpression(value, ObjectMode);
            if (i == 0) {
                EmitWord(static_cast<uint32_t>(v));
            } else {
                PlaceWord(FitWord(static_cast<uint32_t>(v)));
            }
        }
        return;
    }
    size_t close = MatchingParen(value, 0);
    std::string inside;
    if (close >= value.size()) {
        ReportWarning(14);
        inside = value.substr(1);
    } else {
        inside = value.substr(1, close - 1);
    }
    inside = Trim(inside);
    size_t blank = 0;
    while (blank < inside.size() && !IsBlank(inside[blank])) ++blank;
    std::string mnemonic = inside.substr(0, blank);
    std::string operands = Trim(inside.substr(blank));
    int index = FindInstruction(mnemonic);
    if (index == 0) {
        ReportError(22, mnemonic);
        return;
    }
    const InstructionEntry& entry = CurrentInstruction(index);
    if (entry.operandUse == 1 && !operands.empty()) {
        ReportError(27);
        return;
    }
    if (entry.operandUse == 0 && operands.empty()) {
        ReportError(28);
        return;
    }
    std::string listed;
    for (int32_t i = 0; i < count; ++i) {
        EncodeInstruction(entry.operandClass, entry.opcode, operands);
        if (i == 0) listed = LocText;
    }
    if (count > 0) LocText = listed;
}

uint32_t blankWord() {
    switch (CoreFamily) {
    case FamilyQ5X: return 0x0FFF;
    case FamilyQ6X: return 0x3FFF;
    default: return 0xFFFF;
    }
}

void resDirective(const std::string& label, const std::string& operand) {
    defineHere(label);
    if (Trim(operand).empty()) {
        ReportError(28);
        return;
    }
    int32_t count = EvaluateExpression(operand);
    if (count < 0) {
        ReportError(61, operand);
        return;
    }
    if (!spanFits(q8x() ? int64_t{count} : int64_t{count} * 2, operand)) return;
    OneReportPerText oncePerLine;
    if (ObjectMode && objw::HasSection()) {
        uint32_t flags = objw::CurrentFlags();
        if (flags & 0x20) {
            if (q8x()) {
                if (count & 1) {
                    ReportError(58);
                    return;
                }
                count /= 2;
            }
            for (int32_t i = 0; i < count; ++i) PlaceWord(blankWord());
            return;
        }
        if (flags & 0x40) {
            std::string listed = LocText;
            OperandRelocatable = false;
            for (int32_t i = 0; i < count; ++i) {
                EmitDataByte(0);
                if (q8x()) --LocationCounter;
            }
            LocText = listed;
            return;
        }
    }
    LocationCounter += q8x() ? count : 2 * count;
}

void orgDirective(const std::string& label, const std::string& operand) {
    if (Trim(operand).empty()) {
        ReportError(28);
        return;
    }
    int32_t v = EvaluateExpression(operand);
    int64_t bytes = (ObjectMode ? q8x() : AddressUnit != 1) ? int64_t{v} : int64_t{v} * 2;
    if (v < 0 || bytes >= addressBytes()) {
        ReportError(26, Trim(operand));
        defineHere(label);
        return;
    }
    if (ObjectMode) {
        objw::CloseSection();
        LocationCounter = q8x() ? v : v * 2;
        objw::StartSection(NextOrgSectionName(), v, 0x1020, false);
    } else {
        LocationCounter = AddressUnit == 1 ? v * 2 : v;
        if (q8x() && (v & 1)) ReportError(57);
    }
    defineHere(label);
}

// ---- Sections ----------------------------------------------------------------

void sectionDirective(int handler, const std::string& label, const std::string& operand) {
    if (!ObjectMode) {
        ReportError(49);
        return;
    }
    const char* name = ".code";
    uint32_t flags = 0x20;
    bool packed = false;
    switch (handler) {
    case DirCode: break;
    case DirCodePack:
        if (q8x()) packed = true;
        else ReportError(60);
        break;
    case DirIdata: name = ".idata"; flags = 0x40; break;
    case DirIdataAcs: name = ".idata_acs"; flags = 0x8040; break;
    case DirUdata: name = ".udata"; flags = 0x80; break;
    case DirUdataAcs: name = ".udata_acs"; flags = 0x8080; break;
    case DirUdataOvr: name = ".udata_ovr"; flags = 0x4080; break;
    case DirUdataShr: name = ".udata_shr"; flags = 0x2080; break;
    case DirAccessOvr: name = ".access_ovr"; flags = 0xC080; break;
    default: break;
    }
    if ((handler == DirIdata || handler == DirIdataAcs) && CoreFamily == FamilyQ5X) {
        ReportError(23, "IDATA");
        return;
    }
    std::string sectionName = label.empty() ? std::string(name) : label;
    objw::CloseSection();
    int32_t address = 0;
    if (!Trim(operand).empty()) {
        address = EvaluateExpression(operand);
        if (address < 0 || (q8x() ? int64_t{address} : int64_t{address} * 2) >= addressBytes()) {
            ReportError(26, Trim(operand));
            address = 0;
        }
        LocationCounter = q8x() ? address : address * 2;
        flags |= 0x1000;
    } else {
        LocationCounter = 0;
    }
    objw::StartSection(sectionName, address, flags, packed);
    FormatLocation();
}

// ---- Symbols -------------------------------------------------------------------

void symbolList(int handler, const std::string& operand) {
    bool external = handler == DirGlobal || handler == DirExtern;
    if (external && !ObjectMode) {
        ReportError(49);
        return;
    }
    int kind = handler == DirConstant ? KindConstant
             : handler == DirVariable ? KindVariable
             : handler == DirGlobal   ? KindGlobal
                                      : KindExternal;
    bool firstItem = true;
    size_t p = 0;
    while (p <= operand.size()) {
        size_t end = itemEnd(operand, p);
        std::string item = operand.substr(p, end - p);
        size_t eq = item.find('=');
        std::string name = Trim(item.substr(0, eq)).substr(0, 32);
        bool hasValue = eq != std::string::npos;
        std::string valueText = hasValue ? Trim(item.substr(eq + 1)) : "";
        if (end < operand.size() && Trim(operand.substr(end + 1)).empty()) {
            // A trailing comma: the item before it still counts.
            p = operand.size() + 1;
            ReportError(28);
        } else {
            p = end + 1;
        }
        if (name.empty() && !hasValue) continue;
        int32_t value = 0;
        if (external) {
            if (hasValue) {
                ReportError(27, "external \"" + name + "\"");
                continue;
            }
        } else if (hasValue) {
            if (valueText.empty()) {
                ReportError(28);
                continue;
            }
            value = EvaluateExpression(valueText);
        } else if (kind == KindConstant) {
            ReportError(28, "value for \"" + name + "\"");
            continue;
        }
        DefineSymbol(name, kind, value);
        if (firstItem) LocText = "  " + Hex4(static_cast<uint32_t>(value));
        firstItem = false;
    }
}

// ---- CBLOCK ---------------------------------------------------------------------

void cblockDirective(const std::string& operand) {
    if (!Trim(operand).empty()) {
        CblockNext = EvaluateExpression(operand);
    } else if (!CblockStartKnown) {
        ReportMessage(13);
        CblockNext = 0;
    }
    CblockOpen = true;
    CblockStartKnown = true;
}

void endcDirective() {
    if (!CblockOpen) ReportError(44);
    CblockOpen = false;
}

// ---- Bank and page selection ------------------------------------------------------

int32_t pageCount() {
    switch (CoreFamily) {
    case FamilyQ5X: return (RomLast + 1) / 512;
    case FamilyQ6X: return (RomLast + 1) / 2048;
    case FamilyQ7XA: case FamilyQ7XB: return (RomLast + 1) / 8192;
    case FamilyQ8X: return 1;
    default: return 0;
    }
}

void emitPlain(uint32_t word, bool rel) {
    OperandRelocatable = rel;
    EmitWord(word);
}

void bankselDirective(const std::string& operand) {
    FormatLocation();
    if (BankCount <= 1) {
        ReportMessage(12);
        return;
    }
    RelocType = 6;
    int32_t r = EvaluateExpression(operand, ObjectMode);
    if (ObjectMode && OperandRelocatable) {
        if (q8x()) emitPlain(0x0100, true);
        else if (CoreFamily == FamilyQ5X || (CoreFamily == FamilyQ6X && BankCount > 2)) {
            emitPlain(0, true);
            emitPlain(0, true);
        } else {
            emitPlain(0, true);
        }
        return;
    }
    CheckRamAddress(r);
    uint32_t u = static_cast<uint32_t>(r);
    switch (CoreFamily) {
    case FamilyQ5X:
        emitPlain(u & 0x20 ? 0x05A4 : 0x04A4, false);
        emitPlain(u & 0x40 ? 0x05C4 : 0x04C4, false);
        break;
    case FamilyQ6X:
        emitPlain(u & 0x80 ? 0x1683 : 0x1283, false);
        if (BankCount >= 3) emitPlain(u & 0x100 ? 0x1703 : 0x1303, false);
        break;
    case FamilyQ7XA: emitPlain(0xB800 + ((u >> 8) & 0xF), false); break;
    case FamilyQ7XB:
        if (((u >> 4) & 0xF) > 1) emitPlain(0xBA00 + ((u >> 8) & 0xF) * 0x10, false);
        else emitPlain(0xB800 + ((u >> 8) & 0xF), false);
        break;
    case FamilyQ8X: emitPlain(0x0100 + ((u >> 8) & 0xF), false); break;
    default: break;
    }
}

void bankiselDirective(const std::string& operand) {
    FormatLocation();
    if (CoreFamily == FamilyQ5X || q8x() || (CoreFamily == FamilyQ6X && BankCount < 3)) {
        ReportMessage(12);
        return;
    }
    RelocType = 9;
    int32_t r = EvaluateExpression(operand, ObjectMode);
    if (ObjectMode && OperandRelocatable) {
        emitPlain(0, true);
        return;
    }
    CheckRamAddress(r);
    uint32_t u = static_cast<uint32_t>(r);
    if (CoreFamily == FamilyQ6X) emitPlain(u & 0x100 ? 0x1783 : 0x1383, false);
    else if (CoreFamily == FamilyQ7XA) emitPlain(0xB800 + ((u >> 8) & 0xF), false);
    else if (CoreFamily == FamilyQ7XB) {
        if (((u >> 4) & 0xF) > 1) emitPlain(0xBA00 + ((u >> 8) & 0xF) * 0x10, false);
        else emitPlain(0xB800 + ((u >> 8) & 0xF), false);
    }
}

void pageBitsWords(uint32_t k, int32_t pages) {
    if (CoreFamily == FamilyQ5X) {
        emitPlain(k & 0x200 ? 0x05A3 : 0x04A3, false);
        if (pages > 2) emitPlain(k & 0x400 ? 0x05C3 : 0x04C3, false);
    } else if (CoreFamily == FamilyQ6X) {
        emitPlain(k & 0x800 ? 0x158A : 0x118A, false);
        if (pages > 2) emitPlain(k & 0x1000 ? 0x160A : 0x120A, false);
    } else {
        emitPlain(0xB000 + ((k >> 8) & 0xFF), false);
        emitPlain(0x0103, false);
    }
}

void pageselDirective(const std::string& operand, bool wreg) {
    FormatLocation();
    bool q7x = CoreFamily == FamilyQ7XA || CoreFamily == FamilyQ7XB;
    int32_t pages = pageCount();
    if (!wreg || CoreFamily == FamilyQ5X) {
        if (pages <= 1) {
            ReportMessage(12);
            return;
        }
        RelocType = q7x ? 23 : 24;
        if (q7x) ReportMessage(16);
        if (wreg) ReportMessage(17);
    } else {
        RelocType = 23;
        pages = 2;
    }
    int32_t k = EvaluateExpression(operand, ObjectMode);
    if (ObjectMode && OperandRelocatable) {
        emitPlain(0, true);
        if (wreg ? !(CoreFamily == FamilyQ5X && pages <= 2) : (q7x || pages > 2)) emitPlain(0, true);
        return;
    }
    CheckRangeError(k, 0, RomLast);
    uint32_t u = static_cast<uint32_t>(k);
    if (!wreg || CoreFamily == FamilyQ5X || q7x) {
        pageBitsWords(u, pages);
    } else if (CoreFamily == FamilyQ6X) {
        emitPlain(0x3000 + ((u >> 8) & 0xFF), false);
        emitPlain(0x008A, false);
    }
}

void bcdirectDirective(const std::string& operand) {
    FormatLocation();
    OperandPair parts = SplitOperands(operand);
    std::string c = Trim(parts.first);
    std::string text = Trim(parts.rest);
    if (c.size() > 1) {
        ReportError(29, "single character rather than " + c);
        return;
    }
    if (c.empty()) {
        ReportError(29, "single character");
        return;
    }
    if (text.empty()) {
        ReportError(29, "string");
        return;
    }
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
    }
    cod::AddDebugMessage(c[0], text);
}

}  // namespace

void ResetDataPass() {
    CblockStartKnown = false;
    CblockNext = 0;
    PackingBytes = false;
    FirstByteRelocatable = false;
    ResetMemoryMaps();
    ResetConfigPass();
}

void CblockLine(const std::string& code) {
    size_t p = 0;
    while (p < code.size() && IsBlank(code[p])) ++p;
    size_t wordEnd = p;
    while (wordEnd < code.size() && !IsBlank(code[wordEnd])) ++wordEnd;
    if (UpperCase(code.substr(p, wordEnd - p)) == "ENDC") {
        if (p == 0) ReportWarning(5, "ENDC");
        endcDirective();
        return;
    }
    if (Trim(code).empty()) return;
    bool firstName = true;
    size_t q = 0;
    while (q <= code.size()) {
        size_t end = code.find_first_of(",:", q);
        std::string name = Trim(code.substr(q, end == std::string::npos ? std::string::npos : end - q));
        int32_t increment = 1;
        size_t next = end == std::string::npos ? code.size() + 1 : end + 1;
        if (end != std::string::npos && code[end] == ':') {
            size_t comma = code.find(',', end + 1);
            std::string inc = Trim(code.substr(end + 1, comma == std::string::npos ? std::string::npos : comma - end - 1));
            if (!inc.empty()) increment = EvaluateExpression(inc);
            next = comma == std::string::npos ? code.size() + 1 : comma + 1;
        }
        if (name.empty()) {
            ReportError(28);
        } else {
            if (firstName) LocText = "  " + Hex8(static_cast<uint32_t>(CblockNext));
            firstName = false;
            DefineSymbol(name, KindConstant, CblockNext);
            int64_t next = int64_t{CblockNext} + increment;
            if (next > INT32_MAX || next < INT32_MIN) ReportError(26, name);
            else CblockNext = static_cast<int32_t>(next);
        }
        if (next <= code.size() && Trim(code.substr(next)).empty()) {
            ReportWarning(10);
            break;
        }
        q = next;
    }
}

void DataDirective(int handler, const std::string& label, const std::string& operand) {
    switch (handler) {
    case DirEqu: case DirSet: {
        if (label.empty()) {
            ReportError(11);
            return;
        }
        int32_t v = EvaluateExpression(operand);
        DefineSymbol(label, handler == DirEqu ? KindConstant : KindVariable, v);
        LocText = "  " + Hex8(static_cast<uint32_t>(v));
        break;
    }
    case DirConstant: case DirVariable: case DirGlobal: case DirExtern: symbolList(handler, operand); break;
    case DirCblock: cblockDirective(operand); break;
    case DirEndc: endcDirective(); break;
    case DirDb: case DirDw: case DirDa: case DirDe: case DirDt: dataDirective(handler, label, operand); break;
    case DirFill: fillDirective(label, operand); break;
    case DirRes: resDirective(label, operand); break;
    case DirOrg: orgDirective(label, operand); break;
    case DirCode: case DirCodePack: case DirIdata: case DirIdataAcs: case DirUdata: case DirUdataAcs:
    case DirUdataOvr: case DirUdataShr: case DirAccessOvr:
        sectionDirective(handler, label, operand);
        break;
    case DirBanksel: bankselDirective(operand); break;
    case DirBankisel: bankiselDirective(operand); break;
    case DirPagesel: pageselDirective(operand, false); break;
    case DirPageselw: pageselDirective(operand, true); break;
    case DirBcdirect: bcdirectDirective(operand); break;
    case DirConfig: ConfigDirective(operand); break;
    case DirConfigWord: ConfigWordDirective(operand); break;
    case DirIdlocs: IdlocsDirective(operand); break;
    case DirMaxram: MaxRamDirective(operand); break;
    case DirBadram: BadRamDirective(operand); break;
    case DirMaxrom: MaxRomDirective(operand); break;
    case DirBadrom: BadRomDirective(operand); break;
    default: break;
    }
}

}  // namespace harlune
