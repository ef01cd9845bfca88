// Program windows and controls against the headless widgets: default sizes and placement,
// the map-unit coordinates, rings and focus order, arrow keys, the activation latch and the
// programmatic-change byte, radio groups, texts with their caret, lists, closing with
// children, control mode and the keys of the control branch, bad operands, and the input
// script's control verbs.
#include "display/controls.h"

#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/input.h"
#include "display/input_script.h"
#include "display/main_window.h"
#include "display/window_table.h"
#include "engine/control.h"
#include "exec_test_support.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "graphics/media/icon.h"
#include "graphics/media/map.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "startup/base/process.h"

namespace {

// The headless widgets with every destroy written down, to see the order of closing.
std::vector<int32_t> Destroyed;
PlatformControls LoggingControls;
Platform LoggingPlatform;

void LoggingDestroy(void* handle) {
    for (int32_t k = 1; k < WindowTable.capacity; ++k) {
        if (handle != nullptr && WindowEntryInUse(k) && WindowAt(k).handle == handle) {
            Destroyed.push_back(k);
        }
    }
    HeadlessControls.destroy(handle);
}

class ControlsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        BuildColourTables();
        ResetMainWindowState();
        ResetInput();
        ResetControls();
        LoggingControls = HeadlessControls;
        LoggingControls.destroy = LoggingDestroy;
        LoggingPlatform = HeadlessPlatform;
        LoggingPlatform.controls = &LoggingControls;
        CurrentPlatform = &LoggingPlatform;
        Destroyed.clear();
    }
    void TearDown() override {
        CloseAllProgramWindows();
        DestroyMainWindow();
        ReleaseFrame();
        CurrentPlatform = &HeadlessPlatform;
        EngineTest::TearDown();
    }
    // An empty program whose main map is map_width x map_height cells (15 x 10 by default:
    // a 480 x 320 client area), its window created and the frame set up.
    void Open(int32_t map_width = 0, int32_t map_height = 0) {
        Body({});
        LoadAndCompile();
        if (map_width > 0) {
            Map* map = NewMap(map_width, map_height, EmptyIcon);
            MapTable.Set(0, map);
            Release(map);
        }
        char error[128];
        ASSERT_TRUE(CreateMainWindow(error, int32_t(sizeof error)));
        SetupFrame();
        RegisterWindowControlBindings();
    }
    static HeadlessControlView View(int32_t number) {
        HeadlessControlView v{};
        EXPECT_TRUE(HeadlessControlOf(number, &v)) << number;
        return v;
    }
    // Makes `number` current and shows it.
    static void Show(int32_t number) {
        SelectCurrentWindow(number);
        SetWindowFlag(kFlagVisible, true, true);
    }
    static void Click(int32_t number) {
        HeadlessControlAction(ControlAction::kClick, number, "", 0);
    }
    static void Type(int32_t number, const char* text) {
        HeadlessControlAction(ControlAction::kType, number, text, int32_t(std::strlen(text)));
    }
    static void Choose(int32_t number, const char* text) {
        HeadlessControlAction(ControlAction::kSelect, number, text, int32_t(std::strlen(text)));
    }
    static PlatformEvent Key(int32_t vk, int32_t data = 0) {
        return MakeEvent(PlatformEventKind::kKeyDown, vk, data);
    }
    static const WindowRecord& R(int32_t number) { return WindowAt(number); }
    static std::string TextOf(int32_t number) {
        SelectCurrentWindow(number);
        return std::string(ControlText().View());
    }
};

