// The mixer's sources other than its own channels: each adds its samples into the buffer
// being filled.
#pragma once

#include <cstdint>

struct MixerSource {
    bool (*active)();  // true keeps the wave device open while the source plays
    // Adds (saturating) interleaved stereo 16-bit 22050 Hz samples into the buffer.
    void (*render)(int16_t* stereo_frames, int32_t frame_count);
};

// The music player's rendered music (audio/music_player.cpp).
extern MixerSource MusicSource;
