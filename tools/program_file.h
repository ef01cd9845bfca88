// What the run-time's entry point does with its PROGRAM argument before the start-up
// sequence: a program text is assembled in memory (and then runs exactly as its image would),
// `--check` reports the items that will not compile, and a file that is no program at all is
// named for what it is.
#pragma once

#include <string>

#include "tools/file_io.h"

namespace wexel::tools {

// Returns -1 when the start-up sequence is to run the program: `image` then holds the
// assembled image of a program text, or stays empty for a file the start-up sequence reads
// itself (an image, an executable, or a file it reports as unreadable). Otherwise the exit
// code after the messages on standard error, each starting with `name` where it is not a text
// position: 2 for a program text that does not assemble, 251 for a file that is no program,
// 253 when memory runs out; with `check`, 0 when every item compiles and 1 when some do not.
int PrepareProgramFile(const char* path, bool check, const char* name, Bytes* image);

}  // namespace wexel::tools
