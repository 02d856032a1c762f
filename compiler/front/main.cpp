#include <cstdio>

#include "compiler/front/driver.h"
#include "platform/guard.h"

int main(int argc, char** argv) {
    return platform::guarded([&] { return driver_main(argc, argv); }, [](const std::string& reason) {
        std::fprintf(stderr, "Could not compile '%s': %s.\n", _source_file_name ? _source_file_name : "", reason.c_str());
    });
}
