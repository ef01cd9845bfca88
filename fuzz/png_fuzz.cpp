// The tools' PNG reader on arbitrary bytes: libpng's errors must come back as a reason,
// never as a crash or a read past the input.
#include <cstdint>
#include <string>

#include "tools/png_image.h"

using namespace wexel::tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (PrepareColourTables(), true);
    (void)prepared;
    Bytes png(data, data + size);
    IndexedImage image;
    std::string reason;
    (void)ReadPng(png, &image, &reason);
    return 0;
}
