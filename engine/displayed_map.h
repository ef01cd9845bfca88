// Global map slot 0 is the map the main window shows. Assigning it rebuilds the frame, which
// lives above the engine: the frame installs here what a new displayed map takes.
#pragma once

// Runs after the assignment to map slot 0 has stored its (unique) value: rebuilds the frame
// for it, reports a changed frame size to the main window, marks the whole frame changed and
// lays the display out again. Null until the frame installs it: then nothing is shown.
extern void (*DisplayedMapReplaced)();
