// `wexel-tool asm`: the program text form (.wxs) to a program image (.wxl).
#pragma once

#include <map>
#include <string>

#include "tools/check.h"
#include "tools/image_file.h"
#include "tools/sexpr.h"

namespace wexel::tools {

// Files by the name the text gives them (joined to the base directory), for assembling text
// whose media files are not on disk.
using FileOverlay = std::map<std::string, Bytes>;

// Assembles source text. `file` names the source in errors; `base_dir` is where media files
// named by the text are looked up, or, with `overlay`, the only files there are. False with
// the first error otherwise.
// With `positions`, the source position of every item is filled in too.
bool AssembleText(const std::string& file, const std::string& source, const std::string& base_dir,
                  ImageFile* image, TextError* error, const FileOverlay* overlay = nullptr,
                  ItemPositions* positions = nullptr);

// The PALETTE section of an image whose text names none: the system's 224 palette colours
// as (blue, green, red, 0), one record each.
std::vector<Bytes> DefaultPaletteRecords();

// Assembles and writes the image bytes.
bool AssembleToBytes(const std::string& file, const std::string& source,
                     const std::string& base_dir, Bytes* bytes, TextError* error);

}  // namespace wexel::tools
