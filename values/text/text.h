// Text: the one string type of the run-time. A handle to a reference-counted block of bytes
// in Windows-1250, shared on copy and copied on the first change in place. Positions and
// counts are clamped, never rejected. A text may hold zero bytes; the block always keeps one
// zero byte after its last byte so its bytes can go to the system as a C string.
#pragma once

#include <cstdint>
#include <string_view>

#include "startup/base/memory.h"

// One heap block from the memory manager: refs, length, the bytes, one zero byte; a block of
// n bytes takes n + 9 bytes of storage.
struct TextBlock {
    int32_t refs;
    int32_t length;
    char bytes[1];  // length bytes, then a zero byte
};

// Storage of a block for n bytes: the two counts, the bytes and the closing zero byte.
inline constexpr int32_t kTextBlockOverheadBytes = 9;

// The count of the shared empty block. It is never counted up or down, so the block is
// never freed, and MakeUnique always sees it as shared.
inline constexpr int32_t kStaticTextRefs = 0x40000000;

class Text {
public:
    Text();  // the shared empty text
    Text(const Text& other);
    Text(Text&& other) noexcept;
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept;
    ~Text();

    static Text FromBytes(const char* bytes, int32_t n);  // n < 0: up to the first zero byte
    static Text FromCString(const char* s);               // null: empty
    // One byte per UTF-16 code unit; units the code page lacks become "?". n < 0: up to the
    // first zero unit.
    static Text FromUtf16(const uint16_t* units, int32_t n);
    // One byte per character; characters the code page lacks and malformed sequences become
    // "?". For input from tools and the system, which speak UTF-8.
    static Text FromUtf8(std::string_view utf8);

    int32_t Length() const { return block_->length; }
    const char* Bytes() const { return block_->bytes; }  // always zero-terminated
    std::string_view View() const { return {block_->bytes, size_t(block_->length)}; }
    char* MutableBytes();  // makes unique first
    const TextBlock* Block() const { return block_; }

    void Clear();  // back to the shared empty text
    void MakeUnique();
    void SetLength(int32_t n);
    void Append(const Text& t);
    void Append(const char* bytes, int32_t n);
    void Append(const char* c_string);
    void Append(char byte);
    static Text Concat(const Text& a, const Text& b);
    static Text Concat(const Text& a, const char* c_string);
    Text Left(int32_t n) const;
    Text Right(int32_t n) const;
    Text Mid(int32_t start, int32_t count) const;
    void Delete(int32_t start, int32_t count);
    void TrimLeft();                 // leading bytes 1 … 32; a zero byte stops it
    void TrimRight();                // trailing bytes 0 … 32
    int32_t FindChar(char c) const;  // as a C string: stops at the first zero byte
    int32_t FindLastChar(char c) const;
    int32_t FindText(const Text& t) const;
    int32_t LineCount() const;  // lines separated by "\r\n"
    Text Line(int32_t n) const;
    void ToUpper();  // Windows-1250 letters, accented ones included; as a C string
    void ToLower();
    bool Equals(const Text& t) const;
    // Collation of the user's locale on the UTF-8 forms, as C strings.
    bool CollatesAfter(const Text& t) const;
    void AppendTwoDigits(int32_t n);
    void AppendTwoDigitsSpaced(int32_t n);
    void AppendFourDigits(int32_t n);
    void SetHex8(uint32_t n);

private:
    explicit Text(TextBlock* block) : block_(block) {}
    static void Retain(TextBlock* block);
    static void Release(TextBlock* block);
    // Resizes to n bytes (n >= 0), unique afterwards, keeping the first min(old, n) bytes.
    void Resize(int32_t n);
    // A private block of length n (n >= 0) with its zero byte written; count 1.
    static TextBlock* NewBlock(int32_t n);
    TextBlock* block_;
};

// The one block of every empty text made by initialisation or clearing.
extern TextBlock g_shared_empty_text;

// Copies and releases are the hot path of every value table and operand: kept inline.
inline void Text::Retain(TextBlock* block) {
    if (block != &g_shared_empty_text) ++block->refs;
}
inline void Text::Release(TextBlock* block) {
    if (block != &g_shared_empty_text && --block->refs == 0) Free(block);
}

inline Text::Text() : block_(&g_shared_empty_text) {}
inline Text::Text(const Text& other) : block_(other.block_) {
    Retain(block_);
}
inline Text::Text(Text&& other) noexcept : block_(other.block_) {
    other.block_ = &g_shared_empty_text;
}
inline Text& Text::operator=(const Text& other) {
    Retain(other.block_);  // first, so that assigning a text to itself keeps its block
    Release(block_);
    block_ = other.block_;
    return *this;
}
inline Text& Text::operator=(Text&& other) noexcept {
    if (this != &other) {
        Release(block_);
        block_ = other.block_;
        other.block_ = &g_shared_empty_text;
    }
    return *this;
}
inline Text::~Text() {
    Release(block_);
}

// The decimal form of a number that the language shows: 15 significant digits, "." as the
// separator, "1#INF" for +infinity, "0" for NaN and both zeros.
Text NumberToText(double x);
// Reads a number from the start of a text as a C string; the rest is ignored and there is no
// error result (nothing readable gives 0).
double TextToNumber(const Text& t);
double TextToNumber(const char* c_string);

// The bytes NumberToText makes, without a Text: at most kNumberTextMaxBytes - 1 bytes and a
// zero byte are written to out; the result is the length.
inline constexpr int32_t kNumberTextMaxBytes = 32;
int32_t FormatNumber(double x, char* out);
// The general conversion by scaling in the extended format: FormatNumber writes an integer
// below 2^63 from its digits instead wherever that gives the same text, and hands every other
// number to this. (Tests compare the two.)
int32_t FormatNumberByScaling(double x, char* out);

// A new, empty temporary file "WXL…" in $TMPDIR (or /tmp), created with mkstemp; its full
// path, or the empty text when none can be made.
Text TempFileName();
// The working directory in the code page; the empty text when it cannot be read.
Text CurrentDirectory();
