// The assembler's device table, built from the tool chain's one device data
// file so that every program knows a device by the same name and code.
#include <vector>

#include "LanguageToolShared/device_data.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

namespace {

std::vector<DeviceEntry> buildTable() {
    std::vector<DeviceEntry> rows;
    rows.reserve(static_cast<size_t>(assemblerDeviceCount));
    for (int i = 0; i < assemblerDeviceCount; ++i) {
        const DeviceRow& row = *assemblerDevices[i];
        DeviceEntry entry;
        entry.name = UpperCase(row.name);
        entry.listed = row.listed;
        entry.processorType = row.asmProcType;
        entry.coreFamily = row.coreFamily;
        entry.romLast = row.romLast;
        entry.bankLast = row.bankLast;
        entry.bankCount = row.bankCount;
        entry.eepromLast = row.eepromLast;
        entry.accessSplit = row.accessSplit;
        entry.extendedAvailable = row.extendedAvailable;
        entry.configTakesAddress = row.configTakesAddress;
        entry.configDirectiveOnly = row.configDirectiveOnly;
        rows.push_back(entry);
    }
    return rows;
}

}  // namespace

std::span<const DeviceEntry> DeviceTable() {
    static const std::vector<DeviceEntry> table = buildTable();
    return table;
}

bool IsLfsrErrataType(uint32_t processorType) {
    for (int i = 0; i < assemblerDeviceCount; ++i) {
        const DeviceRow& row = *assemblerDevices[i];
        if (row.lfsrErrata && row.asmProcType == processorType) return true;
    }
    return false;
}

}  // namespace harlune
