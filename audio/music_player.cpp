#include "audio/music_player.h"

#include <algorithm>

#include "audio/cd_player.h"
#include "audio/midi_file.h"
#include "audio/mixer.h"
#include "audio/music_file.h"
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/number.h"
#include "platform/midi_synth.h"

namespace {

constexpr int32_t kNoLength_ms = 86400000;
constexpr int32_t kRetryTicks = 90;
constexpr int32_t kWatchdogTicks = 72;
constexpr int32_t kEndWindow_ms = 20;  // standing this close to the end counts as at the end

constexpr MusicPlayerState kInitial = {0, 0, 0, 0, kNoLength_ms, 0, -1, kWatchdogTicks, 0};

MidiTimeline Timeline = {};
int32_t LastDeviceId = 0;
// Set when play starts; the end of that play notifies once (a pause cancels it).
bool NotifyPending = false;
// The mixer renders music ahead of the device by the buffers it has queued, so what a
// program reads (position, the end of a music played once) is the music as heard: the
// rendered position less the music still queued. Frames rendered since play started, and
// those rendered when the synthesizer passed the end of the music (-1 before).
int64_t RenderedFrames = 0;
int64_t EndFrames = -1;
int32_t PlayFromMs = 0;  // where play started
// The play started again from 0 at the end of a loop: how far the previous pass was
// rendered, where the position lies until it has been heard; 0 otherwise.
int32_t LoopPassMs = 0;

int32_t MsOfFrames(int64_t frames) {
    return int32_t(std::min<int64_t>(frames * 1000 / kSynthSampleRate, INT32_MAX));
}

// The position the rendering has reached; past the end the synthesizer's position stands
// still while frames go on.
int32_t RenderedMs() {
    if (EndFrames >= 0) return MusicPlayer.length_ms + MsOfFrames(RenderedFrames - EndFrames);
    return TickToMs(Timeline, CurrentMidiSynth->current_tick());
}

// The position the listener has reached.
int32_t HeardMs() {
    if (!NotifyPending) return TickToMs(Timeline, CurrentMidiSynth->current_tick());
    int32_t heard_ms = RenderedMs() - MsOfFrames(QueuedMusicFrames());
    if (heard_ms < 0) heard_ms += LoopPassMs;
    return std::max(heard_ms, 0);
}

// Opens music with the synthesizer: its timeline, then the file. False leaves nothing open.
bool OpenMusic(const MusicData* music) {
    const uint8_t* smf;
    int32_t smf_bytes;
    if (!StandardMidiOf(music->data, music->size_bytes, &smf, &smf_bytes)) return false;
    if (!ReadMidiTimeline(smf, smf_bytes, &Timeline)) return false;
    if (!CurrentMidiSynth->open(smf, smf_bytes)) {
        FreeMidiTimeline(&Timeline);
        return false;
    }
    return true;
}

void CloseMusic(bool drop_queued);

void HandleMusicEnd() {
    MusicPlayerState& m = MusicPlayer;
    m.watchdog = kWatchdogTicks;
    m.retry_countdown = -1;
    if (m.open == 0) return;
    if (m.loop == 0) {
        CloseMusic(false);  // its last notes ring on
        return;
    }
    // The synthesizer stands at the end as if paused there; what it rendered before plays
    // out.
    int32_t pass_ms = RenderedMs();
    NotifyPending = false;
    CurrentMidiSynth->pause();
    m.paused = 1;
    SetMusicPosition(0);
    ToggleMusicPause();  // plays again from the start
    LoopPassMs = pass_ms;
}

bool MusicActive() {
    return MusicPlayer.open != 0 && MusicPlayer.paused == 0;
}

// Adds the synthesizer's frames to the mixer's buffer, noting where the music ended.
void RenderMusic(int16_t* stereo_frames, int32_t frame_count) {
    if (!MusicActive()) return;
    constexpr int32_t kChunkFrames = 1024;
    static int16_t chunk[kChunkFrames * 2];
    while (frame_count > 0) {
        int32_t n = std::min(frame_count, kChunkFrames);
        CurrentMidiSynth->render(chunk, n);
        for (int32_t k = 0; k < n * 2; ++k) {
            int32_t sum = int32_t(stereo_frames[k]) + chunk[k];
            stereo_frames[k] = int16_t(std::clamp(sum, -32768, 32767));
        }
        stereo_frames += n * 2;
        frame_count -= n;
        RenderedFrames += n;
        if (NotifyPending && EndFrames < 0 && CurrentMidiSynth->finished()) {
            // The end lies in this chunk: where the length says, if it does.
            int64_t end = int64_t(MusicPlayer.length_ms - PlayFromMs) * kSynthSampleRate / 1000;
            EndFrames = std::clamp(end, RenderedFrames - n, RenderedFrames);
            // A loop starts again right behind its end.
            if (MusicPlayer.loop != 0) {
                NotifyPending = false;
                OnMusicNotify(MusicPlayer.device_id);
            }
        }
    }
}

// The end of the play notifies once the device has played the music up to it.
void NotifyHeardEnd() {
    if (!NotifyPending || EndFrames < 0) return;
    if (RenderedFrames - QueuedMusicFrames() < EndFrames) return;
    NotifyPending = false;
    OnMusicNotify(MusicPlayer.device_id);
}

}  // namespace

