// Unpacking pictures and icons from image records on arbitrary bytes. The input is a
// BACKGRND record: width and height (u32, the picture keeps their low 16 bits), then the
// byte count and the codec data; like the loader, a count that runs past the input is
// refused. The record sits in a block of exactly its size, so the sanitizers see any read
// past the stored count and any write past the pixels; the opacity class must then agree
// with a plain scan of what was decoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/media/icon.h"
#include "graphics/media/opacity.h"
#include "graphics/media/picture.h"
#include "startup/image.h"

// Bigger pictures only cost time: the decoder's bounds are the same at every size.
static constexpr int64_t kMaxFuzzPixels = int64_t(1) << 22;

static Opacity PlainOpacity(const uint8_t* pixels, int32_t n) {
    bool drawn = false, see_through = false;
    for (int32_t i = 0; i < n; ++i) {
        drawn = drawn || pixels[i] != 0;
        see_through = see_through || pixels[i] <= 1;
    }
    if (!drawn) return kOpacityClear;
    return see_through ? kOpacityMixed : kOpacityOpaque;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    uint32_t width = 0, height = 0, count = 0;
    std::memcpy(&width, data, 4);
    std::memcpy(&height, data + 4, 4);
    std::memcpy(&count, data + 8, 4);
    if (count > size - 12) return 0;
    const int16_t w = int16_t(uint16_t(width));
    const int16_t h = int16_t(uint16_t(height));
    if (int64_t(w < 1 ? 1 : w) * (h < 1 ? 1 : h) > kMaxFuzzPixels) return 0;
    std::vector<uint8_t> record(data + 8, data + 12 + count);

    Picture* picture = NewPackedPicture(w, h, record.data());
    const uint8_t* pixels = UnpackPicture(picture);
    if (picture->width < 1 || picture->height < 1 || picture->refs != 1) abort();
    const int32_t n = PicturePixelCount(picture);
    if (ResolvePictureOpacity(picture) != PlainOpacity(pixels, n)) abort();
    Release(picture);

    Icon* icon = NewPackedIcon(record.data());
    const uint8_t* icon_pixels = UnpackIcon(icon);
    if (icon->refs != 1) abort();
    if (ResolveIconOpacity(icon) != PlainOpacity(icon_pixels, kIconPixelCount)) abort();
    Release(icon);
    return 0;
}
