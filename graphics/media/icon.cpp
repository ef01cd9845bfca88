/*
 * Manages the lifetime of reference-counted icons and turns packed image records into pixel
 * buffers on demand. An icon starts either with its own buffer or with a pointer to a record;
 * UnpackIcon moves it from the second state to the first, once. Copy-on-write and opacity
 * classification both go through that step, so they work on decoded pixels.
 */
#include "graphics/media/icon.h"

#include <cstring>

#include "graphics/media/codec.h"
#include "startup/base/image_sections.h"
#include "startup/base/memory.h"

Icon* EmptyIcon = nullptr;
void (*ReleaseIconHandles)(Icon* icon) = nullptr;

static Icon* AllocateIcon(int32_t refs, int32_t opacity) {
    Icon* icon = static_cast<Icon*>(Allocate(int32_t(sizeof(Icon))));
    icon->refs = refs;
    icon->opacity = opacity;
    icon->window_icon = nullptr;
    icon->cursor = nullptr;
    icon->pixels = nullptr;
    icon->packed = nullptr;
    return icon;
}

void Release(Icon* icon) {
    if (--icon->refs > 0) return;
    if ((icon->window_icon != nullptr || icon->cursor != nullptr) && ReleaseIconHandles) {
        ReleaseIconHandles(icon);
    }
    Free(icon->pixels);
    Free(icon);
}

Icon* NewIcon() {
    Icon* icon = AllocateIcon(1, kOpacityUnknown);
    icon->pixels = static_cast<uint8_t*>(Allocate(kIconPixelCount));
    return icon;
}

Icon* NewBlankIcon() {
    Icon* icon = NewIcon();
    std::memset(icon->pixels, 0, kIconPixelCount);
    return icon;
}

Icon* NewPackedIcon(const uint8_t* record) {
    // The extra kImageRefs keep the count above zero while the icon is packed, even if its holders
    // release it.
    Icon* icon = AllocateIcon(1 + kImageRefs, kOpacityPacked);
    icon->packed = record;
    return icon;
}

uint8_t* UnpackIcon(Icon* icon) {
    if (icon->pixels != nullptr) return icon->pixels;
    uint8_t* pixels = static_cast<uint8_t*>(Allocate(kIconPixelCount));
    // A stream that ends early leaves the rest transparent.
    std::memset(pixels, 0, kIconPixelCount);
    if (icon->packed != nullptr) {
        uint32_t count_bytes = 0;
        std::memcpy(&count_bytes, icon->packed, 4);
        // Clamped because a count such as 0x80000000 would turn negative as int32_t, which the bit
        // reader takes as empty input.
        int32_t available = count_bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(count_bytes);
        DecodeImage(pixels, icon->packed + 4, available, kIconPixelCount, kIconSizePixels);
    }
    icon->pixels = pixels;
    icon->packed = nullptr;
    icon->opacity = kOpacityUnknown;
    // The image no longer backs the pixels: from now on the holders alone keep it alive.
    if (icon->refs > kImageRefs) icon->refs -= kImageRefs;
    return pixels;
}

void MakeUniqueIcon(Icon** icon) {
    Icon* old = *icon;
    // Unpacking comes before the count test because it drops kImageRefs: a packed icon with one
    // holder goes from 1 + kImageRefs to 1 and needs no copy.
    const uint8_t* pixels = UnpackIcon(old);
    if (old->refs == 1) return;
    Icon* copy = NewIcon();
    std::memcpy(copy->pixels, pixels, kIconPixelCount);
    Release(old);
    *icon = copy;
}

int32_t ResolveIconOpacity(Icon* icon) {
    const uint8_t* pixels = UnpackIcon(icon);
    // Unpacking has already replaced kOpacityPacked with kOpacityUnknown, so a freshly decoded
    // icon is classified here; later calls reuse the stored class.
    if (icon->opacity == kOpacityUnknown) {
        icon->opacity = ClassifyOpacity(pixels, kIconPixelCount);
    }
    return icon->opacity;
}

void CreateEmptyIcon() {
    if (EmptyIcon != nullptr) return;
    EmptyIcon = NewBlankIcon();
}
