#include "platform/infile.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

struct NotedInput {
    std::string name;
    bool looked = false;  // the file's identity below is known
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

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
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return "it exists and is not a regular file";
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
        if (std::find(all.updated.begin(), all.updated.end(), input.name) != all.updated.end()) continue;
        if (!input.looked) {
            struct stat st {};
            input.looked = true;
            input.exists = ::stat(input.name.c_str(), &st) == 0;
            input.device = st.st_dev;
            input.inode = st.st_ino;
        }
        if (input.exists && input.device == out.st_dev && input.inode == out.st_ino) return input.name;
    }
    return "";
}

std::string sameAsInputRefusal(const std::string& path) {
    const std::string input = inputSameAs(path);
    return input.empty() ? "" : "it is the same file as the input '" + input + "'";
}

}  // namespace platform
