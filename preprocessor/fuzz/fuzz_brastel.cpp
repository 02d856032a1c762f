// Feeds arbitrary source text to the preprocessor: it may report faults,
// but never crash, hang or trip a sanitizer. The text is the source file;
// a header beside it can be included by name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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
    std::filesystem::path source = scratch() / "f.c";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    brastel::EngineOptions options;
    options.source = source.string();
    options.includeDirs.push_back(scratch().string());
    options.defines = {"__Q8X", "__DEV1", "__SMALL__", "__EXTENDED18__"};
    brastel::preprocess(options);
    return 0;
}
