// The icon value: a 32 x 32 tile of palette indexes, shared by reference count among the
// variables, list entries and map cells that hold it. Icons from the program image keep
// their pixels packed in the image until first use.
#pragma once

#include <cstdint>

inline constexpr int32_t kIconSizePixels = 32;
inline constexpr int32_t kIconPixelCount = kIconSizePixels * kIconSizePixels;

// How transparent an image's pixels are; shared with pictures. Drawing computes the class
// on first use, so every writer of pixels leaves it Unknown or sets it exactly.
enum Opacity : int32_t {
    kOpacityOpaque = 0,   // no pixel is 0 (transparent) or 1 (shadow)
    kOpacityMixed = 1,    // some pixel is 0 or 1, not all are 0
    kOpacityClear = 2,    // every pixel is 0
    kOpacityUnknown = 3,  // pixels present, class not computed yet
    kOpacityPacked = 4,   // pixels still compressed in the program image
};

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

// Destroys an icon's cached platform handles when the icon is freed; set by the platform
// layer once it makes such handles.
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

void CreateEmptyIcon();  // idempotent
