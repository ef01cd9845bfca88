// The reader of the program text form: s-expressions with source positions, so that every
// error the assembler reports can name file:line:column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wexel::tools {

struct SourcePos {
    int line = 1;
    int column = 1;
};

// A failure tied to a place in a text file; `Format` gives "file:line:column: message".
struct TextError {
    std::string file;
    SourcePos pos;
    std::string message;
    std::string Format() const;
};

struct Sexpr {
    enum class Kind { List, Symbol, Number, String, Keyword };
    Kind kind = Kind::List;
    // Symbol and Number: the token as written; Keyword: the word after ':'.
    std::string text;
    // String: the UTF-16 code units after escapes (texts in the image are UTF-16).
    std::u16string wide;
    std::vector<Sexpr> items;  // List only
    SourcePos pos;

    bool IsList() const { return kind == Kind::List; }
    bool IsSymbol() const { return kind == Kind::Symbol; }
    bool IsSymbol(const char* s) const { return kind == Kind::Symbol && text == s; }
    bool IsNumber() const { return kind == Kind::Number; }
    bool IsString() const { return kind == Kind::String; }
    bool IsKeyword() const { return kind == Kind::Keyword; }
    // The head symbol of a list, or "" when the list is empty or starts with something else.
    const std::string& Head() const;
};

// The deepest nesting of lists the text form holds. Everything that walks a text's forms (the
// reader, the assembler, the disassembler's check of its own output) stays within it, so no
// text and no image can exhaust the stack.
inline constexpr int kMaxNestingDepth = 1000;

// Parses a whole file into its top-level forms. On failure returns false and fills `error`.
// A UTF-8 byte-order mark at the start is skipped. A list nested deeper than
// kMaxNestingDepth is an error ("nesting deeper than N"); a '(' that is never closed is
// reported at the form the indentation shows was meant to end, naming its head.
bool ReadSexprs(const std::string& file, const std::string& source, std::vector<Sexpr>* forms,
                TextError* error);

// Number tokens: decimal with optional sign, fraction and exponent, or 0x hexadecimal.
bool IsNumberToken(const std::string& token);
bool IsHexToken(const std::string& token);
// Whether the word can be written as a bare symbol and read back as the same symbol.
bool IsSymbolToken(const std::string& token);

// Writes a string literal with escapes for quotes, backslashes, controls and lone surrogates.
std::string QuoteWide(const std::u16string& wide);

// UTF-8 <-> UTF-16. Lone surrogates in `wide` become U+FFFD in UTF-8.
std::u16string Utf8ToWide(const std::string& utf8, bool* ok);
std::string WideToUtf8(const std::u16string& wide);

}  // namespace wexel::tools
