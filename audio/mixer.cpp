#include "audio/mixer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound_convert.h"
#include "audio/sound_stream.h"
#include "engine/control.h"
#include "platform/wave_device.h"
#include "startup/base/process.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

MixerSource MusicSource = {nullptr, nullptr};

namespace {

// One of the four mix buffers. The device plays it between frames end − frames and end of
// its queue; the sound and music parts are kept apart so that a reset of the device can
// hand the music back without the sounds (and a pause can keep the sounds for later).
struct MixSlot {
    int16_t total[kMixFrames * 2];
    int16_t sound[kMixFrames * 2];
    int16_t music[kMixFrames * 2];
    int32_t frames;        // frames queued from it
    int32_t sound_frames;  // stream mode: frames at its head that carry the stream
    int64_t end;           // done once the device has played this many frames
    bool has_sound;
    bool has_music;
};

struct Mixer {
    MixerChannel channels[kMixerChannels];
    int32_t busy;
    MixSlot slots[kMixBuffers];
    int64_t queued;    // frames queued since the platform device opened
    bool device_open;  // the platform device (music keeps it open too)
    bool wave_open;    // the device as the program's sounds see it
    bool stream_mode;
    SoundData* current;  // the sound started last (one reference)
    uint8_t paused;
    int32_t retry;  // open-retry countdown
    // Sound that was queued when the sounds were paused: it plays first after the pause.
    int16_t held[kMixBuffers * kMixFrames * 2];
    int32_t held_frames;
    int32_t held_pos;
    // The stream.
    int32_t stream_loops;
    double position_base_s;
    int64_t stream_produced;  // stream frames put into buffers since the stream (re)opened
};
Mixer M = {};

enum RateClass { kSlow, kNormal, kFast };

RateClass ClassOf(int32_t rate) {
    if (rate <= 16537) return kSlow;
    if (rate >= 33075) return kFast;
    return kNormal;
}
int32_t ClassRate(int32_t rate) {
    RateClass c = ClassOf(rate);
    return c == kSlow ? 11025 : c == kFast ? 44100 : 22050;
}

inline int32_t RoundToInt(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));  // nearest, halves to even
#else
    return int32_t(std::nearbyint(x));
#endif
}

