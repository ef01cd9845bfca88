#include "audio/cd_player.h"

#include <algorithm>

#include "engine/bindings.h"
#include "engine/number.h"
#include "platform/cd_drive.h"

namespace {

constexpr int32_t kDefaultDiscStart_ms = 2000;
constexpr int32_t kDefaultLength_ms = 3600000;
constexpr int32_t kMaxTime_ms = 86400000;
constexpr int32_t kRefreshTicks = 18;
constexpr int32_t kOpenRetryTicks = 54;
constexpr int32_t kCloseAfterTicks = -30;  // refresh countdown value: 48 ticks unasked
constexpr int32_t kTickMs = 55;            // how far a playing disc moves in one tick

constexpr CdPlayerState kInitial = {
    0, -1, 0, 0, kDefaultDiscStart_ms, kDefaultLength_ms, 1, 1, kDefaultLength_ms, 0, 0, 0, 0};

// Step 2 of a refresh: a picture not from the drive goes back to the defaults.
void ResetPicture() {
    CdPlayerState& cd = CdPlayer;
    if (cd.disc_valid == 0) {
        cd.disc_start_ms = kDefaultDiscStart_ms;
        cd.disc_length_ms = kDefaultLength_ms;
        cd.track_count = 1;
        cd.current_track = 1;
        cd.track_length_ms = kDefaultLength_ms;
    }
    cd.disc_position_ms = 0;
    cd.track_position_ms = 0;
    cd.playing = 0;
    cd.paused = 0;
}

bool OpenDevice() {
    CdPlayerState& cd = CdPlayer;
    if (cd.device_open != 0) return true;
    if (cd.open_retry_countdown > 0) return false;
    if (!CurrentCdDrive->open()) {
        cd.open_retry_countdown = kOpenRetryTicks;
        return false;
    }
    cd.device_open = 1;
    return true;
}

// A track number brought into 1 … count by whole turns round the disc.
int32_t WrapTrack(int32_t track) {
    int64_t count = CdPlayer.track_count;
    if (count <= 0) return track;
    return int32_t(((int64_t(track) - 1) % count + count) % count + 1);
}

}  // namespace

CdPlayerState CdPlayer = kInitial;

void ResetCdPlayer() {
    if (CdPlayer.device_open != 0) CurrentCdDrive->close();
    CdPlayer = kInitial;
}

bool CdRefresh() {
    CdPlayerState& cd = CdPlayer;
    const CdDrive* drive = CurrentCdDrive;
    if (cd.refresh_countdown > 0) return true;
    ResetPicture();
    if (!OpenDevice()) return false;

    cd.refresh_countdown = kRefreshTicks;
    int32_t value;
    if (drive->position_ms(&value)) cd.disc_position_ms = std::max(value - cd.disc_start_ms, 0);

    CdMode mode;
    if (drive->mode(&mode)) {
        switch (mode) {
            case CdMode::kNotReady:
            case CdMode::kOpen:
                cd.disc_valid = 0;
                ResetPicture();
                return false;
            case CdMode::kPlaying:
                cd.playing = 1;
                break;
            case CdMode::kPaused:
                cd.paused = 1;
                break;
            case CdMode::kStopped:
                // A disc stopped away from its start counts as paused.
                if (cd.disc_position_ms > 800) cd.paused = 1;
                break;
        }
    }

    if (cd.disc_valid == 0) {
        cd.disc_valid = 1;
        if (drive->media_start_ms(&value) && value > 0) {
            int32_t start = std::min(value, kMaxTime_ms);
            cd.disc_position_ms = std::max(cd.disc_position_ms - (start - cd.disc_start_ms), 0);
            cd.disc_start_ms = start;
        }
        if (drive->media_length_ms(&value) && value > 0) {
            cd.disc_length_ms = std::min(value, kMaxTime_ms);
        }
        if (drive->track_count(&value) && value > 0) cd.track_count = std::min(value, 999);
        cd.current_track = 0;  // so that the track's length is read below
    }

    uint32_t tmsf = 0;
    if (drive->position_tmsf(&tmsf)) {
        int32_t minutes = int32_t(tmsf >> 8 & 0xFF);
        int32_t seconds = int32_t(tmsf >> 16 & 0xFF);
        int32_t frames = int32_t(tmsf >> 24 & 0xFF);
        cd.track_position_ms =
            std::max((frames * 1000 + 37) / 75 + seconds * 1000 + minutes * 60000, 0);
    }
    int32_t track = int32_t(tmsf & 0xFF);
    if (track == 0 || track > cd.track_count) track = 1;
    // Just past a track's end the drive may already name the next track while the time is
    // still the old track's.
    if (track == cd.current_track + 1 && track > 1 && cd.track_position_ms > 5000 &&
        cd.track_position_ms > cd.track_length_ms - 10000) {
        track = track - 1;
    }
    if (track != cd.current_track) {
        cd.current_track = track;
        if (drive->track_length_ms(track, &value) && value > 0) cd.track_length_ms = value;
    }

    cd.track_length_ms = std::min(cd.track_length_ms, cd.disc_length_ms);
    cd.track_position_ms = std::min(cd.track_position_ms, cd.track_length_ms);
    cd.disc_position_ms = std::min(cd.disc_position_ms, cd.disc_length_ms);
    return true;
}

