// Input: the key rings, the translation of key data and of X keys, the input filter's rules
// (AltGr, Pause, the two Shift keys, lock keys, focus, controls), the pointer in map units,
// joystick scaling with its dead band and retries, key waits, and the cursor areas.
#include "display/input.h"

#include <cstring>

#include "display/main_window.h"
#include "display/native_keys.h"
#include "display/window_table.h"
#include "exec_test_support.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/icon.h"
#include "system/console.h"

namespace {

TEST(KeyRingTest, TwentyWritesKeepTheNewestNineteen) {
    KeyRing ring{};
    int32_t v = 0;
    EXPECT_FALSE(RingPop(&ring, &v));
    for (int32_t k = 1; k <= 20; ++k) RingPush(&ring, k);
    for (int32_t k = 2; k <= 20; ++k) {
        ASSERT_TRUE(RingPop(&ring, &v));
        EXPECT_EQ(v, k);
    }
    EXPECT_FALSE(RingPop(&ring, &v));
    // The indexes wrap round.
    for (int32_t k = 0; k < 45; ++k) RingPush(&ring, k);
    ASSERT_TRUE(RingPop(&ring, &v));
    EXPECT_EQ(v, 26);
}

TEST(KeyTranslation, KeysWithTwoPlacesGetCodesOfTheirOwn) {
    const int32_t ext = kKeyExtended;
    const struct {
        int32_t vk, data, code;
    } cases[] = {
        {13, ext, 173},        {13, 0, 13},          {17, ext, 163},
        {17, 0, 17},           {18, ext, 165},       {18, 0, 18},
        {16, 0x36 << 16, 161}, {16, 0x2A << 16, 16}, {16, (0x36 << 16) | ext, 161},
        {12, 0, 101},          {33, 0, 105},         {34, 0, 99},
        {35, 0, 97},           {36, 0, 103},         {37, 0, 100},
        {38, 0, 104},          {39, 0, 102},         {40, 0, 98},
        {45, 0, 96},           {46, 0, 110},         {33, ext, 33},
        {37, ext, 37},         {46, ext, 46},        {65, 0, 65},
        {65, ext, 65},         {101, 0, 101},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateKey(c.vk, c.data), c.code) << c.vk << " " << c.data;
    }
    // Every code an input script names comes back from the key event made for it (12, the
    // keypad's 5 without NumLock, is 101).
    for (int32_t code = 1; code < 256; ++code) {
        int32_t vk = 0;
        int32_t data = 0;
        KeyEventForCode(code, &vk, &data);
        EXPECT_EQ(TranslateKey(vk, data), code == 12 ? 101 : code) << code;
    }
}

TEST(KeyTranslation, XKeysBecomeTheirCodes) {
    // keysym, X keycode (evdev + 8), the code after translation.
    const struct {
        uint32_t keysym, keycode;
        int32_t code;
    } cases[] = {
        {0xFF8D, 104, 173},  // KP_Enter
        {0xFF0D, 36, 13},    // Return
        {0xFFE1, 50, 16},    // Shift_L
        {0xFFE2, 62, 161},   // Shift_R
        {0xFFE3, 37, 17},    // Control_L
        {0xFFE4, 105, 163},  // Control_R
        {0xFFE9, 64, 18},    // Alt_L
        {0xFE03, 108, 165},  // ISO_Level3_Shift: AltGr
        {0xFFEA, 108, 165},  // Alt_R
        {0xFF95, 79, 103},   // KP_Home without NumLock
        {0xFF97, 80, 104},   // KP_Up
        {0xFF9D, 84, 101},   // KP_Begin: the keypad's 5
        {0xFF9E, 90, 96},    // KP_Insert
        {0xFF9F, 91, 110},   // KP_Delete
        {0xFFB7, 79, 103},   // KP_7 with NumLock
        {0xFFAE, 91, 110},   // KP_Decimal
        {0xFFAF, 106, 111},  // KP_Divide
        {0xFF50, 110, 36},   // Home: a grey key
        {0xFF55, 112, 33},   // Prior
        {0xFF63, 118, 45},   // Insert
        {0xFFFF, 119, 46},   // Delete
        {0xFF51, 113, 37},   // Left
        {0x61, 38, 65},      // a
        {0x41, 38, 65},      // A (with Shift)
        {0x7A, 29, 90},      // z on a QWERTZ layout, where y is on a US keyboard
        {0x1EC, 11, 50},     // ecaron on the Czech layout's 2 key: the 2
        {0x2B, 10, 49},      // plus on the Czech layout's 1 key: the 1
        {0x31, 10, 49},      // 1
        {0xFFBE, 67, 112},   // F1
        {0xFFC9, 96, 123},   // F12
        {0xFF13, 127, 19},   // Pause
        {0xFFE5, 66, 20},    // Caps_Lock
        {0xFF7F, 77, 144},   // Num_Lock
        {0xFF14, 78, 145},   // Scroll_Lock
        {0xFF61, 107, 42},   // Print: key_print
        {0xFF15, 107, 42},   // Sys_Req (Alt+Print)
        {0x60, 49, 192},     // grave
        {0x2D, 20, 189},     // minus
        {0xFC, 34, 219},     // udiaeresis where a US keyboard has [
        {0x3C, 94, 226},     // less: the key beside the left Shift
        {0x20, 65, 32},      // space
        {0xFFEB, 133, 91},   // Super_L
        {0xFF67, 135, 93},   // Menu
        {0x2F, 0, 191},      // slash without a keycode
    };
    for (const auto& c : cases) {
        int32_t vk = 0;
        int32_t data = 0;
        ASSERT_TRUE(NativeKeyToVirtualKey(c.keysym, c.keycode, &vk, &data)) << std::hex << c.keysym;
        EXPECT_EQ(TranslateKey(vk, data), c.code) << std::hex << c.keysym;
    }
    int32_t vk = 0;
    int32_t data = 0;
    EXPECT_FALSE(NativeKeyToVirtualKey(0x1008FF11, 122, &vk, &data));  // a volume key
}

