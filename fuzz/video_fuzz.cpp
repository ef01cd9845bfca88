// ReadVideoFrame on arbitrary bytes, which sit in a block of exactly their size so that the
// sanitizers see any read past them; the first byte chooses error diffusion. A failure must
// leave the shared empty picture; a frame that was read has the main header's size and ends
// after a chunk that starts inside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/tables.h"
#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "graphics/picture_file.h"
#include "startup/base/memory.h"

// Bigger frames only cost time: every bound of the reader is the same at every size.
static constexpr int64_t kMaxFuzzPixels = int64_t(1) << 18;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        CreateMemoryManager();
        CreateSharedValues();
        BuildColourTables();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const bool dither = data[0] & 1;
    const std::vector<uint8_t> file(data + 1, data + size);
    if (file.size() >= 72) {
        const int64_t width = int32_t(LoadLe32(file.data() + 64));
        const int64_t height = int32_t(LoadLe32(file.data() + 68));
        if (width * height > kMaxFuzzPixels) return 0;
    }
    Picture* picture = EmptyPicture;
    AddRef(picture);
    const int64_t end = ReadVideoFrame(file.data(), int64_t(file.size()), &picture, dither);
    if (end == kFileFormInvalid) {
        if (picture != EmptyPicture) abort();
    } else {
        if (end < 72 + 8 || picture == EmptyPicture || picture->refs != 1) abort();
        if (picture->width != int32_t(LoadLe32(file.data() + 64)) ||
            picture->height != int32_t(LoadLe32(file.data() + 68))) {
            abort();
        }
        UnpackPicture(picture);
    }
    Release(picture);
    return 0;
}
