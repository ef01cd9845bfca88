// Pictures in files: reading a bitmap file (uncompressed or run-length encoded, 1 to 32 bits
// per pixel) or the first frame of an uncompressed video file, and writing a picture as a
// run-length encoded 8-bit bitmap file with the system's palette.
#pragma once

#include <cstdint>

#include "graphics/media/picture.h"

// Longest bitmap file the reader takes: the length after the 14-byte file header.
inline constexpr int64_t kMaxBitmapBytes = 20000000;
// The file header, the information header and the 224 palette entries of a written bitmap.
inline constexpr int32_t kPictureFileHeaderBytes = 950;

// Reads a picture from bytes[0 .. size - 1], the file's bytes from the read position on: a
// bitmap file when they start with "BM", else the first uncompressed frame of a video file.
// *result holds one reference; it is first reset to the shared empty picture, then replaced
// by a new picture (one reference, opacity Unknown) of the file's size. With `dither` set
// (the dithering switch of the image location), colour pixels are diffused over their
// neighbours. Returns the read position after the file, as an offset from its start: the end
// of the bitmap file or of the frame's chunk. A file that breaks the rules gives
// kFileFormInvalid and leaves the empty picture.
int64_t ReadPictureFile(const uint8_t* bytes, int64_t size, Picture** result, bool dither);

// ReadPictureFile in the form of a data-file reader: `context` is the result place
// (Picture**); pictures are dithered when the image location's switch says so.
int64_t ReadPictureFileInto(const uint8_t* bytes, int64_t size, void* context);

// The two paths on their own (ReadPictureFile chooses between them).
int64_t ReadBitmapFile(const uint8_t* bytes, int64_t size, Picture** result, bool dither);
int64_t ReadVideoFrame(const uint8_t* bytes, int64_t size, Picture** result, bool dither);

// Expands 8-bit (bits 8) or 4-bit (bits 4) run-length encoded bitmap data into width x height
// values, one byte per pixel, rows bottom-up without padding. Pixels that no code writes are
// 0; runs that pass the end of a row or of the image are cut there.
void ExpandRunLength(const uint8_t* data, int64_t data_bytes, int32_t bits_per_pixel,
                     int32_t width_pixels, int32_t height_pixels, uint8_t* values);

// The picture as a run-length encoded 8-bit bitmap file: a block of the memory manager (the
// caller frees it) of *size_bytes bytes, kPictureFileHeaderBytes of header and palette and
// then the encoded rows, bottom row first.
uint8_t* WritePictureFile(Picture* picture, int64_t* size_bytes);
