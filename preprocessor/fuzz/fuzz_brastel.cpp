// Feeds arbitrary source text to the preprocessor: it may report faults,
// but never crash, hang or trip a sanitizer. The text is the source file;
// a header beside it can be included by name.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "preprocessor/engine.h"

namespace {

std::filesystem::path scratch() {
    static const std::filesystem::path dir = [] {
        // In memory where the system offers it: every input is written there.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        auto d = base / ("fuzz_brastel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::ofstream(d / "h.h", std::ios::binary) << "#ifndef H\n#define H\n#define HM(a) a + \"\\e\"\nint h;\n#endif\n";
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same options every time, made once.
    static const brastel::EngineOptions options = [] {
        brastel::EngineOptions o;
        o.source = (scratch() / "f.c").string();
        o.includeDirs.push_back(scratch().string());
        o.defines = {"__Q8X", "__DEV1", "__SMALL__", "__EXTENDED18__"};
        return o;
    }();
    // The input becomes the source file (a scratch file that cannot be
    // written is the machine's fault, not the input's: the run stops).
    const int fd = ::open(options.source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    brastel::preprocess(options);
    return 0;
}