TEST_F(ControlsTest, EachKindGetsItsSizeCentredInItsOwnerAndStartsHidden) {
    Open();
    const struct {
        int32_t kind, width, height;
        bool tab_stop;
    } kinds[] = {
        {2, 80, 24, true},    {3, 80, 24, true},    {4, 40, 40, true},    {5, 128, 16, true},
        {6, 128, 16, true},   {7, 128, 16, false},  {8, 128, 16, true},   {9, 128, 21, true},
        {10, 160, 73, true},  {11, 192, 96, false}, {12, 128, 192, true}, {13, 128, 192, true},
        {14, 128, 192, true}, {15, 128, 192, true}, {16, 128, 16, false}, {17, 32, 32, false},
    };
    for (const auto& k : kinds) {
        int32_t n = CreateControl(k.kind);
        ASSERT_GT(n, 0);
        EXPECT_EQ(ControlState.current, n);
        const WindowRecord& r = R(n);
        EXPECT_EQ(r.kind, k.kind);
        EXPECT_EQ(r.parent, 0);
        EXPECT_EQ(r.width, k.width) << k.kind;
        EXPECT_EQ(r.height, k.height) << k.kind;
        // Integer halves of the 480 x 320 client area.
        EXPECT_EQ(r.x, (480 - k.width) / 2) << k.kind;
        EXPECT_EQ(r.y, (320 - k.height) / 2) << k.kind;
        EXPECT_EQ(r.tab_stop != 0, k.tab_stop) << k.kind;
        EXPECT_EQ(r.visible, 0);
        EXPECT_FALSE(View(n).visible);
        EXPECT_EQ(View(n).rect.x, r.x);
    }
    // The main window's ring runs through its controls in creation order.
    int32_t k = 0;
    std::vector<int32_t> ring;
    do {
        ring.push_back(k);
        k = R(k).next;
    } while (k != 0 && ring.size() < 40);
    EXPECT_EQ(ring,
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(R(0).previous, 16);
    EXPECT_EQ(MainWindow.control_mode, 1);
    // Kinds that are no control make nothing.
    EXPECT_EQ(CreateControl(1), -1);
    EXPECT_EQ(CreateControl(18), -1);
}

TEST_F(ControlsTest, AWindowStandsOverItsOwnerInsetAndBlocksIt) {
    Open();
    const WindowRecord& main = R(0);
    int32_t w = CreateWindowOfKind(kKindWindow);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(R(w).x, main.x + 16);
    EXPECT_EQ(R(w).y, main.y + 16);
    EXPECT_EQ(R(w).width, main.width - 32);
    EXPECT_EQ(R(w).height, main.height - 32);
    EXPECT_EQ(R(w).client_width, 448);
    EXPECT_EQ(R(w).visible, 0);
    EXPECT_EQ(R(0).disabled, 1);
    EXPECT_FALSE(HeadlessMainWindowEnabled());
    EXPECT_EQ(OwnerWindow, w);
    EXPECT_EQ(ControlState.focused, w);
    EXPECT_EQ(ControlState.current, w);
    EXPECT_TRUE(InputGoesToControls());
    // Controls go into it; the main window has none.
    int32_t b = CreateControl(kKindButton);
    EXPECT_EQ(R(b).parent, w);
    EXPECT_EQ(R(b).x, (448 - 80) / 2);
    EXPECT_EQ(MainWindow.control_mode, 0);
    // Its focus was the window's own: the new button takes it.
    EXPECT_EQ(ControlState.focused, b);
    int32_t d = CreateWindowOfKind(kKindDialog);
    EXPECT_EQ(R(d).width, 448 - 32);
    EXPECT_EQ(R(w).disabled, 1);
    // Map units: x from the screen's left, y from the screen's bottom to the window's.
    SelectCurrentWindow(d);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisX), R(d).x / 32.0);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisY),
                     (kHeadlessScreenHeight_pixels - R(d).height - R(d).y) / 32.0);
}

TEST_F(ControlsTest, AnOwnerUnderSixtyFourPixelsGivesItsSize) {
    Open(1, 3);  // 32 x 96 pixels
    int32_t w = CreateWindowOfKind(kKindDialog);
    EXPECT_EQ(R(w).x, R(0).x);
    EXPECT_EQ(R(w).width, 32);
    EXPECT_EQ(R(w).y, R(0).y + 16);
    EXPECT_EQ(R(w).height, 64);
    int32_t inner = CreateWindowOfKind(kKindWindow);
    EXPECT_EQ(R(inner).width, 32);
    EXPECT_EQ(R(inner).height, 32);
    EXPECT_EQ(R(inner).y, R(w).y + 16);
}

TEST_F(ControlsTest, PositionsAndSizesInMapUnitsWithYUpward) {
    Open();
    int32_t b = CreateControl(kKindButton);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisX), 200 / 32.0);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisY), (320 - 24 - 148) / 32.0);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisWidth), 2.5);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisHeight), 0.75);
    SetWindowGeometry(kAxisX, 1);
    SetWindowGeometry(kAxisY, 2);  // bottom edge 64 pixels up: top = 320 - 24 - 64
    EXPECT_EQ(R(b).x, 32);
    EXPECT_EQ(R(b).y, 232);
    EXPECT_EQ(View(b).rect.y, 232);
    // The height changes about the bottom edge.
    SetWindowGeometry(kAxisHeight, 2);
    EXPECT_EQ(R(b).height, 64);
    EXPECT_EQ(R(b).y, 192);
    EXPECT_DOUBLE_EQ(WindowGeometry(kAxisY), 2);
    // round(v × 32) with halves to even.
    SetWindowGeometry(kAxisWidth, 2.5 / 32);
    EXPECT_EQ(R(b).width, 2);
    SetWindowGeometry(kAxisWidth, 3.5 / 32);
    EXPECT_EQ(R(b).width, 4);
    // A program window moves on the screen; its record follows what the platform reports.
    int32_t w = CreateWindowOfKind(kKindWindow);
    SetWindowGeometry(kAxisY, 0);
    EXPECT_EQ(R(w).y, kHeadlessScreenHeight_pixels - R(w).height);
    SetWindowGeometry(kAxisHeight, 4);
    EXPECT_EQ(R(w).height, 128);
    EXPECT_EQ(R(w).y + R(w).height, kHeadlessScreenHeight_pixels);
    EXPECT_EQ(View(w).rect.height, 128);
    // The main window itself.
    SelectCurrentWindow(0);
    SetWindowGeometry(kAxisX, 2);
    EXPECT_EQ(R(0).x, 64);
    EXPECT_EQ(HeadlessWindow().rect.x, 64);
}

