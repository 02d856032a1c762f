// Times vintar on executables built from generated sources of 1x, 10x and
// 100x the base number of lines, and objcopy -O ihex on the same image bytes
// (the executable's code sections as one binary) where the host has it.
// Not a test.
//   vintar_bench [base lines, default 1000]
#include "objfile/Coff.h"
#include "tools/common/BenchExecutable.h"

namespace {

// The code bytes of the executable, in address order, as one raw file.
bool writeImage(const std::filesystem::path& dir) {
    std::unique_ptr<Coff> exe = Coff::make((dir / "app.out").string());
    if (!exe) return false;
    std::string bytes;
    std::vector<std::pair<uint32_t, std::string>> sections;
    for (const auto& [name, header] : exe->cScnHdr) {
        Coff::ScnType type = Coff::getScnType(header);
        auto raw = exe->cRawData.find(name);
        if ((type != Coff::code && type != Coff::romdata) || raw == exe->cRawData.end()) continue;
        sections.emplace_back(header.s_paddr, name);
    }
    std::sort(sections.begin(), sections.end());
    for (const auto& [address, name] : sections) {
        const Data& data = exe->cRawData.find(name)->second;
        bytes.append(reinterpret_cast<const char*>(data.bytes()), data.size());
    }
    bench::writeText(dir / "image.bin", bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 1000;
    if (base < 10) {
        std::fprintf(stderr, "usage: vintar_bench [base lines]\n");
        return 2;
    }
    bool gnu = bench::hostHas("objcopy");
    bench::Table table("vintar");
    for (long scale : {1L, 10L, 100L}) {
        long lines = base * scale;
        std::filesystem::path dir = bench::workDirectory("vintar-bench");
        if (!bench::buildExecutable(dir, lines)) {
            std::fprintf(stderr, "could not build the executable of %ld lines\n", lines);
            return 1;
        }
        int repeat = scale < 100 ? 3 : 1;
        bench::Measure ours = bench::run({bench::toolPath("vintar"), "/q", "app.out"}, dir, repeat);
        bench::Measure theirs;
        if (gnu && writeImage(dir))
            theirs = bench::run({"objcopy", "-I", "binary", "-O", "ihex", "image.bin", "image.hex"}, dir, repeat);
        table.row("INHX32 of the image", lines, ours, gnu ? &theirs : nullptr);
        std::filesystem::remove_all(dir);
    }
    return 0;
}
