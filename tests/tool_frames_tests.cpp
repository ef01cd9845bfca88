// Frames outside the run: `wexel --frames` and `--screenshot`, `wexel-tool render` and
// `wexel-tool pixels`, run as commands; the PNGs they write hold the frame's indexes in the
// system's palette with the top row first.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "graphics/frame.h"
#include "startup/image.h"
#include "tool_test_support.h"
#include "tools/png_image.h"

namespace {

using wexel::tools::Bytes;

using tool_test::Slurp;
using Result = tool_test::ShellResult;

// A fresh folder: the tests count the frames written into it.
std::string TempDir() {
    std::string dir = tool_test::TestFolder("tool_frames_");
    std::system(("rm -rf '" + dir + "'/*").c_str());
    return dir;
}

Result Shell(const std::string& dir, const std::string& command) {
    return tool_test::RunShell(command, dir);
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kTool = WEXEL_TOOL_BINARY;
const std::string kWexel = WEXEL_BINARY;
const std::string kMedia = std::string(WEXEL_SOURCE_DIR) + "/tests/programs/media/";

// Assembles a program (with the frame tests' icons) into dir/prog.wxl.
std::string Assemble(const std::string& dir, const std::string& media, const std::string& rest) {
    std::string source = "(program \"P\" (media (picture corner (png \"" + kMedia +
                         "corner.png\")) (picture solid (png \"" + kMedia + "solid.png\")) " +
                         media + ") " + rest + ")";
    std::ofstream(dir + "/prog.wxs") << source;
    Result r = Shell(dir, kTool + " asm -o " + dir + "/prog.wxl " + dir + "/prog.wxs");
    EXPECT_EQ(r.code, 0) << r.err;
    return dir + "/prog.wxl";
}

TEST(ToolFrames, EveryPresentedFrameIsWrittenAndNamedByItsTick) {
    std::string dir = TempDir();
    std::string image =
        Assemble(dir, "(map a (grid \"solid corner\")) (map b (grid \"corner solid\"))",
                 "(globals (map level a) (map other b)) "
                 "(main (body wait (set level other) wait wait (wait 0) (wait 0)))");
    // The directory is made when it does not exist yet.
    Result r = Shell(dir, kWexel + " --headless --frames " + dir + "/frames " + image);
    ASSERT_EQ(r.code, 0) << r.err;
    // One frame per presentation, unchanged ones too: the new main map is painted at once
    // at tick 1 and the wait presents again; the two waits of no time present twice at 3.
    std::vector<std::string> frames = FilesIn(dir + "/frames");
    EXPECT_EQ(frames, (std::vector<std::string>{"frame_000000.png", "frame_000001.png",
                                                "frame_000001_2.png", "frame_000002.png",
                                                "frame_000003.png", "frame_000003_2.png"}));
    ASSERT_EQ(frames.size(), 6u);

    // Each shows what was presented then: the two maps' cells swapped, then the same again.
    std::vector<std::string> shown;
    for (const std::string& frame : frames) {
        Result pixels =
            Shell(dir, kTool + " pixels -o " + dir + "/f.bytes " + dir + "/frames/" + frame);
        ASSERT_EQ(pixels.code, 0) << pixels.err;
        shown.push_back(Slurp(dir + "/f.bytes"));
    }
    const std::string& a = shown[0];
    const std::string& b = shown[1];
    ASSERT_EQ(a.size(), 8u + 64 * 32);
    EXPECT_EQ(a.substr(0, 8), std::string("\x40\0\0\0\x20\0\0\0", 8));
    for (int32_t y = 0; y < 32; ++y) {  // cell 0 of one is cell 1 of the other
        EXPECT_EQ(a.substr(8 + 64 * y, 32), b.substr(8 + 64 * y + 32, 32)) << y;
    }
    EXPECT_NE(a, b);
    for (size_t k = 2; k < shown.size(); ++k) EXPECT_EQ(shown[k], b) << frames[k];
}

TEST(ToolFrames, TheScreenshotIsTheLastPresentedFrame) {
    std::string dir = TempDir();
    std::string image =
        Assemble(dir, "(map a (grid \"solid corner\")) (map b (grid \"corner\"))",
                 "(globals (map level a) (map other b)) (main (body wait (set level other) wait))");
    Result r = Shell(dir, kWexel + " --headless --screenshot " + dir + "/shot.png " + image);
    ASSERT_EQ(r.code, 0) << r.err;
    Result pixels = Shell(dir, kTool + " pixels -o " + dir + "/shot.bytes " + dir + "/shot.png");
    ASSERT_EQ(pixels.code, 0) << pixels.err;
    EXPECT_EQ(Slurp(dir + "/shot.bytes").substr(0, 8), std::string("\x20\0\0\0\x20\0\0\0", 8));

    // A run that never presents says so, and keeps the program's exit code.
    std::string quiet = Assemble(dir, "", "(main (body (return_code 3)))");
    r = Shell(dir, kWexel + " --headless --screenshot " + dir + "/none.png " + quiet);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("no frame was presented"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(dir + "/none.png").good());

    // A frames directory that cannot be made is told once; the run goes on.
    std::string waits = Assemble(dir, "", "(main (body wait (return_code 4)))");
    r = Shell(dir, kWexel + " --headless --frames " + dir + "/no/such/dir " + waits);
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("cannot write frames to"), std::string::npos) << r.err;
}

// The image rendered by the tool, read back as colours, is the frame the run-time composes
// for it, row for row: the palette is the system's and the top row comes first.
TEST(ToolFrames, RenderWritesTheComposedMainMapInThePalette) {
    std::string dir = TempDir();
    std::string image =
        Assemble(dir, "(map a (grid \"solid corner solid\" \"corner solid solid\"))",
                 "(globals (map level a)) (main (body))");
    Result r = Shell(dir, kTool + " render " + image);  // default output: prog.png
    ASSERT_EQ(r.code, 0) << r.err;

    wexel::tools::PrepareColourTables();
    Bytes png;
    std::string reason;
    ASSERT_TRUE(wexel::tools::ReadFileBytes(dir + "/prog.png", &png, &reason)) << reason;
    wexel::tools::IndexedImage read;
    ASSERT_TRUE(wexel::tools::ReadPng(png, &read, &reason)) << reason;

    Bytes bytes;
    ASSERT_TRUE(wexel::tools::ReadFileBytes(image, &bytes, &reason)) << reason;
    char error[256];
    ASSERT_TRUE(LoadImage(bytes.data(), uint32_t(bytes.size()), error, sizeof error)) << error;
    SetupFrame();
    ComposeFrame();
    ASSERT_EQ(read.width_pixels, 96);
    ASSERT_EQ(read.height_pixels, 64);
    EXPECT_EQ(read.pixels, Bytes(Frame, Frame + 96 * 64));  // both bottom row first
    ReleaseFrame();
    ResetLoadedImage();

    // An image without maps renders its 15 x 10 default map.
    std::string no_maps = Assemble(dir, "", "(main (body))");
    r = Shell(dir, kTool + " render -o " + dir + "/default.png " + no_maps);
    ASSERT_EQ(r.code, 0) << r.err;
    r = Shell(dir, kTool + " pixels -o " + dir + "/default.bytes " + dir + "/default.png");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Slurp(dir + "/default.bytes").substr(0, 8),
              std::string("\xE0\x01\0\0\x40\x01\0\0", 8));
}