TEST_F(ControlsTest, TabFollowsTheRingOverTabStopsAndRadioGroups) {
    Open();
    int32_t edit = CreateControl(kKindEdit);         // 1
    EXPECT_EQ(ControlState.focused, edit);           // the first control takes the focus
    int32_t label = CreateControl(kKindLabel);       // 2: no tab stop
    int32_t g = CreateControl(kKindRadioGroup);      // 3
    int32_t r1 = CreateControl(kKindRadio);          // 4
    int32_t r2 = CreateControl(kKindRadio);          // 5
    int32_t off = CreateControl(kKindButton);        // 6: disabled below
    int32_t ok = CreateControl(kKindDefaultButton);  // 7
    SelectCurrentWindow(off);
    SetWindowFlag(kFlagDisabled, false, false);
    (void)label;
    EXPECT_EQ(ControlState.focused, edit);
    FocusNext();
    EXPECT_EQ(ControlState.focused, g);  // no button of the group checked: its first
    EXPECT_TRUE(View(g).focused);
    SelectRadio(r2);
    FocusPrevious();
    EXPECT_EQ(ControlState.focused, edit);
    FocusNext();
    EXPECT_EQ(ControlState.focused, r2);  // the group's checked button stands for it
    FocusNext();
    EXPECT_EQ(ControlState.focused, ok);  // past the disabled button
    FocusNext();
    EXPECT_EQ(ControlState.focused, edit);  // round the ring, past the window itself
    ControlState.focused = r1;
    FocusPrevious();  // from inside the group: first back to its start, then before it
    EXPECT_EQ(ControlState.focused, edit);
    ControlState.focused = edit;
    FocusPrevious();
    EXPECT_EQ(ControlState.focused, ok);
    FocusPrevious();
    EXPECT_EQ(ControlState.focused, r2);
    // A read-only text field counts as disabled.
    SelectCurrentWindow(edit);
    SetWindowFlag(kFlagDisabled, true, true);
    EXPECT_TRUE(View(edit).read_only);
    EXPECT_TRUE(View(edit).enabled);
    ControlState.focused = ok;
    FocusNext();
    EXPECT_EQ(ControlState.focused, r2);
}

TEST_F(ControlsTest, ArrowsMoveAlongPushButtonRunsAndWithinRadioGroups) {
    Open();
    int32_t a = CreateControl(kKindButton);
    int32_t b = CreateControl(kKindButton);
    int32_t c = CreateControl(kKindIconButton);
    int32_t edit = CreateControl(kKindEdit);
    int32_t g = CreateControl(kKindRadioGroup);
    int32_t r1 = CreateControl(kKindRadio);
    int32_t r2 = CreateControl(kKindRadio);
    int32_t after = CreateControl(kKindButton);
    (void)edit, (void)after;
    SelectCurrentWindow(b);
    SetWindowFlag(kFlagDisabled, true, true);
    ControlState.focused = a;
    ArrowNext();
    EXPECT_EQ(ControlState.focused, c);  // the disabled one is skipped
    ArrowNext();
    EXPECT_EQ(ControlState.focused, a);  // the run's end wraps to its start
    ArrowPrevious();
    EXPECT_EQ(ControlState.focused, c);
    ControlState.focused = g;
    ArrowNext();
    EXPECT_EQ(ControlState.focused, r1);
    EXPECT_EQ(R(r1).checked, 1);
    EXPECT_EQ(View(r1).check, kChecked);
    ArrowNext();
    ArrowNext();
    EXPECT_EQ(ControlState.focused, g);  // wrapped within the group, not to the button after
    EXPECT_EQ(R(g).checked, 1);
    EXPECT_EQ(R(r1).checked, 0);
    EXPECT_EQ(R(r2).checked, 0);
    EXPECT_EQ(View(r2).check, kUnchecked);
    ArrowPrevious();
    EXPECT_EQ(ControlState.focused, r2);
    // Arrows select by the program's hand: nothing latches.
    SelectCurrentWindow(r2);
    EXPECT_EQ(TakeWindowClicked(), 0);
}

