#include "config.h"

#include <array>
#include <vector>

#include "LanguageToolShared/device_data.h"
#include "codfile.h"
#include "emit.h"
#include "expr.h"
#include "lister.h"
#include "objwriter.h"
#include "state.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

namespace {

struct SettingState {
    const ConfigSettingData* setting = nullptr;
    uint32_t bits = 0;
    bool assigned = false;
};

struct AddressState {
    const ConfigByteData* entry = nullptr;
    std::vector<SettingState> settings;
    uint32_t fixedBits = 0;
    bool openedThisPass = false;

    uint32_t byte() const {
        uint32_t b = fixedBits;
        for (const SettingState& s : settings) b |= s.bits;
        return b & 0xFF;
    }
};

struct PairBuffer {
    std::array<uint32_t, 16> bytes{};
    std::array<bool, 16> pending{};
    int pendingCount = 0;
    bool usedThisPass = false;
    int lastEmitted = -1;

    void reset() {
        bytes.fill(0xFF);
        pending.fill(false);
        pendingCount = 0;
        usedThisPass = false;
        lastEmitted = -1;
    }
};

bool ConfigUsed = false, OldConfigUsed = false, DescriptorMissing = false;
bool DescriptorLooked = false;
bool AbsoluteBytesEmitted = false;
uint32_t ConfigBase = 0;
std::vector<AddressState> ByteState;  // by index from ConfigBase
std::string ModuleName;
PairBuffer ConfigPairs, IdPairs;

std::string deviceName() { return SelectedDevice != 0 ? DeviceTable()[SelectedDevice - 1].name : std::string(); }

void lookUpDescriptor() {
    DescriptorLooked = true;
    const DeviceRow* row = SelectedDevice != 0 ? assemblerDevices[SelectedDevice - 1] : nullptr;
    if (row == nullptr || row->configByteCount == 0) {
        DescriptorMissing = true;
        return;
    }
    ConfigBase = row->configBytes[0].address;
    ByteState.assign(16, AddressState{});
    for (int i = 0; i < row->configByteCount; ++i) {
        const ConfigByteData& entry = row->configBytes[i];
        uint32_t index = entry.address - ConfigBase;
        if (index >= 16) continue;
        AddressState& state = ByteState[index];
        state.entry = &entry;
        uint32_t masks = 0;
        for (int s = 0; s < entry.settingCount; ++s) {
            const ConfigSettingData& setting = entry.settings[s];
            state.settings.push_back({&setting, static_cast<uint32_t>(entry.defaultValue & setting.mask), false});
            masks |= setting.mask;
        }
        state.fixedBits = entry.defaultValue & ~masks & 0xFF;
    }
    if (ObjectMode) {
        std::string name = objw::FileName();
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        ModuleName = UpperCase(name.substr(0, 32));
    }
}

std::string hex6(uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", v & 0xFFFFFF);
    return text;
}

void pairProcedure(PairBuffer& buffer, const char* sectionName, uint32_t address, uint32_t value, int32_t remembered,
                   int orderError) {
    int index = static_cast<int>(address & 0xF);
    uint32_t base = address & ~0xFu;
    ConfigPlacement = true;
    objw::SectionState around = objw::SaveSection();
    // The pair section is opened by the first directive of the pass and
    // added to by the later ones; each directive leaves it again, so the
    // code around the directives stays in its own section.
    bool open = FirstPass ? buffer.pendingCount == 0 : !buffer.usedThisPass;
    if (ObjectMode) {
        LocationCounter = remembered;
        objw::CloseSection();
        int32_t end = open ? -1 : objw::ReenterSection(sectionName);
        if (end < 0) {
            LocationCounter = static_cast<int32_t>(address & ~1u);
            objw::StartSection(sectionName, static_cast<int32_t>(address & ~1u), 0x1020, false);
        } else {
            LocationCounter = end;
        }
    }
    auto leave = [&] {
        if (ObjectMode) {
            objw::CloseSection();
            objw::RestoreSection(around);
        }
        ConfigPlacement = false;
    };
    if (FirstPass) {
        buffer.bytes[static_cast<size_t>(index)] = value & 0xFF;
        if (!buffer.pending[static_cast<size_t>(index)]) ++buffer.pendingCount;
        buffer.pending[static_cast<size_t>(index)] = true;
        leave();
        return;
    }
    buffer.usedThisPass = true;
    if (buffer.pending[static_cast<size_t>(index)]) {
        buffer.pending[static_cast<size_t>(index)] = false;
        --buffer.pendingCount;
    }
    int q = index & ~1;
    if (buffer.pendingCount != 0 && (buffer.pending[static_cast<size_t>(q)] || buffer.pending[static_cast<size_t>(q + 1)])) {
        leave();
        return;
    }
    uint32_t word = buffer.bytes[static_cast<size_t>(q + 1)] * 0x100 + buffer.bytes[static_cast<size_t>(q)];
    if (ObjectMode && buffer.lastEmitted >= 0 && q <= buffer.lastEmitted) {
        ReportError(orderError);
    }
    if (ObjectMode && buffer.lastEmitted >= 0) {
        for (int gap = buffer.lastEmitted + 2; gap < q; gap += 2) {
            LocationCounter = static_cast<int32_t>(base + static_cast<uint32_t>(gap));
            OperandRelocatable = false;
            EmitWord(0xFFFF);
        }
    }
    LocationCounter = static_cast<int32_t>(base + static_cast<uint32_t>(q));
    OperandRelocatable = false;
    EmitWord(word);
    buffer.lastEmitted = q;
    leave();
}

// Places a word at a fixed word address outside program memory.
void placeFixedWord(const char* sectionName, int32_t wordAddress, const std::vector<uint32_t>& words, int32_t remembered) {
    ConfigPlacement = true;
    objw::SectionState around = objw::SaveSection();
    if (ObjectMode) {
        LocationCounter = remembered;
        objw::CloseSection();
    }
    if (AddressUnit != 0) LocationCounter = wordAddress * 2;
    if (ObjectMode) objw::StartSection(sectionName, AddressUnit != 0 ? wordAddress : LocationCounter, 0x1020, false);
    for (uint32_t w : words) {
        OperandRelocatable = false;
        EmitWord(w);
    }
    if (ObjectMode) {
        objw::CloseSection();
        objw::RestoreSection(around);
    }
    ConfigPlacement = false;
}

}  // namespace

