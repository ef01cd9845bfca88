#include "audio/sound_file.h"

#include <cstring>

#include "audio/sound_convert.h"
#include "startup/base/exit.h"

namespace {

constexpr int64_t kMaxSoundBytes = 0x7FFFFFFF - int64_t(sizeof(SoundData));
constexpr uint32_t kMaxFormatBytes = 100000;
constexpr int32_t kMpegHeaderBytes = 30;
constexpr int32_t kId3v1Bytes = 128;

// Reads of the file's bytes; bytes past the end of the file read as 0.
struct ByteSource {
    const uint8_t* bytes;
    int64_t size;
    uint8_t At(int64_t i) const { return i >= 0 && i < size ? bytes[i] : 0; }
    uint32_t U16(int64_t i) const { return At(i) | uint32_t(At(i + 1)) << 8; }
    uint32_t U32(int64_t i) const { return U16(i) | U16(i + 2) << 16; }
    bool Is(int64_t i, const char* text) const {
        for (int64_t k = 0; text[k] != 0; ++k)
            if (At(i + k) != uint8_t(text[k])) return false;
        return true;
    }
};

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

SoundData* NewSoundOf(int64_t size_bytes) {
    if (size_bytes > kMaxSoundBytes) OutOfMemory();
    return NewSound(int32_t(size_bytes));
}

// The stored fields of a PCM sound read from a file: 1 or 2 channels, 8 or 16 bits, and the
// rate class of its rate.
void SnapPcm(SoundData** place, int32_t channels, int32_t bits, int32_t rate) {
    bool convertible = (bits == 8 || bits == 16 || bits == 24 || bits == 32) && channels >= 1;
    if (!convertible) {
        // Fields the samples cannot be converted from are only snapped.
        SoundData* s = *place;
        s->channels = channels == 2 ? 2 : 1;
        s->bits_per_sample = bits == 16 ? 16 : 8;
        s->sample_rate = SnappedFileRate(rate);
        return;
    }
    (*place)->channels = channels;
    (*place)->bits_per_sample = bits;
    (*place)->sample_rate = rate;
    NarrowPcm(place);
    // Only the rate field snaps: the samples stay as they are, so a file of 48000 Hz plays
    // about 8 % slower at 44100 Hz and its length reads accordingly.
    (*place)->sample_rate = SnappedFileRate(rate);
}

bool ReadWav(const ByteSource& in, SoundData** sound, int64_t* end_bytes) {
    uint32_t riff_bytes = in.U32(4);
    uint32_t format_bytes = in.U32(16);
    if (!in.Is(0, "RIFF") || riff_bytes < 36 || !in.Is(8, "WAVEfmt ") ||
        format_bytes > kMaxFormatBytes) {
        return false;
    }
    int32_t tag = int32_t(in.U16(20));
    if (format_bytes < 18) {
        tag = kWaveFormatPcm;
        format_bytes = 16;
    }
    int32_t channels = int32_t(in.U16(22));
    int32_t rate = int32_t(in.U32(24));
    int32_t bits = int32_t(in.U16(34));
    const int64_t end = int64_t(riff_bytes) + 8;
    int64_t pos = 20 + int64_t(format_bytes);
    // RIFF pads a chunk of odd size with a zero byte; skipped here, where the original walk
    // lands on the pad and misses every chunk behind it.
    if ((format_bytes & 1) != 0 && in.At(pos) == 0 && pos < in.size) ++pos;
    while (pos < end) {
        // A chunk header past the end of the file: there is no "data" chunk.
        if (pos + 8 > in.size) return false;
        int32_t chunk_bytes = int32_t(in.U32(pos + 4));
        if (chunk_bytes < 0) return false;
        if (in.Is(pos, "data")) {
            // A size beyond the end of the file: only what the file holds (the original
            // allocates the whole size it claims).
            int64_t held = in.size - (pos + 8);
            int64_t n = chunk_bytes < held ? chunk_bytes : held;
            const uint8_t* samples = in.bytes + pos + 8;
            SoundData* s;
            if (tag == kWaveFormatPcm) {
                s = NewSoundOf(n);
                if (n > 0) std::memcpy(s->data, samples, size_t(n));
                Release(*sound);
                *sound = s;
                SnapPcm(sound, channels, bits, rate);
            } else {
                s = NewSoundOf(int64_t(format_bytes) + n);
                uint8_t* h = s->data;
                Put16(h, uint32_t(tag));
                Put16(h + 2, uint32_t(channels));
                Put32(h + 4, uint32_t(rate));
                Put32(h + 8, in.U32(28));
                Put16(h + 12, in.U16(32));
                Put16(h + 14, uint32_t(bits));
                for (uint32_t k = 16; k < format_bytes; ++k) h[k] = in.At(20 + k);
                Put16(h + 16, format_bytes - 18);
                if (n > 0) std::memcpy(h + format_bytes, samples, size_t(n));
                s->format_tag = tag;
                s->channels = channels;
                s->bits_per_sample = bits;
                s->sample_rate = rate;
                s->header_size_bytes = int32_t(format_bytes);
                Release(*sound);
                *sound = s;
            }
            *end_bytes = end;
            return true;
        }
        pos += 8 + int64_t(chunk_bytes);
        if ((chunk_bytes & 1) != 0 && pos < in.size && in.At(pos) == 0) ++pos;
    }
    return false;
}

// Bitrates of Layer III in kbit/s by index 1 … 14: MPEG-1, then MPEG-2.
constexpr int32_t kMpeg1Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                    112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

bool ReadMpeg(const ByteSource& in, SoundData** sound, int64_t* end_bytes) {
    uint32_t b0 = in.At(0), b1 = in.At(1), b2 = in.At(2), b3 = in.At(3);
    int32_t layer = int32_t(b1 >> 1) & 3;
    int32_t rate_index = int32_t(b2 >> 2) & 3;
    int32_t bitrate_index = int32_t(b2 >> 4);
    if (b0 != 0xFF || (b1 & 0xF0) != 0xF0 || layer != 1 || rate_index == 3 || bitrate_index == 0 ||
        bitrate_index == 15) {
        return false;
    }
    bool mpeg1 = (b1 & 8) != 0;
    constexpr int32_t kRates[3] = {44100, 48000, 32000};
    int32_t rate = mpeg1 ? kRates[rate_index] : kRates[rate_index] / 2;
    int32_t channels = (b3 >> 6) == 3 ? 1 : 2;
    int32_t byte_rate = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrate_index] * 125;
    int64_t file_bytes = in.size;
    SoundData* s = NewSoundOf(file_bytes + kMpegHeaderBytes);
    uint8_t* h = s->data;
    Put16(h, uint32_t(kWaveFormatMpegLayer3));
    Put16(h + 2, uint32_t(channels));
    Put32(h + 4, uint32_t(rate));
    Put32(h + 8, uint32_t(byte_rate));
    Put16(h + 12, 1);  // block align
    Put16(h + 14, 0);  // bits
    Put16(h + 16, 12);
    Put16(h + 18, 1);  // wID: MPEGLAYER3_ID_MPEG
    Put32(h + 20, 2);  // fdwFlags: MPEGLAYER3_FLAG_PADDING_OFF
    Put16(h + 24, uint32_t((mpeg1 ? 576 : 288) * int64_t(byte_rate) * channels / rate));
    Put16(h + 26, 1);     // frames per block
    Put16(h + 28, 1393);  // codec delay
    if (file_bytes > 0) std::memcpy(h + kMpegHeaderBytes, in.bytes, size_t(file_bytes));
    s->sample_rate = rate;
    s->format_tag = kWaveFormatMpegLayer3;
    s->channels = channels;
    s->bits_per_sample = 0;
    s->header_size_bytes = kMpegHeaderBytes;
    if (s->size_bytes >= kMpegHeaderBytes + kId3v1Bytes &&
        std::memcmp(s->data + s->size_bytes - kId3v1Bytes, "TAG", 3) == 0) {
        s->size_bytes -= kId3v1Bytes;
    }
    Release(*sound);
    *sound = s;
    *end_bytes = file_bytes;
    return true;
}

}  // namespace