TEST_F(ControlsTest, AUserActionLatchesOnceAndAProgrammaticChangeNever) {
    Open();
    int32_t box = CreateControl(kKindCheckBox);
    int32_t box3 = CreateControl(kKindCheckBox3);
    Show(box);
    Show(box3);
    Click(box);
    EXPECT_EQ(R(box).activated, 1);
    EXPECT_EQ(R(box).checked, 1);
    EXPECT_EQ(ControlState.focused, box);
    SelectCurrentWindow(box);
    EXPECT_EQ(TakeWindowClicked(), 1);
    EXPECT_EQ(TakeWindowClicked(), 0);
    SelectCurrentWindow(0);
    EXPECT_EQ(TakeWindowClicked(), 1);  // the window of the control latched too
    EXPECT_EQ(TakeWindowClicked(), 0);
    // The program's own changes raise nothing, even through the platform's notices.
    SelectCurrentWindow(box);
    SetWindowFlag(kFlagChecked, false, false);
    SetControlText(Text::FromCString("Sound on"));
    EXPECT_EQ(R(box).checked, 0);
    EXPECT_EQ(View(box).check, kUnchecked);
    EXPECT_EQ(R(box).activated, 0);
    EXPECT_EQ(R(0).activated, 0);
    // Three states cycle unchecked, checked, indeterminate.
    const uint8_t expected[][2] = {{1, 0}, {0, 1}, {0, 0}, {1, 0}};
    for (const auto& e : expected) {
        Click(box3);
        EXPECT_EQ(R(box3).checked, e[0]);
        EXPECT_EQ(R(box3).indeterminate, e[1]);
    }
    SelectCurrentWindow(box3);
    SetWindowFlag(kFlagIndeterminate, false, false);
    EXPECT_EQ(R(box3).indeterminate, 1);
    EXPECT_EQ(R(box3).checked, 0);
    EXPECT_EQ(View(box3).check, kIndeterminate);
    // A hidden or disabled control takes no click.
    SetWindowFlag(kFlagDisabled, true, true);
    TakeWindowClicked();
    Click(box3);
    EXPECT_EQ(R(box3).activated, 0);
    SelectCurrentWindow(box);
    SetWindowFlag(kFlagVisible, true, false);
    Click(box);
    EXPECT_EQ(R(box).activated, 0);
}

TEST_F(ControlsTest, RadioClicksAndTogglesKeepTheWholeGroupsBytes) {
    Open();
    int32_t g = CreateControl(kKindRadioGroup);
    int32_t r1 = CreateControl(kKindRadio);
    int32_t r2 = CreateControl(kKindRadio);
    int32_t other = CreateControl(kKindRadioGroup);  // a group of its own
    for (int32_t n : {g, r1, r2, other}) Show(n);
    Click(other);
    Click(g);
    EXPECT_EQ(R(g).checked, 1);
    Click(r2);
    // Mended: the button checked before says false now, as its widget shows.
    EXPECT_EQ(R(r2).checked, 1);
    EXPECT_EQ(R(g).checked, 0);
    EXPECT_EQ(View(g).check, kUnchecked);
    EXPECT_EQ(R(other).checked, 1);  // another group stays
    for (int32_t n : {g, r1, r2}) {
        SelectCurrentWindow(n);
        TakeWindowClicked();
    }
    // Without an operand: a checked button is unchecked alone ...
    SelectCurrentWindow(r2);
    SetWindowFlag(kFlagChecked, false, false);
    EXPECT_EQ(R(r2).checked, 0);
    EXPECT_EQ(View(r2).check, kUnchecked);
    // ... an unchecked one is checked and the rest of its group unchecked.
    SelectCurrentWindow(g);
    SetWindowFlag(kFlagChecked, false, false);
    SelectCurrentWindow(r1);
    SetWindowFlag(kFlagChecked, false, false);
    EXPECT_EQ(R(r1).checked, 1);
    EXPECT_EQ(R(g).checked, 0);
    EXPECT_EQ(View(g).check, kUnchecked);
    // With an operand it changes only when it differs.
    SetWindowFlag(kFlagChecked, true, true);
    EXPECT_EQ(R(r1).checked, 1);
    SetWindowFlag(kFlagChecked, true, false);
    EXPECT_EQ(R(r1).checked, 0);
    // The program's changes latched nothing.
    EXPECT_EQ(R(r1).activated + R(g).activated + R(r2).activated, 0);
}

