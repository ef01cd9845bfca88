#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/media/codec.h"
#include "graphics/media/colour.h"
#include "graphics/media/loader_unpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the codec's bit stream from a list of bits and byte fields, independently of the
// run-time's encoder: each 16-bit word (low bit first) is followed by the byte fields taken
// while it was the current word.
class StreamBuilder {
public:
    StreamBuilder& Bit(int bit) {
        if (bit_count_ == 16) {
            Finish();
            word_pos_ = out_.size();
            out_.resize(out_.size() + 2);
            word_ = 0;
            bit_count_ = 0;
        }
        word_ |= uint32_t(bit & 1) << bit_count_++;
        return *this;
    }
    StreamBuilder& Bits(std::initializer_list<int> bits) {
        for (int b : bits) Bit(b);
        return *this;
    }
    StreamBuilder& BitsLow(uint32_t value, int count) {
        for (int k = 0; k < count; ++k) Bit(int(value >> k) & 1);
        return *this;
    }
    StreamBuilder& BitsHigh(uint32_t value, int count) {
        for (int k = count - 1; k >= 0; --k) Bit(int(value >> k) & 1);
        return *this;
    }
    StreamBuilder& Byte(int value) {
        out_.push_back(uint8_t(value));
        return *this;
    }
    // Literal codes of the image codec: flag 0, then the byte.
    StreamBuilder& Literals(std::initializer_list<int> values) {
        for (int v : values) Bit(0).Byte(v);
        return *this;
    }
    Bytes Done() {
        Finish();
        return out_;
    }

private:
    void Finish() {
        if (word_pos_ == SIZE_MAX) return;
        out_[word_pos_] = uint8_t(word_);
        out_[word_pos_ + 1] = uint8_t(word_ >> 8);
    }
    Bytes out_;
    size_t word_pos_ = SIZE_MAX;
    uint32_t word_ = 0;
    int bit_count_ = 16;
};

// Input in a heap block of exactly its size, so a read past it is caught by the sanitizer.
struct ExactBlock {
    explicit ExactBlock(const Bytes& bytes) : data(new uint8_t[bytes.size()]) {
        if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
        size = int32_t(bytes.size());
    }
    std::unique_ptr<uint8_t[]> data;
    int32_t size;
};

constexpr uint8_t kUntouched = 0xEE;

// Decodes into an exact-size output prefilled with kUntouched; returns the consumed count.
int32_t Decode(const Bytes& stream, int32_t size, int32_t width, Bytes& pixels) {
    ExactBlock in(stream);
    std::unique_ptr<uint8_t[]> out(new uint8_t[std::max(1, size)]);
    std::memset(out.get(), kUntouched, size_t(std::max(1, size)));
    int32_t consumed = DecodeImage(out.get(), in.data.get(), in.size, size, width);
    pixels.assign(out.get(), out.get() + std::max(0, size));
    return consumed;
}

Bytes Encode(const Bytes& pixels, int32_t width) {
    const int32_t size = int32_t(pixels.size());
    const int32_t bound = EncodedImageBoundBytes(size);
    std::unique_ptr<uint8_t[]> out(new uint8_t[std::max(1, bound)]);
    int32_t written = EncodeImage(out.get(), pixels.data(), size, width);
    EXPECT_LE(written, bound);
    return Bytes(out.get(), out.get() + written);
}

// ---- DecodeImage ---------------------------------------------------------------------------

TEST(DecodeImage, OneLiteralStreamYieldsItsByteAndStops) {
    const Bytes stream = {0x00, 0x00, 0x5A, 0x12, 0x34};  // word with bit 0 = 0, then the byte
    Bytes pixels;
    EXPECT_EQ(Decode(stream, 1, 1, pixels), 3);
    EXPECT_EQ(pixels, Bytes({0x5A}));
}

