/*
 * Both calls forward to Error::report and differ in the severity they pass.
 */
#include "tools/common/Report.h"

#include "objfile/Error.h"

namespace tools {

void reportError(const std::string& where, const std::string& message, bool fatal) {
    Error::report(Error::error, where, message, fatal);
}

// Passes no fatal flag, so Error::report's own default applies.
void reportWarning(const std::string& where, const std::string& message) {
    Error::report(Error::warning, where, message);
}

}  // namespace tools
