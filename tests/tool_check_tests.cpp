// The check of items that cannot compile where they stand: what it finds in programs written
// as text (each finding at its text position), in images (at its item index), and how asm,
// asm --strict and wexel --check report them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_support.h"
#include "tools/assembler.h"
#include "tools/check.h"

namespace wexel::tools {
namespace {

// The findings of a program, one line each as asm prints them.
std::vector<std::string> Findings(const std::string& source) {
    ImageFile image;
    TextError error;
    ItemPositions positions;
    EXPECT_TRUE(AssembleText("t.wxs", source, "", &image, &error, nullptr, &positions))
        << error.Format();
    std::vector<std::string> lines;
    for (const CheckFinding& f : CheckProgram(image))
        lines.push_back(FormatFinding(f, "t.wxs", &positions, ""));
    return lines;
}

std::string Program(const std::string& body) {
    return "(program (globals (sprite hero (sprite_x 0)) (list scores (list_size 3) (real score "
           "0))\n"
           "  (function f (params (real a 0)) (body (set a 1)))\n"
           "  (function g (result (text r \"\")) (body (set r \"x\"))))\n"
           "(main (locals (real i 0) (text t \"\") (function helper (body break)))\n(body\n" +
           body + ")))";
}

TEST(ToolCheck, FindsEachItemThatCannotCompileWhereItStands) {
    struct Case {
        const char* body;
        std::vector<std::string> findings;
    } cases[] = {
        // Clean programs say nothing: comments, groups, defaults left to the slots.
        {"(comment \"x\") (group (set i 1) (group)) (if (then break)) (repeat (body))", {}},
        {"(set i (random)) (set i (list_size score)) (set i (sprite_x hero)) (helper)", {}},
        // Types: a value where another is expected, a value where a command is expected.
        {"(set t (text_add i new_line))",
         {"t.wxs:6:18: 'i' is a number variable, not a text: it is left out of 'text_add'"}},
        {"(set i \"hello\")",
         {"t.wxs:6:8: \"hello\" is a text, not a number: the assignment to 'i' is left out"}},
        {"(if (cond \"yes\"))",
         {"t.wxs:6:11: \"yes\" is a text, not a logic value: 'cond' of 'if' takes its default "
          "(true)"}},
        {"(+ 1 2)", {"t.wxs:6:1: '+' is a number, not a command: it is left out"}},
        {"(set t (sprite_x hero))",
         {"t.wxs:6:8: 'sprite_x' of 'hero' is a number or a command, not a text: the "
          "assignment to 't' is left out"}},
        // Operands: none at all, none that compiles, and ones that are ignored.
        {"(set i (sqrt))", {"t.wxs:6:8: 'sqrt' has no operand: the assignment to 'i' is left out"}},
        {"(set i (+ \"a\"))",
         {"t.wxs:6:11: \"a\" is a text, not a number: it is left out of '+'",
          "t.wxs:6:8: '+' has no operand that compiles: the assignment to 'i' is left out"}},
        {"(set i (sqrt 4 9))",
         {"t.wxs:6:16: only the first item is the operand of 'sqrt': it is ignored"}},
        {"(set i (pi 3))", {"t.wxs:6:12: 'pi' takes nothing: it is ignored"}},
        // Slots: only the first item of a value slot counts; other children are no slots.
        {"(repeat (count (comment \"n\") 5))",
         {"t.wxs:6:16: 'comment' has no meaning as a number: 'count' of 'repeat' takes its "
          "default (0)",
          "t.wxs:6:30: only the first item of 'count' of 'repeat' counts: it is ignored"}},
        {"(if (cond (group true)))",
         {"t.wxs:6:11: 'group' has no meaning as a logic value: 'cond' of 'if' takes its "
          "default (true)"}},
        {"(if (+ 1 2))", {"t.wxs:6:5: '+' is not a slot of 'if': it is ignored"}},
        // Assignments and reads.
        {"(set i)", {"t.wxs:6:1: the assignment to 'i' has no value: it is left out"}},
        // Calls: results, arguments, local functions.
        {"(set i (g))",
         {"t.wxs:6:8: function 'g' has no result that is a number: the assignment to 'i' is left "
          "out"}},
        {"(f (a \"no\"))",
         {"t.wxs:6:7: \"no\" is a text, not a number: 'a' of 'f' starts from its initial value"}},
        {"(f (a 1 2))",
         {"t.wxs:6:9: only the first item is the value of 'a' of 'f': it is ignored"}},
        {"(f 3)", {"t.wxs:6:4: 3 is no argument of 'f': it is ignored"}},
        {"(set i (helper))",
         {"t.wxs:6:8: local function 'helper' has no result: it runs only as a command: the "
          "assignment to 'i' is left out"}},
        // Cases: the selector fixes the type, values of another type are left out.
        {"(case (case_expr i) (case_on (case_equ \"1\") break) (default break))",
         {"t.wxs:6:40: \"1\" is a text, not a number: it is left out of the values of 'case'"}},
        {"(case (case_on (case_equ 1) break))",
         {"t.wxs:6:1: 'case' has no selector that compiles: it is left out"}},
        {"(case (case_expr (f)) (case_expr i) (case_on (case_equ 1) break))",
         {"t.wxs:6:7: 'case_expr' has no value that compiles as a selector: it is ignored"}},
        {"(case (case_expr i) (case_on (group (case_equ 1)) break))",
         {"t.wxs:6:37: 'case_equ' inside a group is not seen by 'case': it is ignored"}},
        // Excluded items.
        {"(set i 1 :flags 0x80)", {"t.wxs:6:1: 'i' is excluded (flags 0x80): it is left out"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Findings(Program(c.body)), c.findings) << c.body;
}

TEST(ToolCheck, ReadOnlyPropertiesAndVariablesWithoutSlotsAreFound) {
    // sprite_move cannot be assigned.
    EXPECT_EQ(Findings("(program (globals (sprite s (sprite_move false))) (main (body (set "
                       "(sprite_move s) true))))"),
              std::vector<std::string>{"t.wxs:1:63: 'sprite_move' of 's' is a logic value, not a "
                                       "command: it is left out"});
    // A media variable naming a record its section does not hold has no slot, so nothing
    // reads or assigns it; one written with no record at all (as old images have them) gets a
    // slot of its own.
    EXPECT_EQ(Findings("(program (globals (background sky :data 11 5)) (main (locals (background "
                       "b)) (body (set sky b))))"),
              std::vector<std::string>{"t.wxs:1:84: 'sky' has no value slot (its value index 5 "
                                       "lies outside its table): it is left out"});
    EXPECT_EQ(Findings("(program (globals (background sky :data 11 -1)) (main (locals (background "
                       "b)) (body (set sky b))))"),
              std::vector<std::string>{});
}

TEST(ToolCheck, ImagesAreReportedByItemIndex) {
    ImageFile image;
    TextError error;
    ASSERT_TRUE(AssembleText("t.wxs", Program("(set i \"hello\")"), "", &image, &error));
    std::vector<CheckFinding> findings = CheckProgram(image);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(FormatFinding(findings[0], "p.wxl", nullptr, "warning: "),
              "p.wxl: PROGRAM item " + std::to_string(findings[0].index) +
                  ": warning: \"hello\" is a text, not a number: the assignment to 'i' is left "
                  "out");
    EXPECT_EQ(image.items[2][size_t(findings[0].index)].function_id, 64);  // the text literal
    // An image without a main definition.
    image.items[1].clear();
    findings = CheckProgram(image);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(FormatFinding(findings[0], "p.wxl", nullptr, ""),
              "p.wxl: there is no main function (LOCAL item 0 is no function definition with a "
              "body): the run starts with the first body");
}

// --- the commands ------------------------------------------------------------------------------

using tool_test::Slurp;
using Result = tool_test::ShellResult;

std::string TempDir() {
    return tool_test::TestFolder("tool_check_");
}

Result Shell(const std::string& command) {
    return tool_test::RunShell(command, TempDir());
}

TEST(ToolCheck, AsmWarnsStrictRefusesAndWexelChecksWithoutRunning) {
    std::string dir = TempDir();
    std::string text = dir + "/odd.wxs";
    std::ofstream(text) << "(program (main (locals (real i 0))\n"
                           "  (body console (console_out \"ran\") (set i \"hello\"))))\n";
    const std::string finding =
        "\"hello\" is a text, not a number: the assignment to 'i' is left out\n";
    std::remove((dir + "/odd.wxl").c_str());
    Result strict = Shell(std::string(WEXEL_TOOL_BINARY) + " asm --strict " + text);
    EXPECT_EQ(strict.code, 1);
    EXPECT_EQ(strict.err, text + ":2:44: " + finding);
    EXPECT_FALSE(std::ifstream(dir + "/odd.wxl").good()) << "--strict wrote an image";

    Result warned = Shell(std::string(WEXEL_TOOL_BINARY) + " asm " + text);
    EXPECT_EQ(warned.code, 0);
    EXPECT_EQ(warned.err, text + ":2:44: warning: " + finding);
    EXPECT_TRUE(std::ifstream(dir + "/odd.wxl").good());

    // wexel --check reads texts and images alike and runs nothing.
    Result checked = Shell(std::string(WEXEL_BINARY) + " --check " + text);
    EXPECT_EQ(checked.code, 1);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, warned.err);
    Result image = Shell(std::string(WEXEL_BINARY) + " --check " + dir + "/odd.wxl");
    EXPECT_EQ(image.code, 1);
    EXPECT_NE(image.err.find(dir + "/odd.wxl: PROGRAM item "), std::string::npos) << image.err;
    Result clean =
        Shell(std::string(WEXEL_BINARY) + " --check " WEXEL_SOURCE_DIR "/examples/hello.wxs");
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.err, "");
    Result bad = Shell(std::string(WEXEL_BINARY) + " --check " + dir + "/missing.wxl");
    EXPECT_EQ(bad.code, 251);
    // Running the program is unchanged: the assignment is left out, the rest runs.
    Result run = Shell(std::string(WEXEL_BINARY) + " --headless " + text);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "ran");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace wexel::tools
