// The sprite engine on a loaded image: walking and animation tick by tick, the list rules,
// drawing into the composed frame (order, clipping, status bar, the redraw rule) and the
// slots that leave the table.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "engine/dump.h"
#include "exec_test_support.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/sprite_engine.h"
#include "media_test_support.h"
#include "startup/base/int_conversion.h"

namespace {

using SpriteHeader = ImageBuilder::SpriteHeader;

constexpr uint8_t kBackdrop = 223;
constexpr double kPi = 3.141592653589793;

// The colour of picture (phase, direction) of the n-th sprite record: all distinct, none 0/1.
uint8_t PictureColour(int32_t record, int32_t phase, int32_t direction) {
    return uint8_t(2 + (record * 37 + direction * 7 + phase) % 200);
}

class SpriteEngineTest : public EngineTest {
protected:
    static void SetUpTestSuite() {
        EngineTest::SetUpTestSuite();
        BuildColourTables();
    }
    void SetUp() override {
        EngineTest::SetUp();
        ResetSpriteEngine();
    }
    void TearDown() override {
        ResetSpriteEngine();
        EngineTest::TearDown();
    }

    // A sprite record whose pictures are solid squares of PictureColour (or `paint`).
    int32_t AddSprite(SpriteHeader h, uint8_t (*paint)(int32_t x, int32_t y) = nullptr) {
        int32_t record = sprites_++;
        std::vector<Bytes> pictures;
        for (uint32_t d = 0; d < h.directions; ++d) {
            for (uint32_t p = 0; p < h.phases; ++p) {
                Bytes pixels(size_t(h.width) * h.height, PictureColour(record, p, d));
                if (paint != nullptr) {
                    for (int32_t y = 0; y < h.height; ++y) {
                        for (int32_t x = 0; x < h.width; ++x) {
                            pixels[size_t(y) * h.width + x] = paint(x, y);
                        }
                    }
                }
                pictures.push_back(Encode(pixels, h.width));
            }
        }
        image_.AddSprite(h, pictures);
        return record;
    }
    // A w x h main map of one icon: opaque white or see-through (all transparent).
    void AddMainMap(int32_t w, int32_t h, bool opaque) {
        image_.AddIcon(Encode(Bytes(kIconPixelCount, opaque ? 212 : 0)));
        image_.AddMap(w, h, std::vector<std::pair<int32_t, uint32_t>>(size_t(w) * h, {0, 0}));
    }
    // Loads and starts a run's frame: slot 0 shown, all dirty.
    void Start() {
        LoadAndCompile();
        SetupFrame();
        StartSprites();
    }
    Sprite& Slot(int32_t s) { return SpriteTable.slots[s]; }
    // Places a slot at once (while hidden) and shows it.
    void ShowAt(int32_t s, double x, double y) {
        SetSpriteVisible(s, false);
        SetSpritePosition(s, x, y);
        SetSpriteVisible(s, true);
    }
    uint8_t Pixel(int32_t x, int32_t y) { return Frame[int64_t(y) * FrameWidth_pixels + x]; }
    void ComposeAll() {
        MarkAllDirty();
        ComposeFrame();
    }
    bool Listed(const SpriteList& list, int32_t s) {
        for (int32_t i = 0; i < list.count; ++i) {
            if (list.slots[i] == s) return true;
        }
        return false;
    }

    int32_t sprites_ = 0;
};

// 5 phases, 1 rest phase, 4 directions, delay 55, 8 steps per cell: one step of 4 pixels a
// tick through the walking phases, then the tick that settles on phase 0.
TEST_F(SpriteEngineTest, OneCellStepTickByTick) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 5, .directions = 4, .rest_phases = 1, .delay_ms = 55, .level = 0});
    Start();
    ShowAt(0, 3, 3);
    ComposeAll();
    EXPECT_EQ(Pixel(96, 96), PictureColour(0, 0, 0));

    SetSpritePosition(0, 4, 3);
    EXPECT_EQ(Slot(0).steps_left, 8);
    struct Row {
        int32_t pixel_x;
        int32_t phase;
        int32_t steps_left;
    };
    const Row rows[] = {{100, 1, 7}, {104, 2, 6}, {108, 3, 5}, {112, 4, 4}, {116, 1, 3},
                        {120, 2, 2}, {124, 3, 1}, {128, 4, 0}, {128, 0, -1}};
    for (int32_t t = 0; t < 9; ++t) {
        SpriteTick();
        ComposeFrame();
        SCOPED_TRACE(t + 1);
        EXPECT_EQ(Slot(0).pixel_x, rows[t].pixel_x);
        EXPECT_EQ(Slot(0).pixel_y, 96);
        EXPECT_EQ(Slot(0).phase, rows[t].phase);
        EXPECT_EQ(Slot(0).steps_left, rows[t].steps_left);
        // The frame shows the phase at the new place, and the backdrop where it was.
        EXPECT_EQ(Pixel(rows[t].pixel_x, 100), PictureColour(0, rows[t].phase, 0));
        EXPECT_EQ(Pixel(rows[t].pixel_x - 1, 100), kBackdrop);
    }
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(Slot(0).cur_x, 4.0);
    EXPECT_EQ(MovingList.count, 0);
}

