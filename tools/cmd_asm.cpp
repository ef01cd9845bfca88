#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/assembler.h"
#include "tools/commands.h"

namespace wexel::tools {

namespace {

const char kAsmUsage[] =
    "Usage: wexel-tool asm [-o IMAGE.wxl] PROGRAM.wxs\n"
    "Assembles a program text into a program image.\n"
    "  -o FILE   write the image to FILE (default: PROGRAM with the extension .wxl)\n"
    "  --help    show this help\n"
    "Media files named in the text (PNG, WAV, MIDI, map grids, raw records) are read\n"
    "relative to the text's directory.\n";

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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
        } else if (!a.empty() && a[0] == '-' && a != "-") {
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
    if (output.empty()) output = WithExtension(input, ".wxl");
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "wexel-tool asm: %s: cannot open\n", input.c_str());
        return kExitBadInput;
    }
    std::stringstream source;
    source << in.rdbuf();
    Bytes bytes;
    TextError error;
    if (!AssembleToBytes(input, source.str(), DirectoryOf(input), &bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.Format().c_str());
        return kExitBadInput;
    }
    std::string reason;
    if (!WriteFileBytes(output, bytes, &reason)) {
        std::fprintf(stderr, "wexel-tool asm: %s\n", reason.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
