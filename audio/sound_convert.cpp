/*
 * Converts PCM sounds between sample widths, channel counts and rates, joins two sounds, generates
 * tones and measures duration. A converter takes the address of a reference, fills a new sound
 * from the old one and then swaps it in through Replace, so other holders of the old sound see no
 * change. Input that a converter doesn't handle leaves the reference as it was. JoinSounds runs
 * both operands through these converters until their formats agree, then concatenates the bytes.
 */
#include "audio/sound_convert.h"

#include <cmath>
#include <cstring>

#include "startup/base/exit.h"
#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"

namespace {

// The largest data block a sound value can hold (its record and data are one block).
constexpr int64_t kMaxSoundBytes = 0x7FFFFFFF - int64_t(sizeof(SoundData));

// A new sound of `size_bytes` with the fields of `like`; sizes beyond what a sound can hold
// are out of memory.
SoundData* NewSoundLike(const SoundData* like, int64_t size_bytes) {
    // Callers compute sizes in 64 bits; the check has to come before the narrowing to int32_t,
    // which could otherwise wrap to a small block that the caller then overruns.
    if (size_bytes > kMaxSoundBytes) OutOfMemory();
    SoundData* sound = NewSound(int32_t(size_bytes));
    sound->sample_rate = like->sample_rate;
    sound->format_tag = like->format_tag;
    sound->channels = like->channels;
    sound->bits_per_sample = like->bits_per_sample;
    sound->header_size_bytes = like->header_size_bytes;
    return sound;
}

// Takes over the one reference in `result`. Call it last: releasing the old sound may free the
// data the converter is still reading.
void Replace(SoundData** place, SoundData* result) {
    Release(*place);
    *place = result;
}

bool IsPcm(const SoundData* sound) {
    return sound->format_tag == kWaveFormatPcm;
}

int16_t Sample16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}
// Keeps the low 16 bits without limiting, so the caller must pass a value within the 16-bit range.
void PutSample16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint32_t(v) >> 8);
}

// Nearest integer, halves to even (the evaluation unit's rounding).
int64_t Round(double x) {
    return int64_t(std::nearbyint(x));
}

#if defined(__x86_64__) || defined(__i386__)
// The tone's sine as the evaluation unit computes it (its own argument reduction).
inline long double UnitSin(long double x) {
    asm("fsin" : "+t"(x));
    return x;
}
#else
inline long double UnitSin(long double x) {
    return sinl(x);
}
#endif

}  // namespace

void SoundTo8Bits(SoundData** place) {
    const SoundData* s = *place;
    if (!IsPcm(s) || s->bits_per_sample != 16) return;
    int64_t n = s->size_bytes / 2;
    SoundData* out = NewSoundLike(s, n);
    out->bits_per_sample = 8;
    for (int64_t i = 0; i < n; ++i) {
        // Moves signed samples to the unsigned 8-bit scale, rounding by half a step: 0 gives 32896
        // / 256 = 128. The top values round up to 256 (32767 gives 65663 / 256), hence the limit
        // of 255.
        int32_t v = (Sample16(s->data + 2 * i) + 32768 + 128) / 256;
        out->data[i] = uint8_t(v > 255 ? 255 : v);
    }
    Replace(place, out);
}

void SoundTo16Bits(SoundData** place) {
    const SoundData* s = *place;
    if (!IsPcm(s) || s->bits_per_sample != 8) return;
    int64_t n = s->size_bytes;
    SoundData* out = NewSoundLike(s, n * 2);
    out->bits_per_sample = 16;
    // The silent level 128 becomes 0, and 255 becomes 32512. SoundTo8Bits turns each of these
    // values back into the byte it came from.
    for (int64_t i = 0; i < n; ++i) PutSample16(out->data + 2 * i, s->data[i] * 256 - 32768);
    Replace(place, out);
}

void SoundToStereo(SoundData** place) {
    const SoundData* s = *place;
    int32_t sample_bytes = s->bits_per_sample / 8;
    // A width under 8 bits gives zero sample bytes, which would divide by zero below. Wider
    // samples are copied whole, so 24 bits work too.
    if (!IsPcm(s) || s->channels != 1 || sample_bytes < 1) return;
    int64_t n = s->size_bytes / sample_bytes;
    SoundData* out = NewSoundLike(s, n * 2 * sample_bytes);
    out->channels = 2;
    uint8_t* o = out->data;
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* sample = s->data + i * sample_bytes;
        std::memcpy(o, sample, size_t(sample_bytes));
        std::memcpy(o + sample_bytes, sample, size_t(sample_bytes));
        o += 2 * sample_bytes;
    }
    Replace(place, out);
}

