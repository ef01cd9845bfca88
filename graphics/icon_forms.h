// An icon in the two forms the platform makes its objects from: a window icon image and a
// two-colour cursor. Both are plain buffers, so the core builds them without any toolkit;
// display/icon_handles.h has the platform turn them into its icon and cursor (Qt's QIcon
// and QCursor on the desktop) and caches those in the icon's `window_icon` and `cursor`.
#pragma once

#include <cstdint>

#include "graphics/media/icon.h"

// The window icon: what the platform shows for the icon file that WriteIconFile makes.
//   argb: 32 rows of 32 pixels, rows TOP-DOWN (row 0 is the icon's top row), each pixel one
//         32-bit value 0xAARRGGBB (alpha in the top byte, blue in the low byte: the layout
//         of QImage::Format_ARGB32 on a little-endian machine, not premultiplied).
//         Transparent pixels (index 0) are 0x00000000; every other pixel is opaque, with the
//         palette's colour of its index (shadow pixels show as RGB 97, 30, 111; the unused
//         indexes 224 … 255 as black).
struct WindowIconImage {
    uint32_t argb[kIconPixelCount];
};
void IconToWindowIconImage(Icon* icon, WindowIconImage* image);

// The two-colour cursor, as the monochrome cursor of the platform defines it.
//   and_plane, xor_plane: 32 rows of 4 bytes, rows TOP-DOWN, the most significant bit of each
//         byte the leftmost pixel. Per pixel: AND 1, XOR 0 transparent; AND 1, XOR 1 inverts
//         what lies under it; AND 0, XOR 1 white; AND 0, XOR 0 black.
//   hot_x, hot_y: the hot spot, x from the left edge and y from the top edge, 0 … 31.
struct CursorPlanes {
    uint8_t and_plane[kIconPixelCount / 8];
    uint8_t xor_plane[kIconPixelCount / 8];
    int32_t hot_x;
    int32_t hot_y;
};
// Each index becomes: 0 transparent; 1 … 62 inverting; the brighter three shades of the
// colours 63 … 211 and the greys 212 … 217 white; the rest black. The hot spot is the centre
// (16, 16) unless some pixel's index is in 50 … 86: then it is the last such pixel in storage
// order (bottom row first, each row left to right).
void IconToCursorPlanes(Icon* icon, CursorPlanes* planes);
