// Writes the seed inputs of fuzz_cparse into the folder named by argv[1].
#include <cstdio>
#include <string>

// Returns 1 when the argument count is wrong or a file cannot be opened; seeds written before that
// failure stay on disk. The folder must already exist, since fopen creates files but no
// directories.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    using namespace std::string_literals;
    // A std::string made from a plain literal ends at the first NUL byte. A seed that contains one
    // therefore needs the s suffix, which takes the length from the literal, as the last entry
    // does.
    static const std::string seeds[] = {
        "int x = 1, *p, a[3] = {1, 2, 3};\n",
        "typedef struct s { int a:3, :2; char b; } T;\nT v; enum e { A = 1, B, } w;\n",
        "#line 3 \"a.c\"\nvoid f(void) { if (a) if (b) x; else y; while (i < 10) i++; }\n",
        "int (*fp)(int, ...); rom const char *s = \"ab\\x41\\^A\" \"cd\";\n",
        "void g(void) {\n_asm\nloop:\n movlw x+3\n goto loop\n_endasm\n}\n",
        "long f(long a) { switch (a) { case 1: return a << 2; default: return -a % 3; } }\n",
        "int f(a) int a; { }\n",
        "void h(void) { for (;;) { a = b ? c : d, e; goto out; } out: ; }\n",
        "#pragma code mycode\nchar c = '\\n' + 0x1FUL + 0b101 + 1.5e3f;\n",
        "#pragma config WDT = OFF, OSC = HS\n#pragma config BORV = 3\n#pragma config\n#pragma config WDT = ;\n",
        "#pragma romdata access overlay tbl = 0x100\n#pragma udata overlay overlay u\n#pragma idata\n"
        "#pragma tmpdata t1\n#pragma list\n#pragma nolist\n#pragma unknown 1\n",
        "#pragma interruptlow isr save=PROD,myvar,section(\"data1\") nosave=TBLPTR\n"
        "#pragma interrupt hi isr_tmp nosave=WREG,STATUS save=MATH_DATA,section(\".tmpdata\")\nvoid isr(void) {}\n",
        "#pragma varlocate 1 a, b\n#pragma varlocate \"sec\" c\n#pragma varlocate x\nint a, b, c;\n",
        // A file name with a NUL byte, taken back through __FILE__.
        "#line3\"\0c\"\n#line4__FILE__"s,
    };
    int n = 0;
    for (const std::string& seed : seeds) {
        // The number is the position in the table, from seed0.c on, so a seed inserted in the
        // middle renames those after it.
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".c";
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) return 1;
        // Writing by size() rather than as C text keeps an embedded NUL and the bytes behind it.
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}
