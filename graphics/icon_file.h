// Icons in the icon file format of the platform: reading one icon from a file that may hold
// several images, and writing an icon as a one-image 256-colour file of 2238 bytes.
#pragma once

#include <cstdint>

#include "graphics/media/icon.h"

inline constexpr int32_t kIconFileBytes = 2238;

// Reads an icon file from bytes[0 .. size - 1], the file's bytes from the read position on.
// *result holds one reference; it is first reset to the shared empty icon, then replaced by a
// new icon (one reference, opacity Unknown) from the file's 32 x 32 image (the last one with
// 256 colours, else the first with 16) or, when it has none, its 16 x 16 image doubled and
// without transparency. Returns the read position after the file as an offset from its start:
// the furthest end of any image the directory lists, which may lie past `size`. A file that
// breaks the rules gives kFileFormInvalid and leaves the empty icon.
int64_t ReadIconFile(const uint8_t* bytes, int64_t size, Icon** result);

// ReadIconFile in the form of a data-file reader: `context` is the result place (Icon**).
int64_t ReadIconFileInto(const uint8_t* bytes, int64_t size, void* context);

// The icon as a 256-colour icon file of kIconFileBytes bytes: its pixels as stored, the
// palette with entry 0 black, and a mask bit set for each transparent pixel.
void WriteIconFile(Icon* icon, uint8_t out[kIconFileBytes]);
