// The element table as data. Each element is one line with a comment of meaning; slots and
// shapes that several elements share are written once above the table. Names marked "(ours)"
// are not given by the language and were chosen for the text form.
#include "engine/elements.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace {

using enum Context;
using enum ElementRole;

constexpr const char* kMainMap = "main map";

// --- Shape builders -------------------------------------------------------------------------

constexpr ElementShape Emit(Context c) {
    return {c, ShapeKind::Emit, {}, c, nullptr, 0};
}
constexpr ElementShape Const(Context c, double v) {
    return {c, ShapeKind::Constant, {}, c, nullptr, v};
}
constexpr ElementShape Literal(Context c) {
    return {c, ShapeKind::Literal, {}, c, nullptr, 0};
}
constexpr ElementShape Unary(Context c, Context operand, const char* missing = nullptr) {
    return {c, ShapeKind::Operand, {}, operand, missing, 0};
}
constexpr ElementShape Nary(Context c, Context operand) {
    return {c, ShapeKind::Nary, {}, operand, nullptr, 0};
}
constexpr ElementShape Slots(Context c, std::span<const SlotInfo> slots) {
    return {c, ShapeKind::Slots, slots, c, nullptr, 0};
}
constexpr ElementShape Read(Context c) {
    return {c, ShapeKind::Variable, {}, c, nullptr, 0};
}
constexpr ElementShape Assign(Context value) {
    return {Cmd, ShapeKind::Variable, {}, value, nullptr, 0};
}
constexpr ElementShape CallIn(Context c) {
    return {c, ShapeKind::Call, {}, c, nullptr, 0};
}

// --- Shapes shared by many elements ---------------------------------------------------------

constexpr std::span<const ElementShape> kNoShape{};
constexpr ElementShape kCmdEmit[] = {Emit(Cmd)};
constexpr ElementShape kNumEmit[] = {Emit(Num)};
constexpr ElementShape kBoolEmit[] = {Emit(Bool)};
constexpr ElementShape kTxtEmit[] = {Emit(Txt)};
constexpr ElementShape kNumOfNum[] = {Unary(Num, Num)};
constexpr ElementShape kNumOfTxt[] = {Unary(Num, Txt)};
constexpr ElementShape kTxtOfNum[] = {Unary(Txt, Num)};
constexpr ElementShape kTxtOfTxt[] = {Unary(Txt, Txt)};
constexpr ElementShape kCmdOfNum[] = {Unary(Cmd, Num)};
constexpr ElementShape kNumChain[] = {Nary(Bool, Num)};
constexpr ElementShape kNumArith[] = {Nary(Num, Num)};
constexpr ElementShape kBoolLogic[] = {Nary(Bool, Bool)};
constexpr ElementShape kTxtCompare[] = {Nary(Bool, Txt)};

// --- Control flow ---------------------------------------------------------------------------

constexpr SlotInfo kIfSlots[] = {
    {3, "cond", Bool, "true"}, {4, "then", Cmd, nullptr}, {5, "else", Cmd, nullptr}};
constexpr SlotInfo kWhileSlots[] = {{7, "cond", Bool, "false"}, {8, "body", Cmd, nullptr}};
constexpr SlotInfo kRepeatSlots[] = {{248, "count", Num, "0"}, {8, "body", Cmd, nullptr}};
constexpr SlotInfo kCaseSlots[] = {{15, "default", Cmd, nullptr}};
constexpr ElementShape kIf[] = {Slots(Cmd, kIfSlots)};
constexpr ElementShape kWhile[] = {Slots(Cmd, kWhileSlots)};
constexpr ElementShape kRepeat[] = {Slots(Cmd, kRepeatSlots)};
constexpr ElementShape kCase[] = {{Cmd, ShapeKind::Case, kCaseSlots, Cmd, nullptr, 0}};

// --- Variables, properties and calls --------------------------------------------------------

constexpr ElementShape kReal[] = {Read(Num), Assign(Num)};
constexpr ElementShape kBool[] = {Read(Bool), Assign(Bool)};
constexpr ElementShape kText[] = {Read(Txt), Assign(Txt)};
constexpr ElementShape kIcon[] = {Read(Icon), Assign(Icon)};
constexpr ElementShape kPicture[] = {Read(Pic), Assign(Pic)};
constexpr ElementShape kSound[] = {Read(Snd), Assign(Snd)};
constexpr ElementShape kMusic[] = {Read(Mus), Assign(Mus)};
constexpr ElementShape kMap[] = {Read(Map), Assign(Map)};
constexpr ElementShape kSprite[] = {Read(Spr), Assign(Spr)};
constexpr ElementShape kNumProperty[] = {Read(Num), Assign(Num)};
constexpr ElementShape kBoolProperty[] = {Read(Bool), Assign(Bool)};
constexpr ElementShape kNumReadOnly[] = {Read(Num)};
constexpr ElementShape kBoolReadOnly[] = {Read(Bool)};
constexpr ElementShape kFunction[] = {CallIn(Cmd),  CallIn(Num), CallIn(Bool), CallIn(Txt),
                                      CallIn(Icon), CallIn(Map), CallIn(Pic),  CallIn(Spr),
                                      CallIn(Snd),  CallIn(Mus)};
constexpr ElementShape kReturnCode[] = {Emit(Num), Unary(Cmd, Num)};

// --- Numbers --------------------------------------------------------------------------------

constexpr ElementShape kNumLiteral[] = {Literal(Num)};
constexpr ElementShape kZero[] = {Const(Num, 0)};
constexpr ElementShape kPi[] = {Const(Num, 3.141592653589793)};
constexpr ElementShape kE[] = {Const(Num, 2.718281828459045)};
constexpr ElementShape kDeg45[] = {Const(Num, 0.7853981633974483)};
constexpr ElementShape kDeg90[] = {Const(Num, 1.5707963267948966)};
constexpr ElementShape kDeg135[] = {Const(Num, 2.356194490192345)};
constexpr ElementShape kDeg180[] = {Const(Num, 3.141592653589793)};
constexpr ElementShape kDeg225[] = {Const(Num, 3.9269908169872414)};
constexpr ElementShape kDeg270[] = {Const(Num, 4.71238898038469)};
constexpr ElementShape kDeg315[] = {Const(Num, 5.497787143782138)};
constexpr ElementShape kDeg360[] = {Const(Num, 6.283185307179586)};
constexpr ElementShape kPixel[] = {Const(Num, 0.03125)};
constexpr ElementShape kMinusOne[] = {Const(Num, -1)};
// Without an operand a draw is returned as it is, the same as a draw times 1.
constexpr ElementShape kRandom[] = {Unary(Num, Num, "1")};

// Digit items: constants in NUM, and the digits of a number literal's subtree.
#define WEXEL_DIGITS(X) \
    X(17, "digit_0", 0) \
    X(18, "digit_1", 1) \
    X(19, "digit_2", 2) \
    X(20, "digit_3", 3) \
    X(21, "digit_4", 4) \
    X(22, "digit_5", 5) \
    X(23, "digit_6", 6) \
    X(24, "digit_7", 7) \
    X(25, "digit_8", 8) \
    X(26, "digit_9", 9)

