// Text values: sharing and copy on write, the clamped operations, lines, the code page and its
// letter cases, collation, temporary files.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "values/text/codepage.h"
#include "values/text/text.h"

namespace {

// Tests Text values and the code page functions directly, with no engine behind them. Small
// helpers turn literals into texts and texts back into strings; a text holds code page bytes, so
// comparisons with non-ASCII literals go through UTF-8 first. Sharing is judged by comparing block
// pointers and reference counts, because equal contents would not reveal an extra copy or a
// missing one. Some tests compare the tables with the system's own converter and locale, and those
// that change the locale or TMPDIR put the old setting back.
Text T(const char* s) {
    return Text::FromCString(s);
}
// Takes an explicit length, so zero bytes can be part of the text; T would stop at the first one.
Text B(std::string_view bytes) {
    return Text::FromBytes(bytes.data(), int32_t(bytes.size()));
}
std::string S(const Text& t) {
    return std::string(t.View());
}
std::string Utf8(const Text& t) {
    return S(ToUtf8(t));
}

// The Czech pangram in both cases, as UTF-8.
constexpr const char* kPangramLower = "příliš žluťoučký kůň úpěl ďábelské ódy";
constexpr const char* kPangramUpper = "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY";

TEST(TextBlockTest, EmptyTextsShareOneStaticBlock) {
    // The temporary Text is gone after this line, but the pointer stays valid because the empty
    // block is static.
    const TextBlock* empty = Text().Block();
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->bytes[0], '\0');
    {
        // The copies and the cleared text are destroyed at the end of this scope, before the count
        // is read. A block that counted its holders would have moved up and down a thousand times,
        // or been freed at zero.
        std::vector<Text> copies(1000, Text());
        Text cleared = T("abc");
        cleared.Clear();
        EXPECT_EQ(cleared.Block(), empty);
        EXPECT_EQ(T("").Block(), empty);
        // A null source gives the empty text whatever length comes with it, so the 5 here must not
        // lead to a read.
        EXPECT_EQ(Text::FromBytes(nullptr, 5).Block(), empty);
        EXPECT_EQ(Text::FromBytes(nullptr, -1).Block(), empty);
        EXPECT_EQ(Text::FromCString(nullptr).Block(), empty);
        EXPECT_EQ(copies[999].Block(), empty);
    }
    // Never counted, so never freed and always seen as shared.
    EXPECT_EQ(empty->refs, kStaticTextRefs);
}

TEST(TextBlockTest, BlockHoldsCountLengthBytesAndZero) {
    const Text t = B(std::string_view("a\0b", 3));
    EXPECT_EQ(t.Block()->refs, 1);
    EXPECT_EQ(t.Block()->length, 3);
    // Compares four bytes for a text of length 3, which includes the terminating zero that the
    // length does not count.
    EXPECT_EQ(std::memcmp(t.Block()->bytes, "a\0b\0", 4), 0);
    EXPECT_EQ(T("hello").Length(), 5);
    // A length of -1 means the source is measured as a C string, so the text ends at the embedded
    // zero.
    EXPECT_EQ(S(Text::FromBytes("hello\0world", -1)), "hello");
}

TEST(TextBlockTest, CopiesShareAndChangesCopyFirst) {
    Text a = T("shared");
    Text b = a;
    EXPECT_EQ(a.Block(), b.Block());
    EXPECT_EQ(a.Block()->refs, 2);

    b.Append("!");
    EXPECT_EQ(S(a), "shared");
    EXPECT_EQ(S(b), "shared!");
    EXPECT_NE(a.Block(), b.Block());
    EXPECT_EQ(a.Block()->refs, 1);
    EXPECT_EQ(b.Block()->refs, 1);

    // Every in-place change leaves the other holder's value alone.
    struct Change {
        const char* name;
        void (*apply)(Text&);
    };
    const Change changes[] = {
        {"SetLength", [](Text& t) { t.SetLength(2); }},
        {"Delete", [](Text& t) { t.Delete(0, 1); }},
        {"TrimLeft", [](Text& t) { t.TrimLeft(); }},
        {"TrimRight", [](Text& t) { t.TrimRight(); }},
        {"ToUpper", [](Text& t) { t.ToUpper(); }},
        {"ToLower", [](Text& t) { t.ToLower(); }},
        {"MutableBytes", [](Text& t) { t.MutableBytes()[0] = 'X'; }},
        {"AppendTwoDigits", [](Text& t) { t.AppendTwoDigits(7); }},
        {"SetHex8", [](Text& t) { t.SetHex8(1); }},
    };
    for (const Change& change : changes) {
        // The sample has blanks at both ends and letters in both cases, so all the listed
        // operations really change something. An operation with nothing to do keeps the block
        // shared, and the count of 1 expected below would then be 2.
        Text original = T(" MiXed ");
        Text copy = original;
        change.apply(copy);
        EXPECT_EQ(S(original), " MiXed ") << change.name;
        EXPECT_EQ(original.Block()->refs, 1) << change.name;
    }
}

