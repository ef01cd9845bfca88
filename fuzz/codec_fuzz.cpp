// DecodeImage on arbitrary bytes. The first four bytes give the image size (16 bits) and the
// row length (16 bits); the rest is codec data. The output sits in a block of exactly the
// image size, so the sanitizers see any read past the input or write past the image. Whatever
// was decoded must then survive an encode-decode round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/media/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t pixels = int32_t(data[0] | (data[1] << 8));
    const int32_t width = int32_t(data[2] | (data[3] << 8)) - 2;  // also 0 and negative rows
    const std::vector<uint8_t> stream(data + 4, data + size);
    std::vector<uint8_t> image(static_cast<size_t>(pixels));
    const int32_t consumed =
        DecodeImage(image.data(), stream.data(), int32_t(stream.size()), pixels, width);
    if (consumed < 0 || size_t(consumed) > stream.size()) abort();

    std::vector<uint8_t> packed(size_t(EncodedImageBoundBytes(pixels)));
    const int32_t packed_bytes = EncodeImage(packed.data(), image.data(), pixels, width);
    if (packed_bytes < 0 || packed_bytes > int32_t(packed.size())) abort();
    packed.resize(size_t(packed_bytes));
    std::vector<uint8_t> again(static_cast<size_t>(pixels));
    if (DecodeImage(again.data(), packed.data(), packed_bytes, pixels, width) != packed_bytes) {
        abort();
    }
    if (again != image) abort();
    return 0;
}
