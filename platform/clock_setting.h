// Setting the clock: the one way the run-time can change the time of day. A desktop run on
// the machine's clock may set it (when the user allowed it and has the right); a run with a
// clock of its own (the virtual clock, or one started at --clock) moves only that clock, so a
// test never changes the machine's time. Tests serve the entry with a fake.
#pragma once

#include <cstdint>

struct ClockSetting {
    // Sets the local time, in FILETIME units of local time (100 ns since 1601); false when
    // the system refuses.
    bool (*set_local_time)(int64_t local_file_time);
};

// The machine's clock (clock_settime on the realtime clock; it needs the right to set it).
extern const ClockSetting SystemClockSetting;
// The clock of a run with a clock of its own: moves RunClockShift_units.
extern const ClockSetting RunClockSetting;

// What the run's clock is ahead of the platform's local time, in FILETIME units, since the
// program set it; the local time the run-time reads (LocalFileTimeNow) includes it. The
// platforms reset it when they start.
extern int64_t RunClockShift_units;

// True when the run's clock is not the machine's: on a virtual-clock platform, or when the
// clock started at --clock. Files the program writes are then stamped with the run's time.
bool RunKeepsOwnClock();

// The entry in use: the one installed (a fake in tests), else the run's own clock when it
// keeps one, the machine's otherwise.
const ClockSetting* CurrentClockSetting();
// Installs an entry; null returns to the platform's own.
void SetClockSetting(const ClockSetting* setting);
