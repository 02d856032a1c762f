// Output files of the converters lie beside their input: the input's path
// with the extension of its last component removed.
#pragma once

#include <string>

namespace tools {

// "dir/app.o" -> "dir/app", "./app" -> "./app", "build.v2/app" ->
// "build.v2/app", "app.out.o" -> "app.out". Only the last component's
// extension is removed, and a leading '.' of that component (a hidden file)
// does not start an extension.
std::string outputBase(const std::string& inputName);

}  // namespace tools
