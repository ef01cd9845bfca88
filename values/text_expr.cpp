// TXT handlers over texts and numbers: substrings and lines, case, characters and digit
// forms, date and time texts, and the command line. Every handler fetches its operands into
// temporaries first and writes the caller's slot last, so an operand that reads the very
// text the result replaces still sees its old value.
#include "values/text_expr.h"

#include <cstring>
#include <utility>

#include "engine/bindings.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "engine/tree.h"
#include "startup/base/process.h"
#include "values/time/time_number.h"

Text CommandLineParameter(const char* line, int32_t length, int32_t n) {
    if (n < 0 || line == nullptr || length <= 0) return Text();
    // The line is a C string to the programs that read it: a zero byte ends it.
    length = int32_t(strnlen(line, size_t(length)));
    int32_t pos = 0;
    int32_t start = 0;
    int32_t end = 0;
    // Every pass but the last takes at least one byte, so the walk ends with the line
    // whatever n is.
    for (int64_t k = 0; k <= n; ++k) {
        while (pos < length && uint8_t(line[pos]) <= 32) ++pos;
        if (pos == length) return Text();  // past the last parameter
        start = pos;
        bool quoted = false;
        for (; pos < length; ++pos) {
            const uint8_t c = uint8_t(line[pos]);
            if (c == '"') {
                quoted = !quoted;
            } else if (c <= 32 && !quoted) {
                break;
            }
        }
        end = pos;
    }
    if (end == start) return Text();
    Text param = Text::FromBytes(line + start, end - start);
    char* bytes = param.MutableBytes();
    // Every quote goes, except one that directly follows a removed one: "" stands for ".
    int32_t kept = 0;
    bool after_removed = false;
    for (int32_t i = 0; i < end - start; ++i) {
        if (bytes[i] == '"' && !after_removed) {
            after_removed = true;
            continue;
        }
        bytes[kept++] = bytes[i];
        after_removed = false;
    }
    param.SetLength(kept);
    return param;
}

