// Music rendering: FluidSynth playing a General MIDI song into our own buffers, in CPU time
// per second of audio (the reference beside the mixer's own figure). The song is made here:
// drums, bass, piano chords, a string pad and a melody, 16 bars at 120 per minute, looped.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/midi_file.h"
#include "platform/desktop/fluid_synth.h"
#include "startup/base/memory.h"
#include "tests/midi_test_support.h"

namespace {

constexpr int kQuarter = 96;
constexpr int kBars = 16;

Bytes GeneralMidiSong() {
    TrackBuilder drums, bass, piano, strings, melody;
    bass.Program(0, 1, 33);
    piano.Program(0, 2, 0);
    strings.Program(0, 3, 48);
    melody.Program(0, 4, 73);
    const int roots[4] = {48, 45, 41, 43};  // C, A, F, G
    for (int bar = 0; bar < kBars; ++bar) {
        int root = roots[bar % 4];
        // Eighth-note hi-hats, kick on 1 and 3, snare on 2 and 4.
        for (int eighth = 0; eighth < 8; ++eighth) {
            drums.NoteOn(0, 9, 42, 70);
            if (eighth % 4 == 0) drums.NoteOn(0, 9, 36, 110);
            if (eighth % 4 == 2) drums.NoteOn(0, 9, 38, 100);
            drums.NoteOff(kQuarter / 2, 9, 42);
            if (eighth % 4 == 0) drums.NoteOff(0, 9, 36);
            if (eighth % 4 == 2) drums.NoteOff(0, 9, 38);
        }
        for (int beat = 0; beat < 4; ++beat) {
            int key = root - 12 + (beat % 2 == 0 ? 0 : 7);
            bass.NoteOn(0, 1, key, 100).NoteOff(kQuarter, 1, key);
            piano.NoteOn(0, 2, root + 12).NoteOn(0, 2, root + 16).NoteOn(0, 2, root + 19);
            piano.NoteOff(kQuarter, 2, root + 12).NoteOff(0, 2, root + 16).NoteOff(0, 2, root + 19);
            int tune = root + 24 + (beat * 5 + bar) % 8;
            melody.NoteOn(0, 4, tune, 90).NoteOff(kQuarter, 4, tune);
        }
        strings.NoteOn(0, 3, root + 12, 60).NoteOn(0, 3, root + 19, 60);
        strings.NoteOff(4 * kQuarter, 3, root + 12).NoteOff(0, 3, root + 19);
    }
    for (TrackBuilder* t : {&drums, &bass, &piano, &strings, &melody}) t->End();
    return Smf({drums, bass, piano, strings, melody}, kQuarter);
}

void BM_FluidSynthRenderGeneralMidi(benchmark::State& state) {
    CreateMemoryManager();
    Bytes song = GeneralMidiSong();
    if (!FluidMidiSynth.open(song.data(), int32_t(song.size())) || !FluidMidiSynth.play()) {
        state.SkipWithError("the synthesizer cannot play");
        return;
    }
    constexpr int32_t kBufferFrames = 3584;  // one mixer buffer
    std::vector<int16_t> buffer(kBufferFrames * 2);
    int64_t frames = 0;

    for (auto _ : state) {
        FluidMidiSynth.render(buffer.data(), kBufferFrames);
        benchmark::DoNotOptimize(buffer.data());

        frames += kBufferFrames;
        if (FluidMidiSynth.finished()) {
            FluidMidiSynth.pause();
            FluidMidiSynth.seek(0);
            FluidMidiSynth.play();
        }
    }
    double audio_seconds = double(frames) / kSynthSampleRate;
    // CPU time per second of audio: 10 ms would be 1 % of one core.
    state.counters["audio_s"] = audio_seconds;
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    state.counters["soundfont"] = FluidSoundFontLoaded() ? 1 : 0;
    FluidMidiSynth.close();
}
BENCHMARK(BM_FluidSynthRenderGeneralMidi)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
