// Sound values: the conversions, joins and tones sample by sample, and WAV and MPEG files
// read and written byte by byte, broken files included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/media/sound.h"
#include "audio/sound_convert.h"
#include "audio/sound_file.h"
#include "startup/base/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SoundFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateEmptySound();
    }
};

// A sound value holding `data`, with the given fields; one reference.
SoundData* Sound(const Bytes& data, int32_t bits, int32_t channels, int32_t rate = 22050) {
    SoundData* s = NewSound(int32_t(data.size()));
    if (!data.empty()) std::memcpy(s->data, data.data(), data.size());
    s->bits_per_sample = bits;
    s->channels = channels;
    s->sample_rate = rate;
    return s;
}
Bytes Le16(std::vector<int32_t> samples) {
    Bytes b;
    for (int32_t v : samples) b.push_back(uint8_t(v)), b.push_back(uint8_t(uint32_t(v) >> 8));
    return b;
}
std::vector<int32_t> Samples16(const SoundData* s) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i + 1 < s->size_bytes; i += 2)
        v.push_back(int16_t(uint16_t(s->data[i] | s->data[i + 1] << 8)));
    return v;
}
Bytes DataOf(const SoundData* s) {
    return Bytes(s->data, s->data + s->size_bytes);
}

void Put(Bytes& b, const char* text) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(text[k]));
}
void Put32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}

// A WAV image: the "fmt " chunk (`fmt_extra` behind its 16 bytes), the chunks given
// before "data", then "data" (its size field may claim more than `data`).
struct Wav {
    uint32_t tag = 1, channels = 1, rate = 22050, bits = 16;
    Bytes fmt_extra;
    Bytes before;  // whole chunks before "data"
    Bytes data;
    int64_t data_size_field = -1;  // -1: the size of `data`
    Bytes Build() const {
        Bytes b;
        Put(b, "RIFF");
        Put32(b, 0);
        Put(b, "WAVE");
        Put(b, "fmt ");
        Put32(b, uint32_t(16 + fmt_extra.size()));
        Put16(b, tag);
        Put16(b, channels);
        Put32(b, rate);
        Put32(b, rate * bits / 8 * channels);
        Put16(b, bits / 8 * channels);
        Put16(b, bits);
        b.insert(b.end(), fmt_extra.begin(), fmt_extra.end());
        b.insert(b.end(), before.begin(), before.end());
        Put(b, "data");
        Put32(b, uint32_t(data_size_field < 0 ? int64_t(data.size()) : data_size_field));
        b.insert(b.end(), data.begin(), data.end());
        uint32_t riff = uint32_t(b.size() - 8);
        for (int k = 0; k < 4; ++k) b[4 + k] = uint8_t(riff >> (8 * k));
        return b;
    }
};

// Reads `file`; the sound (one reference) or null when the read failed, and the end offset.
SoundData* Read(const Bytes& file, int64_t* end = nullptr) {
    SoundData* s = EmptySound;
    AddRef(s);
    int64_t e = -7;
    if (!ReadSoundFromBytes(file.data(), int64_t(file.size()), &s, &e)) {
        EXPECT_EQ(s, EmptySound);
        EXPECT_EQ(e, -7);
        Release(s);
        return nullptr;
    }
    if (end != nullptr) *end = e;
    return s;
}

// ---- conversions ----

TEST_F(SoundFileTest, BitDepthConversionsFollowTheirFormulas) {
    SoundData* s = Sound(Le16({32767, -32768, 0, 127, 128, -129}), 16, 1);
    SoundTo8Bits(&s);
    EXPECT_EQ(s->bits_per_sample, 8);
    EXPECT_EQ(DataOf(s), (Bytes{255, 0, 128, 128, 129, 127}));  // 32767 gives 255
    SoundTo8Bits(&s);                                           // already 8 bits
    EXPECT_EQ(s->size_bytes, 6);
    Release(s);

    s = Sound({0, 128, 255}, 8, 1);
    SoundTo16Bits(&s);
    EXPECT_EQ(s->bits_per_sample, 16);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{-32768, 0, 32512}));
    Release(s);
}

