// TXT handlers over texts and numbers: substrings and lines, case, characters and digit
// forms, date and time texts, and the command line. Every handler fetches its operands into
// temporaries first and writes the caller's slot last, so an operand that reads the very
// text the result replaces still sees its old value.
#include "values/text_expr.h"

#include <cstring>
#include <utility>

#include "engine/compile_owners.h"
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
    for (int32_t k = 0; k <= n; ++k) {
        while (pos < length && uint8_t(line[pos]) <= 32) ++pos;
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

HandlerPtr Txt(TextHandler h) {
    HandlerPtr p;
    p.text = h;
    return p;
}

CompileResult Result(bool compiled) {
    return compiled ? CompileResult::kCompiled : CompileResult::kFailed;
}

// A number operand; an item without one does not compile.
CompileResult Unary(int32_t index, TextHandler h) {
    return Result(EmitWithOperand(CompileNum, index, Txt(h)));
}

// A text operand; an item without one does not compile.
CompileResult TextOperand(int32_t index, TextHandler h) {
    return Result(EmitWithOperandText(index, Txt(h)));
}

}  // namespace

CompileResult CompileTextExprOp(int32_t index) {
    switch (ProgramItem(index).function_id) {
        case 277:  // text_left: count (1), text
            Emit(TextLeft);
            CompileParamNum(index, 20278, 1);
            CompileParamText(index, 20292);
            return CompileResult::kCompiled;
        case 279:  // text_right: bytes dropped at the start (0), text
            Emit(TextRight);
            CompileParamNum(index, 20280, 0);
            CompileParamText(index, 20292);
            return CompileResult::kCompiled;
        case 281:  // text_mid: start (0), count (1), text
            Emit(TextMid);
            CompileParamNum(index, 20282, 0);
            CompileParamNum(index, 20283, 1);
            CompileParamText(index, 20292);
            return CompileResult::kCompiled;
        case 381:  // text_line: line number (0), text
            Emit(TextLine);
            CompileParamNum(index, 20382, 0);
            CompileParamText(index, 20292);
            return CompileResult::kCompiled;
        case 289:
            return TextOperand(index, TextLower);
        case 290:
            return TextOperand(index, TextUpper);
        case 297:
            return Unary(index, Char);
        case 512:
            return Unary(index, TwoDigits);
        case 513:
            return Unary(index, Hex);
        case 503:
            return Unary(index, DateText);
        case 504:
            return Unary(index, DateTextUs);
        case 505:
            return Unary(index, DateTextIso);
        case 506:
            return Unary(index, TimeText);
        case 507:
            return Unary(index, TimeText12);
        case 244:
            Emit(CommandLineText);
            return CompileResult::kCompiled;
        case 580:
            return Unary(index, CommandParam);
        case 581:
            Emit(ProgramPath);
            return CompileResult::kCompiled;
        default:
            return CompileResult::kNotMine;
    }
}

HandlerNameTable TextExprHandlerNames() {
    static const HandlerName kNames[] = {
        Named(TextLeft, "text_left"),
        Named(TextRight, "text_right"),
        Named(TextMid, "text_mid"),
        Named(TextLine, "text_line"),
        Named(TextLower, "text_lower"),
        Named(TextUpper, "text_upper"),
        Named(Char, "char"),
        Named(TwoDigits, "two_digits"),
        Named(Hex, "hex"),
        Named(DateText, "date_text"),
        Named(DateTextUs, "date_text_us"),
        Named(DateTextIso, "date_text_iso"),
        Named(TimeText, "time_text"),
        Named(TimeText12, "time_text_12"),
        Named(CommandLineText, "command_line"),
        Named(CommandParam, "command_param"),
        Named(ProgramPath, "program_path"),
    };
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
