/*
 * Builds, edits, searches and compares reference-counted byte texts, and uses them to make
 * temporary file and working directory names. Block sizes pass one range check before memory is
 * requested. An edit in place first obtains a block with count 1, through MakeUnique or Resize,
 * because other handles may hold the same block. Queries read the block as it is, and a result
 * equal to a whole operand shares that operand's block instead of copying it.
 */
#include "values/text/text.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "startup/base/exit.h"
#include "values/text/codepage.h"

// Never counted and never written: MakeUnique sees it as shared and copies before any change.
constinit TextBlock g_shared_empty_text = {kStaticTextRefs, 0, {0}};

namespace {

// Storage for a block of n bytes; a text that cannot be addressed with 32-bit lengths cannot
// be had, which is running out of memory.
int32_t BlockBytes(int64_t n) {
    // Tested in 64 bits before the narrowing, so the sum below cannot overflow; the largest length
    // that passes is INT32_MAX - 9.
    if (n > INT32_MAX - kTextBlockOverheadBytes) OutOfMemory();
    return int32_t(n) + kTextBlockOverheadBytes;
}

// start and count clamped to the bytes of a text of the given length.
void Clamp(int32_t length, int32_t* start, int32_t* count) {
    if (*start < 0) *start = 0;
    if (*start > length) *start = length;
    if (*count < 0) *count = 0;
    // Subtracting from length, not adding start and count, avoids overflow: length 5, start 3,
    // count INT32_MAX gives count 2.
    if (*count > length - *start) *count = length - *start;
}

bool IsLineBreak(const char* bytes, int32_t length, int32_t i) {
    return i + 1 < length && bytes[i] == '\r' && bytes[i + 1] == '\n';
}

// The two decimal digits of 0 … 99; larger values keep all their digits rather than spill
// into the characters after '9', and negative ones count as 0.
int32_t TwoOrMoreDigits(int32_t n, char* out) {
    // Digits come out lowest first and are turned round at the end: 7 gives "7", is padded to "70"
    // and is written as "07", while 120 stays "120". No zero byte is written, so callers must use
    // the returned count.
    if (n < 0) n = 0;
    char reversed[10];
    int32_t count = 0;
    do {
        reversed[count++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (count == 1) reversed[count++] = '0';
    for (int32_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

// Only the closing zero byte is set here; the caller must fill the n bytes before the text is
// read.
TextBlock* Text::NewBlock(int32_t n) {
    TextBlock* block = static_cast<TextBlock*>(Allocate(BlockBytes(n)));
    block->refs = 1;
    block->length = n;
    block->bytes[n] = '\0';
    return block;
}

// A sole owner's block is reallocated and may move, so pointers into it are stale afterwards. A
// shared or static block is left untouched for its other holders. Bytes gained by growing are not
// set here.
void Text::Resize(int32_t n) {
    if (block_->refs == 1) {
        block_ = static_cast<TextBlock*>(Reallocate(block_, BlockBytes(n)));
    } else {
        TextBlock* copy = NewBlock(n);
        const int32_t kept = block_->length < n ? block_->length : n;
        std::memcpy(copy->bytes, block_->bytes, size_t(kept));
        Release(block_);
        block_ = copy;
    }
    block_->length = n;
    block_->bytes[n] = '\0';
}

Text Text::FromBytes(const char* bytes, int32_t n) {
    if (bytes == nullptr) return Text();
    // The scan is bounded so that the length found always fits a block.
    if (n < 0) n = int32_t(strnlen(bytes, INT32_MAX - kTextBlockOverheadBytes));
    if (n == 0) return Text();
    TextBlock* block = NewBlock(n);
    std::memcpy(block->bytes, bytes, size_t(n));
    return Text(block);
}

Text Text::FromCString(const char* s) {
    return FromBytes(s, -1);
}

Text Text::FromUtf16(const uint16_t* units, int32_t n) {
    if (units == nullptr) return Text();
    if (n < 0) {
        n = 0;
        while (units[n] != 0) ++n;
    }
    if (n == 0) return Text();
    TextBlock* block = NewBlock(n);
    Utf16ToCodePage(units, n, block->bytes);
    return Text(block);
}

Text Text::FromUtf8(std::string_view utf8) {
    if (utf8.empty()) return Text();
    // The overhead is added and taken off again just for the range check. One byte per UTF-8 byte
    // is enough room, since each character becomes one byte; a two-byte letter leaves n = 2 and
    // length = 1, and Resize trims the rest.
    const int32_t n = BlockBytes(int64_t(utf8.size())) - kTextBlockOverheadBytes;
    Text result(NewBlock(n));
    const int32_t length = Utf8ToCodePage(utf8.data(), n, result.block_->bytes);
    result.Resize(length);
    return result;
}

char* Text::MutableBytes() {
    MakeUnique();
    return block_->bytes;
}

void Text::Clear() {
    Release(block_);
    block_ = &g_shared_empty_text;
}

void Text::MakeUnique() {
    // The static empty block never has count 1, so it is copied too and its bytes stay unwritten.
    if (block_->refs == 1) return;
    TextBlock* copy = NewBlock(block_->length);
    std::memcpy(copy->bytes, block_->bytes, size_t(block_->length));
    Release(block_);
    block_ = copy;
}

void Text::SetLength(int32_t n) {
    // Length zero returns to the shared empty block instead of keeping an allocation with no
    // bytes.
    if (n <= 0) {
        Clear();
        return;
    }
    Resize(n);
}

void Text::Append(const char* bytes, int32_t n) {
    if (bytes == nullptr) return;
    if (n < 0) n = int32_t(strnlen(bytes, INT32_MAX - kTextBlockOverheadBytes));
    if (n == 0) return;
    const int32_t old_length = block_->length;
    // The bytes may be this text's own, which the resize can move.
    const uintptr_t own = reinterpret_cast<uintptr_t>(block_->bytes);
    const uintptr_t source = reinterpret_cast<uintptr_t>(bytes);
    // The position is kept as an offset because the old address may be gone after Resize.
    // Appending "abc" from its second byte gives offset 1 and n = 2, and the result is "abcbc".
    const bool inside = source >= own && source <= own + uintptr_t(old_length);
    const int32_t offset = inside ? int32_t(source - own) : 0;
    Resize(int32_t(BlockBytes(int64_t(old_length) + n) - kTextBlockOverheadBytes));
    if (inside) bytes = block_->bytes + offset;
    std::memmove(block_->bytes + old_length, bytes, size_t(n));
}

void Text::Append(const Text& t) {
    if (t.Length() == 0) return;
    if (Length() == 0) {
        *this = t;
        return;
    }
    Append(t.Bytes(), t.Length());
}

void Text::Append(const char* c_string) {
    Append(c_string, -1);
}

void Text::Append(char byte) {
    Append(&byte, 1);
}

Text Text::Concat(const Text& a, const Text& b) {
    if (b.Length() == 0) return a;
    if (a.Length() == 0) return b;
    TextBlock* block =
        NewBlock(BlockBytes(int64_t(a.Length()) + b.Length()) - kTextBlockOverheadBytes);
    std::memcpy(block->bytes, a.Bytes(), size_t(a.Length()));
    std::memcpy(block->bytes + a.Length(), b.Bytes(), size_t(b.Length()));
    return Text(block);
}

Text Text::Concat(const Text& a, const char* c_string) {
    // The copy shares a's block until Append resizes it, which gives result its own block and
    // leaves a unchanged.
    Text result = a;
    result.Append(c_string);
    return result;
}

Text Text::Mid(int32_t start, int32_t count) const {
    // After clamping, count equals the length only if start is 0, so the test below does mean the
    // whole text. Count is also never negative here, which FromBytes would take as a request to
    // scan for a zero byte.
    Clamp(Length(), &start, &count);
    // The whole text needs no copy: a shared block is never changed in place.
    if (count == Length()) return *this;
    return FromBytes(Bytes() + start, count);
}

Text Text::Left(int32_t n) const {
    return Mid(0, n);
}

Text Text::Right(int32_t n) const {
    if (n < 0) n = 0;
    // Clamped before the subtraction, so an n beyond the length gives the whole text and not a
    // negative start.
    if (n > Length()) n = Length();
    return Mid(Length() - n, n);
}

void Text::Delete(int32_t start, int32_t count) {
    Clamp(Length(), &start, &count);
    if (count == 0) return;
    // The tail is moved within the block, so the block must be private first. Deleting 2 bytes at
    // 1 from "abcdef" moves "def" to position 1, and SetLength(4) leaves "adef".
    MakeUnique();
    std::memmove(block_->bytes + start, block_->bytes + start + count,
                 size_t(block_->length - start - count));
    SetLength(block_->length - count);
}

void Text::TrimLeft() {
    int32_t count = 0;
    while (count < Length()) {
        const uint8_t byte = uint8_t(Bytes()[count]);
        if (byte < 1 || byte > 32) break;
        ++count;
    }
    // With nothing to trim, Delete returns before it copies, so a shared block stays shared.
    Delete(0, count);
}

void Text::TrimRight() {
    int32_t length = Length();
    while (length > 0 && uint8_t(Bytes()[length - 1]) <= 32) --length;
    if (length != Length()) SetLength(length);
}

int32_t Text::FindChar(char c) const {
    const int32_t limit = int32_t(strnlen(Bytes(), size_t(Length())));
    // Only a zero byte inside the text is found, not the one that closes it.
    if (c == '\0') return limit < Length() ? limit : -1;
    const void* found = std::memchr(Bytes(), c, size_t(limit));
    return found ? int32_t(static_cast<const char*>(found) - Bytes()) : -1;
}

int32_t Text::FindLastChar(char c) const {
    // Unlike FindChar, this searches the full length, and zero bytes do not stop it.
    const void* found = memrchr(Bytes(), c, size_t(Length()));
    return found ? int32_t(static_cast<const char*>(found) - Bytes()) : -1;
}

int32_t Text::FindText(const Text& t) const {
    if (t.Length() == 0) return 0;
    // A single byte follows FindChar and its stop at the first zero byte; longer texts are sought
    // through the full length.
    if (t.Length() == 1) return FindChar(t.Bytes()[0]);
    const void* found = memmem(Bytes(), size_t(Length()), t.Bytes(), size_t(t.Length()));
    return found ? int32_t(static_cast<const char*>(found) - Bytes()) : -1;
}

int32_t Text::LineCount() const {
    const int32_t length = Length();
    if (length <= 1) return length;
    int32_t breaks = 0;
    for (int32_t i = 0; i + 1 < length; ++i) {
        if (IsLineBreak(Bytes(), length, i)) {
            ++breaks;
            ++i;
        }
    }
    // A final break closes the last line and opens no new one: "a\r\nb" has 2 lines, "a\r\n" has
    // 1.
    return IsLineBreak(Bytes(), length, length - 2) ? breaks : breaks + 1;
}

Text Text::Line(int32_t n) const {
    if (n < 0) n = 0;
    const int32_t length = Length();
    int32_t start = 0;
    int32_t line = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (!IsLineBreak(Bytes(), length, i)) continue;
        if (line == n) return Mid(start, i - start);
        ++line;
        start = i + 2;
        ++i;
    }
    return line == n ? Mid(start, length - start) : Text();
}

void Text::ToUpper() {
    // The first loop only looks for a byte that would change, so a text already in upper case
    // keeps its shared block.
    int32_t i = 0;
    while (i < Length() && Bytes()[i] != '\0' &&
           CodePageToUpper(uint8_t(Bytes()[i])) == uint8_t(Bytes()[i])) {
        ++i;
    }
    if (i == Length() || Bytes()[i] == '\0') return;
    char* bytes = MutableBytes();
    for (; i < Length() && bytes[i] != '\0'; ++i)
        bytes[i] = char(CodePageToUpper(uint8_t(bytes[i])));
}

void Text::ToLower() {
    int32_t i = 0;
    while (i < Length() && Bytes()[i] != '\0' &&
           CodePageToLower(uint8_t(Bytes()[i])) == uint8_t(Bytes()[i])) {
        ++i;
    }
    if (i == Length() || Bytes()[i] == '\0') return;
    // Fetched only now, since making the block unique can replace it; i stays valid because the
    // copy holds the same bytes.
    char* bytes = MutableBytes();
    for (; i < Length() && bytes[i] != '\0'; ++i)
        bytes[i] = char(CodePageToLower(uint8_t(bytes[i])));
}

bool Text::Equals(const Text& t) const {
    // Handles on one block are equal without reading it; otherwise zero bytes are compared like
    // the rest.
    return block_ == t.block_ ||
           (Length() == t.Length() && std::memcmp(Bytes(), t.Bytes(), size_t(Length())) == 0);
}

bool Text::CollatesAfter(const Text& t) const {
    // strcoll follows the locale in force, so this comes before the first comparison.
    EnsureUserLocale();
    // The collation takes each text with its whole length: a zero byte is a character that
    // sorts before every other, so the texts are compared piece by piece between zero bytes.
    const char* a_bytes = Bytes();
    const char* b_bytes = t.Bytes();
    int32_t a_left = Length();
    int32_t b_left = t.Length();
    while (true) {
        const int32_t a_length = int32_t(strnlen(a_bytes, size_t(a_left)));
        const int32_t b_length = int32_t(strnlen(b_bytes, size_t(b_left)));
        // Comparisons of short texts (the usual case) convert on the stack.
        char stack[512];
        // Both UTF-8 forms lie one after the other in a single buffer, each with a zero byte,
        // hence the 2. The 64-bit sum cannot overflow for long texts.
        const int64_t needed = (int64_t(a_length) + b_length) * kMaxUtf8BytesPerChar + 2;
        char* buffer = needed <= int64_t(sizeof stack)
                           ? stack
                           : static_cast<char*>(Allocate(BlockBytes(needed)));
        char* a = buffer;
        const int32_t a_utf8 = CodePageToUtf8(a_bytes, a_length, a);
        a[a_utf8] = '\0';
        char* b = a + a_utf8 + 1;
        b[CodePageToUtf8(b_bytes, b_length, b)] = '\0';
        const int order = strcoll(a, b);
        if (buffer != stack) Free(buffer);
        if (order != 0) return order > 0;
        // Equal up to a zero byte or the end: the text that goes on is the greater one.
        const bool a_more = a_length < a_left;
        const bool b_more = b_length < b_left;
        // If either text has ended, this one is greater only when it alone goes on: "a", zero
        // byte, "b" collates after "a", but not the reverse, and equal texts give false.
        if (!a_more || !b_more) return a_more && !b_more;
        // Steps over the piece and its zero byte, so each pass shortens both texts and the loop
        // ends.
        a_bytes += a_length + 1;
        a_left -= a_length + 1;
        b_bytes += b_length + 1;
        b_left -= b_length + 1;
    }
}

void Text::AppendTwoDigits(int32_t n) {
    // Ten characters hold the largest 32-bit value, 2147483647.
    char digits[10];
    Append(digits, TwoOrMoreDigits(n, digits));
}

void Text::AppendTwoDigitsSpaced(int32_t n) {
    char digits[10];
    const int32_t count = TwoOrMoreDigits(n, digits);
    // A leading zero can only be padding or the padded 0 itself, so 5 gives " 5", 0 gives " 0" and
    // 12 is unchanged.
    if (digits[0] == '0') digits[0] = ' ';
    Append(digits, count);
}

void Text::AppendFourDigits(int32_t n) {
    if (n < 0) n = 0;
    // 1999 is written as "19" and "99". For 12000 the first part is 120, which keeps its three
    // digits, giving "12000".
    AppendTwoDigits(n / 100);
    AppendTwoDigits(n % 100);
}

void Text::SetHex8(uint32_t n) {
    // Any old content is overwritten: the digits are filled from the right, lowest four bits
    // first, so 26 gives "0000001A".
    Resize(8);
    for (int32_t i = 7; i >= 0; --i) {
        block_->bytes[i] = "0123456789ABCDEF"[n & 15];
        n >>= 4;
    }
}

Text TempFileName() {
    const char* environment = std::getenv("TMPDIR");
    const char* directories[2] = {environment, "/tmp"};
    for (const char* directory : directories) {
        // An unset or empty TMPDIR falls through to /tmp, as does a directory where no file can be
        // made.
        if (directory == nullptr || *directory == '\0') continue;
        Text path;
        if (directory[0] != '/') {
            path = ToUtf8(CurrentDirectory());
            path.Append('/');
        }
        path.Append(directory);
        if (path.Bytes()[path.Length() - 1] != '/') path.Append('/');
        path.Append("WXLXXXXXX");
        // mkstemp writes the chosen name over the six X's, so it needs private, writable bytes.
        // The path stays in UTF-8 here, as the system expects.
        const int fd = mkstemp(path.MutableBytes());
        if (fd < 0) continue;
        close(fd);
        // The name must survive the code page, or the program could never open it again.
        Text name = Text::FromUtf8(path.View());
        if (ToUtf8(name).Equals(path)) return name;
        // The file already exists at this point, so it is removed before the next directory is
        // tried.
        unlink(path.Bytes());
    }
    return Text();
}

Text CurrentDirectory() {
    // getcwd sizes its own buffer, so deep directories are not cut at a fixed limit.
    char* directory = getcwd(nullptr, 0);
    if (directory == nullptr) return Text();
    Text result = Text::FromUtf8(directory);
    // getcwd allocated this with malloc, so it goes back through std::free and not the memory
    // manager's Free.
    std::free(directory);
    return result;
}
