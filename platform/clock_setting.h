// Setting the clock: the one way the run-time can change the time of day. A desktop run may
// set the machine's clock (when the user allowed it and has the right); a run on a virtual
// clock moves only its own clock, so a test never changes the machine's time. Tests serve
// the entry with a fake.
#pragma once

#include <cstdint>

struct ClockSetting {
    // Sets the local time, in FILETIME units of local time (100 ns since 1601); false when
    // the system refuses.
    bool (*set_local_time)(int64_t local_file_time);
};

// The machine's clock (clock_settime on the realtime clock; it needs the right to set it).
extern const ClockSetting SystemClockSetting;
// The clock of a run without the machine's time: moves HeadlessClockShift_units.
extern const ClockSetting HeadlessClockSetting;

// What the headless clock is ahead of the machine's local time, in FILETIME units; the
// local time the run-time reads includes it.
extern int64_t HeadlessClockShift_units;

// The entry in use: the one installed (a fake in tests), else the one for the platform in
// use (the headless clock on a virtual-clock platform, the machine's otherwise).
const ClockSetting* CurrentClockSetting();
// Installs an entry; null returns to the platform's own.
void SetClockSetting(const ClockSetting* setting);
