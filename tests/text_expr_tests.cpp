// TXT expressions over texts and numbers: substrings with their clamping and slot defaults,
// case changes on shared texts, characters and digit forms, date and time texts, and the
// command line with the parameter rules.
#include <cstring>
#include <string>
#include <vector>

#include "exec_test_support.h"
#include "startup/base/process.h"
#include "values/text_expr.h"

namespace {

using namespace std::string_literals;

// Builds expressions as node trees, compiles them as TXT, runs them and compares the resulting
// bytes; the splitting of a command line is also tested directly, without the engine. The small
// node builders supply operands, and Check carries most tests: it adds all expressions to the
// image, loads it once, then compiles and runs them in order within one engine, so state left by
// one case is visible to the next. The command-line fixture reuses this machinery and replaces the
// process globals that the expressions read, restoring them afterwards.
Node Un(int32_t id, Node x) {
    return Op(id, {std::move(x)});
}
Node NaNNumber() {
    return Un(102, Lit("-1"));
}  // sqrt of -1

// A time number made by time_make from calendar fields.
Node TimeOf(const char* year, const char* month, const char* day, const char* hour,
            const char* minute, const char* second) {
    return Op(487,
              {Slot(20488, {Lit(year)}), Slot(20489, {Lit(month)}), Slot(20490, {Lit(day)}),
               Slot(20491, {Lit(hour)}), Slot(20492, {Lit(minute)}), Slot(20493, {Lit(second)})});
}

// The name of a handler, as the dump gives it.
std::string NameOf(HandlerPtr handler) {
    return HandlerNameOf(handler);
}

class TextExprTest : public EngineTest {
protected:
    // The expected value is a std::string and not a C string, so that a result may contain a zero
    // byte, as "char 0" does.
    struct Case {
        const char* what;
        Node expr;
        std::string expected;
    };
    // Compiles every expression as TXT and compares the bytes it gives.
    void Check(const std::vector<Case>& cases) {
        std::vector<int32_t> items;
        // Body returns the item of the body itself and the expression is the item after it, hence
        // the + 1. The indexes are collected in a first pass because the image must be complete
        // before Load, and compiling comes after it.
        for (const Case& c : cases) items.push_back(Body({c.expr}) + 1);
        Load();
        for (size_t k = 0; k < cases.size(); ++k) {
            int32_t p = CompileAt(CompileText, items[k]);
            // A negative position means there is no code to run, so the test stops here instead of
            // running from an invalid place.
            ASSERT_GE(p, 0) << cases[k].what << " did not compile";
            EXPECT_EQ(RunText(p), cases[k].expected) << cases[k].what;
            // The code just compiled is the last in ExecCode, so a handler that read exactly its
            // own operands leaves cur at the end. Stopping short or running past would give a
            // correct text by luck and break whatever follows in a real program.
            EXPECT_EQ(cur, ExecCode.items + ExecCode.count) << cases[k].what << " left operands";
        }
    }
    // The handler names of the code that one expression compiles to.
    std::string Shape(int32_t item) {
        int32_t p = CompileAt(CompileText, item);
        if (p < 0) return "(none)";
        std::string out;
        for (int32_t i = p; i < ExecCode.count; ++i) {
            if (!out.empty()) out += ' ';
            out += NameOf(ExecCode.items[i].handler);
        }
        return out;
    }
};

TEST_F(TextExprTest, SubstringsClampAndUseSlotDefaults) {
    int32_t abc = AddText("abc");
    int32_t lines = AddText("a\r\nb\r\n");
    auto left = [&](std::vector<Node> slots) { return Op(277, std::move(slots)); };
    auto text = [&](int32_t t) { return Slot(20292, {TextLit(t)}); };
    // Numbers are rounded to the nearest integer, ties to even, so 2.5 takes 2 characters. "right"
    // takes the offset to start from, not a count: 1 on "abc" gives "bc". For "mid" a negative
    // start becomes 0 before the count is applied, so -5 with 2 gives "ab" and the count is not
    // used up by the missing positions. NaN acts like a number that is zero or less: nothing from
    // the left, the whole text from the right.
    Check({
        {"left default 1", left({text(abc)}), "a"},
        {"left 2", left({Slot(20278, {Lit("2")}), text(abc)}), "ab"},
        {"left -1", left({Slot(20278, {Lit("-1")}), text(abc)}), ""},
        {"left 10", left({Slot(20278, {Lit("10")}), text(abc)}), "abc"},
        {"left 2.5 (to even)", left({Slot(20278, {Lit("2.5")}), text(abc)}), "ab"},
        {"left NaN", left({Slot(20278, {NaNNumber()}), text(abc)}), ""},
        {"left without text", left({Slot(20278, {Lit("2")})}), ""},
        {"right default 0", Op(279, {text(abc)}), "abc"},
        {"right 1", Op(279, {Slot(20280, {Lit("1")}), text(abc)}), "bc"},
        {"right 3", Op(279, {Slot(20280, {Lit("3")}), text(abc)}), ""},
        {"right 5", Op(279, {Slot(20280, {Lit("5")}), text(abc)}), ""},
        {"right -4", Op(279, {Slot(20280, {Lit("-4")}), text(abc)}), "abc"},
        {"right NaN", Op(279, {Slot(20280, {NaNNumber()}), text(abc)}), "abc"},
        {"mid default 0, 1", Op(281, {text(abc)}), "a"},
        {"mid 2, 10", Op(281, {Slot(20282, {Lit("2")}), Slot(20283, {Lit("10")}), text(abc)}), "c"},
        {"mid -5, 2", Op(281, {Slot(20282, {Lit("-5")}), Slot(20283, {Lit("2")}), text(abc)}),
         "ab"},
        {"mid 1, -1", Op(281, {Slot(20282, {Lit("1")}), Slot(20283, {Lit("-1")}), text(abc)}), ""},
        {"mid 7, 1", Op(281, {Slot(20282, {Lit("7")}), Slot(20283, {Lit("1")}), text(abc)}), ""},
        // Slots are found by number, not by order.
        {"mid slots reversed",
         Op(281, {text(abc), Slot(20283, {Lit("2")}), Slot(20282, {Lit("1")})}), "bc"},
        {"line default 0", Op(381, {text(lines)}), "a"},
        {"line 1", Op(381, {Slot(20382, {Lit("1")}), text(lines)}), "b"},
        {"line 2", Op(381, {Slot(20382, {Lit("2")}), text(lines)}), ""},
        {"line -1", Op(381, {Slot(20382, {Lit("-1")}), text(lines)}), "a"},
        {"text_add of num_to_text and a text",
         Op(285, {Un(287, Lit("1.5")), Op(277, {Slot(20278, {Lit("1")}), text(abc)})}), "1.5a"},
    });
}

TEST_F(TextExprTest, CaseFollowsTheCodePage) {
    int32_t czech = image_.AddText(u"Žluťoučký KŮŇ, 7x");
    int32_t empty = AddText("");
    // RunText gives code page bytes, so the expected UTF-16 literal goes through the same code
    // page first. The -1 makes FromUtf16 find the end itself, and the bytes are copied into a
    // std::string before the temporary Text is gone.
    auto cp = [](const char16_t* s) {
        return std::string(Text::FromUtf16(reinterpret_cast<const uint16_t*>(s), -1).View());
    };
    Check({
        {"lower", Un(289, TextLit(czech)), cp(u"žluťoučký kůň, 7x")},
        {"upper", Un(290, TextLit(czech)), cp(u"ŽLUŤOUČKÝ KŮŇ, 7X")},
        {"upper of empty", Un(290, TextLit(empty)), ""},
        {"upper of a joined text", Un(290, Op(285, {TextLit(czech), Un(287, Lit("2"))})),
         cp(u"ŽLUŤOUČKÝ KŮŇ, 7X2")},
    });
}

TEST_F(TextExprTest, CaseChangesLeaveSharedTextsAlone) {
    int32_t literal = AddText("Mixed Case");
    int32_t source = TextVar("Abc");
    int32_t alias = TextVar("");
    int32_t upper = TextVar("");
    int32_t lower = TextVar("");
    int32_t self = TextVar("Xyz");
    // The statements run in order and the last one depends on the third: lower first becomes "abc"
    // from alias, then has "mixed case" joined to it. The fourth reads and writes the same
    // variable, so the old value must last until the new one is stored.
    int32_t body = Body({
        AssignText(alias, ReadText(source)),  // two variables on one block
        AssignText(upper, Un(290, ReadText(source))),
        AssignText(lower, Un(289, ReadText(alias))),
        AssignText(self, Un(290, ReadText(self))),  // a variable replaced by its own
        AssignText(lower, Op(285, {ReadText(lower), Un(289, TextLit(literal))})),
    });
    LoadAndCompile();
    RunBody(body);
    // source and alias share one block, so a case change made in place would show up in these two
    // lines.
    EXPECT_EQ(GlobalText(source), "Abc");
    EXPECT_EQ(GlobalText(alias), "Abc");
    EXPECT_EQ(GlobalText(upper), "ABC");
    EXPECT_EQ(GlobalText(lower), "abcmixed case");
    EXPECT_EQ(GlobalText(self), "XYZ");
    // The image's own text is unchanged.
    EXPECT_EQ(std::string(TextTable.Get(literal).View()), "Mixed Case");
}

TEST_F(TextExprTest, CharactersAndDigitForms) {
    // The character comes from the low 8 bits of the rounded number: 321 - 256 = 65 is "A", and -1
    // gives 0xFF. two_digits limits its number to 0..99 after rounding, so 7.5 gives "08" and 250
    // gives "99". Hex output keeps leading zeros up to eight digits. 3E9 is above 2147483647 and
    // gives 80000000, the pattern of INT32_MIN, where plain wrapping to 32 bits would give
    // B2D05E00.
    Check({
        {"char 65", Un(297, Lit("65")), "A"},
        {"char 0 is one zero byte", Un(297, Lit("0")), "\0"s},
        {"char 321 (low 8 bits)", Un(297, Lit("321")), "A"},
        {"char -1", Un(297, Lit("-1")), "\xFF"},
        {"char 66.5 (to even)", Un(297, Lit("66.5")), "B"},
        {"char NaN", Un(297, NaNNumber()), "\0"s},
        {"two_digits 7", Un(512, Lit("7")), "07"},
        {"two_digits 7.5", Un(512, Lit("7.5")), "08"},
        {"two_digits -3", Un(512, Lit("-3")), "00"},
        {"two_digits 250", Un(512, Lit("250")), "99"},
        {"two_digits NaN", Un(512, NaNNumber()), "00"},
        {"hex 255", Un(513, Lit("255")), "000000FF"},
        {"hex -1", Un(513, Lit("-1")), "FFFFFFFF"},
        {"hex 0", Un(513, Lit("0")), "00000000"},
        {"hex 3E9 (out of range)", Un(513, Lit("3E9")), "80000000"},
        {"hex 180150000", Un(513, Lit("180150000")), "0ABCDEF0"},
    });
}

TEST_F(TextExprTest, DateAndTimeTexts) {
    auto example = [] { return TimeOf("1999", "3", "5", "9", "5", "7"); };
    // The day or month that comes first and the hour are padded with a space, the later fields
    // with a zero; only the ISO form pads all with zeros. On the 12-hour clock both 0 and 12 are
    // written as 12, 13 becomes 1, and the suffix turns from "a" to "p" at noon.
    Check({
        {"date_text", Un(503, example()), " 5.03.1999"},
        {"date_text_us", Un(504, example()), " 3/05/1999"},
        {"date_text_iso", Un(505, example()), "1999-03-05"},
        {"time_text", Un(506, example()), " 9:05:07"},
        {"time_text_12", Un(507, example()), " 9:05:07a"},
        {"time_text_12 00:30:00", Un(507, TimeOf("2000", "1", "1", "0", "30", "0")), "12:30:00a"},
        {"time_text_12 12:00:00", Un(507, TimeOf("2000", "1", "1", "12", "0", "0")), "12:00:00p"},
        {"time_text_12 13:05:09", Un(507, TimeOf("2000", "1", "1", "13", "5", "9")), " 1:05:09p"},
        {"time_text_12 23:59:59", Un(507, TimeOf("2000", "1", "1", "23", "59", "59")), "11:59:59p"},
        {"time_text 23:59:59", Un(506, TimeOf("2024", "2", "29", "23", "59", "59")), "23:59:59"},
        {"date_text 2024-12-31", Un(503, TimeOf("2024", "12", "31", "0", "0", "0")), "31.12.2024"},
        // Fractions of a second do not round the second up.
        {"time_text 0.9999 s", Un(506, Lit("0.9999")), " 0:00:00"},
        {"date_text of NaN (time 0)", Un(503, NaNNumber()), " 1.01.1601"},
        {"date_text year 12000", Un(503, TimeOf("12000", "1", "1", "0", "0", "0")), " 1.01.12000"},
    });
}

TEST_F(TextExprTest, DateTextKeepsTheLastCalendarWhenTheTimeCannotBeBrokenDown) {
    // 922330000000 s falls in the year 30828, past the last one the calendar conversion
    // knows yet still a valid time number.
    Node unconvertible = Lit("922330000000");
    // The second text shows the first one's date because a failed conversion leaves the previously
    // broken-down fields in place. The two cases must stay in this order and in one Check, or
    // there would be no earlier date to find.
    Check({
        {"a convertible time first", Un(505, TimeOf("2001", "2", "3", "4", "5", "6")),
         "2001-02-03"},
        {"then one past the calendar", Un(505, unconvertible), "2001-02-03"},
    });
}

TEST_F(TextExprTest, ItemsWithoutTheirOperandDoNotCompile) {
    std::vector<int32_t> items;
    // These functions all take an operand, and here each is a bare node without one.
    for (int32_t id : {289, 290, 297, 512, 513, 503, 504, 505, 506, 507, 580}) {
        items.push_back(Body({N(id)}) + 1);
    }
    Load();
    for (int32_t item : items) {
        int32_t before = ExecCode.count;
        EXPECT_EQ(CompileAt(CompileText, item), -1) << ProgramItem(item).function_id;
        // A refused item must also leave no partly written code behind, so the count has to be
        // what it was before the attempt.
        EXPECT_EQ(ExecCode.count, before) << ProgramItem(item).function_id;
    }
}

TEST_F(TextExprTest, CompiledShapes) {
    int32_t abc = AddText("abc");
    int32_t mid = Body({Op(281, {Slot(20292, {TextLit(abc)})})}) + 1;
    int32_t left = Body({Op(277, {})}) + 1;
    int32_t lower = Body({Un(289, TextLit(abc))}) + 1;
    int32_t hex = Body({Un(513, Lit("1"))}) + 1;
    int32_t line = Body({N(244)}) + 1;
    Load();
    // Code is laid out with the handler first and its operands after it, the text last. Omitted
    // slots are still compiled: mid with only a text gets two default numbers, and left with no
    // slots gets a number and EmptyText, so a handler finds the same number of operands whatever
    // the source left out.
    EXPECT_EQ(Shape(mid), "text_mid NumConstant NumConstant text_const");
    EXPECT_EQ(Shape(left), "text_left NumConstant EmptyText");
    EXPECT_EQ(Shape(lower), "text_lower text_const");
    EXPECT_EQ(Shape(hex), "hex NumConstant");
    EXPECT_EQ(Shape(line), "command_line");
}

struct ParamCase {
    const char* line;
    int32_t n;
    std::string expected;
};

TEST(CommandLineParameter, SplitsAndUnquotesAsProgramsExpect) {
    const char* example = "prog.exe  \"my file\" a\"\"b";
    // Outside quotes, blanks and control bytes separate parameters, and a run of them counts once.
    // A single quote mark is dropped and switches quoting on or off without ending the parameter,
    // so "a b"c is one parameter. Two marks in a row give one literal mark, inside quotes or not.
    // The literal with \x1F is split in two because the following b would otherwise be read as
    // another hex digit.
    const ParamCase cases[] = {
        {example, 0, "prog.exe"},
        {example, 1, "my file"},
        {example, 2, "a\"b"},
        {example, 3, ""},
        {example, -1, ""},
        {example, 1000, ""},
        {example, 2147483647, ""},  // the walk ends with the line, with no overflow
        {"", 0, ""},
        {"   ", 0, ""},
        {"  lead\t\ttab", 0, "lead"},
        {"  lead\t\ttab", 1, "tab"},
        {"a\x01\x1F"
         "b",
         1, "b"},
        {"\"C:\\Program Files\\p.exe\" x", 0, "C:\\Program Files\\p.exe"},
        {"p \"a b\"c d", 1, "a bc"},
        {"p \"a b\"c d", 2, "d"},
        {"p \xE8\xE1st \xA0x", 1, "\xE8\xE1st"},  // bytes above 127 belong to the parameter
        {"p \xE8\xE1st \xA0x", 2, "\xA0x"},
        {"p \"unclosed rest of line", 1, "unclosed rest of line"},
        {"p \"say \"\"hi\"\"\"", 1, "say \"hi\""},
        {"p \"\"\"\"", 1, "\"\""},  // each pair gives one quote
        {"p \"\"", 1, "\""},        // two in a row give one, even alone
        {"p ab\"", 1, "ab"},
    };
    for (const ParamCase& c : cases) {
        Text got = CommandLineParameter(c.line, int32_t(std::strlen(c.line)), c.n);
        EXPECT_EQ(std::string(got.View()), c.expected) << "[" << c.line << "] " << c.n;
    }
}

TEST(CommandLineParameter, StopsAtAZeroByteAndAtTheGivenLength) {
    const char line[] = "p one\0two three";
    // The length covers the whole array except its final zero, so it is the zero byte in the
    // middle that ends the line after "one".
    EXPECT_EQ(std::string(CommandLineParameter(line, sizeof line - 1, 1).View()), "one");
    EXPECT_EQ(std::string(CommandLineParameter(line, sizeof line - 1, 2).View()), "");
    // Five bytes cover just "p one"; the rest of the literal is there in memory but must not be
    // read as a parameter.
    EXPECT_EQ(std::string(CommandLineParameter("p one two", 5, 2).View()), "");
    EXPECT_EQ(std::string(CommandLineParameter(nullptr, 0, 0).View()), "");
}

TEST(CommandLineParameter, GivesBackTheArgumentsOfTheStoredCommandLine) {
    // Between them these arguments need quoting for spaces and a tab and doubling for quote marks
    // at the start, middle and end, while the backslashes must come through as ordinary
    // characters.
    const char* args[] = {"/home/kid/my games/hra",
                          "plain",
                          "two words",
                          "say \"hi\"",
                          "tab\there",
                          "\"lead",
                          "trail\"",
                          "\\back\\slash\\"};
    const int32_t count = int32_t(sizeof args / sizeof args[0]);
    char line[512];
    size_t length = FormatCommandLine(args, count, line, sizeof line);
    // The parser below is told to read this many bytes, so the length must be known to fit the
    // buffer first.
    ASSERT_LT(length, sizeof line);
    for (int32_t n = 0; n < count; ++n) {
        Text got = CommandLineParameter(line, int32_t(length), n);
        EXPECT_EQ(std::string(got.View()), args[n]) << line;
    }
    EXPECT_EQ(CommandLineParameter(line, int32_t(length), count).Length(), 0);
}

// command_line, command_param and program_path read the start-up state.
class CommandLineTest : public TextExprTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the globals are saved and torn down after they are
        // restored, so the saved values are those the engine's own set-up leaves.
        TextExprTest::SetUp();
        saved_line_ = CommandLine;
        saved_line_length_ = CommandLineLength;
        saved_program_ = ProgramFileName;
        saved_program_length_ = ProgramFileNameLength;
    }
    void TearDown() override {
        CommandLine = saved_line_;
        CommandLineLength = saved_line_length_;
        ProgramFileName = saved_program_;
        ProgramFileNameLength = saved_program_length_;
        TextExprTest::TearDown();
    }
    void SetLine(const char* line) {
        // Stores the pointer and copies nothing, so the line has to live until TearDown puts the
        // old one back. kLine is static and meets this.
        CommandLine = line;
        CommandLineLength = int32_t(std::strlen(line));
    }
    const char* saved_line_ = nullptr;
    int32_t saved_line_length_ = 0;
    const char* saved_program_ = nullptr;
    int32_t saved_program_length_ = 0;
};

