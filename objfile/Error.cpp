/*
 * Counts errors and warnings for the whole process, prints them and ends the program with a
 * summary. The stream forms of report pass their text to the string form, and both a fatal report
 * and guard end in terminate. Debug switches live in one static map keyed by name, so objects of
 * the same name share one value.
 */
#include "objfile/Error.h"

#include <cstdlib>
#include <iostream>

#include "platform/guard.h"

bool Error::cVerbose = false;
bool Error::cQuiet = false;
int Error::cErrors = 0;
int Error::cWarnings = 0;
Error::ExitFunction Error::cExit = &std::exit;

std::map<std::string, int> Debug::cSwitch;

void Error::report(int type, const std::string& /*where*/, const std::string& message, bool fatal) {
    if (type == warning) {
        ++cWarnings;
        // Outside verbose mode the warning is only counted, and terminate leaves that count out of
        // its summary too.
        if (!cQuiet && cVerbose) {
            std::cout << "Warning - " << message << "\n";
        }
    } else if (type == error) {
        ++cErrors;
        if (!cQuiet) {
            std::cout << "Error - " << message << "\n";
        }
    }
    if (!cQuiet) {
        std::cout.flush();
    }
    if (fatal) {
        terminate(1);
    }
}

void Error::report(int type, const std::string& where, std::ostringstream& message, bool fatal) {
    std::string text = message.str();
    // Emptied before reporting, since a fatal report does not come back here.
    message.str(std::string());
    message.clear();
    report(type, where, text, fatal);
}

void Error::report(int type, const std::string& where, std::stringstream& message, bool fatal) {
    std::string text = message.str();
    message.str(std::string());
    message.clear();
    report(type, where, text, fatal);
}

void Error::warnAlways(const std::string& /*where*/, const std::string& message) {
    ++cWarnings;
    if (!cQuiet) {
        std::cout << "Warning - " << message << "\n";
        std::cout.flush();
    }
}

int Error::guard(const std::function<int()>& work, const std::function<std::string()>& subject) {
    return platform::guarded(work, [&](const std::string& reason) {
        report(error, "main()", subject() + ": " + reason + ".");
        terminate(1);
    });
}

void Error::terminate(int status) {
    if (!cQuiet) {
        std::cout.flush();
        std::cout << "Errors    : " << cErrors << "\n";
        if (cVerbose) {
            std::cout << "Warnings  : " << cWarnings << "\n";
        }
        std::cout << "\n";
        std::cout.flush();
    }
    cExit(status);
    // A replacement exit function must not return; make sure the process ends.
    std::exit(status);
}

Debug::Debug(const std::string& name) : cName(name) {
    // Keeps a value already set under this name; the two-argument constructor overwrites it.
    cSwitch.try_emplace(name, 0);
}

Debug::Debug(const std::string& name, int value) : cName(name) {
    cSwitch[name] = value;
}

Debug::operator bool() const {
    // A name that cleanup removed is inserted again as 0, so it reads as off.
    return cSwitch[cName] != 0;
}

void Debug::cleanup() {
    cSwitch.clear();
}