TEST_F(SpriteEngineTest, LessThanAPixelEndsTheWalkOnTheSpot) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 5, .directions = 4, .rest_phases = 1});
    Start();
    ShowAt(0, 3, 3);
    SetSpritePosition(0, 4, 3);
    SpriteTick();
    SpriteTick();
    ASSERT_EQ(Slot(0).pixel_x, 104);
    SetSpritePosition(0, 3.26, 3);  // 104.32 pixels
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(Slot(0).steps_left, -1);
    EXPECT_EQ(Slot(0).cur_x, 3.26);
    EXPECT_EQ(Slot(0).phase, 0);
    EXPECT_FALSE(Listed(MovingList, 0));
    SpriteTick();
    EXPECT_EQ(Slot(0).pixel_x, 104);
}

TEST_F(SpriteEngineTest, StepsPerCellZeroJumpsAndATinyCountArrivesNextTick) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 1, .directions = 4, .steps_per_cell = 0});
    AddSprite({.phases = 1, .directions = 4, .steps_per_cell = 0.05});
    Start();
    ShowAt(0, 1, 1);
    SetSpritePosition(0, 5, 2);
    EXPECT_EQ(Slot(0).pixel_x, 160);
    EXPECT_EQ(Slot(0).cur_y, 2.0);
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(MovingList.count, 0);

    ShowAt(1, 1, 1);
    SetSpritePosition(1, 2, 1);
    EXPECT_EQ(Slot(1).moving, 1);
    EXPECT_EQ(Slot(1).steps_left, 0);
    EXPECT_EQ(Slot(1).cur_x, 1.0);
    SpriteTick();
    EXPECT_EQ(Slot(1).moving, 0);
    EXPECT_EQ(Slot(1).cur_x, 2.0);
    EXPECT_EQ(Slot(1).pixel_x, 64);
}

// Counts that leave int32 (NaN, huge steps or distances) arrive at the next step instead of
// wrapping the step counter; the sanitizers see any signed overflow on the way.
TEST_F(SpriteEngineTest, OutOfRangeStepCountsArriveAtTheNextStep) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 3, .directions = 4, .steps_per_cell = 1e300});
    AddSprite({.phases = 3, .directions = 4, .steps_per_cell = std::nan("")});
    Start();
    ShowAt(0, 1, 1);
    ShowAt(1, 1, 1);
    SetSpritePosition(0, 2, 1);
    SetSpritePosition(1, 3, 1);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Slot(0).steps_left, 0);
    EXPECT_EQ(Slot(1).steps_left, 0);
    SpriteTick();
    EXPECT_EQ(Slot(0).cur_x, 2.0);
    EXPECT_EQ(Slot(1).cur_x, 3.0);
    EXPECT_EQ(MovingList.count, 0);
    // A position without a pixel: the sprite arrives there and draws nowhere.
    SetSpritePosition(0, inf, 1);
    SpriteTick();
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(Slot(0).pixel_x, kIntOutOfRange);
    ComposeAll();
    SetSpritePosition(0, std::nan(""), std::nan(""));
    SpriteTick();
    ComposeAll();
    EXPECT_EQ(Slot(0).moving, 0);
}

// Mended: a record with 0 rest phases gets 1, so walking and arriving stay defined.
TEST_F(SpriteEngineTest, ZeroRestPhasesBecomeOne) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 3, .directions = 4, .rest_phases = 0});
    Start();
    EXPECT_EQ(Slot(0).def->rest_phases, 1);
    SetSpritePosition(0, 1, 0);
    for (int32_t t = 0; t < 9; ++t) SpriteTick();
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(Slot(0).phase, 0);
    EXPECT_EQ(SpritePhaseShownNext(Slot(0)), 0);
}

