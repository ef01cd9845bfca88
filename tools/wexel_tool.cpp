// wexel-tool: the developer tools around program images, one sub-command each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace {

const char kUsage[] =
    "Usage: wexel-tool COMMAND [ARGS...]\n"
    "Commands:\n"
    "  asm    program text (.wxs) to program image (.wxl)\n"
    "  dis    program image to program text, media written to files\n"
    "  info   sections, record counts and sizes, and a summary of the program tree\n"
    "  pack   program image to a standalone executable\n"
    "  render the image's main map to a PNG, as the first frame shows it\n"
    "  pixels the size and palette indexes of a frame PNG, as plain bytes\n"
    "Run 'wexel-tool COMMAND --help' for the options of a command.\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace wexel::tools;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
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
    if (command == "pack") return RunPack(args, argv[0]);
    if (command == "render") return RunRender(args);
    if (command == "pixels") return RunPixels(args);
    std::fprintf(stderr, "wexel-tool: unknown command '%s'\n%s", command.c_str(), kUsage);
    return kExitUsage;
}