void CdTick() {
    CdPlayerState& cd = CdPlayer;
    // Both countdowns stop where counting further changes nothing.
    if (cd.open_retry_countdown > -1) --cd.open_retry_countdown;
    if (cd.refresh_countdown > kCloseAfterTicks) {
        --cd.refresh_countdown;
        if (cd.refresh_countdown == kCloseAfterTicks) {
            if (cd.device_open != 0) CurrentCdDrive->close();
            cd.device_open = 0;
            cd.disc_valid = 0;
        }
    }
    if (cd.device_open != 0 && cd.playing != 0 && cd.refresh_countdown > 1) {
        cd.disc_position_ms = std::min(cd.disc_position_ms + kTickMs, cd.disc_length_ms);
        cd.track_position_ms = std::min(cd.track_position_ms + kTickMs, cd.track_length_ms);
    }
}

void CdPlay(int32_t track) {
    if (!CdRefresh()) return;
    CurrentCdDrive->play_from_tmsf(uint32_t(WrapTrack(track)));
    CdPlayer.refresh_countdown = 0;
}

void CdSetTrack(int32_t track) {
    if (!CdRefresh()) return;
    uint32_t target = uint32_t(WrapTrack(track));
    if (CdPlayer.playing != 0) {
        CurrentCdDrive->play_from_tmsf(target);
    } else {
        CurrentCdDrive->seek_tmsf(target);
    }
    CdPlayer.refresh_countdown = 0;
}

void CdStop() {
    if (!CdRefresh()) return;
    if (CdPlayer.playing != 0 || CdPlayer.paused != 0) {
        CurrentCdDrive->stop();
        CurrentCdDrive->seek_ms(CdPlayer.disc_start_ms);
    }
    CdPlayer.refresh_countdown = 0;
}

void CdTogglePause() {
    if (!CdRefresh()) return;
    if (CdPlayer.playing != 0) {
        CurrentCdDrive->pause();
    } else if (CdPlayer.paused != 0) {
        CurrentCdDrive->resume();
    }
    CdPlayer.refresh_countdown = 0;
}

void CdSetPosition(int32_t ms) {
    if (!CdRefresh()) return;
    int64_t position = ms;
    int64_t length = CdPlayer.disc_length_ms;
    if (length > 0) position = (position % length + length) % length;
    int32_t target = int32_t(position + CdPlayer.disc_start_ms);
    if (CdPlayer.playing != 0) {
        CurrentCdDrive->play_from_ms(target);
    } else {
        CurrentCdDrive->seek_ms(target);
    }
    CdPlayer.refresh_countdown = 0;
}

void CdSetTrackPosition(int32_t ms) {
    if (!CdRefresh()) return;
    ms = std::clamp(ms, 0, std::max(CdPlayer.track_length_ms - 1, 0));
    uint32_t minutes = uint32_t(ms / 60000);
    uint32_t seconds = uint32_t(ms / 1000 % 60);
    // Frames run 0 … 74: from 994 ms within a second the rounding would give 75, a frame of
    // the next second, so it stays at the last frame.
    uint32_t frames = std::min(uint32_t((ms % 1000 * 3 + 20) / 40), 74u);
    uint32_t target =
        uint32_t(CdPlayer.current_track) + minutes * 256 + seconds * 65536 + frames * 16777216;
    if (CdPlayer.playing != 0) {
        CurrentCdDrive->play_from_tmsf(target);
    } else {
        CurrentCdDrive->seek_tmsf(target);
    }
    CdPlayer.refresh_countdown = 0;
}

void CdDoor(bool open) {
    if (OpenDevice()) CurrentCdDrive->set_door(open);
    CdPlayer.refresh_countdown = 0;
}

