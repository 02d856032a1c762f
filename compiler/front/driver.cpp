// The compiler's main sequence: options, device, file names, the
// preprocessor run and the phases of one compilation.
#include "compiler/front/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "compiler/front/diagnostics.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/phases.h"
#include "compiler/front/position.h"
#include "compiler/front/scan.h"
#include "objfile/HeapPages.h"
#include "platform/infile.h"
#include "platform/outfile.h"
#include "platform/path.h"
#include "platform/spawn.h"
#include "platform/cleanup.h"

// Filled by the option parser (options.cpp).
extern std::vector<std::string> includes;
extern std::vector<std::string> command_line_defines;
extern char* suppress_message_option;

list* dependent_file_list = nullptr;

namespace {

DvsProc sProc = 0;
std::string DefaultIncludePath;
bool hasDefaultIncludePath = false;

// File names of the compilation.
std::string efile, ofile, sfile, basefilename, pfile;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

const char* startFailureText(int error) {
    switch (error) {
    case ENOENT: return "File or path is not found\n";
    case E2BIG: return "Argument list exceeds 1024 bytes\n";
    case ENOEXEC: return "Specified file is not executable or has invalid executable-file format\n";
    case ENOMEM: return "Not enough memory is available to execute new process\n";
    case EINVAL: return "'mode' argument is invalid\n";
    default: return nullptr;
    }
}

// The preprocessor's argument vector. `shown` is the same vector in the
// quoted form that -tp prints; the child gets every argument unquoted, one
// argv element each.
struct PreprocessorCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> shown;

    void add(const std::string& arg, bool quote = false) {
        args.push_back(arg);
        shown.push_back(quote ? quoted(arg) : arg);
    }
};

PreprocessorCommand preprocessorCommand(const char* argv0) {
    PreprocessorCommand cmd;
    // Beside the compiler's own executable, wherever it was started from.
    cmd.program = platform::executableDirectory(argv0 ? argv0 : "") + "brastel";
    cmd.add(cmd.program, true);
    for (const std::string& dir : includes) {
        cmd.add("--include");
        cmd.add(dir, true);
    }
    for (const std::string& def : command_line_defines) {
        cmd.add("--define");
        cmd.add(def);
    }
    cmd.add("-o");
    cmd.add(pfile, true);
    cmd.add("-e");
    cmd.add(efile, true);
    cmd.add(yyfilename, true);
    COMPILER_ASSERT(error_level < 10);
    cmd.add("--diagnostic-level=" + std::to_string(error_level));
    cmd.add("-d__Q8X");
    cmd.add(std::string("-d__") + getDvsProcName(GetProcessor()));
    COMPILER_ASSERT(memory_model == 0 || memory_model == 3);
    cmd.add(memory_model == 0 ? "-d__SMALL__" : "-d__LARGE__");
    cmd.add(compiler_extended_mode ? "-d__EXTENDED18__" : "-d__TRADITIONAL18__");
    if (hasDefaultIncludePath) {
        cmd.add("-i");
        cmd.add(DefaultIncludePath, true);
    }
    if (verbose) cmd.add("--verbose");
    if (suppress_message_option) {
        std::string words = suppress_message_option;
        size_t start = 0, blank;
        while ((blank = words.find(' ', start)) != std::string::npos) {
            cmd.add(words.substr(start, blank - start));
            start = blank + 1;
        }
    }
    return cmd;
}

void printPreprocessorCommand(const PreprocessorCommand& cmd) {
    std::printf("\n\tPreprocessor command line\n\n");
    std::printf("\tExecutable:   %s\n\n", cmd.program.c_str());
    std::printf("\tParameters:\n");
    for (const std::string& arg : cmd.shown) std::printf("\t\t%s\n", arg.c_str());
    std::printf("\n\n");
    std::fflush(stdout);
}

// True when the preprocessor ran and succeeded.
bool runPreprocessor(const char* argv0) {
    PreprocessorCommand cmd = preprocessorCommand(argv0);
    if (dump_preprocessor_cmd_line) printPreprocessorCommand(cmd);
    platform::SpawnResult result = platform::spawnWait(cmd.program, cmd.args);
    if (!result.started) {
        std::printf("Error executing %s.  ", cmd.program.c_str());
        if (const char* text = startFailureText(result.error))
            std::printf("%s", text);
        else
            std::printf("Unknown error [errno = %d]\n", result.error);
        std::fflush(stdout);
        return false;
    }
    // A preprocessor that crashed or was killed has reported nothing (or
    // half a message): say so, rather than end with the banner alone.
    std::string abnormal = platform::abnormalEnd("brastel", result);
    if (!abnormal.empty()) {
        std::printf("%s\n", abnormal.c_str());
        std::fflush(stdout);
    }
    return result.succeeded();
}