TEST(ToolFrames, UsageAndBadInput) {
    std::string dir = TempDir();
    for (const char* sub : {"render", "pixels"}) {
        Result help = Shell(dir, kTool + " " + sub + " --help");
        EXPECT_EQ(help.code, 0) << sub;
        EXPECT_NE(Slurp(dir + "/out.txt").find("Usage: wexel-tool " + std::string(sub)),
                  std::string::npos);
        EXPECT_EQ(Shell(dir, kTool + " " + sub).code, 2) << sub;
        EXPECT_EQ(Shell(dir, kTool + " " + sub + " --bogus x").code, 2) << sub;
        Result missing = Shell(dir, kTool + " " + sub + " " + dir + "/missing");
        EXPECT_EQ(missing.code, 1) << sub;
        EXPECT_NE(missing.err.find("missing"), std::string::npos) << missing.err;
    }
    std::ofstream(dir + "/not.png") << "not a png at all";
    Result r = Shell(dir, kTool + " pixels " + dir + "/not.png");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not a PNG"), std::string::npos) << r.err;
    // A PNG of colours (an icon of the media) is not a frame.
    r = Shell(dir, kTool + " pixels " + kMedia + "solid.png");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not an indexed PNG"), std::string::npos) << r.err;
    // A damaged frame: its data cut short.
    std::string image = Assemble(dir, "", "(main (body))");
    ASSERT_EQ(Shell(dir, kTool + " render -o " + dir + "/f.png " + image).code, 0);
    std::string frame = Slurp(dir + "/f.png");
    std::ofstream(dir + "/cut.png", std::ios::binary) << frame.substr(0, frame.size() / 2);
    r = Shell(dir, kTool + " pixels " + dir + "/cut.png");
    EXPECT_EQ(r.code, 1) << r.err;
    r = Shell(dir, kTool + " render -o " + dir + "/no/such/dir/x.png " + image);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

}  // namespace
