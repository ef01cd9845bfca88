// The times the system stamps a file with as the program writes, creates or copies it. On a
// run whose clock is its own (the virtual clock, or one started at --clock) the machine's
// clock would disagree with time_now, so those times are stamped again with the run's
// clock; on a run on the machine's clock the system's own stamps are the run's time.
#pragma once

#include <time.h>

#include <cstdint>

// Stamps the open file `fd` with the run's time now: its last access time, its last write
// time or both. Nothing on a run on the machine's clock; a refusal changes nothing.
void StampWithRunClock(int fd, bool accessed, bool modified);

// A UTC FILETIME (100-ns units since 1601) as the system's time.
timespec TimespecOfFileTime(int64_t utc_file_time);
