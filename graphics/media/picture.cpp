/*
 * Keeps palette images under reference counts and turns packed ones into plain pixel buffers on
 * first use. UnpackPicture is the gate: the copying and opacity functions go through it, and it
 * moves a picture from the packed state to the Unknown opacity class. ResolvePictureOpacity later
 * computes the class and caches it until SetPicturePixelsFromFile resets it.
 */
#include "graphics/media/picture.h"

#include <cstring>

#include "graphics/media/codec.h"
#include "graphics/media/colour.h"
#include "startup/base/image_sections.h"
#include "startup/base/memory.h"

Picture* EmptyPicture = nullptr;

// Clamps before narrowing: 40000 gives 32767, where a bare cast to int16 would give -25536.
static int16_t PictureSide(int32_t pixels) {
    if (pixels < 1) return 1;
    if (pixels > kMaxPictureSidePixels) return kMaxPictureSidePixels;
    return int16_t(pixels);
}

static Picture* AllocatePicture(int32_t refs, int32_t opacity, int32_t width, int32_t height) {
    Picture* picture = static_cast<Picture*>(Allocate(int32_t(sizeof(Picture))));
    picture->refs = refs;
    picture->opacity = opacity;
    picture->width = PictureSide(width);
    picture->height = PictureSide(height);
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
    Picture* picture = AllocatePicture(1, kOpacityUnknown, width, height);
    picture->pixels = static_cast<uint8_t*>(Allocate(PicturePixelCount(picture)));
    return picture;
}

void NewPicture(Picture** picture, int32_t width, int32_t height) {
    Picture* fresh = NewPicture(width, height);
    Release(*picture);
    *picture = fresh;
}

Picture* NewPackedPicture(int16_t width, int16_t height, const uint8_t* count) {
    // The extra kImageRefs stand for the program image, so holders letting go do not bring the
    // count to 0 while the pixels are still packed.
    Picture* picture = AllocatePicture(1 + kImageRefs, kOpacityPacked, width, height);
    picture->packed = count;
    return picture;
}

uint8_t* UnpackPicture(Picture* picture) {
    if (picture->pixels != nullptr) return picture->pixels;
    // The size decides the buffer, so it must be a real one whatever the record held.
    picture->width = PictureSide(picture->width);
    picture->height = PictureSide(picture->height);
    // Both sides are at most 32767, so the product is at most 1,073,676,289 and fits an int32.
    int32_t size = PicturePixelCount(picture);
    uint8_t* pixels = static_cast<uint8_t*>(Allocate(size));
    std::memset(pixels, 0, size_t(size));
    if (picture->packed != nullptr) {
        uint32_t count_bytes = 0;
        std::memcpy(&count_bytes, picture->packed, 4);
        // A stored count with the top bit set would turn negative as an int32, so it is capped at
        // the largest positive value.
        int32_t available = count_bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(count_bytes);
        DecodeImage(pixels, picture->packed + 4, available, size, picture->width);
    }
    picture->pixels = pixels;
    picture->packed = nullptr;
    picture->opacity = kOpacityUnknown;
    // The image no longer backs the pixels: from now on the holders alone keep it alive.
    if (picture->refs > kImageRefs) picture->refs -= kImageRefs;
    return pixels;
}

void MakeUniquePicture(Picture** picture) {
    Picture* old = *picture;
    // Unpacking comes before the count is tested, because it removes kImageRefs: a packed picture
    // with one holder drops from 1 + kImageRefs to 1 and is kept instead of being copied.
    const uint8_t* pixels = UnpackPicture(old);
    if (old->refs == 1) return;
    Picture* copy = NewPicture(old->width, old->height);
    std::memcpy(copy->pixels, pixels, size_t(PicturePixelCount(old)));
    Release(old);
    *picture = copy;
}

void SetPicturePixelsFromFile(Picture** picture, const uint8_t* file_pixels, int32_t file_bytes) {
    Picture* p = *picture;
    if (p->refs > 1 || p->pixels == nullptr) {
        // Every pixel is rewritten, so the old ones need neither copying nor unpacking.
        NewPicture(picture, p->width, p->height);
        // The old picture may have been freed by the replacement, so p must be read again.
        p = *picture;
    }
    p->opacity = kOpacityUnknown;
    int32_t size = PicturePixelCount(p);
    // For a 4 x 2 picture and 5 file bytes, size is 8 and given is 5: five pixels are mapped one
    // by one and the last three get DibIndexMap[0].
    int32_t given = file_bytes < 0 ? 0 : (file_bytes < size ? file_bytes : size);
    for (int32_t i = 0; i < given; ++i) p->pixels[i] = DibIndexMap[file_pixels[i]];
    if (given < size) std::memset(p->pixels + given, DibIndexMap[0], size_t(size - given));
}

int32_t ResolvePictureOpacity(Picture* picture) {
    // This must precede the test below, since unpacking changes the class from Packed to Unknown.
    const uint8_t* pixels = UnpackPicture(picture);
    if (picture->opacity == kOpacityUnknown) {
        picture->opacity = ClassifyOpacity(pixels, PicturePixelCount(picture));
    }
    return picture->opacity;
}

void CreateEmptyPicture() {
    if (EmptyPicture != nullptr) return;
    EmptyPicture = NewPicture(32, 32);
    std::memset(EmptyPicture->pixels, 0, 32 * 32);
}