TEST_F(ControlsTest, TextsKeepTheCaretAndReadWhatTheUserTyped) {
    Open();
    int32_t edit = CreateControl(kKindEdit);
    Show(edit);
    Type(edit, "Jana Nováková");
    EXPECT_EQ(View(edit).caret, 13);
    EXPECT_EQ(R(edit).activated, 1);
    // The user's text is read from the control, in the program's code page.
    EXPECT_EQ(TextOf(edit), "Jana Nov\xE1kov\xE1");
    int32_t sets = View(edit).text_sets;
    SetControlText(Text::FromBytes("Jana Nov\xE1kov\xE1", -1));
    EXPECT_EQ(View(edit).text_sets, sets);  // the same text touches nothing
    EXPECT_EQ(View(edit).caret, 13);
    // A new text: the caret back at its place, limited to the new length.
    Controls().set_caret(R(edit).handle, 4);
    SetControlText(Text::FromCString("Jan"));
    EXPECT_STREQ(View(edit).text, "Jan");
    EXPECT_EQ(View(edit).caret, 3);
    // What the program set reads back from the record until the user changes it.
    EXPECT_EQ(TextOf(edit), "Jan");
    Type(edit, "Petr");
    EXPECT_EQ(TextOf(edit), "Petr");
    // A read-only field takes the focus but not the typing.
    SetWindowFlag(kFlagDisabled, true, true);
    Type(edit, "x");
    EXPECT_EQ(TextOf(edit), "Petr");
    // Window 0: the caption.
    SelectCurrentWindow(0);
    SetControlText(Text::FromCString("Quiz"));
    EXPECT_EQ(std::string(MainWindow.caption.View()), "Quiz");
    // The multi-line field keeps the program's line breaks.
    int32_t memo = CreateControl(kKindMemo);
    SetControlText(Text::FromCString("one\r\ntwo"));
    EXPECT_STREQ(View(memo).text, "one\r\ntwo");
}

TEST_F(ControlsTest, ListsSelectByPrefixAndReadTheirSelection) {
    Open();
    int32_t list = CreateControl(kKindListBox);
    Show(list);
    for (const char* item : {"apple", "Banana", "banner", "cherry"}) {
        ListAddItem(Text::FromCString(item));
    }
    EXPECT_EQ(View(list).item_count, 4);
    EXPECT_EQ(TextOf(list), "");  // nothing selected
    SetControlText(Text::FromCString("BAN"));
    EXPECT_EQ(View(list).selected, 1);  // the first beginning with it, letter case aside
    EXPECT_EQ(TextOf(list), "BAN");     // the stored text until the user selects
    Choose(list, "cherry");
    EXPECT_EQ(TextOf(list), "cherry");
    EXPECT_EQ(R(list).activated, 1);
    Choose(list, "kiwi");  // no such item: nothing happens
    EXPECT_EQ(View(list).selected, 3);
    ListClearItems();
    EXPECT_EQ(View(list).item_count, 0);
    // Combo boxes: an edit field shows the item; the drop-down list only selects.
    int32_t combo = CreateControl(kKindComboEdit);
    Show(combo);
    ListAddItem(Text::FromCString("red"));
    ListAddItem(Text::FromCString("green"));
    Choose(combo, "green");
    EXPECT_EQ(TextOf(combo), "green");
    Type(combo, "gr");
    EXPECT_EQ(TextOf(combo), "gr");
    SetControlText(Text::FromCString("re"));
    EXPECT_EQ(View(combo).selected, 0);
    EXPECT_STREQ(View(combo).text, "re");
    int32_t drop = CreateControl(kKindComboList);
    Show(drop);
    ListAddItem(Text::FromCString("one"));
    ListAddItem(Text::FromCString("two"));
    Type(drop, "x");  // no edit field
    EXPECT_EQ(TextOf(drop), "");
    Choose(drop, "two");
    EXPECT_EQ(TextOf(drop), "two");
    // list_add on a control that is no list does nothing.
    int32_t button = CreateControl(kKindButton);
    ListAddItem(Text::FromCString("x"));
    EXPECT_EQ(View(button).item_count, 0);
}

