// Little-endian fields of the media files the run-time reads and writes (icon, bitmap and
// video files). The readers work on the file's bytes from the read position on, handed over in
// one piece; every field read goes through these helpers after a bounds check of its own.
#pragma once

#include <cstdint>

// What a file reader returns when the bytes hold no valid file: the caller then leaves the
// read position where it was and sets the data files' error flag.
inline constexpr int64_t kFileFormInvalid = -1;

inline uint16_t LoadLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// True when [offset, offset + length) lies inside `size` bytes; never overflows.
inline bool HasBytes(int64_t size, int64_t offset, int64_t length) {
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}
