// The program image container: locating the sixteen section payloads and turning the
// readable ones into the value tables and the program tree. The image is never trusted:
// every count, length and index that locates bytes is checked against its section and the
// image before it is used, so a truncated or inconsistent image is refused with a reason
// instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "startup/base/image_sections.h"

// Runs the load sequence: REAL, TEXT, BOOL, PICTURE, MAP, BACKGRND, SPRITE, SOUND, MUSIC
// into the value tables, after checking the three tree sections' record sizes; the start-up
// sequence builds the program tree from them next (LoadProgram in startup/startup.h). The caller
// has already checked the size (at least 500 bytes) and the magic. On failure returns false with
// one line in `error` naming the section and the record or item; the tables are then left reset.
// May be called again: it first resets everything it fills. The image must stay unchanged and
// mapped for as long as the loaded values are in use.
bool LoadImage(const uint8_t* image, uint32_t size_bytes, char* error, size_t error_size);

// Empties every value table, the list descriptors, the program tree and the section
// positions, freeing what the last load created (the image's extra references included).
void ResetLoadedImage();