// A headless platform whose keyboard says which keys are held.
bool ShiftHeld = false;
bool LockOn[256] = {};
Platform ScriptedKeys() {
    Platform p = HeadlessPlatform;
    static PlatformInput input = *HeadlessPlatform.input;
    input.key_held = [](int32_t vk) { return vk == kVkShift && ShiftHeld; };
    input.lock_state = [](int32_t vk) { return LockOn[vk]; };
    p.input = &input;
    return p;
}
const Platform kScriptedKeys = ScriptedKeys();

class FilterTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ResetInput();
        ResetMainWindowState();
        ShiftHeld = false;
        std::memset(LockOn, 0, sizeof LockOn);
        CurrentPlatform = &kScriptedKeys;
    }
    void TearDown() override {
        CurrentPlatform = &HeadlessPlatform;
        MainWindow.control_mode = 0;
        ConsoleMode = 0;
        EngineTest::TearDown();
    }
    static bool Down(int32_t code) {
        int32_t vk = 0;
        int32_t data = 0;
        KeyEventForCode(code, &vk, &data);
        return FilterInput(MakeEvent(PlatformEventKind::kKeyDown, vk, data));
    }
    static bool Up(int32_t code) {
        int32_t vk = 0;
        int32_t data = 0;
        KeyEventForCode(code, &vk, &data);
        return FilterInput(MakeEvent(PlatformEventKind::kKeyUp, vk, data));
    }
    static std::string Codes() {
        std::string s;
        int32_t v = 0;
        while (RingPop(&Keyboard.codes, &v)) s += (s.empty() ? "" : " ") + std::to_string(v);
        return s;
    }
};

TEST_F(FilterTest, AltGrLeavesNoCtrlUnlessCtrlWasHeld) {
    Down(17);  // the Ctrl the system reports with AltGr
    Down(165);
    EXPECT_EQ(Codes(), "165");
    EXPECT_EQ(Keyboard.down[17], 0);
    EXPECT_EQ(Keyboard.down[165], 1);
    EXPECT_EQ(Keyboard.held_count, 1);
    Up(165);
    Down(17);  // the user's
    Down(17);  // AltGr's, while Ctrl is held
    Down(165);
    EXPECT_EQ(Codes(), "17 165");
    EXPECT_EQ(Keyboard.down[17], 1);
    EXPECT_EQ(Keyboard.held_count, 2);
}

TEST_F(FilterTest, PauseHoldsUntilTheNextKeyWhichIsNotRecorded) {
    EXPECT_FALSE(Down(19));
    EXPECT_EQ(Paused, 1);
    EXPECT_EQ(Codes(), "");
    EXPECT_EQ(Keyboard.down[19], 0);
    EXPECT_FALSE(Down(65));
    EXPECT_EQ(Paused, 0);
    EXPECT_EQ(Codes(), "");
    EXPECT_EQ(Keyboard.down[65], 0);
    Down(65);
    EXPECT_EQ(Codes(), "65");
}

TEST_F(FilterTest, OneKeyUpOfTwoShiftsReleasesBoth) {
    ShiftHeld = true;
    Down(16);
    Down(161);
    ShiftHeld = false;  // the system reports one key-up after both keys went up
    Up(16);
    EXPECT_EQ(Keyboard.down[16], 0);
    EXPECT_EQ(Keyboard.down[161], 0);
    EXPECT_EQ(Keyboard.held_count, 0);
    // While the other Shift is still held, it stays.
    ShiftHeld = true;
    Down(16);
    Down(161);
    Up(161);
    EXPECT_EQ(Keyboard.down[16], 1);
    EXPECT_EQ(Keyboard.down[161], 0);
}

