// The decoder of compressed sounds (MPEG Layer-3, ADPCM and the other wave formats): turns
// the stored format header and the bytes behind it into 16-bit PCM, read piece by piece
// while the sound streams. Realised in platform/desktop/ with libmpg123 and libsndfile; a
// build without them has none, and a compressed sound then cannot be opened for playing.
#pragma once

#include <cstdint>

struct SoundDecoderStream;

struct SoundDecoder {
    // Opens a stream over a compressed sound: `header` is its stored format header (a
    // WAVEFORMATEX and its extra bytes, `header_bytes` of them) and `data` the compressed
    // bytes that follow it. Both stay the caller's and must outlive the stream. Null when
    // the format cannot be decoded.
    SoundDecoderStream* (*open)(const uint8_t* header, int32_t header_bytes, const uint8_t* data,
                                int64_t data_bytes);
    // Rate and channel count of the frames read delivers.
    void (*format)(SoundDecoderStream* stream, int32_t* rate, int32_t* channels);
    // Decodes up to `frame_count` frames (interleaved 16-bit samples); the count delivered,
    // 0 at the end of the data or at the first error.
    int32_t (*read)(SoundDecoderStream* stream, int16_t* frames, int32_t frame_count);
    void (*close)(SoundDecoderStream* stream);
};

// The decoder in use; null: none.
extern const SoundDecoder* CurrentSoundDecoder;
