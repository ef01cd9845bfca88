// wexel-tool: the developer tools around program images, one sub-command each.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace {

// Goes to standard output when help is asked for, and to standard error after a usage mistake.
const char kUsage[] =
    "Usage: wexel-tool COMMAND [ARGS...]\n"
    "Commands:\n"
    "  asm       program text (.wxs) to program image (.wxl)\n"
    "  dis       program image to program text, media written to files\n"
    "  info      sections, record counts and sizes, and a summary of the program tree\n"
    "  pack      program image to a standalone executable\n"
    "  render    the image's main map to a PNG, as the first frame shows it\n"
    "  pixels    the size and palette indexes of a frame PNG, as plain bytes\n"
    "  elements  the built-in elements: ids, contexts, slots and defaults, meanings\n"
    "Run 'wexel-tool COMMAND --help' for the options of a command.\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

// Matches the command word exactly, case included, and returns the process exit code. The help and
// version words count only in first place: in `asm --help` the option reaches RunAsm inside
// `args`.
int Dispatch(const std::string& command, const std::vector<std::string>& args,
             const char* tool_path) {
    using namespace wexel::tools;
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("wexel-tool %s\n", WEXEL_VERSION);
        return kExitOk;
    }
    if (command == "asm") return RunAsm(args);
    if (command == "dis") return RunDis(args);
    if (command == "info") return RunInfo(args);
    // The only command that also receives argv[0], which is the tool's name as the caller gave it
    // and not necessarily a full path.
    if (command == "pack") return RunPack(args, tool_path);
    if (command == "render") return RunRender(args);
    if (command == "pixels") return RunPixels(args);
    if (command == "elements") return RunElements(args);
    std::fprintf(stderr, "wexel-tool: unknown command '%s'\n%s", command.c_str(), kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wexel::tools;
    // Also guards the code below: with no command, argv[1] would be null and `argv + 2` would
    // start past the end of the range.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    int code = kExitBadInput;
    try {
        // The arguments exclude the tool and command names: `wexel-tool info a.wxl` passes just
        // "a.wxl", and a lone command passes an empty vector.
        code = Dispatch(argv[1], std::vector<std::string>(argv + 2, argv + argc), argv[0]);
    } catch (const std::bad_alloc&) {
        std::fputs("wexel-tool: out of memory\n", stderr);
        return kExitBadInput;
    } catch (const std::length_error&) {
        // Standard containers throw length_error when asked for more than their maximum size, so
        // it is reported like a failed allocation.
        std::fputs("wexel-tool: out of memory\n", stderr);
        return kExitBadInput;
    }
    // Whatever a command wrote to standard output must have reached it (a command that
    // failed has said why already).
    if (code == kExitOk && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        // The stream's error flag may be set while errno is 0, in which case EIO supplies a
        // meaningful message.
        std::fprintf(stderr, "wexel-tool: standard output: write error: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        // Turns a command's success into a failure, so a script does not accept truncated output,
        // for example from a full disk.
        return kExitBadInput;
    }
    return code;
}