void ResetConfigStartup() {
    ConfigUsed = OldConfigUsed = DescriptorMissing = DescriptorLooked = AbsoluteBytesEmitted = false;
    ConfigBase = 0;
    ByteState.clear();
    ModuleName.clear();
    ConfigPairs.reset();
    IdPairs.reset();
}

void ResetConfigPass() {
    for (AddressState& a : ByteState) {
        a.openedThisPass = false;
        for (SettingState& s : a.settings) s.assigned = false;
    }
    ConfigPairs.usedThisPass = false;
    ConfigPairs.lastEmitted = -1;
    IdPairs.usedThisPass = false;
    IdPairs.lastEmitted = -1;
}

void ConfigDirective(const std::string& operand) {
    if (GenericQ8X) {
        ReportError(76, "directives must be used for a specific device");
        return;
    }
    if (!FirstPass) {
        ConfigUsed = true;
        if (OldConfigUsed) {
            ReportError(77);
            return;
        }
    }
    if (SelectedDevice == 0) return;
    if (FirstPass && !DescriptorLooked) lookUpDescriptor();
    if (DescriptorMissing) {
        ReportError(76, "processor \"" + deviceName() + "\" is invalid for CONFIG directive");
        return;
    }
    int32_t remembered = LocationCounter;
    bool failed = false;
    size_t p = 0;
    while (true) {
        size_t comma = operand.find(',', p);
        std::string item = operand.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        if (Trim(item).empty()) {
            ReportError(76, "missing setting=value pair in parameter list");
            break;
        }
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            ReportError(76, "missing \"=\" in parameter \"" + Trim(item) + "\"");
            failed = true;
            break;
        }
        std::string compact;
        for (char c : item) {
            if (!IsBlank(c)) compact += c;
        }
        compact = UpperCase(compact);
        eq = compact.find('=');
        std::string name = compact.substr(0, eq);
        std::string valueName = compact.substr(eq + 1);
        if (name.empty()) {
            ReportError(76, "configuration byte setting is missing");
            failed = true;
            break;
        }
        if (valueName.empty()) {
            ReportError(76, "value for configuration byte setting \"" + name + "\"");
            failed = true;
            break;
        }
        AddressState* address = nullptr;
        SettingState* setting = nullptr;
        size_t addressIndex = 0;
        for (size_t i = 0; i < ByteState.size() && setting == nullptr; ++i) {
            for (SettingState& s : ByteState[i].settings) {
                if (UpperCase(s.setting->name) == name) {
                    address = &ByteState[i];
                    setting = &s;
                    addressIndex = i;
                    break;
                }
            }
        }
        if (setting == nullptr) {
            ReportError(76, "setting \"" + name + "\" not found for the processor " + deviceName());
            failed = true;
            break;
        }
        const ConfigValueData* value = nullptr;
        for (int v = 0; v < setting->setting->valueCount; ++v) {
            if (UpperCase(setting->setting->values[v].name) == valueName) value = &setting->setting->values[v];
        }
        if (value == nullptr) {
            ReportError(76, "value \"" + valueName + "\" not valid for setting \"" + name + "\"");
            failed = true;
            break;
        }
        if (setting->assigned) {
            ReportError(76, "multiple definitions found for setting \"" + name + "\"");
            failed = true;
            break;
        }
        setting->bits = value->bits & setting->setting->mask;
        setting->assigned = true;
        if (ObjectMode && !address->openedThisPass) {
            address->openedThisPass = true;
            uint32_t at = ConfigBase + static_cast<uint32_t>(addressIndex);
            objw::SectionState around = objw::SaveSection();
            LocationCounter = remembered;
            objw::CloseSection();
            LocationCounter = static_cast<int32_t>(at);
            objw::StartSection(".config_" + hex6(at) + "_" + ModuleName, static_cast<int32_t>(at), 0x1100, false);
            if (!FirstPass) EmitConfigByte(address->byte());
            objw::CloseSection();
            objw::RestoreSection(around);
        }
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    (void)failed;
    if (!ObjectMode && !FirstPass && !AbsoluteBytesEmitted) {
        AbsoluteBytesEmitted = true;
        ConfigPlacement = true;
        for (size_t i = 0; i < ByteState.size(); ++i) {
            if (ByteState[i].entry == nullptr) continue;
            LocationCounter = static_cast<int32_t>(ConfigBase + i);
            EmitConfigByte(ByteState[i].byte());
        }
        ConfigPlacement = false;
    }
    LocationCounter = remembered;
}