// Every code of the table, each after a prefix of literals that gives it something to copy.
TEST(DecodeImage, EveryCodeWritesItsPixels) {
    const Bytes row = {10, 11, 12, 13};  // first row, width 4
    struct Case {
        const char* name;
        std::vector<int> bits;  // the code after the four literals
        Bytes expected_tail;    // pixels it writes (size is just large enough)
    };
    const std::vector<Case> cases = {
        {"literal", {0}, {99}},
        {"previous", {1, 0, 0}, {13}},
        {"previous x22", {1, 0, 1, 0, 0, 0}, Bytes(22, 13)},
        {"two back", {1, 0, 1, 1, 0, 0}, {12}},
        {"previous x2", {1, 0, 1, 0, 1, 0}, {13, 13}},
        {"previous x5", {1, 0, 1, 1, 0, 1}, Bytes(5, 13)},
        {"previous x7", {1, 0, 1, 1, 1, 1}, Bytes(7, 13)},
        {"above", {1, 1, 0}, {10}},
        {"above x22", {1, 1, 1, 0, 0, 0}, {10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12,
                                           13, 10, 11, 12, 13, 10, 11, 12, 13, 10, 11}},
        {"above-right", {1, 1, 1, 1, 0, 0}, {11}},
        {"above x3", {1, 1, 1, 1, 1, 0}, {10, 11, 12}},
        {"above x7", {1, 1, 1, 1, 1, 1}, {10, 11, 12, 13, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        StreamBuilder b;
        for (uint8_t p : row) b.Bit(0).Byte(p);
        for (int bit : c.bits) b.Bit(bit);
        if (c.bits.size() == 1) b.Byte(99);
        const Bytes stream = b.Done();
        Bytes expected = row;
        expected.insert(expected.end(), c.expected_tail.begin(), c.expected_tail.end());
        Bytes pixels;
        const int32_t consumed = Decode(stream, int32_t(expected.size()), 4, pixels);
        EXPECT_EQ(pixels, expected) << c.name;
        EXPECT_EQ(consumed, int32_t(stream.size())) << c.name;
    }
}

TEST(DecodeImage, BitOrderAcrossWords) {
    // Word 0x0002: literal flag 0, then 1 0 0 (repeat previous); the literal byte follows.
    Bytes pixels;
    EXPECT_EQ(Decode({0x02, 0x00, 0xAA}, 2, 0, pixels), 3);
    EXPECT_EQ(pixels, Bytes({0xAA, 0xAA}));
    // Seventeen literals: the first word carries 16 flags and 16 bytes; the 17th flag needs a
    // second word, read from behind those bytes.
    Bytes stream = {0x00, 0x00};
    for (int k = 0; k < 16; ++k) stream.push_back(uint8_t(k));
    stream.insert(stream.end(), {0x00, 0x00, 0x10});
    EXPECT_EQ(Decode(stream, 17, 0, pixels), 21);
    for (int k = 0; k < 17; ++k) EXPECT_EQ(pixels[k], k);
}

TEST(DecodeImage, RunsAreCutAtTheEndOfTheImage) {
    const Bytes prev22 = StreamBuilder().Literals({7}).Bits({1, 0, 1, 0, 0, 0}).Done();
    Bytes pixels;
    EXPECT_EQ(Decode(prev22, 5, 0, pixels), int32_t(prev22.size()));
    EXPECT_EQ(pixels, Bytes(5, 7));
    // Width 2: an above run of 7 after two literals, with room for three pixels more.
    const Bytes above7 = StreamBuilder().Literals({1, 2}).Bits({1, 1, 1, 1, 1, 1}).Done();
    EXPECT_EQ(Decode(above7, 5, 2, pixels), int32_t(above7.size()));
    EXPECT_EQ(pixels, Bytes({1, 2, 1, 2, 1}));
}

TEST(DecodeImage, WidthOutsideTwoToSizeMeansOneRow) {
    // Literal, then "above": with the whole image as one row there is no row above, so the
    // code ends decoding and leaves the rest as it was.
    const Bytes stream = StreamBuilder().Literals({5}).Bits({1, 1, 0}).Done();
    for (int32_t width : {-3, 0, 1, 3, 100}) {
        Bytes pixels;
        Decode(stream, 3, width, pixels);
        EXPECT_EQ(pixels, Bytes({5, kUntouched, kUntouched})) << width;
    }
    Bytes pixels;
    Decode(stream, 3, 2, pixels);  // a real row of 2 is not there yet either
    EXPECT_EQ(pixels, Bytes({5, kUntouched, kUntouched}));
}

TEST(DecodeImage, CodesReachingBeforeTheImageEndIt) {
    struct Case {
        const char* name;
        StreamBuilder stream;
        int32_t width;
        Bytes expected;
    };
    std::vector<Case> cases;
    cases.push_back({"previous first", StreamBuilder().Bits({1, 0, 0}), 2, Bytes(4, kUntouched)});
    cases.push_back(
        {"run first", StreamBuilder().Bits({1, 0, 1, 1, 1, 0}), 2, Bytes(4, kUntouched)});
    cases.push_back({"two back at 1",
                     StreamBuilder().Literals({3}).Bits({1, 0, 1, 1, 0, 0}),
                     2,
                     {3, kUntouched, kUntouched, kUntouched}});
    cases.push_back({"above in row 0",
                     StreamBuilder().Literals({3}).Bits({1, 1, 0}),
                     2,
                     {3, kUntouched, kUntouched, kUntouched}});
    cases.push_back({"above-right too early",
                     StreamBuilder().Literals({3}).Bits({1, 1, 1, 1, 0, 0}),
                     3,
                     {3, kUntouched, kUntouched, kUntouched}});
    cases.push_back({"above-right at row end",
                     StreamBuilder().Literals({3, 4}).Bits({1, 1, 1, 1, 0, 0}),
                     3,
                     {3, 4, 3, kUntouched}});
    for (Case& c : cases) {
        Bytes pixels;
        Decode(c.stream.Done(), 4, c.width, pixels);
        EXPECT_EQ(pixels, c.expected) << c.name;
    }
}

// Every prefix of a stream: nothing is read past it (exact-size input), nothing past the size
// is written (exact-size output), the pixels decoded so far are right and the rest untouched.
TEST(DecodeImage, EarlyEndsLeaveTheRestAsItWas) {
    Bytes image(300);
    std::mt19937 rng(7);
    for (size_t k = 0; k < image.size(); ++k) {
        // Never the prefill value, so untouched pixels are told from decoded ones.
        image[k] = (rng() % 3 == 0) ? uint8_t(rng() % 200) : (k >= 20 ? image[k - 20] : uint8_t(k));
    }
    const Bytes stream = Encode(image, 20);
    size_t previous_done = 0;
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        const Bytes prefix(stream.begin(), stream.begin() + cut);
        Bytes pixels;
        const int32_t consumed = Decode(prefix, int32_t(image.size()), 20, pixels);
        ASSERT_LE(consumed, int32_t(cut));
        size_t done = 0;
        while (done < image.size() && pixels[done] == image[done]) ++done;
        ASSERT_EQ(Bytes(pixels.begin() + done, pixels.end()),
                  Bytes(image.size() - done, kUntouched))
            << "cut " << cut;
        ASSERT_GE(done, previous_done) << "cut " << cut;
        previous_done = done;
    }
    EXPECT_EQ(previous_done, image.size());
}

TEST(DecodeImage, NothingToDecode) {
    uint8_t pixel = kUntouched;
    const uint8_t stream[3] = {0, 0, 9};
    EXPECT_EQ(DecodeImage(&pixel, stream, 3, 0, 0), 0);
    EXPECT_EQ(DecodeImage(&pixel, stream, 0, 1, 0), 0);
    EXPECT_EQ(DecodeImage(&pixel, stream, -5, 1, 0), 0);
    EXPECT_EQ(DecodeImage(&pixel, stream, 1, 1, 0), 0);  // half a word
    EXPECT_EQ(DecodeImage(&pixel, stream, 2, 1, 0), 2);  // flag without its byte
    EXPECT_EQ(pixel, kUntouched);
}

// ---- EncodeImage ---------------------------------------------------------------------------

TEST(EncodeImage, WritesTheSystemsOwnStreams) {
    EXPECT_EQ(Encode({}, 0), Bytes());
    EXPECT_EQ(Encode({0x5A}, 1), Bytes({0x00, 0x00, 0x5A}));
    // Width 4: literal 5; run of 2 (1 0 1, n 2); literal 7; two back (1 0 1, n 1); then in the
    // second row the run above (3 pixels) beats the run of the previous pixel (2).
    EXPECT_EQ(Encode({5, 5, 5, 7, 5, 5, 5, 7}, 4), Bytes({0x2A, 0xCD, 0x05, 0x07, 0x07, 0x00}));
    // Above-right is the last resort before a literal: pixel 4 equals pixel 1 (width 4).
    EXPECT_EQ(Encode({1, 2, 3, 4, 2}, 4),
              StreamBuilder().Literals({1, 2, 3, 4}).Bits({1, 1, 1, 1, 0, 0}).Done());
    // Equal runs go to the previous pixel: at pixel 3 (width 3) both runs are 1 long.
    EXPECT_EQ(Encode({1, 2, 1, 1, 5}, 3), StreamBuilder()
                                              .Literals({1, 2})
                                              .Bits({1, 0, 1, 1, 0, 0})  // two back
                                              .Bits({1, 0, 0})           // previous
                                              .Literals({5})
                                              .Done());
}

TEST(EncodeImage, ByteCountsOfKnownImages) {
    struct Case {
        const char* name;
        Bytes pixels;
        int32_t width;
        int32_t expected_bytes;
    };
    std::vector<Case> cases;
    // One literal (1 bit + byte) and a run of 1023: 46 long codes, then 7 and 4, 6 bits each:
    // 289 bits in 19 words, plus the byte.
    cases.push_back({"uniform icon", Bytes(1024, 212), 32, 39});
    // Sixteen literals fill one word exactly; the seventeenth starts a second.
    auto distinct = [](int n) {
        Bytes pixels(n);
        for (int k = 0; k < n; ++k) pixels[k] = uint8_t(k * 3);
        return pixels;
    };
    cases.push_back({"16 literals", distinct(16), 16, 18});
    cases.push_back({"17 literals", distinct(17), 17, 21});
    // Vertical stripes of width 32: first row 32 literals (4 words + 32 bytes), then one run
    // from above of 992 pixels = 45 long codes + 2 = 46 codes of 6 bits; 32 + 276 bits.
    Bytes stripes(1024);
    for (int k = 0; k < 1024; ++k) stripes[k] = uint8_t(2 + (k % 32) * 6);
    cases.push_back({"stripes", stripes, 32, 2 * ((32 + 276 + 15) / 16) + 32});
    for (const Case& c : cases) {
        const Bytes stream = Encode(c.pixels, c.width);
        EXPECT_EQ(int32_t(stream.size()), c.expected_bytes) << c.name;
        Bytes pixels;
        EXPECT_EQ(Decode(stream, int32_t(c.pixels.size()), c.width, pixels), int32_t(stream.size()))
            << c.name;
        EXPECT_EQ(pixels, c.pixels) << c.name;
    }
}

// Images of every kind of content: noise, runs, repeated rows, few colours, and sizes and
// widths at and around the edges. Decoding gives the image back and consumes exactly the
// stored count, also when more bytes follow it.
TEST(EncodeImage, RoundTripsRandomImages) {
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 600; ++trial) {
        const int32_t size = trial < 40 ? trial + 1 : int32_t(1 + rng() % 5000);
        int32_t width = int32_t(rng() % 80) - 2;
        if (trial % 7 == 0) width = size;
        if (trial % 11 == 0) width = 32;
        const int kind = trial % 5;
        const uint32_t colours = 1 + rng() % (kind == 0 ? 256 : 4);
        Bytes image(size);
        const int32_t row = (width > 1 && width <= size) ? width : size;
        for (int32_t k = 0; k < size; ++k) {
            const uint32_t roll = rng() % 100;
            if (kind >= 2 && k >= row && roll < 60) {
                image[k] = image[k - row];  // repeated rows
            } else if (kind >= 1 && k > 0 && roll < 85) {
                image[k] = image[k - 1];  // runs
            } else {
                image[k] = uint8_t(rng() % colours);
            }
        }
        const Bytes stream = Encode(image, width);
        ASSERT_LE(int32_t(stream.size()), EncodedImageBoundBytes(size));
        Bytes padded = stream;
        padded.insert(padded.end(), {0xFF, 0x00, 0xFF});
        Bytes pixels;
        ASSERT_EQ(Decode(padded, size, width, pixels), int32_t(stream.size())) << "trial " << trial;
        ASSERT_EQ(pixels, image) << "trial " << trial << " size " << size << " width " << width;
    }
}

