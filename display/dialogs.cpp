/*
 * Shows a message box or an input dialog through the platform and hands the user's answer back to
 * the running program. The handlers take their operands from the program in order and pass them to
 * the two Show functions. Those present the pending frame first, convert the texts to UTF-8, call
 * the platform's dialog and record the answer through the input script before they return it.
 */
#include "display/dialogs.h"

#include "display/input_script.h"
#include "display/main_window.h"
#include "engine/bindings.h"
#include "engine/number.h"
#include "platform/platform.h"
#include "values/text/codepage.h"

namespace {

// Buttons in each set.
constexpr int32_t kButtonCounts[6] = {1, 2, 3, 3, 2, 2};

Text CutAtReturn(const Text& t) {
    int32_t at = t.FindChar('\r');
    return at < 0 ? t : t.Left(at);
}

}  // namespace

int32_t ShowMessageBox(const Text& caption, const Text& message, int32_t icon, int32_t buttons,
                       int32_t default_button) {
    if (icon < 0 || icon > 4) icon = 0;
    // This limit must come before the default button's, because the set indexes kButtonCounts
    // there: set 9 becomes 0, which has one button, so a default of 3 ends as 1.
    if (buttons < 0 || buttons > 5) buttons = 0;
    if (default_button <= 0) default_button = 1;
    if (default_button > kButtonCounts[buttons]) default_button = kButtonCounts[buttons];
    Present();
    Text caption_utf8 = ToUtf8(CutAtReturn(caption));
    Text message_utf8 = ToUtf8(message);
    MessageBoxRequest request = {caption_utf8.Bytes(), message_utf8.Bytes(), icon, buttons,
                                 default_button};
    int32_t result = CurrentPlatform->dialogs->message_box(request);
    RecordAnswerNumber(result);
    return result;
}

Text ShowInputBox(const Text& caption, const Text& line1, const Text& line2, const Text& line3,
                  const Text& initial) {
    Present();
    Text texts[5] = {ToUtf8(caption), ToUtf8(line1), ToUtf8(line2), ToUtf8(line3), ToUtf8(initial)};
    InputBoxRequest request = {
        texts[0].Bytes(), {texts[1].Bytes(), texts[2].Bytes(), texts[3].Bytes()}, texts[4].Bytes()};
    int32_t length = 0;
    const char* typed = CurrentPlatform->dialogs->input_box(request, &length);
    // A null pointer is a cancel and is recorded as one, while an empty typed text is recorded as
    // a text; the caller gets an empty Text either way.
    if (typed == nullptr) {
        RecordAnswerCancel();
        return Text();
    }
    Text result = Text::FromUtf8({typed, size_t(length)});
    RecordAnswerText(result.Bytes(), result.Length());
    return result;
}

namespace {

long double MessageBoxValue(const ExecItem*) {  // the pressed button
    Text caption;
    Text message;
    // Each call consumes the next operand, so they stay separate statements in operand order; as
    // arguments of one call their order would be unspecified.
    RunNextText(&caption);
    RunNextText(&message);
    int32_t icon = FetchInt();
    int32_t buttons = FetchInt();
    int32_t default_button = FetchInt();
    return ShowMessageBox(caption, message, icon, buttons, default_button);
}
void MessageBoxCommand(const ExecItem* self) {  // the button is not kept
    MessageBoxValue(self);
}
void InputBoxText(const ExecItem*, Text* result) {  // the typed text; empty when cancelled
    Text caption;
    Text lines[3];
    Text initial;
    RunNextText(&caption);
    for (Text& line : lines) RunNextText(&line);
    RunNextText(&initial);
    *result = ShowInputBox(caption, lines[0], lines[1], lines[2], initial);
}

// The standard dialogs, one line each: element, context, handler.
constexpr ElementBinding kDialogBindings[] = {
    Bind(517, Context::Num, MessageBoxValue),    // message_box: the button pressed
    Bind(517, Context::Cmd, MessageBoxCommand),  // message_box as a command
    Bind(524, Context::Txt, InputBoxText),       // input_box: the typed text
};

}  // namespace

void RegisterDialogBindings() {
    RegisterBindings(kDialogBindings);
}
