// Input scripts: the events of a run as text, one a line, "TICK VERB ARGUMENTS". --input
// feeds a script to a run without a window; --record writes one from a real session, so
// that the session replays exactly. The format:
//   # a comment; blank lines are ignored too
//   TICK down KEY | up KEY | key KEY   KEY: a key constant's name without "key_" (a, f1,
//                                      num_enter, right_shift …) or #N for a code 1 … 255
//   TICK text "TEXT"                   typed characters (UTF-8; \" \\ \r \n \t \xHH)
//   TICK move X Y                      the pointer at frame pixel (X, Y) from the top left
//   TICK press B | release B | click B | dclick B     B: left or right
//   TICK joy N x|y|z P                 joystick N (0 … 3) reads P (-32768 … 32767)
//   TICK joy N button K down|up        its button K (1 … 4)
//   TICK lock num|caps|scroll|insert on|off
//   TICK focus | close
//   TICK click W                       a click on window or control W (the number the
//                                      program got): a button pressed, a check box or
//                                      radio button toggled as a click does, the focus moved
//   TICK type W "TEXT"                 the user replaces the text of text field W or of
//                                      combo box W's edit field
//   TICK select W "TEXT"               the user selects the first item equal to TEXT in
//                                      list or combo box W
//   TICK close W                       the close box of window W (close 0: of the main window)
//   TICK answer N | answer "TEXT" | answer cancel     the next dialog's button or text
//   0 seed N | 0 clock TIME            as --seed and --clock (a recording's first lines)
// Ticks count from 0 at the start of the run and never decrease.
#pragma once

#include <cstdint>

#include "platform/headless.h"

struct InputScript {
    const ScriptLine* lines;  // from the memory manager; text answers point into it too
    int32_t count;
    bool seed_given;
    uint32_t seed;
    bool clock_given;
    int64_t clock_start;  // 100-ns units since 1601-01-01, local time
};

// Parses a script held in memory; `name` names it in errors. False with
// "NAME:LINE: what is wrong" in `error`.
bool ParseInputScript(const char* text, int32_t n, const char* name, InputScript* script,
                      char* error, int32_t error_size);
// Reads and parses the file at `path`.
bool ReadInputScript(const char* path, InputScript* script, char* error, int32_t error_size);

// The key code of a key's name in scripts ("a", "num_enter", "#65"); 0 when unknown.
int32_t KeyCodeOfName(const char* name, int32_t n);
// The name of a key code for scripts: the key constant's name without "key_", or "#N".
void KeyNameOfCode(int32_t code, char* out, int32_t out_size);

// ---- recording ----

// Creates the file that the run's input is written to; false with the system's reason in
// `error` when it cannot be created.
bool OpenRecording(const char* path, char* error, int32_t error_size);
// Writes its first lines, the random seed and the local time at the start of the run.
void BeginRecording(uint32_t seed, int64_t clock_start);
bool Recording();
// An event the pump takes (keys, characters, pointer, focus, close); others are not written.
void RecordEvent(const PlatformEvent& event);
// The characters a key typed, before they pass the input filter.
void RecordTypedText(const PlatformEvent& key_event);
// A lock state read from the system: written when it is not what a replay would have.
void RecordLockRead(int32_t virtual_key, bool on);
// The program set a lock state: a replay sets it too.
void RecordLockSet(int32_t virtual_key, bool on);
// A joystick reading: written when it changed.
void RecordJoystick(int32_t n, bool present, const PlatformJoystick& reading);
// A dialog's outcome.
void RecordAnswerNumber(int32_t button);
void RecordAnswerText(const char* bytes, int32_t n);  // code-page bytes
void RecordAnswerCancel();
// A user's action on a program window or control: verb click, type, select or close, the
// window number and for type and select the text (UTF-8).
void RecordControlAction(const char* verb, int32_t number, const char* text);
void StopRecording();
