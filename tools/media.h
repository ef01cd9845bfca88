// Media records in the text form: the words and labels of `(media ...)` entries and the raw
// form of a record (its bytes, framing included, in a file next to the text or as
// hexadecimal inside it), which carries any record that has no exact editable form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wexel::tools {

// The word that introduces a media record in `(media ...)`: the value type stored in the
// section (`picture` is an icon, `background` a picture), or "" for other sections.
const char* MediaWord(int32_t section);
// The section of a media word, or -1.
int32_t MediaSectionOfWord(const std::string& word);

// The label dis gives record `index` of a media section: "picture0", "map3", …
std::string MediaLabel(int32_t section, size_t index);

// Whether `bytes` are exactly one record of the media section, framing included.
bool IsWholeMediaRecord(int32_t section, const std::vector<uint8_t>& bytes);

// The data form of a record: (file "PATH") when `path` is given, else (hex "...").
std::string MediaDataForm(const std::vector<uint8_t>& bytes, const std::string& quoted_path);

// Hexadecimal of bytes, in lines of 64 digits indented by `indent` spaces after the first.
std::string HexLines(const uint8_t* data, size_t size, int indent);

}  // namespace wexel::tools
