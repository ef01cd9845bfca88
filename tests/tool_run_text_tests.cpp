// `wexel PROG.wxs`: a program text is assembled in memory and runs exactly as its image
// would; a text that does not assemble stops before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "tool_test_support.h"

namespace {

using tool_test::Slurp;
using Result = tool_test::ShellResult;

std::string TempDir() {
    return tool_test::TestFolder("tool_run_text_");
}

Result Shell(const std::string& command) {
    return tool_test::RunShell(command, TempDir());
}

const std::string kWexel = WEXEL_BINARY, kTool = WEXEL_TOOL_BINARY;

TEST(RunText, ATextRunsAsItsImageDoes) {
    std::string dir = TempDir();
    std::string text = dir + "/sum.wxs";
    std::ofstream(text) << "(program \"Sum\"\n"
                           "  (main (locals (real n 0))\n"
                           "    (body console\n"
                           "      (repeat (count 4) (body (set n (+ (* n 3) 1))))\n"
                           "      (console_out (text_add (num_to_text n) \" \" command_line))\n"
                           "      (return_code 7))))\n";
    ASSERT_EQ(Shell(kTool + " asm -o " + dir + "/sum.wxl " + text).code, 0);
    Result from_image = Shell(kWexel + " --headless " + dir + "/sum.wxl one");
    Result from_text = Shell(kWexel + " --headless " + text + " one");
    EXPECT_EQ(from_text.code, 7);
    EXPECT_EQ(from_text.code, from_image.code);
    EXPECT_EQ(from_text.err, "");
    // The same run; the command line names the file that was run.
    EXPECT_EQ(from_image.out.rfind("40 ", 0), 0u) << from_image.out;
    EXPECT_EQ(from_text.out.rfind("40 ", 0), 0u) << from_text.out;
    EXPECT_NE(from_text.out.find("sum.wxs one"), std::string::npos) << from_text.out;
    // Media are found beside the text whatever the current directory.
    Result walk = Shell("cd / && " + kWexel +
                        " --headless --max-ticks 20 " WEXEL_SOURCE_DIR "/examples/walk.wxs");
    EXPECT_EQ(walk.code, 0) << walk.err << walk.out;
    EXPECT_EQ(walk.err, "");
}

TEST(RunText, ATextThatDoesNotAssembleRunsNothing) {
    std::string dir = TempDir();
    std::string text = dir + "/broken.wxs";
    std::ofstream(text) << "(program (main (body console (console_out \"started\")\n"
                           "  (repeat (times 3)))))\n";
    Result r = Shell(kWexel + " --headless " + text);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, text + ":2:12: 'times' is not a slot of repeat; its slots are count, body\n");
    // Warnings are asm's and --check's business: running says nothing of them.
    std::ofstream(dir + "/odd.wxs") << "(program (main (body (+ 1 2))))\n";
    Result odd = Shell(kWexel + " --headless " + dir + "/odd.wxs");
    EXPECT_EQ(odd.code, 0);
    EXPECT_EQ(odd.err, "");
}

}  // namespace