// The error file cannot be made: its name and the reason (no line end
// follows, as ever with this message).
void reportErrorFileProblem(const char* why) {
    std::printf("unable to open file %s: %s", efile.c_str(), why);
    std::fflush(stdout);
}

void runPhases() {
    stmt_node* statements = nullptr;
    if (get_error_count() == 0) yyparse();
    if (get_error_count() == 0) {
        pcodehl* tree = hl_get_ast();
        statements = trnTranslateAST(tree);
        hl_free_ast(tree);
        hl_release_nodes();
        // The syntax tree's memory lies scattered among the records that
        // live on, and the code records now come from slabs of their own,
        // so little of it would be used again: its free pages go back to
        // the system instead of adding to the unit's peak.
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        // The code generator and the optimiser walk the records of a long
        // function again and again, and with small pages most of their
        // steps also miss the address translation cache. The front end's
        // memory keeps small pages: a large page half used would only add
        // to the peak of a unit that is mostly data.
        objfile::useLargeHeapPages();
    }
    if (get_error_count() == 0) genTranslate(statements);
    if (get_error_count() == 0) stmtFreeList(statements);
    objfile::adviseHeap();
    show_assert_lineno = 0;
    if (get_error_count() == 0) optimize_assembly();
    objfile::adviseHeap();
    if (get_error_count() == 0) pragma_config_generate_info();
    if (get_error_count() == 0) emit_write_object_file(ofile.c_str());
    if (get_error_count() == 0) genFree();
}

}  // namespace

void SetProcessor(DvsProc proc) { sProc = proc; }
DvsProc GetProcessor() { return sProc; }
const char* getObjectFileName() { return ofile.c_str(); }
const char* getSourceFilePath() { return sfile.c_str(); }