namespace {

// ---- substrings and lines: the count or position first, then the text ----

void TextLeft(const ExecItem*, Text* result) {  // the first n bytes
    const int32_t n = FetchInt();
    Text text;
    RunNextText(&text);
    *result = text.Left(n);
}

void TextRight(const ExecItem*, Text* result) {  // the text without its first n bytes
    const int32_t n = FetchInt();
    Text text;
    RunNextText(&text);
    // n <= 0 keeps everything; testing it first keeps length - n from overflowing.
    *result = n <= 0 ? std::move(text) : text.Right(text.Length() - n);
}

void TextMid(const ExecItem*, Text* result) {  // count bytes from position start
    const int32_t start = FetchInt();
    const int32_t count = FetchInt();
    Text text;
    RunNextText(&text);
    *result = text.Mid(start, count);
}

void TextLine(const ExecItem*, Text* result) {  // line n, lines separated by "\r\n"
    const int32_t n = FetchInt();
    Text text;
    RunNextText(&text);
    *result = text.Line(n);
}

// ---- case: the operand's copy changes, never a block that others share ----

void TextLower(const ExecItem*, Text* result) {  // the text in lower case
    Text text;
    RunNextText(&text);
    text.ToLower();
    *result = std::move(text);
}

void TextUpper(const ExecItem*, Text* result) {  // the text in upper case
    Text text;
    RunNextText(&text);
    text.ToUpper();
    *result = std::move(text);
}

// ---- characters and digit forms of a number ----

void Char(const ExecItem*, Text* result) {  // one byte: the low 8 bits, a zero byte included
    const char byte = char(uint32_t(FetchInt()) & 0xFF);
    *result = Text::FromBytes(&byte, 1);
}

void TwoDigits(const ExecItem*, Text* result) {  // '00' … '99', the number clamped to 0 … 99
    int32_t n = FetchInt();
    if (n < 0) n = 0;
    if (n > 99) n = 99;
    Text out;
    out.AppendTwoDigits(n);
    *result = std::move(out);
}

void Hex(const ExecItem*, Text* result) {  // eight upper-case hex digits of the 32-bit value
    const uint32_t n = uint32_t(FetchInt());
    Text out;
    out.SetHex8(n);
    *result = std::move(out);
}

// ---- date and time texts of a time number, through the shared calendar record ----
// A year above 9999 keeps all its digits ('1.01.12000'): the four-digit form has no room
// for it, and cutting digits off would show a different year.

void DateText(const ExecItem*, Text* result) {  // ' 5.03.1999'
    FetchCalendar();
    Text out;
    out.AppendTwoDigitsSpaced(Calendar.day);
    out.Append('.');
    out.AppendTwoDigits(Calendar.month);
    out.Append('.');
    out.AppendFourDigits(Calendar.year);
    *result = std::move(out);
}

void DateTextUs(const ExecItem*, Text* result) {  // ' 3/05/1999'
    FetchCalendar();
    Text out;
    out.AppendTwoDigitsSpaced(Calendar.month);
    out.Append('/');
    out.AppendTwoDigits(Calendar.day);
    out.Append('/');
    out.AppendFourDigits(Calendar.year);
    *result = std::move(out);
}

void DateTextIso(const ExecItem*, Text* result) {  // '1999-03-05'
    FetchCalendar();
    Text out;
    out.AppendFourDigits(Calendar.year);
    out.Append('-');
    out.AppendTwoDigits(Calendar.month);
    out.Append('-');
    out.AppendTwoDigits(Calendar.day);
    *result = std::move(out);
}

void AppendMinutesSeconds(Text* out) {
    out->Append(':');
    out->AppendTwoDigits(Calendar.minute);
    out->Append(':');
    out->AppendTwoDigits(Calendar.second);
}

void TimeText(const ExecItem*, Text* result) {  // ' 9:05:07', hours 0 … 23
    FetchCalendar();
    Text out;
    out.AppendTwoDigitsSpaced(Calendar.hour);
    AppendMinutesSeconds(&out);
    *result = std::move(out);
}

void TimeText12(const ExecItem*, Text* result) {  // ' 9:05:07a', hours 1 … 12, 'a' or 'p'
    FetchCalendar();
    const int32_t hour = Calendar.hour % 12;
    Text out;
    out.AppendTwoDigitsSpaced(hour == 0 ? 12 : hour);
    AppendMinutesSeconds(&out);
    out.Append(Calendar.hour >= 12 ? 'p' : 'a');
    *result = std::move(out);
}

// ---- the command line and the program file ----

void CommandLineText(const ExecItem*, Text* result) {  // the whole line, unparsed
    *result = CommandLine != nullptr ? Text::FromBytes(CommandLine, CommandLineLength) : Text();
}

void CommandParam(const ExecItem*, Text* result) {  // parameter n; 0 is the program
    const int32_t n = FetchInt();
    *result = CommandLineParameter(CommandLine, CommandLineLength, n);
}

void ProgramPath(const ExecItem*, Text* result) {  // full path of the program file
    *result = ProgramFileName != nullptr ? Text::FromBytes(ProgramFileName, ProgramFileNameLength)
                                         : Text();
}

// Text expressions, one line each: element, context, handler.
constexpr ElementBinding kTextExprBindings[] = {
    Bind(277, Context::Txt, TextLeft),         // text_left: the first n bytes
    Bind(279, Context::Txt, TextRight),        // text_right: without the first n bytes
    Bind(281, Context::Txt, TextMid),          // text_mid: count bytes from start
    Bind(381, Context::Txt, TextLine),         // text_line: line n
    Bind(289, Context::Txt, TextLower),        // text_lower: lower case
    Bind(290, Context::Txt, TextUpper),        // text_upper: upper case
    Bind(297, Context::Txt, Char),             // char: a one-byte text of a code
    Bind(512, Context::Txt, TwoDigits),        // two_digits: 00 … 99
    Bind(513, Context::Txt, Hex),              // hex: eight hexadecimal digits
    Bind(503, Context::Txt, DateText),         // date_text: day.month.year
    Bind(504, Context::Txt, DateTextUs),       // date_text_us: month/day/year
    Bind(505, Context::Txt, DateTextIso),      // date_text_iso: year-month-day
    Bind(506, Context::Txt, TimeText),         // time_text: hour:minute:second
    Bind(507, Context::Txt, TimeText12),       // time_text_12: with a or p
    Bind(244, Context::Txt, CommandLineText),  // command_line: the whole line, unparsed
    Bind(580, Context::Txt, CommandParam),     // command_param: parameter n
    Bind(581, Context::Txt, ProgramPath),      // program_path: the program's file
};

}  // namespace

void RegisterTextExprBindings() {
    RegisterBindings(kTextExprBindings, "text");
}
