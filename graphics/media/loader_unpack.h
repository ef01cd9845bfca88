// The sliding-window packing of the colour look-up resource: literal bytes and matches of
// 2 … 279 bytes at distances up to 8191, on the shared codec bit stream.
#pragma once

#include <cstdint>

// Expands `src` into at most `dst_bytes` bytes of `dst` and returns the number written. The
// data ends at the end marker, when the input runs out where a bit, word or byte is needed,
// when the output is full, or at a match reaching back before the start of the output; it
// never reads past `src_bytes` nor writes past `dst_bytes`.
int32_t UnpackLoader(uint8_t* dst, int32_t dst_bytes, const uint8_t* src, int32_t src_bytes);
