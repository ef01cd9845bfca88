// The icon value: a 32 x 32 tile of palette indexes, shared by reference count among the
// variables, list entries and map cells that hold it. Icons from the program image keep
// their pixels packed in the image until first use.
#pragma once

#include <cstdint>

#include "graphics/media/opacity.h"

inline constexpr int32_t kIconSizePixels = 32;
inline constexpr int32_t kIconPixelCount = kIconSizePixels * kIconSizePixels;

struct Icon {
    int32_t refs;
    int32_t opacity;        // Opacity
    void* window_icon;      // platform icon made from it, cached; null when none
    void* cursor;           // platform cursor made from it, cached; null when none
    uint8_t* pixels;        // 1024 indexes, rows bottom-up; null while packed
    const uint8_t* packed;  // while packed: the record in the image (u32 byte count, codec
                            // data), whose bounds the loader has checked
};

// The shared empty icon: 1024 transparent pixels, never freed. Created by
// CreateSharedValues (engine/tables.h).
extern Icon* EmptyIcon;

// Destroys an icon's cached platform handles when the icon is freed; set once such handles
// are made (display/icon_handles.cpp).
extern void (*ReleaseIconHandles)(Icon* icon);

inline void AddRef(Icon* icon) {
    ++icon->refs;
}
void Release(Icon* icon);  // frees pixels and object at 0

// A new icon with one reference, opacity Unknown and an uncleared pixel buffer.
Icon* NewIcon();
// A new icon with one reference whose pixels are all transparent (the blank icon).
Icon* NewBlankIcon();
// An icon packed in the image at `record`; carries one reference plus kImageRefs.
Icon* NewPackedIcon(const uint8_t* record);

// The icon's pixels, decoding them first if they are still packed: the icon then owns a
// buffer of its own, its opacity is Unknown and the image's extra references are gone, so
// it is freed with its last holder. Every reader of pixels calls it.
uint8_t* UnpackIcon(Icon* icon);

// Makes *icon a value that only this holder refers to, before its pixels are written: a
// shared icon is released and replaced by a new one (one reference, opacity Unknown) with a
// copy of its pixels, so other holders keep what they see.
void MakeUniqueIcon(Icon** icon);

// The icon's opacity class, unpacking it and computing the class if it is not known yet.
int32_t ResolveIconOpacity(Icon* icon);

void CreateEmptyIcon();  // idempotent
