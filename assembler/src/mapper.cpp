/*
 * Keeps the declared limits and gaps of data and program memory, and warns when an address falls
 * outside them. A MAXRAM or MAXROM directive must come first: it sets the limit and clears earlier
 * gaps, after which the BADRAM and BADROM directives cut ranges out. A limit of -1 means nothing
 * is declared; the RAM check then passes everything. RAM is held as one bit per address, program
 * memory as a list of ranges.
 */
#include "mapper.h"

#include <bitset>
#include <list>
#include <utility>

#include "expr.h"
#include "lister.h"
#include "state.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

namespace {

constexpr int32_t RamSize = 4096;
// A set bit is a valid address; the map counts only while MaxRam is not -1.
std::bitset<RamSize> RamMap;
std::list<std::pair<int32_t, int32_t>> BadRomList;  // newest first

struct RangeItem {
    bool empty = false;
    bool emptySecond = false;
    int32_t low = 0, high = 0;
};

// Splits "a, b-c, ..." into ranges; calls the handler for each item and
// reports a trailing comma.
template <typename Handler>
void ForEachRange(const std::string& operand, Handler handle) {
    // "0x10-0x1F, 5" gives the handler 16 to 31 and then 5 to 5. The dash splits the item before
    // either side is evaluated.
    size_t p = 0;
    while (p < operand.size()) {
        size_t comma = operand.find(',', p);
        std::string item = operand.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        RangeItem range;
        size_t dash = item.find('-');
        std::string first = Trim(item.substr(0, dash));
        if (first.empty()) {
            range.empty = true;
        } else {
            range.low = range.high = EvaluateExpression(first);
            if (dash != std::string::npos) {
                std::string second = Trim(item.substr(dash + 1));
                if (second.empty()) range.emptySecond = true;
                else range.high = EvaluateExpression(second);
            }
        }
        handle(range);
        if (comma == std::string::npos) return;
        p = comma + 1;
        if (Trim(operand.substr(p)).empty()) {
            ReportError(28);
            return;
        }
    }
}

}  // namespace

void ResetMemoryMaps() {
    // RamMap may keep its old bits: with MaxRam at -1 it is not read, and MaxRamDirective sets
    // every bit again.
    MaxRam = MaxRom = -1;
    BadRomList.clear();
}

void CheckRamAddress(int32_t address) {
    if (MaxRam == -1) return;
    // The map covers 0..4095; anything outside it is never valid.
    if (address < 0 || address > MaxRam || address >= RamSize || !RamMap.test(static_cast<size_t>(address))) {
        ReportWarning(19);
    }
}

void CheckRomAddress(int32_t address) {
    if (MaxRom != -1 && address > MaxRom) ReportWarning(28);
    for (const auto& range : BadRomList) {
        if (range.first <= address && address <= range.second) {
            ReportWarning(28);
            break;
        }
    }
}

void MaxRamDirective(const std::string& operand) {
    int32_t value = EvaluateExpression(operand);
    if (value < BankLast) {
        ReportError(26, "must be greater than or equal to " + DecimalText(BankLast));
        return;
    }
    if (value >= RamSize) {
        ReportError(26, "must be less than " + DecimalText(RamSize));
        return;
    }
    if (MaxRam != -1) ReportMessage(10);
    MaxRam = value;
    RamMap.set();
    LocText = "  " + Hex8(static_cast<uint32_t>(value));
}

void BadRamDirective(const std::string& operand) {
    ForEachRange(operand, [](const RangeItem& r) {
        // With a missing second address, as in "5-", the error is reported and the range still
        // goes on as 5 to 5.
        if (r.empty || r.emptySecond) ReportError(28);
        if (r.empty) return;
        // The order matters: only a range within 0 to MaxRam, which is below RamSize, reaches the
        // loop, since bitset::reset throws on a position outside the map.
        if (MaxRam == -1) ReportError(26, "__MAXRAM must be used first");
        else if (r.low > MaxRam || r.high > MaxRam) ReportError(26, "greater than maximum RAM");
        else if (r.high < r.low) ReportError(26, "first address greater than last");
        else if (r.low < 0) ReportError(26, "must be greater than or equal to 0");
        else for (int32_t a = r.low; a <= r.high; ++a) RamMap.reset(static_cast<size_t>(a));
    });
}

void MaxRomDirective(const std::string& operand) {
    int32_t value = EvaluateExpression(operand);
    // SelectedDevice counts from 1, and 0 stands for no device, which leaves no lower limit above
    // 0.
    int32_t deviceLast = SelectedDevice != 0 ? DeviceTable()[SelectedDevice - 1].romLast : 0;
    if (value < deviceLast) {
        ReportError(26, "must be greater than or equal to " + DecimalText(deviceLast));
        return;
    }
    if (value >= 0x200000) {
        ReportError(26, "must be less than " + DecimalText(0x200000));
        return;
    }
    if (MaxRom != -1) ReportMessage(18);
    MaxRom = value;
    RomLast = value;
    // The old ranges were checked against the old limit, so a new one starts without gaps.
    BadRomList.clear();
    LocText = "  " + Hex8(static_cast<uint32_t>(value));
}

void BadRomDirective(const std::string& operand) {
    ForEachRange(operand, [](const RangeItem& r) {
        if (r.empty || r.emptySecond) ReportError(28);
        if (r.empty) return;
        if (MaxRom == -1) ReportError(26, "__MAXROM must be used first");
        else if (r.low > MaxRom || r.high > MaxRom) ReportError(26, "greater than maximum ROM");
        else if (r.high < r.low) ReportError(26, "first address greater than last");
        else BadRomList.emplace_front(r.low, r.high);
    });
}

}  // namespace harlune
