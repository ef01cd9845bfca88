/*
 * Gives media sections their words and labels, and renders a record's raw bytes for the text form.
 * The words live in MediaWord alone; the other functions look them up there, so reading and
 * writing cannot drift apart.
 */
#include "tools/media.h"

#include "startup/base/image_format.h"
#include "tools/image_file.h"

namespace wexel::tools {

const char* MediaWord(int32_t section) {
    switch (section) {
        case kSectionPicture:
            return "picture";
        case kSectionMap:
            return "map";
        case kSectionBackground:
            return "background";
        case kSectionSprite:
            return "sprite";
        case kSectionSound:
            return "sound";
        case kSectionMusic:
            return "music";
        default:
            return "";
    }
}

int32_t MediaSectionOfWord(const std::string& word) {
    for (int32_t k = kSectionPicture; k <= kSectionMusic; ++k)
        if (word == MediaWord(k)) return k;
    return -1;
}

std::string MediaLabel(int32_t section, size_t index) {
    return std::string(MediaWord(section)) + std::to_string(index);
}

bool IsWholeMediaRecord(int32_t section, const std::vector<uint8_t>& bytes) {
    // RecordLength gives -1 for a record that does not fit, which equals no size, so cut-off bytes
    // fail here just as surplus ones do.
    return RecordLength(section, bytes.data(), bytes.size()) == int64_t(bytes.size());
}

std::string MediaDataForm(const std::vector<uint8_t>& bytes, const std::string& quoted_path) {
    // The path is inserted as it comes and must already carry its quotes.
    if (!quoted_path.empty()) return "(file " + quoted_path + ")";
    return "(hex \"" + HexLines(bytes.data(), bytes.size(), 8) + "\")";
}

std::string HexLines(const uint8_t* data, size_t size, int indent) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // Breaking before byte 32, 64 and so on leaves no newline at the end: 33 bytes give 64
        // digits, a break, the indent and 2 digits.
        if (i > 0 && i % 32 == 0) {
            out += '\n';
            out.append(size_t(indent), ' ');
        }
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

}  // namespace wexel::tools