TEST(TextBlockTest, UniqueTextsChangeInPlaceAndUnchangedOnesStayShared) {
    Text a = T("abcdef");
    a.MakeUnique();
    // With a single holder there is no one to protect, so the two changes below must work inside
    // this very block and the pointer must not move.
    const TextBlock* block = a.Block();
    a.MutableBytes()[0] = 'A';
    a.Delete(1, 1);
    EXPECT_EQ(a.Block(), block);
    EXPECT_EQ(S(a), "Acdef");

    // Operations with nothing to do do not copy a shared block.
    Text b = T("ABC");
    Text c = b;
    // "ABC" has nothing to raise and no blanks to trim, and the other calls remove or add zero
    // bytes. If one of them detached c anyway, the block comparison would fail.
    c.ToUpper();
    c.Delete(1, 0);
    c.TrimLeft();
    c.TrimRight();
    c.Append("", 0);
    EXPECT_EQ(b.Block(), c.Block());
    // Selecting the whole text shares it.
    EXPECT_EQ(b.Mid(0, 3).Block(), b.Block());
}

TEST(TextBlockTest, SetLengthKeepsThePrefixAndTheZeroByte) {
    Text t = T("abcdef");
    t.SetLength(3);
    EXPECT_EQ(S(t), "abc");
    EXPECT_EQ(t.Bytes()[3], '\0');
    // Growing from 3 to 5 promises only the old prefix and a zero after the new end. Bytes 3 and 4
    // are deliberately left unchecked, so callers have to fill them.
    t.SetLength(5);
    EXPECT_EQ(t.Length(), 5);
    EXPECT_EQ(t.View().substr(0, 3), "abc");
    EXPECT_EQ(t.Bytes()[5], '\0');
    // A negative length counts as 0, and an emptied text goes back to the shared static block
    // instead of keeping its own.
    t.SetLength(-4);
    EXPECT_EQ(t.Length(), 0);
    EXPECT_EQ(t.Block(), Text().Block());
}

TEST(TextBlockTest, AppendGrowsIncludingFromItself) {
    Text t;
    t.Append('a');
    t.Append(T("bc"));
    t.Append("de");
    // The explicit 4 carries the zero byte and the "h" after it; measured as a C string only "fg"
    // would be added.
    t.Append("fg\0h", 4);
    EXPECT_EQ(S(t), std::string("abcdefg\0h", 9));
    t.Append(t);  // the source moves when the block is reallocated
    EXPECT_EQ(S(t), std::string("abcdefg\0habcdefg\0h", 18));
    Text u = T("xy");
    // The source points into the text's own block, which may be reallocated during the append, so
    // the byte has to be fetched before the old block is released. Twelve additions to "xy" give
    // one x and thirteen y.
    for (int32_t i = 0; i < 12; ++i) u.Append(u.Bytes() + 1, 1);
    EXPECT_EQ(S(u), "xyyyyyyyyyyyyy");
    Text big;
    for (int32_t i = 0; i < 10000; ++i) big.Append(char('a' + i % 26));
    EXPECT_EQ(big.Length(), 10000);
    EXPECT_EQ(big.Bytes()[9999], char('a' + 9999 % 26));
    EXPECT_EQ(big.Bytes()[10000], '\0');
}

