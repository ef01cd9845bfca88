// A program image held as plain data: every section decoded into its records, plus the few
// container fields that the run-time ignores, so that an image read here and written back is
// byte for byte the image that was read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "startup/base/image_format.h"
#include "tools/file_io.h"

namespace wexel::tools {

inline constexpr int kTreeSectionCount = 3;  // GLOBAL, LOCAL, PROGRAM
inline constexpr int32_t kTreeSections[kTreeSectionCount] = {kSectionGlobal, kSectionLocal,
                                                             kSectionProgram};

// The container fields of one section entry that carry no meaning for the run-time.
struct SectionExtras {
    char name[8];
    uint32_t packed_flag;
    uint32_t reserved[3];
    Bytes slack;  // payload bytes after the last counted record
};

struct ImageFile {
    // Header words besides the magic.
    uint32_t header_reserved = 0;
    uint32_t first_payload_offset = kFirstPayloadOffset;
    uint32_t section_count = kSectionCount;
    SectionExtras extras[kSectionCount];

    std::vector<std::string> imports;  // IMPORT: 8-bit names
    std::vector<ProgItem> items[kTreeSectionCount];
    std::vector<uint64_t> reals;        // REAL: the bits of each double
    std::vector<std::u16string> texts;  // TEXT
    Bytes bools;                        // BOOL
    // CLASS, STRUC, PALETTE and the media sections: one byte string per record, framed as
    // the section's records are (see RecordLength).
    std::vector<Bytes> records[kSectionCount];
    Bytes trailing;  // bytes after the last payload

    ImageFile();
    std::vector<ProgItem>& Tree(int32_t section) { return items[section - kSectionGlobal]; }
    const std::vector<ProgItem>& Tree(int32_t section) const {
        return items[section - kSectionGlobal];
    }
};

// The standard container fields of a section: its name, packed flag, zero reserved words.
SectionExtras DefaultExtras(int32_t section);

// Whether the section's records are kept as raw byte strings in `records`.
bool IsRawRecordSection(int32_t section);

// Length of the record that starts at `data` in a raw-record section (CLASS and STRUC have
// no records of their own: each byte is one; PALETTE entries are 4 bytes), or -1 when the
// record does not fit in `available` bytes.
int64_t RecordLength(int32_t section, const uint8_t* data, uint64_t available);

// Parses image bytes. False with a one-line reason when the bytes cannot be an image or a
// record runs past its payload or the payload past the image.
bool ParseImage(const Bytes& bytes, ImageFile* image, std::string* reason);

Bytes WriteImage(const ImageFile& image);

// The size and record count each section has when written.
struct SectionSummary {
    uint64_t size_bytes;
    int64_t record_count;
};
SectionSummary SummariseSection(const ImageFile& image, int32_t section);

}  // namespace wexel::tools
