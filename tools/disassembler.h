// `wexel-tool dis`: a program image back to the program text form. The text assembles to the
// same bytes: dis writes the readable form (globals, main, functions) wherever the image
// follows the layout the assembler makes, with raw escapes for odd words, and falls back to
// writing the image section by section when its structure cannot be written that way.
#pragma once

#include <string>
#include <vector>

#include "tools/image_file.h"

namespace wexel::tools {

struct MediaFile {
    std::string path;  // relative to the text's directory
    Bytes bytes;
};

struct DisassemblyOptions {
    // Directory (relative to the text) for media files; empty: media as hex in the text.
    std::string media_dir;
    // Media as PNG, WAV, MIDI and map grids where they reproduce their records exactly;
    // false: every media record raw.
    bool decode_media = true;
};

struct Disassembly {
    std::string text;
    std::vector<MediaFile> media;
    bool sectioned = false;  // the image had to be written section by section
};

// False with a reason only when no form reproduces the image (a fault of the tool).
bool Disassemble(const ImageFile& image, const DisassemblyOptions& options, Disassembly* out,
                 std::string* reason);

}  // namespace wexel::tools