TEST(EncodeImage, BoundCoversTheWorstMixes) {
    // Literals followed by one cheap code can need one word more than literals alone.
    for (int32_t size = 1; size <= 80; ++size) {
        for (int32_t two_back = 0; two_back <= 3; ++two_back) {
            Bytes image(size);
            for (int32_t k = 0; k < size; ++k) image[k] = uint8_t(k * 37 + 1);
            for (int32_t k = 2; k < size && k < 2 + 3 * two_back; k += 3) image[k] = image[k - 2];
            const Bytes stream = Encode(image, size);
            EXPECT_LE(int32_t(stream.size()), EncodedImageBoundBytes(size)) << size;
        }
    }
    EXPECT_EQ(EncodedImageBoundBytes(0), 0);
    EXPECT_EQ(EncodedImageBoundBytes(1), 3);
}

// ---- UnpackLoader --------------------------------------------------------------------------

// The packing's codes, written by hand from their description.
class Packer {
public:
    Packer& Literal(uint8_t value) {
        b_.Bit(0).Byte(value);
        return *this;
    }
    Packer& Match(int32_t length, int32_t distance) {
        b_.Bit(1);
        if (length >= 25) {
            PutLengthPrefix(7);
            b_.Byte(length - 25);
        } else {
            PutLengthPrefix(length <= 6 ? length : length + 1);
        }
        const int32_t high = distance >> 8;
        if (length != 2) PutHigh(high);
        b_.Byte(distance & 255);
        return *this;
    }
    Packer& End() {
        b_.Bit(1);
        PutLengthPrefix(7);
        b_.Byte(255);
        return *this;
    }
    StreamBuilder& Raw() { return b_; }
    Bytes Done() { return b_.Done(); }

private:
    // Bit c, then ones adding 2 each; the one read at 22 or more ends the code by itself.
    void PutLengthPrefix(int32_t n) {
        const int32_t c = n & 1;
        b_.Bit(c);
        int32_t value = 2 + c;
        while (value < n) {
            b_.Bit(1);
            value += 2;
        }
        if (n < 24) b_.Bit(0);
    }
    void PutHigh(int32_t h) {
        if (h == 0) {
            b_.Bit(1);
        } else if (h <= 2) {
            b_.Bit(0).BitsHigh(uint32_t(h - 1), 3);
        } else if (h <= 6) {
            b_.Bit(0).BitsHigh(uint32_t((h + 1) / 2), 3).Bit((h + 1) % 2);
        } else if (h <= 13) {
            const int32_t t = (h + 7) / 2;
            b_.Bit(0).BitsHigh(uint32_t((t + 1) / 2), 3).Bit((t + 1) % 2).Bit((h + 7) % 2);
        } else {
            const int32_t u = (h + 14) / 2;
            const int32_t t = (u + 7) / 2;
            b_.Bit(0)
                .BitsHigh(uint32_t((t + 1) / 2), 3)
                .Bit((t + 1) % 2)
                .Bit((u + 7) % 2)
                .Bit((h + 14) % 2);
        }
    }
    StreamBuilder b_;
};