TEST_F(FilterTest, AltAndF10AreConsumedAndOtherKeysAreNot) {
    EXPECT_TRUE(Down(18));
    EXPECT_TRUE(Up(18));
    EXPECT_TRUE(Down(121));
    EXPECT_FALSE(Down(65));
    EXPECT_FALSE(FilterInput(MakeEvent(PlatformEventKind::kChar, 'a')));
    int32_t c = 0;
    ASSERT_TRUE(RingPop(&Keyboard.chars, &c));
    EXPECT_EQ(c, 'a');
    // Characters are signed bytes.
    FilterInput(MakeEvent(PlatformEventKind::kChar, 0xD8));
    ASSERT_TRUE(RingPop(&Keyboard.chars, &c));
    EXPECT_EQ(c, int8_t(0xD8));
}

TEST_F(FilterTest, LockKeysReadTheSystemUnlessTheProgramChangedThem) {
    LockOn[kVkCapital] = true;
    Down(20);
    EXPECT_EQ(Keyboard.locks[kLockCaps], 1);
    // The program asked for NumLock on: a key-down does not overwrite the request.
    Keyboard.locks[kLockNum] = 1;
    Keyboard.lock_pending[kLockNum] = 1;
    Down(144);
    EXPECT_EQ(Keyboard.locks[kLockNum], 1);
    // Focus reads every lock not awaiting a change and forgets the keys held.
    LockOn[kVkScroll] = true;
    Down(65);
    InputFocusGained();
    EXPECT_EQ(Keyboard.locks[kLockScroll], 1);
    EXPECT_EQ(Keyboard.locks[kLockNum], 1);
    EXPECT_EQ(Keyboard.down[65], 0);
    EXPECT_EQ(Keyboard.held_count, 0);
}

TEST_F(FilterTest, WithControlsShownKeysReachNeitherTableNorQueues) {
    Body({});
    LoadAndCompile();
    MainWindow.control_mode = 1;
    EXPECT_FALSE(Down(65));
    EXPECT_FALSE(FilterInput(MakeEvent(PlatformEventKind::kChar, 'a')));
    EXPECT_EQ(Keyboard.down[65], 0);
    EXPECT_TRUE(RingEmpty(Keyboard.codes));
    EXPECT_TRUE(RingEmpty(Keyboard.chars));
    // Key waits return at once with nothing queued.
    int64_t ticks = HeadlessTicks();
    EXPECT_EQ(WaitForKeyCode(), 0);
    int32_t c = 1;
    EXPECT_FALSE(WaitForCharacter(&c));
    EXPECT_EQ(HeadlessTicks(), ticks);
    MainWindow.control_mode = 0;
    // In console mode too, but a queued code is still given.
    ConsoleMode = 1;
    Down(66);
    EXPECT_EQ(WaitForKeyCode(), 66);
    EXPECT_EQ(WaitForKeyCode(), 0);
    EXPECT_EQ(HeadlessTicks(), ticks);
}

TEST_F(FilterTest, ThePointerIsInMapUnitsWithYUpward) {
    MainWindow.zoom = 2;
    MainWindow.offset_x = 10;
    MainWindow.offset_y = 20;
    MainWindow.displayed_width = 960;
    MainWindow.displayed_height = 640;
    PlatformEvent e = MakeEvent(PlatformEventKind::kLeftDown, 0, kMouseLeftButton);
    e.x = 74;
    e.y = 20;
    EXPECT_FALSE(FilterInput(e));
    UpdateMouseMapPosition();
    EXPECT_EQ(Mouse.x, 1.0);
    EXPECT_EQ(Mouse.y, 10.0);
    EXPECT_EQ(Mouse.left_down, 1);
    EXPECT_EQ(Mouse.left_click, 1);
    EXPECT_EQ(MouseEventSeen, 1);
    e = MakeEvent(PlatformEventKind::kLeftDouble, 0, kMouseLeftButton | kMouseRightButton);
    e.x = 10;
    e.y = 660;
    FilterInput(e);
    UpdateMouseMapPosition();
    EXPECT_EQ(Mouse.x, 0.0);
    EXPECT_EQ(Mouse.y, 0.0);
    EXPECT_EQ(Mouse.left_dclick, 1);
    EXPECT_EQ(Mouse.right_down, 1);
    EXPECT_EQ(Mouse.right_click, 0);
}

