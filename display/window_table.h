// The window table: every window and control of the program in one growable table of
// records indexed by a window number. Entry 0 is always the main window. Free entries are
// chained through their first field; a window and its controls form a ring in creation
// order (the window itself a member).
#pragma once

#include <cstdint>

#include "values/text/text.h"

struct Icon;

// What an entry is: a top-level window, a dialog window, or one of the controls.
enum WindowKind : int32_t {
    kWindowTopLevel = 0,
    kWindowDialog = 1,
    // 2 … 17: controls, numbered by the controls' own module.
};

struct WindowRecord {
    int32_t next_free;  // while free: the next free entry, -1 at the end of the chain
    void* handle;       // the platform's window; null while it has none
    int32_t parent;     // number of the owning window; -1 for the main window
    int32_t kind;       // WindowKind
    int32_t previous;   // ring of a window and its controls
    int32_t next;
    Text text;   // caption or control text as last known
    Icon* icon;  // assigned by the program; the empty icon by default (one reference held)
    int32_t x;   // window rectangle in pixels as the platform reports it
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t client_width;   // for the main window without the status bar; in full screen the
    int32_t client_height;  // screen
    uint8_t tab_stop;
    uint8_t visible;
    uint8_t disabled;
    uint8_t activated;
    uint8_t text_current;
    uint8_t checked;
    uint8_t indeterminate;
    uint8_t bold;
    uint8_t fixed_pitch;
};

struct WindowTableState {
    WindowRecord* records;
    uint8_t* in_use;
    int32_t used;
    int32_t capacity;
    int32_t free_head;  // -1: none free
};
extern WindowTableState WindowTable;

inline constexpr int32_t kWindowTableGrowth = 40;

// Takes a free entry, growing the table by 40 when none is free; the entry is zeroed, holds
// the empty text and the empty icon, and its ring links point to itself.
int32_t NewWindowEntry();
// Releases the entry's text and icon and puts it at the head of the free chain.
void FreeWindowEntry(int32_t number);
// True when `number` names an entry in use.
bool WindowEntryInUse(int32_t number);
inline WindowRecord& WindowAt(int32_t number) {
    return WindowTable.records[number];
}
// Empties the table (at shutdown, and in tests).
void ClearWindowTable();