TEST_F(SpriteEngineTest, TurnsAreQuantisedToTheDefinitionsDirections) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 1, .directions = 4});
    AddSprite({.phases = 1, .directions = 3});
    Start();
    SetSpriteDirection(0, 3 * kPi / 2);
    ASSERT_EQ(Slot(0).direction, 3);
    SetSpriteDirection(0, Slot(0).angle + kPi / 2);  // left from 3 of 4
    EXPECT_EQ(Slot(0).direction, 0);
    EXPECT_EQ(Slot(0).angle, 0.0);
    SetSpriteDirection(0, -kPi / 2 - 0.1);
    EXPECT_EQ(Slot(0).direction, 3);
    SetSpriteDirection(1, 2.0);  // nearest to 2 pi / 3
    EXPECT_EQ(Slot(1).direction, 1);
    EXPECT_DOUBLE_EQ(Slot(1).angle, 2 * kPi / 3);
    SetSpriteDirection(1, std::nan(""));
    EXPECT_GE(Slot(1).direction, 0);
    EXPECT_LT(Slot(1).direction, 3);
}

TEST_F(SpriteEngineTest, HidingAWalkingSpritePutsItAtItsTarget) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 2, .directions = 4});
    Start();
    ShowAt(0, 1, 1);
    SetSpritePosition(0, 1, 4);
    SpriteTick();
    ASSERT_EQ(Slot(0).direction, 1);  // up
    SetSpriteVisible(0, false);
    EXPECT_EQ(Slot(0).cur_y, 4.0);
    EXPECT_EQ(Slot(0).pixel_y, 128);
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(Slot(0).steps_left, -1);
    EXPECT_EQ(MovingList.count, 0);
    EXPECT_EQ(VisibleList.count, 0);
    // Hidden: a new position is taken at once.
    SetSpritePosition(0, 7, 7);
    EXPECT_EQ(Slot(0).pixel_x, 224);
    EXPECT_EQ(Slot(0).moving, 0);
}

TEST_F(SpriteEngineTest, StandingAnimationAndTheArrivalIntoIt) {
    AddMainMap(10, 8, false);
    // Phases 0-2 stand, 3-4 walk; two ticks per phase.
    AddSprite({.phases = 5, .directions = 1, .rest_phases = 3, .delay_ms = 110});
    Start();
    ASSERT_TRUE(Listed(AnimatedList, 0));
    EXPECT_EQ(Slot(0).tick_count, 2);
    const int32_t standing[] = {0, 1, 1, 2, 2, 0};
    for (int32_t phase : standing) {
        SpriteTick();
        EXPECT_EQ(Slot(0).phase, phase);
    }
    // Walking half a cell: the first step shows the first walking phase.
    SetSpritePosition(0, 0.5, 0);
    EXPECT_FALSE(Listed(AnimatedList, 0));
    EXPECT_EQ(Slot(0).phase, 2);
    const int32_t walking[] = {3, 3, 4, 4, 3, 3, 4, 4};
    for (int32_t phase : walking) {
        SpriteTick();
        EXPECT_EQ(Slot(0).phase, phase);
    }
    // Arrival: from walking phase 4, (4 - 3 + 1) mod 3 = 2, and back into the animation.
    SpriteTick();
    SpriteTick();
    EXPECT_EQ(Slot(0).moving, 0);
    EXPECT_EQ(Slot(0).phase, 2);
    EXPECT_TRUE(Listed(AnimatedList, 0));
    EXPECT_EQ(Slot(0).animated, 1);
    SpriteTick();
    SpriteTick();
    EXPECT_EQ(Slot(0).phase, 0);
}

TEST_F(SpriteEngineTest, AskedForPhases) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 4, .directions = 1});
    Start();
    // An idle sprite takes it when it is drawn; the query knows it in advance.
    SetSpritePhase(0, 2.4);
    EXPECT_EQ(SpritePhaseShownNext(Slot(0)), 2);
    EXPECT_EQ(Slot(0).phase, 0);
    ComposeFrame();
    EXPECT_EQ(Slot(0).phase, 2);
    EXPECT_EQ(Slot(0).pending_phase, -1);
    EXPECT_EQ(Pixel(0, 0), PictureColour(0, 2, 0));
    // Beyond the phases: never taken.
    SetSpritePhase(0, 4);
    ComposeFrame();
    EXPECT_EQ(Slot(0).phase, 2);
    EXPECT_EQ(SpritePhaseShownNext(Slot(0)), 2);
    // A walking sprite takes it at its next step.
    SetSpritePosition(0, 1, 0);
    SetSpritePhase(0, 1);
    SpriteTick();
    EXPECT_EQ(Slot(0).phase, 1);
    EXPECT_EQ(SpritePhaseShownNext(Slot(0)), 2);
}

