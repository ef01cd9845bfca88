// The disassembler and the check on program trees of any shape. The input is a sequence of
// 9-byte records, each one item: a byte choosing GLOBAL, LOCAL or PROGRAM, then eight bytes
// squeezed into the item's words so that most items name real elements, sections and
// records. The disassembler reassembles its own text and refuses only trees deeper than the
// text form holds; anything else it cannot write back is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/elements.h"
#include "tools/check.h"
#include "tools/disassembler.h"
#include "tools/media_records.h"

using namespace wexel::tools;

namespace {

ImageFile BaseImage() {
    ImageFile image;
    for (int k = 0; k < 8; ++k) {
        image.texts.push_back(std::u16string(1, char16_t('a' + k)));
        image.reals.push_back(uint64_t(k) << 52);
    }
    image.bools = {0, 1, 2, 255};
    for (int32_t s = kSectionPicture; s <= kSectionMusic; ++s)
        for (size_t k = 0; k < 2; ++k) image.records[s].push_back(EmptyMediaRecord(s, k));
    return image;
}

ProgItem ItemOf(const uint8_t* b) {
    static const auto elements = AllElements();
    ProgItem item{};
    item.flags = b[0];
    item.ref_block = int32_t(b[1] % 5) - 1;
    item.ref_index = int32_t(b[2] % 24) - 1;
    item.data_block = int32_t(b[3] % 17) - 1;
    item.data_index = int32_t(b[4] % 12) - 1;
    item.icon = b[5] % 4 == 3 ? 1 : 0;
    item.name = int32_t(b[6] % 10) - 1;
    item.function_id = b[7] == 255 ? 9999 : elements[b[7] % elements.size()].function_id;
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    static const ImageFile kBase = BaseImage();
    ImageFile image = kBase;
    for (size_t at = 0; at + 9 <= size; at += 9)
        image.items[data[at] % kTreeSectionCount].push_back(ItemOf(data + at + 1));
    (void)CheckProgram(image);
    DisassemblyOptions options;
    options.decode_media = false;
    Disassembly text;
    std::string reason;
    if (!Disassemble(image, options, &text, &reason) &&
        reason.find("nests deeper than") == std::string::npos)
        std::abort();
    return 0;
}
