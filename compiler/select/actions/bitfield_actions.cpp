// Code of bit-fields: where a field lives, reading it (one bit or any
// width), testing a single bit, storing into it, and incrementing or
// decrementing it through a pointer. A field never straddles a byte: every
// store reads the byte, changes the field's bits and writes the byte once,
// so the neighbouring bits keep their values.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "pcodell_access.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-bitfields";

enum class At { Access, Banked, Stack, Fsr0, Tbl };

// The field's shape from a location frame.
struct Field {
    int32_t b;    // first bit
    int32_t w;    // width
    bool signd;
    uint8_t mask() const { return static_cast<uint8_t>((1u << w) - 1); }
    uint8_t inPlace() const { return static_cast<uint8_t>((mask() << b) & 0xFF); }
    uint8_t clear() const { return static_cast<uint8_t>(0xFF ^ inPlace()); }
};

Field fieldOf(const Frame& k, int rule) {
    const Field f{k.bit_offset, k.bit_size, (k.bit_signed & 1) != 0};
    // The frame comes from a member rule; a field outside its byte would
    // shift masks past the byte.
    ruleCheck(f.b >= 0 && f.w >= 1 && f.b + f.w <= 8, "bit-field within one byte", kPart, rule);
    return f;
}

// A byte named by place: a file register with its access bit, or a slot.
struct Byte {
    At at;
    symbol* sym;
    int32_t off;

    int32_t a() const { return at == At::Banked ? 1 : 0; }
    inst* wf(int32_t op, int32_t d) const {
        return at == At::Stack ? i18_opWF_idx(op, off & 0xFF, d) : i18_opWF(op, sym, off, d, a());
    }
    inst* bsf(int32_t bit) const { return at == At::Stack ? i18_BSF_idx(off & 0xFF, bit) : i18_BSF(sym, off, bit); }
    inst* bcf(int32_t bit) const { return at == At::Stack ? i18_BCF_idx(off & 0xFF, bit) : i18_BCF(sym, off, bit); }
    inst* btg(int32_t bit) const { return at == At::Stack ? i18_BTG_idx(off & 0xFF, bit) : i18_BTG(sym, off, bit); }
    inst* movwf() const { return at == At::Stack ? i18_MOVWF_idx(off & 0xFF) : i18_MOVWF(sym, off, a()); }
};

Byte byteOf(At at, const Frame& k) {
    switch (at) {
        case At::Fsr0: return {at, INDF0sym, 0};
        case At::Tbl: return {at, TABLATsym, 0};
        default: return {at, k.sym, k.offset};
    }
}

void banksel(Code& c, const Frame& k) { c << o18Banksel(k.sym, k.offset, c.line(), c.file()); }

// The field's byte into W. `twice`: the banked load of the single-bit rules
// selects the bank once more through the generic W load.
void loadByte(Code& c, At at, const Frame& k, bool twice = false) {
    if (at == At::Banked) {
        banksel(c, k);
        if (twice) banksel(c, k);
    }
    if (at == At::Tbl) c << i18_TBLRD();
    c << byteOf(at, k).wf(MOVF, 0);
}

