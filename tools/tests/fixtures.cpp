#include "fixtures.h"

#include "LanguageToolShared/mgproc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace fixtures {

namespace {

DvsProc firstDevice(int instSet) {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        if (getInstSet(p) == instSet) return p;
    }
    ADD_FAILURE() << "no device of instruction set " << instSet;
    return 1;
}

// Quotes a word for the shell that runs the program under test.
std::string shellQuote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::uint16_t procTypeOf(int instSet) { return getDvsProcType(firstDevice(instSet)); }
std::uint16_t romWidthOf(int instSet) { return getRomWidth(firstDevice(instSet)); }

CoffBuilder::CoffBuilder(const std::string& fileName, int instSet, bool executable) {
    cCoff.cName = fileName;
    cCoff.cFileHdr.f_magic = COFF_MAGIC;
    cCoff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    cCoff.cFileHdr.f_flags = executable ? F_EXEC : 0;
    cCoff.cOptHdr.magic = 0x5678;
    cCoff.cOptHdr.vstamp = 40300;
    cCoff.cOptHdr.proc_type = procTypeOf(instSet);
    cCoff.cOptHdr.rom_width_bits = romWidthOf(instSet);
    cCoff.cOptHdr.ram_width_bits = 8;
}

std::uint32_t CoffBuilder::addString(const std::string& text) {
    std::uint32_t offset = cNextString;
    cCoff.cStringTbl[offset] = text;
    cNextString += static_cast<std::uint32_t>(text.size()) + 1;
    return offset;
}

int CoffBuilder::addSection(const std::string& name, std::uint32_t paddr, std::uint32_t flags,
                            const std::vector<std::uint8_t>& bytes) {
    int number = static_cast<int>(cCoff.cScnNum.size()) + 1;
    cCoff.cScnNum[number] = name;
    scnhdr header;
    if (name.size() > 8) addString(name);
    Coff::setName(header, cCoff.cStringTbl, name);
    header.s_paddr = paddr;
    header.s_vaddr = paddr;
    header.s_flags = flags;
    cCoff.cScnHdr[name] = header;
    cCoff.cRawData[name] = Data(static_cast<std::uint32_t>(bytes.size()), bytes.data());
    return number;
}

void CoffBuilder::addLine(const std::string& section, std::uint32_t fileSymbol, std::uint16_t line,
                          std::uint32_t paddr) {
    coff_lineno entry;
    entry.l_srcndx = fileSymbol;
    entry.l_lnno = line;
    entry.l_paddr = paddr;
    cCoff.cLineInfo[section].push_back(entry);
}

std::uint32_t CoffBuilder::addSymbol(const std::string& name, std::uint32_t value,
                                     std::int16_t scnum, int sclass) {
    syment sym;
    if (name.size() > 8) addString(name);
    Coff::setName(sym, cCoff.cStringTbl, name);
    sym.n_value = value;
    sym.n_scnum = scnum;
    sym.n_sclass = static_cast<std::int8_t>(sclass);
    cCoff.cSymbolTbl.push_back(sym);
    cCoff.cSymbolKind.push_back(AUX_NONE);
    return static_cast<std::uint32_t>(cCoff.cSymbolTbl.size() - 1);
}

std::uint32_t CoffBuilder::addFile(const std::string& sourceName, std::uint32_t incline,
                                   std::uint8_t flags) {
    std::uint32_t index = addSymbol(".file", 0, N_DEBUG, C_FILE);
    cCoff.cSymbolTbl[index].n_numaux = 1;
    aux_file aux;
    aux.x_offset = addString(sourceName);
    aux.x_incline = incline;
    aux.x_flags = flags;
    cCoff.cSymbolTbl.push_back(fromAux(aux));
    cCoff.cSymbolKind.push_back(AUX_FILE);
    return index;
}

bool CoffBuilder::write() {
    cCoff.preWrite();
    return cCoff.write();
}

std::filesystem::path scratchDirectory() {
    // Objects built here carry time stamps too.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::temp_directory_path() /
               ("tools_tests_" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& dir) {
    std::string command = "cd " + shellQuote(dir.string()) + " && TZ=UTC SOURCE_DATE_EPOCH=1700000000 " +
                          shellQuote(std::string(TOOLCHAIN_BIN_DIR) + "/" + program);
    for (const std::string& a : args) command += " " + shellQuote(a);
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::string text = readText(file);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace fixtures

namespace {

// Removes this process's scratch directories when the tests end.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() / ("tools_tests_" + std::to_string(::getpid())),
            ignored);
    }
};

const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace
