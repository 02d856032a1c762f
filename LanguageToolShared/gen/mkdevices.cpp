// Build-time generator: reads devices.txt (format described at its top),
// checks it, and writes the C++ tables behind device_data.h.
//
// Usage: mkdevices INPUT OUTPUT
//
// A malformed data file stops the build with the file, line and reason, so a
// bad row can never reach a program.

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Value {
    std::string name, description;
    unsigned bits = 0;
};
struct Setting {
    std::string name, description;
    unsigned mask = 0;
    std::vector<Value> values;
};
struct Byte {
    unsigned offset = 0, defaultValue = 0;
    std::vector<Setting> settings;
};
struct Layout {
    std::string name;
    std::vector<Byte> bytes;
};

struct Device {
    int line = 0;
    std::string name, tables;
    int index = 0;
    unsigned code = 0, asmCode = 0;
    std::string core;
    int instSet = 0, coreFamily = 0;
    unsigned long prog = 0, data = 0;
    unsigned gpr = 0;
    int ext = 0, listed = 0;
    long romLast = 0, bankLast = 0, eeLast = 0;
    unsigned banks = 0, split = 0;
    int cfgAddr = 0, cfgOnly = 0, errata = 0;
    std::string layout;
    unsigned long configBase = 0x300000;
};

std::string gPath;
int gLine = 0;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", gPath.c_str(), gLine, why.c_str());
    std::exit(1);
}

// Splits a line into fields; a double-quoted text is one field (quotes
// dropped); '#' outside quotes ends the line.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '#') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) fail("unterminated quoted text");
            out.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#') ++i;
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

unsigned long number(const std::string& text, unsigned long max, const char* what) {
    if (text.empty()) fail(std::string("missing ") + what);
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || text[0] == '-' || text[0] == '+') fail(std::string("bad ") + what + " '" + text + "'");
    if (v > max) fail(std::string(what) + " '" + text + "' out of range");
    return v;
}

int flag(const std::string& text, const char* what) {
    if (text == "0") return 0;
    if (text == "1") return 1;
    fail(std::string(what) + " must be 0 or 1, not '" + text + "'");
}

