/*
 * Converts between icon file bytes and icons. Reading first puts the empty icon in the result,
 * then checks the directory, picks one image, confirms that its bytes lie within the input and
 * only then allocates, so each failure return leaves the empty icon in place. File colours become
 * palette indexes through DibIndexMap, and the mask is applied last. Writing fills a fixed layout
 * of directory, header, colours, pixels and mask, with the pixel rows in stored order.
 */
#include "graphics/icon_file.h"

#include <cstring>

#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"

namespace {

constexpr int64_t kDirectoryStartBytes = 6;
constexpr int64_t kDirectoryEntryBytes = 16;
constexpr int32_t kHeaderBytes = 40;
constexpr int32_t kMaskBytes = kIconPixelCount / 8;

struct DirectoryEntry {
    uint8_t width;
    uint8_t height;
    uint8_t colour_count;  // 0: 256 colours
    uint32_t image_bytes;
    uint32_t offset;
};

// Bytes 3 to 7 of the entry are skipped, so its plane and bit counts play no part in the choice of
// image.
DirectoryEntry EntryAt(const uint8_t* p) {
    return {p[0], p[1], p[2], LoadLe32(p + 8), LoadLe32(p + 12)};
}

// The entry of the given side the reader takes: the last one with 256 colours, else the first
// one with 16; -1 when there is none.
int32_t ChooseEntry(const uint8_t* directory, int32_t count, uint8_t side) {
    int32_t chosen = -1;
    for (int32_t i = 0; i < count; ++i) {
        DirectoryEntry e = EntryAt(directory + i * kDirectoryEntryBytes);
        if (e.width != side || e.height != side) continue;
        // With entries of 16, 256, 16 and 256 colours, chosen goes 0, 1, 1, 3: a 16-colour entry
        // counts only while nothing is chosen, a 256-colour one replaces whatever was.
        if (e.colour_count == 0 || (e.colour_count == 16 && chosen < 0)) chosen = i;
    }
    return chosen;
}

// Takes over the caller's reference to the new icon and drops the one the place held, so the place
// must already hold an icon on entry.
void SetResult(Icon** result, Icon* icon) {
    Release(*result);
    *result = icon;
}

}  // namespace

int64_t ReadIconFile(const uint8_t* bytes, int64_t size, Icon** result) {
    // Counted before SetResult releases the old value, since the place may already hold EmptyIcon.
    AddRef(EmptyIcon);
    SetResult(result, EmptyIcon);
    if (!HasBytes(size, 0, kDirectoryStartBytes)) return kFileFormInvalid;
    const int32_t count = LoadLe16(bytes + 4);
    if (LoadLe16(bytes) != 0 || LoadLe16(bytes + 2) != 1 || count < 1 || count > 255) {
        return kFileFormInvalid;
    }
    const uint8_t* directory = bytes + kDirectoryStartBytes;
    if (!HasBytes(size, kDirectoryStartBytes, count * kDirectoryEntryBytes)) {
        return kFileFormInvalid;
    }
    // Every entry counts here, not just the chosen one. The sum is 64-bit because two 32-bit
    // fields could wrap; an image of 2216 bytes at offset 22 gives 2238.
    int64_t end = kDirectoryStartBytes;
    for (int32_t i = 0; i < count; ++i) {
        DirectoryEntry e = EntryAt(directory + i * kDirectoryEntryBytes);
        int64_t image_end = int64_t(e.offset) + e.image_bytes;
        if (image_end > end) end = image_end;
    }
    int32_t side = kIconSizePixels;
    int32_t chosen = ChooseEntry(directory, count, uint8_t(side));
    if (chosen < 0) {
        side = kIconSizePixels / 2;
        chosen = ChooseEntry(directory, count, uint8_t(side));
    }
    if (chosen < 0) return kFileFormInvalid;

    const DirectoryEntry e = EntryAt(directory + chosen * kDirectoryEntryBytes);
    const bool full_colour = e.colour_count == 0;
    const int32_t colour_entries = full_colour ? 256 : 16;
    const int32_t header_bytes = kHeaderBytes + 4 * colour_entries;
    const int32_t p = side * side;
    // Colour data plus one mask bit per pixel: a 32 x 32 image needs 1024 + 128 bytes with 256
    // colours, 512 + 128 with 16.
    const int32_t data_bytes = (full_colour ? p : p / 2) + p / 8;
    if (!HasBytes(size, e.offset, header_bytes + data_bytes)) return kFileFormInvalid;
    const uint8_t* image = bytes + e.offset;

    // The header's own colour count and depth are not trusted: the directory decided them.
    DibHeader header = ReadDibHeader(image);
    header.colours_used = 0;
    header.bits_per_pixel = full_colour ? 8 : 4;
    MapDibColours(header, image + kHeaderBytes, 4 * colour_entries);

    const uint8_t* data = image + header_bytes;
    Icon* icon = NewIcon();
    uint8_t* pixels = icon->pixels;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            int32_t i = y * side + x;
            // With 16 colours two pixels share a byte, the left one in the high half: pixel 4 is
            // the high half of byte 2, pixel 5 the low half.
            uint8_t value =
                full_colour ? data[i] : uint8_t(i & 1 ? data[i / 2] & 15 : data[i / 2] >> 4);
            uint8_t index = DibIndexMap[value];
            if (side == kIconSizePixels) {
                pixels[i] = index;
            } else {
                // Each source pixel fills a 2 x 2 block: x = 3, y = 1 writes pixels 70, 71, 102
                // and 103.
                uint8_t* block = pixels + 2 * y * kIconSizePixels + 2 * x;
                block[0] = block[1] = block[kIconSizePixels] = block[kIconSizePixels + 1] = index;
            }
        }
    }
    if (side == kIconSizePixels) {
        const uint8_t* mask = data + (full_colour ? p : p / 2);
        for (int32_t i = 0; i < kIconPixelCount; ++i) {
            // Runs after the colour pass so that a set mask bit overrides whatever index the
            // colour gave.
            if (mask[i / 8] & (0x80 >> (i % 8))) pixels[i] = kIndexTransparent;
        }
    }
    SetResult(result, icon);
    return end;
}

