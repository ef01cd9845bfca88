// Where the program image lies. The executable-building tool finds the ImageLocation record
// of a run-time by its signature and patches the image offset and size into it; the run-time
// only reads its own record. A program image reaches the run-time in one of three forms:
//   - a raw image file, starting with "WXL" and the format version byte;
//   - one of our own executables: a copy of the run-time with the image appended and the
//     record patched. The image offset is then the FILE offset of the image within the
//     executable, i.e. relative to the start of our executable file, as our loader maps that
//     file at its base;
//   - an executable of the original environment (PE): the image offset is relative to the
//     module's load base (an RVA) and is mapped to a file offset through the section table.
// Every read of outside bytes here is bounds-checked; nothing is trusted.
#pragma once

#include <cstddef>
#include <cstdint>

// The record's layout is fixed by the tools that patch it: 42 bytes, little-endian, unpadded.
struct __attribute__((packed)) ImageLocation {
    char prefix[4];             // "WXL", 0; also the prefix of temporary file names
    uint32_t image_offset;      // patched; see above for what it is relative to
    uint32_t image_size_bytes;  // patched; 0 in a run-time that carries no image
    uint8_t reserved;
    uint8_t dither;  // 1: pictures read from bitmap and video files are dithered
    uint8_t padding[2];
    // A 32-bit field cannot hold an address of our position-independent 64-bit executable,
    // so ours holds the signature's distance from the record's start (20); nothing reads it.
    uint32_t signature_address;
    char signature[22];  // "KELB Soft 32-compiler" and a zero byte
};
static_assert(sizeof(ImageLocation) == 42);

inline constexpr size_t kImageLocationSizeBytes = sizeof(ImageLocation);
inline constexpr size_t kImageLocationSignatureOffset = 20;
inline constexpr size_t kImageLocationSignatureSizeBytes = 22;

// The run-time's own record, in initialised writable data so that the tool finds it in the
// file and patches it in place.
extern ImageLocation OwnImageLocation;

// A copy of the own record as the file holds it; read so that the compiler cannot assume the
// unpatched initial values.
ImageLocation ReadOwnImageLocation();

// Offset of the ImageLocation record in an executable's bytes, or -1.
int64_t FindImageLocationRecord(const uint8_t* file, size_t size_bytes);

// Writes image offset and size into the record found at record_offset.
void PatchImageLocationRecord(uint8_t* file, size_t record_offset, uint32_t image_offset,
                              uint32_t image_size);

enum class ImageSource : int32_t {
    kNone,           // the bytes hold no program image; see the reason
    kRawImage,       // the bytes are the image itself
    kOwnExecutable,  // our own executable with an appended image
    kPeExecutable,   // an executable of the original environment
};

inline constexpr size_t kImageReasonSizeBytes = 160;

// Where a file's program image lies; offset and size are only meaningful when found.
struct ImageSearch {
    ImageSource source;
    uint64_t offset_bytes;  // file offset of the image's first byte
    uint32_t size_bytes;
    // The dithering switch of the record the image came with; a raw image file has none and
    // takes the run-time's own.
    uint8_t dither;
    char reason[kImageReasonSizeBytes];  // why not found or not valid: one line, no newline
};

// Finds the program image in a file's bytes in any of the three forms and validates it. False
// with a reason when the bytes hold no image or the image is invalid.
bool FindProgramImage(const uint8_t* file, size_t size_bytes, ImageSearch* search);

// The image in our own executable, whose bytes are `file`, located by the given record.
bool FindOwnImage(const ImageLocation& record, const uint8_t* file, size_t size_bytes,
                  ImageSearch* search);

// The validation every image passes before loading: at least 500 bytes, starting with "WXL"
// and the version byte 1.
bool ValidateImage(const uint8_t* image, uint64_t size_bytes, char* reason, size_t reason_size);

// A whole file mapped read-only; it stays mapped until the process ends.
struct MappedFile {
    const uint8_t* bytes;
    size_t size_bytes;
};

// Maps a regular, non-empty file read-only. False with a one-line reason otherwise.
bool MapFileReadOnly(const char* path, MappedFile* mapped, char* reason, size_t reason_size);
