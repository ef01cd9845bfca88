// The sound value: sampled audio (PCM, or a compressed stream with its platform format
// header), shared by reference count and copied before any change.
#pragma once

#include <cstdint>

inline constexpr int32_t kWaveFormatPcm = 1;
inline constexpr int32_t kWaveFormatMpegLayer3 = 85;
inline constexpr int32_t kWaveFormatHeaderBytes = 18;  // WAVEFORMATEX without its extra bytes

struct SoundData {
    int32_t refs;               // image sounds carry kImageRefs extra refs: never freed
    int32_t size_bytes;         // data bytes, the format header included
    int32_t sample_rate;        // samples per second
    int32_t format_tag;         // 1 PCM, 85 MPEG Layer-3, other platform wave formats
    int32_t channels;           // 1 or 2
    int32_t bits_per_sample;    // 8 or 16 for PCM
    int32_t header_size_bytes;  // non-PCM: the format header at the start of the data
    uint8_t* data;              // 16-bit signed LE or 8-bit unsigned, stereo interleaved;
                                // points into the image for image sounds (read only there)
};

// The empty sound: 0 bytes, 22050 Hz, PCM, mono, 16 bits; shared by every empty value.
// Created by CreateSharedValues (engine/tables.h).
extern SoundData* EmptySound;

inline void AddRef(SoundData* sound) {
    ++sound->refs;
}
void Release(SoundData* sound);  // frees at 0

// A new sound of n data bytes (n below 0 counts as 0), 22050 Hz, PCM, mono, 16 bits,
// uncleared data, one reference.
SoundData* NewSound(int32_t size_bytes);
// A sound whose data lies in the image; one reference plus kImageRefs, the fields as given.
SoundData* NewImageSound(const uint8_t* data, int32_t size_bytes, int32_t sample_rate,
                         int32_t format_tag, int32_t channels, int32_t bits_per_sample,
                         int32_t header_size_bytes);

// Makes *sound a value that only this holder refers to, before its data is changed: a
// shared sound (every image sound is one) is replaced by a copy with one reference, its own
// data block and the same fields; the old sound loses this holder's reference.
void MakeUniqueSound(SoundData** sound);

void CreateEmptySound();  // idempotent
