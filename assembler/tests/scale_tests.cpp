// Outputs of a larger generated source, compared byte for byte with those
// the assembler wrote before its symbol table and macro locals were made to
// scale: every listing, debug, hex, cross-reference and object file must
// stay as it was.
#include "assembly_fixture.h"

#include "../bench/asm_source.h"

namespace placing_test {
namespace {

// FNV-1a, 64 bits: enough to tell two outputs apart.
std::string digest(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The scratch directory's name differs from run to run; it is replaced by a
// text of the same length so that the files keep their layout.
std::string withoutDirectory(std::string text, const std::string& dir) {
    std::string upper = dir;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& form : {dir, upper}) {
        for (size_t at = 0; (at = text.find(form, at)) != std::string::npos; at += form.size())
            text.replace(at, form.size(), std::string(form.size(), '#'));
    }
    return text;
}

struct ScaleCase {
    bool macros;
    std::vector<std::string> options;
    // File extension and digest of each output.
    std::vector<std::pair<std::string, std::string>> outputs;
};

// Assembles the source with the case's options and compares the digest of
// each output named.
class PinnedOutputs : public Assembly {
protected:
    void expectOutputs(const std::string& source, const ScaleCase& c) {
        write("t.asm", source);
        std::vector<std::string> args = c.options;
        args.push_back("t.asm");
        assemble(args);
        for (const auto& [extension, expected] : c.outputs) {
            std::string name = "t." + extension;
            ASSERT_TRUE(exists(name)) << name;
            EXPECT_EQ(digest(withoutDirectory(read(name), dir_.string())), expected) << name;
            fs::remove(dir_ / name);
        }
    }
};

TEST_F(PinnedOutputs, LargeSourcesGiveTheSameOutputs) {
    const ScaleCase cases[] = {
        {true,
         {"/x"},
         {{"LST", "8dbe7b941395c916"},
          {"COD", "62540484d1dab232"},
          {"HEX", "f38285a394efd011"},
          {"ERR", "14650fb0739d0383"},
          {"XRF", "f1fe8949185bb976"}}},
        {false,
         {"/x"},
         {{"LST", "0cba7f17fb24fff2"},
          {"COD", "6a2c591d3f446c8c"},
          {"HEX", "6e78c1797837d19b"},
          {"ERR", "14650fb0739d0383"},
          {"XRF", "d2d25bed48be4aa3"}}},
        {true, {"/o"}, {{"LST", "031c1117d99afff8"}, {"O", "d5cac51c36f8cd30"}, {"ERR", "14650fb0739d0383"}}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::string(c.macros ? "macros " : "plain ") + c.options[0]);
        expectOutputs(asmsource::generate(3000, c.macros, c.options[0] == "/o"), c);
    }
}

// Every substitution form the line preparation takes a short cut around
// (defines with and without arguments, bound parameters in code, operands
// and comments, #v( ), a comment right after other characters, listing
// lines without any of these), with the errors and warnings they bring,
// pinned as the outputs were before the short cuts.
TEST_F(PinnedOutputs, SubstitutionFormsGiveTheSameOutputs) {
    const std::string source =
        "; substitution forms, conditionals and loops\n"
        "        processor Q8X\n"
        "\tradix\tdec\n"
        "#define LIMIT 3\n"
        "#define twice(x) x+x\n"
        "#define NAME cnt\n"
        "cnt     equ 0x20\n"
        "base    set 5\n"
        "setv    macro v, w\n"
        "        local here, there\n"
        "here    movlw v\n"
        "        addwf w, 1, 0\n"
        "there   bra here\n"
        "val#v(v) = v + 1\n"
        "        ifdef v\n"
        "        nop\n"
        "        endif\n"
        "        endm\n"
        "nest    macro a\n"
        "        setv a, NAME\n"
        "        movlw twice(a) ; comment with a in it\n"
        "        movlw \"a;b\" ; quoted a\n"
        "x,;y    nop\n"
        "        endm\n"
        "        setv LIMIT, cnt\n"
        "        nest 4\n"
        "        nest twice(2)\n"
        "        movlw LIMIT;no space\n"
        "        movlw  twice ( 7 ) ;   spaced\n"
        "label#v(LIMIT+1) nop\n"
        "n = 0\n"
        "        while n < 3\n"
        "        movlw n\n"
        "n ++\n"
        "        endw\n"
        "        if val4 == 4\n"
        "        movlw HIGH 0x1234\n"
        "        else\n"
        "        movlw LOW 0x1234\n"
        "        endif\n"
        "        ifndef later\n"
        "        movlw 1\n"
        "        endif\n"
        "later   movlw  .12\n"
        "        movlw  0x0F\n"
        "        movlw  12h\n"
        "        movlw  b'0101'\n"
        "        movlw  'A'\n"
        "        movlw  ( 3 + 4 ) * 2\n"
        "        movlw  -1\n"
        "        movlw  undefinedname\n"
        "        movlw  setv\n"
        "        movlw  LIMIT + setv\n"
        "        movlw  0x1g\n"
        "        movlw  12o\n"
        "        movlw  $\n"
        "        addwf  cnt , 0 , 1\n"
        "        bcf    cnt, 3, 0\n"
        "        goto   later\n"
        "        call   far\n"
        "far     retlw  high far\n"
        "MixedCase  NOP\n"
        "#undefine NAME\n"
        "        movlw NAME\n"
        "        db 1, 2, \"abc\"\n"
        "        dw 0x1234\n"
        "        end\n";
    const ScaleCase cases[] = {
        {true,
         {"/x"},
         {{"LST", "66fe8ad8eff5ed9d"},
          {"COD", "4a57ac1f3884fc4b"},
          {"ERR", "cad94df89fe240d4"},
          {"XRF", "088a32258abe1006"}}},
        {true, {"/c-"}, {{"LST", "bad0ae45783e9bd5"}, {"COD", "09a25b68075a5d4b"}, {"ERR", "346b8dae4ce236b4"}}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.options[0]);
        expectOutputs(source, c);
    }
}

// Expanded lines whose listed text is the code's substitution and lines
// where it is not (a parameter's text shorter than its name, a comment, a
// quoted ';' as an argument, nested calls).
TEST_F(PinnedOutputs, ListedExpansionLinesGiveTheSameOutputs) {
    const std::string source =
        "        processor Q8X\n"
        "cnt     equ 0x20\n"
        "longm   macro value, target\n"
        "        movlw value\n"
        "        addwf target, 1, 0\n"
        "        movlw value   ; comment\n"
        "        endm\n"
        "shortm  macro v\n"
        "        movlw v\n"
        "        movlw   v  +  1\n"
        "v       set 2\n"
        "        endm\n"
        "nestm   macro w\n"
        "        shortm w\n"
        "        longm w, cnt\n"
        "        endm\n"
        "        longm 1, cnt\n"
        "        longm 0x1234567, cnt\n"
        "        shortm 12345678\n"
        "        shortm \"a;b\"\n"
        "        shortm ';'\n"
        "        shortm LOW 0x1234\n"
        "        nestm 7\n"
        "        nestm cnt+value\n"
        "        end\n";
    expectOutputs(source, {true,
                           {"/x"},
                           {{"LST", "18e313cc18052f38"},
                            {"COD", "ef7d11d4d37e661c"},
                            {"ERR", "6d3c77d40c4d08d3"},
                            {"XRF", "0664ea4f179c4f19"}}});
}

// A macro called again with the same arguments takes the lines prepared
// and split at the earlier call, unless what they read changed: a label of
// the body that became a macro's name, a #define, a nested call, a call of
// the macro from its own body (which leaves its arguments unbound),
// arguments of another count, a call whose lines reported something.
TEST_F(PinnedOutputs, RepeatedCallsGiveTheSameOutputs) {
    const std::string source =
        "        processor Q8X\n"
        "cnt     equ 0x20\n"
        "body    macro a, b\n"
        "        movlw a\n"
        "later\n"
        "        addlw b\n"
        "        addlw a\n"
        "        endm\n"
        "twice   macro a\n"
        "        movlw a\n"
        "        body a, a\n"
        "        addlw a\n"
        "        endm\n"
        "        body 1, 2\n"
        "        body 1, 2\n"
        "later   macro\n"
        "        addlw 9\n"
        "        endm\n"
        "        body 1, 2\n"
        "        body 1, 2\n"
        "#define TWO 3\n"
        "        body 1, 2\n"
        "        body 1, TWO\n"
        "#undefine TWO\n"
        "        body 1, 2\n"
        "        twice 4\n"
        "        twice 4\n"
        "        body 1, 2\n"
        "        body 1\n"
        "        body 1\n"
        "        body 1, 2, 3\n"
        "        body 1, 2\n"
        "        body 'a', \"b;c\"\n"
        "        body 'a', \"b;c\"\n"
        "flag    set 0\n"
        "again   macro n\n"
        "        if flag\n"
        "flag    set 0\n"
        "        again n\n"
        "        endif\n"
        "        addlw n\n"
        "        endm\n"
        "        again 5\n"
        "flag    set 1\n"
        "        again 5\n"
        "        again 5\n"
        "        end\n";
    const ScaleCase cases[] = {
        {true,
         {"/x"},
         {{"LST", "5cc2e13275aebbbf"},
          {"COD", "05d63543450d19c3"},
          {"ERR", "9a98dfa9b205a2af"},
          {"XRF", "5ed466f98960d59f"}}},
        {true, {"/c-"}, {{"LST", "636418ce01a3fc8d"}, {"ERR", "beafb013bac1e16f"}}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.options[0]);
        expectOutputs(source, c);
    }
}

}  // namespace
}  // namespace placing_test