TEST_F(SoundFileTest, ChannelConversionsDuplicateAndAverage) {
    SoundData* s = Sound(Le16({5, -7}), 16, 1);
    SoundToStereo(&s);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{5, 5, -7, -7}));
    Release(s);

    // 16 bits: the mean toward zero; 8 bits: alternately rounded down and up.
    s = Sound(Le16({3, 4, -3, -4}), 16, 2);
    SoundToMono(&s);
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{3, -3}));
    Release(s);
    s = Sound({1, 2, 1, 2, 10, 11}, 8, 2);
    SoundToMono(&s);
    EXPECT_EQ(DataOf(s), (Bytes{1, 2, 10}));
    Release(s);
}

TEST_F(SoundFileTest, ResamplingInterpolatesWithHalvesToEven) {
    struct Case {
        Bytes data;
        int32_t bits;
        double factor;
        Bytes expected;
    };
    const Case cases[] = {
        {{0, 100, 200}, 8, 0.5, {0, 50, 100, 150, 200, 200}},  // the last frame repeats
        {{0, 100, 200}, 8, 2, {0, 200}},                       // round(1.5) = 2 frames
        {Le16({0, 1}), 16, 0.5, Le16({0, 0, 1, 1})},           // round(0.5) = 0
        {Le16({0, 3}), 16, 0.5, Le16({0, 2, 3, 3})},           // round(1.5) = 2
        {{7, 9}, 8, 1, {7, 9}},                                // factor 1: unchanged
    };
    for (const Case& c : cases) {
        SoundData* s = Sound(c.data, c.bits, 1);
        ResampleSound(&s, c.factor);
        EXPECT_EQ(DataOf(s), c.expected) << "factor " << c.factor;
        EXPECT_EQ(s->sample_rate, 22050);
        Release(s);
    }
    // Factors are limited to 0.01 … 100; not a number counts as 0.01.
    SoundData* s = Sound(Le16({1, 2, 3}), 16, 1);
    ResampleSound(&s, std::nan(""));
    EXPECT_EQ(s->size_bytes, 600);
    ResampleSound(&s, 1e9);
    EXPECT_EQ(s->size_bytes, 6);
    Release(s);
    // Stereo frames interpolate per channel; sizes stay whole frames.
    s = Sound(Le16({0, 1000, 100, 1100}), 16, 2);
    ResampleSound(&s, 0.75);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{0, 1000, 75, 1075}));
    Release(s);
}

TEST_F(SoundFileTest, RateChangesResampleAndSetTheRate) {
    SoundData* s = Sound({10, 20, 30, 40}, 8, 1, 22050);
    ChangeSoundRate(&s, 11025);
    EXPECT_EQ(s->sample_rate, 11025);
    EXPECT_EQ(DataOf(s), (Bytes{10, 30}));
    ChangeSoundRate(&s, 11025);  // the same rate: unchanged
    EXPECT_EQ(s->size_bytes, 2);
    Release(s);
}

TEST_F(SoundFileTest, JoinsBringBothSoundsToOneForm) {
    // 8-bit mono 11025 Hz and 16-bit stereo 22050 Hz: 16-bit stereo at 22050 Hz.
    SoundData* a = Sound({128, 255}, 8, 1, 11025);
    SoundData* b = Sound(Le16({1, 2}), 16, 2, 22050);
    JoinSounds(&a, b);
    EXPECT_EQ(a->bits_per_sample, 16);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->sample_rate, 22050);
    // The first: 0, 32512 at 16 bits, doubled in rate (4 frames), then b's frame.
    EXPECT_EQ(Samples16(a),
              (std::vector<int32_t>{0, 0, 16256, 16256, 32512, 32512, 32512, 32512, 1, 2}));
    EXPECT_EQ(b->refs, 1);  // the operand is untouched
    Release(b);
    Release(a);

    // The first sound's part frame is dropped; the second is appended whole.
    a = Sound({1, 2, 3}, 16, 1);
    b = Sound({9}, 16, 1);
    JoinSounds(&a, b);
    EXPECT_EQ(DataOf(a), (Bytes{1, 2, 9}));
    Release(a);
    // Rates of the join's classes: the higher rate's class.
    EXPECT_EQ(JoinRate(11050), 11025);
    EXPECT_EQ(JoinRate(11051), 22050);
    EXPECT_EQ(JoinRate(22100), 22050);
    EXPECT_EQ(JoinRate(22101), 44100);
    // Compressed sounds are not joined.
    a = Sound({1, 2}, 0, 1);
    a->format_tag = 85;
    JoinSounds(&a, b);
    EXPECT_EQ(a->size_bytes, 2);
    Release(a);
    Release(b);
}