// The field, right-aligned in W.
void extract(Code& c, const Field& f) {
    c << i18_ANDLW(f.inPlace());
    for (int i = 0; i < f.b; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
}

// A right-aligned signed field value in W becomes its 8-bit value.
void signFill(Code& c, const Field& f) {
    if (f.signd) c << objBTFBCLiteral(WREGsym, 0, 0, f.w - 1, 2, c.line(), c.file()) << i18_IORLW(0xFF ^ f.mask());
}

// PRODL holds the new bits in place: clear the field's bits of T and merge.
void merge(Code& c, const Field& f, const Byte& t) {
    c << i18_MOVLW(f.clear()) << t.wf(ANDWF, 0) << i18_opWF(IORWF, PRODLsym, 0, 0, 0) << t.movwf();
}

void rotatePRODL(Code& c, const Field& f) {
    for (int i = 0; i < f.b; ++i) c << i18_opWF(RLNCF, PRODLsym, 0, 1, 0);
}

void copyBits(Frame& o, const Frame& k) {
    o.bit_offset = k.bit_offset;
    o.bit_size = k.bit_size;
    o.bit_signed = k.bit_signed;
}

// A program-memory field of more than one bit reaches the single-bit
// rules when its structure is addressed directly: only single-bit location
// rules exist for that place, so these rules handle every width there.
bool wide(At at, const Frame& k) { return at == At::Tbl && k.bit_size > 1; }

// ---- Locations, classes and reads ----

void sameFrame(pcodell_t*, int) { own() = kid(0); }

void logicalNot(pcodell_t*, int) {
    own() = kid(0);
    own().bit_signed &= ~1;
}

void memberBits(Frame& o, const pcodell_t* member) {
    o.bit_offset = member->data.expr.member.bit_offset;
    o.bit_size = member->data.expr.member.bit_size;
    o.bit_signed = (o.bit_signed & ~1) | (member->data.expr.member.is_signed ? 1 : 0);
}

void checkOneBit(const pcodell_t* member, int rule, const char* text) {
    ruleCheck(member->data.expr.member.bit_size == 1, text, kPart, rule);
}

// A member of a structure at a known place.
void memberAt(pcodell_t* p, int rule) {
    if (rule == 3943 || rule == 3944) checkOneBit(p, rule, "p->data.expr.member.bit_size == 1");
    if (rule == 3954) checkOneBit(p, rule, "p->data.expr.member.bit_size==1");
    const Frame& k0 = kid(0);
    Frame& o = own();
    o.ilist = k0.ilist;
    if (rule != 3953 && rule != 3954) o.sym = k0.sym;
    o.offset = k0.offset + p->data.expr.member.offset;
    memberBits(o, p);
}

// A member through FSR0 or TBLPTR: the pointer moves on to the field's byte.
void memberThroughPointer(pcodell_t* p, int rule) {
    const pcodell_t* m = LEFT_CHILD(p);
    if (rule <= 3950) checkOneBit(m, rule, "LEFT_CHILD(p)->data.expr.member.bit_size == 1");
    const Frame& k0 = kid(0);
    Frame& o = own();
    memberBits(o, m);
    const uint32_t n = static_cast<uint32_t>(m->data.expr.member.offset);
    Code c(p, k0.ilist);
    switch (rule) {
        case 3947:
        case 3948:
        case 3955:
        case 3956:
            if (n >= 1 && n <= 3) {
                for (uint32_t i = 0; i < n; ++i) c << i18_opWF(MOVF, POSTINC0sym, 0, 1, 0);
            } else if (n >= 4) {
                c << i18_MOVLW(n & 0xFF) << i18_opWF(ADDWF, FSR0Lsym, 0, 1, 0) << i18_MOVLW((n >> 8) & 0xFF)
                  << i18_opWF(ADDWFC, FSR0Hsym, 0, 1, 0);
            }
            break;
        case 3949:
        case 3957: c << o18BumpNearRomPointer(n, p->line, p->file); break;
        default: c << o18BumpFarRomPointer(n, p->line, p->file); break;
    }
    o.ilist = c.head();
}

// A program-memory field's address into TBLPTR.
void romAddress(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    const int32_t bytes = rule == 3939 || rule == 3941 ? 2 : 3;
    Code c(p, k0.ilist);
    c << o18LoadAddressF(bytes, TBLPTRLsym, 0, 0, k0.sym, k0.offset, p->line, p->file);
    copyBits(o, k0);
    o.ilist = c.head();
}

At testPlace(int rule) {
    switch (rule) {
        case 4021: case 4022: case 4029: case 4033: case 4037: return At::Access;
        case 4023: case 4024: case 4030: case 4034: case 4038: return At::Banked;
        case 4025: case 4026: case 4031: case 4035: case 4039: return At::Fsr0;
        default: return At::Tbl;
    }
}

// A single-bit test: Z set when the bit is clear (for a wider program-memory
// field, when the whole field is 0).
void testBit(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const At at = testPlace(rule);
    const Field f = fieldOf(k0, rule);
    Code c(p, k0.ilist);
    loadByte(c, at, k0, at == At::Banked);
    c << i18_ANDLW(wide(at, k0) ? f.inPlace() : 1 << f.b);
    own().ilist = c.head();
}

// A single bit as a value: 0 or 1, or 0 or -1 when signed; the complemented
// classes stand for the bit's complement.
void bitValue(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const At at = testPlace(rule);
    const bool complement = rule >= 4033;
    const Field f = fieldOf(k0, rule);
    Code c(p, k0.ilist);
    loadByte(c, at, k0, at == At::Banked);
    if (wide(at, k0)) {
        extract(c, f);
        if (complement)  // the logical not of the whole field
            c << i18_MOVLW(0) << objBNZLiteral(2, p->line, p->file) << i18_MOVLW(f.signd ? 0xFF : 1);
        else
            signFill(c, f);
        own().ilist = c.head();
        return;
    }
    const uint8_t m = static_cast<uint8_t>(1 << f.b);
    c << i18_ANDLW(m);
    if (complement) c << i18_XORLW(m);
    if (f.b != 0 || f.signd) c << objBZLiteral(2, p->line, p->file) << i18_MOVLW(f.signd ? 0xFF : 0x01);
    own().ilist = c.head();
}

// A field of any width into W, sign-extended when signed.
void fieldValue(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Field f = fieldOf(k0, rule);
    Code c(p, k0.ilist);
    loadByte(c, testPlace(rule), k0);
    extract(c, f);
    signFill(c, f);
    own().ilist = c.head();
}

// ---- Stores ----

// Bit 0 of W into one bit; a volatile byte is written once, with its final
// value.
void storeBitFromW(Code& c, const Byte& d, int32_t b, bool isVolatile) {
    if (isVolatile) {
        c << objBTFBCLiteral(WREGsym, 0, 0, 0, 2, c.line(), c.file()) << d.bsf(b)
          << objBTFBSLiteral(WREGsym, 0, 0, 0, 2, c.line(), c.file()) << d.bcf(b);
    } else {
        c << d.bcf(b) << objBTFBCLiteral(WREGsym, 0, 0, 0, 2, c.line(), c.file()) << d.bsf(b);
    }
}

bool isVolatile(const Frame& k) { return k.sym != nullptr && symbolIsVolatile && symbolIsVolatile(k.sym); }

// The masked source bit (Z clear when set) decides the destination bit:
// set it on one path, clear it on the other; `inverted` swaps them.
void branchStore(Code& c, const Byte& d, int32_t b, bool inverted) {
    c << objBZLiteral(3, c.line(), c.file()) << (inverted ? d.bcf(b) : d.bsf(b))
      << objBranchLiteral(2, c.line(), c.file()) << (inverted ? d.bsf(b) : d.bcf(b));
}

// The value in W, right-aligned, into a field of a program-memory byte
// (TBLPTR loaded); W and PRODL change.
void storeWIntoRomField(Code& c, const Field& f) {
    c << i18_ANDLW(f.mask()) << i18_MOVWF(PRODLsym, 0, 0);
    rotatePRODL(c, f);
    c << i18_TBLRD();
    merge(c, f, byteOf(At::Tbl, Frame{}));
    c << i18_TBLWT();
}

bool sameBit(const Frame& a, const Frame& b) {
    return a.sym == b.sym && a.offset == b.offset && a.bit_offset == b.bit_offset;
}

// 3959-3961: bit 0 of W.
void storeFromW(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    c.add(k0.ilist).add(k1.ilist);
    const At at = rule == 3959 ? At::Access : rule == 3960 ? At::Banked : At::Stack;
    if (at == At::Banked) banksel(c, k0);
    storeBitFromW(c, byteOf(at, k0), k0.bit_offset, at != At::Stack && isVolatile(k0));
    if (at != At::Stack) o.sym = k0.sym;
    o.offset = k0.offset;
    copyBits(o, k0);
    o.ilist = c.head();
}

// The value a constant leaves in a field, as one byte.
int32_t storedByte(const Field& f, int32_t c) {
    int32_t v = c & f.mask();
    if (f.signd && (v >> (f.w - 1) & 1)) v |= 0xFF ^ f.mask();
    return v & 0xFF;
}

// B5: read the byte, replace the field's bits, write it once.
void constantMerge(Code& c, const Field& f, const Byte& d, int32_t value) {
    c << i18_MOVLW(f.clear());
    if (d.at == At::Tbl) c << i18_TBLRD();
    c << d.wf(ANDWF, 0) << i18_IORLW(((value & f.mask()) << f.b) & 0xFF) << d.movwf();
    if (d.at == At::Tbl) c << i18_TBLWT();
}

// 3962-3965: a constant into one bit.
void storeConstantBit(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    c.add(k1.ilist).add(k0.ilist);
    const At at = rule == 3962 ? At::Access : rule == 3963 ? At::Banked : rule == 3964 ? At::Fsr0 : At::Tbl;
    const Field f = fieldOf(k0, rule);
    const bool set = (k1.icnst & 1) != 0;
    if (wide(at, k0)) {
        constantMerge(c, f, byteOf(at, k0), k1.icnst);
        o.icnst = storedByte(f, k1.icnst);
        o.ilist = c.head();
        return;
    }
    const Byte d = byteOf(at, k0);
    if (at == At::Banked) banksel(c, k0);
    if (at == At::Tbl) c << i18_TBLRD();
    c << (set ? d.bsf(f.b) : d.bcf(f.b));
    if (at == At::Tbl) c << i18_TBLWT();
    o.icnst = set ? (f.signd ? -1 : 1) : 0;
    o.ilist = c.head();
}

// 3966-3969: one RAM bit from another; nothing when it is the same bit.
void copyRamToRam(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    c.add(k0.ilist).add(k1.ilist);
    const bool dstBanked = rule == 3968 || rule == 3969;
    const bool srcBanked = rule == 3967 || rule == 3969;
    const Byte d = byteOf(dstBanked ? At::Banked : At::Access, k0);
    const Byte s = byteOf(srcBanked ? At::Banked : At::Access, k1);
    const int32_t b = k0.bit_offset;
    const uint8_t m = static_cast<uint8_t>(1 << k1.bit_offset);
    const bool vol = isVolatile(k0);
    if (rule == 3967) banksel(c, k1);
    if (rule == 3968) banksel(c, k0);
    if (!sameBit(k0, k1)) {
        if (rule == 3969) {
            banksel(c, k1);
            banksel(c, k1);
            c << s.wf(MOVF, 0);
            banksel(c, k0);
            if (!vol) c << d.bcf(b);
            c << i18_ANDLW(m);
            if (vol)
                branchStore(c, d, b, false);
            else
                c << objBZLiteral(2, p->line, p->file) << d.bsf(b);
        } else if (vol) {
            if (rule == 3967) banksel(c, k1);
            c << s.wf(MOVF, 0) << i18_ANDLW(m);
            branchStore(c, d, b, false);
        } else {
            c << d.bcf(b);
            if (rule == 3967) banksel(c, k1);
            c << s.wf(MOVF, 0) << i18_ANDLW(m) << objBZLiteral(2, p->line, p->file) << d.bsf(b);
        }
    }
    o.sym = k1.sym;
    o.offset = k1.offset;
    copyBits(o, k1);
    o.bit_signed = (o.bit_signed & ~1) | (k0.bit_signed & 1);
    o.ilist = c.head();
}

// 3970-3973 and 3982-3985: a RAM bit (or its complement) into a bit through
// FSR0 or TBLPTR, written once.
void copyRamToPointer(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    c.add(k1.ilist).add(k0.ilist);
    const int base = rule >= 3982 ? rule - 12 : rule;
    const bool inverted = rule >= 3982;
    const At at = base <= 3971 ? At::Fsr0 : At::Tbl;
    const bool srcBanked = base == 3971 || base == 3973;
    if (srcBanked) {
        banksel(c, k1);
        banksel(c, k1);
    }
    const uint8_t m = static_cast<uint8_t>(1 << k1.bit_offset);
    c << byteOf(srcBanked ? At::Banked : At::Access, k1).wf(MOVF, 0) << i18_ANDLW(m);
    if (wide(at, k0)) {
        // The whole field takes the bit's value.
        const Field f = fieldOf(k0, rule);
        if (inverted) c << i18_XORLW(m);
        c << objBZLiteral(2, p->line, p->file) << i18_MOVLW((k1.bit_signed & 1) ? 0xFF : 0x01);
        storeWIntoRomField(c, f);
    } else {
        const Byte d = byteOf(at, k0);
        if (at == At::Tbl) c << i18_TBLRD();
        branchStore(c, d, k0.bit_offset, inverted);
        if (at == At::Tbl) c << i18_TBLWT();
    }
    o.sym = k1.sym;
    o.offset = k1.offset;
    copyBits(o, k1);
    if (!inverted) o.bit_signed = (o.bit_signed & ~1) | (k0.bit_signed & 1);
    o.ilist = c.head();
}

// 3974-3977 and 3986-3989: a bit through FSR0 or TBLPTR (or its
// complement) into a RAM bit.
void copyPointerToRam(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    c.add(k0.ilist).add(k1.ilist);
    const int base = rule >= 3986 ? rule - 12 : rule;
    const bool inverted = rule >= 3986;
    const At src = base <= 3975 ? At::Fsr0 : At::Tbl;
    const bool dstBanked = base == 3975 || base == 3977;
    const Byte d = byteOf(dstBanked ? At::Banked : At::Access, k0);
    const int32_t b = k0.bit_offset;
    // The complement of a wider program-memory field is its logical not:
    // the whole field is tested.
    const uint8_t m = inverted && wide(src, k1) ? fieldOf(k1, rule).inPlace() : static_cast<uint8_t>(1 << k1.bit_offset);
    const bool clearFirst = !inverted && !isVolatile(k0);
    if (dstBanked && inverted) banksel(c, k0);
    if (src == At::Tbl) c << i18_TBLRD();
    if (dstBanked && !inverted) banksel(c, k0);
    if (clearFirst) c << d.bcf(b);
    c << byteOf(src, k1).wf(MOVF, 0) << i18_ANDLW(m);
    if (clearFirst)
        c << objBZLiteral(2, p->line, p->file) << d.bsf(b);
    else
        branchStore(c, d, b, inverted);
    copyBits(o, k1);
    o.ilist = c.head();
}

// 3978-3981: the complement of a RAM bit into a RAM bit.
void copyComplementRam(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    c.add(k0.ilist).add(k1.ilist);
    const bool dstBanked = rule == 3980 || rule == 3981;
    const bool srcBanked = rule == 3979 || rule == 3981;
    const Byte d = byteOf(dstBanked ? At::Banked : At::Access, k0);
    const Byte s = byteOf(srcBanked ? At::Banked : At::Access, k1);
    const int32_t b = k0.bit_offset;
    const uint8_t m = static_cast<uint8_t>(1 << k1.bit_offset);
    switch (rule) {
        case 3978:
            if (sameBit(k0, k1)) {
                c << d.btg(b);
                break;
            }
            c << s.wf(MOVF, 0) << i18_ANDLW(m);
            branchStore(c, d, b, true);
            break;
        case 3979:
            banksel(c, k1);
            banksel(c, k1);
            c << s.wf(MOVF, 0) << i18_ANDLW(m);
            branchStore(c, d, b, true);
            break;
        case 3980:
            banksel(c, k0);
            c << s.wf(MOVF, 0) << i18_ANDLW(m);
            branchStore(c, d, b, true);
            break;
        default:
            banksel(c, k1);
            if (sameBit(k0, k1)) {
                c << d.btg(b);
                break;
            }
            banksel(c, k1);
            c << s.wf(MOVF, 0);
            banksel(c, k0);
            c << i18_ANDLW(m);
            branchStore(c, d, b, true);
            break;
    }
    o.sym = k1.sym;
    o.offset = k1.offset;
    copyBits(o, k1);
    o.ilist = c.head();
}

// 3990-3996: a constant into a field of any width.
void storeConstantField(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    const Field f = fieldOf(k0, rule);
    const bool tree = rule >= 3992 && rule <= 3994;  // the constant is the tree's byte
    const int32_t value = tree ? static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8) : kid(1).icnst;
    Code c(p);
    if (tree)
        c.add(k0.ilist);
    else
        c.add(kid(1).ilist).add(k0.ilist);
    switch (rule) {
        case 3990: constantMerge(c, f, byteOf(At::Access, k0), value); break;
        case 3991:
            banksel(c, k0);
            constantMerge(c, f, byteOf(At::Banked, k0), value);
            break;
        case 3993: {
            const Byte d = byteOf(At::Stack, k0);
            c << ((value & 1) ? d.bsf(f.b) : d.bcf(f.b));
            break;
        }
        case 3992:
        case 3994: {
            const Byte d = byteOf(rule == 3992 ? At::Stack : At::Banked, k0);
            if (rule == 3994) banksel(c, k0);
            for (int i = 0; i < f.w; ++i) c << ((value >> i & 1) ? d.bsf(f.b + i) : d.bcf(f.b + i));
            break;
        }
        case 3995: constantMerge(c, f, byteOf(At::Fsr0, k0), value); break;
        default: constantMerge(c, f, byteOf(At::Tbl, k0), value); break;
    }
    if (rule == 3993)
        o.icnst = (value & 1) ? (f.signd ? 0xFF : 0x01) : 0;
    else
        o.icnst = storedByte(f, value);
    o.ilist = c.head();
}

