/*
 * Turns the bytes of a program image into an ImageFile and back. ParseImage walks the section
 * table and the payloads together: an entry holds no offset, so a payload starts where the sizes
 * before it add up to, and sections must be handled in index order. WriteImage mirrors that walk
 * and takes the table's sizes from SummariseSection, which therefore has to agree with the bytes
 * written. Header words, slack and trailing bytes are carried along untouched, which is what makes
 * the round trip exact. RecordLength holds the framing rules for sections whose records stay raw.
 */
#include "tools/image_file.h"

#include <cstring>

namespace wexel::tools {

namespace {

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the host
// matters. The caller must have checked that four bytes are there.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Appends the low byte first: 0x01020304 goes out as 04 03 02 01, the order GetU32 reads.
void PutU32(Bytes* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

// Counted picture records (uint32 n, n bytes) inside sprites; -1 when they do not fit.
int64_t CountedLength(const uint8_t* data, uint64_t available, uint64_t header_bytes,
                      uint64_t count_at) {
    // This test has to come first: it covers the read of the count, which lies inside the header,
    // and keeps the subtraction below from wrapping.
    if (available < header_bytes) return -1;
    uint64_t n = GetU32(data + count_at);
    // The count is compared with what is left instead of being added to the header. With 10 bytes
    // available and a header of 4, a count of 6 gives length 10 and a count of 7 gives -1.
    if (n > available - header_bytes) return -1;
    return int64_t(header_bytes + n);
}

}  // namespace

// Gives a fresh image the standard names and flags, so one built from nothing can be written
// without being parsed first. ParseImage starts from this state too and then overwrites the fields
// from the table.
ImageFile::ImageFile() {
    for (int32_t k = 0; k < kSectionCount; ++k) extras[k] = DefaultExtras(k);
}

SectionExtras DefaultExtras(int32_t section) {
    SectionExtras e{};
    // The name field is padded with spaces and has no terminating zero; the copy below leaves the
    // terminator out. A section name must fit the eight characters of the field.
    std::memset(e.name, ' ', sizeof e.name);
    const char* name = kSectionNames[section];
    std::memcpy(e.name, name, std::strlen(name));
    // The flag is 1 for the three sections whose records hold encoded pixels. In a parsed image
    // the stored value replaces this default, even when it differs.
    e.packed_flag =
        (section == kSectionPicture || section == kSectionBackground || section == kSectionSprite)
            ? 1
            : 0;
    return e;
}

// Relies on the numbering of the sections: whatever is numbered from kSectionPicture upward counts
// as raw.
bool IsRawRecordSection(int32_t section) {
    return section == kSectionClass || section == kSectionStruc || section >= kSectionPicture;
}

// Measures one record without decoding it. The result includes the record's own header, so
// ParseImage can step by it and IsWholeMediaRecord can compare it with a whole byte string.
int64_t RecordLength(int32_t section, const uint8_t* data, uint64_t available) {
    switch (section) {
        case kSectionClass:
        case kSectionStruc:
            return available >= 1 ? 1 : -1;
        case kSectionPalette:
            return available >= 4 ? 4 : -1;
        case kSectionPicture:
        case kSectionMusic:
            return CountedLength(data, available, 4, 0);
        // Width and height come before the count here, so the count sits at byte 8 of a 12-byte
        // header.
        case kSectionBackground:
            return CountedLength(data, available, 12, 8);
        // The count is the first word, but it leaves out the whole 12-byte header: a sound with
        // count 0 is 12 bytes long.
        case kSectionSound:
            return CountedLength(data, available, 12, 0);
        case kSectionMap: {
            if (available < 8) return -1;
            int32_t w = int32_t(GetU32(data));
            int32_t h = int32_t(GetU32(data + 4));
            // With one side negative the product is zero or less, and the map is its 8-byte header
            // with no cells. With both negative the product is positive and the record is refused.
            // The product is taken in 64 bits because 32 could overflow.
            if (w < 0 || h < 0) return w * int64_t(h) <= 0 ? 8 : -1;
            uint64_t cells = uint64_t(w) * uint64_t(h);
            // Dividing the space left avoids multiplying an unchecked cell count by 8, which could
            // wrap. A map of 15 x 10 has 150 cells and takes 8 + 1200 = 1208 bytes.
            if (cells > (available - 8) / 8) return -1;
            return int64_t(8 + cells * 8);
        }
        case kSectionSprite: {
            if (available < 32) return -1;
            int32_t a = int32_t(GetU32(data));
            int32_t b = int32_t(GetU32(data + 4));
            // A zero or negative factor means no pictures, and the sprite is then just its 32-byte
            // header.
            uint64_t pictures = (a > 0 && b > 0) ? uint64_t(a) * uint64_t(b) : 0;
            uint64_t at = 32;
            // A damaged header can claim an enormous number of pictures, but a picture takes at
            // least its 4 count bytes, so the loop fails once the available bytes are used up.
            for (uint64_t k = 0; k < pictures; ++k) {
                int64_t len = CountedLength(data + at, available - at, 4, 0);
                if (len < 0) return -1;
                at += uint64_t(len);
            }
            return int64_t(at);
        }
        default:
            return -1;
    }
}

// CLASS and STRUC are kept as one record per byte only for framing; their count is what the
// entry says, so a payload of n bytes with count c is c records and n − c bytes of slack when
// c < n. Their records are not meaningful to anyone.
bool ParseImage(const Bytes& bytes, ImageFile* image, std::string* reason) {
    *image = ImageFile();
    if (bytes.size() < uint64_t(kImageMinSizeBytes)) {
        *reason = "image is " + std::to_string(bytes.size()) + " bytes, shorter than " +
                  std::to_string(kImageMinSizeBytes);
        return false;
    }
    if (std::memcmp(bytes.data(), kImageMagic, 4) != 0) {
        *reason = "not a program image: it does not start with \"WXL\" and version byte 1";
        return false;
    }
    // Past this point bytes.size() is at least the starting value of the payload offset, so the
    // subtraction in the section loop cannot wrap.
    if (bytes.size() < uint64_t(kFirstPayloadOffset)) {
        *reason = "image is " + std::to_string(bytes.size()) +
                  " bytes, too short for its section table of " +
                  std::to_string(kFirstPayloadOffset) + " bytes";
        return false;
    }
    const uint8_t* base = bytes.data();
    // The three header words are kept for writing back but not obeyed: payloads are taken to start
    // at kFirstPayloadOffset and kSectionCount entries are read, whatever the words say.
    image->header_reserved = GetU32(base + 4);
    image->first_payload_offset = GetU32(base + 8);
    image->section_count = GetU32(base + 12);
    uint64_t at = uint64_t(kFirstPayloadOffset);
    for (int32_t k = 0; k < kSectionCount; ++k) {
        const uint8_t* e = base + kImageHeaderSizeBytes + kSectionEntrySizeBytes * k;
        uint64_t size = GetU32(e);
        int32_t count = int32_t(GetU32(e + 4));
        SectionExtras& x = image->extras[k];
        std::memcpy(x.name, e + 8, 8);
        x.packed_flag = GetU32(e + 16);
        for (int r = 0; r < 3; ++r) x.reserved[r] = GetU32(e + 20 + 4 * r);
        std::string where = std::string("section ") + kSectionNames[k];
        // The offset never exceeds the image size, because it grows by a size only after that size
        // has passed this test. The comparison is therefore made against a true remainder.
        if (size > bytes.size() - at) {
            *reason = where + ": payload of " + std::to_string(size) +
                      " bytes runs past the end of the image";
            return false;
        }
        if (count < 0) {
            *reason = where + ": negative record count " + std::to_string(count);
            return false;
        }
        const uint8_t* p = base + at;
        uint64_t used = 0;
        // Checks that n more bytes remain in this section's payload and fills in the reason if
        // not. It has to be called before the bytes are read; used stays at or below size, so the
        // difference cannot wrap.
        auto need = [&](uint64_t n, int32_t record) {
            if (n > size - used) {
                *reason = where + ": record " + std::to_string(record) +
                          " runs past the end of its payload";
                return false;
            }
            return true;
        };
        for (int32_t r = 0; r < count; ++r) {
            switch (k) {
                case kSectionImport: {
                    // The order matters: the first call makes sure the length byte exists before
                    // the second one reads it. A name of 5 characters takes 6 bytes.
                    if (!need(1, r) || !need(1 + uint64_t(p[used]), r)) return false;
                    uint64_t n = p[used];
                    image->imports.emplace_back(reinterpret_cast<const char*>(p + used + 1), n);
                    used += 1 + n;
                    break;
                }
                case kSectionGlobal:
                case kSectionLocal:
                case kSectionProgram: {
                    if (!need(sizeof(ProgItem), r)) return false;
                    ProgItem item;
                    // Copied instead of cast, because an item can start at an address that is not
                    // aligned for ProgItem.
                    std::memcpy(&item, p + used, sizeof item);
                    image->Tree(k).push_back(item);
                    used += sizeof(ProgItem);
                    break;
                }
                case kSectionReal: {
                    if (!need(8, r)) return false;
                    // The value stays an integer all the way, so bit patterns that floating-point
                    // handling might change, such as those of NaNs, are written back as read.
                    uint64_t bits = uint64_t(GetU32(p + used)) | uint64_t(GetU32(p + used + 4))
                                                                     << 32;
                    image->reals.push_back(bits);
                    used += 8;
                    break;
                }
                case kSectionText: {
                    if (!need(4, r)) return false;
                    int32_t n = int32_t(GetU32(p + used));
                    // The sign is tested before the cast, which would turn a negative length into
                    // a huge one. The space check also comes before the string is allocated, so a
                    // damaged length costs no memory. A text of 3 units takes 4 + 6 = 10 bytes.
                    if (n < 0 || !need(4 + 2 * uint64_t(n), r)) {
                        if (n < 0)
                            *reason =
                                where + ": record " + std::to_string(r) + " has a negative length";
                        return false;
                    }
                    std::u16string text(size_t(n), u'\0');
                    for (int32_t c = 0; c < n; ++c)
                        text[size_t(c)] =
                            char16_t(p[used + 4 + 2 * c] | (p[used + 5 + 2 * c] << 8));
                    image->texts.push_back(std::move(text));
                    used += 4 + 2 * uint64_t(n);
                    break;
                }
                case kSectionBool:
                    if (!need(1, r)) return false;
                    // The byte is kept as it is and not reduced to 0 or 1, otherwise the image
                    // written back could differ.
                    image->bools.push_back(p[used]);
                    used += 1;
                    break;
                default: {
                    // The sections without a case of their own are split by RecordLength, and the
                    // bytes are stored with their framing, so that writing them is a plain copy.
                    int64_t len = RecordLength(k, p + used, size - used);
                    if (len < 0) {
                        *reason = where + ": record " + std::to_string(r) +
                                  " runs past the end of its payload";
                        return false;
                    }
                    image->records[k].emplace_back(p + used, p + used + len);
                    used += uint64_t(len);
                    break;
                }
            }
        }
        // Whatever the record count did not cover is kept. A payload of 10 bytes with count 0
        // becomes 10 bytes of slack and no records.
        x.slack.assign(p + used, p + size);
        at += size;
    }
    image->trailing.assign(base + at, base + bytes.size());
    return true;
}

// Works out size and count from the records as they are now, so edits to the vectors show up in
// the next image written. The size formulas must match what WriteImage emits for the same section,
// or later payloads would be looked for in the wrong place.
SectionSummary SummariseSection(const ImageFile& image, int32_t k) {
    uint64_t size = 0;
    int64_t count = 0;
    switch (k) {
        case kSectionImport:
            for (const std::string& n : image.imports) size += 1 + n.size();
            count = int64_t(image.imports.size());
            break;
        case kSectionGlobal:
        case kSectionLocal:
        case kSectionProgram:
            count = int64_t(image.Tree(k).size());
            size = uint64_t(count) * sizeof(ProgItem);
            break;
        case kSectionReal:
            count = int64_t(image.reals.size());
            size = uint64_t(count) * 8;
            break;
        case kSectionText:
            for (const std::u16string& t : image.texts) size += 4 + 2 * t.size();
            count = int64_t(image.texts.size());
            break;
        case kSectionBool:
            count = int64_t(image.bools.size());
            size = uint64_t(count);
            break;
        default:
            for (const Bytes& r : image.records[k]) size += r.size();
            count = int64_t(image.records[k].size());
            break;
    }
    // Slack adds to the size but not to the count: three bools followed by 2 slack bytes give size
    // 5 and count 3.
    return {size + image.extras[k].slack.size(), count};
}

// Writes the complete table first and the payloads after it, in the same section order, since a
// reader finds a payload by adding up the sizes before it.
Bytes WriteImage(const ImageFile& image) {
    Bytes out(kImageMagic, kImageMagic + 4);
    PutU32(&out, image.header_reserved);
    PutU32(&out, image.first_payload_offset);
    PutU32(&out, image.section_count);
    for (int32_t k = 0; k < kSectionCount; ++k) {
        SectionSummary s = SummariseSection(image, k);
        const SectionExtras& x = image.extras[k];
        PutU32(&out, uint32_t(s.size_bytes));
        PutU32(&out, uint32_t(s.record_count));
        out.insert(out.end(), x.name, x.name + 8);
        PutU32(&out, x.packed_flag);
        for (uint32_t r : x.reserved) PutU32(&out, r);
    }
    for (int32_t k = 0; k < kSectionCount; ++k) {
        switch (k) {
            case kSectionImport:
                for (const std::string& n : image.imports) {
                    // The length is a single byte, so an import name must have at most 255
                    // characters. Names that came from ParseImage keep to this.
                    out.push_back(uint8_t(n.size()));
                    out.insert(out.end(), n.begin(), n.end());
                }
                break;
            case kSectionGlobal:
            case kSectionLocal:
            case kSectionProgram:
                for (const ProgItem& item : image.Tree(k)) {
                    const uint8_t* p = reinterpret_cast<const uint8_t*>(&item);
                    // The struct is eight int32 words; write them little-endian explicitly.
                    int32_t words[8];
                    std::memcpy(words, p, sizeof words);
                    for (int32_t w : words) PutU32(&out, uint32_t(w));
                }
                break;
            case kSectionReal:
                for (uint64_t bits : image.reals) {
                    PutU32(&out, uint32_t(bits));
                    PutU32(&out, uint32_t(bits >> 32));
                }
                break;
            case kSectionText:
                for (const std::u16string& t : image.texts) {
                    PutU32(&out, uint32_t(t.size()));
                    for (char16_t c : t) {
                        out.push_back(uint8_t(c));
                        out.push_back(uint8_t(c >> 8));
                    }
                }
                break;
            case kSectionBool:
                out.insert(out.end(), image.bools.begin(), image.bools.end());
                break;
            default:
                for (const Bytes& r : image.records[k]) out.insert(out.end(), r.begin(), r.end());
                break;
        }
        // Slack has to follow directly after its own section's records, because its bytes are
        // included in that section's size.
        const Bytes& slack = image.extras[k].slack;
        out.insert(out.end(), slack.begin(), slack.end());
    }
    // These bytes belong to no table entry; ParseImage recognises them by their place after the
    // last payload.
    out.insert(out.end(), image.trailing.begin(), image.trailing.end());
    return out;
}

}  // namespace wexel::tools