namespace {

long double Seconds(int32_t ms) {
    return static_cast<long double>(ms) * static_cast<long double>(0.001);
}

void CdPlayCmd(const ExecItem*) {
    CdPlay(FetchInt());
}  // plays from a track
void CdStopCmd(const ExecItem*) {
    CdStop();
}  // stops the CD
void CdPausedSet(const ExecItem*) {  // pauses or resumes as the operand says
    uint8_t wanted = RunNextBool() != 0 ? 1 : 0;
    CdRefresh();
    if (wanted != CdPlayer.paused) CdTogglePause();
}
void CdPausedToggle(const ExecItem*) {
    CdTogglePause();
}  // pauses or resumes
uint8_t CdPausedRead(const ExecItem*) {
    CdRefresh();
    return CdPlayer.paused;
}  // the CD is paused
uint8_t CdPlayingRead(const ExecItem*) {
    CdRefresh();
    return CdPlayer.playing;
}  // the CD is playing
void CdPositionSet(const ExecItem*) {
    CdSetPosition(FetchMilliseconds());
}  // goes to a disc position
long double CdPositionRead(const ExecItem*) {
    CdRefresh();
    return Seconds(CdPlayer.disc_position_ms);
}  // the disc position, seconds
void CdTrackSet(const ExecItem*) {
    CdSetTrack(FetchInt());
}  // goes to a track
long double CdTrackRead(const ExecItem*) {
    CdRefresh();
    return CdPlayer.current_track;
}  // the current track
void CdTrackPositionSet(const ExecItem*) {
    CdSetTrackPosition(FetchMilliseconds());
}  // goes to a time within the track
long double CdTrackPositionRead(const ExecItem*) {
    CdRefresh();
    return Seconds(CdPlayer.track_position_ms);
}  // the time within the track, seconds
long double CdLengthRead(const ExecItem*) {
    CdRefresh();
    return Seconds(CdPlayer.disc_length_ms);
}  // the disc length, seconds
long double CdTracksRead(const ExecItem*) {
    CdRefresh();
    return CdPlayer.track_count;
}  // the number of tracks
long double CdTrackLengthRead(const ExecItem*) {
    CdRefresh();
    return Seconds(CdPlayer.track_length_ms);
}  // the current track's length, seconds
void CdDoorSet(const ExecItem*) {
    CdDoor(RunNextBool() != 0);
}  // opens (true) or closes the door
void CdDoorToggle(const ExecItem*) {
    CdDoor(CdPlayer.disc_valid != 0);
}  // opens the door of a valid disc, else closes it
uint8_t CdNoneRead(const ExecItem*) {
    CdRefresh();
    return CdPlayer.disc_valid == 0 ? 1 : 0;
}  // no valid disc

// The CD player's commands and queries, one line each: element, context, handler.
constexpr ElementBinding kCdBindings[] = {
    Bind(427, Context::Cmd, CdPlayCmd),            // cd_play: plays from a track
    Bind(428, Context::Cmd, CdStopCmd),            // cd_stop: stops the CD
    BindWithout(429, Context::Cmd, CdPausedSet,    // cd_paused: pauses or resumes
                CdPausedToggle),                   //   (toggles without an operand)
    Bind(429, Context::Bool, CdPausedRead),        // cd_paused: the CD is paused
    Bind(430, Context::Bool, CdPlayingRead),       // cd_playing: the CD is playing
    Bind(433, Context::Cmd, CdPositionSet),        // cd_position: goes to a disc position
    Bind(433, Context::Num, CdPositionRead),       // cd_position: disc position, seconds
    Bind(434, Context::Cmd, CdTrackSet),           // cd_track: goes to a track
    Bind(434, Context::Num, CdTrackRead),          // cd_track: the current track
    Bind(436, Context::Cmd, CdTrackPositionSet),   // cd_track_position: time within the track
    Bind(436, Context::Num, CdTrackPositionRead),  // cd_track_position: seconds into the track
    Bind(431, Context::Num, CdLengthRead),         // cd_length: disc length, seconds
    Bind(432, Context::Num, CdTracksRead),         // cd_tracks: number of tracks
    Bind(435, Context::Num, CdTrackLengthRead),    // cd_track_length: current track, seconds
    BindWithout(529, Context::Cmd, CdDoorSet,      // cd_none: opens or closes the door
                CdDoorToggle),                     //   (by the disc's state without operand)
    Bind(529, Context::Bool, CdNoneRead),          // cd_none: no valid disc
};

}  // namespace

void RegisterCdBindings() {
    RegisterBindings(kCdBindings);
}