MusicPlayerState MusicPlayer = kInitial;

void ResetMusicPlayer() {
    StopMusic();
    MusicPlayer = kInitial;
    NotifyPending = false;
}

void PlayMusic(const MusicData* music, bool loop) {
    MusicPlayerState& m = MusicPlayer;
    if (m.retry_countdown >= 0) return;
    StopMusic();
    // The mixer renders music from the first music on.
    MusicSource = {MusicActive, RenderMusic};
    // The synthesizer plays from memory: no temporary file is written for it.
    if (!OpenMusic(music)) {
        m.retry_countdown = kRetryTicks;
        return;
    }
    m.device_id = LastDeviceId = LastDeviceId == INT32_MAX ? 1 : LastDeviceId + 1;
    m.length_ms = std::clamp(TickToMs(Timeline, Timeline.total_ticks), 1, kNoLength_ms);
    m.open = 1;
    uint8_t was_paused = m.paused;
    m.paused = 1;
    m.loop = loop ? 1 : 0;
    m.watchdog = kWatchdogTicks;
    // A position asked for while nothing was open is where the music starts.
    if (m.position_ms > 0) SetMusicPosition(m.position_ms);
    // Music started while the player is paused stays paused until resumed.
    if (was_paused == 0) ToggleMusicPause();
}

void StopMusic() {
    CloseMusic(true);  // stopped where it is heard
}

namespace {

void CloseMusic(bool drop_queued) {
    MusicPlayerState& m = MusicPlayer;
    m.open = 0;
    m.retry_countdown = -1;
    if (drop_queued) DropQueuedMusic();
    NotifyPending = false;
    if (m.device_id != 0) {
        CurrentMidiSynth->close();
        FreeMidiTimeline(&Timeline);
        m.device_id = 0;
        m.length_ms = kNoLength_ms;
        m.position_ms = 0;
    }
}

}  // namespace

void ToggleMusicPause() {
    MusicPlayerState& m = MusicPlayer;
    m.paused = m.paused != 0 ? 0 : 1;
    m.watchdog = kWatchdogTicks;
    if (m.open == 0) return;
    m.retry_countdown = -1;
    if (m.paused != 0) {
        // Paused where it is heard: the music queued beyond goes, and plays again on resume.
        int32_t heard_ms = HeardMs();
        bool ahead = QueuedMusicFrames() > 0;
        DropQueuedMusic();
        NotifyPending = false;
        CurrentMidiSynth->pause();
        if (ahead) CurrentMidiSynth->seek(MsToTick(Timeline, std::min(heard_ms, m.length_ms)));
        return;
    }
    if (CurrentMidiSynth->play()) {
        NotifyPending = true;
        PlayFromMs = TickToMs(Timeline, CurrentMidiSynth->current_tick());
        RenderedFrames = 0;
        EndFrames = -1;
        LoopPassMs = 0;
    } else {
        m.paused = 1;
        m.retry_countdown = kRetryTicks;
    }
}

void SetMusicPosition(int32_t ms) {
    MusicPlayerState& m = MusicPlayer;
    ms = std::clamp(ms, 0, m.length_ms - 1);
    m.position_ms = ms;
    m.watchdog = kWatchdogTicks;
    if (m.open == 0) return;
    if (m.paused != 0) {
        CurrentMidiSynth->seek(MsToTick(Timeline, ms));
        return;
    }
    // Playing continues from the new position.
    ToggleMusicPause();
    CurrentMidiSynth->seek(MsToTick(Timeline, ms));
    ToggleMusicPause();
}