// Unpacks into an exact-size output; returns the bytes written, `out` holds them.
int32_t Unpack(const Bytes& stream, int32_t capacity, Bytes& out) {
    ExactBlock in(stream);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[std::max(1, capacity)]);
    const int32_t written = UnpackLoader(dst.get(), capacity, in.data.get(), in.size);
    out.assign(dst.get(), dst.get() + written);
    return written;
}

TEST(UnpackLoader, EveryLengthAndDistanceHighPart) {
    // 8192 distinct-ish literals, then one match of each length 2 … 279 and one at each high
    // part 0 … 31, checked against copying from the expected output.
    Packer p;
    Bytes expected;
    std::mt19937 rng(5);
    for (int k = 0; k < 8192; ++k) {
        const uint8_t v = uint8_t(rng());
        p.Literal(v);
        expected.push_back(v);
    }
    auto match = [&](int32_t length, int32_t distance) {
        p.Match(length, distance);
        for (int32_t k = 0; k < length; ++k)
            expected.push_back(expected[expected.size() - distance]);
    };
    for (int32_t length = 2; length <= 279; ++length)
        match(length, length == 2 ? 1 + length % 255 : 300 + length);
    for (int32_t high = 0; high <= 31; ++high) match(3 + high % 5, 256 * high + 1 + high * 7);
    match(2, 255);
    match(10, 8191);
    p.End();
    Bytes out;
    EXPECT_EQ(Unpack(p.Done(), int32_t(expected.size()) + 100, out), int32_t(expected.size()));
    EXPECT_EQ(out, expected);
}

