// Input scripts: what each verb becomes, the errors with their line numbers, key names, and
// a recorded session replayed: the replay records the same events and prints the same.
#include "display/input_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "display/input.h"
#include "startup/base/memory.h"

namespace {

// The fixture parses text held in memory under the name in.txt, so every message can be compared
// whole, and keeps the result and the message as members for the test body to inspect.
class ScriptTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    // Clears the message first, so one left by an earlier call cannot pass for this call's when a
    // test parses several texts in a row.
    bool Parse(const std::string& text) {
        error_[0] = 0;
        return ParseInputScript(text.data(), int32_t(text.size()), "in.txt", &script_, error_,
                                int32_t(sizeof error_));
    }
    // There is no bounds check here: a caller has to know that k is below script_.count.
    const ScriptLine& Line(int32_t k) { return script_.lines[k]; }
    InputScript script_{};
    char error_[256];
};

TEST_F(ScriptTest, VerbsBecomeEventsAndStates) {
    ASSERT_TRUE(
        Parse("# a comment\n"
              "\n"
              "0 seed 77\r\n"
              "0 clock 2026-01-01T10:00:00.250\n"
              "  1 key num_enter\n"
              "1 down #65\n"
              "2 text \"\xC5\x99\\x01\\\"\"\n"
              "3 move 12.5 -4\n"
              "3 dclick right\n"
              "4 joy 2 y -32768\n"
              "4 joy 3 button 4 down\n"
              "5 lock caps on\n"
              "6 focus\n"
              "6 close\n"
              "7 answer 6\n"
              "7 answer \"Eva\"\n"
              "7 answer cancel\n"))
        << error_;
    // The seed and clock lines fill fields of the script and add nothing to its lines, which is
    // why the table below begins with tick 1.
    EXPECT_TRUE(script_.seed_given);
    EXPECT_EQ(script_.seed, 77u);
    EXPECT_TRUE(script_.clock_given);
    // The clock counts units of 100 ns, so the remainder is the fraction of a second: 0.250 s x
    // 10000000 = 2500000.
    EXPECT_EQ(script_.clock_start % 10000000, 2500000);
    using Kind = PlatformEventKind;
    // One script line can give several entries: key gives a down and an up, dclick gives down, up,
    // double, up, and text gives one per character. The two UTF-8 bytes C5 99 become the single
    // code 0xF8. For verbs other than kEvent the last two columns are fillers that are not
    // compared.
    const struct {
        int64_t tick;
        ScriptVerb verb;
        Kind kind;
        int32_t code;
    } expected[] = {
        {1, ScriptVerb::kEvent, Kind::kKeyDown, 13},
        {1, ScriptVerb::kEvent, Kind::kKeyUp, 13},
        {1, ScriptVerb::kEvent, Kind::kKeyDown, 65},
        {2, ScriptVerb::kEvent, Kind::kChar, 0xF8},
        {2, ScriptVerb::kEvent, Kind::kChar, 1},
        {2, ScriptVerb::kEvent, Kind::kChar, '"'},
        {3, ScriptVerb::kEvent, Kind::kMouseMove, 0},
        {3, ScriptVerb::kEvent, Kind::kRightDown, 0},
        {3, ScriptVerb::kEvent, Kind::kRightUp, 0},
        {3, ScriptVerb::kEvent, Kind::kRightDouble, 0},
        {3, ScriptVerb::kEvent, Kind::kRightUp, 0},
        {4, ScriptVerb::kJoyAxis, Kind::kNone, 0},
        {4, ScriptVerb::kJoyButton, Kind::kNone, 0},
        {5, ScriptVerb::kLock, Kind::kNone, 0},
        {6, ScriptVerb::kEvent, Kind::kFocus, 0},
        {6, ScriptVerb::kEvent, Kind::kQuit, 0},
        {7, ScriptVerb::kAnswerNumber, Kind::kNone, 0},
        {7, ScriptVerb::kAnswerText, Kind::kNone, 0},
        {7, ScriptVerb::kAnswerCancel, Kind::kNone, 0},
    };
    // A fatal check, because the loop and the fixed indexes below would otherwise read past the
    // shorter of the two arrays.
    ASSERT_EQ(script_.count, int32_t(std::size(expected)));
    for (int32_t k = 0; k < script_.count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Line(k).tick, expected[k].tick);
        EXPECT_EQ(Line(k).verb, expected[k].verb);
        if (expected[k].verb == ScriptVerb::kEvent) {
            EXPECT_EQ(Line(k).event.kind, expected[k].kind);
            EXPECT_EQ(Line(k).event.code, expected[k].code);
            EXPECT_EQ(Line(k).event.tick, expected[k].tick);
        }
    }
    // Keypad Enter is Enter with the extended flag.
    EXPECT_EQ(TranslateKey(Line(0).event.code, Line(0).event.data), 173);
    // Entry 6 is the move, after three key events and three characters. Pointer positions keep
    // their fraction and may be negative.
    EXPECT_EQ(Line(6).event.x, 12.5);
    EXPECT_EQ(Line(6).event.y, -4.0);
    // For an axis, number is the joystick as written and index counts the axes from 0, so y is 1.
    EXPECT_EQ(Line(11).number, 2);
    EXPECT_EQ(Line(11).index, 1);
    EXPECT_EQ(Line(11).value, -32768);
    // Buttons are written from 1 but stored from 0: button 4 becomes index 3, and down becomes
    // value 1.
    EXPECT_EQ(Line(12).index, 3);
    EXPECT_EQ(Line(12).value, 1);
    // A lock line stores the virtual key code of its key in index.
    EXPECT_EQ(Line(13).index, kVkCapital);
    EXPECT_EQ(Line(16).value, 6);
    // The string is built from text_bytes, so the check does not depend on a terminator after the
    // text.
    EXPECT_EQ(std::string(Line(17).text, size_t(Line(17).text_bytes)), "Eva");
}

