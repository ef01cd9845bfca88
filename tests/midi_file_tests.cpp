// Music files: the measuring rules of file_music, and the timeline walk that gives lengths
// and positions in milliseconds and decides whether the synthesizer can play a file.
#include "audio/midi_file.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/media/music.h"
#include "midi_test_support.h"
#include "startup/base/memory.h"

namespace {

class MidiFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
};

int32_t Measure(const Bytes& b) {
    return MeasureMusicFile(b.data(), int64_t(b.size()));
}

// "MThd", a track count, and chunks given as (id, declared length, bytes actually present).
Bytes ChunkedFile(int track_count, std::initializer_list<std::pair<const char*, uint32_t>> chunks,
                  int32_t body_bytes) {
    Bytes out = SmfHeader(1, track_count, 96);
    for (auto [id, length] : chunks) {
        out.insert(out.end(), id, id + 4);
        AppendBig32(&out, length);
        out.insert(out.end(), size_t(body_bytes), 0);
    }
    return out;
}

TEST_F(MidiFileTest, MeasuresStandardAndRiffFilesByTheirHeaders) {
    Bytes tune = Tune(4);
    EXPECT_EQ(Measure(tune), int32_t(tune.size()));
    Bytes rmid = Rmid(tune);
    EXPECT_EQ(Measure(rmid), int32_t(rmid.size()));

    // Two tracks of 10 and 0 bytes, each followed by its length.
    Bytes two = SmfHeader(1, 2, 96);
    for (uint32_t length : {10u, 0u}) {
        two.insert(two.end(), {'M', 'T', 'r', 'k'});
        AppendBig32(&two, length);
        two.insert(two.end(), length, 0);
    }
    EXPECT_EQ(Measure(two), 14 + 18 + 8);
}

TEST_F(MidiFileTest, RejectsWhatTheChecksRefuse) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes riff_too_big = Rmid(Tune(1));
    riff_too_big[4] = 0xF8, riff_too_big[5] = 0xE0, riff_too_big[6] = 0xF5, riff_too_big[7] = 0x05;
    Bytes riff_not_rmid = Rmid(Tune(1));
    riff_not_rmid[8] = 'W';
    Case cases[] = {
        {"no tag", {'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k'}},
        {"RIFF of 99999992 + 8 bytes", riff_too_big},
        {"RIFF without RMIDdata", riff_not_rmid},
        {"no tracks", ChunkedFile(0, {}, 0)},
        {"1001 tracks", ChunkedFile(1001, {{"MTrk", 0}}, 0)},
        {"a chunk that is not MTrk", ChunkedFile(2, {{"MTrk", 0}, {"XTrk", 0}}, 0)},
        {"a header past the end", ChunkedFile(2, {{"MTrk", 0}}, 0)},
        {"beyond 100000000 bytes", ChunkedFile(1, {{"MTrk", 99999979}}, 0)},
        // Summed in 32 bits the length -1 would make a file of 21 bytes.
        {"a length that wraps 32 bits", ChunkedFile(1, {{"MTrk", 0xFFFFFFFF}}, 0)},
        {"lengths that wrap 32 bits together",
         ChunkedFile(2, {{"MTrk", 0x80000000}, {"MTrk", 0x7FFFFFF0}}, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Measure(c.bytes), -1) << c.what;
    // The largest file the checks allow: 14 + 8 + 99999978 bytes.
    EXPECT_EQ(Measure(ChunkedFile(1, {{"MTrk", 99999978}}, 0)), 100000000);
}

TEST_F(MidiFileTest, ReadsOneMusicAndReportsWhereTheNextBegins) {
    Bytes first = Tune(2);
    Bytes second = Rmid(Tune(3));
    Bytes file = first;
    file.insert(file.end(), second.begin(), second.end());

    int64_t end = 0;
    bool past_end = true;
    MusicData* a = ReadMusicFile(file.data(), int64_t(file.size()), &end, &past_end);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(end, int64_t(first.size()));
    EXPECT_FALSE(past_end);
    EXPECT_EQ(Bytes(a->data, a->data + a->size_bytes), first);
    MusicData* b = ReadMusicFile(file.data() + end, int64_t(file.size()) - end, &end, &past_end);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b->data, b->data + b->size_bytes), second);
    Release(a);
    Release(b);

    // Not music: nothing read, the position stays.
    EXPECT_EQ(ReadMusicFile(file.data() + 3, 20, &end, &past_end), nullptr);
    EXPECT_EQ(end, 0);
}

TEST_F(MidiFileTest, AFileEndingInsideTheMusicGivesTheBytesItHas) {
    Bytes tune = Tune(4);
    int64_t cut = int64_t(tune.size()) - 5;
    int64_t end = 0;
    bool past_end = false;
    MusicData* music = ReadMusicFile(tune.data(), cut, &end, &past_end);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(past_end);
    EXPECT_EQ(end, cut);
    EXPECT_EQ(music->size_bytes, cut);
    Release(music);
}

TEST_F(MidiFileTest, FindsTheStandardFileInsideRiff) {
    Bytes tune = Tune(2);
    Bytes rmid = Rmid(tune);
    const uint8_t* smf = nullptr;
    int32_t n = 0;
    ASSERT_TRUE(StandardMidiOf(rmid.data(), int32_t(rmid.size()), &smf, &n));
    EXPECT_EQ(Bytes(smf, smf + n), tune);
    ASSERT_TRUE(StandardMidiOf(tune.data(), int32_t(tune.size()), &smf, &n));
    EXPECT_EQ(smf, tune.data());
    // A data chunk longer than the file gives what there is.
    ASSERT_TRUE(StandardMidiOf(rmid.data(), int32_t(rmid.size()) - 4, &smf, &n));
    EXPECT_EQ(n, int32_t(tune.size()) - 4);
    EXPECT_FALSE(StandardMidiOf(rmid.data() + 1, 30, &smf, &n));
}

