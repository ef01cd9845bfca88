// Finding the program image in untrusted file bytes: raw images, our own executables and
// Windows executables with arbitrary headers and section tables.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "startup/image_location.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageSearch search;
    if (FindProgramImage(data, size, &search)) {
        // A found image lies wholly inside the bytes; touching its ends proves it.
        volatile uint8_t first = data[search.offset_bytes];
        volatile uint8_t last = data[search.offset_bytes + search.size_bytes - 1];
        (void)first;
        (void)last;
    }
    // The first bytes taken as a record locating an image in the rest.
    if (size >= sizeof(ImageLocation)) {
        ImageLocation record;
        std::memcpy(&record, data, sizeof record);
        FindOwnImage(record, data, size, &search);
    }
    return 0;
}
