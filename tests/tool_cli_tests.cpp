// wexel-tool as a command: usage and exit codes, the bundled example, media files next to
// the text, and pack's executable run by the run-time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tool_test_support.h"
#include "tools/image_file.h"

namespace {

using tool_test::Slurp;
using Result = tool_test::ShellResult;

std::string TempDir() {
    return tool_test::TestFolder("tool_cli_");
}

// TempDir() is asked again on every call, after a test has already put its files there. The tests
// therefore rely on TestFolder keeping what the folder holds.
Result Shell(const std::string& command) {
    return tool_test::RunShell(command, TempDir());
}

// Replaces the file if it exists. Binary mode keeps the bytes as given, and the temporary stream
// closes at the end of the statement, so the file is complete before the next command reads it.
void Spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a command line with standard output and error captured in files.
const std::string kTool = WEXEL_TOOL_BINARY;

TEST(ToolCli, UsageAndExitCodes) {
    for (const char* sub : {"asm", "dis", "info", "pack"}) {
        Result r = Shell(kTool + " " + sub + " --help");
        EXPECT_EQ(r.code, 0) << sub;
        EXPECT_NE(r.out.find("Usage: wexel-tool " + std::string(sub)), std::string::npos) << sub;
    }
    Result version = Shell(kTool + " --version");
    EXPECT_EQ(version.code, 0);
    // rfind from position 0 can match only at the start, so this tests for a prefix; the version
    // after it is left open.
    EXPECT_EQ(version.out.rfind("wexel-tool ", 0), 0u);
    struct Case {
        const char* args;
        int code;
    } usage[] = {{"", 2},    {"frob", 2},    {"asm", 2},     {"asm --bogus x.wxs", 2},
                 {"dis", 2}, {"pack -o", 2}, {"info a b", 2}};
    // Wrong usage gives code 2, with the message on standard error and nothing on standard output,
    // so a redirected output stays empty. The cases cover no command, an unknown one, missing
    // arguments, an unknown option and one argument too many.
    for (const Case& c : usage) {
        Result r = Shell(kTool + " " + c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_FALSE(r.err.empty()) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

// Code 1 stands for input that cannot be used, as against 2 for a wrong command line.
TEST(ToolCli, BadInputExitsOneWithOneClearLine) {
    std::string dir = TempDir();
    Spit(dir + "/bad.wxs", "(program \"x\"\n  (main (body (set nowhere 1))))\n");
    Result r = Shell(kTool + " asm " + dir + "/bad.wxs");
    EXPECT_EQ(r.code, 1);
    // The position is that of the unknown name itself: in the second line, 'nowhere' starts at
    // column 20, counted from 1. The whole of standard error is compared, so a second message
    // would fail here.
    EXPECT_EQ(r.err, dir + "/bad.wxs:2:20: no variable or function 'nowhere'\n");
    // The blank after \x01 ends the hex escape; a hex digit there would be taken into it.
    Spit(dir + "/short.wxl", "WXL\x01 too short");
    for (const std::string& c : {" dis " + dir + "/short.wxl", " info " + dir + "/missing.wxl",
                                 " pack " + dir + "/short.wxl"}) {
        Result bad = Shell(kTool + c);
        EXPECT_EQ(bad.code, 1) << c;
        EXPECT_NE(bad.err.find("wexel-tool"), std::string::npos) << c;
    }
}

TEST(ToolCli, ExampleAssemblesAndRoundTripsWithMediaFiles) {
    std::string dir = TempDir();
    std::string image = dir + "/hello.wxl";
    ASSERT_EQ(Shell(kTool + " asm -o " + image + " " WEXEL_SOURCE_DIR "/examples/hello.wxs").code,
              0);
    Result info = Shell(kTool + " info " + image);
    EXPECT_EQ(info.code, 0);
    EXPECT_NE(info.out.find("GLOBAL"), std::string::npos);
    EXPECT_NE(info.out.find("lists: 1 global, 0 local"), std::string::npos) << info.out;

    // An image with media: dis puts each record in a file beside the text.
    Spit(dir + "/media.wxs",
         "(program \"M\" (media (picture p (hex \"0300000001 0203\")) (music m (hex \"00000000\")))"
         " (globals (picture face p) (music tune m)) (main))");
    // Without -o the image goes beside the text under the same name, so this writes the media.wxl
    // that dis reads next.
    ASSERT_EQ(Shell(kTool + " asm " + dir + "/media.wxs").code, 0);
    ASSERT_EQ(Shell(kTool + " dis -o " + dir + "/again.wxs " + dir + "/media.wxl").code, 0);
    std::string text = Slurp(dir + "/again.wxs");
    // The record called p in the source comes back as picture0, and its file is named relative to
    // the text's own folder.
    EXPECT_NE(text.find("(picture picture0 (file \"again.d/picture0.bin\"))"), std::string::npos)
        << text;
    // The hex text in the source gives seven bytes, its blank being skipped. The length is passed
    // explicitly because the string would otherwise end at the first zero byte, after one
    // character.
    EXPECT_EQ(Slurp(dir + "/again.d/picture0.bin"), std::string("\x03\0\0\0\x01\x02\x03", 7));
    ASSERT_EQ(Shell(kTool + " asm " + dir + "/again.wxs").code, 0);
    // The second text differs from the first in names and in where the media bytes are kept, yet
    // both must assemble to the same image.
    EXPECT_EQ(Slurp(dir + "/again.wxl"), Slurp(dir + "/media.wxl"));
}

TEST(ToolCli, PackedExecutableRunsLikeTheImage) {
    std::string dir = TempDir();
    Spit(dir + "/quiet.wxs", "(program \"Quiet\" (main (body (comment \"nothing to do\"))))");
    ASSERT_EQ(Shell(kTool + " asm " + dir + "/quiet.wxs").code, 0);
    // The run-time is found beside wexel-tool.
    Result pack = Shell(kTool + " pack -o " + dir + "/quiet " + dir + "/quiet.wxl");
    ASSERT_EQ(pack.code, 0) << pack.err;
    Result direct = Shell(std::string(WEXEL_BINARY) + " " + dir + "/quiet.wxl");
    Result packed = Shell(dir + "/quiet");
    EXPECT_EQ(direct.code, 0) << direct.err;
    EXPECT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    // The packed executable still carries the image byte for byte.
    Result dis_packed = Shell(kTool + " dis " + dir + "/quiet");
    // dis accepts an executable as well as a plain image, so the two listings can be compared
    // directly.
    Result dis_image = Shell(kTool + " dis " + dir + "/quiet.wxl");
    EXPECT_EQ(dis_packed.code, 0) << dis_packed.err;
    EXPECT_EQ(dis_packed.out, dis_image.out);
    // A run-time that already carries an image is not packed again.
    EXPECT_EQ(Shell(kTool + " pack --runtime " + dir + "/quiet -o " + dir + "/twice " + dir +
                    "/quiet.wxl")
                  .code,
              1);
}

TEST(ToolCli, PackStripsTheRunTimeAndAStripAfterwardsIsNamed) {
    std::string dir = TempDir();
    ASSERT_EQ(
        Shell(kTool + " asm -o " + dir + "/hello.wxl " WEXEL_SOURCE_DIR "/examples/hello.wxs").code,
        0);
    ASSERT_EQ(Shell(kTool + " pack -o " + dir + "/hello " + dir + "/hello.wxl").code, 0);
    ASSERT_EQ(Shell(kTool + " pack --keep-symbols -o " + dir + "/full " + dir + "/hello.wxl").code,
              0);
    const size_t image = Slurp(dir + "/hello.wxl").size();
    const size_t stripped = Slurp(dir + "/hello").size(), full = Slurp(dir + "/full").size();
    // With --keep-symbols the result is the run-time plus the image and nothing more: a run-time
    // of 1000 bytes and an image of 200 would give 1200.
    EXPECT_EQ(full, Slurp(WEXEL_BINARY).size() + image);
    // Both executables carry the same image, so the difference in size comes from the run-time
    // part.
    EXPECT_LT(stripped, full);
    // Both run the program alike.
    Result small = Shell(dir + "/hello");
    EXPECT_EQ(small.code, 0) << small.err;
    EXPECT_EQ(small.out, Shell(dir + "/full").out);
    EXPECT_NE(small.out.find("Hello, world!"), std::string::npos) << small.out;
    // A strip after packing cuts the image off: the executable says so.
    ASSERT_EQ(std::system(("strip " + dir + "/full").c_str()), 0);
    // The strip rewrote the file in place, so its size and its normal output had to be taken
    // before this point.
    Result cut = Shell(dir + "/full");
    EXPECT_EQ(cut.code, 251);
    // The message is checked in two pieces because the number between them depends on the size of
    // the built run-time.
    EXPECT_NE(cut.err.find("full: the program image is missing (the executable ends at "),
              std::string::npos)
        << cut.err;
    EXPECT_NE(cut.err.find("): a strip after packing removes it; pack it again\n"),
              std::string::npos)
        << cut.err;
}

}  // namespace
