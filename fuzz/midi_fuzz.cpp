// The MIDI readers on arbitrary bytes: the measuring of file_music (as if the bytes were a
// data file from the read position on) and the timeline walk of what would be played. The
// bytes sit in a block of exactly their size, so the sanitizers see any read past them; the
// results must hold together: a read music never holds more than the file, a timeline is
// sorted and its conversions move forward with time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/media/music.h"
#include "audio/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 24)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    const int64_t n = int64_t(size);

    int32_t measured = MeasureMusicFile(bytes.data(), n);
    int64_t end = 0;
    bool past_end = false;
    MusicData* music = ReadMusicFile(bytes.data(), n, &end, &past_end);
    if ((music == nullptr) != (measured < 0)) std::abort();
    if (music != nullptr) {
        if (music->size_bytes != end || end > n) std::abort();
        if (past_end != (measured > n) || (!past_end && end != measured)) std::abort();
        Release(music);
    }

    const uint8_t* smf;
    int32_t smf_bytes;
    if (!StandardMidiOf(bytes.data(), int32_t(size), &smf, &smf_bytes)) return 0;
    if (smf < bytes.data() || smf + smf_bytes > bytes.data() + size) std::abort();
    MidiTimeline timeline;
    if (!ReadMidiTimeline(smf, smf_bytes, &timeline)) {
        if (timeline.tempos != nullptr) std::abort();
        return 0;
    }
    if (timeline.tempo_count < 1 || timeline.tempos[0].tick != 0 || timeline.division <= 0 ||
        timeline.total_ticks < 0) {
        std::abort();
    }
    for (int32_t k = 1; k < timeline.tempo_count; ++k) {
        if (timeline.tempos[k].tick < timeline.tempos[k - 1].tick) std::abort();
        if (timeline.tempos[k].at_ms < timeline.tempos[k - 1].at_ms) std::abort();
    }
    int32_t length_ms = TickToMs(timeline, timeline.total_ticks);
    if (length_ms < 0) std::abort();
    int32_t last_tick = 0;
    for (int32_t k = 0; k <= 16; ++k) {
        int32_t ms = int32_t(int64_t(length_ms) * k / 16);
        int32_t tick = MsToTick(timeline, ms);
        if (tick < last_tick) std::abort();
        last_tick = tick;
    }
    FreeMidiTimeline(&timeline);
    return 0;
}
