// Icon, picture and map expressions of programs written in the text form, assembled, loaded
// and run in this process: variable reads and function results in the ICON, PIC and MAP
// contexts hand over the very value, and the main map keeps storage of its own.
#include <gtest/gtest.h>

#include <string>

#include "engine/exec.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "graphics/frame.h"
#include "platform/headless.h"
#include "startup/element_bindings.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "tools/assembler.h"
#include "tools/png_image.h"

namespace {

using namespace wexel::tools;

const std::string kMedia = std::string(WEXEL_SOURCE_DIR) + "/tests/programs/media/";

class MediaExpressions : public ::testing::Test {
protected:
    void TearDown() override {
        ResetExecCode();
        ReleaseFrame();
        ResetLoadedImage();
    }
    // Assembles `rest` after the media (icons corner, solid, stripe; pictures wide and tall)
    // and runs the main body.
    void Run(const std::string& rest) {
        PrepareColourTables();
        std::string source = "(program \"P\" (media (picture corner (png \"" + kMedia +
                             "corner.png\")) (picture solid (png \"" + kMedia +
                             "solid.png\")) (picture stripe (png \"" + kMedia +
                             "stripe.png\")) (background wide (png \"" + kMedia +
                             "stripe.png\")) (background tall (png \"" + kMedia +
                             "corner.png\")) (map first (grid \"solid solid\")) "
                             "(map second (grid \"corner\" \"stripe\"))) " +
                             rest + ")";
        TextError error;
        ASSERT_TRUE(AssembleToBytes("t.wxs", source, "", &bytes_, &error)) << error.Format();
        char reason[256];
        ASSERT_TRUE(LoadProgram(bytes_.data(), uint32_t(bytes_.size()), reason, sizeof reason))
            << reason;
        RegisterElementBindings();
        ResetExecCode();
        CompileProgram();
        UseHeadlessPlatform(0);
        EnterCode(MainEntry);
    }
    // The value of global variable number `k` (in declaration order, after main's item).
    static int32_t Slot(int32_t k) { return GlobalLink(1 + k).value_index; }

    Bytes bytes_;
};

TEST_F(MediaExpressions, ReadsAndFunctionResultsHandOverTheValue) {
    Run("(globals (picture a corner) (picture b stripe) (background p wide) (background q tall)"
        "  (map m second)"
        "  (function give_icon (result (picture r solid)) (body))"
        "  (function give_picture (result (background r tall)) (body))"
        "  (function give_map (result (map r first)) (body))) "
        "(main (body (set a (give_icon)) (set b a) (set p (give_picture)) (set q p)"
        "  (set m (give_map))))");
    Icon* solid = IconTable.Get(1);
    Picture* tall = PictureTable.Get(1);
    EXPECT_EQ(IconTable.Get(Slot(0)), solid);
    EXPECT_EQ(IconTable.Get(Slot(1)), solid);
    EXPECT_EQ(PictureTable.Get(Slot(2)), tall);
    EXPECT_EQ(PictureTable.Get(Slot(3)), tall);
    // The function's result started as the main map, which m now shares.
    EXPECT_EQ(Slot(4), 1);
    EXPECT_EQ(MapTable.Get(1), MapTable.Get(0));
    EXPECT_EQ(MapTable.Get(1)->cells[0].icon, solid);
}

TEST_F(MediaExpressions, AssigningTheMainMapRebuildsTheFrame) {
    Run("(globals (map shown first) (map other second)) (main (body (set shown other)))");
    Map* shown = MapTable.Get(0);
    EXPECT_NE(shown, MapTable.Get(1));  // unique: cell edits stay with the main map
    EXPECT_EQ(shown->refs, 1);
    EXPECT_EQ(FrameWidth_pixels, 32);
    EXPECT_EQ(FrameHeight_pixels, 64);
    EXPECT_EQ(Backdrop[0], kBackdropBlack);
}

}  // namespace
