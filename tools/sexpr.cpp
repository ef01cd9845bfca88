/*
 * Reads program text into nested forms and provides the token tests and conversions for writing
 * such text back. ReadSexprs runs a Reader, which makes one pass, recursing once per nested list,
 * and stops at the first error with its position filled in. Text is UTF-8 in the source, while
 * string literals are held as UTF-16, so the same decoding and encoding helpers serve both
 * directions. The reader and the token tests share one definition of delimiters and numbers, which
 * keeps written tokens readable.
 */
#include "tools/sexpr.h"

#include <cstdio>

namespace wexel::tools {

std::string TextError::Format() const {
    return file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " +
           message;
}

const std::string& Sexpr::Head() const {
    // Returned by reference, so the empty result needs static storage. It stands for a non-list,
    // an empty list, or a list that does not start with a symbol.
    static const std::string kNone;
    if (kind != Kind::List || items.empty() || !items[0].IsSymbol()) return kNone;
    return items[0].text;
}

namespace {

// These characters end a bare token. A colon is not among them, so "a:b" is one symbol.
bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '"' || c == ';' || c == ' ' || c == '\t' || c == '\n' ||
           c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 when malformed.
int32_t DecodeUtf8(const std::string& s, size_t* i) {
    // The index moves only on success; on -1 it still points at the bad sequence. Example: C3 A9
    // starts with cp = 3 and ends as (3 << 6) | 0x29 = 0xE9.
    unsigned char c = static_cast<unsigned char>(s[*i]);
    int extra = 0;
    int32_t cp = 0;
    if (c < 0x80) {
        ++*i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    // The last byte of the sequence must lie inside the string, which rejects one cut off at the
    // end.
    if (*i + extra >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        unsigned char d = static_cast<unsigned char>(s[*i + k]);
        if ((d & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point that needs each length. Longer spellings are refused, such as C0 80
    // for 0, as are encoded surrogates and values above 0x10FFFF.
    static const int32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *i += extra + 1;
    return cp;
}

// Values from 0x10000 up become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
// and 0xDE00.
void AppendCodePoint(std::u16string* out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back(char16_t(0xD800 + (cp >> 10)));
        out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(char16_t(cp));
    }
}

// Does not test for surrogates, so callers must join pairs and deal with lone ones first. Example:
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Good for one pass over one source. It keeps references to the file name and text, which must
// outlive it, and writes to the error only on failure.
class Reader {
public:
    Reader(const std::string& file, const std::string& src, TextError* error)
        : file_(file), src_(src), error_(error) {}

    // Forms finished before an error stay in the vector, so the return value decides whether they
    // may be used. A source with only spaces and comments succeeds with no forms. Jumping over the
    // byte-order mark by setting at_ directly leaves the column at 1.
    bool ReadAll(std::vector<Sexpr>* forms) {
        // A byte-order mark is how some editors start a UTF-8 file; it is not part of the text.
        if (src_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
        while (true) {
            SkipSpace();
            if (at_ >= src_.size()) return true;
            if (src_[at_] == ')') return Fail(Here(), "unexpected ')'");
            Sexpr form;
            if (!ReadForm(&form)) return false;
            forms->push_back(std::move(form));
        }
    }

private:
    // A list being read, for the report of one that is never closed.
    struct OpenForm {
        // Points at a form still held by an active ReadForm call or by ReadAll. It stays valid
        // because the entry is popped when the list closes, before the form is moved into its
        // parent.
        const Sexpr* form;
        int line_indent;  // column of the first token on the line where the list opens
    };
    // The first list still open at a line that starts at or left of the line it opened on:
    // where the indentation shows a ')' is missing.
    struct MissingClose {
        bool found = false;
        SourcePos pos;
        std::string head;
        int line = 0;  // the line indented as if the list were closed
    };

    SourcePos Here() const { return {line_, column_}; }

    static std::string Opener(const Sexpr& form) {
        const std::string& head = form.Head();
        return head.empty() ? "'('" : "'(" + head + "'";
    }

    // At the first token of a line: the innermost list opened on an earlier line whose line
    // starts at this column or to its right should have been closed by now.
    void NoteLineStart(int column) {
        // The first mismatch is kept, since it lies nearest to the missing parenthesis; later
        // lines would only repeat its effects.
        if (missing_.found) return;
        for (size_t k = open_.size(); k-- > 0;) {
            const OpenForm& open = open_[k];
            if (open.form->pos.line < line_ && open.line_indent >= column) {
                missing_.found = true;
                missing_.pos = open.form->pos;
                missing_.head = Opener(*open.form);
                missing_.line = line_;
                return;
            }
        }
    }

    // Reached only when the input ends inside a list. Indentation just improves this message;
    // balanced text with odd indentation is accepted.
    bool FailNeverClosed(const Sexpr& innermost) {
        if (missing_.found)
            return Fail(missing_.pos, missing_.head + " is not closed: line " +
                                          std::to_string(missing_.line) +
                                          " is indented as if it were");
        return Fail(innermost.pos, Opener(innermost) + " is never closed");
    }

    bool Fail(SourcePos pos, const std::string& message) {
        error_->file = file_;
        error_->pos = pos;
        error_->message = message;
        return false;
    }

    // Advances over one byte; columns count characters, not bytes.
    void Advance() {
        // Apart from the skipped byte-order mark, at_ moves only here, so line and column stay in
        // step with it, also across newlines inside strings and escapes.
        char c = src_[at_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column_;
        }
    }

    void SkipSpace() {
        while (at_ < src_.size()) {
            char c = src_[at_];
            // Stops before the newline so that the branch below handles it and marks a new line
            // start. A line holding only a comment never reaches the indentation test.
            if (c == ';') {
                while (at_ < src_.size() && src_[at_] != '\n') Advance();
            } else if (c == '\n') {
                Advance();
                // Set only for newlines between tokens. Lines inside a string literal therefore
                // say nothing about indentation.
                at_line_start_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                Advance();
            } else {
                if (at_line_start_) {
                    at_line_start_ = false;
                    line_indent_ = column_;
                    // A line that starts by closing lists says nothing about the open ones.
                    if (c != ')') NoteLineStart(column_);
                }
                return;
            }
        }
    }

    // The caller must have skipped spaces and made sure that a character is left and that it is
    // not ')'. That guarantees a bare token has at least one character, which the token[0] test
    // below relies on.
    bool ReadForm(Sexpr* out) {
        out->pos = Here();
        char c = src_[at_];
        if (c == '(') {
            // open_ holds one entry per enclosing list, and each costs one level of recursion, so
            // this bounds the stack. Exactly kMaxNestingDepth levels are accepted.
            if (open_.size() >= size_t(kMaxNestingDepth))
                return Fail(out->pos, "nesting deeper than " + std::to_string(kMaxNestingDepth));
            Advance();
            out->kind = Sexpr::Kind::List;
            open_.push_back({out, line_indent_});
            while (true) {
                SkipSpace();
                if (at_ >= src_.size()) return FailNeverClosed(*out);
                if (src_[at_] == ')') {
                    Advance();
                    open_.pop_back();
                    return true;
                }
                Sexpr item;
                if (!ReadForm(&item)) return false;
                out->items.push_back(std::move(item));
            }
        }
        if (c == '"') return ReadString(out);
        size_t start = at_;
        while (at_ < src_.size() && !IsDelimiter(src_[at_])) Advance();
        std::string token = src_.substr(start, at_ - start);
        // Checked before classification, so the text of keywords, numbers and symbols is always
        // valid UTF-8.
        size_t check = 0;
        while (check < token.size()) {
            if (DecodeUtf8(token, &check) < 0) return Fail(out->pos, "invalid UTF-8 in token");
        }
        out->text = token;
        // Keywords are tested before numbers, so ":12" is a keyword with the text "12".
        if (token[0] == ':') {
            if (token.size() == 1) return Fail(out->pos, "':' without a keyword name");
            out->kind = Sexpr::Kind::Keyword;
            out->text = token.substr(1);
        } else if (IsNumberToken(token)) {
            out->kind = Sexpr::Kind::Number;
        } else {
            // Whatever is not a complete number ends up here: "-" and "12ab" are symbols, not
            // errors.
            out->kind = Sexpr::Kind::Symbol;
        }
        return true;
    }

    // The result goes into wide, and text is left alone. Raw newlines are allowed. An unclosed
    // string is reported at its opening quote, a bad escape at its backslash.
    bool ReadString(Sexpr* out) {
        out->kind = Sexpr::Kind::String;
        Advance();  // opening quote
        while (true) {
            if (at_ >= src_.size()) return Fail(out->pos, "string is never closed");
            SourcePos pos = Here();
            char c = src_[at_];
            if (c == '"') {
                Advance();
                return true;
            }
            if (c == '\\') {
                Advance();
                if (at_ >= src_.size()) return Fail(out->pos, "string is never closed");
                char e = src_[at_];
                Advance();
                switch (e) {
                    case 'n':
                        out->wide.push_back(u'\n');
                        break;
                    case 't':
                        out->wide.push_back(u'\t');
                        break;
                    case 'r':
                        out->wide.push_back(u'\r');
                        break;
                    // Takes a single digit, so \07 is a zero code unit followed by the character
                    // 7.
                    case '0':
                        out->wide.push_back(u'\0');
                        break;
                    case '\\':
                        out->wide.push_back(u'\\');
                        break;
                    case '"':
                        out->wide.push_back(u'"');
                        break;
                    case 'u': {
                        if (at_ >= src_.size() || src_[at_] != '{')
                            return Fail(pos, "expected '{' after \\u");
                        Advance();
                        uint32_t cp = 0;
                        int digits = 0;
                        while (at_ < src_.size() && IsHexDigit(src_[at_]) && digits < 7) {
                            char h = src_[at_];
                            cp = cp * 16 + uint32_t(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                            ++digits;
                            Advance();
                        }
                        if (digits == 0 || at_ >= src_.size() || src_[at_] != '}')
                            return Fail(pos, "expected hexadecimal digits and '}' in \\u{...}");
                        Advance();
                        if (cp > 0x10FFFF) return Fail(pos, "code point above U+10FFFF");
                        // Code points up to U+FFFF are single code units, lone surrogates
                        // included, so any UTF-16 text of an image can be written.
                        AppendCodePoint(&out->wide, cp);
                        break;
                    }
                    default:
                        return Fail(pos, std::string("unknown escape \\") + e);
                }
                continue;
            }
            // Decoding runs on a copy of the index. Advance then catches up byte by byte, so the
            // position stays right.
            size_t i = at_;
            int32_t cp = DecodeUtf8(src_, &i);
            if (cp < 0) return Fail(pos, "invalid UTF-8 in string");
            while (at_ < i) Advance();
            AppendCodePoint(&out->wide, uint32_t(cp));
        }
    }

    const std::string& file_;
    const std::string& src_;
    TextError* error_;
    size_t at_ = 0;
    int line_ = 1;
    int column_ = 1;
    bool at_line_start_ = true;
    int line_indent_ = 1;
    std::vector<OpenForm> open_;
    MissingClose missing_;
};

}  // namespace

bool ReadSexprs(const std::string& file, const std::string& source, std::vector<Sexpr>* forms,
                TextError* error) {
    Reader reader(file, source, error);
    return reader.ReadAll(forms);
}

// The length test asks for at least one digit after the prefix: "-0x1F" passes, "0x" does not.
bool IsHexToken(const std::string& t) {
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (t.size() < i + 3 || t[i] != '0' || (t[i + 1] != 'x' && t[i + 1] != 'X')) return false;
    for (size_t k = i + 2; k < t.size(); ++k)
        if (!IsHexDigit(t[k])) return false;
    return true;
}

// A decimal point needs a digit on both sides and an exponent needs at least one digit. "+5" and
// "1.5e-3" pass, while ".5", "5." and "1e" fail.
bool IsNumberToken(const std::string& t) {
    if (IsHexToken(t)) return true;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (i >= t.size() || !IsDigit(t[i])) return false;
    while (i < t.size() && IsDigit(t[i])) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (i >= t.size() || !IsDigit(t[i])) return false;
        while (i < t.size() && IsDigit(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        if (i >= t.size() || !IsDigit(t[i])) return false;
        while (i < t.size() && IsDigit(t[i])) ++i;
    }
    // Any leftover character means the token is not a number.
    return i == t.size();
}

// A name that passes reads back as one symbol with the same text. The test is stricter than the
// reader, which accepts control and invisible characters in a symbol.
bool IsSymbolToken(const std::string& t) {
    if (t.empty() || t[0] == ':' || IsNumberToken(t)) return false;
    for (char c : t)
        if (IsDelimiter(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    size_t i = 0;
    while (i < t.size()) {
        int32_t cp = DecodeUtf8(t, &i);
        // Invisible or spacing characters would make the text form misleading to read.
        if (cp < 0 || (cp >= 0x80 && cp < 0xA1) || cp == 0xAD || cp == 0xFEFF ||
            (cp >= 0x2000 && cp <= 0x200F) || cp == 0x2028 || cp == 0x2029 || cp == 0x3000)
            return false;
    }
    return true;
}

// The counterpart of ReadString: reading the result back gives the same code units, lone
// surrogates included.
std::string QuoteWide(const std::u16string& w) {
    std::string out = "\"";
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t u = w[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            // Reverses AppendCodePoint: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra step of i below skips the second half.
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            AppendUtf8(&out, cp);
            ++i;
            continue;
        }
        char buf[16];
        // Each continue goes to the next code unit of the outer loop; only the default case
        // reaches the code after the switch.
        switch (u) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case 0:
                out += "\\0";
                continue;
            default:
                break;
        }
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || (u >= 0xD800 && u <= 0xDFFF) ||
            u == 0xFEFF || u == 0x2028 || u == 0x2029) {
            std::snprintf(buf, sizeof buf, "\\u{%X}", unsigned(u));
            out += buf;
        } else {
            AppendUtf8(&out, u);
        }
    }
    return out + "\"";
}

// At the first malformed sequence it clears the flag and returns what was decoded so far, so
// callers must test ok, which may not be null.
std::u16string Utf8ToWide(const std::string& s, bool* ok) {
    std::u16string out;
    *ok = true;
    size_t i = 0;
    while (i < s.size()) {
        int32_t cp = DecodeUtf8(s, &i);
        if (cp < 0) {
            *ok = false;
            return out;
        }
        AppendCodePoint(&out, uint32_t(cp));
    }
    return out;
}

// Lone surrogates become U+FFFD, so this conversion can lose information; QuoteWide is the one
// that keeps every code unit.
std::string WideToUtf8(const std::u16string& w) {
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t u = w[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (w[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(&out, 0xFFFD);
        } else {
            AppendUtf8(&out, u);
        }
    }
    return out;
}

}  // namespace wexel::tools
