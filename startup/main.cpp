// Process entry: decides what to run, then hands over to the start-up sequence.
#include <cstdio>

#include "startup/base/locale.h"
#include "startup/base/process.h"
#include "startup/desktop_on_demand.h"
#include "startup/image_location.h"
#include "startup/startup.h"
#include "tools/program_file.h"

int main(int argc, char** argv) {
    // The character set of the terminal and the user's collation; numbers keep the C form.
    SetUserLocale();
    SetDiagnosticName(argc > 0 ? argv[0] : nullptr);
    // The run-time carries the desktop realisation and loads it when the run first needs it;
    // the headless one is built into the core.
    InstallDesktopOnDemand();

    // An executable that carries its own program takes no options: every argument is the
    // program's.
    if (ReadOwnImageLocation().image_size_bytes != 0) {
        RunStartupSequence(OwnImageRequest(argc, argv));
    }

    StartupRequest request;
    char error[256];
    switch (ParseArguments(argc, argv, &request, error, sizeof error)) {
        case ArgumentsOutcome::kHelp:
            std::fputs(kUsageText, stdout);
            return 0;
        case ArgumentsOutcome::kVersion:
            std::printf("wexel %s\n", WEXEL_VERSION);
            return 0;
        case ArgumentsOutcome::kUsageError:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", DiagnosticName,
                         error, DiagnosticName);
            return kExitUsage;
        case ArgumentsOutcome::kRun:
            break;
    }
    // A program text is assembled here, outside the run-time core; --check stops here.
    wexel::tools::Bytes image;
    int code = wexel::tools::PrepareProgramFile(request.program_path, request.options.check,
                                                DiagnosticName, &image);
    if (code >= 0) return code;
    if (!image.empty()) {
        request.image_bytes = image.data();
        request.image_size_bytes = uint32_t(image.size());
    }
    RunStartupSequence(request);
}
