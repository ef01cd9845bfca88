// The elements of program windows and controls: creating them, choosing the current window,
// and the commands and functions on it.
#include "display/controls.h"
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/number.h"
#include "graphics/media/icon.h"
#include "platform/controls.h"

namespace {

long double NewWindowValue(const ExecItem* self) {
    return CreateWindowOfKind(self->a);
}  // a new window of kind `a`: its number
long double NewControlValue(const ExecItem* self) {
    return CreateControl(self->a);
}  // a new control of kind `a`: its number

void CurrentSet(const ExecItem*) {
    SelectCurrentWindow(FetchInt());
}  // the current window: the number when it is in use, else none
long double CurrentValue(const ExecItem*) {
    return ControlState.current;
}  // the current window's number
void CloseCommand(const ExecItem*) {
    CloseWindow(FetchInt());
}  // closes a window with its controls and child windows, or a control
void GeometrySet(const ExecItem* self) {
    SetWindowGeometry(WindowAxis(self->a), FetchNumber());
}  // x, y, width or height (`a`) in map units
long double GeometryValue(const ExecItem* self) {
    return WindowGeometry(WindowAxis(self->a));
}  // x, y, width or height (`a`) in map units
void TextSet(const ExecItem*) {
    Text t;
    RunNextText(&t);
    SetControlText(t);
}  // the caption or the control's text
void TextValue(const ExecItem*, Text* result) {
    *result = ControlText();
}  // the control's actual text
void FlagSet(const ExecItem* self) {
    uint8_t value = RunNextBool();
    SetWindowFlag(WindowFlag(self->a), true, value != 0);
}  // state `a` set: changed only when it differs
void FlagToggle(const ExecItem* self) {
    SetWindowFlag(WindowFlag(self->a), false, false);
}  // state `a` without an operand: inverted
uint8_t FlagValue(const ExecItem* self) {
    return WindowFlagState(WindowFlag(self->a));
}  // state `a`
uint8_t ClickedValue(const ExecItem*) {
    return TakeWindowClicked();
}  // activated since the last read; reading clears it
void FocusSet(const ExecItem*) {
    FocusControl(FetchInt());
}  // the keyboard focus to a control
long double FocusValue(const ExecItem*) {
    return ControlState.focused;
}  // the focused window's number
void ListAddCommand(const ExecItem*) {
    Text t;
    RunNextText(&t);
    ListAddItem(t);
}  // a line appended to a list or combo box
void ListClearCommand(const ExecItem*) {
    ListClearItems();
}  // a list or combo box emptied
void IconSet(const ExecItem*) {
    StoredValue<Icon> icon;
    RunNextStore(icon.Place());
    SetWindowIconOf(icon.value);
}  // the icon of a window, icon button or icon control
void IconValue(const ExecItem*, void* result) {
    StoreReference<Icon>(result, WindowIconOf());
}  // the stored icon

// Windows and controls, one line each: element, context, handler, and the data word.
constexpr ElementBinding kControlBindings[] = {
    Bind(595, Context::Num, NewWindowValue, kKindWindow),          // window_new
    Bind(629, Context::Num, NewWindowValue, kKindDialog),          // dialog_new
    Bind(603, Context::Num, NewControlValue, kKindButton),         // button_new
    Bind(613, Context::Num, NewControlValue, kKindDefaultButton),  // default_button_new
    Bind(614, Context::Num, NewControlValue, kKindIconButton),     // icon_button_new
    Bind(605, Context::Num, NewControlValue, kKindCheckBox),       // check_box_new
    Bind(627, Context::Num, NewControlValue, kKindCheckBox3),      // check_box3_new
    Bind(607, Context::Num, NewControlValue, kKindRadio),          // radio_new
    Bind(622, Context::Num, NewControlValue, kKindRadioGroup),     // radio_group_new
    Bind(606, Context::Num, NewControlValue, kKindEdit),           // edit_new
    Bind(609, Context::Num, NewControlValue, kKindMemo),           // memo_new
    Bind(615, Context::Num, NewControlValue, kKindGroupBox),       // group_box_new
    Bind(616, Context::Num, NewControlValue, kKindListBox),        // list_box_new
    Bind(626, Context::Num, NewControlValue, kKindComboBox),       // combo_box_new
    Bind(618, Context::Num, NewControlValue, kKindComboList),      // combo_list_new
    Bind(619, Context::Num, NewControlValue, kKindComboEdit),      // combo_edit_new
    Bind(617, Context::Num, NewControlValue, kKindLabel),          // label_new
    Bind(631, Context::Num, NewControlValue, kKindIcon),           // icon_new
    Bind(593, Context::Cmd, CurrentSet),                           // window_current: choose
    Bind(593, Context::Num, CurrentValue),                         // window_current: its number
    Bind(594, Context::Cmd, CloseCommand),                         // window_close
    Bind(596, Context::Cmd, GeometrySet, kAxisX),                  // window_x: set
    Bind(597, Context::Cmd, GeometrySet, kAxisY),                  // window_y: set
    Bind(598, Context::Cmd, GeometrySet, kAxisWidth),              // window_width: set
    Bind(599, Context::Cmd, GeometrySet, kAxisHeight),             // window_height: set
    Bind(596, Context::Num, GeometryValue, kAxisX),                // window_x
    Bind(597, Context::Num, GeometryValue, kAxisY),                // window_y
    Bind(598, Context::Num, GeometryValue, kAxisWidth),            // window_width
    Bind(599, Context::Num, GeometryValue, kAxisHeight),           // window_height
    Bind(600, Context::Cmd, TextSet),                              // control_text: set
    Bind(600, Context::Txt, TextValue),                            // control_text
    BindWithout(601, Context::Cmd, FlagSet, FlagToggle, kFlagVisible),   // window_visible
    BindWithout(602, Context::Cmd, FlagSet, FlagToggle, kFlagDisabled),  // window_disabled
    BindWithout(611, Context::Cmd, FlagSet, FlagToggle, kFlagChecked),   // window_checked
    BindWithout(628, Context::Cmd, FlagSet, FlagToggle,
                kFlagIndeterminate),                                       // window_indeterminate
    BindWithout(620, Context::Cmd, FlagSet, FlagToggle, kFlagBold),        // window_bold
    BindWithout(621, Context::Cmd, FlagSet, FlagToggle, kFlagFixedPitch),  // window_fixed
    Bind(601, Context::Bool, FlagValue, kFlagVisible),                     // window_visible
    Bind(602, Context::Bool, FlagValue, kFlagDisabled),                    // window_disabled
    Bind(611, Context::Bool, FlagValue, kFlagChecked),                     // window_checked
    Bind(628, Context::Bool, FlagValue, kFlagIndeterminate),               // window_indeterminate
    Bind(620, Context::Bool, FlagValue, kFlagBold),                        // window_bold
    Bind(621, Context::Bool, FlagValue, kFlagFixedPitch),                  // window_fixed
    Bind(604, Context::Bool, ClickedValue),                                // window_clicked
    Bind(612, Context::Cmd, FocusSet),                                     // window_focus: move it
    Bind(612, Context::Num, FocusValue),        // window_focus: the number
    Bind(624, Context::Cmd, ListAddCommand),    // list_add
    Bind(625, Context::Cmd, ListClearCommand),  // list_clear
    Bind(630, Context::Cmd, IconSet),           // window_icon: set
    Bind(630, Context::Icon, IconValue),        // window_icon
};

}  // namespace

void RegisterWindowControlBindings() {
    RegisterBindings(kControlBindings);
    InstallControlHooks();
}