// Key constants: the virtual-key code that the keyboard functions report.
#define WEXEL_KEYS(X)                                                                     \
    X(134, "key_f1", 112)            /* F1 */                                             \
    X(135, "key_f2", 113)            /* F2 */                                             \
    X(136, "key_f3", 114)            /* F3 */                                             \
    X(137, "key_f4", 115)            /* F4 */                                             \
    X(138, "key_f5", 116)            /* F5 */                                             \
    X(139, "key_f6", 117)            /* F6 */                                             \
    X(140, "key_f7", 118)            /* F7 */                                             \
    X(141, "key_f8", 119)            /* F8 */                                             \
    X(142, "key_f9", 120)            /* F9 */                                             \
    X(143, "key_f10", 121)           /* F10 */                                            \
    X(144, "key_f11", 122)           /* F11 */                                            \
    X(145, "key_f12", 123)           /* F12 */                                            \
    X(146, "key_a", 65)              /* letter A */                                       \
    X(147, "key_b", 66)              /* letter B */                                       \
    X(148, "key_c", 67)              /* letter C */                                       \
    X(149, "key_d", 68)              /* letter D */                                       \
    X(150, "key_e", 69)              /* letter E */                                       \
    X(151, "key_f", 70)              /* letter F */                                       \
    X(152, "key_g", 71)              /* letter G */                                       \
    X(153, "key_h", 72)              /* letter H */                                       \
    X(154, "key_i", 73)              /* letter I */                                       \
    X(155, "key_j", 74)              /* letter J */                                       \
    X(156, "key_k", 75)              /* letter K */                                       \
    X(157, "key_l", 76)              /* letter L */                                       \
    X(158, "key_m", 77)              /* letter M */                                       \
    X(159, "key_n", 78)              /* letter N */                                       \
    X(160, "key_o", 79)              /* letter O */                                       \
    X(161, "key_p", 80)              /* letter P */                                       \
    X(162, "key_q", 81)              /* letter Q */                                       \
    X(163, "key_r", 82)              /* letter R */                                       \
    X(164, "key_s", 83)              /* letter S */                                       \
    X(165, "key_t", 84)              /* letter T */                                       \
    X(166, "key_u", 85)              /* letter U */                                       \
    X(167, "key_v", 86)              /* letter V */                                       \
    X(168, "key_w", 87)              /* letter W */                                       \
    X(169, "key_x", 88)              /* letter X */                                       \
    X(170, "key_y", 89)              /* letter Y */                                       \
    X(171, "key_z", 90)              /* letter Z */                                       \
    X(172, "key_num0", 96)           /* keypad 0 */                                       \
    X(173, "key_num1", 97)           /* keypad 1 */                                       \
    X(174, "key_num2", 98)           /* keypad 2 */                                       \
    X(175, "key_num3", 99)           /* keypad 3 */                                       \
    X(176, "key_num4", 100)          /* keypad 4 */                                       \
    X(177, "key_num5", 101)          /* keypad 5 */                                       \
    X(178, "key_num6", 102)          /* keypad 6 */                                       \
    X(179, "key_num7", 103)          /* keypad 7 */                                       \
    X(180, "key_num8", 104)          /* keypad 8 */                                       \
    X(181, "key_num9", 105)          /* keypad 9 */                                       \
    X(182, "key_num_decimal", 110)   /* keypad decimal point */                           \
    X(183, "key_num_plus", 107)      /* keypad + */                                       \
    X(184, "key_num_minus", 109)     /* keypad - */                                       \
    X(185, "key_num_multiply", 106)  /* keypad multiply */                                \
    X(186, "key_num_divide", 111)    /* keypad divide */                                  \
    X(187, "key_num_enter", 173)     /* keypad Enter: Enter with the extended-key flag */ \
    X(188, "key_num_lock", 144)      /* Num Lock */                                       \
    X(189, "key_1", 49)              /* digit 1 */                                        \
    X(190, "key_2", 50)              /* digit 2 */                                        \
    X(191, "key_3", 51)              /* digit 3 */                                        \
    X(192, "key_4", 52)              /* digit 4 */                                        \
    X(193, "key_5", 53)              /* digit 5 */                                        \
    X(194, "key_6", 54)              /* digit 6 */                                        \
    X(195, "key_7", 55)              /* digit 7 */                                        \
    X(196, "key_8", 56)              /* digit 8 */                                        \
    X(197, "key_9", 57)              /* digit 9 */                                        \
    X(198, "key_0", 48)              /* digit 0 */                                        \
    X(199, "key_grave", 192)         /* ` */                                              \
    X(200, "key_minus", 189)         /* - */                                              \
    X(201, "key_equals", 187)        /* = */                                              \
    X(202, "key_backslash", 220)     /* \ */                                              \
    X(203, "key_left_bracket", 219)  /* [ */                                              \
    X(204, "key_right_bracket", 221) /* ] */                                              \
    X(205, "key_semicolon", 186)     /* ; */                                              \
    X(206, "key_quote", 222)         /* ' */                                              \
    X(207, "key_comma", 188)         /* , */                                              \
    X(208, "key_period", 190)        /* . */                                              \
    X(209, "key_slash", 191)         /* / */                                              \
    X(210, "key_escape", 27)         /* Esc */                                            \
    X(211, "key_tab", 9)             /* Tab */                                            \
    X(212, "key_caps_lock", 20)      /* Caps Lock */                                      \
    X(213, "key_windows", 91)        /* left Windows key */                               \
    X(214, "key_backspace", 8)       /* Backspace */                                      \
    X(215, "key_enter", 13)          /* Enter */                                          \
    X(216, "key_apps", 93)           /* Applications key */                               \
    X(217, "key_left", 37)           /* cursor left */                                    \
    X(218, "key_right", 39)          /* cursor right */                                   \
    X(219, "key_up", 38)             /* cursor up */                                      \
    X(220, "key_down", 40)           /* cursor down */                                    \
    X(221, "key_insert", 45)         /* Insert */                                         \
    X(222, "key_delete", 46)         /* Delete */                                         \
    X(223, "key_home", 36)           /* Home */                                           \
    X(224, "key_end", 35)            /* End */                                            \
    X(225, "key_page_up", 33)        /* Page Up */                                        \
    X(226, "key_page_down", 34)      /* Page Down */                                      \
    X(227, "key_print", 42)          /* Print */                                          \
    X(228, "key_scroll_lock", 145)   /* Scroll Lock */                                    \
    X(229, "key_pause", 19)          /* Pause */                                          \
    X(230, "key_shift", 16)          /* Shift */                                          \
    X(231, "key_control", 17)        /* Ctrl */                                           \
    X(232, "key_alt", 18)            /* Alt */                                            \
    X(233, "key_space", 32)          /* Space */                                          \
    X(350, "key_right_windows", 92)  /* right Windows key */                              \
    X(351, "key_right_shift", 161)   /* right Shift */                                    \
    X(352, "key_right_control", 163) /* right Ctrl */                                     \
    X(353, "key_right_alt", 165)     /* right Alt */

#define WEXEL_CONSTANT_SHAPE(id, name, value) \
    constexpr ElementShape kConst##id[] = {Const(Num, value)};
WEXEL_DIGITS(WEXEL_CONSTANT_SHAPE)
WEXEL_KEYS(WEXEL_CONSTANT_SHAPE)
#undef WEXEL_CONSTANT_SHAPE

constexpr SlotInfo kTimeMakeSlots[] = {{488, "year", Num, "1601"}, {489, "month", Num, "1"},
                                       {490, "day", Num, "1"},     {491, "hour", Num, "0"},
                                       {492, "minute", Num, "0"},  {493, "second", Num, "0"},
                                       {494, "ms", Num, "0"}};
constexpr ElementShape kTimeMake[] = {Slots(Num, kTimeMakeSlots)};
constexpr SlotInfo kMessageBoxSlots[] = {{519, "caption", Txt, ""},
                                         {518, "message", Txt, ""},
                                         {520, "icon", Num, "0"},
                                         {521, "buttons", Num, "0"},
                                         {522, "default_button", Num, "1"}};
constexpr ElementShape kMessageBox[] = {Slots(Num, kMessageBoxSlots), Slots(Cmd, kMessageBoxSlots)};
constexpr SlotInfo kTextFindSlots[] = {{293, "pattern", Txt, ""}, {292, "text", Txt, ""}};
constexpr ElementShape kTextFind[] = {Slots(Num, kTextFindSlots)};

// --- Logic ----------------------------------------------------------------------------------

constexpr ElementShape kNot[] = {Unary(Bool, Bool)};
constexpr ElementShape kTrue[] = {Const(Bool, 1)};
constexpr ElementShape kFalse[] = {Const(Bool, 0)};
constexpr ElementShape kIconEqual[] = {Nary(Bool, Icon)};

// --- Texts ----------------------------------------------------------------------------------

constexpr ElementShape kTextConst[] = {Literal(Txt)};
constexpr ElementShape kTextAdd[] = {Nary(Txt, Txt)};
constexpr SlotInfo kTextLeftSlots[] = {{278, "count", Num, "1"}, {292, "text", Txt, ""}};
constexpr SlotInfo kTextRightSlots[] = {{280, "count", Num, "0"}, {292, "text", Txt, ""}};
constexpr SlotInfo kTextMidSlots[] = {
    {282, "start", Num, "0"}, {283, "count", Num, "1"}, {292, "text", Txt, ""}};
constexpr SlotInfo kTextLineSlots[] = {{382, "line", Num, "0"}, {292, "text", Txt, ""}};
constexpr SlotInfo kInputBoxSlots[] = {{519, "caption", Txt, ""},
                                       {525, "line1", Txt, ""},
                                       {526, "line2", Txt, ""},
                                       {527, "line3", Txt, ""},
                                       {528, "initial", Txt, ""}};
constexpr ElementShape kTextLeft[] = {Slots(Txt, kTextLeftSlots)};
constexpr ElementShape kTextRight[] = {Slots(Txt, kTextRightSlots)};
constexpr ElementShape kTextMid[] = {Slots(Txt, kTextMidSlots)};
constexpr ElementShape kTextLine[] = {Slots(Txt, kTextLineSlots)};
constexpr ElementShape kInputBox[] = {Slots(Txt, kInputBoxSlots)};

// --- Queries of map cells and colours -------------------------------------------------------

constexpr ElementShape kMapOperand[] = {Unary(Num, Map, kMainMap)};
constexpr SlotInfo kMapCellSlots[] = {
    {553, "map", Map, kMainMap}, {551, "x", Num, "0"}, {552, "y", Num, "0"}};
constexpr ElementShape kMapValue[] = {Slots(Num, kMapCellSlots)};
constexpr ElementShape kMapFlag[] = {Slots(Bool, kMapCellSlots)};
constexpr ElementShape kColour[] = {Literal(Num)};
constexpr SlotInfo kRgbSlots[] = {
    {418, "red", Num, "0"}, {419, "green", Num, "0"}, {420, "blue", Num, "0"}};
