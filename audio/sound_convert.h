// Transformations of sound values: bits, channels, rate and speed, joins and tones, and the
// duration a sound plays for.
//
// Each transformation takes the place of a sound (a `SoundData*` that holds one reference of
// its caller) and replaces the value there by the result, a new sound of its own; a sound that
// the rule does not apply to (a compressed one, or one already in the wanted form) stays in
// the place as it is. Sizes are computed in 64 bits: a result too large for a sound value
// ends the process as running out of memory does.
#pragma once

#include <cstdint>

#include "audio/media/sound.h"

// 16-bit PCM to 8 bits: (s + 32768 + 128) / 256, at most 255.
void SoundTo8Bits(SoundData** sound);
// 8-bit PCM to 16 bits: u × 256 − 32768.
void SoundTo16Bits(SoundData** sound);
// Mono PCM to stereo: every sample twice.
void SoundToStereo(SoundData** sound);
// Stereo PCM to mono: the mean of left and right (8 bits: rounding alternately down and up).
void SoundToMono(SoundData** sound);

// PCM of 24 or 32 bits, or of more than two channels, to 16 bits and the first two channels
// (front left and right): the forms the mixer and the stored fields describe.
void NarrowPcm(SoundData** sound);

// Resamples PCM by `factor` (above 1 shortens and raises; limited to 0.01 … 100, NaN as
// 0.01): output frame i interpolates linearly at source frame factor × i. Rate, channels
// and bits stay.
void ResampleSound(SoundData** sound, double factor);
// Resamples PCM to `rate` and sets that rate (a rate outside 100 … 200000 changes nothing).
void ChangeSoundRate(SoundData** sound, int32_t rate);

// The rate class of a join: up to 11050 → 11025, below 22101 → 22050, else 44100.
int32_t JoinRate(int32_t rate);
// The rate a WAV file's rate is stored as: below 16537 → 11025, up to 33075 → 22050, else
// 44100.
int32_t SnappedFileRate(int32_t rate);

// Extends *first by `second` (PCM only; both are brought to the larger bit depth, to stereo
// when either is, and to one rate when they differ); *first's whole frames, then all of
// second's data.
void JoinSounds(SoundData** first, SoundData* second);

// A 22050 Hz mono 16-bit tone of `frequency` Hz (|f| limited to 1 … 11025) lasting
// `duration_s` seconds (0 … 3600) rounded to whole periods (at least one); one reference.
SoundData* MakeTone(double frequency, double duration_s);

// Seconds the sound's data lasts at its byte rate (the stored average rate for MPEG).
double SoundDuration(const SoundData* sound);

// Bytes of one frame of a PCM sound: bits / 8 × channels (0 for odd stored fields).
inline int32_t BytesPerFrame(const SoundData* sound) {
    return sound->bits_per_sample / 8 * sound->channels;
}