// The phase shown next while walking: the walking cycle wraps to the first walking phase and
// the arrival's standing phase follows the walking one.
TEST_F(SpriteEngineTest, PhaseShownNextFollowsTheTick) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 5, .directions = 4, .rest_phases = 2, .steps_per_cell = 4});
    Start();
    ShowAt(0, 1, 1);
    SetSpritePosition(0, 2, 1);
    for (int32_t t = 0; t < 6; ++t) {
        const int32_t predicted = SpritePhaseShownNext(Slot(0));
        SpriteTick();
        SCOPED_TRACE(t);
        EXPECT_EQ(Slot(0).phase, predicted);
    }
}

TEST_F(SpriteEngineTest, NewDefinitionCarriesPhaseAndDirectionOver) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 6, .directions = 8, .rest_phases = 2});
    AddSprite({.phases = 4, .directions = 4, .rest_phases = 1});
    Start();
    SpriteDef* small = Slot(1).def;
    SpriteDef* large = Slot(0).def;
    AddRef(large);
    struct Case {
        int32_t phase;
        int32_t expected;
    };
    // Walking 4 keeps its place in the walking cycle; walking 5 falls off the end to the
    // first walking phase; standing 1 lies beyond the new rest phases.
    for (Case c : {Case{4, 3}, Case{5, 1}, Case{1, 0}, Case{0, 0}}) {
        SetSpriteDefinition(0, large);
        Slot(0).phase = c.phase;
        SetSpriteDirection(0, 3 * kPi / 4);
        SetSpriteDefinition(0, small);
        EXPECT_EQ(Slot(0).phase, c.expected) << c.phase;
        EXPECT_EQ(Slot(0).direction, 2);  // round(1.5) to even
    }
    EXPECT_FALSE(Listed(AnimatedList, 0));
    SetSpriteDefinition(0, large);
    EXPECT_TRUE(Listed(AnimatedList, 0));
    Release(large);
}

TEST_F(SpriteEngineTest, CellInFrontBySixteenSectors) {
    AddMainMap(10, 8, false);
    AddSprite({.phases = 1, .directions = 16});
    Start();
    struct Case {
        int32_t direction;
        int32_t dx;
        int32_t dy;
    };
    const Case cases[] = {{0, 1, 0},  {1, 1, 1},   {3, 1, 1},   {4, 0, 1},   {5, -1, 1},
                          {8, -1, 0}, {9, -1, -1}, {12, 0, -1}, {13, 1, -1}, {15, 1, -1}};
    SetSpritePosition(0, 4.4, 3.6);
    for (Case c : cases) {
        Slot(0).direction = c.direction;
        SpriteCell front = CellInFrontOfSprite(0);
        EXPECT_EQ(front.x, 4 + c.dx) << c.direction;
        EXPECT_EQ(front.y, 4 + c.dy) << c.direction;
        EXPECT_TRUE(front.valid);
    }
    // Other direction counts fall into sector direction x 16 / directions (rounded down).
    struct Counted {
        int32_t directions;
        int32_t direction;
        int32_t dx;
        int32_t dy;
    };
    const Counted counted[] = {
        {3, 1, -1, 1},  {3, 2, -1, -1},  // sectors 5 and 10
        {5, 1, 1, 1},   {5, 2, -1, 1},
        {5, 3, -1, -1}, {5, 4, 0, -1},  // 3, 6, 9, 12 (12.8 rounds down)
        {6, 4, -1, -1}, {6, 5, 1, -1},  // 10, 13
        {8, 2, 0, 1},   {8, 3, -1, 1},
        {8, 6, 0, -1},  {8, 7, 1, -1},  // 4, 6, 12, 14
    };
    for (Counted c : counted) {
        Slot(0).def->directions = c.directions;
        Slot(0).direction = c.direction;
        SpriteCell front = CellInFrontOfSprite(0);
        EXPECT_EQ(front.x, 4 + c.dx) << c.direction << " of " << c.directions;
        EXPECT_EQ(front.y, 4 + c.dy) << c.direction << " of " << c.directions;
    }
    Slot(0).def->directions = 16;
    // At the edge of the map: under is valid, in front is not.
    SetSpritePosition(0, 9, 0);
    Slot(0).direction = 0;
    EXPECT_TRUE(CellUnderSprite(0).valid);
    EXPECT_FALSE(CellInFrontOfSprite(0).valid);
    SetSpritePosition(0, -0.6, 2);
    Slot(0).direction = 0;
    EXPECT_FALSE(CellUnderSprite(0).valid);
    EXPECT_TRUE(CellInFrontOfSprite(0).valid);
}