constexpr ElementShape kRgb[] = {Slots(Num, kRgbSlots)};
constexpr SlotInfo kColourShadeSlots[] = {{303, "colour", Num, "16777215"},
                                          {346, "level", Num, "1.0"}};
constexpr ElementShape kColourShade[] = {Slots(Num, kColourShadeSlots)};
constexpr SlotInfo kPointColourSlots[] = {{422, "x", Num, "0"}, {423, "y", Num, "0"}};
constexpr ElementShape kPointColour[] = {Slots(Num, kPointColourSlots)};

// --- States read by a function and set by the command of the same id -----------------------

constexpr ElementShape kNumState[] = {Emit(Num), Unary(Cmd, Num)};
constexpr ElementShape kBoolState[] = {Emit(Bool), Unary(Cmd, Bool)};
// Without an operand the command inverts the state.
constexpr ElementShape kBoolToggle[] = {Emit(Bool), Unary(Cmd, Bool, "toggle")};
constexpr ElementShape kTxtState[] = {Emit(Txt), Unary(Cmd, Txt)};
constexpr ElementShape kIconState[] = {Emit(Icon), Unary(Cmd, Icon)};
constexpr ElementShape kPicState[] = {Emit(Pic), Unary(Cmd, Pic)};
constexpr ElementShape kSprState[] = {Emit(Spr), Unary(Cmd, Spr)};
constexpr ElementShape kSndState[] = {Emit(Snd), Unary(Cmd, Snd)};
constexpr ElementShape kMusState[] = {Emit(Mus), Unary(Cmd, Mus)};
constexpr ElementShape kCmdOfTxt[] = {Unary(Cmd, Txt)};
constexpr ElementShape kCmdOfMus[] = {Unary(Cmd, Mus)};
constexpr ElementShape kBoolOfNum[] = {Unary(Bool, Num)};
constexpr ElementShape kBoolOfTxt[] = {Unary(Bool, Txt)};
constexpr ElementShape kBoolOfSnd[] = {Unary(Bool, Snd)};
constexpr ElementShape kNumOfSnd[] = {Unary(Num, Snd)};
constexpr ElementShape kSndOfSnd[] = {Unary(Snd, Snd)};
constexpr ElementShape kIconEmit[] = {Emit(Icon)};
constexpr ElementShape kCmdAndBoolEmit[] = {Emit(Cmd), Emit(Bool)};
constexpr ElementShape kCmdAndBoolOfTxt[] = {Unary(Cmd, Txt), Unary(Bool, Txt)};
constexpr ElementShape kCmdAndNumOfTxt[] = {Unary(Cmd, Txt), Unary(Num, Txt)};
constexpr ElementShape kWaitNum[] = {Emit(Num), Emit(Cmd)};
constexpr ElementShape kWaitTxt[] = {Emit(Txt), Emit(Cmd)};

// --- Icons, pictures and maps ---------------------------------------------------------------

constexpr ElementShape kIconVariable[] = {Read(Icon)};
constexpr SlotInfo kMapCopySlots[] = {
    {553, "map", Map, kMainMap},    {551, "x", Num, "0"},           {552, "y", Num, "0"},
    {564, "source", Map, kMainMap}, {565, "source_x", Num, "0"},    {566, "source_y", Num, "0"},
    {567, "width", Num, "2000000"}, {568, "height", Num, "2000000"}};
constexpr ElementShape kMapCopy[] = {Slots(Map, kMapCopySlots)};
constexpr ElementShape kMapIcon[] = {Slots(Icon, kMapCellSlots)};

// --- Drawing into the backdrop --------------------------------------------------------------

constexpr const char* kWhite = "16777215";
constexpr SlotInfo kDrawPointSlots[] = {{303, "colour", Num, kWhite},
                                        {304, "pen", Num, "1"},
                                        {306, "x", Num, "0"},
                                        {307, "y", Num, "0"}};
constexpr SlotInfo kDrawLineSlots[] = {{303, "colour", Num, kWhite}, {304, "pen", Num, "1"},
                                       {309, "x1", Num, "0"},        {310, "y1", Num, "0"},
                                       {311, "x2", Num, "1"},        {312, "y2", Num, "1"}};
constexpr SlotInfo kDrawRectSlots[] = {{303, "colour", Num, kWhite}, {304, "pen", Num, "1"},
                                       {314, "x1", Num, "0"},        {315, "y1", Num, "0"},
                                       {316, "x2", Num, "1"},        {317, "y2", Num, "1"}};
constexpr SlotInfo kFillRectSlots[] = {{303, "colour", Num, kWhite},
                                       {319, "x1", Num, "0"},
                                       {320, "y1", Num, "0"},
                                       {321, "x2", Num, "1"},
                                       {322, "y2", Num, "1"}};
constexpr SlotInfo kFillSlots[] = {
    {303, "colour", Num, kWhite}, {324, "x", Num, "0"}, {325, "y", Num, "0"}};
constexpr SlotInfo kDrawCircleSlots[] = {{303, "colour", Num, kWhite},
                                         {304, "pen", Num, "1"},
                                         {327, "x", Num, "1"},
                                         {328, "y", Num, "1"},
                                         {329, "radius", Num, "1"}};
constexpr SlotInfo kFillCircleSlots[] = {{303, "colour", Num, kWhite},
                                         {331, "x", Num, "1"},
                                         {332, "y", Num, "1"},
                                         {333, "radius", Num, "1"}};
constexpr SlotInfo kFillTriangleSlots[] = {{303, "colour", Num, kWhite}, {335, "x1", Num, "0"},
                                           {336, "y1", Num, "0"},        {337, "x2", Num, "1"},
                                           {338, "y2", Num, "0"},        {339, "x3", Num, "0"},
                                           {340, "y3", Num, "1"}};
constexpr SlotInfo kDrawSphereSlots[] = {{303, "colour", Num, kWhite},
                                         {342, "x", Num, "1"},
                                         {343, "y", Num, "1"},
                                         {344, "radius", Num, "1"}};
constexpr SlotInfo kDrawTextSlots[] = {{379, "text", Txt, ""},
                                       {303, "colour", Num, kWhite},
                                       {368, "x", Num, "0"},
                                       {369, "y", Num, "0"},
                                       {370, "angle", Num, "0"},
                                       {371, "height", Num, "-0.5"},
                                       {372, "width", Num, "1"},
                                       {373, "bold", Bool, "false"},
                                       {374, "italic", Bool, "false"},
                                       {375, "underline", Bool, "false"},
                                       {376, "strikeout", Bool, "false"},
                                       {377, "serif", Bool, "false"},
                                       {378, "fixed", Bool, "false"}};
constexpr SlotInfo kDrawPictureSlots[] = {
    {388, "picture", Pic, nullptr}, {389, "x", Num, "0"},        {390, "y", Num, "0"},
    {391, "source_x", Num, "0"},    {392, "source_y", Num, "0"}, {393, "width", Num, "2000000"},
    {394, "height", Num, "2000000"}};
constexpr SlotInfo kGrabPictureSlots[] = {{391, "x", Num, "0"},
                                          {392, "y", Num, "0"},
                                          {393, "width", Num, "2000000"},
                                          {394, "height", Num, "2000000"}};
constexpr SlotInfo kGrabIconSlots[] = {{391, "x", Num, "0"}, {392, "y", Num, "0"}};
constexpr ElementShape kDrawPoint[] = {Slots(Cmd, kDrawPointSlots)};
constexpr ElementShape kDrawLine[] = {Slots(Cmd, kDrawLineSlots)};
constexpr ElementShape kDrawRect[] = {Slots(Cmd, kDrawRectSlots)};
constexpr ElementShape kFillRect[] = {Slots(Cmd, kFillRectSlots)};
constexpr ElementShape kFill[] = {Slots(Cmd, kFillSlots)};
constexpr ElementShape kDrawCircle[] = {Slots(Cmd, kDrawCircleSlots)};
constexpr ElementShape kFillCircle[] = {Slots(Cmd, kFillCircleSlots)};
constexpr ElementShape kFillTriangle[] = {Slots(Cmd, kFillTriangleSlots)};
constexpr ElementShape kDrawSphere[] = {Slots(Cmd, kDrawSphereSlots)};
constexpr ElementShape kDrawText[] = {Slots(Cmd, kDrawTextSlots)};
constexpr ElementShape kDrawPicture[] = {Slots(Cmd, kDrawPictureSlots)};
constexpr ElementShape kGrabPicture[] = {Slots(Pic, kGrabPictureSlots)};
constexpr ElementShape kGrabIcon[] = {Slots(Icon, kGrabIconSlots)};

// --- Window, waiting and input --------------------------------------------------------------

constexpr ElementShape kWait[] = {Unary(Cmd, Num, "one tick")};
constexpr SlotInfo kMouseInRectSlots[] = {{363, "x", Num, "0"},
                                          {364, "y", Num, "0"},
                                          {365, "width", Num, "2000000"},
                                          {366, "height", Num, "2000000"}};
constexpr ElementShape kMouseInRect[] = {Slots(Bool, kMouseInRectSlots)};
constexpr SlotInfo kCursorAreaSlots[] = {{405, "icon", Icon, nullptr},
                                         {406, "x", Num, "0"},
                                         {407, "y", Num, "0"},
                                         {408, "width", Num, "2000000"},
                                         {409, "height", Num, "2000000"}};
