// ReadBitmapFile on arbitrary bytes, which sit in a block of exactly their size so that the
// sanitizers see any read past them; the first byte chooses error diffusion. A failure must
// leave the shared empty picture; a picture that was read has the header's size and must come
// back unchanged through the run-length encoded file the writer makes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/tables.h"
#include "graphics/file_bytes.h"
#include "graphics/media/colour.h"
#include "graphics/picture_file.h"
#include "startup/base/memory.h"

// Bigger pictures only cost time: every bound of the reader is the same at every size.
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
    if (file.size() >= 26) {
        const int64_t width = int32_t(LoadLe32(file.data() + 18));
        const int64_t height = int32_t(LoadLe32(file.data() + 22));
        if (width * height > kMaxFuzzPixels) return 0;
    }
    Picture* picture = EmptyPicture;
    AddRef(picture);
    const int64_t end = ReadBitmapFile(file.data(), int64_t(file.size()), &picture, dither);
    if (end == kFileFormInvalid) {
        if (picture != EmptyPicture) abort();
    } else {
        if (end < 54 || end > int64_t(file.size()) || picture == EmptyPicture) abort();
        if (picture->refs != 1 || picture->width != int32_t(LoadLe32(file.data() + 18)) ||
            picture->height != int32_t(LoadLe32(file.data() + 22))) {
            abort();
        }
        int64_t written_bytes = 0;
        uint8_t* written = WritePictureFile(picture, &written_bytes);
        Picture* again = EmptyPicture;
        AddRef(again);
        if (ReadBitmapFile(written, written_bytes, &again, false) != written_bytes) abort();
        if (again->width != picture->width || again->height != picture->height ||
            std::memcmp(UnpackPicture(again), UnpackPicture(picture),
                        size_t(PicturePixelCount(picture))) != 0) {
            abort();
        }
        Release(again);
        Free(written);
    }
    Release(picture);
    return 0;
}
