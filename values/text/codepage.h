// The run-time's one 8-bit code page, Windows-1250: every text of the image, of data files
// and of windows is in it. Conversions to the system's Unicode forms, its letter cases, and
// the terminal's character set for console and error output.
#pragma once

#include <cstdint>

#include "startup/base/locale.h"
#include "values/text/text.h"

// What a character becomes where the code page (or the terminal) has no byte for it.
inline constexpr char kDefaultCharacter = '?';

// The character of a code-page byte. The five bytes the code page leaves undefined stand for
// the C1 controls of the same number, so that every byte survives a trip through Unicode.
uint16_t CodePageToUnicode(uint8_t byte);
// The byte of a character, or kDefaultCharacter when the code page has none.
uint8_t UnicodeToCodePage(uint32_t code_point);

// Letter case by the code page's letters, accented ones included; other bytes unchanged.
uint8_t CodePageToUpper(uint8_t byte);
uint8_t CodePageToLower(uint8_t byte);

// n units to exactly n bytes: one byte per UTF-16 code unit (a surrogate gives one "?").
void Utf16ToCodePage(const uint16_t* units, int32_t n, char* out);
// n bytes to exactly n UTF-16 code units.
void CodePageToUtf16(const char* bytes, int32_t n, uint16_t* out);

// Each code-page byte takes at most this many bytes of UTF-8.
inline constexpr int32_t kMaxUtf8BytesPerChar = 3;
// n bytes to UTF-8 in out (room for kMaxUtf8BytesPerChar * n bytes); returns the length.
int32_t CodePageToUtf8(const char* bytes, int32_t n, char* out);
// n bytes of UTF-8 to code-page bytes in out (room for n bytes); returns the length. One byte
// per character; a malformed sequence gives one "?" per byte it spoils.
int32_t Utf8ToCodePage(const char* utf8, int32_t n, char* out);

// A text as UTF-8 bytes, for the system (file names, collation, the window layer). The result
// holds UTF-8, not code-page bytes.
Text ToUtf8(const Text& t);
// A text in the terminal's character set, for console and error output.
Text ToTerminal(const Text& t);
// Bytes read from the terminal (console input) as a code-page text.
Text FromTerminal(const char* bytes, int32_t n);

// The same for a named character set (as iconv names it, ASCII-compatible); a set the system
// cannot convert is taken as UTF-8.
Text ToCharacterSet(const Text& t, const char* character_set);
Text FromCharacterSet(const char* bytes, int32_t n, const char* character_set);
