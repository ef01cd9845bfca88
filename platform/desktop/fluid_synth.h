// The synthesizer realised with FluidSynth: its MIDI file player rendering into our own
// buffer (fluid_synth_write_s16, 22050 Hz stereo), no audio driver. The synthesizer and the
// General MIDI SoundFont load with the first music.
#pragma once

#include "platform/midi_synth.h"

extern const MidiSynth FluidMidiSynth;

// Whether a General MIDI SoundFont was loaded (false before the first music, and when none
// is installed: music then plays silently).
bool FluidSoundFontLoaded();
