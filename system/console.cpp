#include "system/console.h"

#include <unistd.h>

#include "engine/bindings.h"
#include "engine/exec.h"
#include "engine/tree.h"
#include "platform/platform.h"
#include "system/console_title.h"
#include "system/quit_wait.h"
#include "values/text/codepage.h"

uint8_t ConsoleMode = 0;
ConsoleWindowHooks ConsoleWindow = {nullptr};

namespace {

// The longest line one read returns, as a console read of the original gives.
constexpr int32_t kMaxLineBytes = 8191;

// Read-ahead of standard input: a pipe may deliver several lines in one read, and each
// `console_in` takes only one of them.
struct InputBuffer {
    char bytes[kMaxLineBytes];
    int32_t start;
    int32_t end;
    bool at_end;
};
InputBuffer Input = {{}, 0, 0, false};

}  // namespace

void ToggleConsoleMode() {
    if (ConsoleMode == 0) {
        if (ConsoleWindow.show_main_window) ConsoleWindow.show_main_window(false);
        ConsoleMode = 1;
        UpdateConsoleTitle();
    } else {
        ConsoleMode = 0;
        if (ConsoleWindow.show_main_window) ConsoleWindow.show_main_window(true);
    }
}

void EndConsoleMode() {
    ConsoleMode = 0;
}

void ConsoleWrite(const Text& t, bool err) {
    if (ConsoleMode == 0 || t.Length() == 0) return;
    Text converted = ToTerminal(t);
    CurrentPlatform->write_stream(err ? 2 : 1, converted.Bytes(), converted.Length());
}

Text ConsoleReadLine() {
    if (ConsoleMode == 0) return Text();
    // A line ends after its 10 byte, or when kMaxLineBytes bytes came without one.
    while (true) {
        for (int32_t k = Input.start; k < Input.end; ++k) {
            if (Input.bytes[k] == '\n') {
                int32_t line_start = Input.start;
                Input.start = k + 1;
                int32_t n = k + 1 - line_start;
                while (n > 0 && (Input.bytes[line_start + n - 1] == '\n' ||
                                 Input.bytes[line_start + n - 1] == '\r')) {
                    --n;
                }
                return FromTerminal(Input.bytes + line_start, n);
            }
        }
        int32_t held = Input.end - Input.start;
        if (Input.at_end || held == kMaxLineBytes) {
            int32_t line_start = Input.start;
            Input.start = Input.end;
            int32_t n = held;
            while (n > 0 && Input.bytes[line_start + n - 1] == '\r') --n;
            return FromTerminal(Input.bytes + line_start, n);
        }
        // Keep the unread part at the front, then read behind it.
        for (int32_t k = 0; k < held; ++k) Input.bytes[k] = Input.bytes[Input.start + k];
        Input.start = 0;
        Input.end = held;
        // A quit (a signal, the main window closed) ends the wait for a line, so the run
        // unwinds and nothing written before is lost.
        if (!WaitReadableOrQuit(STDIN_FILENO)) return Text();
        int32_t got = CurrentPlatform->read_input(Input.bytes + held, kMaxLineBytes - held);
        if (got < 0) return Text();  // interrupted by a quit signal
        if (got == 0) {
            Input.at_end = true;
        } else {
            Input.end += got;
        }
    }
}

void ResetConsoleInput() {
    Input.start = Input.end = 0, Input.at_end = false;
}

namespace {

void Console(const ExecItem*) {
    ToggleConsoleMode();
}  // console mode on / off
void ConsoleOut(const ExecItem*) {  // text to standard output
    Text t;
    RunNextText(&t);
    ConsoleWrite(t, false);
}
void ConsoleErr(const ExecItem*) {  // text to standard error
    Text t;
    RunNextText(&t);
    ConsoleWrite(t, true);
}
uint8_t ConsoleActive(const ExecItem*) {
    return ConsoleMode;
}  // console mode is on
void ConsoleIn(const ExecItem*, Text* result) {
    *result = ConsoleReadLine();
}  // one line

// Console mode and its streams, one line each: element, context, handler.
constexpr ElementBinding kConsoleBindings[] = {
    Bind(576, Context::Cmd, Console),         // console: console mode on / off
    Bind(576, Context::Bool, ConsoleActive),  // console: console mode is on
    Bind(577, Context::Cmd, ConsoleOut),      // console_out: text to standard output
    Bind(579, Context::Cmd, ConsoleErr),      // console_err: text to standard error
    Bind(578, Context::Txt, ConsoleIn),       // console_in: one line of standard input
};

}  // namespace

void RegisterConsoleBindings() {
    RegisterBindings(kConsoleBindings);
}