// 3997-4004: W into a field of any width. Where the destination pointer is
// computed after the value, the value waits in a temporary of its own: the
// pointer's code may multiply or call, which overwrites PROD.
void storeFromWField(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& k1 = kid(1);
    const Field f = fieldOf(k0, rule);
    const bool keepsW = rule <= 4000;
    const At at = rule == 3997 || rule == 4001   ? At::Access
                  : rule == 3998 || rule == 4002 ? At::Banked
                  : rule == 3999 || rule == 4003 ? At::Fsr0
                                                 : At::Tbl;
    Code c(p);
    if (at == At::Fsr0 || at == At::Tbl) {
        sAllocTempStorage(&k1, 1);
        c.add(k1.ilist);
        banksel(c, k1);
        c << i18_MOVWF(k1.sym, k1.offset, 0);
        c.add(k0.ilist);
        banksel(c, k1);
        c << i18_opWF(MOVF, k1.sym, k1.offset, 0, 0);
    } else {
        c.add(k0.ilist).add(k1.ilist);
        if (at == At::Banked) banksel(c, k0);
    }
    c << i18_ANDLW(f.mask()) << i18_MOVWF(PRODLsym, 0, 0);
    if (keepsW) c << i18_MOVWF(PRODLsym, 1, 0);
    rotatePRODL(c, f);
    if (at == At::Tbl) c << i18_TBLRD();
    merge(c, f, byteOf(at, k0));
    if (keepsW) c << i18_opWF(MOVF, PRODLsym, 1, 0, 0);
    if (at == At::Tbl) c << i18_TBLWT();
    if (keepsW) signFill(c, f);
    own().ilist = c.head();
}

