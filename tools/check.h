// `--check`: the items of a program that cannot compile where they stand, and why. The
// compiler never reports them (such an item is left out, or its slot takes its default), so a
// program that runs on defaults looks fine until a user sees it misbehave; this analysis tells
// them at assembly. It reads only the element table (every element's contexts, shapes and
// slots) and the tree, as the compiler's rules state them, so it stays true while the engine
// changes underneath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_file.h"
#include "tools/sexpr.h"

namespace wexel::tools {

struct CheckFinding {
    int32_t section;  // kSectionGlobal, kSectionLocal or kSectionProgram
    int32_t index;    // the item within its section; -1: the program as a whole
    std::string message;
};

// Every item that will not compile where it stands (or is ignored there), in tree order.
std::vector<CheckFinding> CheckProgram(const ImageFile& image);

// The source position of every item of GLOBAL, LOCAL and PROGRAM, for a program that came
// from text.
struct ItemPositions {
    std::vector<SourcePos> items[kTreeSectionCount];
};

// "FILE:LINE:COLUMN: PREFIXmessage" when the item's position is known, else
// "FILE: PROGRAM item N: PREFIXmessage".
std::string FormatFinding(const CheckFinding& finding, const std::string& file,
                          const ItemPositions* positions, const std::string& prefix);

}  // namespace wexel::tools
