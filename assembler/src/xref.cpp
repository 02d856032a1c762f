// The cross-reference file: every symbol in name order with its type letter
// and, per source file, the lines that define or use it.
#include <cstdio>

#include "lister.h"
#include "state.h"
#include "symtab.h"
#include "toolbox.h"

namespace harlune {
namespace {

// Writes the cross-reference listing as pages with fixed columns. WriteCrossReference opens the
// output, forces the first heading, hands each symbol to the writer in turn, then adds the legend
// and finishes the file. The writer keeps two running positions between calls: the lines used on
// the page, which decide when a heading is due, and the column, which decides when a symbol's
// references wrap. It only borrows the stream, so the OutputFile must outlive it.
class XrefWriter {
public:
    explicit XrefWriter(std::FILE* out) : out_(out), width_(std::max(ListWidth, 80)) {}

    // Zero starts a page at once; a positive count starts one only when fewer lines than that
    // remain. With LinesPerPage at 60, a need of 1 still fits after 59 lines but breaks after 60.
    // A LinesPerPage of 0 keeps the listing on one page.
    void heading(int needed) {
        if (needed > 0 && (LinesPerPage == 0 || LinesPerPage - lines_ >= needed)) return;
        ++page_;
        if (page_ >= 2) put("\f");
        std::string line = HeadingLine(page_);
        // The cross-reference heading names the file upper-cased.
        std::string name = MainSourceName;
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        name = name.substr(0, 32);
        std::string plain = PadLeft(name, 32), upper = PadLeft(UpperCase(name), 32);
        // Finding the padded name and replacing it at equal width keeps the rest of the heading in
        // its columns. Without a match the heading stays as HeadingLine gave it.
        size_t at = line.find(plain);
        if (at != std::string::npos) line.replace(at, plain.size(), upper);
        put(line + "\n\n");
        put(std::string(26, ' ') + "Harlune Cross Reference File\n\n");
        put("LABEL" + std::string(27, ' ') + " TYPE FILE NAME                  SOURCE FILE REFERENCES\n");
        put("-----" + std::string(27, ' ') + " ---- ---------                  ----------------------\n\n");
        // The heading has just used 2 + 2 + 1 + 2 lines, counting its blank ones.
        lines_ = 7;
    }

    void endLine() {
        put("\n");
        ++lines_;
        heading(1);
    }

    void symbol(const SymbolEntry& entry) {
        put(PadRight(entry.name, 33) + " " + typeLetter(entry.kind) + "   ");
        // 33 + 1 + 1 + 3 characters are out, so 39 means that no file name has been written for
        // this symbol yet.
        column_ = 39;
        for (int index = 0; index <= IncludeCounter; ++index) {
            bool named = false;
            for (const XrefEntry& ref : entry.references) {
                if (ref.fileIndex != index) continue;
                if (!named) {
                    if (column_ > 39) {
                        endLine();
                        put(std::string(38, ' '));
                    }
                    std::string name = SourceFileName(index);
                    size_t slash = name.find_last_of('/');
                    if (slash != std::string::npos) name = name.substr(slash + 1);
                    put(PadRight(UpperCase(name), 33));
                    column_ = 71;
                    named = true;
                }
                // A reference takes six columns. At the minimum width of 80 the limit is 74, so 71
                // passes and 77 wraps, giving one reference a line; a width of 132 holds ten.
                if (column_ > width_ - 6) {
                    endLine();
                    put(std::string(71, ' '));
                    column_ = 71;
                }
                put(PadLeft(std::to_string(ref.line) + ref.mark, 6));
                column_ += 6;
            }
        }
        endLine();
    }

    void legend() {
        // The legend prints 12 lines, so asking for 14 beforehand keeps it together.
        heading(14);
        put("\n\nLABEL TYPES\n-----------\n");
        for (const char* line : {"A  Address ", "C  Constant", "E  External", "M  Macro   ", "S  Segment ",
                                 "U  Unknown ", "V  Variable", "X  Other   "}) {
            put(std::string(line) + "\n");
        }
    }

private:
    static char typeLetter(int kind) {
        switch (kind) {
        case KindAddress: return 'A';
        case KindConstant: return 'C';
        case KindDefineWithParams: case KindMacro: case KindDefine: return 'M';
        case KindLocal: return 'L';
        case KindUndefined: return 'U';
        case KindVariable: return 'V';
        case KindExternal: return 'E';
        case KindGlobal: return 'G';
        case KindSection: return 'S';
        default: return 'X';
        }
    }

    void put(const std::string& text) { std::fputs(text.c_str(), out_); }

    std::FILE* out_;
    int width_;
    int page_ = 0;
    int lines_ = 0;
    int column_ = 1;
};

}  // namespace

void WriteCrossReference() {
    const std::string& name = XrefName();
    if (name.empty()) return;
    platform::OutputFile file;
    if (!file.open(name)) {
        ReportError(5, "cross reference file \"" + name + "\"");
        CannotOpenBox(name, "cross reference file");
        ShowError("\"" + name + "\": " + file.error() + ".");
        return;
    }
    XrefWriter writer(file.stream());
    writer.heading(0);
    ForEachSymbol([&](const SymbolEntry& entry) { writer.symbol(entry); });
    writer.legend();
    FinishOutput(file, "cross reference file");
}

}  // namespace harlune
