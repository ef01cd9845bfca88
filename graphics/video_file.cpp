// The first frame of an uncompressed video file: the header list gives the size, the frame
// list is searched for the first uncompressed frame, skipping compressed frames and sound.
#include <cstring>

#include "graphics/dib_pixels.h"
#include "graphics/file_bytes.h"
#include "graphics/picture_file.h"

namespace {

constexpr int64_t kMainHeaderEndBytes = 72;  // through the height field at offset 68
constexpr int64_t kChunkHeaderBytes = 8;
constexpr int64_t kListHeaderBytes = 12;
constexpr int32_t kMinVideoSidePixels = 5;

bool IdIs(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// A chunk the search passes over: a compressed frame, a palette change or sound of some
// stream ("0?dc", "0?pc", "0?wb"; the stream digit is not looked at), or padding.
bool SkippedChunk(const uint8_t* id) {
    if (IdIs(id, "JUNK")) return true;
    return id[0] == '0' && (std::memcmp(id + 2, "dc", 2) == 0 ||
                            std::memcmp(id + 2, "pc", 2) == 0 || std::memcmp(id + 2, "wb", 2) == 0);
}

// An uncompressed frame ("0?db").
bool FrameChunk(const uint8_t* id) {
    return id[0] == '0' && std::memcmp(id + 2, "db", 2) == 0;
}

}  // namespace

int64_t ReadVideoFrame(const uint8_t* bytes, int64_t size, Picture** result, bool dither) {
    AddRef(EmptyPicture);
    Release(*result);
    *result = EmptyPicture;
    if (!HasBytes(size, 0, kMainHeaderEndBytes)) return kFileFormInvalid;
    if (!IdIs(bytes, "RIFF") || !IdIs(bytes + 8, "AVI ") || !IdIs(bytes + 12, "LIST") ||
        !IdIs(bytes + 20, "hdrl") || !IdIs(bytes + 24, "avih")) {
        return kFileFormInvalid;
    }
    const int32_t header_list_bytes = int32_t(LoadLe32(bytes + 16));
    const int32_t width = int32_t(LoadLe32(bytes + 64));
    const int32_t height = int32_t(LoadLe32(bytes + 68));
    // A side of 32768 is refused: a picture's sides are int16.
    if (width < kMinVideoSidePixels || width > kMaxPictureSidePixels ||
        height < kMinVideoSidePixels || height > kMaxPictureSidePixels || header_list_bytes <= 40) {
        return kFileFormInvalid;
    }

    // After the header list: padding, then the frame list's header, or that header at once.
    const int64_t after_headers = 20 + int64_t(header_list_bytes);
    if (!HasBytes(size, after_headers, kListHeaderBytes)) return kFileFormInvalid;
    int64_t chunk = after_headers + kListHeaderBytes;
    const int32_t junk_bytes = int32_t(LoadLe32(bytes + after_headers + 4));
    if (IdIs(bytes + after_headers, "JUNK") && junk_bytes > 0) {
        chunk = after_headers + kListHeaderBytes + kChunkHeaderBytes + junk_bytes;
    }

    int32_t chunk_bytes = 0;
    while (true) {
        if (!HasBytes(size, chunk, kChunkHeaderBytes)) return kFileFormInvalid;
        const uint8_t* id = bytes + chunk;
        chunk_bytes = int32_t(LoadLe32(id + 4));
        if (chunk_bytes < 0) return kFileFormInvalid;
        if (FrameChunk(id)) break;
        if (!SkippedChunk(id)) return kFileFormInvalid;
        chunk += kChunkHeaderBytes + chunk_bytes;
    }

    // The frame: rows of 16-bit pixels padded to 4 bytes; a shorter chunk reads as zero bytes
    // after its end, but bytes the file does not have are a failed read.
    const int64_t stride = DibStrideBytes(width, 16);
    const int64_t wanted = stride * height;
    const int64_t taken = chunk_bytes < wanted ? chunk_bytes : wanted;
    const int64_t frame = chunk + kChunkHeaderBytes;
    if (!HasBytes(size, frame, taken)) return kFileFormInvalid;
    NewPicture(result, width, height);
    const DibRows rows = {bytes + frame, taken, stride, 16, nullptr, 0, 0};
    ConvertDibRows(rows, dither, result);
    return frame + chunk_bytes;
}
