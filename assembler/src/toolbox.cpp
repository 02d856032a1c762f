/*
 * Supplies the shared helpers of the assembler: number and text formatting, splitting of operand
 * fields, name checks, file access, processor selection and range checks. The field scanners pass
 * a position from call to call, and the quote and parenthesis matchers give them the end of a
 * nested part. Several helpers read or set the shared assembly state, such as Radix, CoreFamily
 * and ExitStatus. Problems in the source go to the numbered Report functions, while trouble with
 * output files is shown through the user interface.
 */
#include "toolbox.h"

#include <cstdio>
#include <string_view>

#include "lister.h"
#include "platform/path.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "ui.h"

namespace harlune {

// A negative count would turn into a huge size_t, so it yields an empty string instead.
std::string RepeatChar(char c, int n) { return n <= 0 ? std::string() : std::string(n, c); }

namespace {

// Upper-case hexadecimal digits of the low `digits` nibbles, zero-filled.
// Every listing line and hex record asks for several: formatting them by
// hand keeps printf's parsing out of the per-line cost.
std::string hexDigits(uint32_t v, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    // Fills from the right, taking the lowest nibble each time; 0x1A with 4 digits becomes "001A",
    // and nibbles beyond the requested digits are dropped.
    for (int i = digits - 1; i >= 0; --i, v >>= 4) text[static_cast<size_t>(i)] = kDigits[v & 0xF];
    return text;
}

}  // namespace

// Appends in place, highest nibble first, and so needs no temporary string. For 0x1A3 and 2 digits
// the shifts are 4 and 0, giving "A3". The count must not exceed 8, since shifting 32 bits or more
// is undefined; zero or less appends nothing.
void AppendHex(std::string& text, uint32_t v, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[(v >> shift) & 0xF];
}

std::string Hex2(uint32_t b) { return hexDigits(b & 0xFF, 2); }

std::string Hex4(uint32_t v) { return hexDigits(v & 0xFFFF, 4); }

// A negative int32_t passed here prints in two's complement, -1 as FFFFFFFF.
std::string Hex8(uint32_t v) { return hexDigits(v, 8); }

std::string DecimalText(int32_t v) { return std::to_string(v); }

// Six digits cover 16 bits (0xFFFF is 177777) and eleven cover 32 bits (0xFFFFFFFF is
// 37777777777). Negative values take the long form.
std::string OctalText(int32_t v) {
    char buffer[16];
    if (v >= 0 && v <= 0xFFFF) {
        std::snprintf(buffer, sizeof buffer, "%06o", static_cast<unsigned>(v));
    } else {
        std::snprintf(buffer, sizeof buffer, "%011o", static_cast<uint32_t>(v));
    }
    return buffer;
}

// Radix 1 is hexadecimal, 2 octal, and other values print as decimal. 255 gives 00FF, 000377 or
// 255; in hexadecimal a value outside 16 bits widens to eight digits.
std::string RadixText(int32_t v) {
    switch (Radix) {
    case 1: return (v >= 0 && v <= 0xFFFF) ? Hex4(v) : Hex8(v);
    case 2: return OctalText(v);
    default: return DecimalText(v);
    }
}

std::string UpperCase(std::string t) {
    for (char& c : t) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return t;
}

// For text that is all blanks the two ends meet at its length, where substr still yields an empty
// string.
std::string Trim(const std::string& t) {
    size_t a = 0, b = t.size();
    while (a < b && IsBlank(t[a])) ++a;
    while (b > a && IsBlank(t[b - 1])) --b;
    return t.substr(a, b - a);
}

std::string TrimRight(const std::string& t) {
    size_t b = t.size();
    while (b > 0 && IsBlank(t[b - 1])) --b;
    return t.substr(0, b);
}

std::string PadLeft(const std::string& t, size_t width) {
    return t.size() >= width ? t : std::string(width - t.size(), ' ') + t;
}

std::string PadRight(const std::string& t, size_t width) {
    return t.size() >= width ? t : t + std::string(width - t.size(), ' ');
}

// Returns the position of the quote that closes the one at p, or the length of t when it stays
// open, so callers must test for that. In 'a\'b' the quote at 3 is protected and the result is 5.
size_t ClosingQuote(const std::string& t, size_t p) {
    char quote = t[p];
    for (size_t i = p + 1; i < t.size(); ++i) {
        if (t[i] != quote) continue;
        // A backslash protects the quote unless it is itself escaped.
        bool protectedQuote = i >= 1 && t[i - 1] == '\\' && !(i >= 2 && t[i - 2] == '\\');
        if (i - 1 == p) protectedQuote = false;
        if (!protectedQuote) return i;
    }
    return t.size();
}

// Returns the position of the parenthesis that balances the one at p, or the length of t when none
// does. Parentheses inside quotes do not count; for "(a(b))" from 0 the answer is 5.
size_t MatchingParen(const std::string& t, size_t p) {
    int depth = 0;
    for (size_t i = p; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\'' || c == '"') {
            i = ClosingQuote(t, i);
            if (i >= t.size()) return t.size();
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return t.size();
}

// Changes letters before position p only. A quoted part is jumped over whole, and an unclosed
// quote ends the work, leaving the rest as it was.
std::string UpcaseOutsideQuotes(std::string t, size_t p) {
    for (size_t i = 0; i < p && i < t.size(); ++i) {
        if (t[i] == '\'' || t[i] == '"') {
            i = ClosingQuote(t, i);
            continue;
        }
        if (t[i] >= 'a' && t[i] <= 'z') t[i] = static_cast<char>(t[i] - 'a' + 'A');
    }
    return t;
}

namespace {

// Field scanners run over every argument list: a lone separator is
// compared as a character, and the field is trimmed before it is copied.
bool isSeparator(const std::string& separators, char c) {
    return separators.size() == 1 ? c == separators[0] : separators.find(c) != std::string::npos;
}

std::string trimmedField(const std::string& t, size_t start, size_t end) {
    if (start > t.size()) return Trim(t.substr(start, end - start));  // throws, as substr does
    std::string_view field(t.data() + start, end - start);
    while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
    return std::string(field);
}

}  // namespace

// Reads one field from p and moves p on. Callers must stop once p exceeds the length of t: another
// call would then throw std::out_of_range from trimmedField.
std::string NextField(const std::string& t, size_t& p, const std::string& separators) {
    while (p < t.size() && t[p] == ' ') ++p;
    size_t start = p;
    while (p < t.size() && !isSeparator(separators, t[p])) ++p;
    std::string field = trimmedField(t, start, p);
    // The end position tells whether a separator came last. "a" leaves p at 2, one past its
    // length, so the text is used up; "a," also leaves p at 2, but that equals its length, so one
    // more call returns the empty last field.
    if (p < t.size()) ++p; else p = t.size() + 1;
    return field;
}

std::string NextFieldQuotes(const std::string& t, size_t& p, const std::string& separators) {
    while (p < t.size() && t[p] == ' ') ++p;
    size_t start = p;
    while (p < t.size() && !isSeparator(separators, t[p])) {
        // Separators inside quotes belong to the field: 'a,b',c yields 'a,b' first. An unclosed
        // quote takes the rest of the text.
        if (t[p] == '\'' || t[p] == '"') p = ClosingQuote(t, p);
        if (p < t.size()) ++p;
    }
    std::string field = trimmedField(t, start, std::min(p, t.size()));
    if (p < t.size()) ++p; else p = t.size() + 1;
    return field;
}

// Keeps separators inside parentheses, so "f(a,b),c" yields "f(a,b)" first. Quotes matter only
// within parentheses, where MatchingParen skips them.
std::string NextFieldParens(const std::string& t, size_t& p, const std::string& separators) {
    while (p < t.size() && t[p] == ' ') ++p;
    size_t start = p;
    while (p < t.size() && !isSeparator(separators, t[p])) {
        if (t[p] == '(') p = MatchingParen(t, p);
        if (p < t.size()) ++p;
    }
    std::string field = trimmedField(t, start, std::min(p, t.size()));
    if (p < t.size()) ++p; else p = t.size() + 1;
    return field;
}

// Splits at the first comma, even one inside quotes, and keeps later commas in rest: "x, y, z"
// gives "x" and "y, z". Both "x" and "x," leave rest empty.
OperandPair SplitOperands(const std::string& t) {
    OperandPair pair;
    size_t p = 0;
    pair.first = NextField(t, p, ",");
    if (p < t.size()) {
        while (p < t.size() && t[p] == ' ') ++p;
        pair.rest = t.substr(p);
    }
    return pair;
}

bool IsAssignmentOperator(const std::string& t) {
    static const std::string ops = " = += ++ -= -- *= /= %= &= |= ^= <<= >>= ";
    // The blanks around the operator force a whole match, so "+" is not taken for a part of "+=".
    return !t.empty() && ops.find(" " + t + " ") != std::string::npos;
}

// Characters after the 32nd are not examined. Mode 1 is stricter: it also refuses LOW and the
// words of the current tables.
bool IsValidName(const std::string& name, int mode) {
    // Every label and symbol definition asks: the first 32 characters are
    // upper-cased on the stack.
    std::string_view given = std::string_view(name).substr(0, 32);
    if (given.empty()) return false;
    char upper[32];
    for (size_t i = 0; i < given.size(); ++i) {
        char c = given[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view n(upper, given.size());
    if (mode == 1 && n == "LOW") return false;
    static constexpr std::string_view words[] = {"UPPER", "HIGH", "SCNSZ_LOW", "SCNSZ_HIGH", "SCNSZ_UPPER",
                                                 "SCNEND_LOW", "SCNEND_HIGH", "SCNEND_UPPER", "SCNSTART_LOW",
                                                 "SCNSTART_HIGH", "SCNSTART_UPPER", "PAGE", "BANK"};
    for (std::string_view w : words) {
        if (n == w) return false;
    }
    if (!IsIdentStart(static_cast<unsigned char>(n[0]))) return false;
    for (size_t i = 1; i < n.size(); ++i) {
        if (!IsIdentChar(static_cast<unsigned char>(n[i]))) return false;
    }
    // The answer depends on the selected family and on ExtendedMode, so PUSHL is accepted as a
    // name until Q8X is selected with ExtendedMode 1.
    if (mode == 1 && (FindInstruction(n) != 0 || FindSpecialMnemonic(n) != 0 || FindDirective(n) != 0)) {
        return false;
    }
    return true;
}

// Directories end at the last '/' on this platform; the base name runs to the
// first '.' of the rest and the extension starts at its last '.'.
FileNameParts SplitFileName(const std::string& path) {
    FileNameParts parts;
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    parts.directory = path.substr(0, nameStart);
    std::string rest = path.substr(nameStart);
    size_t firstDot = rest.find('.');
    size_t lastDot = rest.rfind('.');
    // Without a dot the count is npos and the whole rest becomes the base. "src/a.b.asm" splits
    // into "src/", "a" and ".asm"; the middle ".b" ends up in no part.
    parts.base = rest.substr(0, firstDot);
    if (lastDot != std::string::npos) parts.extension = rest.substr(lastDot);
    return parts;
}

// Dots in the directory do not count, so "v1.2/prog" has no extension, whereas "prog." is treated
// as having one.
bool HasNoExtension(const std::string& path) {
    return SplitFileName(path).extension.empty() && (path.empty() || path.back() != '.');
}

// Each call uses up a number, so call it once per section and keep the result.
std::string NextOrgSectionName() {
    std::string name = ".org_" + std::to_string(OrgSectionCounter++);
    return name.substr(0, 32);
}

std::string CurrentDirectory() {
    std::string dir = platform::currentDirectory();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string DateText() {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[16];
    // Adding 11 before the remainder maps months 1..12 to 0..11, and a month of 0 still lands
    // inside the array. 5 March 2024 prints as 05Mar24.
    std::snprintf(text, sizeof text, "%02d%s%02d", RunDate.day, months[(RunDate.month + 11) % 12],
                  RunDate.year % 100);
    return text;
}

// Hours and minutes as one decimal number: 9:05 becomes 905. The minute is kept as text, and
// std::stoi throws if it holds no number.
int32_t TimeNumber() { return RunDate.hour * 100 + std::stoi(RunDate.minute); }

// Tries the name as given, then each directory of the ';' list in order; empty entries are
// skipped. The name is rewritten only when a directory supplies the file.
bool SearchFile(const std::string& directories, std::string& name) {
    if (platform::fileExists(name)) return true;
    size_t p = 0;
    while (p <= directories.size()) {
        size_t end = directories.find(';', p);
        std::string dir = directories.substr(p, end == std::string::npos ? std::string::npos : end - p);
        if (!dir.empty()) {
            std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
            if (platform::fileExists(candidate)) {
                name = candidate;
                return true;
            }
        }
        if (end == std::string::npos) break;
        p = end + 1;
    }
    return false;
}

namespace {
// A null result has already been reported as error 5, so callers need only test for it. The caller
// closes the file. Creating empties an existing file of that name.
std::FILE* openFile(const std::string& name, const std::string& what, bool create, const char* readMode,
                    const char* writeMode) {
    std::FILE* file = std::fopen(name.c_str(), create ? writeMode : readMode);
    if (file == nullptr) ReportError(5, what + " \"" + name + "\"");
    return file;
}
}  // namespace

std::FILE* OpenTextFile(const std::string& name, const std::string& what, bool create) {
    return openFile(name, what, create, "r", "w");
}

std::FILE* OpenBinaryFile(const std::string& name, const std::string& what, bool create) {
    return openFile(name, what, create, "rb", "wb");
}

void ShowError(const std::string& text) { ui().showError(text); }
void ShowWarning(const std::string& text) { ui().showWarning(text); }

void CannotOpenBox(const std::string& name, const std::string& what) {
    StopAssembly = true;
    ShowError("Couldn't open " + what + " \"" + name + "\".");
}

// An empty reason means there is no objection and the output may go ahead.
bool RefuseOutput(const std::string& name, const std::string& what, const std::string& why) {
    if (why.empty()) return false;
    CannotOpenBox(name, what);
    ShowError("\"" + name + "\": " + why + ".");
    return true;
}

bool StartOutput(platform::OutputFile& file, const std::string& name, const std::string& what) {
    if (file.open(name)) return true;
    RefuseOutput(name, what, file.error());
    return false;
}

// Commits a file that was written completely and abandons it otherwise. A file that was never
// opened counts as success if written is true. The name is fetched first because the error text
// needs it after the file has been given up.
bool FinishOutput(platform::OutputFile& file, const std::string& what, bool written) {
    if (!file.isOpen() && written) return true;
    std::string name = file.path();
    if (!written) file.abandon();
    else if (file.commit()) return true;
    ExitStatus = 1;
    ShowError("Couldn't write " + what + " \"" + name + "\": " + file.error() + ".");
    return false;
}

// The comparison is case-sensitive, and after reporting error 29 the setting counts as on.
int OnOff(const std::string& text) {
    if (text == "ON") return 1;
    if (text == "OFF") return 0;
    ReportError(29, "\"ON\" or \"OFF\", got \"" + text + "\"");
    return 1;
}

// Accepts either letter case. An unknown name leaves Radix untouched.
bool SetRadix(const std::string& name) {
    std::string n = UpperCase(name);
    if (n == "D" || n == "DEC" || n == "DECIMAL") Radix = 0;
    else if (n == "H" || n == "HEX" || n == "HEXADECIMAL") Radix = 1;
    else if (n == "O" || n == "OCT" || n == "OCTAL") Radix = 2;
    else return false;
    return true;
}

// Unlike SetRadix this expects upper case. HexFormat is stored only after the name is recognised,
// so a failure keeps the old format.
bool SetHexFormatByName(const std::string& name) {
    int format = 0;
    if (name == "INHX32") format = 1;
    else if (name == "INTEL" || name == "INHX8M") format = 2;
    else if (name == "INHX8S") format = 3;
    else if (name == "INHX16") format = 5;
    else if (name == "S1") format = 6;
    else if (name == "ASCII") format = 9;
    else return false;
    HexFormat = format;
    return true;
}

// Returns 1 when the device was selected, 0 when its name is unknown, and -1 when it belongs to
// another family than the one already chosen. The caller's name is folded in all three cases.
int SelectProcessor(std::string& name) {
    if (CoreFamily != 0) ReportWarning(23);
    name = DeviceNameOf(name);
    cod::SetProcessorName(name.substr(0, 8));
    int record = FindDevice(name);
    if (record == 0) return 0;
    const DeviceEntry& device = DeviceTable()[record - 1];
    // A new device within the same family is allowed, with the warning above; a change of family
    // is refused before the device settings are touched.
    if (CoreFamily != 0 && CoreFamily != device.coreFamily) return -1;
    DefineSymbol("__" + name, KindVariable, 1);
    SelectedDevice = record;
    CoreFamily = device.coreFamily;
    RomLast = device.romLast;
    BankLast = device.bankLast;
    BankCount = device.bankCount;
    EepromBase = CoreFamily == FamilyQ8X ? 0xF00000 : 0x2100;
    EepromLast = device.eepromLast;
    AccessSplit = device.accessSplit;
    ExtendedAvailable = device.extendedAvailable != 0;
    // Must follow the assignment of AccessSplit, from which the Q8X case computes AccessHighStart.
    SelectInstructionTables(CoreFamily);
    // Word width passed to the object writer. Q8X takes the default of 8 even though its address
    // unit is 2.
    int width = 8;
    switch (CoreFamily) {
    case FamilyQ5X: width = 12; break;
    case FamilyQ6X: width = 14; break;
    case FamilyQ7XA: case FamilyQ7XB: case FamilyData16: width = 16; break;
    default: width = 8; break;
    }
    bool generic = !name.empty() && name.back() == 'X';
    GenericQ8X = name == "Q8X";
    obj::SetObjectProcessor(device.processorType, width, 8, generic);
    LfsrErrataDevice = CoreFamily == FamilyQ8X && IsLfsrErrataType(device.processorType);
    return 1;
}

// Smallest value of the form 2^k - 1 that is not below n, and at least 1: for 200 the mask grows
// through 127 to 255.
int32_t MaskCovering(int32_t n) {
    uint32_t mask = 1;
    while (static_cast<int64_t>(mask) < n) mask = (mask << 1) | 1;
    return static_cast<int32_t>(mask);
}

// An out-of-range value is cut to the bits needed for hi, so with 0..200 a value of 300 becomes
// 44. The cut looks at hi only, so the result may still lie outside lo..hi: -1 becomes 255.
bool FitRange(int32_t& v, int32_t lo, int32_t hi) {
    if (lo <= v && v <= hi) return true;
    v &= MaskCovering(hi);
    return false;
}

bool CheckRangeError(int32_t& v, int32_t lo, int32_t hi) {
    // FitRange overwrites v, and the error must quote the value as it was written.
    int32_t original = v;
    if (FitRange(v, lo, hi)) return true;
    ReportError(26, RadixText(original) + " not between " + RadixText(lo) + " and " + RadixText(hi));
    return false;
}

bool CheckRangeMessage(int32_t& v, int32_t lo, int32_t hi) {
    if (FitRange(v, lo, hi)) return true;
    ReportMessage(2);
    return false;
}

// Differs from CheckRangeMessage only in severity; both report number 2 and leave the cut value in
// v.
bool CheckRangeWarning(int32_t& v, int32_t lo, int32_t hi) {
    if (FitRange(v, lo, hi)) return true;
    ReportWarning(2);
    return false;
}

std::vector<std::string> SplitParameterNames(const std::string& text) {
    std::vector<std::string> names;
    size_t p = 0;
    while (p <= text.size()) {
        size_t comma = text.find(',', p);
        std::string name = Trim(text.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        // An empty name ends the list, so "a,,b" yields just "a" and a trailing comma is harmless.
        if (name.empty()) break;
        names.push_back(name.substr(0, 32));
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    return names;
}

// Counts commas outside quotes plus one: 'a,b',c gives 2. Commas inside parentheses do count, and
// non-empty text without a comma is one argument even if blank.
int CountArguments(const std::string& text) {
    if (text.empty()) return 0;
    int count = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' || text[i] == '"') i = ClosingQuote(text, i);
        else if (text[i] == ',') ++count;
    }
    return count;
}

}  // namespace harlune