TEST(TextOpsTest, ConcatAndSelectionsClamp) {
    EXPECT_EQ(S(Text::Concat(T("ab"), T("cd"))), "abcd");
    EXPECT_EQ(S(Text::Concat(T("ab"), "cd")), "abcd");
    EXPECT_EQ(S(Text::Concat(Text(), T("x"))), "x");
    // Joining goes by stored lengths, so a zero at the end of the first text stays in the middle
    // of the result.
    EXPECT_EQ(S(Text::Concat(B(std::string_view("a\0", 2)), T("b"))), std::string("a\0b", 3));

    struct MidCase {
        int32_t start, count;
        const char* result;
    };
    // A start below 0 is moved to 0 and the count is then used in full: -5 with 2 gives "ab". A
    // count beyond the end is cut to what remains, so 2 with 100 gives "cd". A start at or past
    // the length gives the empty text, and so does a negative count.
    const MidCase mids[] = {{2, 100, "cd"}, {-5, 2, "ab"}, {1, 2, "bc"},   {4, 1, ""},
                            {9, 1, ""},     {0, -1, ""},   {0, 4, "abcd"}, {3, 1, "d"}};
    const Text abcd = T("abcd");
    for (const MidCase& c : mids) {
        EXPECT_EQ(S(abcd.Mid(c.start, c.count)), c.result) << c.start << "," << c.count;
    }
    EXPECT_EQ(S(abcd.Left(-1)), "");
    EXPECT_EQ(S(abcd.Left(2)), "ab");
    EXPECT_EQ(S(abcd.Left(10)), "abcd");
    EXPECT_EQ(S(abcd.Right(-1)), "");
    EXPECT_EQ(S(abcd.Right(3)), "bcd");
    EXPECT_EQ(S(abcd.Right(10)), "abcd");

    struct DeleteCase {
        int32_t start, count;
        const char* result;
    };
    // Same clamping as Mid, seen from the other side: -3 with 1 removes the first byte and leaves
    // "bcd", while a start at the length or a negative count removes nothing.
    const DeleteCase deletes[] = {{1, 2, "ad"},   {-3, 1, "bcd"},  {2, 100, "ab"},
                                  {4, 1, "abcd"}, {1, -1, "abcd"}, {0, 4, ""}};
    for (const DeleteCase& c : deletes) {
        Text t = T("abcd");
        t.Delete(c.start, c.count);
        EXPECT_EQ(S(t), c.result) << c.start << "," << c.count;
    }
}

TEST(TextOpsTest, TrimsStopAtTheRightBytes) {
    struct TrimCase {
        std::string_view in;
        std::string_view left;
        std::string_view right;
    };
    // The two directions differ on purpose of these cases: TrimLeft stops at a zero byte, while
    // TrimRight removes zero and control bytes along with blanks, so "a \0" becomes "a". 0x21 is
    // the first byte above the space and must stay. 0xA0 must be compared as unsigned, since as a
    // signed char it is -96 and would pass for a control byte.
    const TrimCase cases[] = {
        {std::string_view("\0 a", 3), std::string_view("\0 a", 3), std::string_view("\0 a", 3)},
        {std::string_view("a \0", 3), std::string_view("a \0", 3), "a"},
        {" \t\r\nab \x01", "ab \x01", " \t\r\nab"},
        {"\x21x\x21", "\x21x\x21", "\x21x\x21"},
        {"   ", "", ""},
        {"", "", ""},
        {"\xA0x", "\xA0x", "\xA0x"},  // the code page's no-break space is not trimmed
    };
    for (const TrimCase& c : cases) {
        Text left = B(c.in);
        left.TrimLeft();
        EXPECT_EQ(left.View(), c.left);
        Text right = B(c.in);
        right.TrimRight();
        EXPECT_EQ(right.View(), c.right);
    }
}