TEST(JoystickScaling, RawReadingsBecomeThousandthsWithYUp) {
    const struct {
        int32_t p, min, max;
        bool y;
        double value;
    } cases[] = {
        {32767, -32768, 32767, false, 1.0}, {-32768, -32768, 32767, false, -1.0},
        {0, -32768, 32767, false, 0.0},     {128, -32768, 32767, false, 0.004},
        {32767, -32768, 32767, true, -1.0}, {-32768, -32768, 32767, true, 1.0},
        {16384, -32768, 32767, false, 0.5}, {0, 0, 65535, false, -1.0},
        {32768, 0, 65535, false, 0.0},      {65535, 0, 65535, false, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoystickAxisValue(c.p, c.min, c.max, c.y), c.value) << c.p;
    }
}

class JoystickTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ResetJoysticks();
    }
    // The headless platform with `lines` applied at tick 0.
    void Use(std::vector<ScriptLine> lines) {
        lines_ = std::move(lines);
        HeadlessConfig config;
        config.script = lines_.data();
        config.script_lines = int32_t(lines_.size());
        UseHeadlessPlatform(config);
    }
    static ScriptLine Axis(int64_t tick, int32_t n, int32_t axis, int32_t value) {
        ScriptLine line{};
        line.tick = tick;
        line.verb = ScriptVerb::kJoyAxis;
        line.number = n;
        line.index = axis;
        line.value = value;
        return line;
    }
    std::vector<ScriptLine> lines_;
};

TEST_F(JoystickTest, SmallMovementsKeepTheValue) {
    Use({Axis(0, 0, 0, 0), Axis(1, 0, 0, 128), Axis(2, 0, 0, 129), Axis(3, 0, 1, -200)});
    ReadJoystick(0);
    EXPECT_EQ(Joysticks[0].axis[0], 0.0);
    EXPECT_EQ(Joysticks[0].read_this_tick, 1);
    PumpMessages(true);  // tick 1: 128 is within 65536 / 512 of the last accepted 0
    ReadJoystick(0);
    EXPECT_EQ(Joysticks[0].axis[0], 0.0);
    EXPECT_EQ(Joysticks[0].last_raw[0], 0);
    PumpMessages(true);  // tick 2: 129 is more
    ReadJoystick(0);
    EXPECT_EQ(Joysticks[0].axis[0], 0.004);
    EXPECT_EQ(Joysticks[0].last_raw[0], 129);
    PumpMessages(true);
    ReadJoystick(0);
    EXPECT_EQ(Joysticks[0].axis[1], 0.006);  // up is positive
}

TEST_F(JoystickTest, AnAbsentJoystickIsTriedAgainAfterNinetyTicks) {
    Use({Axis(5, 1, 0, 32767)});
    ReadJoystick(1);
    EXPECT_EQ(Joysticks[1].retry, kJoystickRetryTicks);
    for (int k = 0; k < 90; ++k) {
        PumpMessages(true);  // plugged in at tick 5
        ReadJoystick(1);
        ASSERT_EQ(Joysticks[1].axis[0], 0.0) << k;
    }
    PumpMessages(true);
    ReadJoystick(1);
    EXPECT_EQ(Joysticks[1].axis[0], 1.0);
    ReadJoystick(7);  // outside 0 … 3: nothing
}

class CursorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ResetInput();
        ResetMainWindowState();
        MainWindow.displayed_width = 480;
        MainWindow.displayed_height = 320;
    }
    void TearDown() override {
        ClearCursorAreas();
        EngineTest::TearDown();
    }
    static void PointAt(double x, double y) {
        Mouse.client_x = x;
        Mouse.client_y = y;
    }
};

TEST_F(CursorTest, TheNewestAreaUnderThePointerSetsItsCursor) {
    Body({});
    LoadAndCompile();
    Icon* a = NewBlankIcon();
    Icon* b = NewBlankIcon();
    PointAt(10, 310);  // frame pixel (10, 10) counted from the bottom
    SetCursorArea(a, 0, 0, 64, 64);
    void* cursor_a = a->cursor;
    ASSERT_NE(cursor_a, nullptr);
    EXPECT_EQ(HeadlessWindow().cursor, cursor_a);  // the pointer is inside: at once
    SetCursorArea(b, 0, 0, 32, 32);
    EXPECT_EQ(CursorAreaCount(), 2);
    EXPECT_TRUE(CursorForPoint());
    // A larger area covering both removes them.
    SetCursorArea(a, -10, -10, 100, 100);
    EXPECT_EQ(CursorAreaCount(), 1);
    SetCursorArea(b, 50, 50, 50, 60);  // empty: nothing
    EXPECT_EQ(CursorAreaCount(), 1);
    // Outside the areas and outside the displayed frame: the arrow.
    PointAt(200, 100);
    EXPECT_FALSE(CursorForPoint());
    PointAt(-1, 310);
    EXPECT_FALSE(CursorForPoint());
    PointAt(10, 320);
    EXPECT_FALSE(CursorForPoint());
    Release(a);
    Release(b);
}

}  // namespace
