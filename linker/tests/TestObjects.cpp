/*
 * Builds COFF objects in memory, gives a test its own temporary directory and runs the kavrin
 * program in it. ObjectBuilder fills one Coff through its section, symbol and line calls, and
 * write then lays it out and stores it. Names too long for their fixed field go through one shared
 * string table. Section numbers and symbol indexes follow the order of the calls. runKavrin starts
 * the program in a child process and hands back its exit status and printed text.
 */
#include "linker/tests/TestObjects.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "objfile/CoffRecords.h"

namespace linkertest {

uint16_t procTypeOf(InstSet set, int skip) {
    // skip is counted down only on a device of the wanted set, because && tests the set first.
    // With skip 1 the first match lowers it to 0 and the second match is returned.
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p)
        if (getInstSet(p) == set && skip-- == 0) return getDvsProcType(p);
    ADD_FAILURE() << "no device of instruction set " << set;
    return 0;
}

ObjectBuilder::ObjectBuilder(uint16_t procType, uint16_t flags) {
    cCoff.cName = "test.o";
    cCoff.cFileHdr.f_magic = COFF_MAGIC;
    cCoff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    cCoff.cFileHdr.f_flags = flags;
    cCoff.cOptHdr.proc_type = procType;
    // For an unsupported type the two width fields keep what the Coff object started with.
    if (isDvsProcTypeSupported(procType)) {
        DvsProc device = convertDvsProcType(procType);
        cCoff.cOptHdr.rom_width_bits = getRomWidth(device);
        cCoff.cOptHdr.ram_width_bits = getRamWidth(device);
    }
}

uint32_t ObjectBuilder::stringOffset(const std::string& text) {
    for (const auto& [offset, s] : cCoff.cStringTbl)
        if (s == text) return offset;
    // Offsets begin at 4 because a COFF string table opens with its four-byte length. The next
    // text starts past the last one and its terminating zero: after an 11-character text at 4
    // comes 4 + 11 + 1 = 16.
    uint32_t offset = 4;
    if (!cCoff.cStringTbl.empty()) {
        auto last = std::prev(cCoff.cStringTbl.end());
        offset = last->first + static_cast<uint32_t>(last->second.size()) + 1;
    }
    cCoff.cStringTbl[offset] = text;
    return offset;
}

int ObjectBuilder::section(const std::string& name, uint32_t flags,
                           const std::vector<uint8_t>& bytes, uint32_t paddr) {
    scnhdr hdr;
    // A name of exactly 8 characters still fits the field, with no terminating zero.
    if (name.size() > 8) hdr.set_s_offset(stringOffset(name));
    else std::memcpy(hdr.s_name, name.data(), name.size());
    hdr.s_paddr = paddr;
    hdr.s_size = static_cast<uint32_t>(bytes.size());
    hdr.s_flags = flags;
    // Section numbers count from 1. Header and data are keyed by name, so a repeated name would
    // replace the earlier ones.
    int number = static_cast<int>(cCoff.cScnNum.size()) + 1;
    cCoff.cScnNum[number] = name;
    cCoff.cScnHdr[name] = hdr;
    cCoff.cRawData[name] = Data(static_cast<uint32_t>(bytes.size()), bytes.data());
    return number;
}

int ObjectBuilder::section(const std::string& name, uint32_t flags, uint32_t size,
                           uint32_t paddr) {
    return section(name, flags, std::vector<uint8_t>(size, 0), paddr);
}

std::size_t ObjectBuilder::symbol(const std::string& name, uint32_t value, int16_t scnum,
                                  int sclass, uint32_t type) {
    syment sym;
    if (name.size() > 8) sym.set_n_offset(stringOffset(name));
    else std::memcpy(sym._n_name, name.data(), name.size());
    sym.n_value = value;
    sym.n_scnum = scnum;
    sym.n_sclass = static_cast<int8_t>(sclass);
    sym.n_type = type;
    cCoff.cSymbolTbl.push_back(sym);
    cCoff.cSymbolKind.push_back(AUX_NONE);
    return cCoff.cSymbolTbl.size() - 1;
}

void ObjectBuilder::fileSymbol(const std::string& sourceName) {
    // The .file symbol announces one auxiliary entry, which must follow it directly, so the pair
    // takes two symbol indexes.
    std::size_t index = symbol(".file", 0, N_DEBUG, C_FILE);
    cCoff.cSymbolTbl[index].n_numaux = 1;
    aux_file aux;
    aux.x_offset = stringOffset(sourceName);
    cCoff.cSymbolTbl.push_back(fromAux(aux));
    cCoff.cSymbolKind.push_back(AUX_FILE);
}

void ObjectBuilder::eofSymbol() { symbol(".eof", 0, N_DEBUG, C_EOF); }

void ObjectBuilder::line(const std::string& section, uint16_t lnno, uint32_t paddr,
                         uint32_t fileIndex) {
    coff_lineno l;
    l.l_srcndx = fileIndex;
    l.l_lnno = lnno;
    l.l_paddr = paddr;
    cCoff.cLineInfo[section].push_back(l);
}

void ObjectBuilder::write(const std::string& path) {
    cCoff.cName = path;
    cCoff.preWrite();
    ASSERT_TRUE(cCoff.write()) << path;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp overwrites the X characters in place, hence the writable, zero-terminated copy.
    const char* made = mkdtemp(buffer.data());
    EXPECT_NE(made, nullptr);
    cPath = made ? made : "";
}

ScratchDir::~ScratchDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!cPath.empty()) std::filesystem::remove_all(cPath, ec);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
    std::ofstream out(file(name), std::ios::binary);
    out << text;
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ScratchDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

RunResult runKavrin(const std::string& dir, const std::vector<std::string>& args, long fileSizeLimit) {
    RunResult result;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        close(pipeFd[1]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (fileSizeLimit > 0) {
            // SIGXFSZ at its default action: the program ignores it itself.
            signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/kavrin";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent's write end must be closed, or read would never see the end of the output.
    // Reading to that end before waitpid keeps a child with more output than the pipe holds from
    // blocking.
    close(pipeFd[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit code can equal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace linkertest
