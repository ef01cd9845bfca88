// The picture value: a palette image of any size (backgrounds, sprite phases, grabbed and
// file pictures), shared by reference count. Pictures from the program image keep their
// pixels packed in the image until first use.
#pragma once

#include <cstdint>

#include "graphics/media/opacity.h"

struct Picture {
    int32_t refs;
    int32_t opacity;        // Opacity
    int16_t width;          // pixels per row, >= 1
    int16_t height;         // rows, >= 1
    uint8_t* pixels;        // width x height indexes, rows bottom-up, no padding; null while packed
    const uint8_t* packed;  // while packed: the u32 byte count in the image, then codec data
};

// Largest width and height: the sizes are int16 fields.
inline constexpr int32_t kMaxPictureSidePixels = 32767;

// The shared empty picture: 32 x 32 transparent pixels, never freed. Created by
// CreateSharedValues (engine/tables.h).
extern Picture* EmptyPicture;

inline void AddRef(Picture* picture) {
    ++picture->refs;
}
void Release(Picture* picture);  // frees pixels and object at 0

inline int32_t PicturePixelCount(const Picture* picture) {
    return int32_t(picture->width) * picture->height;
}

// A new picture with one reference, opacity Unknown, an uncleared buffer; sizes below 1
// become 1 and sizes above kMaxPictureSidePixels become that.
Picture* NewPicture(int32_t width, int32_t height);
// Replaces the holder's reference *picture by such a new picture.
void NewPicture(Picture** picture, int32_t width, int32_t height);
// A picture of the given size packed in the image at `count` (its u32 byte count); carries
// one reference plus kImageRefs. The image keeps the low 16 bits of each size; a size that
// is then below 1 becomes 1, since a picture always has at least one pixel.
Picture* NewPackedPicture(int16_t width, int16_t height, const uint8_t* count);

// The picture's pixels, decoding them first if they are still packed (width x height
// pixels, row length width; pixels the stream does not reach are transparent): the picture
// then owns its buffer, its opacity is Unknown and the image's extra references are gone.
// Every reader of pixels calls it.
uint8_t* UnpackPicture(Picture* picture);

// Makes *picture a value that only this holder refers to, before its pixels are written: a
// shared picture is released and replaced by a new one of the same size (one reference,
// opacity Unknown) with a copy of its pixels.
void MakeUniquePicture(Picture** picture);

// Fills *picture from the pixel values of an image file through DibIndexMap (which
// MapDibColours has built for the file's colour table): pixel i = DibIndexMap[file pixel i].
// A shared picture is first replaced by a new one of the same size, as every pixel is
// rewritten; file pixels missing past `file_bytes` count as value 0. Opacity Unknown.
void SetPicturePixelsFromFile(Picture** picture, const uint8_t* file_pixels, int32_t file_bytes);

// The picture's opacity class, unpacking it and computing the class if it is not known yet.
int32_t ResolvePictureOpacity(Picture* picture);

void CreateEmptyPicture();  // idempotent