bool validName(const std::string& name) {
    if (name.size() < 3 || name.size() > 8) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Core {
    const char* name;
    int instSet;
    int family;
};
const Core kCores[] = {
    {"Q5X", 3, 1}, {"Q6X", 1, 2}, {"Q7X-A", 2, 3}, {"Q7X-B", 2, 4},
    {"DATA8", 0, 5}, {"DATA16", 0, 6}, {"Q8X", 4, 7},
};

Device parseDevice(const std::vector<std::string>& f) {
    std::vector<std::string> v;
    for (size_t i = 1; i < f.size(); ++i)
        if (f[i] != "|") v.push_back(f[i]);
    if (v.size() != 20) fail("a device line has 20 fields, this one " + std::to_string(v.size()));
    Device d;
    d.line = gLine;
    d.name = v[0];
    if (!validName(d.name)) fail("bad device name '" + d.name + "'");
    d.tables = v[1];
    if (d.tables != "C" && d.tables != "A" && d.tables != "CA") fail("tables must be C, A or CA");
    bool inC = d.tables.find('C') != std::string::npos;
    if (inC) {
        d.index = static_cast<int>(number(v[2], 100000, "index"));
        if (d.index == 0) fail("index 0");
        if (d.name.size() < 5) fail("a device name has 5 to 8 characters");
    } else if (v[2] != "-") {
        fail("an assembler-only row has no index");
    }
    d.code = static_cast<unsigned>(number(v[3], 0xFFFF, "processor type code"));
    if (d.code == 0) fail("processor type code 0");
    d.asmCode = v[4] == "=" ? d.code : static_cast<unsigned>(number(v[4], 0xFFFF, "assembler code"));
    d.core = v[5];
    bool found = false;
    for (const Core& c : kCores)
        if (d.core == c.name) {
            d.instSet = c.instSet;
            d.coreFamily = c.family;
            found = true;
        }
    if (!found) fail("unknown core '" + d.core + "'");
    if (inC && d.instSet == 0) fail("data-only devices belong to the assembler only");
    d.prog = v[6] == "-" ? 0 : number(v[6], 0x200000, "program locations");
    d.data = v[7] == "-" ? 0 : number(v[7], 0x1000, "data locations");
    if (inC && (v[6] == "-" || v[7] == "-")) fail("a compiler row needs program and data locations");
    if (d.instSet == 4 || d.instSet == 0) {
        if (v[8] != "-") fail("Q8X and data-only rows have no first general-purpose offset");
    } else if (v[8] == "-") {
        if (inC) fail("missing first general-purpose offset");
    } else {
        d.gpr = static_cast<unsigned>(number(v[8], 0xFF, "first general-purpose offset"));
    }
    d.ext = flag(v[9], "EXT");
    if (d.ext && d.instSet != 4) fail("only Q8X devices support extended mode");
    d.listed = flag(v[10], "LISTED");
    d.romLast = static_cast<long>(number(v[11], 0x7FFFFFFF, "ROMLAST"));
    d.bankLast = static_cast<long>(number(v[12], 0xFFF, "BANKLAST"));
    d.banks = static_cast<unsigned>(number(v[13], 255, "BANKS"));
    d.eeLast = static_cast<long>(number(v[14], 0xFFFF, "EELAST"));
    d.split = static_cast<unsigned>(number(v[15], 0xFF, "SPLIT"));
    d.cfgAddr = flag(v[16], "CFGADDR");
    d.cfgOnly = flag(v[17], "CFGONLY");
    d.errata = flag(v[18], "ERRATA");
    const std::string& cfg = v[19];
    if (cfg != "-") {
        size_t at = cfg.find('@');
        d.layout = cfg.substr(0, at);
        if (at != std::string::npos) d.configBase = number(cfg.substr(at + 1), 0xFFFFFF, "configuration address");
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdevices INPUT OUTPUT\n");
        return 2;
    }
    gPath = argv[1];
    std::ifstream in(gPath);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", gPath.c_str());
        return 1;
    }

    std::vector<Layout> layouts;
    std::map<std::string, size_t> layoutIndex;
    std::vector<Device> devices;
    Layout* open = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        ++gLine;
        std::vector<std::string> f = split(line);
        if (f.empty()) continue;
        const std::string& kw = f[0];
        if (kw == "config") {
            if (open != nullptr) fail("'config' inside a layout");
            if (f.size() != 2) fail("config NAME");
            if (layoutIndex.count(f[1])) fail("layout '" + f[1] + "' defined twice");
            layoutIndex[f[1]] = layouts.size();
            layouts.push_back(Layout{f[1], {}});
            open = &layouts.back();
        } else if (kw == "byte") {
            if (open == nullptr) fail("'byte' outside a layout");
            if (f.size() != 3 || f[1].size() < 2 || f[1][0] != '+') fail("byte +OFFSET DEFAULT");
            Byte b;
            b.offset = static_cast<unsigned>(number(f[1].substr(1), 15, "byte offset"));
            b.defaultValue = static_cast<unsigned>(number(f[2], 0xFF, "default value"));
            for (const Byte& other : open->bytes)
                if (other.offset == b.offset) fail("byte offset given twice");
            open->bytes.push_back(b);
        } else if (kw == "setting") {
            if (open == nullptr || open->bytes.empty()) fail("'setting' outside a byte");
            if (f.size() != 4) fail("setting NAME MASK \"description\"");
            Byte& b = open->bytes.back();
            Setting s;
            s.name = f[1];
            s.mask = static_cast<unsigned>(number(f[2], 0xFF, "mask"));
            s.description = f[3];
            if (s.mask == 0) fail("empty mask");
            for (const Setting& other : b.settings)
                if (other.mask & s.mask) fail("setting '" + s.name + "' overlaps '" + other.name + "'");
            if (b.settings.size() == 8) fail("more than 8 settings in one byte");
            b.settings.push_back(s);
        } else if (kw == "value") {
            if (open == nullptr || open->bytes.empty() || open->bytes.back().settings.empty())
                fail("'value' outside a setting");
            if (f.size() != 4) fail("value NAME BITS \"description\"");
            Setting& s = open->bytes.back().settings.back();
            Value val{f[1], f[3], static_cast<unsigned>(number(f[2], 0xFF, "bits"))};
            if (val.bits & ~s.mask) fail("value '" + val.name + "' has bits outside its setting's mask");
            for (const Value& other : s.values)
                if (other.name == val.name) fail("value '" + val.name + "' given twice");
            if (s.values.size() == 16) fail("more than 16 values in one setting");
            s.values.push_back(val);
        } else if (kw == "end") {
            if (open == nullptr) fail("'end' outside a layout");
            if (open->bytes.empty()) fail("empty layout");
            for (const Byte& b : open->bytes)
                for (const Setting& s : b.settings)
                    if (s.values.empty()) fail("setting '" + s.name + "' has no values");
            open = nullptr;
        } else if (kw == "device") {
            if (open != nullptr) fail("'device' inside a layout");
            Device d = parseDevice(f);
            if (!d.layout.empty() && !layoutIndex.count(d.layout)) fail("unknown layout '" + d.layout + "'");
            devices.push_back(d);
        } else {
            fail("unknown statement '" + kw + "'");
        }
    }
    if (open != nullptr) fail("layout '" + open->name + "' not ended");

    // Table-wide checks.
    std::set<std::string> names;
    std::map<int, size_t> byIndex;
    std::set<unsigned> codes;
    int assemblerCount = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const Device& d = devices[i];
        gLine = d.line;
        if (!names.insert(upper(d.name)).second) fail("device name '" + d.name + "' used twice (ignoring case)");
        if (d.index != 0) {
            if (!byIndex.emplace(d.index, i).second) fail("device index used twice");
            if (!codes.insert(d.code).second) fail("processor type code used twice in the compilers' table");
        }
        if (d.tables.find('A') != std::string::npos) ++assemblerCount;
    }
    int compilerCount = static_cast<int>(byIndex.size());
    if (compilerCount > 0 && byIndex.rbegin()->first != compilerCount) {
        gLine = 0;
        fail("device indexes are not dense 1.." + std::to_string(compilerCount));
    }

    std::ostringstream o;
    o << "// Generated from devices.txt by mkdevices. Do not edit.\n"
         "#include \"LanguageToolShared/device_data.h\"\n\nnamespace {\n\n";
    for (const Layout& l : layouts) {
        for (size_t b = 0; b < l.bytes.size(); ++b) {
            const Byte& byte = l.bytes[b];
            for (size_t s = 0; s < byte.settings.size(); ++s) {
                o << "const ConfigValueData kV_" << l.name << "_" << b << "_" << s << "[] = {\n";
                for (const Value& v : byte.settings[s].values)
                    o << "    {" << quote(v.name) << ", " << quote(v.description) << ", " << v.bits << "},\n";
                o << "};\n";
            }
            if (byte.settings.empty()) continue;
            o << "const ConfigSettingData kS_" << l.name << "_" << b << "[] = {\n";
            for (size_t s = 0; s < byte.settings.size(); ++s) {
                const Setting& st = byte.settings[s];
                o << "    {" << quote(st.name) << ", " << quote(st.description) << ", " << st.mask << ", kV_"
                  << l.name << "_" << b << "_" << s << ", " << st.values.size() << "},\n";
            }
            o << "};\n";
        }
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        const Device& d = devices[i];
        if (d.layout.empty()) continue;
        const Layout& l = layouts[layoutIndex[d.layout]];
        o << "const ConfigByteData kC_" << i << "[] = {\n";
        for (size_t b = 0; b < l.bytes.size(); ++b) {
            const Byte& byte = l.bytes[b];
            o << "    {" << (d.configBase + byte.offset) << "u, " << byte.defaultValue << ", ";
            if (byte.settings.empty())
                o << "nullptr, 0},\n";
            else
                o << "kS_" << l.name << "_" << b << ", " << byte.settings.size() << "},\n";
        }
        o << "};\n";
    }
    o << "\n}  // namespace\n\nconst DeviceRow deviceRows[] = {\n";
    int asmNo = 0;
    std::vector<size_t> asmOrder;
    for (size_t i = 0; i < devices.size(); ++i) {
        const Device& d = devices[i];
        bool inA = d.tables.find('A') != std::string::npos;
        if (inA) asmOrder.push_back(i);
        size_t cfgCount = d.layout.empty() ? 0 : layouts[layoutIndex[d.layout]].bytes.size();
        o << "    {" << quote(d.name) << ", " << d.index << ", " << (inA ? ++asmNo : 0) << ", " << d.code << ", "
          << d.instSet << ", " << d.prog << "u, " << d.data << "u, " << d.gpr << ", " << d.ext << ", " << d.listed
          << ", " << d.asmCode << "u, " << d.coreFamily << ", " << d.romLast << ", " << d.bankLast << ", " << d.banks
          << ", " << d.eeLast << ", " << d.split << ", " << d.ext << ", " << d.cfgAddr << ", " << d.cfgOnly << ", "
          << d.errata << ", " << (cfgCount ? "kC_" + std::to_string(i) : std::string("nullptr")) << ", " << cfgCount
          << "},\n";
    }
    o << "};\nconst int deviceRowCount = " << devices.size() << ";\n\n";
    o << "const DeviceRow* const compilerDevices[] = {\n    nullptr,\n";
    for (const auto& [index, row] : byIndex) o << "    &deviceRows[" << row << "],\n";
    o << "};\nconst int compilerDeviceCount = " << compilerCount << ";\n\n";
    o << "const DeviceRow* const assemblerDevices[] = {\n";
    for (size_t row : asmOrder) o << "    &deviceRows[" << row << "],\n";
    if (asmOrder.empty()) o << "    nullptr,\n";
    o << "};\nconst int assemblerDeviceCount = " << assemblerCount << ";\n";

    std::string text = o.str();
    std::ofstream out(argv[2], std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