constexpr ElementShape kCursorArea[] = {Slots(Cmd, kCursorAreaSlots)};
// The joystick number: 0 … 3, the first one when missing.
constexpr ElementShape kJoyAxis[] = {Unary(Num, Num, "0")};
constexpr ElementShape kJoyButton[] = {Unary(Bool, Num, "0")};

// --- Sounds, music and CD -------------------------------------------------------------------

constexpr ElementShape kSoundJoin[] = {Nary(Snd, Snd)};
constexpr SlotInfo kSoundSpeedSlots[] = {{543, "sound", Snd, nullptr}, {544, "factor", Num, "1"}};
constexpr ElementShape kSoundSpeed[] = {Slots(Snd, kSoundSpeedSlots)};
constexpr SlotInfo kSoundToneSlots[] = {{546, "frequency", Num, "1000"},
                                        {547, "duration", Num, "1"}};
constexpr ElementShape kSoundTone[] = {Slots(Snd, kSoundToneSlots)};
constexpr SlotInfo kSoundPlaySlots[] = {{398, "sound", Snd, nullptr},
                                        {399, "volume", Num, "1"},
                                        {400, "balance", Num, "0"},
                                        {384, "plays", Num, "1"},
                                        {401, "restart", Bool, "true"}};
constexpr ElementShape kSoundPlay[] = {Slots(Cmd, kSoundPlaySlots)};
constexpr ElementShape kSoundStop[] = {Unary(Cmd, Snd, "all")};
constexpr ElementShape kSoundPlaying[] = {Unary(Bool, Snd, "any")};
constexpr ElementShape kCdPlay[] = {Unary(Cmd, Num, "1")};
constexpr ElementShape kCdNone[] = {Emit(Bool),
                                    Unary(Cmd, Bool, "open when the disc is valid, else close")};

// --- Files and system -----------------------------------------------------------------------

constexpr ElementShape kFileName[] = {Emit(Txt), Unary(Cmd, Txt)};
constexpr ElementShape kFileList[] = {Unary(Txt, Txt, "all files")};
// --- The table ------------------------------------------------------------------------------

constexpr ElementInfo Make(int32_t id, const char* name, std::span<const ElementShape> shapes,
                           ElementRole role, const char* owner, char spelling = 0) {
    uint16_t contexts = 0;
    for (const ElementShape& shape : shapes) contexts |= ContextBit(shape.context);
    return {id, name, contexts, shapes, role, owner, spelling};
}
constexpr ElementInfo Op(int32_t id, const char* name, std::span<const ElementShape> shapes,
                         const char* owner) {
    return Make(id, name, shapes, Operation, owner);
}
// A parameter slot item, named by its number (ours).
#define SLOT(id, owner) Make(id, "slot_" #id, kNoShape, Slot, owner)