void ConfigWordDirective(const std::string& operand) {
    if (!FirstPass) OldConfigUsed = true;
    if (SelectedDevice == 0) {
        ReportError(31);
        return;
    }
    if (ConfigUsed) {
        ReportError(77);
        return;
    }
    const DeviceEntry& device = DeviceTable()[SelectedDevice - 1];
    if (device.configDirectiveOnly) {
        ReportError(78, "__CONFIG is not supported for the \"" + device.name + "\".  Use CONFIG directive.");
        return;
    }
    bool q7x = CoreFamily == FamilyQ7XA || CoreFamily == FamilyQ7XB;
    if (q7x && !ObjectMode && !(HexFormat == 1 || HexFormat == 3 || HexFormat == 4 || HexFormat == 5 || HexFormat == 9)) {
        ReportError(33);
        return;
    }
    int32_t address = -1;
    int32_t value = 0;
    if (device.configTakesAddress) {
        OperandPair parts = SplitOperands(operand);
        address = EvaluateExpression(Trim(parts.first));
        if (Trim(parts.rest).empty()) ReportError(28);
        else value = EvaluateExpression(Trim(parts.rest));
    } else {
        value = EvaluateExpression(operand);
    }
    int32_t remembered = LocationCounter;
    const char* name = ".config";
    int32_t wordAddress = 0;
    switch (CoreFamily) {
    case FamilyQ5X: wordAddress = 0x0FFF; break;
    case FamilyQ6X:
        wordAddress = 0x2007;
        if (device.configTakesAddress) {
            if (address != 0x2007 && address != 0x2008) {
                ReportError(26, "not a valid config register address");
                return;
            }
            wordAddress = address;
            name = address == 0x2007 ? ".config1" : ".config2";
        }
        break;
    case FamilyQ7XA: case FamilyQ7XB: wordAddress = 0xFE00; break;
    case FamilyQ8X:
        ReportWarning(30);
        // Only the sixteen bytes the pair buffer holds: a higher address would
        // land in the slot of a lower one and overwrite its byte.
        if (address < 0x300000 || address > 0x30000F) {
            ReportError(26, "not a valid config register address");
            return;
        }
        pairProcedure(ConfigPairs, ".config", static_cast<uint32_t>(address), static_cast<uint32_t>(value), remembered, 74);
        LocationCounter = remembered;
        return;
    default: break;
    }
    placeFixedWord(name, wordAddress, {static_cast<uint32_t>(value)}, remembered);
    LocationCounter = remembered;
}

void IdlocsDirective(const std::string& operand) {
    if (SelectedDevice == 0) {
        ReportError(31);
        return;
    }
    if (CoreFamily == FamilyQ7XA || CoreFamily == FamilyQ7XB) {
        ReportError(23, "Not valid for this processor");
        return;
    }
    int32_t remembered = LocationCounter;
    if (CoreFamily == FamilyQ8X) {
        OperandPair parts = SplitOperands(operand);
        int32_t address = EvaluateExpression(Trim(parts.first));
        if (address < 0x200000 || address > 0x200007) {
            ReportError(26, "not a valid ID location");
            return;
        }
        int32_t value = Trim(parts.rest).empty() ? 0 : EvaluateExpression(Trim(parts.rest));
        if (Trim(parts.rest).empty()) ReportError(28);
        if (value < 0 || value > 0xFF) {
            ReportMessage(4, Hex4(static_cast<uint32_t>(value)));
            value &= 0xFF;
        }
        pairProcedure(IdPairs, ".idlocs", static_cast<uint32_t>(address), static_cast<uint32_t>(value), remembered, 75);
        LocationCounter = remembered;
        return;
    }
    int32_t v = EvaluateExpression(operand);
    if (v < 0 || v > 0xFFFF) {
        ReportMessage(4, Hex4(static_cast<uint32_t>(v)));
        v &= 0xFFFF;
    }
    int32_t wordAddress = CoreFamily == FamilyQ5X ? RomLast + 1 : CoreFamily == FamilyQ6X ? 0x2000 : LocationCounter / 2;
    uint32_t u = static_cast<uint32_t>(v);
    placeFixedWord(".idlocs", wordAddress, {(u >> 12) & 0xF, (u >> 8) & 0xF, (u >> 4) & 0xF, u & 0xF}, remembered);
    LocationCounter = remembered;
}

}  // namespace harlune