TEST(TextOpsTest, FindsBytesAndTexts) {
    const Text abc = T("abc");
    EXPECT_EQ(abc.FindText(Text()), 0);
    EXPECT_EQ(Text().FindText(Text()), 0);
    EXPECT_EQ(abc.FindText(T("b")), 1);
    EXPECT_EQ(abc.FindText(T("bd")), -1);
    EXPECT_EQ(abc.FindText(T("bc")), 1);
    EXPECT_EQ(abc.FindText(T("abcd")), -1);
    // At index 2 the search matches "bX" and then fails on the third byte. It must go on from
    // index 3, because skipping the partly matched bytes would miss the real match at 4.
    EXPECT_EQ(T("aXbXbXc").FindText(T("bXc")), 4);

    // FindChar reads a C string; FindLastChar and longer searches see every byte.
    const Text zero = B(std::string_view("ab\0cb", 5));
    EXPECT_EQ(zero.FindChar('b'), 1);
    EXPECT_EQ(zero.FindChar('c'), -1);
    EXPECT_EQ(zero.FindChar('\0'), 2);
    // The terminating zero lies outside the text, so it is not found; in the line above, the zero
    // at index 2 is content.
    EXPECT_EQ(abc.FindChar('\0'), -1);
    EXPECT_EQ(zero.FindLastChar('b'), 4);
    EXPECT_EQ(zero.FindLastChar('z'), -1);
    // A one-byte text is searched the way FindChar does it and stops at the zero, although "c" is
    // at index 3. With two bytes the search goes past the zero and finds "cb" there.
    EXPECT_EQ(zero.FindText(T("c")), -1);
    EXPECT_EQ(zero.FindText(T("cb")), 3);
}

TEST(TextOpsTest, CountsAndSelectsLines) {
    struct CountCase {
        const char* text;
        int32_t lines;
    };
    // Only CR followed by LF ends a line; either byte alone is ordinary content, so "a\nb" is one
    // line. A pair at the very end closes the last line without opening another, so "a\r\n" counts
    // 1 and "a\r\nb" counts 2.
    const CountCase counts[] = {{"", 0},     {"a", 1},          {"a\r\n", 1},    {"a\r\nb", 2},
                                {"\r\n", 1}, {"a\nb", 1},       {"\r", 1},       {"\r\n\r\n", 2},
                                {"a\rb", 1}, {"a\r\nb\r\n", 2}, {"a\r\r\nb", 2}, {"\n\r\n", 1}};
    for (const CountCase& c : counts) EXPECT_EQ(T(c.text).LineCount(), c.lines) << c.text;

    struct LineCase {
        const char* text;
        int32_t n;
        const char* line;
    };
    // A negative number selects the first line, and a number past the last line gives the empty
    // text. An empty line and a missing one therefore look alike; LineCount is what tells them
    // apart.
    const LineCase lines[] = {
        {"a\r\nb\r\n", 1, "b"}, {"a\r\nb\r\n", 2, ""},    {"x\r\ny", -1, "x"},
        {"x\r\ny", 1, "y"},     {"x\r\ny", 5, ""},        {"", 0, ""},
        {"one", 0, "one"},      {"a\nb\r\nc", 0, "a\nb"}, {"\r\n\r\nz", 2, "z"},
        {"\r\n\r\nz", 1, ""},   {"a\r", 0, "a\r"},
    };
    for (const LineCase& c : lines) {
        EXPECT_EQ(S(T(c.text).Line(c.n)), c.line) << c.text << " line " << c.n;
    }
}

