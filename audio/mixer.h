// The wave mixer: 32 channels of PCM sounds mixed into 16-bit stereo at 22050 Hz, in four
// buffers of 3584 frames that the tick feeds to the wave device; or one compressed sound
// streamed by itself. Music is mixed into the same buffers through MusicSource.
#pragma once

#include <cstdint>

#include "audio/media/sound.h"

// What the music player mixes into the output.
struct MixerSource {
    bool (*active)();
    void (*render)(int16_t* stereo_frames, int32_t frame_count);
};
// `render` adds (saturating) interleaved stereo 16-bit 22050 Hz samples of music into the
// buffer being filled; `active` true keeps the device open while music plays. Null members:
// no music. Called for every buffer the mixer fills while `active` is true.
extern MixerSource MusicSource;

inline constexpr int32_t kMixerChannels = 32;
inline constexpr int32_t kMixFrames = 3584;
inline constexpr int32_t kMixBuffers = 4;
inline constexpr int32_t kEndlessPlays = 1073741824;
// Ticks without starts after the device failed to open.
inline constexpr int32_t kOpenRetryTicks = 36;

// One mixer channel. `data` and the format fields describe what is mixed: the sound itself,
// or a copy of it converted to the rate of its rate class (and to 16 bits and two channels
// where it had more), held in `playing`.
struct MixerChannel {
    int64_t size;  // bytes; 0: free
    const uint8_t* data;
    int64_t left;  // byte offsets the sides read next; negative while a side is delayed
    int64_t right;
    double left_gain;
    double right_gain;
    int32_t plays;       // left to play, the current one included; kEndlessPlays: endless
    SoundData* sound;    // the sound played (its identity answers the queries)
    SoundData* playing;  // what `data` points into
    int32_t bits;        // 8 or 16
    int32_t channels;    // 1 or 2
    int32_t rate;
};

// Clears the channels and buffers and chooses the wave device for the run (the sound card,
// or the headless device on a headless run; with `--audio` the capture starts).
void SetupMixer();
// The run's end: every sound stopped, the device closed, the capture finished.
void EndSoundOutput();

void PlaySound(SoundData* sound, int32_t plays, bool restart, double volume, double balance);
void StopSound(const SoundData* sound);
void StopAllSounds();
void PauseSound(bool paused);
void SetSoundPosition(double seconds);
double SoundPosition();
// Null: whether anything is playing.
bool IsSoundPlaying(const SoundData* sound);
uint8_t SoundPausedFlag();
// One tick's work: the retry countdown, and every finished buffer filled again.
void FeedSound();

// Frames of music queued to the device and not played yet: how far the music's rendering
// runs ahead of what is heard.
int64_t QueuedMusicFrames();
// Drops the music queued to the device (the sounds queued with it play on), so that music
// stops or pauses where it is heard.
void DropQueuedMusic();

// Mixes up to `frame_count` stereo frames of one channel into `frames` (adding, limited to
// −32767 … 32767); the frames produced, fewer when both sides reach the end.
int32_t MixChannel(MixerChannel* channel, int16_t* frames, int32_t frame_count);
// Fills a channel's playing fields from a PCM sound (the sound's own data, or a converted
// copy); the channel takes a reference to each. For the benchmark and the tests.
void LoadChannel(MixerChannel* channel, SoundData* sound);

// State for the tests.
const MixerChannel& MixerChannelAt(int32_t index);
int32_t BusyChannels();
bool WaveOpen();        // the device a program sees as open
bool WaveDeviceOpen();  // the platform device (music keeps it open too)
int32_t OpenRetryCountdown();
