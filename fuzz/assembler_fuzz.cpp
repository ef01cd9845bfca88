// The assembler on arbitrary program text, with no file system behind it (named files are
// absent): whatever assembles is an image that parses back to itself, that the check reads,
// and that the disassembler writes as text assembling to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/assembler.h"
#include "tools/check.h"
#include "tools/disassembler.h"
#include "tools/program_scope.h"

using namespace wexel::tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    std::string source(reinterpret_cast<const char*>(data), size);
    static const FileOverlay kNoFiles;
    ImageFile image;
    TextError error;
    ItemPositions positions;
    if (!AssembleText("f.wxs", source, "", &image, &error, &kNoFiles, &positions)) {
        if (error.message.empty()) std::abort();
        return 0;
    }
    Bytes bytes = WriteImage(image);
    ImageFile parsed;
    std::string reason;
    if (!ParseImage(bytes, &parsed, &reason) || WriteImage(parsed) != bytes) std::abort();
    for (const CheckFinding& f : CheckProgram(parsed))
        if (FormatFinding(f, "f.wxs", &positions, "").empty()) std::abort();
    // Lists of millions of entries only measure the machine; the disassembler's own check
    // reassembles everything, so keep it to images a child's program could be.
    if (bytes.size() > (1u << 20)) return 0;
    DisassemblyOptions options;
    options.decode_media = false;
    Disassembly text;
    if (!Disassemble(parsed, options, &text, &reason) &&
        reason.find("nests deeper than") == std::string::npos)
        std::abort();
    return 0;
}