TEST_F(ControlsTest, ClosingAWindowClosesItsChildrenHighestFirstAndGivesTheOwnerBack) {
    Open();
    int32_t main_button = CreateControl(kKindButton);  // 1
    int32_t w = CreateWindowOfKind(kKindWindow);       // 2
    int32_t a = CreateControl(kKindEdit);              // 3
    int32_t d = CreateWindowOfKind(kKindDialog);       // 4
    int32_t b = CreateControl(kKindButton);            // 5
    SelectCurrentWindow(w);
    int32_t c = CreateControl(kKindLabel);  // 6: into the owner, the dialog
    EXPECT_EQ(R(c).parent, d);
    SelectCurrentWindow(a);
    CloseWindow(w);
    EXPECT_EQ(Destroyed, (std::vector<int32_t>{6, 5, 4, 3, 2}));
    for (int32_t n : {w, a, d, b, c}) EXPECT_FALSE(WindowEntryInUse(n)) << n;
    EXPECT_EQ(ControlState.current, -1);
    EXPECT_EQ(OwnerWindow, 0);
    EXPECT_EQ(ControlState.focused, 0);
    EXPECT_EQ(R(0).disabled, 0);
    EXPECT_TRUE(HeadlessMainWindowEnabled());
    EXPECT_TRUE(WindowEntryInUse(main_button));
    // The last control of the main window ends control mode; the focus it had goes on.
    int32_t e = CreateControl(kKindEdit);
    ControlState.focused = main_button;
    CloseWindow(main_button);
    EXPECT_EQ(ControlState.focused, e);
    EXPECT_EQ(MainWindow.control_mode, 1);
    CloseWindow(e);
    EXPECT_EQ(MainWindow.control_mode, 0);
    // Mended: no control left to take it, the focus is the window's, not the freed entry's.
    EXPECT_EQ(ControlState.focused, 0);
    // The main window is never closed this way.
    CloseWindow(0);
    EXPECT_TRUE(WindowEntryInUse(0));
}

TEST_F(ControlsTest, TheCloseBoxClosesWindowsOfKindZeroOnly) {
    Open();
    int32_t w = CreateWindowOfKind(kKindWindow);
    int32_t d = CreateWindowOfKind(kKindDialog);
    Show(w);
    Show(d);
    HeadlessControlAction(ControlAction::kClose, d, "", 0);
    EXPECT_TRUE(WindowEntryInUse(d));  // no close box
    HeadlessControlAction(ControlAction::kClose, w, "", 0);
    EXPECT_TRUE(WindowEntryInUse(w));  // blocked by the dialog over it
    CloseWindow(d);
    HeadlessControlAction(ControlAction::kClose, w, "", 0);
    EXPECT_FALSE(WindowEntryInUse(w));
    EXPECT_EQ(OwnerWindow, 0);
}

TEST_F(ControlsTest, KeysNavigateInControlModeAndReachNoQueue) {
    Open();
    int32_t edit = CreateControl(kKindEdit);
    int32_t memo = CreateControl(kKindMemo);
    int32_t push = CreateControl(kKindButton);
    int32_t ok = CreateControl(kKindDefaultButton);
    for (int32_t n : {edit, memo, push, ok}) Show(n);
    ASSERT_EQ(ControlState.focused, edit);
    EXPECT_TRUE(FilterInput(Key(kVkTab)));
    EXPECT_EQ(ControlState.focused, memo);
    EXPECT_TRUE(FilterInput(Key(kVkTab, kKeyShiftAtPress)));
    EXPECT_EQ(ControlState.focused, edit);
    // Enter in a one-line field presses the default button.
    EXPECT_TRUE(FilterInput(Key(kVkReturn)));
    EXPECT_EQ(R(ok).activated, 1);
    EXPECT_EQ(ControlState.focused, ok);
    // On a push button Enter presses that one; in a multi-line field it is the field's.
    ControlState.focused = push;
    EXPECT_TRUE(FilterInput(Key(kVkReturn)));
    EXPECT_EQ(R(push).activated, 1);
    ControlState.focused = memo;
    EXPECT_FALSE(FilterInput(Key(kVkReturn)));
    // Arrows on a push button move along the run; in a field they are the field's.
    ControlState.focused = push;
    EXPECT_TRUE(FilterInput(Key(kVkRight)));
    EXPECT_EQ(ControlState.focused, ok);
    ControlState.focused = edit;
    EXPECT_FALSE(FilterInput(Key(kVkLeft)));
    // Letters go to the control and are recorded nowhere.
    EXPECT_FALSE(FilterInput(Key('A')));
    EXPECT_TRUE(RingEmpty(Keyboard.codes));
    EXPECT_EQ(Keyboard.held_count, 0);
    EXPECT_EQ(WaitForKeyCode(), 0);
    // A disabled default button is passed over; with none, Enter is not consumed.
    SelectCurrentWindow(ok);
    SetWindowFlag(kFlagDisabled, true, true);
    EXPECT_FALSE(FilterInput(Key(kVkReturn)));
    // Esc closes a window of kind 0, the main window too (the run ends).
    int32_t d = CreateWindowOfKind(kKindDialog);
    EXPECT_FALSE(FilterInput(Key(kVkEscape)));
    EXPECT_TRUE(WindowEntryInUse(d));
    int32_t w = CreateWindowOfKind(kKindWindow);
    EXPECT_TRUE(FilterInput(Key(kVkEscape)));
    EXPECT_FALSE(WindowEntryInUse(w));
    EXPECT_EQ(OwnerWindow, d);
    CloseWindow(d);
    EXPECT_EQ(UnwindFlags, 0);
    EXPECT_TRUE(FilterInput(Key(kVkEscape)));
    EXPECT_NE(UnwindFlags & kUnwindQuit, 0);
}

