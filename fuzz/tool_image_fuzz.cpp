// The tools' image reader and disassembler on arbitrary bytes: whatever parses must write
// back byte for byte, and the disassembly of anything that parses must reproduce it (the
// disassembler checks that itself and reports a failure as a reason).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/disassembler.h"
#include "tools/image_file.h"

using namespace wexel::tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    Bytes bytes(data, data + size);
    ImageFile image;
    std::string reason;
    if (!ParseImage(bytes, &image, &reason)) return 0;
    if (WriteImage(image) != bytes) std::abort();
    Disassembly disassembly;
    DisassemblyOptions options;
    options.decode_media = false;
    if (!Disassemble(image, options, &disassembly, &reason)) std::abort();
    return 0;
}