// Equal levels: the sprite lower on the screen covers; a higher level covers whatever its
// height; a negative level lies under the map's icons.
TEST_F(SpriteEngineTest, DrawingOrder) {
    AddMainMap(6, 6, false);
    AddSprite({.phases = 1, .directions = 1, .level = 5});
    AddSprite({.phases = 1, .directions = 1, .level = 5});
    AddSprite({.phases = 1, .directions = 1, .level = 7});
    Start();
    const uint8_t a = PictureColour(0, 0, 0), b = PictureColour(1, 0, 0),
                  c = PictureColour(2, 0, 0);
    ShowAt(0, 1, 1);
    ShowAt(1, 1.25, 0.75);
    ComposeAll();
    EXPECT_EQ(Pixel(45, 40), b);
    ShowAt(1, 1.25, 1.25);
    ComposeAll();
    EXPECT_EQ(Pixel(45, 45), a);
    ShowAt(2, 1.5, 2);
    ComposeAll();
    EXPECT_EQ(Pixel(50, 64), c);
}

TEST_F(SpriteEngineTest, NegativeLevelsLieUnderTheIcons) {
    AddMainMap(4, 4, true);
    AddSprite({.phases = 1, .directions = 1, .level = -1});
    AddSprite({.phases = 1, .directions = 1, .level = 0});
    Start();
    ShowAt(0, 1, 1);
    ShowAt(1, 2, 2);
    ComposeAll();
    EXPECT_EQ(Pixel(40, 40), 212);
    EXPECT_EQ(Pixel(70, 70), PictureColour(1, 0, 0));
}

TEST_F(SpriteEngineTest, SpriteWindowClipsWithEdgesInEitherOrder) {
    AddMainMap(6, 6, false);
    AddSprite({.phases = 1, .directions = 1, .width = 64, .height = 64});
    Start();
    const uint8_t colour = PictureColour(0, 0, 0);
    SpriteWindow = {100, 50, 20, 10};  // right of left, below bottom
    ComposeAll();
    EXPECT_EQ(Pixel(19, 30), kBackdrop);
    EXPECT_EQ(Pixel(20, 30), colour);
    EXPECT_EQ(Pixel(63, 49), colour);
    EXPECT_EQ(Pixel(30, 9), kBackdrop);
    EXPECT_EQ(Pixel(30, 50), kBackdrop);
    SpriteWindow = {30, 30, 30, 60};  // empty: nothing drawn
    ComposeAll();
    EXPECT_EQ(Pixel(30, 40), kBackdrop);
    // Edges beyond the frame are limited to it.
    SpriteWindow = {-kSpriteWindowLimitPixels, -5, kSpriteWindowLimitPixels, 1000};
    ComposeAll();
    EXPECT_EQ(Pixel(0, 0), colour);
    EXPECT_EQ(Pixel(63, 63), colour);
}

