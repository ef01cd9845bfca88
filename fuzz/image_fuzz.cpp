// The image loader on arbitrary bytes: every section reader and the tree build must refuse
// or accept without reading past the input, and loading again must start from nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/literal.h"
#include "engine/tree.h"
#include "fuzz/image_filters.h"
#include "startup/base/memory.h"
#include "startup/image.h"
#include "startup/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = CreateMemoryManager();
    if (!ready || size > (1u << 20) || image_filters::TooManyListSizes(data, size) ||
        image_filters::HugeEmptySprites(data, size))
        return 0;
    // A copy of exactly the input's size, so that reads past its end are caught.
    uint8_t* image = new uint8_t[size == 0 ? 1 : size];
    std::memcpy(image, data, size);
    char error[256];
    if (LoadProgram(image, uint32_t(size), error, sizeof(error))) {
        // The compiler reads literals of any item.
        for (int32_t section = kSectionGlobal; section <= kSectionProgram; ++section) {
            for (int32_t i = 0; i < ItemCount(section) && i < 4096; ++i) {
                (void)NumberLiteral(section, i);
            }
        }
    }
    ResetLoadedImage();
    delete[] image;
    return 0;
}
