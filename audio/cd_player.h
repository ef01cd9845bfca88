// The CD player: audio CDs in the default drive (platform/cd_drive.h). It keeps a picture of
// the disc (tracks, lengths, positions) that it asks the drive for at most every 18 ticks and
// extrapolates in between; a drive left unasked for 48 ticks is closed again. Without a drive
// or a disc the picture holds the defaults: one track of an hour.
#pragma once

#include <cstdint>

struct CdPlayerState {
    uint8_t device_open;
    int32_t open_retry_countdown;  // ticks; while positive no open is tried
    int32_t refresh_countdown;     // ticks; the picture is used as it is while positive
    uint8_t disc_valid;            // the values below come from the drive
    int32_t disc_start_ms;         // where the first audio lies
    int32_t disc_length_ms;
    int32_t track_count;
    int32_t current_track;
    int32_t track_length_ms;
    int32_t disc_position_ms;   // from the disc start
    int32_t track_position_ms;  // from the start of the current track
    uint8_t playing;
    uint8_t paused;
};
extern CdPlayerState CdPlayer;

// Brings the picture up to date (before every command and query); false without a drive or
// without a disc, the picture then holding the defaults.
bool CdRefresh();
void CdPlay(int32_t track);      // plays from a track; tracks count round the disc
void CdSetTrack(int32_t track);  // goes to a track, playing on if it played
void CdStop();                   // stops and goes back to the disc start
void CdTogglePause();
void CdSetPosition(int32_t ms);       // on the disc; wraps round its length
void CdSetTrackPosition(int32_t ms);  // within the current track
void CdDoor(bool open);
// The CD watch step of every tick.
void CdTick();

// The initial state, the drive closed (tests; a run starts so).
void ResetCdPlayer();

void RegisterCdBindings();