TEST_F(SoundFileTest, TonesAreWholePeriodsOfASine) {
    struct Case {
        double frequency, duration;
        int32_t samples;
    };
    const Case cases[] = {
        {1000, 1, 22050},     {-1000, 1, 22050}, {0, 0, 22050},  // 1 Hz, at least one period
        {30000, 0.01, 220},   {440, 0.5, 11025}, {3, 0.1, 0},    // round(0.3) = 0 → 1 period
        {std::nan(""), 1, 0},
    };
    for (const Case& c : cases) {
        SoundData* tone = MakeTone(c.frequency, c.duration);
        int32_t expected = c.samples;
        if (c.frequency == 3) expected = int32_t(std::nearbyint(1.0 / 3 * 22050));
        EXPECT_EQ(tone->size_bytes, 2 * expected) << c.frequency;
        EXPECT_EQ(tone->sample_rate, 22050);
        EXPECT_EQ(tone->bits_per_sample, 16);
        EXPECT_EQ(tone->channels, 1);
        Release(tone);
    }
    SoundData* tone = MakeTone(440, 0.5);
    std::vector<int32_t> s = Samples16(tone);
    const int32_t n = int32_t(s.size());
    for (int32_t j : {0, 1, 2, 17, 5000, n - 1}) {
        long double arg = 3.141592653589793238462643383279502884L * 440 * (n - j) / 11025;
        EXPECT_NEAR(s[size_t(j)], 32767 * std::sin(double(arg)), 0.5001) << j;
    }
    Release(tone);
}

TEST_F(SoundFileTest, DurationsFollowTheByteRate) {
    SoundData* s = Sound(Bytes(176400), 16, 2, 44100);
    EXPECT_DOUBLE_EQ(SoundDuration(s), 1);
    Release(s);
    // Compressed: MPEG formats by the header's average byte rate, others by rate × channels / 2.
    Bytes mpeg(30 + 16000);
    mpeg[8] = 0x80, mpeg[9] = 0x3E;  // 16000 bytes per second
    s = Sound(mpeg, 0, 2, 44100);
    s->format_tag = 85;
    s->header_size_bytes = 30;
    EXPECT_DOUBLE_EQ(SoundDuration(s), 1);
    s->format_tag = 2;
    EXPECT_DOUBLE_EQ(SoundDuration(s), 16000.0 / 44100);
    Release(s);
}

// ---- reading WAV images ----

TEST_F(SoundFileTest, PcmWavReadsItsFieldsAndData) {
    Wav w;
    w.rate = 22050;
    w.data = Le16({1, -2, 3});
    Bytes file = w.Build();
    file.insert(file.end(), {0xAA, 0xBB});  // after the RIFF: not read
    int64_t end = 0;
    SoundData* s = Read(file, &end);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(end, int64_t(file.size()) - 2);
    EXPECT_EQ(s->format_tag, 1);
    EXPECT_EQ(s->sample_rate, 22050);
    EXPECT_EQ(s->bits_per_sample, 16);
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(s->header_size_bytes, 0);
    EXPECT_EQ(DataOf(s), w.data);
    Release(s);
}

TEST_F(SoundFileTest, StoredFieldsSnapWithoutResampling) {
    struct Case {
        uint32_t rate, bits, channels;
        int32_t stored_rate, stored_bits, stored_channels;
        int64_t frames_in, frames_out;
    };
    const Case cases[] = {
        {11025, 8, 1, 11025, 8, 1, 100, 100},   {16536, 8, 1, 11025, 8, 1, 100, 100},
        {16537, 16, 2, 22050, 16, 2, 100, 100}, {33075, 16, 1, 22050, 16, 1, 100, 100},
        {33076, 16, 1, 44100, 16, 1, 100, 100}, {48000, 16, 2, 44100, 16, 2, 480, 480},
        {8000, 8, 1, 11025, 8, 1, 80, 80},      {44100, 24, 2, 44100, 16, 2, 10, 10},
        {22050, 32, 1, 22050, 16, 1, 10, 10},   {22050, 16, 6, 22050, 16, 2, 10, 10},
        {22050, 12, 1, 22050, 8, 1, 10, 10},  // not convertible: only the fields snap
        {22050, 8, 0, 22050, 8, 1, 10, 10},     {50, 8, 1, 11025, 8, 1, 10, 10},
    };
    for (const Case& c : cases) {
        Wav w;
        w.rate = c.rate, w.bits = c.bits, w.channels = c.channels;
        int32_t frame_bytes = int32_t(std::max<uint32_t>(c.bits / 8 * c.channels, 1));
        w.data = Bytes(size_t(c.frames_in * frame_bytes), 0x40);
        SoundData* s = Read(w.Build());
        ASSERT_NE(s, nullptr) << c.rate;
        EXPECT_EQ(s->sample_rate, c.stored_rate) << c.rate << " Hz " << c.bits;
        EXPECT_EQ(s->bits_per_sample, c.stored_bits) << c.rate << " Hz " << c.bits;
        EXPECT_EQ(s->channels, c.stored_channels) << c.rate << " Hz " << c.bits;
        int32_t out_frame = std::max(c.stored_bits / 8 * c.stored_channels, 1);
        EXPECT_EQ(s->size_bytes, c.frames_out * out_frame) << c.rate << " Hz " << c.bits;
        Release(s);
    }
}

