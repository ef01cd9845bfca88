// The frame reader of `wexel-tool pixels` on arbitrary bytes: libpng's errors must come back
// as a reason, never as a crash, a leak or a read past the input.
#include <cstdint>
#include <string>

#include "tools/png_indexes.h"

using namespace wexel::tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes png(data, data + size);
    PngIndexes image;
    std::string reason;
    (void)ReadPngIndexes(png, &image, &reason);
    return 0;
}
