/*
 * Joins a run-time and a program image into one executable. All checks come before the output is
 * touched, so a refusal leaves `*executable` as it was and only sets `*reason`.
 */
#include "tools/pack.h"

#include <cstring>
#include <limits>

#include "startup/image_location.h"

namespace wexel::tools {

bool PackExecutable(const Bytes& runtime, const Bytes& image, Bytes* executable,
                    std::string* reason) {
    if (image.size() < size_t(kImageMinSizeBytes) ||
        std::memcmp(image.data(), kImageMagic, 4) != 0) {
        *reason =
            "not a program image (it needs at least 500 bytes starting with \"WXL\" and "
            "version byte 1)";
        return false;
    }
    int64_t record = FindImageLocationRecord(runtime.data(), runtime.size());
    if (record < 0) {
        *reason = "the run-time has no image location record";
        return false;
    }
    // The location record takes the offset and size as 32-bit values; once the sum fits, neither
    // cast below loses bits.
    if (runtime.size() + image.size() > std::numeric_limits<uint32_t>::max()) {
        *reason = "the executable would exceed 4 GiB";
        return false;
    }
    ImageLocation existing;
    std::memcpy(&existing, runtime.data() + record, sizeof existing);
    // A nonzero size marks a run-time that was packed before.
    if (existing.image_size_bytes != 0) {
        *reason = "the run-time already carries a program image";
        return false;
    }
    *executable = runtime;
    // The image starts where the run-time ends: after 1000 run-time bytes its offset is 1000.
    executable->insert(executable->end(), image.begin(), image.end());
    // Our executables record the image's file offset (see startup/image_location.h).
    PatchImageLocationRecord(executable->data(), size_t(record), uint32_t(runtime.size()),
                             uint32_t(image.size()));
    return true;
}

}  // namespace wexel::tools