TEST(TextOpsTest, EqualityAndDigits) {
    EXPECT_TRUE(T("abc").Equals(T("abc")));
    EXPECT_FALSE(T("abc").Equals(T("ABC")));
    // The lengths are part of the comparison, so an extra zero byte at the end makes two texts
    // differ.
    EXPECT_FALSE(T("abc").Equals(B(std::string_view("abc\0", 4))));
    EXPECT_TRUE(Text().Equals(T("")));

    struct DigitCase {
        int32_t n;
        const char* two;
        const char* spaced;
        const char* four;
    };
    // The widths are minimums: 7 is padded to "07", but 2024 is written in full by all three.
    // Unlike the two_digits expression there is no upper limit, while a negative number is still
    // written as 0.
    const DigitCase cases[] = {{7, "07", " 7", "0007"},           {0, "00", " 0", "0000"},
                               {42, "42", "42", "0042"},          {99, "99", "99", "0099"},
                               {2024, "2024", "2024", "2024"},    {-3, "00", " 0", "0000"},
                               {30827, "30827", "30827", "30827"}};
    for (const DigitCase& c : cases) {
        Text two, spaced, four;
        two.AppendTwoDigits(c.n);
        spaced.AppendTwoDigitsSpaced(c.n);
        four.AppendFourDigits(c.n);
        EXPECT_EQ(S(two), c.two) << c.n;
        EXPECT_EQ(S(spaced), c.spaced) << c.n;
        EXPECT_EQ(S(four), c.four) << c.n;
    }
    Text time = T("12:");
    time.AppendTwoDigits(5);
    EXPECT_EQ(S(time), "12:05");

    Text hex = T("replaced entirely");
    // SetHex8 replaces the whole text, whereas the digit functions above add to what is already
    // there.
    hex.SetHex8(0xFFFF);
    EXPECT_EQ(S(hex), "0000FFFF");
    hex.SetHex8(0xDEADBEEF);
    EXPECT_EQ(S(hex), "DEADBEEF");
}

TEST(CodePageTest, CzechTextsSurviveTheCodePage) {
    const Text t = Text::FromUtf8("Nedostatek paměti");
    // One byte per character: the 17 characters take 18 bytes in UTF-8, where ě needs two. It
    // stands at index 14, after ten letters, a space and "pam".
    EXPECT_EQ(t.Length(), 17);
    EXPECT_EQ(uint8_t(t.Bytes()[14]), 0xEC);  // ě
    EXPECT_EQ(Utf8(t), "Nedostatek paměti");

    const Text pangram = Text::FromUtf8(kPangramLower);
    EXPECT_EQ(pangram.Length(), 38);
    EXPECT_EQ(Utf8(pangram), kPangramLower);

    const std::u16string utf16 = u"Žluťoučký kůň €";
    const Text from16 =
        Text::FromUtf16(reinterpret_cast<const uint16_t*>(utf16.data()), int32_t(utf16.size()));
    EXPECT_EQ(from16.Length(), int32_t(utf16.size()));
    EXPECT_EQ(uint8_t(from16.Bytes()[0]), 0x8E);   // Ž
    EXPECT_EQ(uint8_t(from16.Bytes()[14]), 0x80);  // €
    // The buffer is sized by the byte count because one code page byte becomes one UTF-16 unit.
    std::u16string back(size_t(from16.Length()), u'\0');
    CodePageToUtf16(from16.Bytes(), from16.Length(), reinterpret_cast<uint16_t*>(back.data()));
    EXPECT_EQ(back, utf16);
    EXPECT_EQ(Text::FromUtf16(reinterpret_cast<const uint16_t*>(u"ab"), -1).Length(), 2);
}

TEST(CodePageTest, MissingCharactersBecomeQuestionMarks) {
    // One byte per UTF-16 code unit: a character outside the BMP takes two.
    const std::u16string utf16 = u"ñ中a😀";
    const Text t =
        Text::FromUtf16(reinterpret_cast<const uint16_t*>(utf16.data()), int32_t(utf16.size()));
    EXPECT_EQ(S(t), "??a??");
    // From UTF-8 one byte per character; each byte of a malformed sequence gives one "?".
    EXPECT_EQ(S(Text::FromUtf8("ñ中a😀")), "??a?");
    EXPECT_EQ(S(Text::FromUtf8("a\xC3")), "a?");
    // The sequence breaks off after two of its three bytes. Both give a "?", and the x that
    // interrupted it must be kept, not swallowed as the missing byte.
    EXPECT_EQ(S(Text::FromUtf8("\xE4\xBDx")), "??x");
    EXPECT_EQ(S(Text::FromUtf8("\xC0\xAF")), "??");            // overlong "/"
    EXPECT_EQ(S(Text::FromUtf8("\xED\xA0\x80")), "???");       // a lone surrogate
    EXPECT_EQ(S(Text::FromUtf8("\xF4\x90\x80\x80")), "????");  // beyond U+10FFFF
    EXPECT_EQ(S(Text::FromUtf8(std::string_view("a\0b", 3))), std::string("a\0b", 3));
}