struct Timeline {
    MidiTimeline t{};
    bool ok;
    explicit Timeline(const Bytes& smf) {
        ok = ReadMidiTimeline(smf.data(), int32_t(smf.size()), &t);
    }
    ~Timeline() { FreeMidiTimeline(&t); }
};

TEST_F(MidiFileTest, TempoChangesOfAnyTrackTimeAllTracks) {
    // Track 1: a note for 192 ticks, then one at 960. Track 2: tempo 1 s per quarter from
    // tick 96 on, then 250 ms from tick 288.
    TrackBuilder notes;
    notes.NoteOn(0, 0, 60).NoteOff(192, 0, 60).NoteOn(768, 0, 62).NoteOff(0, 0, 62).End();
    TrackBuilder tempo;
    tempo.Tempo(96, 1000000).Tempo(192, 250000).End();
    Timeline tl(Smf({notes, tempo}));
    ASSERT_TRUE(tl.ok);
    EXPECT_EQ(tl.t.total_ticks, 960);
    // 96 ticks at 500 ms, 192 at 1000 ms, 672 at 250 ms per 96 ticks.
    struct Point {
        int32_t tick;
        int32_t ms;
    } points[] = {{0, 0}, {48, 250}, {96, 500}, {192, 1500}, {288, 2500}, {960, 4250}};
    for (Point p : points) {
        EXPECT_EQ(TickToMs(tl.t, p.tick), p.ms) << p.tick;
        EXPECT_EQ(MsToTick(tl.t, p.ms), p.tick) << p.ms;
    }
    // Between ticks: the nearest.
    EXPECT_EQ(MsToTick(tl.t, 3), 1);  // 5.2 ms per tick at the start
    EXPECT_EQ(MsToTick(tl.t, 2), 0);
}

TEST_F(MidiFileTest, TheLastTickIsTheLastEventTheSynthesizerKeeps) {
    // A marker (not kept) after the last note does not lengthen the track; a running status
    // note does.
    TrackBuilder t;
    t.NoteOn(0, 0, 60).Raw(96, {60, 0}).Raw(500, {0xFF, 0x06, 0x01, 'x'});
    Timeline tl(Smf({t}));
    ASSERT_TRUE(tl.ok);
    EXPECT_EQ(tl.t.total_ticks, 96);
    // Without an end-of-track event the chunk's end ends the track.
    TrackBuilder no_end;
    no_end.NoteOn(0, 0, 60).NoteOff(30, 0, 60);
    Timeline tl2(Smf({no_end}));
    ASSERT_TRUE(tl2.ok);
    EXPECT_EQ(tl2.t.total_ticks, 30);
}

TEST_F(MidiFileTest, RefusesFilesTheSynthesizerCannotPlay) {
    auto with = [](std::initializer_list<uint8_t> event) {
        TrackBuilder t;
        t.NoteOn(0, 0, 60);
        t.events.insert(t.events.end(), event);
        return Smf({t});
    };
    auto header = [](int byte, uint8_t value) {
        Bytes b = Tune(1);
        b[size_t(byte)] = value;
        return b;
    };
    Bytes cut = Tune(2);
    cut.resize(cut.size() - 6);
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"header of 7 bytes", header(7, 7)},
        {"format 3", header(9, 3)},
        {"time code division", header(12, 0xE7)},
        {"division 0",
         [] {
             Bytes b = Tune(1);
             b[12] = b[13] = 0;
             return b;
         }()},
        {"129 tracks", header(11, 129)},
        {"a chunk that is not MTrk", header(14, 'X')},
        {"an event cut off", cut},
        {"a data byte first", Smf({TrackBuilder().Raw(0, {60, 100})})},
        {"end of track with data", with({0, 0xFF, 0x2F, 0x01, 0})},
        {"tempo of two bytes", with({0, 0xFF, 0x51, 0x02, 1, 2})},
        {"tempo 0", with({0, 0xFF, 0x51, 0x03, 0, 0, 0})},
        {"time signature of 3 bytes", with({0, 0xFF, 0x58, 0x03, 4, 2, 24})},
        {"status F1", with({0, 0xF1, 0})},
        {"a delta of five bytes", with({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 0})},
        {"more ticks than 31 bits",
         [] {
             TrackBuilder t;  // 9 deltas of 2^28 - 1 ticks
             for (int k = 0; k < 9; ++k) t.NoteOff(0x0FFFFFFF, 0, 60);
             return Smf({t});
         }()},
    };
    for (const Case& c : cases) {
        Timeline tl(c.bytes);
        EXPECT_FALSE(tl.ok) << c.what;
        EXPECT_EQ(tl.t.tempos, nullptr) << c.what;
    }
    // A system exclusive message and unknown meta events are fine.
    Timeline fine(with({0, 0xF0, 0x02, 0x7E, 0xF7, 10, 0xFF, 0x7F, 0x02, 1, 2, 0, 0xFF, 0x2F, 0}));
    EXPECT_TRUE(fine.ok);
    EXPECT_EQ(fine.t.total_ticks, 10);
}

}  // namespace
