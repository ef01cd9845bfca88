/*
 * Finds the program image inside a file whose bytes are already in memory, and holds the
 * run-time's own location record. FindProgramImage tells by the first bytes whether the file is a
 * raw image, an ELF executable or a PE executable. For the executables it searches for the
 * location record, whose two patched fields say where the image lies and how long it is. Each path
 * that finds a range ends in Validated, which fills the ImageSearch and checks the start of the
 * image; a failure leaves the source at kNone and a reason in the same structure. MapFileReadOnly
 * can provide the bytes.
 */
#include "startup/image_location.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "startup/base/image_format.h"

// The unpatched record. `used` keeps it in a run-time that never reads it by name, and the
// initialiser is constant so that the whole record, signature included, lies in the file.
__attribute__((used)) ImageLocation OwnImageLocation = {
    {'W', 'X', 'L', 0}, 0, 0, 0, 1, {0, 0}, kImageLocationSignatureOffset, "KELB Soft 32-compiler"};

// Returns a copy of the record as it stands in the running program. The empty asm hides where the
// pointer comes from, so the compiler has to load the bytes and cannot assume the values of the
// initialiser, such as an image size of 0.
ImageLocation ReadOwnImageLocation() {
    const ImageLocation* record = &OwnImageLocation;
    // The tool changes the record in the file behind the compiler's back.
    asm volatile("" : "+r"(record) : : "memory");
    ImageLocation copy;
    std::memcpy(&copy, record, sizeof copy);
    return copy;
}

namespace {

// Puts the value together byte by byte, low byte first, so the address needs no alignment and the
// byte order of the machine does not matter.
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The bytes 78 56 34 12 give 0x12345678. Each byte is widened to uint32_t first, because shifting
// a promoted int by 24 could reach its sign bit.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of ReadU32: the low byte goes first.
void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// True when [offset, offset + length) lies inside a file of size_bytes; never overflows.
bool InFile(uint64_t offset, uint64_t length, uint64_t size_bytes) {
    // Compares with what is left instead of adding. In a file of 100 bytes, offset 90 accepts a
    // length of 10 and refuses 11. The first test keeps the subtraction from wrapping.
    return offset <= size_bytes && length <= size_bytes - offset;
}

bool Fail(ImageSearch* search, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Always returns false, so that a search can end with `return Fail(...)`. It also resets the
// source, so a failed search cannot look like a find.
bool Fail(ImageSearch* search, const char* format, ...) {
    search->source = ImageSource::kNone;
    va_list args;
    va_start(args, format);
    std::vsnprintf(search->reason, sizeof search->reason, format, args);
    va_end(args);
    return false;
}

// The offset and size fields of a record found at record_offset in the file.
void ReadRecordFields(const uint8_t* file, size_t record_offset, uint32_t* image_offset,
                      uint32_t* image_size) {
    *image_offset = ReadU32(file + record_offset + 4);
    *image_size = ReadU32(file + record_offset + 8);
}

// The caller must already have checked that the range lies inside the file. The dither value set
// here is the running program's own, which stands for a raw image; the searches in executables
// replace it with the one from the record they used.
bool Validated(ImageSearch* search, const uint8_t* file, ImageSource source, uint64_t offset,
               uint32_t size) {
    search->source = source;
    search->offset_bytes = offset;
    search->size_bytes = size;
    search->dither = ReadOwnImageLocation().dither;
    search->reason[0] = 0;
    if (ValidateImage(file + offset, size, search->reason, sizeof search->reason)) return true;
    // Offset and size keep their values after a failure, so callers have to go by the result or
    // the source.
    search->source = ImageSource::kNone;
    return false;
}

constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};

// Handles an ELF file given from outside: takes the record out of its bytes and lets FindOwnImage
// judge it.
bool FindInOwnExecutable(const uint8_t* file, size_t size_bytes, ImageSearch* search) {
    int64_t record = FindImageLocationRecord(file, size_bytes);
    if (record < 0) {
        return Fail(search, "executable is no Wexel program (it holds no image location record)");
    }
    ImageLocation location;
    // The record can start at any address in the mapping, so it is copied out instead of being
    // read through a cast pointer. The search returns only positions with a whole record behind
    // them.
    std::memcpy(&location, file + record, sizeof location);
    return FindOwnImage(location, file, size_bytes, search);
}

// Maps an RVA range to its file offset through the PE section table; only the part of a
// section that the file holds (its raw data) can hold the image.
bool FindInPeExecutable(const uint8_t* file, size_t size_bytes, ImageSearch* search) {
    constexpr size_t kNewHeaderOffsetField = 0x3C;
    constexpr size_t kCoffHeaderSizeBytes = 20;
    constexpr size_t kSectionHeaderSizeBytes = 40;
    if (!InFile(kNewHeaderOffsetField, 4, size_bytes)) {
        return Fail(search, "Windows executable is truncated (no PE header offset)");
    }
    uint64_t pe_header = ReadU32(file + kNewHeaderOffsetField);
    // The signature of 4 bytes and the COFF header of 20 are checked as one range, so the two
    // header fields below can be read without another test.
    if (!InFile(pe_header, 4 + kCoffHeaderSizeBytes, size_bytes) ||
        std::memcmp(file + pe_header, "PE\0\0", 4) != 0) {
        return Fail(search, "Windows executable has no valid PE header");
    }
    const uint8_t* coff = file + pe_header + 4;
    uint32_t section_count = ReadU16(coff + 2);
    uint32_t optional_header_size = ReadU16(coff + 16);
    // The section table follows the optional header, whose size varies. With the PE header at 128
    // and an optional header of 224 bytes, it starts at 128 + 4 + 20 + 224 = 376.
    uint64_t section_table = pe_header + 4 + kCoffHeaderSizeBytes + optional_header_size;
    if (!InFile(section_table, uint64_t(section_count) * kSectionHeaderSizeBytes, size_bytes)) {
        return Fail(search, "Windows executable's section table lies past the end of the file");
    }

    int64_t record = FindImageLocationRecord(file, size_bytes);
    if (record < 0) {
        return Fail(search,
                    "Windows executable is no program of this system "
                    "(it holds no image location record)");
    }
    uint32_t rva;
    uint32_t size;
    // In a PE file the first field is an address relative to the loaded program (RVA), not a file
    // offset as in an ELF file, so it still has to be mapped through the sections.
    ReadRecordFields(file, size_t(record), &rva, &size);
    if (size == 0) {
        return Fail(search,
                    "Windows executable carries no program image (its image location "
                    "record is not patched)");
    }

    for (uint32_t i = 0; i < section_count; ++i) {
        const uint8_t* header = file + section_table + uint64_t(i) * kSectionHeaderSizeBytes;
        uint32_t virtual_address = ReadU32(header + 12);
        uint32_t raw_size = ReadU32(header + 16);
        uint32_t raw_offset = ReadU32(header + 20);
        // The first test keeps the unsigned subtraction from wrapping. For a section at RVA 0x2000
        // with 0x600 bytes of data at file offset 0x800, RVA 0x2100 lies 0x100 bytes in, which is
        // file offset 0x900.
        if (rva < virtual_address || rva - virtual_address >= raw_size) continue;
        uint64_t within = rva - virtual_address;
        // The image must end inside the same section: in that example at most 0x500 bytes are left
        // for it.
        if (size > raw_size - within) {
            return Fail(search,
                        "image at RVA 0x%" PRIX32 " (%" PRIu32
                        " bytes) runs past the end of its section's data",
                        rva, size);
        }
        uint64_t offset = uint64_t(raw_offset) + within;
        // The section header is itself only data from the file and may name a range that the file
        // does not hold.
        if (!InFile(offset, size, size_bytes)) {
            return Fail(search, "image at RVA 0x%" PRIX32 " lies past the end of the file", rva);
        }
        if (!Validated(search, file, ImageSource::kPeExecutable, offset, size)) return false;
        // Replaces the running program's own dither value, which Validated put there, with that of
        // the executable being read.
        search->dither = file[size_t(record) + offsetof(ImageLocation, dither)];
        return true;
    }
    return Fail(search, "image at RVA 0x%" PRIX32 " lies in no section of the executable", rva);
}

}  // namespace