inline int16_t Limit(int32_t v) {
    return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

inline int32_t Sample16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

template <bool k16, RateClass kClass>
inline void MixSide(const uint8_t* d, int64_t p, uint64_t limit, int64_t step, double gain,
                    int16_t* o, bool pair) {
    // A negative (still delayed) position compares as a large unsigned one.
    if (uint64_t(p) >= limit) return;
    int32_t v = k16 ? Sample16(d + p) : (d[p] - 128) * 256;
    o[0] = Limit(o[0] + RoundToInt(gain * v));
    if constexpr (kClass == kSlow) {
        // The second output frame of a source step: the mean with the next sample.
        if (pair && uint64_t(p + step) < limit) {
            double m = k16 ? (Sample16(d + p) + Sample16(d + p + step)) * 0.5
                           : double((d[p] + d[p + step] - 256) * 128);
            o[2] = Limit(o[2] + RoundToInt(gain * m));
        }
    }
}

template <bool k16, bool kStereo, RateClass kClass>
int32_t MixLoop(MixerChannel* ch, int16_t* out, int32_t frame_count) {
    const int64_t size = ch->size;
    int64_t l = ch->left;
    int64_t r = ch->right;
    // The sides read their own samples: the alignments put each on its sample of a frame
    // (in fast mode the left side on the even frames, the right on the odd ones).
    if constexpr (kClass != kFast) {
        if constexpr (k16 && !kStereo) {
            l &= ~int64_t(1), r &= ~int64_t(1);
        } else if constexpr (!k16 && kStereo) {
            l &= ~int64_t(1), r = (r & ~int64_t(1)) | 1;
        } else if constexpr (k16 && kStereo) {
            l &= ~int64_t(3), r = (r & ~int64_t(3)) | 2;
        }
    } else {
        if constexpr (!k16 && !kStereo) {
            l &= ~int64_t(1), r = (r & ~int64_t(1)) | 1;
        } else if constexpr (k16 && !kStereo) {
            l &= ~int64_t(3), r = (r & ~int64_t(3)) | 2;
        } else if constexpr (!k16 && kStereo) {
            l &= ~int64_t(3), r = (r & ~int64_t(3)) | 3;
        } else {
            l &= ~int64_t(7), r = (r & ~int64_t(7)) | 6;
        }
    }
    constexpr int64_t step = (k16 ? 2 : 1) * (kStereo ? 2 : 1) * (kClass == kFast ? 2 : 1);
    const uint64_t limit = uint64_t(k16 ? size - 1 : size);
    const uint8_t* d = ch->data;
    const double gl = ch->left_gain;
    const double gr = ch->right_gain;
    int32_t done = 0;
    while (done < frame_count && (l < size || r < size)) {
        int16_t* o = out + 2 * done;
        bool pair = kClass == kSlow && done + 1 < frame_count;
        MixSide<k16, kClass>(d, l, limit, step, gl, o, pair);
        MixSide<k16, kClass>(d, r, limit, step, gr, o + 1, pair);
        done += pair ? 2 : 1;
        l += step;
        r += step;
    }
    ch->left = l;
    ch->right = r;
    return done;
}

template <bool k16, bool kStereo>
int32_t MixByClass(MixerChannel* ch, int16_t* out, int32_t frame_count) {
    switch (ClassOf(ch->rate)) {
        case kSlow:
            return MixLoop<k16, kStereo, kSlow>(ch, out, frame_count);
        case kNormal:
            return MixLoop<k16, kStereo, kNormal>(ch, out, frame_count);
        case kFast:
            break;
    }
    return MixLoop<k16, kStereo, kFast>(ch, out, frame_count);
}

bool MusicActive() {
    return MusicSource.active != nullptr && MusicSource.active();
}

void SetCurrent(SoundData* sound) {
    AddRef(sound);
    if (M.current != nullptr) Release(M.current);
    M.current = sound;
}

void FreeChannel(MixerChannel& ch) {
    if (ch.size == 0) return;
    Release(ch.sound);
    Release(ch.playing);
    ch = MixerChannel{};
    --M.busy;
}

void FreeAllChannels() {
    for (MixerChannel& ch : M.channels) FreeChannel(ch);
    M.busy = 0;
}

// ---- the platform device ----

bool OpenDevice() {
    if (M.device_open) return true;
    if (!CurrentWaveDevice->open()) return false;
    M.device_open = true;
    M.queued = 0;
    for (MixSlot& s : M.slots) s.end = 0, s.frames = 0, s.has_sound = s.has_music = false;
    return true;
}

void CloseDevice() {
    if (!M.device_open) return;
    CurrentWaveDevice->close();
    M.device_open = false;
    M.queued = 0;
    for (MixSlot& s : M.slots) s.end = 0, s.frames = 0, s.has_sound = s.has_music = false;
}

bool SoundPending(int64_t played) {
    for (const MixSlot& s : M.slots)
        if (s.end > played && s.has_sound) return true;
    return false;
}

bool AllDone(int64_t played) {
    for (const MixSlot& s : M.slots)
        if (s.end > played) return false;
    return true;
}

// Drops what the device still holds and queues the music of it again, so that stopping or
// pausing the sounds does not cut the music; `keep_sound` keeps the sounds' part to play
// after a pause.
// The slots the device has not finished, in the order they were queued; their count.
int32_t PendingSlots(int64_t played, int32_t order[kMixBuffers]) {
    int32_t pending = 0;
    for (int32_t k = 0; k < kMixBuffers; ++k) {
        if (M.slots[k].end <= played) continue;
        int32_t at = pending++;
        while (at > 0 && M.slots[order[at - 1]].end > M.slots[k].end) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = k;
    }
    return pending;
}

// The first frame of a pending slot the device has not played yet.
int32_t UnplayedFrom(const MixSlot& s, int64_t played) {
    return int32_t(played > s.end - s.frames ? played - (s.end - s.frames) : 0);
}

// After a reset of the device: queues again the unplayed part of the pending slots, only
// their music (`music`) or only their sound; a slot with nothing of it left is done.
void RequeueUnplayed(const int32_t* order, int32_t pending, int64_t played, bool music) {
    for (int32_t i = 0; i < pending; ++i) {
        MixSlot& s = M.slots[order[i]];
        int32_t from = UnplayedFrom(s, played);
        if (!(music ? s.has_music : s.has_sound) || from >= s.frames) {
            s.end = 0;
            continue;
        }
        int32_t n = s.frames - from;
        int16_t* kept = music ? s.music : s.sound;
        std::memmove(kept, kept + 2 * from, size_t(n) * 4);
        std::memcpy(s.total, kept, size_t(n) * 4);
        std::memset(music ? s.sound : s.music, 0, sizeof s.sound);
        CurrentWaveDevice->queue(s.total, n);
        M.queued += n;
        s.frames = n;
        s.end = M.queued;
        if (music) {
            s.sound_frames = 0;
            s.has_sound = false;
        } else {
            s.sound_frames = s.sound_frames > from ? s.sound_frames - from : 0;
            s.has_music = false;
        }
    }
}

void ResetDevice(int64_t played, bool keep_sound) {
    int32_t order[kMixBuffers];
    int32_t pending = PendingSlots(played, order);
    if (keep_sound) {
        // The pending sound first, then what was held before and has not played yet.
        static int16_t kept[kMixBuffers * kMixFrames * 2];
        int32_t n = 0;
        for (int32_t i = 0; i < pending; ++i) {
            const MixSlot& s = M.slots[order[i]];
            if (!s.has_sound) continue;
            int32_t from = UnplayedFrom(s, played);
            int32_t to = M.stream_mode ? s.sound_frames : s.frames;
            for (int32_t f = from; f < to && n < kMixBuffers * kMixFrames; ++f, ++n) {
                kept[2 * n] = s.sound[2 * f];
                kept[2 * n + 1] = s.sound[2 * f + 1];
            }
        }
        for (int32_t f = M.held_pos; f < M.held_frames && n < kMixBuffers * kMixFrames; ++f) {
            kept[2 * n] = M.held[2 * f];
            kept[2 * n + 1] = M.held[2 * f + 1];
            ++n;
        }
        std::memcpy(M.held, kept, size_t(n) * 4);
        M.held_frames = n;
        M.held_pos = 0;
    }
    CurrentWaveDevice->reset();
    M.queued = CurrentWaveDevice->played_frames();
    RequeueUnplayed(order, pending, played, true);
}

// ---- mixing ----

// Counts a play of the channel off: with plays left it is rewound (true), else freed.
bool EndOfPlay(MixerChannel& ch) {
    if (ch.plays != kEndlessPlays) --ch.plays;
    if (ch.plays <= 0) {
        FreeChannel(ch);
        return false;
    }
    while (ch.left >= ch.size || ch.right >= ch.size) {
        ch.left -= ch.size;
        ch.right -= ch.size;
    }
    return true;
}

// The channels' part of a buffer: every busy channel in order.
void MixChannels(int16_t* out, int32_t frame_count) {
    // Channels freed on the way still count as seen.
    const int32_t busy = M.busy;
    int32_t seen = 0;
    for (int32_t i = 0; i < kMixerChannels && seen < busy; ++i) {
        if (Paused != 0) break;  // the Pause key holds the sounds where they are
        MixerChannel& ch = M.channels[i];
        if (ch.size == 0) continue;
        ++seen;
        int32_t done = MixChannel(&ch, out, frame_count);
        if (ch.left < ch.size || ch.right < ch.size) continue;
        // An end of the sound: with plays left the next play is mixed right behind it into
        // the rest of the buffer, and a second end there is handled once more; a looping
        // sound shorter than a buffer so sounds at most twice in each buffer.
        if (!EndOfPlay(ch) || done >= frame_count) continue;
        MixChannel(&ch, out + 2 * done, frame_count - done);
        if (ch.left >= ch.size && ch.right >= ch.size) EndOfPlay(ch);
    }
}

int32_t TakeHeld(int16_t* out, int32_t frame_count) {
    int32_t n = M.held_frames - M.held_pos;
    if (n > frame_count) n = frame_count;
    if (n <= 0) return 0;
    std::memcpy(out, M.held + 2 * M.held_pos, size_t(n) * 4);
    M.held_pos += n;
    if (M.held_pos >= M.held_frames) M.held_pos = M.held_frames = 0;
    return n;
}

bool SoundLeft() {
    if (M.held_frames > M.held_pos) return true;
    return M.stream_mode ? !SoundStreamEnded() : M.busy > 0;
}

// Refills every finished buffer and queues it.
void FillBuffers(int64_t played, bool sounds, bool music) {
    for (MixSlot& s : M.slots) {
        if (s.end > played) continue;
        bool sound = sounds && SoundLeft();
        if (!sound && !music) continue;
        std::memset(s.sound, 0, sizeof s.sound);
        int32_t n = 0;
        if (sound) {
            n = TakeHeld(s.sound, kMixFrames);
            if (n < kMixFrames) {
                if (M.stream_mode) {
                    int32_t got = ReadSoundStream(s.sound + 2 * n, kMixFrames - n);
                    M.stream_produced += got;
                    n += got;
                } else {
                    MixChannels(s.sound + 2 * n, kMixFrames - n);
                }
            }
        }
        std::memset(s.music, 0, sizeof s.music);
        if (music) MusicSource.render(s.music, kMixFrames);
        for (int32_t k = 0; k < kMixFrames * 2; ++k) {
            int32_t v = s.sound[k] + s.music[k];
            s.total[k] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        CurrentWaveDevice->queue(s.total, kMixFrames);
        M.queued += kMixFrames;
        s.frames = kMixFrames;
        s.end = M.queued;
        s.sound_frames = M.stream_mode ? n : 0;
        s.has_sound = sound;
        s.has_music = music;
    }
}

// Stream frames still queued or held, not yet heard.
int64_t StreamFramesPending(int64_t played) {
    int64_t pending = M.held_frames - M.held_pos;
    for (const MixSlot& s : M.slots) {
        if (s.end <= played || !s.has_sound) continue;
        int64_t start = s.end - s.frames;
        int64_t heard = played > start ? played - start : 0;
        if (s.sound_frames > heard) pending += s.sound_frames - heard;
    }
    return pending;
}

uint32_t HeaderU32(const SoundData* s, int32_t offset) {
    if (s->header_size_bytes < offset + 4) return 0;
    const uint8_t* p = s->data + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint32_t HeaderU16(const SoundData* s, int32_t offset) {
    if (s->header_size_bytes < offset + 2) return 0;
    return s->data[offset] | s->data[offset + 1] << 8;
}

void StartStream(SoundData* sound, int32_t plays) {
    bool mpeg = sound->format_tag >= 80 && sound->format_tag <= 95;
    int64_t chunk_bytes = mpeg ? 131072 : 1048576;
    int64_t bytes_left = int64_t(sound->size_bytes) - sound->header_size_bytes;
    if (bytes_left < 0) bytes_left = 0;
    // A sound longer than one chunk is sent chunk by chunk, and so plays once.
    int32_t loops = bytes_left > chunk_bytes ? 1 : plays;
    // The device opens with the sound's own format: one the decoder cannot read fails.
    if (!OpenSoundStream(sound, 0, loops) || !OpenDevice()) {
        CloseSoundStream();
        M.retry = kOpenRetryTicks;
        return;
    }
    M.position_base_s = 0;
    M.stream_loops = loops;
    M.stream_produced = 0;
    M.stream_mode = true;
    SetCurrent(sound);
    M.wave_open = true;
}

// Delays in bytes of the two sides, from the gains' balance factors e and d.
void Delays(const MixerChannel& ch, double e, double d, int64_t* left, int64_t* right) {
    int64_t frame_bytes = ch.bits / 8 * ch.channels;
    int64_t delay = RoundToInt((e > d ? e - d : d - e) * 30) * frame_bytes;
    RateClass c = ClassOf(ch.rate);
    if (c == kSlow) delay /= 2;
    if (c == kFast) delay *= 2;
    *left = e > d ? 0 : delay;
    *right = e > d ? delay : 0;
}

double Limited(double x, double lo, double hi) {
    return x < lo ? lo : x > hi ? hi : x;
}

// Gains beyond ±65535 saturate every nonzero sample either way; limiting them keeps the
// rounding inside the integer range. A gain that is not a number is silent.
double SafeGain(double g) {
    if (std::isnan(g)) return 0;
    return Limited(g, -65535, 65535);
}

}  // namespace

// ---- the channel mixer ----

int32_t MixChannel(MixerChannel* ch, int16_t* out, int32_t frame_count) {
    bool k16 = ch->bits == 16;
    if (k16 && ch->size <= 1) return 0;
    bool stereo = ch->channels == 2;
    if (k16) {
        return stereo ? MixByClass<true, true>(ch, out, frame_count)
                      : MixByClass<true, false>(ch, out, frame_count);
    }
    return stereo ? MixByClass<false, true>(ch, out, frame_count)
                  : MixByClass<false, false>(ch, out, frame_count);
}

void LoadChannel(MixerChannel* ch, SoundData* sound) {
    SoundData* playing = sound;
    AddRef(playing);
    NarrowPcm(&playing);
    int32_t rate = playing->sample_rate;
    if (rate != ClassRate(rate) && rate >= 100 && rate <= 200000) {
        // Played at its own speed, where the original plays a rate between the mixer's
        // three classes at the rate of its class.
        ChangeSoundRate(&playing, ClassRate(rate));
    }
    AddRef(sound);
    ch->sound = sound;
    ch->playing = playing;
    ch->data = playing->data;
    ch->size = playing->size_bytes;
    ch->bits = playing->bits_per_sample == 16 ? 16 : 8;
    ch->channels = playing->channels == 2 ? 2 : 1;
    ch->rate = playing->sample_rate;
}

// ---- the operations ----

void SetupMixer() {
    StopAllSounds();
    CloseDevice();
    M.busy = 0;
    M.retry = -1;
    M.paused = 0;
    M.stream_mode = false;
    M.held_frames = M.held_pos = 0;
    if (EmptySound == nullptr) CreateEmptySound();
    SetCurrent(EmptySound);

    if (Options.headless || DesktopWaveDevice == nullptr) {
        CurrentWaveDevice = &HeadlessWaveDevice;
        SetHeadlessWaveClock(VirtualClockUs);
    } else {
        CurrentWaveDevice = DesktopWaveDevice;
    }
    if (Options.audio_file != nullptr) {
        if (CurrentWaveDevice != &HeadlessWaveDevice) {
            // A run with a sound card records on the real clock beside it.
            SetHeadlessWaveClock(MonotonicClockUs);
            CurrentWaveDevice = CaptureTeeDevice(CurrentWaveDevice);
        }
        char error[512];
        if (!StartWaveCapture(Options.audio_file, error, sizeof error)) {
            std::fprintf(stderr, "%s: --audio: %s\n", DiagnosticName, error);
        }
    }
}

void EndSoundOutput() {
    StopAllSounds();
    CloseDevice();
    FinishWaveCapture();
}

void PlaySound(SoundData* sound, int32_t plays, bool restart, double volume, double balance) {
    if (M.retry > 0 || sound->size_bytes == 0) return;
    if (plays < 1) plays = kEndlessPlays;
    bool pcm = sound->format_tag == kWaveFormatPcm;
    if (M.stream_mode || !pcm) StopAllSounds();
    if (!pcm) {
        StartStream(sound, plays);
        return;
    }
    // A 16-bit sound without one whole sample has nothing to play (and would never end).
    if (sound->bits_per_sample == 16 && sound->size_bytes <= 1) return;

    M.stream_mode = false;
    SetCurrent(sound);
    M.paused = 0;
    double e = Limited(0.8 - 0.2 * balance, -1, 1);
    double d = Limited(0.8 + 0.2 * balance, -1, 1);
    double left_gain = SafeGain(e * volume);
    double right_gain = SafeGain(d * volume);
    if (std::isnan(balance)) e = d = 0.8;  // no delay either

    for (int32_t i = 0, seen = 0; i < kMixerChannels && seen < M.busy; ++i) {
        MixerChannel& ch = M.channels[i];
        if (ch.size == 0) continue;
        ++seen;
        if (ch.sound != sound) continue;
        // Played again while it plays: the same channel, from the start when restarting.
        int64_t left_delay, right_delay;
        Delays(ch, e, d, &left_delay, &right_delay);
        if (restart) ch.left = ch.right = 0;
        int64_t m = ch.left > ch.right ? ch.left : ch.right;
        ch.left = m - left_delay;
        ch.right = m - right_delay;
        ch.left_gain = left_gain;
        ch.right_gain = right_gain;
        ch.plays = plays;
        return;
    }

    // The channel: a free one before the last busy one, else the one closest to its end;
    // with free channels left a busy one is never taken.
    int32_t kept = -1;
    int64_t least = 0;
    int32_t last_busy = -1;
    for (int32_t i = 0, seen = 0; i < kMixerChannels && seen < M.busy; ++i) {
        const MixerChannel& ch = M.channels[i];
        int64_t left_to_play = ch.size == 0 ? 0 : ch.size - ch.left;
        if (ch.size != 0) ++seen, last_busy = i;
        if (kept < 0 || left_to_play < least) kept = i, least = left_to_play;
    }
    if (kept < 0 || (M.channels[kept].size != 0 && M.busy < kMixerChannels)) {
        kept = last_busy + 1;
        // Past the last channel: the first free one (the original would index past its
        // table here).
        if (kept >= kMixerChannels) {
            for (kept = 0; M.channels[kept].size != 0; ++kept) {
            }
        }
    }
    MixerChannel& ch = M.channels[kept];
    if (ch.size != 0) {
        FreeChannel(ch);
    }
    LoadChannel(&ch, sound);
    if (ch.size == 0) {
        // Converted to nothing (no whole frame).
        Release(ch.sound);
        Release(ch.playing);
        ch = MixerChannel{};
        return;
    }
    ++M.busy;
    int64_t left_delay, right_delay;
    Delays(ch, e, d, &left_delay, &right_delay);
    ch.left = -left_delay;
    ch.right = -right_delay;
    ch.left_gain = left_gain;
    ch.right_gain = right_gain;
    ch.plays = plays;

    if (!M.wave_open) {
        if (!OpenDevice()) {
            FreeAllChannels();
            M.retry = kOpenRetryTicks;
            return;
        }
        M.wave_open = true;
    }
}

void StopSound(const SoundData* sound) {
    if (M.stream_mode) {
        if (sound == M.current) StopAllSounds();
        return;
    }
    for (MixerChannel& ch : M.channels) {
        if (ch.size != 0 && ch.sound == sound) {
            FreeChannel(ch);
            return;
        }
    }
}

void StopAllSounds() {
    if (M.wave_open && M.device_open) {
        int64_t played = CurrentWaveDevice->played_frames();
        if (!MusicActive()) {
            CloseDevice();
        } else if (SoundPending(played)) {
            ResetDevice(played, false);
        }
    }
    FreeAllChannels();
    if (EmptySound != nullptr) SetCurrent(EmptySound);
    CloseSoundStream();
    M.held_frames = M.held_pos = 0;
    M.paused = 0;
    M.wave_open = false;
}

void PauseSound(bool paused) {
    uint8_t value = paused ? 1 : 0;
    if (!M.wave_open || value == M.paused) return;
    M.paused = value;
    // The sounds stop at once and keep what was queued for after the pause; the device
    // itself goes on for the music.
    if (paused && M.device_open) ResetDevice(CurrentWaveDevice->played_frames(), true);
}

uint8_t SoundPausedFlag() {
    return M.paused;
}

double SoundPosition() {
    if (!M.wave_open) return 0;
    if (M.stream_mode) {
        int64_t played = CurrentWaveDevice->played_frames();
        int64_t heard = M.stream_produced - StreamFramesPending(played);
        if (heard < 0) heard = 0;
        return double(heard) / kWaveRate + M.position_base_s;
    }
    for (const MixerChannel& ch : M.channels) {
        if (ch.size == 0 || ch.sound != M.current) continue;
        int64_t p = (ch.left + ch.right) / 2;
        if (p < 0) p = 0;
        if (p > ch.size) p = ch.size;
        return double(p) / (double(ch.bits / 8 * ch.channels) * ch.rate);
    }
    return 0;
}

void SetSoundPosition(double t) {
    if (!M.wave_open || M.paused != 0) return;
    if (!(t >= 0)) t = 0;
    if (!M.stream_mode) {
        for (MixerChannel& ch : M.channels) {
            if (ch.size == 0 || ch.sound != M.current) continue;
            double bytes_per_s = double(ch.bits / 8 * ch.channels) * ch.rate;
            double seconds = double(ch.size) / bytes_per_s;
            double target = std::nearbyint(bytes_per_s * (t < seconds ? t : seconds));
            if (!(target >= 0)) target = 0;
            if (target > double(ch.size)) target = double(ch.size);
            int64_t m = (ch.left + ch.right) / 2;
            int64_t move = int64_t(target) - m;
            ch.left += move;
            ch.right += move;
            return;
        }
        return;
    }
    SoundData* s = M.current;
    int32_t tag = s->format_tag;
    if (tag != 2 && tag != kWaveFormatMpegLayer3) return;
    double bytes_per_s;
    int64_t block;
    if (tag == 2) {
        bytes_per_s = double(int64_t(s->channels) * s->sample_rate / 2);  // whole bytes
        block = 1024;
    } else {
        bytes_per_s = double(HeaderU32(s, 8));
        block = HeaderU16(s, 24);
    }
    if (bytes_per_s < 1) bytes_per_s = 1;
    if (block < 1) block = 1;
    int64_t data_bytes = int64_t(s->size_bytes) - s->header_size_bytes;
    if (data_bytes < 0) data_bytes = 0;
    double seconds = double(data_bytes) / bytes_per_s;
    int64_t offset = int64_t(std::nearbyint(bytes_per_s * (t < seconds ? t : seconds)));
    offset = offset / block * block;
    if (offset < 0) offset = 0;
    if (offset > data_bytes) offset = data_bytes;
    if (M.device_open) ResetDevice(CurrentWaveDevice->played_frames(), false);
    M.held_frames = M.held_pos = 0;
    if (!OpenSoundStream(s, offset, M.stream_loops) && offset == 0) {
        StopAllSounds();
        return;
    }
    // Behind an offset too close to the end no whole frame is left to decode: the device
    // stays open at that position with nothing left to play, until the tick finds it done.
    M.position_base_s = double(offset) / bytes_per_s;
    M.stream_produced = 0;
}

bool IsSoundPlaying(const SoundData* sound) {
    if (!M.wave_open) return false;
    if (sound == nullptr) return true;
    if (M.stream_mode) return sound == M.current;
    for (const MixerChannel& ch : M.channels)
        if (ch.size != 0 && ch.sound == sound) return true;
    return false;
}

int64_t QueuedMusicFrames() {
    if (!M.device_open) return 0;
    int64_t played = CurrentWaveDevice->played_frames();
    int64_t frames = 0;
    for (const MixSlot& s : M.slots) {
        if (s.end <= played || !s.has_music) continue;
        frames += s.frames - UnplayedFrom(s, played);
    }
    return frames;
}

void DropQueuedMusic() {
    if (!M.device_open) return;
    int64_t played = CurrentWaveDevice->played_frames();
    int32_t order[kMixBuffers];
    int32_t pending = PendingSlots(played, order);
    bool music = false;
    for (int32_t i = 0; i < pending; ++i) music = music || M.slots[order[i]].has_music;
    if (!music) return;
    // Everything queued goes; the sounds' part of it is queued again.
    CurrentWaveDevice->reset();
    M.queued = CurrentWaveDevice->played_frames();
    RequeueUnplayed(order, pending, played, false);
}

void FeedSound() {
    if (M.retry >= 0) --M.retry;
    bool music = MusicActive();
    if (!M.device_open && music && M.retry <= 0 && !OpenDevice()) M.retry = kOpenRetryTicks;
    if (!M.device_open) return;
    int64_t played = CurrentWaveDevice->played_frames();
    if (M.paused != 0) {
        // Paused sounds wait; the music goes on.
        if (music) FillBuffers(played, false, true);
        return;
    }
    if (M.wave_open && !SoundLeft() && !SoundPending(played)) {
        // Everything has played.
        StopAllSounds();
        if (!M.device_open) return;
    }
    FillBuffers(played, M.wave_open, music);
    if (!M.wave_open && !music && AllDone(played)) CloseDevice();
}

const MixerChannel& MixerChannelAt(int32_t index) {
    return M.channels[index];
}
int32_t BusyChannels() {
    return M.busy;
}
bool WaveOpen() {
    return M.wave_open;
}
bool WaveDeviceOpen() {
    return M.device_open;
}
int32_t OpenRetryCountdown() {
    return M.retry;
}