void OnMusicNotify(int32_t device_id) {
    MusicPlayerState& m = MusicPlayer;
    if (device_id == 0 || device_id != m.device_id) return;
    if (m.end_notified != 0) HandleMusicEnd();
    m.end_notified = 1;
}

void MusicTick() {
    MusicPlayerState& m = MusicPlayer;
    NotifyHeardEnd();
    // Below 0 the countdown means the same whatever its value, so it stops at -1.
    if (m.retry_countdown >= 0) --m.retry_countdown;
    if (m.end_notified != 0) {
        m.end_notified = 0;
        HandleMusicEnd();
    }
    if (m.open == 0) return;
    int32_t p = std::clamp(HeardMs(), 0, m.length_ms);
    if (m.paused != 0 || p <= m.length_ms - kEndWindow_ms || p != m.position_ms) {
        m.position_ms = p;
        m.watchdog = kWatchdogTicks;
    } else if (--m.watchdog < 0) {
        // Standing at the end without a notification: the end came all the same.
        HandleMusicEnd();
    }
    if (m.retry_countdown == 0 && m.paused != 0) ToggleMusicPause();  // a second try to play
}

void MusicAndCdTick() {
    MusicTick();
    CdTick();
}

namespace {

long double Seconds(int32_t ms) {
    return static_cast<long double>(ms) * static_cast<long double>(0.001);
}

void MusicPlayCmd(const ExecItem*) {  // plays music once
    StoredValue<MusicData> music;
    RunNextStore(music.Place());
    PlayMusic(music.value, false);
}
void MusicLoopCmd(const ExecItem*) {  // plays music repeatedly
    StoredValue<MusicData> music;
    RunNextStore(music.Place());
    PlayMusic(music.value, true);
}
void MusicStopCmd(const ExecItem*) {  // stops the music
    StopMusic();
    MusicPlayer.paused = 0;
}
void MusicPausedSet(const ExecItem*) {  // pauses or resumes as the operand says
    uint8_t wanted = RunNextBool() != 0 ? 1 : 0;
    if (MusicPlayer.open != 0) MusicPlayer.retry_countdown = -1;
    if (wanted != MusicPlayer.paused) ToggleMusicPause();
}
void MusicPausedToggle(const ExecItem*) {
    ToggleMusicPause();
}  // pauses or resumes
uint8_t MusicPausedRead(const ExecItem*) {
    return MusicPlayer.paused;
}  // the music is paused
uint8_t MusicPlayingRead(const ExecItem*) {
    return MusicPlayer.open;
}  // music is open
void MusicPositionSet(const ExecItem*) {
    SetMusicPosition(FetchMilliseconds());
}  // goes to a position
long double MusicPositionRead(const ExecItem*) {
    return Seconds(MusicPlayer.position_ms);
}  // the position, seconds
long double MusicLengthRead(const ExecItem*) {
    return Seconds(MusicPlayer.length_ms);
}  // the length, seconds

// The music player's commands and queries, one line each: element, context, handler.
constexpr ElementBinding kMusicBindings[] = {
    Bind(410, Context::Cmd, MusicPlayCmd),          // music_play: plays music once
    Bind(411, Context::Cmd, MusicLoopCmd),          // music_loop: plays music repeatedly
    Bind(412, Context::Cmd, MusicStopCmd),          // music_stop: stops, no longer paused
    BindWithout(413, Context::Cmd, MusicPausedSet,  // music_paused: pauses or resumes
                MusicPausedToggle),                 //   (toggles without an operand)
    Bind(413, Context::Bool, MusicPausedRead),      // music_paused: the music is paused
    Bind(414, Context::Bool, MusicPlayingRead),     // music_playing: music is open
    Bind(415, Context::Cmd, MusicPositionSet),      // music_position: goes to a position
    Bind(415, Context::Num, MusicPositionRead),     // music_position: position, seconds
    Bind(416, Context::Num, MusicLengthRead),       // music_length: length, seconds
};

}  // namespace

void RegisterMusicBindings() {
    RegisterBindings(kMusicBindings);
    RegisterCdBindings();
    RegisterMusicFileBindings();
}