TEST_F(SpriteEngineTest, StatusBar) {
    AddMainMap(4, 4, false);
    AddSprite({.phases = 1, .directions = 1});
    Start();
    const uint8_t body = PictureColour(0, 0, 0);
    ShowAt(0, 1, 1);
    struct Case {
        double value;
        int32_t filled;
        uint8_t colour;
    };
    for (Case c :
         {Case{0.6, 19, kIndexGreen}, Case{0.3, 10, kIndexYellow}, Case{0.1, 3, kIndexRed},
          Case{0, 0, kIndexRed},
          // At the thresholds, and halves of a pixel rounded to even.
          Case{0.5, 16, kIndexGreen}, Case{0.25, 8, kIndexYellow}, Case{0.046875, 2, kIndexRed},
          Case{0.078125, 2, kIndexRed}, Case{1.5, 32, kIndexGreen}}) {
        SCOPED_TRACE(c.value);
        SetSpriteStatus(0, c.value);
        ComposeFrame();
        for (int32_t x = 32; x < 64; ++x) EXPECT_EQ(Pixel(x, 32), 212);
        for (int32_t y = 33; y <= 60; ++y) {
            EXPECT_EQ(Pixel(32, y), 212);
            EXPECT_EQ(Pixel(63, y), 212);
            EXPECT_EQ(Pixel(40, y), body);
        }
        for (int32_t y = 61; y < 64; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                EXPECT_EQ(Pixel(32 + x, y), x < c.filled ? c.colour : 223);
            }
        }
    }
    // The same value again changes nothing and marks nothing; -1 hides the bar.
    ComposeFrame();
    SetSpriteStatus(0, 1.5);
    EXPECT_EQ(DirtyCells[1 + 1 * 4], 0);
    SetSpriteStatus(0, -1);
    ComposeFrame();
    EXPECT_EQ(Pixel(32, 32), body);
    // A drawn part under 5 rows carries no bar.
    SetSpriteStatus(0, 0.5);
    SpriteWindow.top = 36;
    ComposeAll();
    EXPECT_EQ(Pixel(40, 32), body);
}

// A dirty cell under one sprite that overlaps a second pulls both sprites and every cell
// under them into the same composition, and nothing else.
TEST_F(SpriteEngineTest, RedrawRuleFollowsOverlappingSprites) {
    AddMainMap(8, 4, false);
    AddSprite({.phases = 1, .directions = 1, .width = 48, .height = 32});
    AddSprite({.phases = 1, .directions = 1, .width = 64, .height = 32});
    Start();
    ShowAt(0, 0, 1);     // pixels 0-47 of row 1: cells 0-1
    ShowAt(1, 1.25, 1);  // pixels 40-103: cells 1-3
    ComposeAll();
    std::memset(Frame, 7, size_t(FrameWidth_pixels) * FrameHeight_pixels);
    MarkCellsDirty(0, 1, 0, 1);
    ComposeFrame();
    EXPECT_EQ(Pixel(5, 40), PictureColour(0, 0, 0));
    EXPECT_EQ(Pixel(100, 40), PictureColour(1, 0, 0));
    EXPECT_EQ(Pixel(110, 40), kBackdrop);  // cell 3 under the second sprite's edge
    EXPECT_EQ(Pixel(140, 40), 7);          // cell 4: untouched
    EXPECT_EQ(Pixel(5, 10), 7);            // row 0: untouched
    EXPECT_EQ(DrawList.count, 0);
    EXPECT_EQ(Slot(0).in_draw_list, 0);
}

// Mended: a slot that leaves the table (a local sprite at the end of its call) leaves every
// list with it, and the lists never name a slot the table no longer has.
TEST_F(SpriteEngineTest, SlotLeavingTheTableLeavesTheLists) {
    AddMainMap(8, 4, false);
    AddSprite({.phases = 4, .directions = 4, .rest_phases = 2});
    Start();
    // A copy of a shown, animated slot starts outside every list.
    const int32_t s = SpriteTable.AppendCopy(0);
    EXPECT_EQ(Slot(s).visible, 0);
    EXPECT_EQ(Slot(s).animated, 0);
    ShowAt(s, 2, 2);
    SetSpritePosition(s, 4, 2);
    SpriteTick();
    AddToDrawList(s);
    ASSERT_TRUE(Listed(VisibleList, s));
    ASSERT_TRUE(Listed(MovingList, s));
    SpriteTable.DropLast(1);
    EXPECT_FALSE(Listed(VisibleList, s));
    EXPECT_FALSE(Listed(MovingList, s));
    EXPECT_FALSE(Listed(AnimatedList, s));
    for (int32_t i = 0; i < DrawList.count; ++i) EXPECT_NE(DrawList.entries[i].slot, s);
    EXPECT_TRUE(Listed(VisibleList, 0));
    SpriteTick();
    ComposeAll();
}