constexpr ElementInfo kElements[] = {
    // Program tree roles.
    Make(1, "group", kNoShape, Tree, "tree"),           // organises items; transparent in sequences
    Make(47, "function", kFunction, Tree, "calls"),     // a user function; a call in every context
    Make(53, "iparam", kNoShape, Tree, "tree"),         // input parameters of a definition
    Make(54, "oparam", kNoShape, Tree, "tree"),         // output parameter (result) of a definition
    Make(56, "list", kNoShape, Tree, "tree"),           // variables sharing one moving index
    Make(402, "comment", kNoShape, Tree, "tree"),       // a remark; compiles to nothing
    Make(244, "command_line", kTxtEmit, Tree, "text"),  // marker in main; the unparsed command line
    Make(245, "return_code", kReturnCode, Tree, "variables"),  // marker in main; the exit code

    // Value types: a declaration, and in PROGRAM a read or an assignment.
    Make(43, "real", kReal, ValueType, "variables"),      // number variable
    Make(44, "picture", kIcon, ValueType, "variables"),   // icon variable (32 x 32)
    Make(45, "sound", kSound, ValueType, "variables"),    // sound variable
    Make(46, "music", kMusic, ValueType, "variables"),    // music variable
    Make(48, "map", kMap, ValueType, "variables"),        // map variable; slot 0 is displayed
    Make(49, "sprite", kSprite, ValueType, "variables"),  // sprite; assignment sets its definition
    Make(51, "text", kText, ValueType, "variables"),      // text variable
    Make(63, "bool", kBool, ValueType, "variables"),      // logic variable
    Make(246, "background", kPicture, ValueType, "variables"),  // picture variable

    // Properties of sprites (read and assigned through the sprite engine) and lists.
    Make(250, "sprite_x", kNumProperty, Property, "sprites"),       // sprite position x, cells
    Make(251, "sprite_y", kNumProperty, Property, "sprites"),       // sprite position y, cells
    Make(252, "sprite_dir", kNumProperty, Property, "sprites"),     // sprite angle, radians
    Make(253, "sprite_move", kBoolReadOnly, Property, "sprites"),   // movement steps remain
    Make(254, "sprite_vis", kBoolProperty, Property, "sprites"),    // sprite visible
    Make(636, "sprite_phase", kNumProperty, Property, "sprites"),   // phase shown next
    Make(637, "sprite_status", kNumProperty, Property, "sprites"),  // status value shown by it
    Make(255, "list_size", kNumReadOnly, Property, "variables"),    // entries; fixed at load
    Make(256, "list_index", kNumProperty, Property, "variables"),   // current entry 0 … size-1
    Make(257, "list_auto", kNumProperty, Property, "variables"),    // step after every access

    // Control flow.
    Op(2, "if", kIf, "control"),  // runs the first block when the condition holds, else the second
    Make(3, "if_cond", kNoShape, Slot, "control"),     // slot of `if`: the condition (ours)
    Make(4, "if_then", kNoShape, Slot, "control"),     // slot of `if`: block when true (ours)
    Make(5, "if_else", kNoShape, Slot, "control"),     // slot of `if`: block when false (ours)
    Op(6, "while", kWhile, "control"),                 // runs the block while the condition holds
    Make(7, "while_cond", kNoShape, Slot, "control"),  // slot of `while`: the condition
    Make(8, "while_body", kNoShape, Slot, "control"),  // slot of `while` and `repeat`: the block
    Op(247, "repeat", kRepeat, "control"),             // runs the block a fixed number of times
    Make(248, "repeat_count", kNoShape, Slot, "control"),  // slot of `repeat`: the count (ours)
    Op(9, "break", kCmdEmit, "control"),    // sets the break bit: ends the innermost loop
    Op(73, "return", kCmdEmit, "control"),  // sets the return bit: ends the function
    Op(11, "case", kCase, "control"),       // runs the branch whose value equals the selector
    Make(12, "case_expr", kNoShape, Part, "control"),  // the selector of a `case`, any type
    Make(13, "case_on", kNoShape, Part, "control"),    // one branch: its values, then its commands
    Make(14, "case_equ", kNoShape, Part, "control"),   // one value of a branch
    Make(15, "default", kNoShape, Part, "control"),    // the block run when no value matches

    // Number literals and constants.
    Op(16, "num", kNumLiteral, "number"),  // literal from its digit items, or from its name
    Make(10, "literal_minus", kNoShape, Part, "number", '-'),     // "-" in a literal (ours)
    Make(27, "literal_point", kNoShape, Part, "number", '.'),     // "." in a literal (ours)
    Make(28, "literal_exponent", kNoShape, Part, "number", 'E'),  // "E" in a literal (ours)
#define WEXEL_DIGIT_ENTRY(id, name, value) \
    Make(id, name, kConst##id, Operation, "number", char('0' + value)),
#define WEXEL_CONSTANT_ENTRY(id, name, value) Op(id, name, kConst##id, "number"),
    WEXEL_DIGITS(WEXEL_DIGIT_ENTRY)   // digits 0 … 9 (names ours)
    WEXEL_KEYS(WEXEL_CONSTANT_ENTRY)  // virtual-key codes
#undef WEXEL_CONSTANT_ENTRY
#undef WEXEL_DIGIT_ENTRY
    Op(113, "zero_113", kZero, "number"),       // the constant 0 (ours)
    Op(349, "zero_349", kZero, "number"),       // the constant 0 (ours)
    Op(98, "pi", kPi, "number"),                // π
    Op(105, "e", kE, "number"),                 // Euler's number
    Op(114, "deg45", kDeg45, "number"),         // π/4 radians
    Op(115, "deg90", kDeg90, "number"),         // π/2 radians
    Op(116, "deg135", kDeg135, "number"),       // 3π/4 radians
    Op(117, "deg180", kDeg180, "number"),       // π radians
    Op(118, "deg225", kDeg225, "number"),       // 5π/4 radians
    Op(119, "deg270", kDeg270, "number"),       // 3π/2 radians
    Op(120, "deg315", kDeg315, "number"),       // 7π/4 radians
    Op(633, "deg360", kDeg360, "number"),       // 2π radians
    Op(634, "pixel", kPixel, "number"),         // one pixel in cell units
    Op(635, "minus_one", kMinusOne, "number"),  // −1

    // Arithmetic and functions.
    Op(39, "+", kNumArith, "number"),               // sum
    Op(40, "-", kNumArith, "number"),               // difference; one operand: negation
    Op(41, "*", kNumArith, "number"),               // product
    Op(42, "/", kNumArith, "number"),               // quotient; one operand: reciprocal
    Op(89, "mod", kNumArith, "number"),             // remainder with the sign of the dividend
    Op(111, "pow", kNumArith, "number"),            // power, left to right
    Op(424, "sqr", kNumOfNum, "number"),            // square
    Op(90, "sin", kNumOfNum, "number"),             // sine, radians
    Op(91, "cos", kNumOfNum, "number"),             // cosine
    Op(92, "tan", kNumOfNum, "number"),             // tangent
    Op(93, "cot", kNumOfNum, "number"),             // cotangent
    Op(94, "arcsin", kNumOfNum, "number"),          // arcsine
    Op(95, "arccos", kNumOfNum, "number"),          // arccosine
    Op(96, "arctan", kNumOfNum, "number"),          // arctangent
    Op(97, "arccot", kNumOfNum, "number"),          // arctangent of the reciprocal
    Op(99, "trunc", kNumOfNum, "number"),           // truncation toward zero, 32 bits
    Op(100, "frac", kNumOfNum, "number"),           // fraction part
    Op(101, "abs", kNumOfNum, "number"),            // absolute value
    Op(102, "sqrt", kNumOfNum, "number"),           // square root
    Op(103, "fact", kNumOfNum, "number"),           // factorial from the table
    Op(104, "random", kRandom, "number"),           // a draw in [0, 1) times the operand
    Op(106, "deg_to_rad", kNumOfNum, "number"),     // degrees to radians
    Op(107, "rad_to_deg", kNumOfNum, "number"),     // radians to degrees
    Op(108, "log", kNumOfNum, "number"),            // decimal logarithm
    Op(109, "ln", kNumOfNum, "number"),             // natural logarithm
    Op(110, "exp", kNumOfNum, "number"),            // e to the power
    Op(284, "text_length", kNumOfTxt, "number"),    // bytes of a text
    Op(286, "text_to_num", kNumOfTxt, "number"),    // number read from a text
    Op(291, "text_find", kTextFind, "number"),      // first position of a text in another, or −1
    SLOT(293, "number"),                            // `text_find`: the text searched for
    Op(296, "char_code", kNumOfTxt, "number"),      // code of the first byte
    Op(380, "text_lines", kNumOfTxt, "number"),     // number of lines
    Op(484, "time_now", kNumState, "number"),       // the current local time number; sets the clock
    Op(485, "time_to_utc", kNumOfNum, "number"),    // local time number as UTC
    Op(486, "time_from_utc", kNumOfNum, "number"),  // UTC time number as local time
    Op(487, "time_make", kTimeMake, "number"),      // time number from calendar fields
    SLOT(488, "number"), SLOT(489, "number"), SLOT(490, "number"), SLOT(491, "number"),
    SLOT(492, "number"), SLOT(493, "number"), SLOT(494, "number"),  // `time_make` fields
    Op(495, "time_year", kNumOfNum, "number"),                      // year of a time number
    Op(496, "time_month", kNumOfNum, "number"),                     // month 1–12
    Op(497, "time_day", kNumOfNum, "number"),                       // day of the month
    Op(498, "time_weekday", kNumOfNum, "number"),                   // day of the week, 0 = Sunday
    Op(499, "time_hour", kNumOfNum, "number"),                      // hour 0–23
    Op(500, "time_minute", kNumOfNum, "number"),                    // minute
    Op(501, "time_second", kNumOfNum, "number"),                    // second
    Op(502, "time_ms", kNumOfNum, "number"),                        // millisecond
    Op(517, "message_box", kMessageBox, "controls"),  // message box; the button pressed
    SLOT(518, "controls"), SLOT(519, "controls"), SLOT(520, "controls"), SLOT(521, "controls"),
    SLOT(522, "controls"),  // `message_box`: message, caption, icon, buttons, default button

    // Logic.
    Op(29, "=", kNumChain, "logic"),                // all equal to the first; one operand: x = 0
    Op(30, "<>", kNumChain, "logic"),               // neighbours differ; one operand: x ≠ 0
    Op(31, ">=", kNumChain, "logic"),               // non-increasing chain; one operand: x ≥ 0
    Op(32, "<=", kNumChain, "logic"),               // non-decreasing chain; one operand: x ≤ 0
    Op(33, ">", kNumChain, "logic"),                // decreasing chain; one operand: x > 0
    Op(34, "<", kNumChain, "logic"),                // increasing chain; one operand: x < 0
    Op(35, "and", kBoolLogic, "logic"),             // all true; stops at the first false
    Op(36, "or", kBoolLogic, "logic"),              // any true; stops at the first true
    Op(37, "xor", kBoolLogic, "logic"),             // exclusive or of all operands
    Op(38, "not", kNot, "logic"),                   // inverted operand
    Op(65, "true", kTrue, "logic"),                 // truth constant
    Op(66, "false", kFalse, "logic"),               // falsity constant
    Op(239, "text_equal", kTxtCompare, "logic"),    // texts byte-for-byte equal
    Op(288, "text_greater", kTxtCompare, "logic"),  // texts in falling collation order
    Op(240, "icon_equal", kIconEqual, "logic"),     // the same icon values

    // Texts.
    Op(64, "text_const", kTextConst, "text"),     // the text of the item's name
    Op(523, "new_line", kTxtEmit, "text"),        // carriage return and line feed
    Op(285, "text_add", kTextAdd, "text"),        // all operands joined
    Op(277, "text_left", kTextLeft, "text"),      // the first n bytes
    SLOT(278, "text"),                            // `text_left`: the count
    Op(279, "text_right", kTextRight, "text"),    // the text without its first n bytes
    SLOT(280, "text"),                            // `text_right`: the count
    Op(281, "text_mid", kTextMid, "text"),        // count bytes from start
    SLOT(282, "text"), SLOT(283, "text"),         // `text_mid`: start and count
    SLOT(292, "text"),                            // the source text of the substring functions
    Op(381, "text_line", kTextLine, "text"),      // line n of the text
    SLOT(382, "text"),                            // `text_line`: the line number
    Op(289, "text_lower", kTxtOfTxt, "text"),     // lower case
    Op(290, "text_upper", kTxtOfTxt, "text"),     // upper case
    Op(287, "num_to_text", kTxtOfNum, "text"),    // a number written as text
    Op(297, "char", kTxtOfNum, "text"),           // a one-byte text of a code
    Op(512, "two_digits", kTxtOfNum, "text"),     // two decimal digits, 00 … 99
    Op(513, "hex", kTxtOfNum, "text"),            // eight hexadecimal digits
    Op(503, "date_text", kTxtOfNum, "text"),      // day.month.year
    Op(504, "date_text_us", kTxtOfNum, "text"),   // month/day/year
    Op(505, "date_text_iso", kTxtOfNum, "text"),  // year-month-day
    Op(506, "time_text", kTxtOfNum, "text"),      // hour:minute:second, 24 hours
    Op(507, "time_text_12", kTxtOfNum, "text"),   // hour:minute:second with a or p
    Op(524, "input_box", kInputBox, "controls"),  // the input dialog; the typed text
    SLOT(525, "controls"), SLOT(526, "controls"),
    SLOT(527, "controls"),                        // `input_box`: label lines
    SLOT(528, "controls"),                        // `input_box`: the initial edit text
    Op(580, "command_param", kTxtOfNum, "text"),  // parameter n of the command line
    Op(581, "program_path", kTxtEmit, "text"),    // path of the program's executable

    // Queries of map cells and colours.
    Op(549, "map_width", kMapOperand, "queries"),   // map width in cells
    Op(550, "map_height", kMapOperand, "queries"),  // map height in cells
    Op(555, "map_val1", kMapValue, "queries"),      // field 1 of cell (x, y) of a map
    Op(556, "map_val2", kMapValue, "queries"),      // field 2 of cell (x, y) of a map
    Op(557, "map_val3", kMapValue, "queries"),      // field 3 of cell (x, y) of a map
    Op(558, "map_flag1", kMapFlag, "queries"),      // flag 1 of cell (x, y) of a map
    Op(559, "map_flag2", kMapFlag, "queries"),      // flag 2 of cell (x, y) of a map
    Op(560, "map_flag3", kMapFlag, "queries"),      // flag 3 of cell (x, y) of a map
    Op(561, "map_flag4", kMapFlag, "queries"),      // flag 4 of cell (x, y) of a map
    Op(562, "map_flag5", kMapFlag, "queries"),      // flag 5 of cell (x, y) of a map
    SLOT(551, "queries"), SLOT(552, "queries"),     // map cell: x and y
    SLOT(553, "queries"),                           // map cell: the map
    Op(301, "colour", kColour, "queries"),          // colour of the item's own icon
    Op(417, "rgb", kRgb, "queries"),                // colour number from levels 0 … 1
    SLOT(418, "queries"), SLOT(419, "queries"), SLOT(420, "queries"),  // `rgb`: levels
    Op(345, "colour_shade", kColourShade, "queries"),  // a colour at a brightness level
    SLOT(303, "queries"), SLOT(346, "queries"),        // colour slot; `colour_shade`: level
    Op(421, "point_colour", kPointColour, "queries"),  // colour of a drawing-layer pixel
    SLOT(422, "queries"), SLOT(423, "queries"),        // `point_colour`: x, y

    // The two main sprites: their state, the cells under and in front of them, and commands.
    Op(58, "sprite1_step", kCmdEmit, "sprites"),          // first sprite steps one cell forward
    Op(68, "sprite2_step", kCmdEmit, "sprites"),          // second sprite steps one cell forward
    Op(59, "sprite1_left", kCmdEmit, "sprites"),          // first sprite turns left
    Op(69, "sprite2_left", kCmdEmit, "sprites"),          // second sprite turns left
    Op(60, "sprite1_right", kCmdEmit, "sprites"),         // first sprite turns right
    Op(70, "sprite2_right", kCmdEmit, "sprites"),         // second sprite turns right
    Op(61, "sprite1_back", kCmdEmit, "sprites"),          // first sprite turns round
    Op(71, "sprite2_back", kCmdEmit, "sprites"),          // second sprite turns round
    Op(77, "sprite1_dir", kNumState, "sprites"),          // first sprite's angle, radians
    Op(81, "sprite2_dir", kNumState, "sprites"),          // second sprite's angle, radians
    Op(78, "sprite1_x", kNumState, "sprites"),            // first sprite's x, cells
    Op(82, "sprite2_x", kNumState, "sprites"),            // second sprite's x, cells
    Op(79, "sprite1_y", kNumState, "sprites"),            // first sprite's y, cells
    Op(83, "sprite2_y", kNumState, "sprites"),            // second sprite's y, cells
    Op(72, "quick", kBoolState, "sprites"),               // first sprite visible
    Op(74, "sprite2_vis", kBoolState, "sprites"),         // second sprite visible
    Op(76, "front1_icon", kIconState, "sprites"),         // icon of the cell in front of the first
    Op(80, "front2_icon", kIconState, "sprites"),         // icon of the cell in front of the second
    Op(385, "cell1_icon", kIconState, "sprites"),         // icon of the cell under the first
    Op(386, "cell2_icon", kIconState, "sprites"),         // icon of the cell under the second
    Op(260, "cell1_val1", kNumState, "sprites"),          // field 1 of the cell under the first
    Op(261, "cell2_val1", kNumState, "sprites"),          // field 1 of the cell under the second
    Op(262, "cell1_val2", kNumState, "sprites"),          // field 2 of the cell under the first
    Op(263, "cell2_val2", kNumState, "sprites"),          // field 2 of the cell under the second
    Op(264, "cell1_val3", kNumState, "sprites"),          // field 3 of the cell under the first
    Op(265, "cell2_val3", kNumState, "sprites"),          // field 3 of the cell under the second
    Op(266, "cell1_flag1", kBoolState, "sprites"),        // flag 1 of the cell under the first
    Op(267, "cell2_flag1", kBoolState, "sprites"),        // flag 1 of the cell under the second
    Op(268, "cell1_flag2", kBoolState, "sprites"),        // flag 2 of the cell under the first
    Op(269, "cell2_flag2", kBoolState, "sprites"),        // flag 2 of the cell under the second
    Op(270, "cell1_flag3", kBoolState, "sprites"),        // flag 3 of the cell under the first
    Op(271, "cell2_flag3", kBoolState, "sprites"),        // flag 3 of the cell under the second
    Op(272, "cell1_flag4", kBoolState, "sprites"),        // flag 4 of the cell under the first
    Op(273, "cell2_flag4", kBoolState, "sprites"),        // flag 4 of the cell under the second
    Op(274, "cell1_flag5", kBoolState, "sprites"),        // flag 5 of the cell under the first
    Op(275, "cell2_flag5", kBoolState, "sprites"),        // flag 5 of the cell under the second
    Op(570, "sprites_shift_x", kCmdOfNum, "sprites"),     // moves every sprite along x
    Op(571, "sprites_shift_y", kCmdOfNum, "sprites"),     // moves every sprite along y
    Op(572, "sprite_window_left", kNumState, "sprites"),  // sprite window edge, cells
    Op(573, "sprite_window_bottom", kNumState, "sprites"),  // sprite window edge, cells
    Op(574, "sprite_window_right", kNumState, "sprites"),   // sprite window edge, cells
    Op(575, "sprite_window_top", kNumState, "sprites"),     // sprite window edge, cells
    Op(632, "sprite_file", kSprState,
       "sprites"),  // sprite definition read from or saved to the data file

    // Icons, pictures and maps.
    Make(0, "picture_0", kIconVariable, ValueType,
         "variables"),                               // icon variable read, old id (ours)
    Op(249, "icon_empty", kIconEmit, "icons"),       // the shared empty icon
    Op(477, "icon_file", kIconState, "icons"),       // icon read from or saved to the data file
    Op(478, "picture_file", kPicState, "pictures"),  // picture read from or saved to the data file
    Op(563, "map_copy", kMapCopy, "maps"),           // a map with a rectangle copied into it
    SLOT(564, "maps"), SLOT(565, "maps"), SLOT(566, "maps"),  // `map_copy`: source, x, y
    SLOT(567, "maps"), SLOT(568, "maps"),                     // `map_copy`: width, height
    Op(554, "map_icon", kMapIcon, "maps"),                    // icon of cell (x, y) of a map

    // Drawing into the backdrop.
    Op(305, "draw_point", kDrawPoint, "drawing"),          // a pen dot
    Op(308, "draw_line", kDrawLine, "drawing"),            // a line
    Op(313, "draw_rect", kDrawRect, "drawing"),            // a rectangle outline
    Op(318, "fill_rect", kFillRect, "drawing"),            // a filled rectangle
    Op(323, "fill", kFill, "drawing"),                     // flood fill
    Op(326, "draw_circle", kDrawCircle, "drawing"),        // a circle outline
    Op(330, "fill_circle", kFillCircle, "drawing"),        // a filled circle
    Op(334, "fill_triangle", kFillTriangle, "drawing"),    // a filled triangle
    Op(341, "draw_sphere", kDrawSphere, "drawing"),        // a shaded sphere
    Op(367, "draw_text", kDrawText, "drawing"),            // text in a font
    Op(387, "draw_picture", kDrawPicture, "drawing"),      // a block of a picture
    Op(395, "backdrop_picture", kGrabPicture, "drawing"),  // a picture grabbed from the backdrop
    Op(396, "backdrop_icon", kGrabIcon, "drawing"),        // an icon grabbed from the backdrop
    SLOT(304, "drawing"),                                  // pen width
    SLOT(306, "drawing"), SLOT(307, "drawing"),            // `draw_point`: x, y
    SLOT(309, "drawing"), SLOT(310, "drawing"),            // `draw_line`: x1, y1
    SLOT(311, "drawing"), SLOT(312, "drawing"),            // `draw_line`: x2, y2
    SLOT(314, "drawing"), SLOT(315, "drawing"),            // `draw_rect`: x1, y1
    SLOT(316, "drawing"), SLOT(317, "drawing"),            // `draw_rect`: x2, y2
    SLOT(319, "drawing"), SLOT(320, "drawing"),            // `fill_rect`: x1, y1
    SLOT(321, "drawing"), SLOT(322, "drawing"),            // `fill_rect`: x2, y2
    SLOT(324, "drawing"), SLOT(325, "drawing"),            // `fill`: x, y
    SLOT(327, "drawing"), SLOT(328, "drawing"), SLOT(329, "drawing"),  // `draw_circle`
    SLOT(331, "drawing"), SLOT(332, "drawing"), SLOT(333, "drawing"),  // `fill_circle`
    SLOT(335, "drawing"), SLOT(336, "drawing"), SLOT(337, "drawing"),  // `fill_triangle`
    SLOT(338, "drawing"), SLOT(339, "drawing"), SLOT(340, "drawing"),  // `fill_triangle`
    SLOT(342, "drawing"), SLOT(343, "drawing"), SLOT(344, "drawing"),  // `draw_sphere`
    SLOT(368, "drawing"), SLOT(369, "drawing"), SLOT(370, "drawing"),  // `draw_text`: x, y, angle
    SLOT(371, "drawing"), SLOT(372, "drawing"),  // `draw_text`: height, width factor
    SLOT(373, "drawing"), SLOT(374, "drawing"), SLOT(375, "drawing"),  // `draw_text` styles
    SLOT(376, "drawing"), SLOT(377, "drawing"), SLOT(378, "drawing"),  // `draw_text` styles
    SLOT(379, "drawing"),                                              // `draw_text`: the text
    SLOT(388, "drawing"), SLOT(389, "drawing"), SLOT(390, "drawing"),  // `draw_picture`
    SLOT(391, "drawing"), SLOT(392, "drawing"), SLOT(393, "drawing"),  // picture block
    SLOT(394, "drawing"),                                              // picture block

    // Main window and waiting.
    Op(294, "status_text", kTxtState, "window"),    // the status-bar text
    Op(295, "caption", kTxtState, "window"),        // the window caption
    Op(638, "full_screen", kBoolToggle, "window"),  // full-screen display
    Op(122, "wait", kWait, "control"),              // waits a number of seconds

    // Keyboard, mouse and joystick.
    Op(124, "key_pressed", kBoolOfNum, "input"),        // a key is held down
    Op(354, "num_lock", kBoolState, "input"),           // Num Lock state
    Op(355, "caps_lock", kBoolState, "input"),          // Caps Lock state
    Op(356, "scroll_lock", kBoolState, "input"),        // Scroll Lock state
    Op(357, "insert_lock", kBoolState, "input"),        // Insert state
    Op(125, "key", kNumEmit, "input"),                  // the oldest queued key code, or 0
    Op(347, "key_wait", kWaitNum, "input"),             // waits for a key code
    Op(126, "key_char", kTxtEmit, "input"),             // the oldest queued character, or empty
    Op(348, "key_char_wait", kWaitTxt, "input"),        // waits for a character
    Op(639, "key_clear", kCmdEmit, "input"),            // empties both key queues
    Op(237, "mouse_x", kNumEmit, "input"),              // mouse x, cells
    Op(238, "mouse_y", kNumEmit, "input"),              // mouse y, cells
    Op(235, "mouse_left", kBoolEmit, "input"),          // left button held
    Op(236, "mouse_right", kBoolEmit, "input"),         // right button held
    Op(358, "mouse_left_click", kBoolEmit, "input"),    // left click since the last read
    Op(359, "mouse_right_click", kBoolEmit, "input"),   // right click since the last read
    Op(360, "mouse_left_dclick", kBoolEmit, "input"),   // left double click since the last read
    Op(361, "mouse_right_dclick", kBoolEmit, "input"),  // right double click since the last read
    Op(362, "mouse_in_rect", kMouseInRect, "input"),    // the mouse is inside a rectangle
    SLOT(363, "input"), SLOT(364, "input"), SLOT(365, "input"), SLOT(366, "input"),  // rectangle
    Op(404, "cursor_area", kCursorArea, "input"),  // an icon as cursor over a rectangle
    SLOT(405, "input"), SLOT(406, "input"), SLOT(407, "input"),  // `cursor_area`: icon, x, y
    SLOT(408, "input"), SLOT(409, "input"),                      // `cursor_area`: size
    Op(585, "joy_x", kJoyAxis, "input"),                         // joystick x axis
    Op(586, "joy_y", kJoyAxis, "input"),                         // joystick y axis
    Op(587, "joy_z", kJoyAxis, "input"),                         // joystick z axis
    Op(588, "joy_button1", kJoyButton, "input"),                 // joystick button 1 held
    Op(589, "joy_button2", kJoyButton, "input"),                 // joystick button 2 held
    Op(590, "joy_button3", kJoyButton, "input"),                 // joystick button 3 held
    Op(591, "joy_button4", kJoyButton, "input"),                 // joystick button 4 held

    // Program windows and controls: creators return the new window's number.
    Op(595, "window_new", kNumEmit, "controls"),               // a window with a close box
    Op(629, "dialog_new", kNumEmit, "controls"),               // a dialog window
    Op(603, "button_new", kNumEmit, "controls"),               // a push button
    Op(613, "default_button_new", kNumEmit, "controls"),       // the default push button
    Op(614, "icon_button_new", kNumEmit, "controls"),          // an icon button
    Op(605, "check_box_new", kNumEmit, "controls"),            // a check box
    Op(627, "check_box3_new", kNumEmit, "controls"),           // a three-state check box
    Op(607, "radio_new", kNumEmit, "controls"),                // a radio button of the group
    Op(622, "radio_group_new", kNumEmit, "controls"),          // a radio button starting a group
    Op(606, "edit_new", kNumEmit, "controls"),                 // a text field
    Op(609, "memo_new", kNumEmit, "controls"),                 // a multi-line text field
    Op(615, "group_box_new", kNumEmit, "controls"),            // a group frame
    Op(616, "list_box_new", kNumEmit, "controls"),             // a list
    Op(626, "combo_box_new", kNumEmit, "controls"),            // a list with an edit field
    Op(618, "combo_list_new", kNumEmit, "controls"),           // a drop-down list
    Op(619, "combo_edit_new", kNumEmit, "controls"),           // a drop-down combo box
    Op(617, "label_new", kNumEmit, "controls"),                // a text label
    Op(631, "icon_new", kNumEmit, "controls"),                 // an icon
    Op(593, "window_current", kNumState, "controls"),          // the window the commands work on
    Op(594, "window_close", kCmdOfNum, "controls"),            // closes a window by number
    Op(596, "window_x", kNumState, "controls"),                // left edge, cells
    Op(597, "window_y", kNumState, "controls"),                // bottom edge, cells
    Op(598, "window_width", kNumState, "controls"),            // width, cells
    Op(599, "window_height", kNumState, "controls"),           // height, cells
    Op(600, "control_text", kTxtState, "controls"),            // text of the window or control
    Op(601, "window_visible", kBoolToggle, "controls"),        // shown
    Op(602, "window_disabled", kBoolToggle, "controls"),       // blocked for the user
    Op(604, "window_clicked", kBoolEmit, "controls"),          // activated since the last read
    Op(611, "window_checked", kBoolToggle, "controls"),        // checked
    Op(628, "window_indeterminate", kBoolToggle, "controls"),  // third state of a check box
    Op(620, "window_bold", kBoolToggle, "controls"),           // bold font
    Op(621, "window_fixed", kBoolToggle, "controls"),          // fixed-pitch font
    Op(612, "window_focus", kNumState, "controls"),  // the control with the keyboard focus
    Op(624, "list_add", kCmdOfTxt, "controls"),      // appends a line to a list
    Op(625, "list_clear", kCmdEmit, "controls"),     // empties a list
    Op(630, "window_icon", kIconState, "controls"),  // icon of a window, button or icon control

    // Sounds and the mixer.
    Op(479, "file_sound", kSndState, "sound"),       // sound read from or saved to the data file
    Op(534, "sound_to_8bit", kSndOfSnd, "sound"),    // converted to 8 bits
    Op(535, "sound_to_16bit", kSndOfSnd, "sound"),   // converted to 16 bits
    Op(536, "sound_to_stereo", kSndOfSnd, "sound"),  // converted to stereo
    Op(537, "sound_to_mono", kSndOfSnd, "sound"),    // converted to mono
    Op(538, "sound_to_11025", kSndOfSnd, "sound"),   // resampled to 11025 Hz
    Op(539, "sound_to_22050", kSndOfSnd, "sound"),   // resampled to 22050 Hz
    Op(540, "sound_to_44100", kSndOfSnd, "sound"),   // resampled to 44100 Hz
    Op(541, "sound_join", kSoundJoin, "sound"),      // sounds joined in order
    Op(542, "sound_speed", kSoundSpeed, "sound"),    // resampled by a factor
    SLOT(543, "sound"), SLOT(544, "sound"),          // `sound_speed`: sound, factor
    Op(545, "sound_tone", kSoundTone, "sound"),      // a generated tone
    SLOT(546, "sound"), SLOT(547, "sound"),          // `sound_tone`: frequency, duration
    Op(532, "sound_stereo", kBoolOfSnd, "sound"),    // two channels
    Op(530, "sound_bits", kNumOfSnd, "sound"),       // bits per sample
    Op(531, "sound_rate", kNumOfSnd, "sound"),       // samples per second
    Op(533, "sound_length", kNumOfSnd, "sound"),     // duration, seconds
    Op(299, "sound_play", kSoundPlay, "mixer"),      // plays a sound on a free channel
    SLOT(398, "mixer"), SLOT(399, "mixer"),
    SLOT(400, "mixer"),                                // `sound_play`: sound, volume, balance
    SLOT(384, "mixer"), SLOT(401, "mixer"),            // `sound_play`: plays, restart
    Op(300, "sound_stop", kSoundStop, "mixer"),        // stops a sound, or all sounds
    Op(640, "sound_position", kNumState, "mixer"),     // play position, seconds
    Op(641, "sound_paused", kBoolToggle, "mixer"),     // all playing paused
    Op(383, "sound_playing", kSoundPlaying, "mixer"),  // a sound, or any sound, is playing

    // Music and CD audio.
    Op(480, "file_music", kMusState, "music"),         // music read from or saved to the data file
    Op(410, "music_play", kCmdOfMus, "music"),         // plays music once
    Op(411, "music_loop", kCmdOfMus, "music"),         // plays music repeatedly
    Op(412, "music_stop", kCmdEmit, "music"),          // stops the music
    Op(413, "music_paused", kBoolToggle, "music"),     // the music is paused
    Op(414, "music_playing", kBoolEmit, "music"),      // music is open
    Op(415, "music_position", kNumState, "music"),     // play position, seconds
    Op(416, "music_length", kNumEmit, "music"),        // length, seconds
    Op(427, "cd_play", kCdPlay, "music"),              // plays a CD track
    Op(428, "cd_stop", kCmdEmit, "music"),             // stops the CD
    Op(429, "cd_paused", kBoolToggle, "music"),        // the CD is paused
    Op(430, "cd_playing", kBoolEmit, "music"),         // the CD is playing
    Op(433, "cd_position", kNumState, "music"),        // disc position, seconds
    Op(434, "cd_track", kNumState, "music"),           // current track
    Op(436, "cd_track_position", kNumState, "music"),  // track position, seconds
    Op(431, "cd_length", kNumEmit, "music"),           // disc length, seconds
    Op(432, "cd_tracks", kNumEmit, "music"),           // number of tracks
    Op(435, "cd_track_length", kNumEmit, "music"),     // current track length, seconds
    Op(529, "cd_none", kCdNone, "music"),  // no valid disc; the command opens or closes the door

    // Data files.
    Op(448, "file_read", kFileName, "files"),        // the file the read side reads
    Op(449, "file_write", kFileName, "files"),       // the file the write side writes
    Op(481, "file_read_pos", kNumState, "files"),    // read position, bytes
    Op(482, "file_write_pos", kNumState, "files"),   // write position, bytes
    Op(509, "file_error", kBoolState, "files"),      // the error flag
    Op(510, "file_field", kNumState, "files"),       // length of fixed-length text fields
    Op(508, "file_size", kNumState, "files"),        // size of the read file; sets the write file's
    Op(450, "file_copy", kCmdAndBoolEmit, "files"),  // copies the read file to the write name
    Op(451, "file_move", kCmdAndBoolEmit, "files"),  // moves the read file to the write name
    Op(466, "file_int8", kNumState, "files"),        // 1 byte signed
    Op(467, "file_uint8", kNumState, "files"),       // 1 byte unsigned
    Op(468, "file_int16", kNumState, "files"),       // 2 bytes signed
    Op(469, "file_uint16", kNumState, "files"),      // 2 bytes unsigned
    Op(514, "file_int24", kNumState, "files"),       // 3 bytes signed
    Op(515, "file_uint24", kNumState, "files"),      // 3 bytes unsigned
    Op(470, "file_int32", kNumState, "files"),       // 4 bytes signed
    Op(471, "file_uint32", kNumState, "files"),      // 4 bytes unsigned
    Op(472, "file_float", kNumState, "files"),       // 4 bytes IEEE single
    Op(473, "file_double", kNumState, "files"),      // 8 bytes IEEE double
    Op(474, "file_text0", kTxtState, "files"),       // text ended by a zero byte
    Op(475, "file_line", kTxtState, "files"),        // text ended by a line break
    Op(476, "file_field_text", kTxtState, "files"),  // fixed-length text field

    // File system, console, processes and time.
    Op(439, "file_create", kCmdAndBoolOfTxt, "system"),  // creates a file
    Op(440, "dir_create", kCmdAndBoolOfTxt, "system"),   // creates a directory with its parents
    Op(441, "file_delete", kCmdAndBoolOfTxt, "system"),  // deletes a file or an empty directory
    Op(442, "file_exists", kBoolOfTxt, "system"),        // a file or directory exists
    Op(443, "dir_current", kFileName, "system"),         // the current directory
    Op(446, "volume_label", kFileName, "system"),        // label of the current volume
    Op(454, "file_readonly", kBoolState, "system"),      // read-only attribute
    Op(455, "file_hidden", kBoolState, "system"),        // hidden attribute
    Op(456, "file_system", kBoolState, "system"),        // system attribute
    Op(457, "file_directory", kBoolEmit, "system"),      // the read name is a directory
    Op(458, "file_archive", kBoolState, "system"),       // archive attribute
    Op(459, "file_temporary", kBoolEmit, "system"),      // temporary attribute
    Op(460, "file_compressed", kBoolEmit, "system"),     // compressed attribute
    Op(461, "file_offline", kBoolEmit, "system"),        // offline attribute
    Op(462, "file_created", kNumState, "system"),        // creation time
    Op(463, "file_accessed", kNumState, "system"),       // last access time
    Op(464, "file_modified", kNumState, "system"),       // last write time
    Op(444, "disk_size", kNumEmit, "system"),            // size of the current disk, bytes
    Op(445, "disk_free", kNumEmit, "system"),            // free bytes of the current disk
    Op(447, "disk_serial", kNumEmit, "system"),          // serial number of the current volume
    Op(511, "disk_type", kNumEmit, "system"),            // drive type of the current disk
    Op(642, "file_list", kFileList, "system"),           // names of the files matching a pattern
    Op(582, "run", kCmdOfTxt, "system"),                 // starts a program
    Op(583, "run_wait", kCmdAndNumOfTxt, "system"),      // runs a program; its exit code
    Op(576, "console", kCmdAndBoolEmit, "system"),       // console mode
    Op(577, "console_out", kCmdOfTxt, "system"),         // writes to standard output
    Op(579, "console_err", kCmdOfTxt, "system"),         // writes to standard error
    Op(578, "console_in", kTxtEmit, "system"),           // a line from standard input
};
#undef SLOT

constexpr std::size_t kElementCount = std::size(kElements);

// Indexes into kElements sorted by FunctionId and by name, built while compiling.
constexpr auto kById = [] {
    std::array<uint16_t, kElementCount> order{};
    for (std::size_t i = 0; i < kElementCount; ++i) order[i] = uint16_t(i);
    std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
        return kElements[a].function_id < kElements[b].function_id;
    });
    return order;
}();
constexpr auto kByName = [] {
    std::array<uint16_t, kElementCount> order{};
    for (std::size_t i = 0; i < kElementCount; ++i) order[i] = uint16_t(i);
    std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
        return std::string_view(kElements[a].name) < std::string_view(kElements[b].name);
    });
    return order;
}();