// ---- Increments and decrements through a pointer ----

void incDecField(pcodell_t* p, int rule);

// 4041-4056: a single bit toggles. A program-memory field wider than one bit
// takes the any-width code.

void incDecBit(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const bool rom = rule >= 4049;
    const int r = rom ? rule - 8 : rule;  // 4041 .. 4048
    if (rom && wide(At::Tbl, k0)) {
        // The same operator with its any-width rule: pre and post forms keep
        // their meaning, and Z follows the value the expression yields.
        static constexpr int kWide[] = {4066, 4063, 4068, 4064, 4066, 4065, 4068, 4067};
        incDecField(p, kWide[r - 4041]);
        return;
    }
    const Field f = fieldOf(k0, rule);
    const Byte t = byteOf(rom ? At::Tbl : At::Fsr0, k0);
    const bool test = r == 4042 || r == 4044 || r == 4046 || r == 4048;
    const bool post = r >= 4045;
    Code c(p, k0.ilist);
    if (rom) c << i18_TBLRD();
    if (!test) {
        c << t.btg(f.b);
    } else if (post) {
        c << t.wf(MOVF, 0) << t.btg(f.b) << i18_ANDLW(1 << f.b);
    } else {
        c << t.btg(f.b) << t.wf(MOVF, 0) << i18_ANDLW(1 << f.b);
    }
    if (rom) c << i18_TBLWT();
    own().ilist = c.head();
}

