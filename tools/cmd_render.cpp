// `wexel-tool render`: the main map of an image as the run-time composes it before anything
// moves (backdrop black, the cells' icons, no sprites), so a program can be previewed without
// running it.
#include <cstdio>
#include <string>

#include "graphics/frame.h"
#include "platform/headless/frame_png.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "tools/commands.h"
#include "tools/info.h"
#include "tools/png_image.h"

namespace wexel::tools {

namespace {

const char kRenderUsage[] =
    "Usage: wexel-tool render [-o MAP.png] IMAGE\n"
    "Writes the image's main map (the first map, or the 15 x 10 map of icon 0 an image\n"
    "without maps gets) as the program's first frame shows it: an indexed PNG of 32 x 32\n"
    "pixels per cell with the system's palette.\n"
    "IMAGE may be a program image or an executable that carries one.\n"
    "  -o FILE   the PNG to write (default: IMAGE with the extension .png)\n"
    "  --help    show this help\n";

// A dot counts as the start of an extension only after the last slash: "a/b.img" gives "a/b.png",
// while "maps.d/level" has its dot in the directory and gives "maps.d/level.png". Without the
// slash test the second would become "maps.png".
std::string DefaultOutput(const std::string& input) {
    size_t slash = input.rfind('/');
    size_t dot = input.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return input + ".png";
    }
    return input.substr(0, dot) + ".png";
}

}  // namespace

int RunRender(const std::vector<std::string>& args) {
    std::string input, output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kRenderUsage, stdout);
            return kExitOk;
        } else if (a == "-o") {
            if (i + 1 >= args.size()) {
                std::fputs("wexel-tool render: -o needs a file name\n", stderr);
                return kExitUsage;
            }
            output = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "wexel-tool render: unknown option %s\n%s", a.c_str(),
                         kRenderUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fputs("wexel-tool render: one image at a time\n", stderr);
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "wexel-tool render: no image given\n%s", kRenderUsage);
        return kExitUsage;
    }
    // Derived after the loop because -o may stand before or after the image name.
    if (output.empty()) output = DefaultOutput(input);

    ImageFile file;
    std::string reason;
    if (!LoadImageFile(input, &file, &reason)) {
        std::fprintf(stderr, "wexel-tool render: %s\n", reason.c_str());
        return kExitBadInput;
    }
    // The run-time's own loader fills the tables from the image, which must stay in place
    // while packed icons point into it.
    const Bytes bytes = WriteImage(file);
    PrepareColourTables();
    char error[256];
    // `bytes` has to outlive the loaded program, so each return after a successful load calls
    // ResetLoadedImage first, while `bytes` is still in scope.
    if (!LoadProgram(bytes.data(), uint32_t(bytes.size()), error, sizeof error)) {
        std::fprintf(stderr, "wexel-tool render: %s: %s\n", input.c_str(), error);
        return kExitBadInput;
    }
    const Map* map = MainMap();
    // The first factor is widened so that the whole product is computed in 64 bits. At 32 pixels a
    // cell, 1000 x 3000 cells make 3,072,000,000 pixels, which a 32-bit int cannot hold. The usual
    // 15 x 10 map makes 480 x 320. The test comes before SetupFrame, so an oversized map is
    // refused before a frame is set up for it.
    if (int64_t(map->width) * map->height * kCellSizePixels * kCellSizePixels > kMaxPngPixels) {
        std::fprintf(stderr,
                     "wexel-tool render: %s: the main map of %d x %d cells is too large for a "
                     "PNG\n",
                     input.c_str(), map->width, map->height);
        ResetLoadedImage();
        return kExitBadInput;
    }
    SetupFrame();
    ComposeFrame();
    // The result is kept so that the loaded image is reset whether or not the write worked.
    // `error` is a local buffer, so its message is still there to print after the reset.
    bool written = WriteIndexedPng(output.c_str(), Frame, FrameWidth_pixels, FrameHeight_pixels,
                                   error, sizeof error);
    ResetLoadedImage();
    if (!written) {
        std::fprintf(stderr, "wexel-tool render: cannot write '%s': %s\n", output.c_str(), error);
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