// The text form and every consumer rely on one element per id and per name.
constexpr bool IdsUnique() {
    for (std::size_t i = 1; i < kElementCount; ++i)
        if (kElements[kById[i - 1]].function_id == kElements[kById[i]].function_id) return false;
    return true;
}
constexpr bool NamesUnique() {
    for (std::size_t i = 1; i < kElementCount; ++i)
        if (std::string_view(kElements[kByName[i - 1]].name) ==
            std::string_view(kElements[kByName[i]].name))
            return false;
    return true;
}
static_assert(IdsUnique(), "two elements share a FunctionId");
static_assert(NamesUnique(), "two elements share a name");

constexpr std::string_view NameOfId(int32_t id) {
    for (const ElementInfo& e : kElements)
        if (e.function_id == id) return e.name;
    return {};
}
static_assert(
    NameOfId(kElementGroup) == "group" && NameOfId(kElementCaseExpr) == "case_expr" &&
        NameOfId(kElementCaseOn) == "case_on" && NameOfId(kElementCaseEqu) == "case_equ" &&
        NameOfId(kElementFunction) == "function" && NameOfId(kElementSprite) == "sprite" &&
        NameOfId(kElementInputParams) == "iparam" && NameOfId(kElementOutputParams) == "oparam" &&
        NameOfId(kElementList) == "list" && NameOfId(kElementListSize) == "list_size" &&
        NameOfId(kElementListIndex) == "list_index" && NameOfId(kElementListAuto) == "list_auto",
    "a structural element's id and its row disagree");

