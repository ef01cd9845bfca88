/*
 * Creates and frees reference-counted palette pictures, either with a pixel buffer of their own or
 * pointing at packed data in the program image. CreateEmptyPicture sets up the shared blank one
 * and does nothing when called again.
 */
#include "graphics/picture.h"

#include <cstring>

#include "startup/image.h"
#include "startup/memory.h"

Picture* EmptyPicture = nullptr;

static Picture* AllocatePicture(int32_t refs, int32_t opacity, int16_t width, int16_t height) {
    Picture* picture = static_cast<Picture*>(Allocate(int32_t(sizeof(Picture))));
    picture->refs = refs;
    picture->opacity = opacity;
    picture->width = width;
    picture->height = height;
    picture->pixels = nullptr;
    picture->packed = nullptr;
    return picture;
}

void Release(Picture* picture) {
    if (--picture->refs > 0) return;
    Free(picture->pixels);
    Free(picture);
}

Picture* NewPicture(int32_t width, int32_t height) {
    // The sizes are int16 fields; 32767 is the largest that stays positive.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // The upper limit must come before the int16 casts, where 32768 would turn into -32768. It
    // also keeps width * height within an int32.
    if (width > 32767) width = 32767;
    if (height > 32767) height = 32767;
    Picture* picture = AllocatePicture(1, kOpacityUnknown, int16_t(width), int16_t(height));
    picture->pixels = static_cast<uint8_t*>(Allocate(width * height));
    return picture;
}

Picture* NewPackedPicture(int16_t width, int16_t height, const uint8_t* count) {
    // The image's share, kImageRefs, is counted on top of the caller's single reference.
    Picture* picture = AllocatePicture(1 + kImageRefs, kOpacityPacked, width, height);
    picture->packed = count;
    return picture;
}

void CreateEmptyPicture() {
    if (EmptyPicture != nullptr) return;
    EmptyPicture = NewPicture(32, 32);
    // NewPicture leaves its buffer uncleared, so the transparent index 0 is written here.
    std::memset(EmptyPicture->pixels, 0, 32 * 32);
}