TEST_F(SoundFileTest, WideAndManyChannelSamplesKeepTheirLoudestBytes) {
    Wav w;
    w.bits = 24, w.channels = 2;
    w.data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    SoundData* s = Read(w.Build());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DataOf(s), (Bytes{0x22, 0x33, 0x55, 0x66}));
    Release(s);
    w.bits = 16, w.channels = 3;
    w.data = Le16({1, 2, 3, 4, 5, 6});
    s = Read(w.Build());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{1, 2, 4, 5}));
    Release(s);
}

TEST_F(SoundFileTest, ChunksArePaddedAndDataIsLimitedToTheFile) {
    // An odd chunk before "data" with its zero pad byte.
    Wav w;
    w.before = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    w.data = Le16({7, 8});
    SoundData* s = Read(w.Build());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{7, 8}));
    Release(s);
    // An odd chunk without a pad (as odd format headers are written): still found.
    w.before = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c'};
    s = Read(w.Build());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Samples16(s), (std::vector<int32_t>{7, 8}));
    Release(s);
    // A data size beyond the file: only what the file holds; the end as the RIFF says.
    w.before.clear();
    w.data_size_field = 0x7FFFFFF0;
    int64_t end = 0;
    Bytes file = w.Build();
    s = Read(file, &end);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size_bytes, 4);
    EXPECT_EQ(end, int64_t(file.size()));
    Release(s);
}

TEST_F(SoundFileTest, CompressedWavKeepsItsFormatHeader) {
    Wav w;
    w.tag = 17, w.bits = 4, w.channels = 1, w.rate = 8000;
    w.fmt_extra = {2, 0, 0xF9, 0x01};  // cbSize 2, samples per block 505
    w.data = {1, 2, 3, 4, 5};
    SoundData* s = Read(w.Build());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format_tag, 17);
    EXPECT_EQ(s->sample_rate, 8000);  // as stored: not snapped
    EXPECT_EQ(s->bits_per_sample, 4);
    EXPECT_EQ(s->header_size_bytes, 20);
    ASSERT_EQ(s->size_bytes, 25);
    EXPECT_EQ(s->data[0], 17);
    EXPECT_EQ(s->data[16], 2);  // cbSize = 20 - 18
    EXPECT_EQ(s->data[18], 0xF9);
    EXPECT_EQ(Bytes(s->data + 20, s->data + 25), w.data);

    // Written back: the header as the "fmt " chunk, and read again the same.
    Bytes out(size_t(SoundFileBytes(s)));
    WriteSoundToBytes(s, out.data());
    EXPECT_EQ(out, w.Build());
    SoundData* again = Read(out);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(DataOf(again), DataOf(s));
    Release(again);
    Release(s);

    // A format chunk shorter than 18 bytes is PCM whatever its tag says.
    w = Wav{};
    w.tag = 2;
    w.data = Le16({1});
    s = Read(w.Build());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format_tag, 1);
    Release(s);
}

TEST_F(SoundFileTest, BrokenFilesFail) {
    Wav w;
    w.data = Le16({1, 2});
    const Bytes good = w.Build();
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases = {{"empty", {}}, {"short", Bytes(good.begin(), good.begin() + 20)}};
    Bytes b = good;
    b[4] = 35, b[5] = b[6] = b[7] = 0;  // RIFF size below 36
    cases.push_back({"riff size", b});
    b = good;
    b[8] = 'X';
    cases.push_back({"not WAVE", b});
    b = good;
    b[16] = 0xA1, b[17] = 0x86, b[18] = 0x01;  // fmt length 100001
    cases.push_back({"format too long", b});
    b = good;
    b[36] = 'x';  // "data" renamed: no data chunk before the end
    cases.push_back({"no data", b});
    b = good;
    b[43] = 0x80;  // data size negative
    cases.push_back({"negative size", b});
    b = Bytes(good.begin(), good.begin() + 40);  // a chunk header past the end of the file
    cases.push_back({"truncated header", b});
    cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o'}});
    for (const Case& c : cases) EXPECT_EQ(Read(c.file), nullptr) << c.what;
}

