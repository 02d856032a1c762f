// Writes the seed sources of the preprocessor's fuzz target into the folder
// given as the argument: small ones for each feature, and long ones (deep
// nesting, long tokens, many parameters and arguments, files large enough
// to be mapped) that mutation alone would take hours to grow to.
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string s;
    s.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

std::string numbered(const std::string& before, const std::string& after, int count, const char* between) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? between : "") + before + std::to_string(i) + after;
    return s;
}

// `length` macros, each naming the next.
std::string chain(int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += "#define C" + std::to_string(i) + " C" + std::to_string(i + 1) + "\n";
    return s;
}

std::vector<std::string> longSeeds() {
    return {
        // Nesting: #if groups, parentheses in #if, calls in arguments.
        repeated("#if 1\n", 300) + "int inner;\n" + repeated("#endif\n", 300) + "#if " + repeated("(", 256) + "1" +
            repeated(")", 256) + "\nint deep;\n#endif\n#if " + repeated("-(", 130) + "1" + repeated(")", 130) +
            "\n#endif\n#define F(x) (x)\nint y = " + repeated("F(", 500) + "1" + repeated(")", 500) + ";\n",
        // Many parameters and arguments.
        "#define F(" + numbered("p", "", 1000, ", ") + ") " + numbered("p", "", 1000, " + ") + "\nint x = F(" +
            numbered("", "", 1000, ", ") + ");\n#define V(a, ...) a __VA_ARGS__\nint v = V(" +
            numbered("", "", 3000, ",") + ");\n",
        // Long tokens: a name and a number within the scanner's limit, a
        // constant too large for #if, a literal past that limit.
        "int " + repeated("n", 4000) + " = " + repeated("9", 4000) + ";\n#if " + repeated("7", 100) +
            "\n#endif\nchar *s = \"" + repeated("s", 16400) + "\";\n",
        // A file large enough to be mapped: a long comment between
        // declarations, a header and a chain of macros.
        "#include \"h.h\"\n" + numbered("int d", ";\n", 200, "") + "/*" + repeated("c", 66000) + "*/\n" +
            chain(200) + "int c = C0;\n",
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* const seeds[] = {
        "#include \"h.h\"\n#define F(a, b) a ## b\nint x = F(0, b101) + HM(1);\n",
        "#define S(x) #x\nchar *s = S(\"\\e\\^c\" '\\E');\n/* c\n */ int y = 08;\n",
        "#if defined(__Q8X) && true\nint a;\n#elif 1 / 0\n#else\n#endif\n#pragma config WDT = OFF\n#pragma\n",
        "#define G(a) { a }\nint z[] = G((1,\n2)) ;\nint w = __LINE__;\\\n_Pragma(\"code\")\n#line 20 \"x.c\"\n",
        "void f(void) {\n_asm\n movlw 0B1010\n_endasm\n}\r\n#ifdefX\n#endif",
        "#define f(a) f(x * (a))\n#define g f\n#define h g(~\n#define t(a) a\nint a = h 5) + t(t(g)(0) + t)(1);\nint b = h\n 6) /* open",
        // A lone carriage return once let a directive reach the engine unprepared.
        "\r#pragma",
    };
    int n = 0;
    for (const char* seed : seeds) std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".c") << seed;
    for (const std::string& seed : longSeeds())
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".c", std::ios::binary) << seed;
    return 0;
}
