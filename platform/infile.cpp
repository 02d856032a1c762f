/*
 * Judges file names with stat(), without opening anything, and keeps one process-wide record of
 * the run's inputs behind a mutex. The reader checks and the search share one look at a name that
 * yields an errno. Noting an input stores just its name, and nothing is stored until guardInputs()
 * has run. The check of an output name then fills in each input's device and inode on demand and
 * compares them with the output's.
 */
#include "platform/infile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

constexpr const char* NOT_REGULAR = "it exists and is not a regular file";

// A look at the name, following links: 0, or the errno of the failure.
int look(const std::string& path, struct stat& st) {
    if (path.empty()) return ENOENT;
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

struct NotedInput {
    std::string name;
    bool looked = false;  // the file's identity below is known
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// `lock` is held for every access to the other members; `names` keeps `files` free of repeated
// spellings.
struct Inputs {
    std::mutex lock;
    bool guarded = false;
    std::vector<NotedInput> files;
    std::unordered_set<std::string> names;  // of `files`
    std::vector<std::string> updated;
};

Inputs& inputs() {
    static Inputs* all = new Inputs;  // lives until the last output is checked at exit
    return *all;
}

}  // namespace

std::string inputRefusal(const std::string& path) {
    struct stat st {};
    if (look(path, st) != 0 || S_ISREG(st.st_mode)) return "";
    return NOT_REGULAR;
}

std::string readerRefusal(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    size = 0;
    if (const int error = look(path, st); error != 0) return std::strerror(error);
    if (!S_ISREG(st.st_mode)) return NOT_REGULAR;
    size = static_cast<std::uint64_t>(st.st_size);
    return "";
}

std::string findInput(const std::string& name, const std::vector<std::string>& dirs, std::string& why) {
    why.clear();
    // True when `path` exists; a failure other than absence stops the search.
    auto present = [&](const std::string& path) {
        struct stat st {};
        const int error = look(path, st);
        // ENOTDIR counts as absence too: a search entry that is really a plain file is passed
        // over. Any other error makes present() true, so the candidate is returned along with
        // `why`.
        if (error != 0 && error != ENOENT && error != ENOTDIR) why = std::strerror(error);
        return error == 0 || !why.empty();
    };
    if (name.find('/') != std::string::npos) return present(name) ? name : std::string();
    for (const std::string& dir : dirs) {
        // "inc" and "inc/" both give "inc/a.h" for "a.h"; an empty entry gives plain "a.h", the
        // current directory.
        std::string candidate = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
        if (present(candidate)) return candidate;
    }
    return std::string();
}

void guardInputs() {
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    all.guarded = true;
}

void noteInput(const std::string& path) {
    if (path.empty()) return;
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!all.guarded) return;
    if (all.names.insert(path).second) all.files.push_back(NotedInput{path});
}

void noteUpdatedFile(const std::string& path) {
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    all.updated.push_back(path);
}

std::string inputSameAs(const std::string& path) {
    struct stat out {};
    if (path.empty() || ::stat(path.c_str(), &out) != 0) return "";
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    for (NotedInput& input : all.files) {
        // Names are compared as text: with "lib.a" noted as updated, an input noted as "./lib.a"
        // still counts.
        if (std::find(all.updated.begin(), all.updated.end(), input.name) != all.updated.end()) continue;
        if (!input.looked) {
            struct stat st {};
            // Set even when stat() fails, so an input is looked at once at most and later calls
            // reuse that result.
            input.looked = true;
            input.exists = ::stat(input.name.c_str(), &st) == 0;
            input.device = st.st_dev;
            input.inode = st.st_ino;
        }
        // Inode numbers are unique within one device, so both must match.
        if (input.exists && input.device == out.st_dev && input.inode == out.st_ino) return input.name;
    }
    return "";
}

std::string sameAsInputRefusal(const std::string& path) {
    const std::string input = inputSameAs(path);
    return input.empty() ? "" : "it is the same file as the input '" + input + "'";
}

}  // namespace platform
