// The mixer's sources other than its own channels: each adds its samples into the buffer
// being filled.
#pragma once

#include <cstdint>

struct MixerSource {
    bool (*active)();  // true keeps the wave device open while the source plays
    // Adds (saturating) interleaved stereo 16-bit 22050 Hz samples into the buffer.
    void (*render)(int16_t* stereo_frames, int32_t frame_count);
};

// What the music player mixes into the output; it installs its functions with the first
// music. Null members: no music.
extern MixerSource MusicSource;
