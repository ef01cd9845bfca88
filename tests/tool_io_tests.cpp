// The tools fail cleanly: inputs read with a bound, out of memory as one line, and every
// write checked, standard output included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/file_io.h"

namespace wexel::tools {
namespace {

std::string TempDir() {
    const char* env = std::getenv("WEXEL_TEST_TMP");
    std::string base = env ? env : "build-test-tmp";
    mkdir(base.c_str(), 0777);
    std::string dir =
        base + "/tool_io_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0777);
    return dir;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int code;
    std::string err;
};

// Runs through sh, so that `ulimit` and redirections apply; standard output goes to `out`.
Result Shell(const std::string& command, const std::string& out = "/dev/null") {
    std::string dir = TempDir();
    std::string line = command + " >" + out + " 2>" + dir + "/err.txt";
    int status = std::system(("sh -c '" + line + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir + "/err.txt")};
}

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
