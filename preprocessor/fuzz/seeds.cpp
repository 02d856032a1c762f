// Writes the seed sources of the preprocessor's fuzz target into the folder
// given as the argument.
#include <fstream>
#include <string>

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
    return 0;
}