// ---- MPEG Layer-3 streams ----

TEST_F(SoundFileTest, MpegStreamsGetTheirFormatHeader) {
    struct Case {
        Bytes frame;
        int32_t rate, channels, byte_rate, block;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 44100, 2, 16000, 417},  // MPEG-1, 128 kbit/s
        {{0xFF, 0xF3, 0x48, 0xC0}, 16000, 1, 4000, 72},    // MPEG-2, 32 kbit/s, mono
        {{0xFF, 0xFA, 0xE4, 0x00}, 48000, 2, 40000, 960},  // 320 kbit/s, no CRC
    };
    for (const Case& c : cases) {
        Bytes file = c.frame;
        file.resize(200, 0x55);
        int64_t end = 0;
        SoundData* s = Read(file, &end);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(end, 200);
        EXPECT_EQ(s->format_tag, 85);
        EXPECT_EQ(s->sample_rate, c.rate);
        EXPECT_EQ(s->channels, c.channels);
        EXPECT_EQ(s->bits_per_sample, 0);
        EXPECT_EQ(s->header_size_bytes, 30);
        ASSERT_EQ(s->size_bytes, 230);
        Bytes h(s->data, s->data + 30);
        Bytes expected;
        Put16(expected, 85), Put16(expected, uint32_t(c.channels)),
            Put32(expected, uint32_t(c.rate));
        Put32(expected, uint32_t(c.byte_rate)), Put16(expected, 1), Put16(expected, 0);
        Put16(expected, 12), Put16(expected, 1), Put32(expected, 2);
        Put16(expected, uint32_t(c.block)), Put16(expected, 1), Put16(expected, 1393);
        EXPECT_EQ(h, expected);
        EXPECT_EQ(Bytes(s->data + 30, s->data + 230), file);
        Release(s);
    }
}

TEST_F(SoundFileTest, AnId3v1TagIsDropped) {
    Bytes file = {0xFF, 0xFB, 0x90, 0x64};
    file.resize(300, 0);
    Bytes tagged = file;
    std::memcpy(tagged.data() + 300 - 128, "TAG", 3);
    SoundData* s = Read(tagged);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size_bytes, 330 - 128);
    Release(s);
    s = Read(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size_bytes, 330);
    Release(s);
    // Only a file of 128 bytes or more has room for a tag.
    Bytes small = {0xFF, 0xFB, 0x90, 0x64, 'T', 'A', 'G'};
    s = Read(small);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size_bytes, 37);
    Release(s);
}

TEST_F(SoundFileTest, InvalidFrameHeadersFail) {
    const Bytes cases[] = {
        {0xFE, 0xFB, 0x90, 0x64},  // no sync
        {0xFF, 0xEB, 0x90, 0x64},  // MPEG 2.5 (sync nibble not F)
        {0xFF, 0xFD, 0x90, 0x64},  // Layer II
        {0xFF, 0xFB, 0x0C, 0x64},  // free bitrate, reserved rate
        {0xFF, 0xFB, 0xF0, 0x64},  // bitrate index 15
        {0xFF, 0xFB, 0x9C, 0x64},  // rate index 3
        {'I', 'D', '3', 4},        // an ID3v2 tag first
    };
    for (const Bytes& c : cases) EXPECT_EQ(Read(c), nullptr) << int(c[1]) << " " << int(c[2]);
}

// ---- writing ----

TEST_F(SoundFileTest, PcmIsWrittenAsTheCanonicalWav) {
    SoundData* s = Sound({1, 2, 3}, 8, 1, 11025);
    Bytes out(size_t(SoundFileBytes(s)));
    ASSERT_EQ(out.size(), 47u);
    WriteSoundToBytes(s, out.data());
    Wav w;
    w.rate = 11025, w.bits = 8;
    w.data = {1, 2, 3};
    EXPECT_EQ(out, w.Build());  // RIFF size 39 = size + 36, no pad byte
    Release(s);
}

}  // namespace
