// The main window's elements: caption, status bar text and full screen.
#include "display/main_window.h"
#include "engine/bindings.h"
#include "system/console.h"

namespace {

void CaptionSet(const ExecItem*) {  // stores the caption; Present applies it
    Text t;
    RunNextText(&t);
    SetCaption(t);
    // The console title follows at once; without a console Present waits for the tick.
    if (ConsoleMode != 0) Present();
}
void CaptionText(const ExecItem*, Text* result) {
    *result = MainWindow.caption;
}  // the stored caption
void StatusSet(const ExecItem*) {  // stores the status text; Present applies it
    Text t;
    RunNextText(&t);
    SetStatusText(t);
}
void StatusText(const ExecItem*, Text* result) {
    *result = MainWindow.status_text;
}  // the stored status text
void FullScreenSet(const ExecItem*) {
    SetFullScreen(RunNextBool() != 0);
}  // full screen on or off
void FullScreenToggle(const ExecItem*) {
    SetFullScreen(MainWindow.full_screen == 0);
}  // without an operand: the other state
uint8_t FullScreenState(const ExecItem*) {
    return MainWindow.full_screen;
}  // full screen is on

// The main window, one line each: element, context, handler.
constexpr ElementBinding kWindowBindings[] = {
    Bind(295, Context::Cmd, CaptionSet),                              // caption: set it
    Bind(295, Context::Txt, CaptionText),                             // caption: the stored one
    Bind(294, Context::Cmd, StatusSet),                               // status_text: set it
    Bind(294, Context::Txt, StatusText),                              // status_text: the stored one
    BindWithout(638, Context::Cmd, FullScreenSet, FullScreenToggle),  // full_screen: set/toggle
    Bind(638, Context::Bool, FullScreenState),                        // full_screen: the flag
};

}  // namespace

void RegisterWindowBindings() {
    RegisterBindings(kWindowBindings);
}
