#include "compiler/back/coffutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "platform/outfile.h"
#include "platform/timestamp.h"

namespace ccoff {

uint32_t coff_slot::u32(int at) const {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t coff_slot::u16(int at) const { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
void coff_slot::set_u32(int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void coff_slot::set_u16(int at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

coff_image* coff_create() { return new coff_image(); }

void coff_free(coff_image* image) { delete image; }

namespace {

bool has_raw_data(const scnhdr& h) { return h.s_size != 0 && !(h.s_flags & (0x80 | 0x10000)); }

uint32_t string_table_length(const coff_image* image) {
    if (image->strings.size() < 4) return 0;
    coff_slot s;
    std::memcpy(s.b, image->strings.data(), 4);
    return s.u32(0);
}

class Bytes {
public:
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void raw(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    std::vector<uint8_t> out;
};

void put(Bytes& o, const filehdr& h) {
    o.u16(h.f_magic);
    o.u16(h.f_nscns);
    o.u32(h.f_timdat);
    o.u32(h.f_symptr);
    o.u32(h.f_nsyms);
    o.u16(h.f_opthdr);
    o.u16(h.f_flags);
}

void put(Bytes& o, const opthdr& h) {
    o.u16(h.magic);
    o.u32(h.vstamp);
    o.u32(h.proc_type);
    o.u32(h.rom_width_bits);
    o.u32(h.ram_width_bits);
}

void put(Bytes& o, const scnhdr& h) {
    o.raw(h.s_name, 8);
    o.u32(h.s_paddr);
    o.u32(h.s_vaddr);
    o.u32(h.s_size);
    o.u32(h.s_scnptr);
    o.u32(h.s_relptr);
    o.u32(h.s_lnnoptr);
    o.u16(h.s_nreloc);
    o.u16(h.s_nlnno);
    o.u32(h.s_flags);
}

void put(Bytes& o, const coff_reloc& r) {
    o.u32(r.r_vaddr);
    o.u32(r.r_symndx);
    o.u16(static_cast<uint16_t>(r.r_offset));
    o.u16(r.r_type);
}

void put(Bytes& o, const coff_lineno& l) {
    o.u32(l.l_srcndx);
    o.u16(l.l_lnno);
    o.u32(l.l_paddr);
    o.u16(l.l_flags);
    o.u32(l.l_fcnndx);
}

// The file is made of this many blocks, in the order of the offsets
// coff_preWrite assigned.
constexpr int kBlocks = 8;

// What block `k` holds, for the message when it cannot be written.
const char* block_name(int k) {
    static const char* const names[kBlocks] = {
        "COFF file header",        "COFF optional file header", "COFF section header", "COFF raw data",
        "COFF relocation entries", "COFF line numbers",         "COFF symbol table",   "COFF string table"};
    return names[k];
}

// Hands the bytes of block `k` to `sink` in pieces of a bounded size: the
// relocations, line numbers and symbols of a large unit are tens of
// megabytes, and making a block's bytes whole before writing them held
// them twice at the end of a compile. False as soon as `sink` is.
template <class Sink>
bool put_block(const coff_image* image, int k, Sink&& sink) {
    constexpr size_t kPiece = size_t{1} << 16;
    Bytes b;
    auto flush = [&](bool last) {
        if (b.out.empty() || (!last && b.out.size() < kPiece)) return true;
        bool ok = sink(b.out.data(), b.out.size());
        b.out.clear();
        return ok;
    };
    switch (k) {
    case 0: put(b, image->file); break;
    case 1: put(b, image->opt); break;
    case 2:
        for (const coff_section& s : image->sections) put(b, s.header);
        break;
    case 3:
        for (const coff_section& s : image->sections) {
            if (s.header.s_scnptr == 0 || s.header.s_size == 0) continue;
            if (!flush(true)) return false;
            if (!sink(s.data.data(), size_t{s.header.s_size})) return false;
        }
        break;
    case 4:
        for (const coff_section& s : image->sections)
            for (const coff_reloc& r : s.relocations) {
                put(b, r);
                if (!flush(false)) return false;
            }
        break;
    case 5:
        for (const coff_section& s : image->sections)
            for (const coff_lineno& l : s.lines) {
                put(b, l);
                if (!flush(false)) return false;
            }
        break;
    case 6:
        for (const coff_slot& s : image->symbols) {
            b.raw(s.b, SYMESZ);
            if (!flush(false)) return false;
        }
        break;
    default: b.raw(image->strings.data(), string_table_length(image)); break;
    }
    return flush(true);
}

}  // namespace

void coff_preWrite(coff_image* image) {
    filehdr& f = image->file;
    uint32_t offset = FILHSZ + OPTHSZ + SCNHSZ * static_cast<uint32_t>(image->sections.size());
    for (coff_section& s : image->sections) {
        s.header.s_scnptr = has_raw_data(s.header) ? offset : 0;
        if (has_raw_data(s.header)) offset += s.header.s_size;
    }
    for (coff_section& s : image->sections) {
        s.header.s_relptr = s.header.s_nreloc ? offset : 0;
        offset += RELSZ * s.header.s_nreloc;
    }
    for (coff_section& s : image->sections) {
        s.header.s_lnnoptr = s.header.s_nlnno ? offset : 0;
        offset += LINESZ * s.header.s_nlnno;
    }
    f.f_symptr = f.f_nsyms ? offset : 0;
    f.f_timdat = static_cast<uint32_t>(platform::fileTimestamp());
    f.f_opthdr = OPTHSZ;
    coff_fixupAuxFcns(image);
    f.f_magic = COFF_MAGIC_VALUE;
}

namespace {

// The place of the first line record of each function index among the
// records a section's header counts, ordered by function index. Made once
// per section: looking each function's first record up by a walk from the
// section's start took time in the square of a section's functions. The
// symbols ask in the order of their indices, so a cursor that only moves on
// finds each, where a node-based map missed the cache for every function.
struct FirstLines {
    std::vector<std::pair<uint32_t, uint32_t>> first;  // function index, place
    size_t cursor = 0;

    explicit FirstLines(const coff_section& s) {
        const size_t count = std::min(s.lines.size(), size_t{s.header.s_nlnno});
        for (size_t k = 0; k < count; ++k)
            if (k == 0 || s.lines[k].l_fcnndx != s.lines[k - 1].l_fcnndx)
                first.emplace_back(s.lines[k].l_fcnndx, static_cast<uint32_t>(k));
        // A function whose records come back later keeps its earlier place.
        std::stable_sort(first.begin(), first.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        first.erase(std::unique(first.begin(), first.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    first.end());
    }
    // Indices asked for never decrease.
    const uint32_t* find(uint32_t index) {
        while (cursor < first.size() && first[cursor].first < index) ++cursor;
        return cursor < first.size() && first[cursor].first == index ? &first[cursor].second : nullptr;
    }
};

}  // namespace

void coff_fixupAuxFcns(coff_image* image) {
    if (image->sections.empty()) return;
    auto& syms = image->symbols;
    std::vector<std::optional<FirstLines>> first(image->sections.size());
    for (size_t i = 0; i < syms.size(); i += 1 + syms[i].n_numaux()) {
        if (coff_has_aux(syms[i]) != 5 || i + 1 >= syms.size()) continue;
        int scn = syms[i].n_scnum();
        if (scn < 1 || scn > static_cast<int>(image->sections.size())) continue;
        const coff_section& s = image->sections[static_cast<size_t>(scn - 1)];
        auto& lines = first[static_cast<size_t>(scn - 1)];
        if (!lines) lines.emplace(s);
        if (const uint32_t* at = lines->find(static_cast<uint32_t>(i)))
            syms[i + 1].set_u32(8, s.header.s_lnnoptr + LINESZ * *at);
    }
}

std::vector<uint8_t> coff_image_bytes(const coff_image* image) {
    std::vector<uint8_t> all;
    for (int k = 0; k < kBlocks; ++k)
        put_block(image, k, [&](const uint8_t* p, size_t n) {
            all.insert(all.end(), p, p + n);
            return true;
        });
    return all;
}

int coff_write(coff_image* image) {
    if (!image) return 0;
    // Written under a temporary name and renamed when complete, so a failed
    // write never leaves a truncated object file that looks like a result;
    // a name that exists and is not a regular file (a device, a directory)
    // is refused rather than replaced.
    platform::OutputFile out;
    std::FILE* f = out.open(image->path) ? out.stream() : nullptr;
    if (!f) {
        std::printf("File '%s' could not be created: %s.\n", image->path.c_str(), out.error().c_str());
        return 0;
    }
    for (int k = 0; k < kBlocks; ++k) {
        const bool written =
            put_block(image, k, [&](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; });
        if (!written) {
            int err = errno;
            std::printf("File '%s' could not write %s: %s.\n", image->path.c_str(), block_name(k),
                        std::strerror(err != 0 ? err : EIO));
            return 0;
        }
    }
    // Most write failures (a full disk) show only when the file is completed.
    if (!out.commit()) {
        std::printf("File '%s' could not be written: %s.\n", image->path.c_str(), out.error().c_str());
        return 0;
    }
    return 1;
}

void set_scn_flags(scnhdr* h, int32_t kind, int absolute, int shared, int overlay, int access) {
    uint32_t f = 0;
    switch (kind) {
    case CSCN_CODE: f = 0x20; break;
    case CSCN_IDATA: f = 0x40; break;
    case CSCN_UDATA: case CSCN_TMPDATA: f = 0x80; break;
    case CSCN_ROMDATA: f = 0x100; break;
    case CSCN_ACTREC: f = 0x10000; break;
    default: break;
    }
    if (absolute) f |= 0x1000;
    if (shared) f |= 0x2000;
    if (overlay) f |= 0x4000;
    if (access) f |= 0x8000;
    h->s_flags = f;
}

int getScnType(const scnhdr* h) {
    if (h->s_flags & 0x20) return 1;
    if (h->s_flags & 0x40) return 2;
    if (h->s_flags & 0x80) return 3;
    if (h->s_flags & 0x100) return 4;
    if (h->s_flags & 0x10000) return 5;
    return 0;
}
int isScnActRec(const scnhdr* h) { return (h->s_flags & 0x10000) != 0; }
int isScnAbs(const scnhdr* h) { return (h->s_flags & 0x1000) != 0; }
int isScnShared(const scnhdr* h) { return (h->s_flags & 0x2000) != 0; }
int isScnOverlay(const scnhdr* h) { return (h->s_flags & 0x4000) != 0; }

int coff_is_array(const coff_slot& s) {
    uint32_t t = s.n_type();
    for (int shift = 5; shift <= 29; shift += 3)
        if (((t >> shift) & 7) == 3) return 1;
    return 0;
}
int coff_is_function(const coff_slot& s) { return ((s.n_type() >> 5) & 7) == 2; }
int coff_is_sue_var(const coff_slot& s) {
    uint32_t base = s.n_type() & 0x1F;
    return base == 8 || base == 9 || base == 10;
}
int coff_is_tag(const coff_slot& s) { return s.n_sclass() == 10 || s.n_sclass() == 12 || s.n_sclass() == 15; }
int coff_isScn(const coff_slot& s) { return s.n_sclass() == 109; }
int coff_isRelocatable(const coff_slot& s) {
    int c = s.n_sclass();
    return s.n_scnum() > 0 && (c == 2 || c == 3 || c == 6 || c == 100 || c == 101);
}
int coff_hasRelocation(const filehdr& h) { return !(h.f_flags & 0x1); }
int coff_isExecutable(const filehdr& h) { return (h.f_flags & 0x2) != 0; }
int coff_hasLineNumbers(const filehdr& h) { return !(h.f_flags & 0x4); }
int coff_hasLocalSymbols(const filehdr& h) { return !(h.f_flags & 0x80); }

int coff_has_aux(const coff_slot& s) {
    if (s.n_numaux() == 0) return 0;
    auto named = [&](const char* n) { return std::memcmp(s.b, n, 4) == 0; };
    if (s.n_sclass() == 103) return 1;
    if (s.n_sclass() == 102) return 4;
    if (s.n_sclass() == 18) return 11;
    if (coff_is_array(s)) return 6;
    if (coff_is_function(s)) return 5;
    if (named(".bf\0")) return 8;
    if (named(".ef\0")) return 7;
    if (named(".bb\0")) return 8;
    if (named(".eb\0")) return 7;
    if (coff_is_tag(s)) return 3;
    if (coff_is_sue_var(s)) return 9;
    if (coff_isScn(s)) return 2;
    return 0;
}

std::string hexPrint(uint32_t value, int width) {
    if (width < 1 || width > 4) return "<NaN>";
    uint32_t mask = width == 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*x", 2 * width, value & mask);
    return buf;
}

}  // namespace ccoff
