#include "audio/sound_stream.h"

#include <cmath>

#include "platform/sound_decoder.h"
#include "platform/wave_device.h"

namespace {

constexpr int32_t kEndless = 1073741824;
// Decoded source frames kept at once; a step of the conversion spans at most half of them
// (a stream of a higher rate does not open).
constexpr int32_t kWindowFrames = 4096;
constexpr int32_t kMaxSourceChannels = 8;

struct Stream {
    const SoundData* sound;
    const uint8_t* bytes;  // where decoding starts (after the header, at the offset)
    int64_t byte_count;
    int32_t loops_left;  // the current loop included
    SoundDecoderStream* decoder;
    int32_t rate;
    int32_t channels;
    bool at_end;          // every loop decoded
    bool loop_delivered;  // the current loop has delivered a frame
    // Source frames [0, count) of the window, as left and right; `t` is the source
    // position of the next output frame inside the window.
    int32_t count;
    double t;
    double step;  // source frames per output frame
    int16_t window[kWindowFrames * 2];
};
Stream Current = {};

bool StartDecoder() {
    const SoundData* s = Current.sound;
    Current.decoder = CurrentSoundDecoder == nullptr
                          ? nullptr
                          : CurrentSoundDecoder->open(s->data, s->header_size_bytes, Current.bytes,
                                                      Current.byte_count);
    Current.loop_delivered = false;
    return Current.decoder != nullptr;
}

void StopDecoder() {
    if (Current.decoder != nullptr) CurrentSoundDecoder->close(Current.decoder);
    Current.decoder = nullptr;
}

// Appends decoded frames to the window; false when no more come.
bool Decode() {
    int16_t piece[512 * kMaxSourceChannels];
    while (!Current.at_end) {
        int32_t room = kWindowFrames - Current.count;
        if (room <= 0) return true;
        int32_t want = room < 512 ? room : 512;
        int32_t got = Current.decoder != nullptr
                          ? CurrentSoundDecoder->read(Current.decoder, piece, want)
                          : 0;
        if (got > 0) {
            int32_t c = Current.channels;
            for (int32_t k = 0; k < got; ++k) {
                int16_t* w = Current.window + 2 * (Current.count + k);
                w[0] = piece[k * c];
                w[1] = piece[k * c + (c >= 2 ? 1 : 0)];
            }
            Current.count += got;
            Current.loop_delivered = true;
            return true;
        }
        // The end of one loop: the next starts over, unless a loop gave nothing at all.
        StopDecoder();
        bool again =
            Current.loop_delivered && (Current.loops_left == kEndless || --Current.loops_left > 0);
        if (!again || !StartDecoder()) Current.at_end = true;
    }
    return false;
}

// Makes the window hold source frames up to index `last` (relative); false when the data
// ends before it.
bool Ensure(int32_t last) {
    if (last < Current.count) return true;
    // Drop what lies behind the next output frame.
    int32_t keep_from = int32_t(Current.t);
    if (keep_from > Current.count) keep_from = Current.count;  // past the data's end
    if (keep_from > 0) {
        for (int32_t k = keep_from; k < Current.count; ++k) {
            Current.window[2 * (k - keep_from)] = Current.window[2 * k];
            Current.window[2 * (k - keep_from) + 1] = Current.window[2 * k + 1];
        }
        Current.count -= keep_from;
        Current.t -= keep_from;
        last -= keep_from;
    }
    if (last >= kWindowFrames) return false;  // the window is full and cannot take more
    while (last >= Current.count) {
        if (!Decode()) return false;
    }
    return true;
}

}  // namespace

bool OpenSoundStream(const SoundData* sound, int64_t offset_bytes, int32_t loops) {
    CloseSoundStream();
    int64_t data_bytes = int64_t(sound->size_bytes) - sound->header_size_bytes;
    if (data_bytes < 0) data_bytes = 0;
    if (offset_bytes > data_bytes) offset_bytes = data_bytes;
    if (offset_bytes < 0) offset_bytes = 0;
    Current.sound = sound;
    Current.bytes = sound->data + sound->header_size_bytes + offset_bytes;
    Current.byte_count = data_bytes - offset_bytes;
    Current.loops_left = loops < 1 ? 1 : loops;
    Current.at_end = false;
    Current.count = 0;
    Current.t = 0;
    if (!StartDecoder()) {
        Current.sound = nullptr;
        Current.at_end = true;
        return false;
    }
    CurrentSoundDecoder->format(Current.decoder, &Current.rate, &Current.channels);
    // A rate whose step spans more than half the window is no sound anyone recorded, only a
    // broken header: it would have the window wait for frames it cannot hold.
    if (Current.rate < 1 || Current.rate > kWaveRate * (kWindowFrames / 2) ||
        Current.channels < 1 || Current.channels > kMaxSourceChannels) {
        CloseSoundStream();
        return false;
    }
    Current.step = double(Current.rate) / kWaveRate;
    return true;
}

int32_t ReadSoundStream(int16_t* out, int32_t frame_count) {
    if (Current.sound == nullptr) return 0;
    int32_t done = 0;
    const double step = Current.step;
    while (done < frame_count) {
        if (step <= 1) {
            // Up to 22050 Hz: linear between the two source frames around the position.
            int32_t a = int32_t(Current.t);
            if (!Ensure(a)) break;
            a = int32_t(Current.t);
            bool has_next = Ensure(a + 1);
            a = int32_t(Current.t);
            double f = Current.t - a;
            const int16_t* p = Current.window + 2 * a;
            for (int32_t c = 0; c < 2; ++c) {
                double v = has_next ? p[c] + (p[2 + c] - p[c]) * f : p[c];
                out[2 * done + c] = int16_t(std::lround(v));
            }
        } else {
            // Above: the mean of the source frames the output frame spans.
            int32_t a = int32_t(Current.t);
            int32_t span = int32_t(Current.t + step) - a;
            if (span < 1) span = 1;
            if (!Ensure(a)) break;
            Ensure(a + span - 1);
            a = int32_t(Current.t);
            int32_t available = Current.count - a;
            if (span > available) span = available;
            int32_t sum[2] = {0, 0};
            for (int32_t k = 0; k < span; ++k) {
                sum[0] += Current.window[2 * (a + k)];
                sum[1] += Current.window[2 * (a + k) + 1];
            }
            out[2 * done] = int16_t(sum[0] / span);
            out[2 * done + 1] = int16_t(sum[1] / span);
        }
        Current.t += step;
        ++done;
    }
    return done;
}

bool SoundStreamEnded() {
    if (Current.sound == nullptr) return true;
    return Current.at_end && int32_t(Current.t) >= Current.count;
}

void CloseSoundStream() {
    StopDecoder();
    Current.sound = nullptr;
    Current.at_end = true;
    Current.count = 0;
}