bool ReadSoundFromBytes(const uint8_t* bytes, int64_t size, SoundData** sound, int64_t* end_bytes) {
    if (bytes == nullptr || size < 0) size = 0;
    ByteSource in{bytes, size};
    if (in.Is(0, "RIFF") && in.U32(4) >= 36 && in.Is(8, "WAVEfmt ") &&
        in.U32(16) <= kMaxFormatBytes) {
        return ReadWav(in, sound, end_bytes);
    }
    return ReadMpeg(in, sound, end_bytes);
}

int64_t SoundFileBytes(const SoundData* sound) {
    return (sound->format_tag == kWaveFormatPcm ? 44 : 28) + int64_t(sound->size_bytes);
}

void WriteSoundToBytes(const SoundData* s, uint8_t* out) {
    uint32_t size = uint32_t(s->size_bytes);
    std::memcpy(out, "RIFF", 4);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    if (s->format_tag == kWaveFormatPcm) {
        uint32_t frame_bytes = uint32_t(s->bits_per_sample / 8 * s->channels);
        Put32(out + 4, size + 36);
        Put32(out + 16, 16);
        Put16(out + 20, 1);
        Put16(out + 22, uint32_t(s->channels));
        Put32(out + 24, uint32_t(s->sample_rate));
        Put32(out + 28, frame_bytes * uint32_t(s->sample_rate));
        Put16(out + 32, frame_bytes);
        Put16(out + 34, uint32_t(s->bits_per_sample));
        std::memcpy(out + 36, "data", 4);
        Put32(out + 40, size);
        if (size > 0) std::memcpy(out + 44, s->data, size);
        return;
    }
    uint32_t header = uint32_t(s->header_size_bytes);
    if (header > size) header = size;
    Put32(out + 4, size + 20);
    Put32(out + 16, header);
    if (header > 0) std::memcpy(out + 20, s->data, header);
    std::memcpy(out + 20 + header, "data", 4);
    Put32(out + 24 + header, size - header);
    if (size > header) std::memcpy(out + 28 + header, s->data + header, size - header);
}
