/*
 * Turns an image back into program text, with its media either inside the text or in files beside
 * it. The options are first reduced to one media_dir, empty when media stay in the text, which
 * both steers Disassemble and names the directory made here. Nothing is written until the whole
 * disassembly has succeeded; then the media files go out before the text, so a failed media write
 * leaves no new text, though files already written stay.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/disassembler.h"
#include "tools/info.h"

namespace wexel::tools {

namespace {

const char kDisUsage[] =
    "Usage: wexel-tool dis [-o PROGRAM.wxs] [--media-dir DIR] IMAGE\n"
    "Writes a program image (or an executable that carries one) as program text that\n"
    "assembles back to the same bytes.\n"
    "  -o FILE          write the text to FILE (default: standard output)\n"
    "  --media-dir DIR  media go to files in DIR, named relative to the text: icons,\n"
    "                   pictures and sprites as PNG, sounds as WAV, music as MIDI, maps as\n"
    "                   grids, each where it reproduces its record exactly, else raw (.bin)\n"
    "                   (default with -o: FILE without its extension plus \".d\"; without -o\n"
    "                   maps are grids and other media hexadecimal inside the text)\n"
    "  --inline-media   write media as hexadecimal even with -o\n"
    "  --help           show this help\n";

// Cuts the extension first and the directory second; the slash lies before the dot, so its index
// still holds in the shortened string. "out/game.wxs" gives "out/game", then "game".
std::string Stem(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? path.substr(0, dot)
                           : path;
    return base.substr(slash == std::string::npos ? 0 : slash + 1);
}

// For a file in the root this is empty, which works because RunDis puts a "/" after it: "" and
// "game.d" join to "/game.d".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int RunDis(const std::vector<std::string>& args) {
    std::string input, output, media_dir;
    bool inline_media = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kDisUsage, stdout);
            return kExitOk;
        } else if (a == "-o" || a == "--media-dir") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "wexel-tool dis: %s needs a name\n", a.c_str());
                return kExitUsage;
            }
            (a == "-o" ? output : media_dir) = args[++i];
        } else if (a == "--inline-media") {
            inline_media = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "wexel-tool dis: unknown option %s\n%s", a.c_str(), kDisUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fputs("wexel-tool dis: one image at a time\n", stderr);
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "wexel-tool dis: no image given\n%s", kDisUsage);
        return kExitUsage;
    }
    // Only the stem is taken because media_dir is relative to the text's directory: -o
    // out/game.wxs gives "game.d", created below as "out/game.d".
    if (media_dir.empty() && !output.empty() && !inline_media) media_dir = Stem(output) + ".d";
    // Clearing after the default makes --inline-media win over an explicit --media-dir, in
    // whichever order they came.
    if (inline_media) media_dir.clear();
    ImageFile image;
    std::string reason;
    if (!LoadImageFile(input, &image, &reason)) {
        std::fprintf(stderr, "wexel-tool dis: %s\n", reason.c_str());
        return kExitBadInput;
    }
    DisassemblyOptions options;
    options.media_dir = media_dir;
    Disassembly result;
    if (!Disassemble(image, options, &result, &reason)) {
        std::fprintf(stderr, "wexel-tool dis: %s: %s\n", input.c_str(), reason.c_str());
        return kExitBadInput;
    }
    std::string base = output.empty() ? "." : DirectoryOf(output);
    if (!result.media.empty()) {
        std::string dir = base + "/" + media_dir;
        // mkdir makes only the last component, so the directories above it must exist. One left
        // from an earlier run is reused.
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "wexel-tool dis: %s: cannot create: %s\n", dir.c_str(),
                         std::strerror(errno));
            return kExitBadInput;
        }
        for (const MediaFile& m : result.media) {
            // The path is joined to base, not to dir, so it must already begin with the media
            // directory's name.
            if (!WriteFileBytes(base + "/" + m.path, m.bytes, &reason)) {
                std::fprintf(stderr, "wexel-tool dis: %s\n", reason.c_str());
                return kExitBadInput;
            }
        }
    }
    if (output.empty()) {
        if (!WriteStandardOutput(result.text, &reason)) {
            std::fprintf(stderr, "wexel-tool dis: %s\n", reason.c_str());
            return kExitBadInput;
        }
        return kExitOk;
    }
    if (!WriteFileBytes(output, Bytes(result.text.begin(), result.text.end()), &reason)) {
        std::fprintf(stderr, "wexel-tool dis: %s\n", reason.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