TEST(CodePageTest, EveryByteRoundTripsThroughUnicode) {
    char bytes[256];
    for (int32_t i = 0; i < 256; ++i) bytes[i] = char(i);
    const Text all = B(std::string_view(bytes, 256));
    const Text utf8 = ToUtf8(all);
    // The round trip needs a separate code point for each of the 256 bytes. If an unassigned byte
    // became "?", it would come back as 0x3F and differ.
    const Text back = Text::FromUtf8(utf8.View());
    EXPECT_TRUE(back.Equals(all));
    uint16_t units[256];
    CodePageToUtf16(bytes, 256, units);
    char again[256];
    Utf16ToCodePage(units, 256, again);
    EXPECT_EQ(std::memcmp(again, bytes, 256), 0);
    // Spot checks against the published code page.
    EXPECT_EQ(CodePageToUnicode(0x8A), 0x0160);          // Š
    EXPECT_EQ(CodePageToUnicode(0xA5), 0x0104);          // Ą
    EXPECT_EQ(CodePageToUnicode(0xF9), 0x016F);          // ů
    EXPECT_EQ(CodePageToUnicode(0x81), 0x0081);          // undefined: keeps its number
    EXPECT_EQ(UnicodeToCodePage(0x010D), 0xE8);          // č
    EXPECT_EQ(UnicodeToCodePage(0x00E0), uint8_t('?'));  // à is not in the code page
}

// The code page's table is our own; it must be what the system's converter gives, byte for
// byte (undefined bytes keep their number).
TEST(CodePageTest, TableIsTheSystemConverters) {
    iconv_t converter = iconv_open("UTF-16LE", "CP1250");
    if (converter == iconv_t(-1)) GTEST_SKIP() << "the system has no CP1250 converter";
    for (int32_t byte = 0; byte < 256; ++byte) {
        char in = char(byte);
        unsigned char out[4];
        char* in_p = &in;
        char* out_p = reinterpret_cast<char*>(out);
        size_t in_left = 1;
        size_t out_left = sizeof out;
        // The byte's own number is the default, replaced only when iconv converts the byte to
        // exactly one UTF-16 unit: two of the four output bytes used, two left. For a byte that
        // iconv rejects, the default stands.
        uint16_t expected = uint16_t(byte);
        if (iconv(converter, &in_p, &in_left, &out_p, &out_left) != size_t(-1) && out_left == 2) {
            // The unit is put together from its low and high byte by hand, since the output is
            // little-endian whatever the host's byte order.
            expected = uint16_t(out[0] | out[1] << 8);
        }
        // Called with null buffers, iconv returns to its initial state, so a failed byte cannot
        // affect the next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(CodePageToUnicode(uint8_t(byte)), expected) << "byte " << byte;
    }
    iconv_close(converter);
}

TEST(CodePageTest, LetterCasesIncludeAccentedLetters) {
    Text t = Text::FromUtf8(kPangramLower);
    t.ToUpper();
    EXPECT_EQ(Utf8(t), kPangramUpper);
    t.ToLower();
    EXPECT_EQ(Utf8(t), kPangramLower);

    Text other = Text::FromUtf8("ŚŁĄŞŻĽŹŐŰß×µ");
    // The last three stay as they are in both directions: ß has no single capital in the code
    // page, × is not a letter, and the capital of µ is a Greek letter the code page lacks.
    other.ToLower();
    EXPECT_EQ(Utf8(other), "śłąşżľźőűß×µ");
    other.ToUpper();
    EXPECT_EQ(Utf8(other), "ŚŁĄŞŻĽŹŐŰß×µ");

    // Case mapping works as a C string: it stops at a zero byte.
    Text zero = B(std::string_view("ab\0cd", 5));
    zero.ToUpper();
    EXPECT_EQ(zero.View(), std::string_view("AB\0cd", 5));
}

