// The link device and mode, and the sources of configuration words.
#include <map>

#include "linker/Linker.h"
#include "objfile/TextUtil.h"

namespace linker {

namespace {

uint16_t procType(const Coff& coff) { return static_cast<uint16_t>(coff.cOptHdr.proc_type); }
bool isGeneric(const Coff& coff) { return (coff.cFileHdr.f_flags & F_GENERIC) != 0; }
bool isExtended(const Coff& coff) { return (coff.cFileHdr.f_flags & F_EXTENDED) != 0; }

// The symbol a module that declares its configuration words defines.
const std::string configurationName = "_configuration";

}  // namespace

// The link device is that of the first object built for a particular device;
// objects built for no particular device only need the same instruction set.
bool Linker::verifyProcessor(std::string& msg) {
    bool first = true;
    for (const auto& coff : cCoff) {
        if (!isDvsProcTypeSupported(procType(*coff))) {
            msg = "Unsupported processor type in file '" + coff->cName + "'";
            return false;
        }
        DvsProc device = convertDvsProcType(procType(*coff));
        if (first || !isGeneric(*coff)) {
            cProcessor = device;
            cInstSet = getInstSet(device);
            cRomWidthBits = getRomWidth(device);
            cRamWidthBits = getRamWidth(device);
        }
        first = false;
        if (!isGeneric(*coff)) break;
    }

    // The inputs of a link are nearly always built for one device: its
    // look-up in the device table is kept for the next input.
    first = true;
    bool known = false;
    uint16_t knownType = 0;
    DvsProc knownDevice = 0;
    for (const auto& coff : cCoff) {
        if (!known || procType(*coff) != knownType) {
            if (!isDvsProcTypeSupported(procType(*coff))) {
                msg = "Unsupported processor type in file '" + coff->cName + "'";
                return false;
            }
            known = true;
            knownType = procType(*coff);
            knownDevice = convertDvsProcType(knownType);
        }
        DvsProc device = knownDevice;
        bool agrees = isGeneric(*coff) ? getInstSet(device) == cInstSet : device == cProcessor;
        if (!agrees) {
            msg = "processor types do not agree across all input files.";
            return false;
        }
        if (first) cExtendedMode = isExtended(*coff);
        else if (isExtended(*coff) != cExtendedMode) {
            msg = "mixing extended and non-extended mode modules not allowed.";
            return false;
        }
        first = false;
    }

    for (Memory& page : cCodePage) page.setRangeWidths(cRomWidthBits);
    for (auto* list : {&cDataBanks, &cShareBanks, &cAccessBanks})
        for (Memory& bank : *list) bank.setRangeWidths(cRamWidthBits);
    return true;
}

// Configuration words come from one of three sources that must not be mixed,
// and no address may be set by more than one module.
bool Linker::verifyConfigurationSettings(std::string& msg) {
    const std::string* configDecl = nullptr;
    const std::string* lastConfig = nullptr;
    const std::string* lastConfigUnderscore = nullptr;
    std::map<uint32_t, const std::string*> addresses;

    for (const auto& coff : cCoff) {
        const std::string& module = coff->cName;
        // The name is longer than an entry holds inline, so only names in
        // the string table can be it; an offset the table lacks is reported
        // as reading the name reports it.
        const StringTable& strings = coff->cStringTbl;
        for (std::size_t i = 0; i < coff->cSymbolTbl.size();
             i += 1 + coff->cSymbolTbl[i].n_numaux) {
            const syment& sym = coff->cSymbolTbl[i];
            if (!Coff::needsString(sym)) continue;
            auto text = strings.find(sym._n_offset());
            if (text == strings.end()) {
                Coff::getName(sym, strings);
                continue;
            }
            if (text->second != configurationName) continue;
            if (configDecl) {
                msg = "The _CONFIG_DECL macro can only be specified in one module.  Found in '" +
                      module + "', previously found in '" + *configDecl + "'";
                return false;
            }
            configDecl = &module;
        }
        for (const auto& [number, name] : coff->cScnNum) {
            if (name == ".config") {
                lastConfig = &module;
            } else if (name.rfind(".config_", 0) == 0) {
                lastConfigUnderscore = &module;
                uint32_t address = coff->cScnHdr.at(name).s_paddr;
                auto [it, inserted] = addresses.emplace(address, &module);
                if (!inserted) {
                    msg = "Configuration settings have been specified for address " +
                          hexPrint(address, 4) +
                          " in more than one object module.  Found in '" + module +
                          "', previously found in '" + *it->second + "'";
                    return false;
                }
            }
        }
        if (lastConfig && lastConfigUnderscore) {
            msg = "Harlune's __CONFIG directive (found in '" + *lastConfig +
                  "') cannot be used with either Corvel Ostrum's #pragma config directive or "
                  "Harlune's CONFIG directive (found in '" +
                  *lastConfigUnderscore + "')";
            return false;
        }
        if (configDecl && lastConfig) {
            msg = "The _CONFIG_DECL macro (found in '" + *configDecl +
                  "') cannot be used with Harlune's __CONFIG directive (found in '" +
                  *lastConfig + "')";
            return false;
        }
        if (configDecl && lastConfigUnderscore) {
            msg = "The _CONFIG_DECL macro (found in '" + *configDecl +
                  "') cannot be used with either Corvel Ostrum's #pragma config directive or "
                  "Harlune's CONFIG directive (found in '" +
                  *lastConfigUnderscore + "')";
            return false;
        }
    }
    return true;
}

}  // namespace linker
