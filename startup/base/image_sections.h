// Where the sections of the loaded program image lie: filled by the loader (startup/image.h)
// and read by those who take their records in place (the program tree, text literals, the
// media values that point into the image).
#pragma once

#include <cstdint>

// Media values that point into the image carry this many extra references, so they are
// never freed while the image is in use.
inline constexpr int32_t kImageRefs = 0x40000000;

// Address of the payload of section k (null when k is not a section or nothing is loaded).
const uint8_t* SectionPayload(int32_t k);
// Record count of section k as stored (0 when k is not a section).
int32_t SectionCount(int32_t k);
// Payload size of section k in bytes; for a PALETTE that claims more than the image holds,
// the part that is there.
uint32_t SectionSizeBytes(int32_t k);

// The loader's record of section k (k a section, else nothing happens).
void SetSection(int32_t k, const uint8_t* payload, uint32_t size_bytes, int32_t count);
// Forgets every section (nothing is loaded).
void ResetSections();
