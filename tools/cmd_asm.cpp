/*
 * Turns one program text into an image file. The arguments settle the input, the output and
 * strictness first; then AssembleText fills the image together with the positions of its items,
 * CheckProgram looks over the finished image, and its findings go to standard error with those
 * positions. Writing comes last, so a failure in an earlier step leaves an existing output file
 * untouched.
 */
#include <cstdio>

#include "tools/assembler.h"
#include "tools/check.h"
#include "tools/commands.h"

namespace wexel::tools {

namespace {

const char kAsmUsage[] =
    "Usage: wexel-tool asm [-o IMAGE.wxl] [--strict] PROGRAM.wxs\n"
    "Assembles a program text into a program image, and warns of every item that will not\n"
    "compile where it stands (the run-time leaves it out or gives its slot the default).\n"
    "  -o FILE   write the image to FILE (default: PROGRAM with the extension .wxl)\n"
    "  --strict  make those warnings errors: write no image when there is one\n"
    "  --help    show this help\n"
    "Media files named in the text (PNG, WAV, MIDI, map grids, raw records) are read\n"
    "relative to the text's directory.\n";

// The root keeps its slash, since cutting at 0 would leave an empty name: "a/p.wxs" gives "a",
// "p.wxs" gives "." and "/p.wxs" gives "/".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A dot counts as an extension only after the last slash: "a/p.wxs" becomes "a/p.wxl", but
// "v1.2/p" becomes "v1.2/p.wxl" and not "v1.wxl".
std::string WithExtension(const std::string& path, const std::string& extension) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + extension;
    return path.substr(0, dot) + extension;
}

}  // namespace

int RunAsm(const std::vector<std::string>& args) {
    std::string input, output;
    bool strict = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kAsmUsage, stdout);
            return kExitOk;
        } else if (a == "-o") {
            if (i + 1 >= args.size()) {
                std::fputs("wexel-tool asm: -o needs a file name\n", stderr);
                return kExitUsage;
            }
            output = args[++i];
        } else if (a == "--strict") {
            strict = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone "-" does not come here but is taken as the input name.
            std::fprintf(stderr, "wexel-tool asm: unknown option %s\n%s", a.c_str(), kAsmUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fprintf(stderr, "wexel-tool asm: one program text at a time\n");
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "wexel-tool asm: no program text given\n%s", kAsmUsage);
        return kExitUsage;
    }
    // Waits for the end of the loop because -o may follow the input; an empty -o value gets the
    // default too.
    if (output.empty()) output = WithExtension(input, ".wxl");
    Bytes source;
    std::string reason;
    if (!ReadFileBytes(input, &source, &reason)) {
        std::fprintf(stderr, "wexel-tool asm: %s\n", reason.c_str());
        return kExitBadInput;
    }
    ImageFile image;
    TextError error;
    ItemPositions positions;
    if (!AssembleText(input, std::string(source.begin(), source.end()), DirectoryOf(input), &image,
                      &error, nullptr, &positions)) {
        std::fprintf(stderr, "%s\n", error.Format().c_str());
        return kExitBadInput;
    }
    std::vector<CheckFinding> findings = CheckProgram(image);
    for (const CheckFinding& f : findings)
        std::fprintf(stderr, "%s\n",
                     FormatFinding(f, input, &positions, strict ? "" : "warning: ").c_str());
    // Comes after the loop so that a strict run still prints every finding before it refuses;
    // without --strict, findings alone do not change the exit code.
    if (strict && !findings.empty()) return kExitBadInput;
    if (!WriteFileBytes(output, WriteImage(image), &reason)) {
        std::fprintf(stderr, "wexel-tool asm: %s\n", reason.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