int64_t ReadIconFileInto(const uint8_t* bytes, int64_t size, void* context) {
    return ReadIconFile(bytes, size, static_cast<Icon**>(context));
}

void WriteIconFile(Icon* icon, uint8_t out[kIconFileBytes]) {
    const uint8_t* pixels = UnpackIcon(icon);
    // Fields not stored below, and palette entry 0, rely on this zero fill; the mask bits are ORed
    // into it.
    std::memset(out, 0, kIconFileBytes);
    StoreLe16(out + 2, 1);  // an icon file
    StoreLe16(out + 4, 1);  // one image
    out[6] = kIconSizePixels;
    out[7] = kIconSizePixels;  // colour count 0: 256 colours; planes and bits 0
    // The image follows the 6-byte start and the single 16-byte entry, hence offset 22 and a
    // length of 2216.
    StoreLe32(out + 14, kIconFileBytes - 22);
    StoreLe32(out + 18, 22);
    uint8_t* header = out + 22;
    StoreLe32(header, kHeaderBytes);
    StoreLe32(header + 4, kIconSizePixels);
    StoreLe32(header + 8, 2 * kIconSizePixels);  // the colour rows, then the mask rows
    StoreLe16(header + 12, 1);
    StoreLe16(header + 14, 8);
    StoreLe32(header + 20, kIconPixelCount);
    // Entry 0 stays black: transparent pixels show through the mask instead.
    uint8_t* colours = header + kHeaderBytes;
    for (int32_t k = 1; k < 256; ++k) StoreLe32(colours + 4 * k, DisplayHeader.colours[k]);
    uint8_t* data = colours + 4 * 256;
    std::memcpy(data, pixels, kIconPixelCount);
    uint8_t* mask = data + kIconPixelCount;
    for (int32_t i = 0; i < kIconPixelCount; ++i) {
        if (pixels[i] == kIndexTransparent) mask[i / 8] |= uint8_t(0x80 >> (i % 8));
    }
    // 22 + 40 + 1024 + 1024 + 128 = 2238; a change to any part of the layout has to keep this sum.
    static_assert(22 + kHeaderBytes + 4 * 256 + kIconPixelCount + kMaskBytes == kIconFileBytes);
}
