// Files in and out of the tools: every read bounded, every write checked, and the reasons
// worded as the run-time words them, so that `wexel` and `wexel-tool` say the same about the
// same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wexel::tools {

using Bytes = std::vector<uint8_t>;

// The largest file the tools read: a program image records its size in 32 bits, so no input
// larger than that can become part of one.
inline constexpr uint64_t kMaxInputFileBytes = 0xFFFFFFFFull;

// Reads a whole regular file of at most `max_bytes`. False with "PATH: cannot open: ...",
// "PATH: is a directory", "PATH: is not a regular file", "PATH: is larger than ..." or
// "PATH: cannot read: ..." otherwise.
bool ReadFileBytes(const std::string& path, Bytes* bytes, std::string* reason,
                   uint64_t max_bytes = kMaxInputFileBytes);

// Writes a whole file. False with "PATH: cannot create: ..." or "PATH: write error: ...".
bool WriteFileBytes(const std::string& path, const Bytes& bytes, std::string* reason);

// Writes to standard output and flushes it. False with "standard output: write error: ..."
// when any of it could not be written (a full disk, a closed pipe).
bool WriteStandardOutput(const std::string& text, std::string* reason);

// What a file that holds no program is, by its first bytes, for messages such as "is a PNG
// image": "a PNG image", "a text file", "a ZIP archive", ..., or "data of an unknown kind".
std::string DescribeFileKind(const uint8_t* bytes, size_t size_bytes);

// The reason a file's bytes hold no program image when they are neither an image nor an
// executable: "is a PNG image, not a program image or a program's executable".
std::string NotAProgramReason(const uint8_t* bytes, size_t size_bytes);

// Whether the bytes read as program text: the first form, after an optional byte-order mark,
// white space and comments, opens with '('.
bool LooksLikeProgramText(const uint8_t* bytes, size_t size_bytes);

}  // namespace wexel::tools
