// Runs the scanner and the C parser over arbitrary bytes: every input must
// end with diagnostics and a result, never with a crash or a host trap. A
// device with configuration settings is selected, so the pragma lines reach
// everything a real build reaches: "config" with its setting table, section
// and interrupt pragmas with their save lists, and "varlocate".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "compiler/back/opt18.h"
#include "compiler/front/diagnostics.h"
#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/interhl.h"
#include "compiler/front/parser.h"
#include "compiler/front/phases.h"
#include "compiler/front/pragma.h"
#include "compiler/front/scan.h"

namespace {

// The scanner's stop (an over-long token) ends the run with exit code 2 in
// the compiler; here it ends only this input.
struct scan_stopped {};
[[noreturn]] void stop_input(const char*) { throw scan_stopped{}; }

void free_path(void* element) { front_free(*static_cast<char**>(element)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Diagnostics go to standard output; keep the fuzzer's log readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    scan_stop_hook = stop_input;
    // A device of the family with a configuration table, as -p selects it.
    DvsProc device = 0;
    if (!convertDvsProcName("Q8X4171", &device)) std::abort();
    processor = device;
    generic_processor_flag = 0;
    // In-line assembly mnemonics are those of the selected device.
    SetProcessor(processor);
    pragma_config_initialize();
    int count = 0;
    if (get_config_bytes(processor, &count) == nullptr || count == 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\n');
    FILE* input = fmemopen(text.data(), text.size(), "r");
    if (input == nullptr) return 0;

    front_track_begin();
    diagnostics_reset();
    dependent_file_list = list_create(sizeof(char*));
    yyfilename = "fuzz.c";
    yylineno = 1;
    yyinitparse();
    scan_restart(input);
    try {
        if (yyparse() == 0) hl_free_ast(hl_get_ast());
    } catch (const compile_abort&) {
    } catch (const scan_stopped&) {
    }
    hl_set_ast(nullptr);
    opt_varlocate_reset();
    yyuninitparse();
    list_free(dependent_file_list, free_path);
    dependent_file_list = nullptr;
    front_track_end();
    std::fclose(input);
    return 0;
}
