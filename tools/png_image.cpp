/*
 * Converts between PNG files and palette images through libpng's simplified interface. Reading
 * expands the file to RGBA and maps each pixel to an index; writing hands libpng the indexes
 * together with a colour map made from the palette. Both directions prepare the colour tables
 * before any colour lookup and reverse the row order.
 */
#include "tools/png_image.h"

#include <png.h>

#include <cstring>

#include "graphics/media/colour.h"

namespace wexel::tools {

namespace {

// Both directions share these two colours. With another shadow colour, PNGs written earlier would
// have their shadow pixels read as the nearest palette colour.
constexpr uint8_t kTransparentRgb[3] = {149, 34, 140};
constexpr uint8_t kShadowRgb[3] = {97, 30, 111};

// RGBA of each index as a written PNG shows it.
void ColourOfIndex(uint8_t index, uint8_t rgba[4]) {
    if (index == kIndexTransparent) {
        std::memcpy(rgba, kTransparentRgb, 3);
        rgba[3] = 0;
        return;
    }
    if (index == kIndexShadow) {
        std::memcpy(rgba, kShadowRgb, 3);
        rgba[3] = 255;
        return;
    }
    // Red sits in the lowest byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    uint32_t c = IndexToRgb(index);
    rgba[0] = uint8_t(c);
    rgba[1] = uint8_t(c >> 8);
    rgba[2] = uint8_t(c >> 16);
    rgba[3] = 255;
}

}  // namespace

void PrepareColourTables() {
    static bool built = false;
    if (built) return;
    BuildColourTables();
    built = true;
}

uint8_t IndexOfPngColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    // Alpha counts only when it is 0; a pixel of alpha 1 is treated as fully opaque. The exact
    // matches must precede the nearest-colour search, which could otherwise choose an ordinary
    // index for them.
    if (alpha == 0) return kIndexTransparent;
    if (red == kTransparentRgb[0] && green == kTransparentRgb[1] && blue == kTransparentRgb[2])
        return kIndexTransparent;
    if (red == kShadowRgb[0] && green == kShadowRgb[1] && blue == kShadowRgb[2])
        return kIndexShadow;
    return NearestIndex(red, green, blue);
}

bool ReadPng(const Bytes& png, IndexedImage* image, std::string* reason) {
    PrepareColourTables();
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&pi, png.data(), png.size())) {
        *reason = std::string("not a readable PNG: ") + pi.message;
        return false;
    }
    // Checked from the header alone, before the buffer is allocated: at 4 bytes per pixel, the
    // limit of 2^26 pixels already takes 256 MiB.
    if (int64_t(pi.width) * int64_t(pi.height) > kMaxPngPixels) {
        *reason = "PNG of " + std::to_string(pi.width) + " x " + std::to_string(pi.height) +
                  " pixels is too large";
        png_image_free(&pi);
        return false;
    }
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, rgba.data(), 0, nullptr)) {
        *reason = std::string("damaged PNG: ") + pi.message;
        png_image_free(&pi);
        return false;
    }
    image->width_pixels = int32_t(pi.width);
    image->height_pixels = int32_t(pi.height);
    image->pixels.resize(size_t(pi.width) * pi.height);
    // PNG rows run top-down, the system's rows bottom-up.
    for (uint32_t y = 0; y < pi.height; ++y) {
        const uint8_t* src = rgba.data() + size_t(y) * pi.width * 4;
        // With a height of 3, PNG row 0 lands in image row 2 and PNG row 2 in image row 0.
        uint8_t* dst = image->pixels.data() + size_t(pi.height - 1 - y) * pi.width;
        for (uint32_t x = 0; x < pi.width; ++x, src += 4)
            dst[x] = IndexOfPngColour(src[0], src[1], src[2], src[3]);
    }
    return true;
}

bool PngCarries(const IndexedImage& image) {
    for (uint8_t p : image.pixels)
        if (p >= kPaletteColours) return false;
    return true;
}

bool WritePng(const IndexedImage& image, Bytes* png, std::string* reason) {
    PrepareColourTables();
    const int32_t w = image.width_pixels, h = image.height_pixels;
    // The pixel count must match the sizes because the row copies below rely on it, and each index
    // must have an entry in the colour map.
    if (w < 1 || h < 1 || int64_t(w) * h > kMaxPngPixels ||
        image.pixels.size() != size_t(w) * size_t(h) || !PngCarries(image)) {
        *reason = "image cannot be written as PNG";
        return false;
    }
    uint8_t colormap[kPaletteColours * 4];
    // Entry i holds the colour of index i, so the pixel bytes serve unchanged as colour-map
    // indexes.
    for (int32_t i = 0; i < kPaletteColours; ++i) ColourOfIndex(uint8_t(i), colormap + 4 * i);
    std::vector<uint8_t> top_down(image.pixels.size());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(top_down.data() + size_t(y) * size_t(w),
                    image.pixels.data() + size_t(h - 1 - y) * size_t(w), size_t(w));
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = uint32_t(w);
    pi.height = uint32_t(h);
    pi.format = PNG_FORMAT_RGBA_COLORMAP;
    pi.colormap_entries = kPaletteColours;
    png_alloc_size_t size = 0;
    // Without a buffer, this call only reports the bytes needed; the second call writes them and
    // sets `size` to the length used.
    if (!png_image_write_to_memory(&pi, nullptr, &size, 0, top_down.data(), 0, colormap)) {
        *reason = std::string("PNG writing failed: ") + pi.message;
        return false;
    }
    png->resize(size);
    if (!png_image_write_to_memory(&pi, png->data(), &size, 0, top_down.data(), 0, colormap)) {
        *reason = std::string("PNG writing failed: ") + pi.message;
        return false;
    }
    png->resize(size);
    return true;
}

}  // namespace wexel::tools
