// Window mode lives in a module of its own, loaded only when a window is to
// open: runs from the command line never load the window toolkit and its
// display libraries.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "directives.h"
#include "windows.h"

namespace harlune {
namespace {

// The module lies beside the program file.
std::string moduleDirectory() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_parent_path()) return self.parent_path().string() + "/";
    return ProgramDirectory;
}

}  // namespace

int RunWindowMode() {
    const std::string module = moduleDirectory() + "libharlunewin_windows.so";
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "Harlunewin: couldn't load the settings window (%s); give a source file to assemble.\n",
                     dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<int (*)()>(dlsym(handle, "harlunewin_window_mode"));
    if (entry == nullptr) {
        std::fprintf(stderr, "Harlunewin: couldn't load the settings window (%s); give a source file to assemble.\n",
                     dlerror());
        return 1;
    }
    return entry();
}

}  // namespace harlune
