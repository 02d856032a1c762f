// Feeds arbitrary bytes to the debug-file reader; whatever it accepts is laid
// out and written again.
#include "objfile/Error.h"
#include "tools/cod/Cod.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Error::quiet(true);
    std::vector<std::uint8_t> image(data, data + size);
    auto cod = codfile::Cod::makeFromImage("fuzz.cod", image);
    if (cod) {
        cod->fileName = "/dev/null";
        cod->preWrite();
        cod->write();
    }
    return 0;
}