// The table agrees with Unicode's simple case mapping wherever the partner is in the code
// page.
TEST(CodePageTest, CaseTableMatchesUnicode) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // The string setlocale returned may be overwritten by the next call, so its contents are
    // copied before the locale is changed.
    const std::string saved = previous ? previous : "C";
    // A setlocale that returns null leaves the locale as it was, so skipping here needs no
    // restore.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int32_t byte = 0; byte < 256; ++byte) {
        const wint_t c = CodePageToUnicode(uint8_t(byte));
        const wint_t upper = std::towupper(c);
        const wint_t lower = std::towlower(c);
        const uint8_t upper_byte = UnicodeToCodePage(upper);
        const uint8_t lower_byte = UnicodeToCodePage(lower);
        // UnicodeToCodePage gives "?" for a character the code page lacks, so its result counts
        // only if it maps back to the same character. For µ the capital becomes "?", which maps
        // back to 0x3F, and the byte is expected to stay unchanged.
        const uint8_t expect_upper =
            upper != c && CodePageToUnicode(upper_byte) == upper ? upper_byte : uint8_t(byte);
        const uint8_t expect_lower =
            lower != c && CodePageToUnicode(lower_byte) == lower ? lower_byte : uint8_t(byte);
        EXPECT_EQ(CodePageToUpper(uint8_t(byte)), expect_upper) << "byte " << byte;
        EXPECT_EQ(CodePageToLower(uint8_t(byte)), expect_lower) << "byte " << byte;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(CodePageTest, ConvertsToOtherCharacterSets) {
    const Text czech = Text::FromUtf8("Kůň ž€");
    const Text latin2 = ToCharacterSet(czech, "ISO-8859-2");
    // ISO-8859-2 has the letters at other bytes and no euro sign.
    EXPECT_EQ(latin2.View(), std::string_view("K\xF9\xF2 \xBE?"));
    // The euro sign was already replaced by a real "?" on the way out, so the way back cannot
    // restore it.
    EXPECT_TRUE(FromCharacterSet(latin2.Bytes(), latin2.Length(), "ISO-8859-2")
                    .Equals(Text::FromUtf8("Kůň ž?")));
    const Text ascii = ToCharacterSet(czech, "ASCII");
    EXPECT_EQ(S(ascii), "K?? ??");
    // Neither byte of the UTF-8 é is ASCII, and they are judged one by one, which gives two
    // question marks.
    EXPECT_EQ(S(FromCharacterSet("a\xC3\xA9z", 4, "ASCII")), "a??z");
    // UTF-8 and unknown sets take the direct path.
    EXPECT_EQ(S(ToCharacterSet(czech, "UTF-8")), "Kůň ž€");
    EXPECT_EQ(S(ToCharacterSet(czech, "NO-SUCH-SET")), "Kůň ž€");
    // Long texts go through the converter in pieces.
    Text long_text;
    for (int32_t i = 0; i < 3000; ++i) long_text.Append(char(0xF9));  // ů
    const Text long_latin2 = ToCharacterSet(long_text, "ISO-8859-2");
    // An exact length and a clean way back show that no byte is lost or doubled where one piece
    // meets the next.
    EXPECT_EQ(long_latin2.Length(), 3000);
    EXPECT_TRUE(FromCharacterSet(long_latin2.Bytes(), long_latin2.Length(), "ISO-8859-2")
                    .Equals(long_text));
    // The terminal of a test run speaks UTF-8 (or plain ASCII, taken as UTF-8).
    EXPECT_NE(TerminalCharacterSet(), nullptr);
    // The exact bytes can be predicted only for a UTF-8 terminal; with another character set the
    // test stops at the null check.
    if (std::strcmp(TerminalCharacterSet(), "UTF-8") == 0) {
        EXPECT_EQ(S(ToTerminal(czech)), "Kůň ž€");
        EXPECT_TRUE(FromTerminal("Kůň ž€", int32_t(std::strlen("Kůň ž€"))).Equals(czech));
    }
}