// The literal spellings by FunctionId (ids of the language lie below 1024).
constexpr auto kSpellings = [] {
    std::array<char, 1024> spellings{};
    for (const ElementInfo& e : kElements)
        if (e.function_id >= 0 && e.function_id < 1024) spellings[e.function_id] = e.spelling;
    return spellings;
}();

}  // namespace

std::span<const ElementInfo> AllElements() {
    return kElements;
}

const ElementInfo* FindElement(int32_t function_id) {
    auto it = std::lower_bound(kById.begin(), kById.end(), function_id, [](uint16_t i, int32_t id) {
        return kElements[i].function_id < id;
    });
    if (it == kById.end() || kElements[*it].function_id != function_id) return nullptr;
    return &kElements[*it];
}

const ElementInfo* FindElementByName(std::string_view name) {
    auto it = std::lower_bound(
        kByName.begin(), kByName.end(), name,
        [](uint16_t i, std::string_view n) { return std::string_view(kElements[i].name) < n; });
    if (it == kByName.end() || std::string_view(kElements[*it].name) != name) return nullptr;
    return &kElements[*it];
}

char LiteralSpelling(int32_t function_id) {
    return uint32_t(function_id) < kSpellings.size() ? kSpellings[function_id] : 0;
}

const ElementShape* FindShape(const ElementInfo& element, Context context) {
    for (const ElementShape& shape : element.shapes)
        if (shape.context == context) return &shape;
    return nullptr;
}

const SlotInfo* FindSlot(const ElementShape& shape, int32_t slot) {
    for (const SlotInfo& info : shape.slots)
        if (info.slot == slot) return &info;
    return nullptr;
}

const SlotInfo* FindSlotByName(const ElementShape& shape, std::string_view name) {
    for (const SlotInfo& info : shape.slots)
        if (std::string_view(info.name) == name) return &info;
    return nullptr;
}
