// The music player: one music at a time, rendered by the synthesizer (platform/midi_synth.h)
// into the mixer's stream (audio/mixer.h, MusicSource). Its length and positions are in
// milliseconds from the file's own tempo map, as far as the device has played the music.
// Watched once per tick: the end of the music (notified once it has been heard, or found
// standing at the end) stops it or plays it again.
#pragma once

#include <cstdint>

#include "audio/media/music.h"

struct MusicPlayerState {
    int32_t device_id;  // 0: no music open
    uint8_t open;
    uint8_t paused;
    uint8_t loop;
    int32_t length_ms;    // 86400000 while nothing is open
    int32_t position_ms;  // the last known or requested position
    // While 0 or more new music is ignored; when it reaches 0 with the music paused, play is
    // tried again.
    int32_t retry_countdown;
    int32_t watchdog;  // ticks the music may stand at its end before it counts as ended
    uint8_t end_notified;
};
extern MusicPlayerState MusicPlayer;

void PlayMusic(const MusicData* music, bool loop);
void StopMusic();  // leaves the paused byte as it is
void ToggleMusicPause();
void SetMusicPosition(int32_t ms);
// The end of the music for the open music of `device_id`: handled at the next tick, or now
// when a notification is already waiting.
void OnMusicNotify(int32_t device_id);
// The music watch step of every tick.
void MusicTick();
// The music and CD watch steps of a tick, in this order.
void MusicAndCdTick();

// Nothing open and the initial state (tests; a run starts so).
void ResetMusicPlayer();

// Registers the bindings of music, CD and file_music.
void RegisterMusicBindings();
