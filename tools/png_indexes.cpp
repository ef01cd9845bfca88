/*
 * Reads the stored indexes of a palette PNG through libpng's low-level interface. ReadIndexesInto
 * decodes into a malloc'd block, with callbacks that feed it bytes and turn libpng errors into a
 * jump back to its setjmp. On success ReadPngIndexes takes over the block, copies it into the
 * vector and frees it.
 */
#include "tools/png_indexes.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/png_image.h"

namespace wexel::tools {

namespace {

struct ReadCursor {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // `at` never passes `size`, so the subtraction cannot wrap, whereas `at + n` could.
    if (n > cursor->size - cursor->at) png_error(png, "the file ends early");
    std::memcpy(out, cursor->data + cursor->at, n);
    cursor->at += n;
}

// libpng requires that an error handler never returns, hence the jump. The 128 must match the
// buffer in ReadPngIndexes; longer messages are cut.
void KeepMessage(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 128, "%s", message);
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// Reads the indexes of a palette PNG into a malloc'd block (rows top-down). No object with
// a destructor lives across the setjmp: libpng reports errors by jumping back here.
bool ReadIndexesInto(const Bytes& png_bytes, uint8_t** out, uint32_t* width, uint32_t* height,
                     char* message) {
    // Preset for the early returns, which may happen before libpng has reported anything.
    std::snprintf(message, 128, "not a PNG");
    if (png_bytes.size() < 8 || png_sig_cmp(png_bytes.data(), 0, 8) != 0) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, message, KeepMessage, IgnoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor = {png_bytes.data(), png_bytes.size(), 0};
    // Both change after setjmp and are read after the jump, so without volatile their values would
    // be indeterminate there. Starting as null lets the handler free them even when nothing was
    // allocated.
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(pixels);
        std::free(rows);
        return false;
    }
    png_set_read_fn(png, &cursor, ReadFromMemory);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_error(png, "not an indexed PNG (its colour type is not palette)");
    }
    uint32_t w = png_get_image_width(png, info);
    uint32_t h = png_get_image_height(png, info);
    if (uint64_t(w) * h > uint64_t(kMaxPngPixels)) png_error(png, "the image is too large");
    // Must precede png_read_update_info. A 1-bit row of 10 pixels then fills 10 bytes instead of
    // 2, matching the row spacing of `w`.
    png_set_packing(png);  // indexes of fewer bits as one byte each
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * h));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (pixels == nullptr || rows == nullptr) png_error(png, "out of memory");
    for (uint32_t y = 0; y < h; ++y) rows[y] = pixels + size_t(y) * w;
    png_read_image(png, rows);
    // Reads on to the end of the file's chunks, so an error after the pixels also refuses the
    // file.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    *out = pixels;
    *width = w;
    *height = h;
    return true;
}

}  // namespace

bool ReadPngIndexes(const Bytes& png, PngIndexes* image, std::string* reason) {
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    char message[128];
    if (!ReadIndexesInto(png, &pixels, &width, &height, message)) {
        *reason = message;
        return false;
    }
    image->width_pixels = width;
    image->height_pixels = height;
    image->indexes.assign(pixels, pixels + size_t(width) * height);
    std::free(pixels);
    return true;
}

}  // namespace wexel::tools