TEST_F(SpriteEngineTest, ShadowPixelsShadeWhatLiesUnder) {
    AddMainMap(4, 4, true);
    AddSprite({.phases = 1, .directions = 1}, [](int32_t x, int32_t) -> uint8_t {
        return x < 10 ? 0 : x < 20 ? 1 : 80;
    });
    Start();
    ShowAt(0, 1, 1);
    ComposeAll();
    EXPECT_EQ(Pixel(35, 40), 212);
    EXPECT_EQ(Pixel(45, 40), ShadeTable[212]);
    EXPECT_EQ(Pixel(55, 40), 80);
    // Drawn again over the same cells, a shadow darkens once only.
    MarkSpriteDirty(0);
    ComposeFrame();
    EXPECT_EQ(Pixel(45, 40), ShadeTable[212]);
}

// What the changed cells recompose equals a full recomposition of the same scene, tick after
// tick: figures with transparent and shadow pixels at distinct levels (so the order is fixed)
// walk, jump, turn, hide and show over icons with see-through parts, composed after every
// tick or every fourth.
TEST_F(SpriteEngineTest, ChangedCellsComposeWhatAFullRecompositionGives) {
    image_.AddIcon(Encode(Bytes(kIconPixelCount, 212)));
    Bytes holes(kIconPixelCount, 134);
    for (int32_t i = 0; i < kIconPixelCount; i += 3) holes[size_t(i)] = uint8_t(i % 2);
    image_.AddIcon(Encode(holes));
    std::vector<std::pair<int32_t, uint32_t>> cells;
    for (int32_t i = 0; i < 8 * 6; ++i) cells.push_back({i % 5 == 0 ? 1 : 0, 0});
    image_.AddMap(8, 6, cells);
    const int32_t kSprites = 12;
    for (int32_t k = 0; k < kSprites; ++k) {
        AddSprite({.phases = 3,
                   .directions = 4,
                   .rest_phases = 2,
                   .width = int16_t(20 + 3 * k),
                   .height = int16_t(40 - 2 * k),
                   .level = k % 2 == 0 ? k : -k,
                   .steps_per_cell = k == 5 ? 0.0 : 4.0 + k},
                  [](int32_t x, int32_t y) -> uint8_t {
                      return uint8_t((x + y) % 5 == 0 ? 0 : (x * y) % 7 == 0 ? 1 : 2 + x + y);
                  });
    }
    Start();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-1, 8);
    for (int32_t s = 0; s < kSprites; ++s) ShowAt(s, place(random), place(random));
    Bytes incremental;
    for (int32_t t = 0; t < 400; ++t) {
        const int32_t s = int32_t(random() % kSprites);
        switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                if (Slot(s).moving == 0) SetSpritePosition(s, place(random), place(random));
                break;
            case 3:
                SetSpriteDirection(s, double(random() % 4) * kPi / 2);
                break;
            case 4:
                SetSpriteVisible(s, Slot(s).visible == 0);
                break;
            case 5:
                SetSpriteStatus(s, double(random() % 5) / 4);
                break;
            default:
                break;
        }
        SpriteTick();
        if (t % 4 != 0 && t >= 200) continue;
        ComposeFrame();
        incremental.assign(Frame, Frame + FrameWidth_pixels * FrameHeight_pixels);
        ComposeAll();
        ASSERT_TRUE(std::equal(incremental.begin(), incremental.end(), Frame)) << "tick " << t;
    }
}

}  // namespace

namespace {

// The code dump names the reads and assignments of a sprite variable's properties by the
// property and the addressing mode, as the variables code names its own.
TEST_F(SpriteEngineTest, SpritePropertyHandlersAreNamedInTheCodeDump) {
    AddSprite(SpriteHeader{});
    int32_t n = NumberVar(0);
    int32_t flag = LogicVar(0);
    // A global sprite (GLOBAL 2) with its x (3) and visibility (4) properties.
    image_.AddTree(
        kSectionGlobal,
        {{0, MakeItem(49, 0, kSectionSprite, 0)}, {1, MakeItem(250, 0)}, {1, MakeItem(254, 0)}});
    Body({Assign(n, GlobalRef(250, 3)), GlobalRef(250, 3, {Lit("2")}),
          GlobalRef(63, flag, {GlobalRef(254, 4)}), GlobalRef(254, 4, {Op(29, {Lit("0")})})});
    LoadAndCompile();
    std::string names = DumpNames(0, ExecCode.count);
    for (const char* name : {"sprite_x", "sprite_x:=", "sprite_vis", "sprite_vis:="}) {
        EXPECT_NE((" " + names + " ").find(std::string(" ") + name + " "), std::string::npos)
            << name << " in " << names;
    }
    EXPECT_EQ(names.find('?'), std::string::npos) << names;
}

}  // namespace
