// Sprite files: a sprite definition in the form programs save to and load from their data
// files. Little-endian:
//
//   offset  size  field                     accepted on reading
//   0       4     "WSPR"                    exactly
//   4       4     phases                    1 … 2048
//   8       4     directions                1 … 1024
//   12      4     rest phases               1 … 1024, ≤ phases, phases − rest phases ≤ 1024
//   16      2     picture width             1 … 32767
//   18      2     picture height            1 … 32767
//   20      4     delay (ms)                0 … 3,600,000
//   24      4     level                     any
//   28      8     steps per cell (double)   0 … 1,000,000
//   36      2     colour entries c          10 … 256
//   38      2     compression               0 none, 1 the image codec
//   40      4c    colour entries (blue, green, red, 0)
//   40+4c   …     compressed: a u32 byte count n and n bytes of codec data (rows of picture
//                 width); uncompressed: the raw pixels
//
// The pixels are phases × directions pictures of width × height palette indexes (of the
// file's colour table) in definition order, rows bottom-up. Written files always carry the
// 224 palette colours and compressed data, so 940 bytes come before the codec data.
//
// Both functions work on bytes in memory; the data-file streams hand them the bytes at their
// read position and write theirs at the write position.
#pragma once

#include <cstdint>

#include "graphics/media/sprite.h"

inline constexpr int32_t kSpriteFileHeaderBytes = 40;
inline constexpr int32_t kSpriteFileColours = 224;  // in every file written
inline constexpr int32_t kSpriteFileWrittenHeaderBytes =
    kSpriteFileHeaderBytes + 4 * kSpriteFileColours + 4;

// Reads the sprite file whose first byte is bytes[0], the stream's read position s; `bytes`
// holds size_bytes bytes from there (the rest of the file, or at least as far as the sprite
// reaches). *def (a holder's reference) is first set to the shared empty definition.
// On success *def becomes a new definition (one reference) and *end_bytes the bytes the
// sprite takes: the read position moves to s + *end_bytes. On failure (a field outside what
// the table accepts, data past size_bytes, pixels more than the data can hold or than one
// block of memory takes) *def stays the shared empty definition, *end_bytes is 0 and false
// is returned: the stream then restores the read position to s and sets its error flag.
// Colour entry 0 of the file stands for transparent, and from 224 entries entry 1 for
// shadow, whatever colours they hold.
bool LoadSpriteFromFile(const uint8_t* bytes, int64_t size_bytes, SpriteDef** def,
                        int64_t* end_bytes);

// The file form of `def`: the size of its first picture, the 224 palette colours of the
// display, every picture's pixels in definition order packed by the image codec. *bytes is a
// new block of the memory manager holding *size_bytes bytes, which the caller writes at the
// write position and then frees. False, with nothing allocated, when the pixels are more
// than one block can hold: the stream then sets its error flag and writes nothing.
bool SaveSpriteToFile(SpriteDef* def, uint8_t** bytes, int32_t* size_bytes);