TEST_F(CommandLineTest, ReadTheLineAndProgramOfTheProcess) {
    static const char kLine[] = "prog.exe  \"my file\" a\"\"b";
    static const char kProgram[] = "/home/kid/hry/prog.exe";
    SetLine(kLine);
    ProgramFileName = kProgram;
    ProgramFileNameLength = int32_t(sizeof kProgram - 1);
    // The parameter number is rounded like other numbers, ties to even: 1.5 selects parameter 2,
    // which is a"b.
    Check({
        {"command_line", N(244), kLine},
        {"command_param 0", Un(580, Lit("0")), "prog.exe"},
        {"command_param 1", Un(580, Lit("1")), "my file"},
        {"command_param 1.5 (to even)", Un(580, Lit("1.5")), "a\"b"},
        {"command_param 3", Un(580, Lit("3")), ""},
        {"command_param -1", Un(580, Lit("-1")), ""},
        {"command_param NaN", Un(580, NaNNumber()), ""},
        {"program_path", N(581), kProgram},
    });
}

TEST_F(CommandLineTest, NothingStoredGivesEmptyTexts) {
    CommandLine = nullptr;
    CommandLineLength = 0;
    ProgramFileName = nullptr;
    ProgramFileNameLength = 0;
    Check({
        {"command_line", N(244), ""},
        {"command_param 0", Un(580, Lit("0")), ""},
        {"program_path", N(581), ""},
    });
}

}  // namespace
