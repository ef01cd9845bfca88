/*
 * Loads one image and prints a description of it on standard output; the arguments are checked
 * before the image is loaded, and a failed load or write ends with kExitBadInput.
 */
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "tools/info.h"

namespace wexel::tools {

namespace {
const char kInfoUsage[] =
    "Usage: wexel-tool info IMAGE\n"
    "Prints each section (name, size, records) and a summary of the program tree: items per\n"
    "section, tree depth, functions, variables per type and lists.\n"
    "IMAGE may be a program image or an executable that carries one.\n"
    "  --help    show this help\n";
}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    std::string input;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kInfoUsage, stdout);
            return kExitOk;
        }
        // Arguments are judged from left to right: "a.wxl --help" prints the help and loads
        // nothing, while "--x --help" stops at the unknown option.
        if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "wexel-tool info: unknown option %s\n%s", a.c_str(), kInfoUsage);
            return kExitUsage;
        }
        // An empty argument leaves input empty, so a later name is still accepted, and alone it
        // ends as no image given.
        if (!input.empty()) {
            std::fputs("wexel-tool info: one image at a time\n", stderr);
            return kExitUsage;
        }
        input = a;
    }
    if (input.empty()) {
        std::fprintf(stderr, "wexel-tool info: no image given\n%s", kInfoUsage);
        return kExitUsage;
    }
    ImageFile image;
    std::string reason;
    if (!LoadImageFile(input, &image, &reason)) {
        std::fprintf(stderr, "wexel-tool info: %s\n", reason.c_str());
        return kExitBadInput;
    }
    if (!WriteStandardOutput(DescribeImage(image), &reason)) {
        std::fprintf(stderr, "wexel-tool info: %s\n", reason.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
