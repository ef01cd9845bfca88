// The messages a newcomer meets first, checked word for word: wrong and repeated slots, a form
// left open (reported where the indentation shows it should close), set targets that are no
// variable, a byte-order mark, and bad input files, which wexel and wexel-tool name alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tool_test_support.h"
#include "tools/assembler.h"

namespace wexel::tools {
namespace {

std::string AssemblyError(const std::string& source) {
    Bytes bytes;
    TextError error;
    if (AssembleToBytes("t.wxs", source, "", &bytes, &error)) return "(assembled)";
    return error.Format();
}

TEST(ToolMessages, TextMistakesAreNamedExactly) {
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        // A wrong slot name lists the element's slots, with a close match when there is one.
        {"(program (main (body (repeat (times 5) (body break)))))",
         "t.wxs:1:31: 'times' is not a slot of repeat; its slots are count, body"},
        {"(program (main (body (repeat (cont 5) (body break)))))",
         "t.wxs:1:31: 'cont' is not a slot of repeat; its slots are count, body (did you mean "
         "'count'?)"},
        {"(program (main (body (if (cond true) (thne break)))))",
         "t.wxs:1:39: 'thne' is not a slot of if; its slots are cond, then, else (did you mean "
         "'then'?)"},
        {"(program (main (body (if bogus))))",
         "t.wxs:1:26: 'bogus' is not a slot of if; its slots are cond, then, else"},
        // A repeated slot is an error: the compiler would take the first and drop the second.
        {"(program (main (body (if (cond true) (cond false)))))",
         "t.wxs:1:38: slot 'cond' is given twice in if (first at 1:26)"},
        // Unknown elements suggest a close name.
        {"(program (main (body (txet_add \"a\"))))",
         "t.wxs:1:23: unknown element 'txet_add' (did you mean 'text_add'?)"},
        // Targets of set that are no variable.
        {"(program (main (body (set (foo bar) 1))))",
         "t.wxs:1:27: expected a variable or function name, or a property such as (list_index "
         "scores) or (sprite_x hero)"},
        {"(program (main (body (set (sprite_x nobody) 1))))", "t.wxs:1:27: no variable 'nobody'"},
        {"(program (main (locals (real x 0)) (body (set (sprite_x x) 1))))",
         "t.wxs:1:47: 'x' is not a sprite"},
        {"(program (main (locals (sprite s 0)) (body (set (sprite_y s) 1))))",
         "t.wxs:1:49: sprite 's' has no sprite_y: declare it as (sprite_y 0)"},
        {"(program (main (locals (real x 0)) (body (set (list_index x) 1))))",
         "t.wxs:1:47: 'x' has no list_index: declare (list_index 0) in its list"},
        // Nesting is bounded.
        {"(program (main (body (not (not (not (not true)))))))", "(assembled)"},
    };
    for (const Case& c : cases) EXPECT_EQ(AssemblyError(c.source), c.message) << c.source;
}

TEST(ToolMessages, AFormLeftOpenIsReportedWhereTheIndentationEndsIt) {
    // The ')' missing after (then ...) makes every later line part of it; the first line
    // that starts left of where (then opened shows the mistake.
    const char* source =
        "(program \"x\"\n"
        "  (main\n"
        "    (locals (real x 0))\n"
        "    (body\n"
        "      (if (cond true)\n"
        "        (then (set x 2)\n"
        "        (else (set x 1)))\n"
        "      (set x 1))))\n";
    EXPECT_EQ(AssemblyError(source),
              "t.wxs:6:9: '(then' is not closed: line 7 is indented as if it were");
    // Without a telling line the innermost open form is named.
    EXPECT_EQ(AssemblyError("(program (main (body (set x 1"), "t.wxs:1:22: '(set' is never closed");
    EXPECT_EQ(AssemblyError("(program (main (body ("), "t.wxs:1:22: '(' is never closed");
    // Lines that start by closing forms, and children indented less than their parent's
    // head on the same line, are no evidence.
    EXPECT_EQ(AssemblyError("(program \"x\" (main\n  (body\n    (comment \"a\")\n  )\n"),
              "t.wxs:1:14: '(main' is never closed");
}

TEST(ToolMessages, AByteOrderMarkIsAccepted) {
    EXPECT_EQ(AssemblyError("\xEF\xBB\xBF(program (main (body (comment \"x\"))))"), "(assembled)");
    // Columns count from the first character after it.
    EXPECT_EQ(AssemblyError("\xEF\xBB\xBF(program (main (body (zzqqxx))))"),
              "t.wxs:1:23: unknown element 'zzqqxx'");
}

// --- wexel and wexel-tool on bad input files --------------------------------------------------

using tool_test::Slurp;
using Result = tool_test::ShellResult;

std::string TempDir() {
    return tool_test::TestFolder("tool_messages_");
}

Result Shell(const std::string& command) {
    return tool_test::RunShell(command, TempDir(), "/dev/null");
}

TEST(ToolMessages, BadInputFilesGetTheSameLineFromWexelAndWexelTool) {
    std::string dir = TempDir();
    std::ofstream(dir + "/empty.wxl").close();
    std::ofstream(dir + "/notes.txt") << "shopping list\n";
    std::ofstream(dir + "/photo.png", std::ios::binary) << "\x89PNG\r\n\x1A\n rest";
    mkdir((dir + "/folder").c_str(), 0777);
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {dir + "/missing.wxl", "cannot open: No such file or directory"},
        {dir + "/empty.wxl", "file is empty"},
        {dir + "/folder", "is a directory"},
        {"/dev/zero", "is not a regular file"},
        {dir + "/notes.txt", "is a text file, not a program image or a program's executable"},
        {dir + "/photo.png", "is a PNG image, not a program image or a program's executable"},
    };
    for (const Case& c : cases) {
        std::string line = c.file + ": " + c.reason;
        for (const char* command : {"dis", "info", "render", "pack"}) {
            Result r = Shell(std::string(WEXEL_TOOL_BINARY) + " " + command + " " + c.file);
            EXPECT_EQ(r.code, 1) << command << " " << c.file;
            EXPECT_EQ(r.err, std::string("wexel-tool ") + command + ": " + line + "\n") << command;
        }
        Result run = Shell(std::string(WEXEL_BINARY) + " --headless " + c.file);
        EXPECT_EQ(run.code, 251) << c.file;
        // The run-time adds what it runs to the line about a file that is no program.
        EXPECT_EQ(run.err.rfind("wexel: " + line, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    Result text = Shell(std::string(WEXEL_BINARY) + " " + dir + "/notes.txt");
    EXPECT_EQ(text.err, "wexel: " + dir +
                            "/notes.txt: is a text file, not a program image or a program's "
                            "executable; wexel runs those and program texts (.wxs)\n");
    // dis of a program text says what to do with it.
    std::ofstream(dir + "/prog.wxs") << "; a program\n(program (main))\n";
    Result dis = Shell(std::string(WEXEL_TOOL_BINARY) + " dis " + dir + "/prog.wxs");
    EXPECT_EQ(dis.err, "wexel-tool dis: " + dir +
                           "/prog.wxs: is a program text, not a program image or a program's "
                           "executable (wexel-tool asm makes an image of it)\n");
}

}  // namespace
}  // namespace wexel::tools
