// ReadIconFile on arbitrary bytes, which sit in a block of exactly their size so that the
// sanitizers see any read past them. A failure must leave the shared empty icon; an icon that
// was read must come back unchanged through the 2238-byte file the writer makes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/tables.h"
#include "graphics/file_bytes.h"
#include "graphics/icon_file.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        CreateMemoryManager();
        CreateSharedValues();
        BuildColourTables();
        return true;
    }();
    (void)ready;
    const std::vector<uint8_t> file(data, data + size);
    Icon* icon = EmptyIcon;
    AddRef(icon);
    const int64_t end = ReadIconFile(file.data(), int64_t(file.size()), &icon);
    if (end == kFileFormInvalid) {
        if (icon != EmptyIcon) abort();
    } else {
        if (end < 6 || icon == EmptyIcon || icon->refs != 1) abort();
        uint8_t written[kIconFileBytes];
        WriteIconFile(icon, written);
        Icon* again = EmptyIcon;
        AddRef(again);
        if (ReadIconFile(written, kIconFileBytes, &again) != kIconFileBytes) abort();
        if (std::memcmp(UnpackIcon(again), UnpackIcon(icon), kIconPixelCount) != 0) abort();
        Release(again);
    }
    Release(icon);
    return 0;
}
