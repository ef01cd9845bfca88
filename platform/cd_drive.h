// The CD drive that plays audio discs: the default drive of the machine, opened on demand.
// Times are in milliseconds on the disc's own clock, which counts the two-second lead-in
// (the first track of a disc usually starts at 2000). Positions within a track use the packed
// TMSF form: the track in the lowest byte, then minutes, seconds and frames (75 per second).
//
// Realisations: the Linux one (CD-ROM ioctls, platform/cd_linux.cpp), which is the default;
// tests install a drive of their own.
#pragma once

#include <cstdint>

enum class CdMode : int32_t {
    kNotReady,  // no disc, or the drive is still reading it
    kOpen,      // the door (tray) is open
    kPlaying,
    kPaused,
    kStopped,
};

constexpr uint32_t PackTmsf(uint32_t track, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    return track | minutes << 8 | seconds << 16 | frames << 24;
}

// Every call but open and close answers false when the drive cannot do it now.
struct CdDrive {
    const char* name;
    bool (*open)();  // false without a drive
    void (*close)();
    bool (*mode)(CdMode* mode);
    bool (*position_ms)(int32_t* ms);
    bool (*position_tmsf)(uint32_t* tmsf);  // the current track and the time within it
    bool (*media_start_ms)(int32_t* ms);    // where the first track starts
    bool (*media_length_ms)(int32_t* ms);   // from the first track's start to the disc's end
    bool (*track_count)(int32_t* count);
    bool (*track_length_ms)(int32_t track, int32_t* ms);
    bool (*play_from_ms)(int32_t ms);  // to the end of the disc
    bool (*play_from_tmsf)(uint32_t tmsf);
    bool (*seek_ms)(int32_t ms);  // stops there
    bool (*seek_tmsf)(uint32_t tmsf);
    bool (*pause)();
    bool (*resume)();  // plays on from where the drive stands, paused or stopped
    bool (*stop)();
    bool (*set_door)(bool open);
};

extern const CdDrive* CurrentCdDrive;
extern const CdDrive LinuxCdDrive;
void SetCdDrive(const CdDrive* drive);  // null selects LinuxCdDrive

// The device file LinuxCdDrive opens: "/dev/cdrom", else "/dev/sr0"; a test may name another
// (null restores the default).
void SetLinuxCdDevicePath(const char* path);