void SoundToMono(SoundData** place) {
    const SoundData* s = *place;
    if (!IsPcm(s) || s->channels != 2) return;
    if (s->bits_per_sample == 16) {
        int64_t n = s->size_bytes / 4;
        SoundData* out = NewSoundLike(s, n * 2);
        out->channels = 1;
        for (int64_t k = 0; k < n; ++k) {
            int32_t sum = Sample16(s->data + 4 * k) + Sample16(s->data + 4 * k + 2);
            // The sum is taken in 32 bits and cannot overflow; the halving truncates toward zero,
            // so -3 becomes -1.
            PutSample16(out->data + 2 * k, sum / 2);
        }
        Replace(place, out);
    } else if (s->bits_per_sample == 8) {
        int64_t n = s->size_bytes / 2;
        SoundData* out = NewSoundLike(s, n);
        out->channels = 1;
        for (int64_t k = 0; k < n; ++k) {
            // Adding 1 on odd frames alternates the rounding of halves: 100 and 101 give 100 on
            // even frames and 101 on odd ones, which avoids a steady downward bias.
            out->data[k] = uint8_t((s->data[2 * k] + s->data[2 * k + 1] + (k & 1)) / 2);
        }
        Replace(place, out);
    }
}

void NarrowPcm(SoundData** place) {
    const SoundData* s = *place;
    int32_t bits = s->bits_per_sample;
    int32_t channels = s->channels;
    if (!IsPcm(s) || channels < 1 || !(bits == 8 || bits == 16 || bits == 24 || bits == 32) ||
        (bits <= 16 && channels <= 2)) {
        return;
    }
    int32_t in_sample = bits / 8;
    int32_t in_frame = in_sample * channels;
    int32_t out_sample = bits == 8 ? 1 : 2;
    // Channels past the second are dropped, not mixed in.
    int32_t out_channels = channels > 2 ? 2 : channels;
    int64_t frames = s->size_bytes / in_frame;
    SoundData* out = NewSoundLike(s, frames * out_sample * out_channels);
    out->channels = out_channels;
    out->bits_per_sample = out_sample * 8;
    for (int64_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < out_channels; ++c) {
            // The most significant bytes of a little-endian sample.
            const uint8_t* in = s->data + f * in_frame + c * in_sample;
            // For 24 bits this skips one byte and for 32 bits two, keeping the top 16 bits without
            // rounding; 8-bit samples are copied as they are.
            std::memcpy(out->data + (f * out_channels + c) * out_sample,
                        in + in_sample - out_sample, size_t(out_sample));
        }
    }
    Replace(place, out);
}

// `x` is the number of source frames stepped per output frame: 2 halves the length, 0.5 doubles
// it. The rate field stays the same, so pitch and speed change together.
void ResampleSound(SoundData** place, double x) {
    const SoundData* s = *place;
    if (!IsPcm(s) || x == 1) return;
    if (!(x >= 0.01)) x = 0.01;  // also NaN
    if (x > 100) x = 100;
    int32_t bits = s->bits_per_sample;
    int32_t frame_bytes = BytesPerFrame(s);
    if (s->size_bytes < 1 || (bits != 8 && bits != 16) || frame_bytes < 1) return;
    int64_t source_frames = s->size_bytes / frame_bytes;
    if (source_frames < 1) return;
    // The size is scaled in bytes, then cut to whole frames: 1000 bytes of 4-byte frames at x = 3
    // give 333, then 332, or 83 frames.
    int64_t n = Round(double(s->size_bytes) / x);
    n -= n % frame_bytes;
    SoundData* out = NewSoundLike(s, n);
    int64_t frames = n / frame_bytes;
    int64_t last = source_frames - 1;
    int32_t channels = s->channels;
    for (int64_t i = 0; i < frames; ++i) {
        double t = x * double(i);
        int64_t a = int64_t(std::floor(t));
        // The last output frames can fall at or beyond the final source frame. Both neighbours
        // then become that frame, their difference is 0, and the sample repeats whatever the
        // fraction.
        if (a > last) a = last;
        int64_t b = a + 1 > last ? last : a + 1;
        double fraction = t - double(a);
        for (int32_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                int32_t sa = s->data[a * frame_bytes + c];
                int32_t sb = s->data[b * frame_bytes + c];
                // Linear interpolation between neighbours: 100 and 103 at fraction 0.5 give 100 +
                // Round(1.5) = 102.
                out->data[i * frame_bytes + c] = uint8_t(sa + Round((sb - sa) * fraction));
            } else {
                int32_t sa = Sample16(s->data + a * frame_bytes + 2 * c);
                int32_t sb = Sample16(s->data + b * frame_bytes + 2 * c);
                PutSample16(out->data + i * frame_bytes + 2 * c,
                            int32_t(sa + Round((sb - sa) * fraction)));
            }
        }
    }
    Replace(place, out);
}