// 4057-4068: the field's value changes by one and wraps within its width.
void incDecField(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Field f = fieldOf(k0, rule);
    const bool rom = rule >= 4063;
    const int r = rom ? rule - 6 : rule;  // 4057 .. 4062
    const bool inc = r == 4057 || r == 4059 || r == 4060;
    const bool post = r == 4059 || r == 4061;  // value used: the old one
    const bool stopAtWrite = r == 4062;
    const Byte t = byteOf(rom ? At::Tbl : At::Fsr0, k0);
    Code c(p, k0.ilist);
    loadByte(c, rom ? At::Tbl : At::Fsr0, k0);
    extract(c, f);
    signFill(c, f);
    if (post) {
        c << i18_MOVWF(INDF1sym, 0, 0) << i18_opWF(inc ? INCF : DECF, WREGsym, 0, 1, 0) << i18_ANDLW(f.mask());
        if (rom) {
            c << i18_MOVWF(PRODLsym, 0, 0);
            rotatePRODL(c, f);
        } else {
            for (int i = 0; i < f.b; ++i) c << i18_opWF(RLNCF, WREGsym, 0, 1, 0);
            c << i18_MOVWF(PRODLsym, 0, 0);
        }
        merge(c, f, t);
        if (rom) c << i18_TBLWT();
        c << i18_opWF(MOVF, INDF1sym, 0, 0, 0);
    } else {
        c << i18_opWF(inc ? INCF : DECF, WREGsym, 0, 1, 0) << i18_MOVWF(PRODLsym, 0, 0)
          << i18_opWF(MOVF, PRODLsym, 0, 0, 0) << i18_ANDLW(f.mask()) << i18_MOVWF(PRODLsym, 0, 0)
          << i18_MOVWF(PRODLsym, 1, 0);
        rotatePRODL(c, f);
        merge(c, f, t);
        if (rom) c << i18_TBLWT();
        if (!stopAtWrite) {
            c << i18_opWF(MOVF, PRODLsym, 1, 0, 0);
            signFill(c, f);
        }
    }
    own().ilist = c.head();
}

}  // namespace