TEST_F(ScriptTest, ABadLineNamesItsFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"x key a\n", "in.txt:1: expected a tick (a whole number from 0) at the start of the line"},
        {"5 key a\n4 key b\n", "in.txt:2: tick 4 comes after tick 5: ticks never decrease"},
        {"1\n", "in.txt:1: expected a verb after the tick"},
        {"1 jump\n", "in.txt:1: unknown verb 'jump'"},
        {"# ok\n1 key nonsense\n", "in.txt:2: unknown key 'nonsense'"},
        {"1 key #256\n", "in.txt:1: unknown key '#256'"},
        {"1 key #0\n", "in.txt:1: unknown key '#0'"},
        {"1 key a b\n", "in.txt:1: unexpected 'b' after the line's arguments"},
        {"1 text abc\n", "in.txt:1: expected a text in double quotes"},
        {"1 text \"abc\n", "in.txt:1: the text has no closing double quote"},
        {"1 text \"\\q\"\n", "in.txt:1: unknown escape '\\q'"},
        {"1 move 3\n", "in.txt:1: expected the pointer's frame pixel: move X Y"},
        {"1 click middle\n", "in.txt:1: expected left or right"},
        {"1 joy 4 x 0\n", "in.txt:1: expected a joystick number 0 ... 3"},
        {"1 joy 0 x 32768\n", "in.txt:1: expected an axis reading -32768 ... 32767"},
        {"1 joy 0 w 1\n", "in.txt:1: expected x, y, z or button after the joystick number"},
        {"1 joy 0 button 5 down\n", "in.txt:1: expected a button number 1 ... 4"},
        {"1 joy 0 button 1 pressed\n", "in.txt:1: expected down or up"},
        {"1 lock shift on\n", "in.txt:1: expected num, caps, scroll or insert"},
        {"1 lock num yes\n", "in.txt:1: expected on or off"},
        {"1 answer 8\n", "in.txt:1: expected a button 1 ... 7, a text in double quotes or cancel"},
        {"3 seed 1\n", "in.txt:1: seed belongs to tick 0"},
        {"0 clock 2026-02-30T00:00:00\n", "in.txt:1: expected a time YYYY-MM-DDTHH:MM:SS[.mmm]"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.text)) << c.text;
        EXPECT_STREQ(error_, c.error) << c.text;
    }
    // A file that cannot be opened is reported with its path and the system's reason, and without
    // a line number, as no line was read.
    InputScript script;
    EXPECT_FALSE(ReadInputScript("/nonexistent/in.txt", &script, error_, int32_t(sizeof error_)));
    EXPECT_STREQ(error_, "/nonexistent/in.txt: No such file or directory");
}