void ChangeSoundRate(SoundData** place, int32_t rate) {
    const SoundData* s = *place;
    if (rate == s->sample_rate || rate < 100 || rate > 200000 || !IsPcm(s)) return;
    ResampleSound(place, double(s->sample_rate) / double(rate));
    // Only the pointers are compared, as `s` may already be released. A resampled sound is
    // allocated before the old one goes, so its address differs.
    if (*place == s) {
        // Unchanged by the resampling (no whole frame): still a copy with the new rate.
        MakeUniqueSound(place);
    }
    (*place)->sample_rate = rate;
}

// Each step tolerates slightly high rates: 11050 still gives 11025 and 22100 gives 22050, while
// anything above, even 48000, gives 44100.
int32_t JoinRate(int32_t rate) {
    if (rate <= 11050) return 11025;
    if (rate < 22101) return 22050;
    return 44100;
}

// Splits about halfway between the standard rates, so 32000 becomes 22050 here but 44100 in
// JoinRate.
int32_t SnappedFileRate(int32_t rate) {
    if (rate < 16537) return 11025;
    if (rate <= 33075) return 22050;
    return 44100;
}

void JoinSounds(SoundData** first, SoundData* second_value) {
    if (!IsPcm(*first) || !IsPcm(second_value)) return;
    SoundData* second = second_value;
    // The converters release the sound they replace; this extra reference keeps the caller's own
    // intact and is given back after the copy.
    AddRef(second);
    if ((*first)->bits_per_sample == 16 || second->bits_per_sample == 16) {
        SoundTo16Bits(first);
        SoundTo16Bits(&second);
    }
    if ((*first)->channels == 2 || second->channels == 2) {
        SoundToStereo(first);
        SoundToStereo(&second);
    }
    if ((*first)->sample_rate != second->sample_rate) {
        int32_t higher = (*first)->sample_rate > second->sample_rate ? (*first)->sample_rate
                                                                     : second->sample_rate;
        // Reached only when the rates differ; two sounds that share an unusual rate keep it.
        int32_t rate = JoinRate(higher);
        ChangeSoundRate(first, rate);
        ChangeSoundRate(&second, rate);
    }
    const SoundData* a = *first;
    int64_t head = a->size_bytes;
    int32_t frame_bytes = BytesPerFrame(a);
    // A partial frame at the end of the first sound would shift the second one's bytes across
    // samples and channels: 1002 bytes of 4-byte frames are cut to 1000.
    if (frame_bytes > 0) head -= head % frame_bytes;
    SoundData* out = NewSoundLike(a, head + second->size_bytes);
    if (head > 0) std::memcpy(out->data, a->data, size_t(head));
    if (second->size_bytes > 0) {
        std::memcpy(out->data + head, second->data, size_t(second->size_bytes));
    }
    Release(second);
    Replace(first, out);
}

// The duration is adjusted to whole periods so that the tone starts and ends near a zero crossing:
// 440 Hz for 0.5 s is 220 periods, or 11025 samples. The caller owns the returned reference.
SoundData* MakeTone(double f, double d) {
    f = std::fabs(f);
    if (f < 1) f = 1;
    if (f > 11025) f = 11025;
    if (d < 0) d = 0;
    if (d > 3600) d = 3600;
    // NaN passes the limits, as it does in the evaluation unit, and rounds to the integer
    // indefinite: a NaN frequency gives no samples, a NaN duration one period.
    int32_t periods = NumToInt(d * f);
    if (periods < 1) periods = 1;
    int32_t n = NumToInt(double(periods) / f * 22050);
    SoundData* tone = NewSound(n > 0 ? n * 2 : 0);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int32_t j = 0; j < n; ++j) {
        // The phase counts down from n, a whole number of periods, to one step above zero, so the
        // wave starts near 0 and first swings negative.
        long double v = 32767 * UnitSin(pi * f * (n - j) / 11025);
        PutSample16(tone->data + 2 * int64_t(j), int32_t(std::nearbyint(v)));
    }
    return tone;
}

double SoundDuration(const SoundData* s) {
    int64_t rate = s->sample_rate;
    // Bytes per second: 44100 Hz, 16 bits and two channels give 176400. A zero bit width makes
    // this 0 and leads to the estimates below.
    int64_t b = rate * s->bits_per_sample / 8 * s->channels;
    if (b == 0) {
        // The header must hold at least 12 bytes, because the rate is read from its bytes 8 to 11.
        if (s->format_tag >= 80 && s->format_tag <= 95 && s->header_size_bytes >= 12) {
            const uint8_t* h = s->data + 8;  // average bytes per second
            b = int64_t(uint32_t(h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24));
        } else {
            // With no stated byte rate, half a byte per sample is assumed: 22050 Hz mono counts as
            // 11025 bytes per second.
            b = rate * s->channels / 2;
        }
    }
    // Keeps the division defined when the rate or channel count is zero.
    if (b <= 0) b = 1;
    return double(s->size_bytes - s->header_size_bytes) / double(b);
}
