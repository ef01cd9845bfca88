// The synthesizer that plays music: a General MIDI sequencer and sound generator rendering
// into the run-time's own audio stream (the mixer pulls it), never into a device of its own.
// The music player (audio/music_player.h) keeps the language's state and converts between
// milliseconds and the file's ticks; the synthesizer only plays one Standard MIDI File at a
// time from a tick, and says where it stands.
//
// Realisations: the desktop one (FluidSynth, platform/desktop/fluid_synth.h) and the one in
// use until start-up installs that, which has no synthesizer: every open fails, as on a
// machine without a MIDI device.
#pragma once

#include <cstdint>

inline constexpr int32_t kSynthSampleRate = 22050;  // frames per second, stereo

struct MidiSynth {
    const char* name;
    // Takes a Standard MIDI File (its bytes are copied) and makes it the one to play, stopped
    // at tick 0. False when the synthesizer is unavailable or refuses the file; nothing is
    // then open.
    bool (*open)(const uint8_t* smf, int32_t size_bytes);
    // Forgets the open file; its notes stop at once.
    void (*close)();
    // Plays from the current tick. False when playing cannot start.
    bool (*play)();
    // Stops playing and silences the notes; the current tick stays.
    void (*pause)();
    // Moves to a tick (0 … the file's last tick) while stopped; play continues there.
    void (*seek)(int32_t tick);
    // The tick reached (the one sought while stopped); it grows as audio is rendered.
    int32_t (*current_tick)();
    // True once playing has passed the file's last event, or the synthesizer gave up on the
    // file while playing it.
    bool (*finished)();
    // Writes frame_count interleaved stereo frames at kSynthSampleRate (silence while
    // stopped); playing advances by the frames rendered.
    void (*render)(int16_t* stereo_frames, int32_t frame_count);
};

// The realisation in use; NoMidiSynth until start-up installs another.
extern const MidiSynth* CurrentMidiSynth;
extern const MidiSynth NoMidiSynth;
void SetMidiSynth(const MidiSynth* synth);  // null selects NoMidiSynth
