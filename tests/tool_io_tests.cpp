// The tools fail cleanly: inputs read with a bound, out of memory as one line, and every
// write checked, standard output included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tool_test_support.h"
#include "tools/file_io.h"

namespace wexel::tools {
namespace {

using tool_test::Slurp;
using Result = tool_test::ShellResult;

std::string TempDir() {
    return tool_test::TestFolder("tool_io_");
}

Result Shell(const std::string& command, const std::string& out = "/dev/null") {
    return tool_test::RunShell(command, TempDir(), out);
}

// Runs through sh, so that `ulimit` and redirections apply; standard output goes to `out`.
const std::string kTool = WEXEL_TOOL_BINARY;

TEST(ToolIo, InputsAreReadWithABound) {
    std::string dir = TempDir();
    std::string path = dir + "/twenty.bin";
    std::ofstream(path) << "01234567890123456789";
    Bytes bytes;
    std::string reason;
    EXPECT_TRUE(ReadFileBytes(path, &bytes, &reason, 20));
    EXPECT_EQ(bytes.size(), 20u);
    EXPECT_FALSE(ReadFileBytes(path, &bytes, &reason, 19));
    EXPECT_EQ(reason, path + ": is larger than 19 bytes, more than a program image can hold");
    // A media file that never ends is refused by what it is, with its name and place.
    std::ofstream(dir + "/zero.wxs") << "(program\n  (media (sound s (file \"/dev/zero\")))\n"
                                        "  (main))\n";
    Result r = Shell(kTool + " asm " + dir + "/zero.wxs");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, dir + "/zero.wxs:2:25: /dev/zero: is not a regular file\n");
}

TEST(ToolIo, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
#endif
    // Ten million bytes of names: far more memory as forms than a 256 MiB limit holds.
    std::string dir = TempDir();
    {
        std::ofstream text(dir + "/big.wxs");
        text << "(program (main (body ";
        std::string names;
        for (int k = 0; k < 100000; ++k) names += "a ";
        for (int k = 0; k < 50; ++k) text << names;
        text << ")))\n";
    }
    Result r = Shell("ulimit -v 262144 && exec " + kTool + " asm " + dir + "/big.wxs");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "wexel-tool: out of memory\n");
}

TEST(ToolIo, EveryWriteIsChecked) {
    std::string dir = TempDir();
    std::string image = dir + "/hello.wxl";
    ASSERT_EQ(Shell(kTool + " asm -o " + image + " " WEXEL_SOURCE_DIR "/examples/hello.wxs").code,
              0);
    // Standard output on a full device.
    for (const std::string& command :
         {"dis " + image, "info " + image, std::string("elements repeat")}) {
        Result r = Shell(kTool + " " + command, "/dev/full");
        EXPECT_EQ(r.code, 1) << command;
        std::string name = command.substr(0, command.find(' '));
        EXPECT_EQ(r.err, "wexel-tool " + name +
                             ": standard output: write error: No space left on device\n")
            << command;
    }
    Result help = Shell(kTool + " --help", "/dev/full");
    EXPECT_EQ(help.code, 1);
    EXPECT_EQ(help.err, "wexel-tool: standard output: write error: No space left on device\n");
    // A file on a full device.
    Result out = Shell(kTool + " asm -o /dev/full " WEXEL_SOURCE_DIR "/examples/hello.wxs");
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.err, "wexel-tool asm: /dev/full: write error: No space left on device\n");
}

}  // namespace
}  // namespace wexel::tools
