// Every math-library routine and data name the build's code can refer to is
// named in the README, which tells the user to supply them. Built into the
// tests of both compilers, each checking its own names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "compiler/back/gen18.h"

TEST(RuntimeNames, EveryNameTheCodeCanReferToIsInTheReadme) {
    std::ifstream in(std::string(TOOLCHAIN_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "README.md";
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::vector<std::string> names = runtime_library_names();
    EXPECT_GT(names.size(), 30u);
    for (const std::string& name : names)
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name << " is not in the README";
}