// Returns the offset of the first record whose signature and leading magic both match, or -1.
// memchr jumps from one possible signature start to the next, and the full comparison is made only
// there.
int64_t FindImageLocationRecord(const uint8_t* file, size_t size_bytes) {
    // The pattern comes from the own record, so the run-time holds no second copy of the
    // signature that a search of its own file could find first.
    const char* signature = OwnImageLocation.signature;
    if (size_bytes < kImageLocationSizeBytes) return -1;
    // The last offset at which a whole record still fits. Up to it the comparisons below cannot
    // read past the file.
    size_t last = size_bytes - kImageLocationSizeBytes;
    for (size_t record = 0; record <= last; ++record) {
        // Searches one byte for each record position still possible. In a file exactly one record
        // long, last is 0 and a single byte is looked at.
        const void* hit = std::memchr(file + record + kImageLocationSignatureOffset, signature[0],
                                      last - record + 1);
        if (!hit) return -1;
        // Steps back from the signature to the start of its record. If the comparison then fails,
        // the loop goes on one byte further.
        record = size_t(static_cast<const uint8_t*>(hit) - file) - kImageLocationSignatureOffset;
        if (std::memcmp(file + record + kImageLocationSignatureOffset, signature,
                        kImageLocationSignatureSizeBytes) == 0 &&
            std::memcmp(file + record, "WXL\0", 4) == 0) {
            return int64_t(record);
        }
    }
    return -1;
}