const char* pathfile(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void s_free_object(void* element) {
    front_free(*static_cast<char**>(element));
}

void signon() {
    std::printf("%s 1.0: C compiler for the Q8X family (%s), Zelk tool chain\n",
                compiler_extended_mode ? "penwick-extended" : "penwick-traditional",
                compiler_extended_mode ? "extended mode" : "non-extended mode");
    std::fflush(stdout);
}

void signoff() {
    if (error_level > 0) std::printf("Errors:    %d\n", get_error_count());
    if (error_level > 1) std::printf("Warnings:  %d\n", get_warning_count());
    if (error_level > 2) std::printf("Messages:  %d\n", get_message_count());
    std::fflush(stdout);
}

int _initialize_compiler(const char* source, const char* error_name, const char* object_name, DvsProc proc) {
    COMPILER_ASSERT(source != nullptr);
    SetProcessor(proc);
    if (getInstSet(proc) != INSTSET_Q8X) {
        std::printf("Error: unsupported processor %s\n", getDvsProcName(proc));
        std::fflush(stdout);
        return -1;
    }
    pragma_config_initialize();

    std::string cwd = platform::currentDirectory();
    if (!cwd.empty() && cwd.back() != '/') cwd += '/';
    platform::PathParts parts = platform::splitPath(source);
    efile = error_name ? error_name : cwd + parts.name + ".err";
    ofile = object_name ? object_name : cwd + parts.name + ".o";
    std::string cForm = parts.ext.empty() ? std::string(source) + ".c" : std::string(source);
    yyfilename = cForm;
    sfile = platform::fullPath(cForm);
    basefilename = parts.name;
    pfile = parts.name + ".i";

    bool found = platform::fileExists(source) || (parts.ext.empty() && platform::fileExists(cForm));
    if (!found) {
        std::fprintf(stderr, "Error: unable to locate '%s'\n", source);
        return 1;
    }
    dependent_file_list = list_create(sizeof(char*));
    COMPILER_ASSERT(dependent_file_list != nullptr);
    return 0;
}

bool _uninitialize_compiler() {
    yyuninitparse();
    bool written = error_uninit();
    list_free(dependent_file_list, s_free_object);
    dependent_file_list = nullptr;
    return written;
}

int driver_main(int argc, char** argv) {
    platform::watchSignals();
    platform::guardInputs();
    install_compiler_check_hook();
    if (!cmd_init(argc, argv)) return 1;
    std::atexit(cmd_free);
    if (argc < 2) {
        cmd_show_help();
        return 0;
    }
    switch (cmd_parse_args()) {
    case 0: return 1;
    case -1: return 0;
    default: break;
    }

    if (show_pragma_config_help) {
        if (!processor_specified_on_cmdline) {
            std::fprintf(stderr, "Must specify a processor with -p to use --help-config\n");
        } else if (generic_processor_flag) {
            std::fprintf(stderr, "Must specify a non-generic processor with -p to use --help-config\n");
        } else {
            SetProcessor(processor);
            pragma_config_initialize();
            pragma_config_help();
        }
        return 0;
    }

    signon();
    if (dump_version_only) return 0;

    if (stack_multi_bank_flag && getInstSet(processor) != INSTSET_Q8X) {
        std::printf("multi-bank stack supported only on Q8X core");
        std::fflush(stdout);
        return 1;  // a refused option, not a success
    }

    lfsr_valid = (processor >= DVSPROC_FIRST_NO_LFSR && processor <= DVSPROC_LAST_NO_LFSR) ? 0 : 1;

    if (!_source_file_name) {
        std::printf("no file specified.\n");
        if (verbose) signoff();
        return get_error_count();
    }

    if (int rc = _initialize_compiler(_source_file_name, _error_file_name, _object_file_name, processor)) return rc;

    if (const char* env = std::getenv("VRX_INCLUDE")) {
        DefaultIncludePath = env;
        hasDefaultIncludePath = true;
    }

    // An object name that is a directory (or a link to one), or that is the
    // source itself, is refused before anything is written or removed, so
    // no work ends in replacing it. So are an error file and a ".i" file of
    // such a name.
    platform::noteInput(sfile);
    struct Output {
        const char* kind;
        const std::string& name;
        bool written;
    };
    for (const Output& output : {Output{"object", ofile, !preprocess_only},
                                 Output{"preprocessed", pfile, preprocess_only != 0}}) {
        if (!output.written) continue;
        std::string why = platform::OutputFile::refusal(output.name);
        if (!why.empty()) {
            std::fprintf(stderr, "Error: cannot write %s file '%s': %s\n", output.kind, output.name.c_str(),
                         why.c_str());
            return 1;
        }
    }
    if (std::string why = platform::OutputFile::refusal(efile); !why.empty()) {
        reportErrorFileProblem(why.c_str());
        return 1;
    }

    // Unless -E asks for the ".i" file, the preprocessor writes into a file
    // of this run's own, created exclusively beside where the ".i" file
    // would go and removed when the run ends (or is interrupted): parallel
    // compiles of sources with one base name in one directory must never
    // read each other's output.
    platform::OutputFile preprocessed;
    if (!preprocess_only) {
        if (!preprocessed.openScratch(pfile)) {
            std::fprintf(stderr, "Error: cannot create a file for the preprocessed source: %s\n",
                         preprocessed.error().c_str());
            return 1;
        }
        pfile = preprocessed.temporaryName();
    }

    // Diagnostics of an earlier run must not pass for this one's.
    platform::removeFile(efile);
    if (!runPreprocessor(argc > 0 ? argv[0] : nullptr)) return 1;
    if (preprocess_only) return 0;

    int status = compile_preprocessed(pfile.c_str());
    platform::removeFile(pfile);
    return status;
}

int compile_preprocessed(const char* path) {
    if (error_init(efile.c_str()) != 0) {
        reportErrorFileProblem(error_file_problem());
        return 1;
    }
    yyin = std::fopen(path, "r");
    if (!yyin) {
        try {
            post_error(1500, sfile.c_str());
        } catch (const compile_abort&) {
        }
        error_uninit();
        return 1;
    }
    yyinitparse();
    // The scanner starts on this file at its first line, even where an
    // earlier unit ran in this process.
    scan_restart(yyin);
    yylineno = 1;

    try {
        runPhases();
    } catch (const compile_abort&) {
        // A fatal diagnostic or the error limit ends the phases.
    }
    // A failed compile leaves no stale object to pass for this one's. It
    // goes only now, when the headers read are known: none is removed.
    if (get_error_count() != 0) platform::removeFile(ofile);

    bool errorFileWritten = _uninitialize_compiler();
    std::fclose(yyin);
    yyin = nullptr;
    if (verbose) signoff();
    if (!errorFileWritten && get_error_count() == 0) return 1;
    return get_error_count();
}
