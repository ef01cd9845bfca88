/*
 * Builds a standalone executable by appending a checked program image to a copy of the run-time.
 * Both files are read whole and joined in memory, the run-time stripped first unless its symbols
 * are to be kept, and the output is written only once PackExecutable has succeeded. The last step
 * sets the execute permission; if that fails, the written file stays behind though the command
 * reports an error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/info.h"
#include "tools/pack.h"
#include "tools/strip_elf.h"

namespace wexel::tools {

namespace {

const char kPackUsage[] =
    "Usage: wexel-tool pack [--runtime WEXEL] [--keep-symbols] [-o EXECUTABLE] IMAGE.wxl\n"
    "Makes a standalone executable: a copy of the run-time with the image appended. It runs\n"
    "the program with no arguments and hands every argument to the program. The run-time is\n"
    "copied without its symbols and debugging information, as strip would leave it, so the\n"
    "executable is small; do not strip it afterwards, which would cut off the program.\n"
    "  --runtime FILE   the run-time to copy (default: the wexel beside wexel-tool)\n"
    "  --keep-symbols   copy the run-time as it is, symbols and all\n"
    "  -o FILE          the executable to write (default: IMAGE without its extension)\n"
    "  --help           show this help\n";

std::string DefaultRuntime(const std::string& tool_path) {
    // The tool's own directory, from /proc/self/exe when it can be read.
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length; its -1
    // on failure selects tool_path instead.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, size_t(n)) : tool_path;
    // "/opt/bin/wexel-tool" gives "/opt/bin/wexel", a bare "wexel-tool" gives "./wexel", and a
    // tool in the root gives "/wexel" from an empty directory part.
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/wexel";
}

}  // namespace

int RunPack(const std::vector<std::string>& args, const std::string& tool_path) {
    std::string input, output, runtime;
    bool keep_symbols = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kPackUsage, stdout);
            return kExitOk;
        } else if (a == "-o" || a == "--runtime") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "wexel-tool pack: %s needs a file name\n", a.c_str());
                return kExitUsage;
            }
            (a == "-o" ? output : runtime) = args[++i];
        } else if (a == "--keep-symbols") {
            keep_symbols = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "wexel-tool pack: unknown option %s\n%s", a.c_str(), kPackUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fputs("wexel-tool pack: one image at a time\n", stderr);
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::fprintf(stderr, "wexel-tool pack: no image given\n%s", kPackUsage);
        return kExitUsage;
    }
    if (runtime.empty()) runtime = DefaultRuntime(tool_path);
    if (output.empty()) {
        // "game.wxl" gives "game". A name without an extension gets ".run" added, as otherwise the
        // output would be the input file itself; the dot in "v1.2/game" does not count, being
        // before the slash.
        size_t dot = input.rfind('.');
        size_t slash = input.rfind('/');
        output = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                     ? input.substr(0, dot)
                     : input + ".run";
    }
    Bytes image, runtime_bytes, executable;
    std::string reason;
    if (!ReadFileBytes(input, &image, &reason)) {
        std::fprintf(stderr, "wexel-tool pack: %s\n", reason.c_str());
        return kExitBadInput;
    }
    // Testing the size first keeps memcmp from reading past the end of a shorter file. An
    // executable is refused here with a message of its own.
    if (image.empty() || image.size() < 3 || std::memcmp(image.data(), kImageMagic, 3) != 0) {
        std::string why = image.empty()         ? "file is empty"
                          : IsExecutable(image) ? "is an executable, not a program image"
                                                : NotAProgramReason(image.data(), image.size());
        std::fprintf(stderr, "wexel-tool pack: %s: %s\n", input.c_str(), why.c_str());
        return kExitBadInput;
    }
    // Parsed only as a check: the result is not used again, and the bytes appended below are the
    // ones read from the file.
    ImageFile parsed;
    if (!ParseImage(image, &parsed, &reason)) {
        std::fprintf(stderr, "wexel-tool pack: %s: %s\n", input.c_str(), reason.c_str());
        return kExitBadInput;
    }
    if (!ReadFileBytes(runtime, &runtime_bytes, &reason)) {
        std::fprintf(stderr, "wexel-tool pack: %s\n", reason.c_str());
        return kExitBadInput;
    }
    if (!keep_symbols) {
        // Stripping must come before the image is appended, since done afterwards it would cut the
        // program off. A failure costs only size: runtime_bytes is replaced on success alone, so
        // the full run-time is packed after the note.
        Bytes stripped;
        if (StripExecutable(runtime_bytes, &stripped, &reason)) {
            runtime_bytes = std::move(stripped);
        } else {
            std::fprintf(stderr, "wexel-tool pack: note: %s: %s; it is copied as it is\n",
                         runtime.c_str(), reason.c_str());
        }
    }
    if (!PackExecutable(runtime_bytes, image, &executable, &reason)) {
        std::fprintf(stderr, "wexel-tool pack: %s\n", reason.c_str());
        return kExitBadInput;
    }
    if (!WriteFileBytes(output, executable, &reason)) {
        std::fprintf(stderr, "wexel-tool pack: %s\n", reason.c_str());
        return kExitBadInput;
    }
    // Unlike a mode given at creation, the one set by chmod is not reduced by the umask.
    if (chmod(output.c_str(), 0755) != 0) {
        std::fprintf(stderr, "wexel-tool pack: %s: cannot make executable: %s\n", output.c_str(),
                     std::strerror(errno));
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