// Each pair is checked in both directions, so a name has to survive the trip to its code and back.
// A code without a name of its own is written as # and its number.
TEST(KeyNames, AreTheKeyConstantsWithoutTheirPrefix) {
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {{"a", 65},     {"f12", 123},       {"num_enter", 173}, {"right_shift", 161},
                 {"shift", 16}, {"right_alt", 165}, {"num0", 96},       {"page_up", 33},
                 {"space", 32}, {"pause", 19},      {"minus", 189},     {"#200", 200}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodeOfName(c.name, int32_t(std::strlen(c.name))), c.code) << c.name;
        char name[32];
        KeyNameOfCode(c.code, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
    // 0 means that there is no such key. The prefix is not accepted and names are case-sensitive:
    // "a" is 65 but "A" is unknown.
    EXPECT_EQ(KeyCodeOfName("key_a", 5), 0);
    EXPECT_EQ(KeyCodeOfName("A", 1), 0);
}

// ---- a session recorded and replayed ----

std::string TempDir() {
    const char* base = std::getenv("WEXEL_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/input_script_tests";
    // With -p an existing directory is no error, so the test can run again in the same place and
    // overwrite its files.
    std::string command = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

// Binary mode keeps "\r\n" as written. A file that cannot be opened reads as an empty string,
// which then fails the comparison with the expected output.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on file before a command
// that reads it starts.
void Spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// std::system returns a wait status, from which the exit code has to be extracted. -1 stands for a
// command that did not exit normally and cannot equal a real exit code.
int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Recording, AReplayOfARecordedSessionRecordsAndPrintsTheSame) {
    std::string dir = TempDir();
    // The wait lets the events of ticks 1 to 3 arrive before the first dialog opens. The program
    // then prints what it received, and the message box answer becomes its exit code.
    Spit(dir + "/session.wxs",
         "(program \"Session\"\n"
         "  (globals (real k 0) (text t \"\"))\n"
         "  (main (body\n"
         "    (wait 0.2)\n"
         "    (set t (input_box (initial \"x\")))\n"
         "    console\n"
         "    (console_out (text_add t \" \" (num_to_text (random 1000))))\n"
         "    (set k key)\n"
         "    (while (cond (> k 0)) (body (console_out (text_add \" \" (num_to_text k))) (set k "
         "key)))\n"
         "    (console_out (text_add \" \" key_char key_char (num_to_text mouse_x) \" \"\n"
         "                           (num_to_text mouse_y) \" \" (num_to_text (joy_x 0))))\n"
         "    (if (cond mouse_left_dclick) (then (console_out \" dclick\")))\n"
         "    (if (cond caps_lock) (then (console_out \" caps\")))\n"
         "    (console_out new_line)\n"
         "    (return_code (message_box (buttons 3))))))\n");
    Spit(dir + "/first.input",
         "0 seed 12345\n"
         "0 clock 2026-03-04T05:06:07.890\n"
         "1 key a\n"
         "1 down right_shift\n"
         "1 text \"Ř\\r\"\n"
         "2 move 33.5 64\n"
         "2 dclick left\n"
         "2 key caps_lock\n"
         "2 joy 0 x 16384\n"
         "3 up right_shift\n"
         "3 answer \"Petr\"\n"
         "3 answer 7\n");
    std::string tool = WEXEL_TOOL_BINARY;
    std::string wexel = WEXEL_BINARY;
    ASSERT_EQ(Shell(tool + " asm -o " + dir + "/session.wxl " + dir + "/session.wxs"), 0);
    // Error output goes into the same file as normal output, so a message from a failed run shows
    // up in the comparison.
    auto replay = [&](const std::string& input, const std::string& record, const std::string& out) {
        return Shell(wexel + " --headless --input " + dir + "/" + input + " --record " + dir + "/" +
                     record + " " + dir + "/session.wxl >" + dir + "/" + out + " 2>&1");
    };
    // 7 is the scripted answer to the message box, passed on by return_code. The second run reads
    // the file recorded by the first, so the order matters.
    EXPECT_EQ(replay("first.input", "second.input", "first.out"), 7);
    EXPECT_EQ(replay("second.input", "third.input", "second.out"), 7);
    std::string first = Slurp(dir + "/first.out");
    // The random number follows from the seed: (12345 x 214013 + 2531011) / 2^32 x 1000 =
    // 615.7256... The pointer's x is 33.5 / 32 = 1.046875, and the axis reading 16384 becomes 0.5.
    EXPECT_EQ(first, "Petr 615.725642070174 65 161 20 Ř\r1.046875 8 0.5 dclick caps\r\n");
    EXPECT_EQ(Slurp(dir + "/second.out"), first);
    std::string second = Slurp(dir + "/second.input");
    // The recordings are compared with each other and not with first.input, because recording
    // rewrites lines: "key caps_lock" comes back as a "down" line, and ticks can move.
    EXPECT_EQ(Slurp(dir + "/third.input"), second);
    EXPECT_NE(second.find("0 seed 12345\n0 clock 2026-03-04T05:06:07.890\n"), std::string::npos)
        << second;
    // The line of each kind at the tick it took effect: the dialogs opened at tick 4.
    EXPECT_NE(second.find("2 move 33.5 64\n2 dclick left\n2 down caps_lock\n"), std::string::npos)
        << second;
    // The script sets the axis at tick 2, but the program reads joy_x only after the input box, so
    // its line follows the answer.
    EXPECT_NE(second.find("4 answer \"Petr\"\n4 joy 0 x 16384\n"), std::string::npos) << second;
    EXPECT_NE(second.find("4 answer 7\n"), std::string::npos) << second;
}

}  // namespace