// Writes only the two fields that ReadRecordFields reads and leaves the rest of the record alone.
// There is no range check: record_offset must be that of a whole record in writable memory, as
// FindImageLocationRecord returns it.
void PatchImageLocationRecord(uint8_t* file, size_t record_offset, uint32_t image_offset,
                              uint32_t image_size) {
    WriteU32(file + record_offset + 4, image_offset);
    WriteU32(file + record_offset + 8, image_size);
}

// Looks only at the size and the first four bytes; the sections are checked when the image is
// loaded. The size test must come first, as it makes those four bytes readable. On success the
// reason is left as it was.
bool ValidateImage(const uint8_t* image, uint64_t size_bytes, char* reason, size_t reason_size) {
    if (size_bytes < uint64_t(kImageMinSizeBytes)) {
        std::snprintf(reason, reason_size, "image is %" PRIu64 " bytes, shorter than %d",
                      size_bytes, int(kImageMinSizeBytes));
        return false;
    }
    // Three bytes are the magic and the fourth is the format version, compared separately so that
    // an image of another version gets a message of its own.
    if (std::memcmp(image, kImageMagic, 3) != 0) {
        std::snprintf(reason, reason_size, "image does not start with the \"WXL\" magic");
        return false;
    }
    if (uint8_t(image[3]) != uint8_t(kImageMagic[3])) {
        std::snprintf(reason, reason_size, "image format version %u is not supported (only %u)",
                      unsigned(image[3]), unsigned(uint8_t(kImageMagic[3])));
        return false;
    }
    return true;
}

// The tests run from the most particular case to the general one, so that each gets its own
// message. In a file of 5000 bytes, an image at offset 5000 counts as missing, while one of 300
// bytes at 4800 runs past the end.
bool FindOwnImage(const ImageLocation& record, const uint8_t* file, size_t size_bytes,
                  ImageSearch* search) {
    if (record.image_size_bytes == 0) {
        return Fail(search,
                    "executable carries no program image (its image location record "
                    "is not patched)");
    }
    if (record.image_offset >= size_bytes) {
        // What `strip` does to a packed program: it keeps the run-time and drops the image.
        return Fail(search,
                    "the program image is missing (the executable ends at %zu bytes, the image "
                    "was at %" PRIu32 "): a strip after packing removes it; pack it again",
                    size_bytes, record.image_offset);
    }
    if (!InFile(record.image_offset, record.image_size_bytes, size_bytes)) {
        return Fail(search,
                    "image location (offset %" PRIu32 ", %" PRIu32
                    " bytes) lies past the end of the executable (%zu bytes)",
                    record.image_offset, record.image_size_bytes, size_bytes);
    }
    if (!Validated(search, file, ImageSource::kOwnExecutable, record.image_offset,
                   record.image_size_bytes)) {
        return false;
    }
    search->dither = record.dither;
    return true;
}

// Sorts by the first bytes, with a length test before each comparison, so even a very short file
// ends in a plain refusal. The raw image is matched on three bytes only, which leaves a wrong
// version to ValidateImage.
bool FindProgramImage(const uint8_t* file, size_t size_bytes, ImageSearch* search) {
    if (size_bytes >= 3 && std::memcmp(file, kImageMagic, 3) == 0) {
        // ImageSearch is given a 32-bit size, and the cast in the next line would cut a larger
        // one.
        if (size_bytes > UINT32_MAX) return Fail(search, "image is larger than 4 GiB");
        return Validated(search, file, ImageSource::kRawImage, 0, uint32_t(size_bytes));
    }
    if (size_bytes >= 4 && std::memcmp(file, kElfMagic, 4) == 0) {
        return FindInOwnExecutable(file, size_bytes, search);
    }
    if (size_bytes >= 2 && file[0] == 'M' && file[1] == 'Z') {
        return FindInPeExecutable(file, size_bytes, search);
    }
    return Fail(search, "not a program image (no \"WXL\" magic) and not a program's executable");
}

// On success the mapping belongs to the caller, who has to unmap it. On failure mapped is left
// untouched and reason says why. The descriptor is closed on every path.
bool MapFileReadOnly(const char* path, MappedFile* mapped, char* reason, size_t reason_size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(reason, reason_size, "cannot open: %s", std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        std::snprintf(reason, reason_size, "cannot read: %s", std::strerror(errno));
        close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        std::snprintf(reason, reason_size,
                      S_ISDIR(status.st_mode) ? "is a directory" : "is not a regular file");
        close(fd);
        return false;
    }
    // A mapping of length 0 is refused by mmap with an unclear error, so an empty file is reported
    // here.
    if (status.st_size == 0) {
        std::snprintf(reason, reason_size, "file is empty");
        close(fd);
        return false;
    }
    void* bytes = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved at once, because close may change errno before the message is written.
    int map_error = errno;
    close(fd);  // the mapping keeps the file's contents
    if (bytes == MAP_FAILED) {
        std::snprintf(reason, reason_size, "cannot map: %s", std::strerror(map_error));
        return false;
    }
    mapped->bytes = static_cast<const uint8_t*>(bytes);
    mapped->size_bytes = size_t(status.st_size);
    return true;
}
