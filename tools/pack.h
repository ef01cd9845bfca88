// `wexel-tool pack`: a standalone executable, the run-time with a program image appended.
#pragma once

#include <string>

#include "tools/image_file.h"

namespace wexel::tools {

// Builds the executable's bytes: a copy of `runtime` with `image` appended and the copy's
// image location record patched to the image's file offset and size.
bool PackExecutable(const Bytes& runtime, const Bytes& image, Bytes* executable,
                    std::string* reason);

}  // namespace wexel::tools
