// Generates a large link (many objects of many sections each), links it in
// process and reports the time the link took. Not a test: run it by hand.
//   kavrin_bench [objects] [sections per object]
//   kavrin_bench units [objects]
// The second form links objects of a compiled unit's weight (symbols with
// their auxiliary entries, a line record per instruction word, calls and
// address relocations; default 10,000 of them) after a main object.
// Both write a map. With KAVRIN_BENCH_KEEP set, the inputs and outputs are
// left in place.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "LanguageToolShared/mgproc.h"
#include "linker/Linker.h"
#include "linker/bench/compiled_unit.h"
#include "objfile/Coff.h"
#include "objfile/Error.h"

namespace {

uint16_t q8xProcType() {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p)
        if (getInstSet(p) == INSTSET_Q8X) return getDvsProcType(p);
    return 0;
}

void setName(char* field, Coff& coff, const std::string& name, bool section, scnhdr* hdr,
             syment* sym) {
    if (name.size() <= 8) {
        std::memcpy(field, name.data(), name.size());
        return;
    }
    uint32_t offset = 4;
    if (!coff.cStringTbl.empty()) {
        auto last = std::prev(coff.cStringTbl.end());
        offset = last->first + static_cast<uint32_t>(last->second.size()) + 1;
    }
    coff.cStringTbl[offset] = name;
    if (section) hdr->set_s_offset(offset);
    else sym->set_n_offset(offset);
}

// One object: code sections of varied sizes with a function symbol each, a
// few data sections, and references to the next object's first function.
void writeObject(const std::string& path, int index, int objects, int sections,
                 uint16_t procType) {
    Coff coff = bench::emptyObject(path, procType);
    for (int s = 0; s < sections; ++s) {
        bool data = s % 10 == 9;
        std::string name = (data ? "data_" : "code_") + std::to_string(index) + "_" +
                           std::to_string(s);
        uint32_t size = data ? 1 + (index + s) % 3 : 2 * (1 + (index * 7 + s * 13) % 24);
        scnhdr hdr;
        setName(hdr.s_name, coff, name, true, &hdr, nullptr);
        hdr.s_size = size;
        hdr.s_flags = data ? STYP_BSS : STYP_TEXT;
        int number = s + 1;
        coff.cScnNum[number] = name;
        coff.cScnHdr[name] = hdr;
        coff.cRawData[name] = Data(size);
        syment sym;
        std::string symName = "f_" + std::to_string(index) + "_" + std::to_string(s);
        setName(sym._n_name, coff, symName, false, nullptr, &sym);
        sym.n_scnum = static_cast<int16_t>(number);
        sym.n_sclass = C_EXT;
        coff.cSymbolTbl.push_back(sym);
        coff.cSymbolKind.push_back(AUX_NONE);
    }
    syment ref;
    std::string target = "f_" + std::to_string((index + 1) % objects) + "_0";
    setName(ref._n_name, coff, target, false, nullptr, &ref);
    ref.n_sclass = C_EXT;
    coff.cSymbolTbl.push_back(ref);
    coff.cSymbolKind.push_back(AUX_NONE);
    coff.preWrite();
    if (!coff.write()) std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const bool units = argc > 1 && std::strcmp(argv[1], "units") == 0;
    int objects = units ? (argc > 2 ? std::atoi(argv[2]) : 10000) : argc > 1 ? std::atoi(argv[1]) : 200;
    int sections = units ? 0 : argc > 2 ? std::atoi(argv[2]) : 50;
    if (objects < 1 || (!units && sections < 1)) {
        std::fprintf(stderr, "usage: kavrin_bench [objects] [sections per object]\n"
                             "       kavrin_bench units [objects]\n");
        return 2;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrin-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    uint16_t procType = q8xProcType();
    linker::Linker link;
    std::string msg;
    link.AddCodePage(linker::Memory("page", 0, 0x1FFFFF, linker::rom, false, true, "0xFFFF"), msg);
    for (int b = 0; b < 15; ++b)
        link.AddDataBank(linker::Memory("gpr" + std::to_string(b), 0x100 * b, 0x100 * b + 0xFF,
                                        linker::ram, false, false, ""),
                         msg);
    std::vector<std::string> names;
    if (units) names.push_back("main.o");
    for (int i = 0; i < objects; ++i) names.push_back("obj" + std::to_string(i) + ".o");
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string path = (dir / names[k]).string();
        if (!units) {
            writeObject(path, static_cast<int>(k), objects, sections, procType);
        } else {
            Coff coff = k == 0 ? bench::compiledMain(path, procType)
                               : bench::compiledUnit(static_cast<long>(k) - 1, objects, path, procType);
            if (!coff.write()) return 2;
        }
        link.AddObjectFile(path, msg);
    }
    link.AddOutputFile((dir / "bench.out").string(), msg);
    link.AddMapFile((dir / "bench.map").string(), msg);

    auto start = std::chrono::steady_clock::now();
    bool ok = link.run(msg);
    auto stop = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(stop - start).count();
    const std::string what = units ? "compiled units" : "objects of " + std::to_string(sections) + " sections";
    std::printf("linked %d %s: %s in %.1f ms\n", objects, what.c_str(), ok ? "ok" : ("failed: " + msg).c_str(), ms);
    // KAVRIN_BENCH_KEEP=1 leaves the inputs and outputs, with a command file
    // that links the same inputs the same way, e.g. to compare two builds.
    if (std::getenv("KAVRIN_BENCH_KEEP")) {
        std::string script = "CODEPAGE NAME=page START=0x0 END=0x1FFFFF FILL=0xFFFF\n";
        for (int b = 0; b < 15; ++b)
            script += "DATABANK NAME=gpr" + std::to_string(b) + " START=" + std::to_string(0x100 * b) +
                      " END=" + std::to_string(0x100 * b + 0xFF) + "\n";
        for (const std::string& name : names) script += "FILES " + name + "\n";
        std::FILE* file = std::fopen((dir / "a.lkr").c_str(), "w");
        if (file == nullptr || std::fputs(script.c_str(), file) < 0 || std::fclose(file) != 0) return 2;
        std::fprintf(stderr, "inputs kept in %s\n", dir.string().c_str());
    } else {
        std::filesystem::remove_all(dir);
    }
    return ok ? 0 : 1;
}