TEST(UnpackLoader, OverlappingMatchesRepeatThePattern) {
    Bytes out;
    Unpack(Packer().Literal('a').Literal('b').Match(9, 2).Match(3, 1).End().Done(), 64, out);
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "ab"
              "ababababa"
              "aaa");
    // A distance equal to the output so far copies from its first byte.
    Unpack(Packer().Literal('x').Literal('y').Match(4, 2).Match(30, 6).End().Done(), 64, out);
    std::string xy;
    for (int k = 0; k < 18; ++k) xy += "xy";
    EXPECT_EQ(std::string(out.begin(), out.end()), xy);
}

TEST(UnpackLoader, EveryEndCondition) {
    const Bytes abc = {'a', 'b', 'c'};
    struct Case {
        const char* name;
        Bytes stream;
        int32_t capacity;
        Bytes expected;
    };
    std::vector<Case> cases;
    cases.push_back({"end marker, later data ignored",
                     [] {
                         Packer p;
                         p.Literal('a').Literal('b').Literal('c').End().Literal('z');
                         return p.Done();
                     }(),
                     16, abc});
    // The rest of the word reads as literal flags: the fourth literal has no byte.
    cases.push_back({"input ends at a byte field",
                     Packer().Literal('a').Literal('b').Literal('c').Done(), 16, abc});
    cases.push_back(
        {"input ends at a word",
         [] {
             Packer p;
             for (int k = 0; k < 16; ++k) p.Literal(uint8_t('a' + k));
             Bytes s = p.Done();
             s.push_back(0x00);  // half of the next word
             return s;
         }(),
         32,
         Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'})});
    cases.push_back({"output full inside a match",
                     Packer().Literal('a').Literal('b').Literal('c').Match(20, 3).End().Done(), 7,
                     Bytes({'a', 'b', 'c', 'a', 'b', 'c', 'a'})});
    cases.push_back({"output full at a literal",
                     Packer().Literal('a').Literal('b').Literal('c').End().Done(), 2,
                     Bytes({'a', 'b'})});
    cases.push_back(
        {"distance beyond the output",
         Packer().Literal('a').Literal('b').Literal('c').Match(3, 4).Literal('d').End().Done(), 16,
         abc});
    cases.push_back({"input ends before the distance byte",
                     [] {
                         Packer p;
                         p.Literal('a').Literal('b').Literal('c');
                         p.Raw().Bits({1, 1, 0, 1});  // length 3, high part 0, no low byte
                         return p.Done();
                     }(),
                     16, abc});
    cases.push_back({"input ends before the length byte",
                     [] {
                         Packer p;
                         p.Literal('a').Literal('b').Literal('c');
                         p.Raw().Bits({1, 1, 1, 1, 0});  // length escape, no byte
                         return p.Done();
                     }(),
                     16, abc});
    cases.push_back({"empty input", Bytes(), 16, Bytes()});
    cases.push_back({"no room", abc, 0, Bytes()});
    for (const Case& c : cases) {
        Bytes out;
        const int32_t written = Unpack(c.stream, c.capacity, out);
        EXPECT_EQ(written, int32_t(c.expected.size())) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

}  // namespace
