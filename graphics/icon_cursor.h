// An icon as a two-colour mouse cursor: its AND and XOR planes and its hot spot.
#pragma once

#include <cstdint>

struct Icon;

inline constexpr int32_t kCursorPlaneBytes = 128;  // 32 rows of 4 bytes, rows top-down

// The planes of the icon's cursor (most significant bit = leftmost pixel): transparent
// pixels keep the screen, indexes 1 … 62 invert it, the others are white or black by
// their shade. The hot spot is the last pixel in storage order (bottom row first) with an
// index in 50 … 86, else the centre (16, 16); x from the left, y from the top.
void IconCursorPlanes(Icon* icon, uint8_t* and_plane, uint8_t* xor_plane, int32_t* hot_x,
                      int32_t* hot_y);
