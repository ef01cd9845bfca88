// The program image's on-disk layout: header, section table and the 32-byte program item.
// Shared by the loader and by the tools that write and read images. All integers are
// little-endian and nothing is padded; these structures are read from and written to the
// image with memcpy, never by casting a pointer into it.
#pragma once

#include <cstdint>

inline constexpr char kImageMagic[4] = {'W', 'X', 'L', 1};
inline constexpr int32_t kImageMinSizeBytes = 500;
inline constexpr int32_t kSectionCount = 16;
inline constexpr int32_t kImageHeaderSizeBytes = 16;
inline constexpr int32_t kSectionEntrySizeBytes = 32;
inline constexpr int32_t kFirstPayloadOffset =
    kImageHeaderSizeBytes + kSectionEntrySizeBytes * kSectionCount;  // 528

// Sections by position; the run-time never looks at their names.
enum Section : int32_t {
    kSectionImport = 0,
    kSectionClass = 1,
    kSectionGlobal = 2,
    kSectionLocal = 3,
    kSectionProgram = 4,
    kSectionStruc = 5,
    kSectionReal = 6,
    kSectionText = 7,
    kSectionBool = 8,
    kSectionPicture = 9,
    kSectionMap = 10,
    kSectionBackground = 11,
    kSectionSprite = 12,
    kSectionSound = 13,
    kSectionMusic = 14,
    kSectionPalette = 15,
};

inline constexpr const char* kSectionNames[kSectionCount] = {
    "IMPORT", "CLASS",   "GLOBAL", "LOCAL",    "PROGRAM", "STRUC", "REAL",  "TEXT",
    "BOOL",   "PICTURE", "MAP",    "BACKGRND", "SPRITE",  "SOUND", "MUSIC", "PALETTE"};

struct ImageHeader {
    char magic[4];
    uint32_t reserved;
    uint32_t first_payload_offset;
    uint32_t section_count;
};
static_assert(sizeof(ImageHeader) == 16);

struct SectionEntry {
    uint32_t size_bytes;
    int32_t record_count;
    char name[8];          // space padded, no terminator
    uint32_t packed_flag;  // 1 for PICTURE, BACKGRND and SPRITE
    uint32_t reserved[3];
};
static_assert(sizeof(SectionEntry) == 32);

// Item flags (only the low byte is used).
inline constexpr int32_t kItemHasChildren = 0x01;
inline constexpr int32_t kItemSiblingFollows = 0x02;
inline constexpr int32_t kItemExcluded = 0x90;

// Reference blocks of a program item.
inline constexpr int32_t kRefBuiltIn = 0;
inline constexpr int32_t kRefGlobal = 2;
inline constexpr int32_t kRefLocal = 3;

struct ProgItem {
    int32_t flags;
    int32_t ref_block;
    int32_t ref_index;
    int32_t data_block;
    int32_t data_index;
    int32_t icon;
    int32_t name;
    int32_t function_id;
};
static_assert(sizeof(ProgItem) == 32);

// Slot items carry their slot number as FunctionId; the tables write them with 20000 added.
inline constexpr int32_t kSlotBase = 20000;
