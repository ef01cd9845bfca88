/*
 * Rebuilds an ELF file as its loaded prefix, followed by the section-name bytes and a shorter
 * section header table. The file header and the table bounds are checked first, then the segments
 * give the length of the prefix, then the sections to keep are chosen and renumbered, and only
 * then is output built. Since the prefix stays at offset 0, program headers and the offsets of
 * loaded sections need no change. On failure `reason` is filled and `stripped` is left untouched.
 */
#include "tools/strip_elf.h"

#include <cstring>
#include <vector>

namespace wexel::tools {

namespace {

constexpr size_t kHeaderBytes = 64;
constexpr size_t kSectionHeaderBytes = 64;
constexpr size_t kProgramHeaderBytes = 56;
constexpr uint64_t kAllocFlag = 0x2;      // SHF_ALLOC: occupies memory while running
constexpr uint64_t kInfoLinkFlag = 0x40;  // SHF_INFO_LINK: sh_info names a section
constexpr uint32_t kNoBits = 8;           // SHT_NOBITS: no bytes in the file

// Assembles a little-endian field from the highest byte down, so bytes 34 12 give 0x1234 whatever
// the host's byte order or the field's alignment. `bytes` must not exceed 8.
uint64_t Get(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
}

void Set(uint8_t* p, int bytes, uint64_t v) {
    for (int k = 0; k < bytes; ++k) p[k] = uint8_t(v >> (8 * k));
}

// A raw copy of one section header. Fields without an accessor, such as the name offset and
// address, pass through to the output unchanged.
struct Section {
    uint8_t header[kSectionHeaderBytes];
    uint64_t Flags() const { return Get(header + 8, 8); }
    uint32_t Type() const { return uint32_t(Get(header + 4, 4)); }
    uint64_t Offset() const { return Get(header + 24, 8); }
    uint64_t Size() const { return Get(header + 32, 8); }
    uint32_t Link() const { return uint32_t(Get(header + 40, 4)); }
    uint32_t Info() const { return uint32_t(Get(header + 44, 4)); }
};

// Compares by subtraction because `offset + length` could wrap around for values taken from the
// file. An empty range ending exactly at `size` fits.
bool Fits(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

}  // namespace

bool StripExecutable(const Bytes& elf, Bytes* stripped, std::string* reason) {
    const uint64_t size = elf.size();
    const uint8_t* e = elf.data();
    if (size < kHeaderBytes ||
        std::memcmp(e,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        e[4] != 2 || e[5] != 1) {
        *reason = "not a 64-bit little-endian ELF executable";
        return false;
    }
    // The counts are 16-bit fields, so the products with the entry sizes below cannot overflow.
    const uint64_t phoff = Get(e + 32, 8), shoff = Get(e + 40, 8);
    const uint64_t phnum = Get(e + 56, 2), shnum = Get(e + 60, 2), shstrndx = Get(e + 62, 2);
    if (Get(e + 54, 2) != kProgramHeaderBytes || Get(e + 58, 2) != kSectionHeaderBytes ||
        !Fits(phoff, phnum * kProgramHeaderBytes, size) ||
        !Fits(shoff, shnum * kSectionHeaderBytes, size) || shnum == 0 || shstrndx >= shnum) {
        *reason = "its ELF headers are not as expected";
        return false;
    }
    // Everything the loader maps: the headers and the file extent of every segment.
    uint64_t loaded = std::max<uint64_t>(kHeaderBytes, phoff + phnum * kProgramHeaderBytes);
    for (uint64_t k = 0; k < phnum; ++k) {
        const uint8_t* ph = e + phoff + k * kProgramHeaderBytes;
        uint64_t offset = Get(ph + 8, 8), file_bytes = Get(ph + 32, 8);
        if (!Fits(offset, file_bytes, size)) {
            *reason = "a segment lies past the end of the file";
            return false;
        }
        // The sum cannot wrap, since Fits has just bounded it by the file size. Segments ending at
        // 0x1000 and 0x2F10 give 0x2F10, and any gap between them is kept too.
        loaded = std::max(loaded, offset + file_bytes);
    }
    std::vector<Section> sections(shnum);
    for (uint64_t k = 0; k < shnum; ++k)
        std::memcpy(sections[k].header, e + shoff + k * kSectionHeaderBytes, kSectionHeaderBytes);
    const Section& names = sections[shstrndx];
    if (names.Type() == kNoBits || !Fits(names.Offset(), names.Size(), size)) {
        *reason = "its section names lie past the end of the file";
        return false;
    }
    // Kept: the null section, what occupies memory (all inside the loaded extent), and the
    // section names.
    std::vector<int64_t> new_index(shnum, -1);
    // Old indexes in output order, the inverse of `new_index`: if 0, 1, 2 and 5 are kept,
    // `new_index[5]` is 3.
    std::vector<uint64_t> kept;
    for (uint64_t k = 0; k < shnum; ++k) {
        const Section& s = sections[k];
        bool keep = k == 0 || k == shstrndx || (s.Flags() & kAllocFlag);
        if (!keep) continue;
        if (k != shstrndx && k != 0 && s.Type() != kNoBits &&
            (s.Offset() + s.Size() > loaded || s.Offset() + s.Size() < s.Offset())) {
            *reason = "a section that is loaded lies outside the loaded segments";
            return false;
        }
        new_index[k] = int64_t(kept.size());
        kept.push_back(k);
    }
    Bytes out(elf.begin(), elf.begin() + long(loaded));
    const uint64_t names_offset = out.size();
    out.insert(out.end(), elf.begin() + long(names.Offset()),
               elf.begin() + long(names.Offset() + names.Size()));
    while (out.size() % 8 != 0) out.push_back(0);
    const uint64_t table_offset = out.size();
    for (uint64_t k : kept) {
        Section s = sections[k];
        // Links hold old section numbers, so they are renumbered; one to a dropped or nonexistent
        // section becomes 0, the null section.
        uint32_t link =
            s.Link() < shnum && new_index[s.Link()] >= 0 ? uint32_t(new_index[s.Link()]) : 0;
        Set(s.header + 40, 4, link);
        // Without this flag sh_info may be something other than a section number, such as a symbol
        // index, and must stay as it is.
        if (s.Flags() & kInfoLinkFlag) {
            uint32_t info =
                s.Info() < shnum && new_index[s.Info()] >= 0 ? uint32_t(new_index[s.Info()]) : 0;
            Set(s.header + 44, 4, info);
        }
        // Only the names move. Their bytes are copied whole, so the name offsets in the kept
        // headers still hold.
        if (k == shstrndx) Set(s.header + 24, 8, names_offset);
        out.insert(out.end(), s.header, s.header + kSectionHeaderBytes);
    }
    // Patches the table's offset, entry count and name index in the copied file header, which is
    // present because `loaded` is at least 64.
    Set(out.data() + 40, 8, table_offset);
    Set(out.data() + 60, 2, kept.size());
    Set(out.data() + 62, 2, uint64_t(new_index[shstrndx]));
    *stripped = std::move(out);
    return true;
}

}  // namespace wexel::tools
