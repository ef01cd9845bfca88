/*
 * A static table holds each section's payload pointer, size and count; the bytes are not copied,
 * so they must stay valid while the entry is used.
 */
#include "startup/base/image_sections.h"

#include "startup/base/image_format.h"

namespace {

struct SectionInfo {
    const uint8_t* payload;
    uint32_t size_bytes;
    int32_t count;
};

SectionInfo Sections[kSectionCount] = {};

}  // namespace

void SetSection(int32_t k, const uint8_t* payload, uint32_t size_bytes, int32_t count) {
    // As unsigned, a negative k is huge, so one comparison checks both ends: -1 becomes
    // 4294967295, not below 16.
    if (uint32_t(k) < uint32_t(kSectionCount)) Sections[k] = {payload, size_bytes, count};
}

void ResetSections() {
    for (SectionInfo& s : Sections) s = {};
}

const uint8_t* SectionPayload(int32_t k) {
    return uint32_t(k) < uint32_t(kSectionCount) ? Sections[k].payload : nullptr;
}

int32_t SectionCount(int32_t k) {
    return uint32_t(k) < uint32_t(kSectionCount) ? Sections[k].count : 0;
}

uint32_t SectionSizeBytes(int32_t k) {
    return uint32_t(k) < uint32_t(kSectionCount) ? Sections[k].size_bytes : 0;
}
