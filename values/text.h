// Text: the one string type of the run-time. A handle to a reference-counted block of bytes
// in Windows-1250, shared on copy and copied on the first change in place. Positions and
// counts are clamped, never rejected. A text may hold zero bytes; the block always keeps one
// zero byte after its last byte so its bytes can go to the system as a C string.
#pragma once

#include <cstdint>
#include <string_view>

struct TextBlock {
    int32_t refs;
    int32_t length;
    char bytes[1];  // length bytes, then a zero byte
};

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
    static Text FromUtf16(const uint16_t* units, int32_t n);  // one byte per code unit
    static Text FromUtf8(std::string_view utf8);              // terminal and tool input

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
    void TrimLeft();
    void TrimRight();
    int32_t FindChar(char c) const;
    int32_t FindLastChar(char c) const;
    int32_t FindText(const Text& t) const;
    int32_t LineCount() const;
    Text Line(int32_t n) const;
    void ToUpper();
    void ToLower();
    bool Equals(const Text& t) const;
    bool CollatesAfter(const Text& t) const;
    void AppendTwoDigits(int32_t n);
    void AppendTwoDigitsSpaced(int32_t n);
    void AppendFourDigits(int32_t n);
    void SetHex8(uint32_t n);


private:
    explicit Text(TextBlock* block) : block_(block) {}
    TextBlock* block_;
};

Text NumberToText(double x);
double TextToNumber(const Text& t);
double TextToNumber(const char* c_string);

// A new, empty temporary file "WXL…" in $TMPDIR (or /tmp), created with mkstemp; its full
// path, or the empty text when none can be made.
Text TempFileName();
Text CurrentDirectory();