TEST_F(ControlsTest, BadOperandsDoWhatTheRulesSayAndNeverCrash) {
    Open();
    int32_t b = CreateControl(kKindButton);
    int32_t w = CreateWindowOfKind(kKindDialog);
    int32_t freed = CreateControl(kKindEdit);
    CloseWindow(freed);
    // Window numbers out of range, free entries, the main window where it does not apply.
    for (int32_t number : {-1, -2147483647 - 1, 2147483647, 1000, freed}) {
        SelectCurrentWindow(number);
        EXPECT_EQ(ControlState.current, -1) << number;
        CloseWindow(number);
        FocusControl(number);
        HeadlessControlAction(ControlAction::kClick, number, "", 0);
        HeadlessControlAction(ControlAction::kType, number, "x", 1);
    }
    // Without a current window: commands do nothing, functions give 0, false, empty, and
    // the screen's size.
    SetWindowGeometry(kAxisX, 3);
    SetWindowGeometry(kAxisHeight, 1e300);
    SetControlText(Text::FromCString("x"));
    SetWindowFlag(kFlagChecked, false, false);
    SetWindowFlag(kFlagVisible, true, true);
    ListAddItem(Text::FromCString("x"));
    ListClearItems();
    SetWindowIconOf(EmptyIcon);
    EXPECT_EQ(WindowGeometry(kAxisX), 0);
    EXPECT_EQ(WindowGeometry(kAxisY), 0);
    EXPECT_EQ(WindowGeometry(kAxisWidth), kHeadlessScreenWidth_pixels / 32.0);
    EXPECT_EQ(WindowGeometry(kAxisHeight), kHeadlessScreenHeight_pixels / 32.0);
    EXPECT_EQ(ControlText().Length(), 0);
    EXPECT_EQ(WindowFlagState(kFlagVisible), 0);
    EXPECT_EQ(TakeWindowClicked(), 0);
    EXPECT_EQ(WindowIconOf(), EmptyIcon);
    // The wrong kind: each command leaves what it does not apply to.
    FocusControl(w);  // a window is no control
    EXPECT_EQ(ControlState.focused, w);
    SelectCurrentWindow(w);
    SetWindowFlag(kFlagDisabled, false, false);  // controls only
    EXPECT_EQ(R(w).disabled, 0);
    SetWindowFlag(kFlagChecked, false, false);
    SetWindowFlag(kFlagIndeterminate, false, false);
    EXPECT_EQ(R(w).checked + R(w).indeterminate, 0);
    SelectCurrentWindow(b);
    SetWindowFlag(kFlagIndeterminate, false, false);  // a push button has no third state
    EXPECT_EQ(R(b).indeterminate, 0);
    // Sizes far out of range are held, not wrapped.
    SetWindowGeometry(kAxisY, -1e300);
    SetWindowGeometry(kAxisHeight, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(R(b).height, INT32_MIN);
    EXPECT_TRUE(std::isfinite(WindowGeometry(kAxisY)));
}

TEST_F(ControlsTest, IconsAreStoredAndShownOnWindowsButtonsAndIconControls) {
    Open();
    int32_t icon_button = CreateControl(kKindIconButton);
    Icon* icon = NewBlankIcon();
    UnpackIcon(icon)[5] = 40;
    SetWindowIconOf(icon);
    EXPECT_EQ(WindowIconOf(), icon);
    EXPECT_NE(View(icon_button).icon, nullptr);
    EXPECT_NE(icon->window_icon, nullptr);
    int32_t label = CreateControl(kKindLabel);
    SetWindowIconOf(icon);  // stored, not shown
    EXPECT_EQ(WindowIconOf(), icon);
    EXPECT_EQ(View(label).icon, nullptr);
    Release(icon);
    CloseWindow(label);  // its reference goes with the entry
    CloseWindow(icon_button);
    SUCCEED();
}

TEST_F(ControlsTest, FontsFollowTheBoldAndFixedPitchBytes) {
    Open();
    int32_t edit = CreateControl(kKindEdit);
    SetWindowFlag(kFlagBold, false, false);
    EXPECT_TRUE(View(edit).bold);
    SetWindowFlag(kFlagFixedPitch, true, true);
    EXPECT_TRUE(View(edit).fixed_pitch);
    SetWindowFlag(kFlagBold, true, true);  // already: nothing changes
    EXPECT_EQ(WindowFlagState(kFlagBold), 1);
    SetWindowFlag(kFlagBold, true, false);
    EXPECT_FALSE(View(edit).bold);
}

TEST(ControlScript, TheControlVerbsParseAndTheirErrorsSayWhy) {
    ASSERT_TRUE(CreateMemoryManager());
    const char kScript[] =
        "3 click 5\n4 type 6 \"Nov\xC3\xA1k\"\n4 select 7 \"red\"\n5 close 2\n"
        "6 close 0\n7 click left\n";
    InputScript script;
    char error[200];
    ASSERT_TRUE(ParseInputScript(kScript, int32_t(std::strlen(kScript)), "s", &script, error,
                                 int32_t(sizeof error)))
        << error;
    ASSERT_EQ(script.count, 7);  // click left is a press and a release
    EXPECT_EQ(script.lines[0].verb, ScriptVerb::kControl);
    EXPECT_EQ(script.lines[0].number, 5);
    EXPECT_EQ(script.lines[0].index, int32_t(ControlAction::kClick));
    EXPECT_EQ(script.lines[1].index, int32_t(ControlAction::kType));
    EXPECT_EQ(std::string(script.lines[1].text, size_t(script.lines[1].text_bytes)),
              "Nov\xC3\xA1k");
    EXPECT_EQ(script.lines[2].index, int32_t(ControlAction::kSelect));
    EXPECT_EQ(script.lines[3].index, int32_t(ControlAction::kClose));
    EXPECT_EQ(script.lines[4].verb, ScriptVerb::kEvent);  // the main window's close box
    EXPECT_EQ(script.lines[4].event.kind, PlatformEventKind::kQuit);
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"1 type 3", "expected a text in double quotes"},
        {"1 type \"x\"", "expected a window number"},
        {"1 select 3 red", "expected a text in double quotes"},
        {"1 click 99999999999", "expected a window number"},
        {"1 click 3 4", "unexpected '4'"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ParseInputScript(b.line, int32_t(std::strlen(b.line)), "s", &script, error,
                                      int32_t(sizeof error)))
            << b.line;
        EXPECT_NE(std::strstr(error, b.error), nullptr) << b.line << ": " << error;
    }
}

}  // namespace

