#include "values/text/codepage.h"

#include <iconv.h>
#include <strings.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "startup/base/exit.h"

namespace {

// The characters of the code page's upper half (0x80 … 0xFF), as the system's converter
// gives them (a test compares the two); the five bytes the code page leaves undefined keep
// the character of the same number, so bytes survive every round trip. A table of our own
// spares start-up loading the converter's modules.
constexpr uint16_t kUpperHalf[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

// Kept as two small arrays, so that conversions need no converter at all.
struct CodePageTables {
    bool ready = false;
    uint16_t to_unicode[256];
    // The upper half (0x80 … 0xFF) sorted by character, for the way back.
    uint16_t upper_characters[128];
    uint8_t upper_bytes[128];
};

CodePageTables g_tables;

void BuildTables() {
    CodePageTables& t = g_tables;
    for (int32_t byte = 0; byte < 256; ++byte) {
        t.to_unicode[byte] = byte < 0x80 ? uint16_t(byte) : kUpperHalf[byte - 0x80];
    }

    for (int32_t i = 0; i < 128; ++i) {
        t.upper_bytes[i] = uint8_t(0x80 + i);
        t.upper_characters[i] = t.to_unicode[0x80 + i];
    }
    // Insertion sort: 128 entries, once.
    for (int32_t i = 1; i < 128; ++i) {
        const uint16_t character = t.upper_characters[i];
        const uint8_t byte = t.upper_bytes[i];
        int32_t j = i - 1;
        while (j >= 0 && t.upper_characters[j] > character) {
            t.upper_characters[j + 1] = t.upper_characters[j];
            t.upper_bytes[j + 1] = t.upper_bytes[j];
            --j;
        }
        t.upper_characters[j + 1] = character;
        t.upper_bytes[j + 1] = byte;
    }
    t.ready = true;
}

inline const CodePageTables& Tables() {
    if (!g_tables.ready) BuildTables();
    return g_tables;
}

// Letter pairs of the code page outside A-Z and the block 0xC0 … 0xFE, upper then lower.
constexpr uint8_t kLetterPairs[][2] = {
    {0x8A, 0x9A},  // Š š
    {0x8C, 0x9C},  // Ś ś
    {0x8D, 0x9D},  // Ť ť
    {0x8E, 0x9E},  // Ž ž
    {0x8F, 0x9F},  // Ź ź
    {0xA3, 0xB3},  // Ł ł
    {0xA5, 0xB9},  // Ą ą
    {0xAA, 0xBA},  // Ş ş
    {0xAF, 0xBF},  // Ż ż
    {0xBC, 0xBE},  // Ľ ľ
};

// Upper (to_upper true) or lower case table. 0xC0 … 0xDE pair with 0xE0 … 0xFE except the
// signs × (0xD7) and ÷ (0xF7); ß (0xDF) and µ (0xB5) have no partner in the code page.
constexpr std::array<uint8_t, 256> MakeCaseTable(bool to_upper) {
    std::array<uint8_t, 256> table{};
    for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    auto pair = [&](int32_t upper, int32_t lower) {
        if (to_upper) {
            table[size_t(lower)] = uint8_t(upper);
        } else {
            table[size_t(upper)] = uint8_t(lower);
        }
    };
    for (int32_t c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    for (int32_t c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) pair(c, c + 0x20);
    }
    for (const auto& letters : kLetterPairs) pair(letters[0], letters[1]);
    return table;
}

constexpr std::array<uint8_t, 256> kUpperCase = MakeCaseTable(true);
constexpr std::array<uint8_t, 256> kLowerCase = MakeCaseTable(false);

char* PutUtf8(char* p, uint32_t c) {
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | c >> 6);
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xE0 | c >> 12);
        *p++ = char(0x80 | (c >> 6 & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

// One character from UTF-8 at s (n > 0 bytes left); sets *used to the bytes it takes. A
// malformed sequence (bad lead, missing continuation, overlong form, surrogate, beyond
// U+10FFFF) gives UINT32_MAX and uses one byte.
uint32_t TakeUtf8(const unsigned char* s, int32_t n, int32_t* used) {
    *used = 1;
    const uint32_t lead = s[0];
    if (lead < 0x80) return lead;
    int32_t extra;
    uint32_t c;
    uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return UINT32_MAX;
    }
    if (n <= extra) return UINT32_MAX;
    for (int32_t i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) return UINT32_MAX;
        c = c << 6 | (s[i] & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return UINT32_MAX;
    *used = extra + 1;
    return c;
}

// The converters to and from the terminal for the character set they were opened for.
struct TerminalConverters {
    char character_set[64] = {};
    iconv_t to_terminal = iconv_t(-1);
    iconv_t from_terminal = iconv_t(-1);
};

TerminalConverters g_terminal;

bool IsUtf8Name(const char* name) {
    return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

// Opens (or reuses) the converters for the current character set; false when the system has
// none for it, and the terminal is then spoken to in UTF-8.
bool OpenTerminalConverters(const char* character_set) {
    TerminalConverters& t = g_terminal;
    if (std::strcmp(t.character_set, character_set) == 0) {
        return t.to_terminal != iconv_t(-1) && t.from_terminal != iconv_t(-1);
    }
    if (t.to_terminal != iconv_t(-1)) iconv_close(t.to_terminal);
    if (t.from_terminal != iconv_t(-1)) iconv_close(t.from_terminal);
    std::strncpy(t.character_set, character_set, sizeof t.character_set - 1);
    t.to_terminal = iconv_open(character_set, "UTF-32LE");
    t.from_terminal = iconv_open("UTF-32LE", character_set);
    return t.to_terminal != iconv_t(-1) && t.from_terminal != iconv_t(-1);
}

// Runs converter over in, appending to result; a character it cannot convert or a malformed
// input sequence becomes one kDefaultCharacter (skip_bytes of input skipped). UTF-32LE
// output (from the terminal) is turned into code-page bytes on the way.
void RunConverter(iconv_t converter, const char* in, size_t in_left, int32_t skip_bytes,
                  bool output_is_utf32, Text* result) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in_p = const_cast<char*>(in);
    char chunk[1024];
    auto flush = [&](char* chunk_end) {
        const int32_t produced = int32_t(chunk_end - chunk);
        if (!output_is_utf32) {
            result->Append(chunk, produced);
            return;
        }
        for (int32_t i = 0; i + 4 <= produced; i += 4) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(chunk + i);
            const uint32_t c =
                uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
            result->Append(char(UnicodeToCodePage(c)));
        }
    };
    bool finishing = false;
    for (;;) {
        char* out_p = chunk;
        size_t out_left = sizeof chunk;
        const size_t status = finishing ? iconv(converter, nullptr, nullptr, &out_p, &out_left)
                                        : iconv(converter, &in_p, &in_left, &out_p, &out_left);
        const int error = status == size_t(-1) ? errno : 0;
        flush(out_p);
        if (error == E2BIG) continue;
        if (!finishing && (error == EILSEQ || error == EINVAL)) {
            // Terminal character sets keep ASCII, so the default character is one byte in
            // either direction.
            result->Append(kDefaultCharacter);
            const size_t skip =
                error == EINVAL || size_t(skip_bytes) > in_left ? in_left : size_t(skip_bytes);
            in_p += skip;
            in_left -= skip;
            continue;
        }
        if (finishing || error != 0) return;
        finishing = true;
    }
}

}  // namespace

uint16_t CodePageToUnicode(uint8_t byte) {
    return Tables().to_unicode[byte];
}

uint8_t UnicodeToCodePage(uint32_t code_point) {
    if (code_point < 0x80) return uint8_t(code_point);
    const CodePageTables& t = Tables();
    int32_t low = 0;
    int32_t high = 127;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const uint32_t found = t.upper_characters[middle];
        if (found == code_point) return t.upper_bytes[middle];
        if (found < code_point) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return uint8_t(kDefaultCharacter);
}

uint8_t CodePageToUpper(uint8_t byte) {
    return kUpperCase[byte];
}
uint8_t CodePageToLower(uint8_t byte) {
    return kLowerCase[byte];
}

void Utf16ToCodePage(const uint16_t* units, int32_t n, char* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = char(UnicodeToCodePage(units[i]));
}

void CodePageToUtf16(const char* bytes, int32_t n, uint16_t* out) {
    const CodePageTables& t = Tables();
    for (int32_t i = 0; i < n; ++i) out[i] = t.to_unicode[uint8_t(bytes[i])];
}

int32_t CodePageToUtf8(const char* bytes, int32_t n, char* out) {
    const CodePageTables& t = Tables();
    char* p = out;
    for (int32_t i = 0; i < n; ++i) p = PutUtf8(p, t.to_unicode[uint8_t(bytes[i])]);
    return int32_t(p - out);
}

int32_t Utf8ToCodePage(const char* utf8, int32_t n, char* out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    int32_t written = 0;
    int32_t i = 0;
    while (i < n) {
        int32_t used;
        const uint32_t c = TakeUtf8(s + i, n - i, &used);
        out[written++] = c == UINT32_MAX ? kDefaultCharacter : char(UnicodeToCodePage(c));
        i += used;
    }
    return written;
}

Text ToUtf8(const Text& t) {
    const int32_t n = t.Length();
    if (n == 0) return Text();
    if (n > (INT32_MAX - kTextBlockOverheadBytes) / kMaxUtf8BytesPerChar) OutOfMemory();
    Text result;
    result.SetLength(n * kMaxUtf8BytesPerChar);
    const int32_t length = CodePageToUtf8(t.Bytes(), n, result.MutableBytes());
    result.SetLength(length);
    return result;
}

Text ToTerminal(const Text& t) {
    return ToCharacterSet(t, TerminalCharacterSet());
}

Text FromTerminal(const char* bytes, int32_t n) {
    return FromCharacterSet(bytes, n, TerminalCharacterSet());
}

Text ToCharacterSet(const Text& t, const char* character_set) {
    if (IsUtf8Name(character_set) || !OpenTerminalConverters(character_set)) return ToUtf8(t);
    Text result;
    const CodePageTables& tables = Tables();
    // Through UTF-32 in pieces: the converter then reports each character it cannot write.
    char utf32[256];
    int32_t i = 0;
    while (i < t.Length()) {
        int32_t filled = 0;
        for (; i < t.Length() && filled + 4 <= int32_t(sizeof utf32); ++i, filled += 4) {
            const uint16_t c = tables.to_unicode[uint8_t(t.Bytes()[i])];
            utf32[filled] = char(c & 0xFF);
            utf32[filled + 1] = char(c >> 8);
            utf32[filled + 2] = 0;
            utf32[filled + 3] = 0;
        }
        RunConverter(g_terminal.to_terminal, utf32, size_t(filled), 4, false, &result);
    }
    return result;
}

Text FromCharacterSet(const char* bytes, int32_t n, const char* character_set) {
    if (bytes == nullptr || n <= 0) return Text();
    if (IsUtf8Name(character_set) || !OpenTerminalConverters(character_set)) {
        return Text::FromUtf8(std::string_view(bytes, size_t(n)));
    }
    Text result;
    RunConverter(g_terminal.from_terminal, bytes, size_t(n), 1, true, &result);
    return result;
}