TEST(CollationTest, CollatesInTheUsersLocale) {
    EXPECT_TRUE(T("b").CollatesAfter(T("a")));
    EXPECT_FALSE(T("a").CollatesAfter(T("b")));
    // The order is strict: of two equal texts neither comes after the other.
    EXPECT_FALSE(T("a").CollatesAfter(T("a")));
    EXPECT_TRUE(T("ab").CollatesAfter(T("a")));
    EXPECT_FALSE(Text().CollatesAfter(T("a")));
    EXPECT_TRUE(T("a").CollatesAfter(Text()));
    // With their whole lengths: a zero byte is a character that sorts before every other.
    EXPECT_TRUE(B(std::string_view("a\0z", 3)).CollatesAfter(T("a")));
    // Both are equal up to and including the zero byte, so only the bytes behind it decide. A
    // plain strcoll would stop at the zero and call them equal.
    EXPECT_TRUE(B(std::string_view("a\0z", 3)).CollatesAfter(B(std::string_view("a\0y", 3))));
    EXPECT_FALSE(B(std::string_view("a\0y", 3)).CollatesAfter(B(std::string_view("a\0z", 3))));
    EXPECT_FALSE(B(std::string_view("a\0z", 3)).CollatesAfter(T("ab")));
    EXPECT_TRUE(T("ab").CollatesAfter(B(std::string_view("a\0z", 3))));
    EXPECT_FALSE(B(std::string_view("a\0", 2)).CollatesAfter(B(std::string_view("a\0", 2))));
    // Long texts take the heap path.
    const std::string long_a(2000, 'a');
    // The two differ only in an extra byte after 2000 equal ones, so comparing a cut-off copy
    // would find them the same.
    const std::string long_b = long_a + "b";
    EXPECT_TRUE(T(long_b.c_str()).CollatesAfter(T(long_a.c_str())));
}

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("WEXEL_TEST_TMP");
        directory_ = std::string(tmp ? tmp : "/tmp") + "/text_tests";
        std::filesystem::create_directories(directory_);
        const char* old = std::getenv("TMPDIR");
        // A separate flag records whether TMPDIR existed, because an empty value and no variable
        // at all are restored differently.
        had_tmpdir_ = old != nullptr;
        // The value is copied now, since the pointer from getenv may no longer be valid after the
        // setenv below.
        if (old) old_tmpdir_ = old;
        setenv("TMPDIR", directory_.c_str(), 1);
    }
    void TearDown() override {
        if (had_tmpdir_) {
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    std::string directory_;
    std::string old_tmpdir_;
    bool had_tmpdir_ = false;
};

TEST_F(TempFileTest, CreatesUniqueFilesWithThePrefix) {
    const Text first = TempFileName();
    // The first file still exists at this point, so the second name has to differ from it.
    const Text second = TempFileName();
    ASSERT_GT(first.Length(), 0);
    ASSERT_GT(second.Length(), 0);
    EXPECT_FALSE(first.Equals(second));
    for (const Text* name : {&first, &second}) {
        const std::filesystem::path path(std::string(name->View()));
        EXPECT_EQ(path.parent_path(), std::filesystem::path(directory_));
        EXPECT_EQ(path.filename().string().substr(0, 3), "WXL");
        EXPECT_GT(path.filename().string().size(), 3u);
        struct stat info;
        // stat succeeds only if the file is really there: the call creates an empty file and does
        // not merely propose a name.
        ASSERT_EQ(stat(name->Bytes(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 077, 0u);  // private to the user
        std::filesystem::remove(path);
    }
}

TEST_F(TempFileTest, FallsBackToTmpWhenTmpdirIsUnusable) {
    // Overrides the directory from SetUp for this test; TearDown still restores the value from
    // before SetUp.
    setenv("TMPDIR", (directory_ + "/does-not-exist").c_str(), 1);
    const Text name = TempFileName();
    ASSERT_GT(name.Length(), 0);
    // rfind with position 0 can match only at the start, so this checks the directory and the
    // prefix in one step.
    EXPECT_EQ(std::string(name.View()).rfind("/tmp/WXL", 0), 0u);
    std::filesystem::remove(std::string(name.View()));
}

TEST(CurrentDirectoryTest, IsTheWorkingDirectory) {
    // Given a null buffer, getcwd allocates one of the needed size, which is why it is released
    // with free below.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    // CurrentDirectory gives code page bytes and getcwd the system's own, so the former is
    // converted to UTF-8 before the two are compared.
    EXPECT_TRUE(ToUtf8(CurrentDirectory()).Equals(T(cwd)));
    std::free(cwd);
}

}  // namespace
