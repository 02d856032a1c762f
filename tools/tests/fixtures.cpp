/*
 * Builds COFF files in memory for the tests and runs the tool chain's programs on them in child
 * processes. A CoffBuilder fills the tables of a single Coff object; sections and symbols are
 * numbered in the order they are added, and nothing reaches the disk until write(). A test usually
 * takes its directory from scratchDirectory(), writes its inputs there and passes the same
 * directory to run(), which returns the captured output and an exit code. Builder and child
 * programs see the same pinned time, and the scratch directories share a parent named after the
 * process, which is removed when the tests end.
 */
#include "fixtures.h"

#include "LanguageToolShared/mgproc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a compiler without
// that macro could not parse the call in an #elif.
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

DvsProc firstDevice(int instSet) {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        if (getInstSet(p) == instSet) return p;
    }
    // This failure does not stop the test, so device 1 is returned to give the callers a valid
    // device to look up.
    ADD_FAILURE() << "no device of instruction set " << instSet;
    return 1;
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
    // Offsets count from the start of the string table, whose first 4 bytes hold its length. A
    // 12-character text added first sits at 4, and the next one at 4 + 12 + 1 = 17, the 1 being
    // the terminating zero. Equal texts are not merged.
    std::uint32_t offset = cNextString;
    cCoff.cStringTbl[offset] = text;
    cNextString += static_cast<std::uint32_t>(text.size()) + 1;
    return offset;
}

int CoffBuilder::addSection(const std::string& name, std::uint32_t paddr, std::uint32_t flags,
                            const std::vector<std::uint8_t>& bytes) {
    // Section numbers start at 1. Header and bytes are stored by name, so names must differ within
    // a builder: a repeated one takes a new number but replaces the earlier header and bytes.
    int number = static_cast<int>(cCoff.cScnNum.size()) + 1;
    cCoff.cScnNum[number] = name;
    scnhdr header;
    // Up to 8 characters fit in the header's own name field. A longer name has to be in the string
    // table before setName() is handed that table.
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
    // The kinds run parallel to the symbol table, so every push to one needs a push to the other.
    cCoff.cSymbolKind.push_back(AUX_NONE);
    return static_cast<std::uint32_t>(cCoff.cSymbolTbl.size() - 1);
}

std::uint32_t CoffBuilder::addFile(const std::string& sourceName, std::uint32_t incline,
                                   std::uint8_t flags) {
    std::uint32_t index = addSymbol(".file", 0, N_DEBUG, C_FILE);
    // The auxiliary entry takes a symbol index of its own: with the file entry at 0, it lies at 1
    // and the next symbol gets 2.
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
    // This is null outside a running test, so call this function from a test body or its SetUp().
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        // Names of parameterized tests contain slashes, which would otherwise make nested
        // directories.
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::temp_directory_path() /
               ("tools_tests_" + std::to_string(::getpid())) / name;
    // A second call in the same test empties the directory again, so take the path once.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& dir, unsigned timeLimitSeconds) {
    RunLimits limits;
    limits.seconds = timeLimitSeconds;
    return run(program, args, dir, limits);
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& dir, const RunLimits& limits) {
    const unsigned timeLimitSeconds = limits.seconds;
    const std::uint64_t memoryLimit = underAddressSanitizer ? 0 : limits.memory;
    RunResult result;
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded process may only make plain system calls.
    const std::string path = std::string(TOOLCHAIN_BIN_DIR) + "/" + program;
    const std::string where = dir.string();
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings' own storage, so words must not grow or change from here
    // until the exec.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view setting(*e);
        // Inherited values are dropped so that each variable occurs once; scratchDirectory() has
        // already set one of them in this process.
        if (!setting.starts_with("TZ=") && !setting.starts_with("SOURCE_DATE_EPOCH=")) settings.emplace_back(setting);
    }
    settings.emplace_back("TZ=UTC");
    settings.emplace_back("SOURCE_DATE_EPOCH=1700000000");
    std::vector<char*> envp;
    for (std::string& e : settings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    // Both ends close at the exec, while the copies dup2() makes stay open. A failure here or in
    // fork() returns the default exit code of -1.
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    if (pid == 0) {
        // Failed setup and a failed exec both show up as exit code 127. _exit() skips the exit
        // handlers and stdio buffers copied from the test process.
        if (::dup2(out[1], STDOUT_FILENO) < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
        if (limits.errorsToo && ::dup2(out[1], STDERR_FILENO) < 0) ::_exit(127);
        if (memoryLimit != 0) {
            const struct rlimit memory = {static_cast<rlim_t>(memoryLimit), static_cast<rlim_t>(memoryLimit)};
            if (::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(127);
        }
        if (limits.fileSize != 0) {
            // SIGXFSZ at its default action: the program ignores it itself.
            ::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit size = {static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(127);
        }
        // The limit is the child's own alarm, which survives the exec: a
        // program that blocks is ended by it and counts as a failed run.
        ::signal(SIGALRM, SIG_DFL);
        sigset_t none;
        // A signal mask survives fork and exec; with SIGALRM blocked, the time limit would never
        // end the program.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (timeLimitSeconds != 0) ::alarm(timeLimitSeconds);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    // Reading goes on to the end of the output before waiting, since a child that fills the pipe
    // would block and never exit. The end is only seen because the parent has closed its own write
    // end.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal, such as its alarm or an abort, has no exit status and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readText(const std::filesystem::path& file) {
    // A file that cannot be opened reads as empty text, so callers cannot tell it from an empty
    // file.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::string text = readText(file);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool limitsAddressSpace() { return !underAddressSanitizer; }

}  // namespace fixtures

namespace {

// Removes this process's scratch directories when the tests end.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() / ("tools_tests_" + std::to_string(::getpid())),
            ignored);
    }
};

// Initializing this variable registers the environment before the tests run. GoogleTest owns the
// object and deletes it.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace
