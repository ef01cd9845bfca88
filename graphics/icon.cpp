/*
 * Makes icons with every field set, holding either a pixel buffer or a packed record, and frees
 * the buffer and the object once the last reference is dropped.
 */
#include "graphics/icon.h"

#include <cstring>

#include "startup/image.h"
#include "startup/memory.h"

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
    // The hook runs before the frees because it is handed the icon itself, which must still be
    // intact.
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
    // The caller owns one of these references; the kImageRefs part stays in the count after that
    // one is released.
    Icon* icon = AllocateIcon(1 + kImageRefs, kOpacityPacked);
    icon->packed = record;
    return icon;
}

void CreateEmptyIcon() {
    if (EmptyIcon != nullptr) return;
    EmptyIcon = NewBlankIcon();
}
