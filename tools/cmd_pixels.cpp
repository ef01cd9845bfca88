// `wexel-tool pixels`: the palette indexes of an indexed PNG (a frame written by --frames,
// --screenshot or render) as plain bytes, so that frames can be compared and hashed by what
// they show rather than by how the PNG encoder packed them.
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "tools/image_file.h"
#include "tools/png_indexes.h"

namespace wexel::tools {

namespace {

const char kPixelsUsage[] =
    "Usage: wexel-tool pixels [-o OUT] FRAME.png\n"
    "Writes the frame's width and height (32-bit little-endian each), then its palette\n"
    "indexes, one byte per pixel, the top row first. FRAME must be an indexed PNG (palette\n"
    "colour type), as the run-time writes frames.\n"
    "  -o FILE   where to write the bytes (default: standard output)\n"
    "  --help    show this help\n";

// Appends v low byte first whatever the host's byte order, so a width of 320 (0x140) becomes the
// bytes 40 01 00 00.
void PutWord(Bytes* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

}  // namespace

int RunPixels(const std::vector<std::string>& args) {
    std::string input, output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kPixelsUsage, stdout);
            return kExitOk;
        } else if (a == "-o") {
            // The option needs a following argument, and that argument is taken as it stands: "-o
            // -x" names a file called "-x" and is not read as another option.
            if (i + 1 >= args.size()) {
                std::fputs("wexel-tool pixels: -o needs a file name\n", stderr);
                return kExitUsage;
            }
            output = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            // A lone "-" lands here as well. An empty argument passes this test and leaves `input`
            // empty, which ends in the "no PNG given" message unless a later argument names a
            // file.
            std::fprintf(stderr, "wexel-tool pixels: unknown option %s\n%s", a.c_str(),
                         kPixelsUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fputs("wexel-tool pixels: one PNG at a time\n", stderr);
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "wexel-tool pixels: no PNG given\n%s", kPixelsUsage);
        return kExitUsage;
    }
    Bytes png;
    std::string reason;
    if (!ReadFileBytes(input, &png, &reason)) {
        std::fprintf(stderr, "wexel-tool pixels: %s\n", reason.c_str());
        return kExitBadInput;
    }
    PngIndexes frame;
    if (!ReadPngIndexes(png, &frame, &reason)) {
        std::fprintf(stderr, "wexel-tool pixels: %s: %s\n", input.c_str(), reason.c_str());
        return kExitBadInput;
    }
    // The whole output, 8 bytes of size and then the indexes, is built before anything is written,
    // so a PNG that cannot be read produces no output at all.
    Bytes out;
    PutWord(&out, frame.width_pixels);
    PutWord(&out, frame.height_pixels);
    out.insert(out.end(), frame.indexes.begin(), frame.indexes.end());
    if (output.empty()) {
        // fwrite may only fill the stdio buffer, so an error such as a full disk can first show at
        // the flush. Both results have to be checked before success is reported.
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout)) {
            std::fputs("wexel-tool pixels: cannot write to standard output\n", stderr);
            return kExitBadInput;
        }
        return kExitOk;
    }
    if (!WriteFileBytes(output, out, &reason)) {
        std::fprintf(stderr, "wexel-tool pixels: %s\n", reason.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
