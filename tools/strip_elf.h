// Strips a run-time before it is packed: keeps what the system loads (every section that
// occupies memory, and the section names) and drops symbols, debugging information and
// comments, as `strip` would, so that a packed program carries no more than it runs.
#pragma once

#include <string>

#include "tools/file_io.h"

namespace wexel::tools {

// False with a reason when `elf` is not a 64-bit little-endian ELF file this can read.
bool StripExecutable(const Bytes& elf, Bytes* stripped, std::string* reason);

}  // namespace wexel::tools
