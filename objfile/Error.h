// The process-wide error facility every tool reports through, and the named
// trace switches.
#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>

class Error {
public:
    enum Type { error = 0, warning = 1 };

    static bool cVerbose;   // warnings printed, summary shows the warning count
    static bool cQuiet;     // nothing printed; counting goes on
    static int cErrors;
    static int cWarnings;

    static void verbose(bool on) { cVerbose = on; }
    static void quiet(bool on) { cQuiet = on; }
    static bool isQuiet() { return cQuiet; }
    static int errors() { return cErrors; }
    static int warnings() { return cWarnings; }

    // Counts and prints one message ("Error - ..." / "Warning - ..." on
    // standard output). `where` names the reporting operation and is never
    // printed. A fatal report ends the program through terminate(1).
    static void report(int type, const std::string& where, const std::string& message,
                       bool fatal = false);
    // The same with the text written to a stream; the stream is emptied.
    static void report(int type, const std::string& where, std::ostringstream& message,
                       bool fatal = false);
    static void report(int type, const std::string& where, std::stringstream& message,
                       bool fatal = false);
    // A warning of output that will not work as its inputs expect: printed
    // ("Warning - ...") outside verbose mode too, never in quiet mode, and
    // counted like any other warning.
    static void warnAlways(const std::string& where, const std::string& message);

    // Prints the summary (unless quiet) and ends the process with `status`.
    [[noreturn]] static void terminate(int status);

    // Runs a program's work: an exception that escapes it (memory that ran
    // out, or any other) is reported as the error "SUBJECT: REASON.", where
    // `subject` says what could not be done with which file (it is called
    // only then, once the command line has named the file), and ends the
    // program through terminate(1), never in an abort.
    static int guard(const std::function<int()>& work, const std::function<std::string()>& subject);

    // How terminate ends the process: std::exit unless replaced. The fuzz
    // targets replace it (with a function that throws) so that a fatal
    // report ends one input, not the fuzzing run.
    using ExitFunction = void (*)(int status);
    static ExitFunction cExit;
};

// A named trace channel: on while its value in cSwitch is non-zero.
class Debug {
public:
    explicit Debug(const std::string& name);
    Debug(const std::string& name, int value);

    explicit operator bool() const;

    static void cleanup();
    static std::map<std::string, int> cSwitch;

private:
    std::string cName;
};
