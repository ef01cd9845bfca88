// `wexel-tool info`: what an image holds, in figures.
#pragma once

#include <string>

#include "tools/image_file.h"

namespace wexel::tools {

// Reads a program image from a raw image file or from an executable that carries one
// (ours, or one of the original environment).
// Whether the bytes start as an executable does (ELF, or the MZ header of a Windows one).
bool IsExecutable(const Bytes& bytes);

bool LoadImageFile(const std::string& path, ImageFile* image, std::string* reason);

// The report: one line per section, tree statistics, then one line per media record with
// its size and the opacity of its pixels.
std::string DescribeImage(const ImageFile& image);

}  // namespace wexel::tools