namespace {

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return s;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    std::fclose(f);
    return s;
}

// The form's session recorded, replayed from the recording, and recorded again: the same
// output, and the same recording, with the control actions at the ticks they happened.
TEST(ControlRecording, AReplayOfAFormRecordsAndPrintsTheSame) {
    const char* base = std::getenv("WEXEL_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/controls_tests";
    ASSERT_EQ(Shell("mkdir -p '" + dir + "'"), 0);
    std::string program = std::string(WEXEL_SOURCE_DIR) + "/tests/programs/controls_form.wxs";
    ASSERT_EQ(Shell("grep '^; input: ' '" + program + "' | sed 's/^; input: //' > '" + dir +
                    "/first.input'"),
              0);
    ASSERT_EQ(
        Shell(std::string(WEXEL_TOOL_BINARY) + " asm -o '" + dir + "/form.wxl' '" + program + "'"),
        0);
    auto run = [&](const char* input, const char* record, const char* out) {
        return Shell(std::string(WEXEL_BINARY) + " --headless --seed 1 --input '" + dir + "/" +
                     input + "' --record '" + dir + "/" + record + "' '" + dir + "/form.wxl' > '" +
                     dir + "/" + out + "' 2>&1");
    };
    EXPECT_EQ(run("first.input", "second.input", "first.out"), 0);
    EXPECT_EQ(run("second.input", "third.input", "second.out"), 0);
    std::string first = Slurp(dir + "/first.out");
    EXPECT_NE(first.find("closed -1 0 0"), std::string::npos) << first;
    EXPECT_EQ(Slurp(dir + "/second.out"), first);
    std::string second = Slurp(dir + "/second.input");
    EXPECT_EQ(Slurp(dir + "/third.input"), second);
    for (const char* line : {"1 type 1 \"Nováková\"\n1 click 2\n1 click 3\n1 click 4\n",
                             "2 select 5 \"pear\"\n", "6 down tab\n", "14 close 8\n"}) {
        EXPECT_NE(second.find(line), std::string::npos) << line << "in\n" << second;
    }
}

}  // namespace