void registerBitfieldActions() {
    bindRules(2, {{3907, 3938}, {4005, 4006}, {4009, 4010}, {4085, 4088}}, sameFrame);
    for (int rule : {4013, 4015, 4017, 4019}) bindRule(2, rule, sameFrame);
    for (int rule : {4007, 4008, 4011, 4012, 4014, 4016, 4018, 4020}) bindRule(2, rule, logicalNot);
    bindRules(2, {{3939, 3942}}, romAddress);
    bindRules(2, {{3943, 3946}, {3951, 3954}}, memberAt);
    bindRules(2, {{3947, 3950}, {3955, 3958}}, memberThroughPointer);
    bindRules(2, {{3959, 3961}}, storeFromW);
    bindRules(2, {{3962, 3965}}, storeConstantBit);
    bindRules(2, {{3966, 3969}}, copyRamToRam);
    bindRules(2, {{3970, 3973}, {3982, 3985}}, copyRamToPointer);
    bindRules(2, {{3974, 3977}, {3986, 3989}}, copyPointerToRam);
    bindRules(2, {{3978, 3981}}, copyComplementRam);
    bindRules(2, {{3990, 3996}}, storeConstantField);
    bindRules(2, {{3997, 4004}}, storeFromWField);
    bindRules(2, {{4021, 4028}}, testBit);
    bindRules(2, {{4029, 4036}}, bitValue);
    bindRules(2, {{4037, 4040}}, fieldValue);
    bindRules(2, {{4041, 4056}}, incDecBit);
    bindRules(2, {{4057, 4068}}, incDecField);
}

}  // namespace act
}  // namespace sel
