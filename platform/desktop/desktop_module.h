// What the run-time takes from the desktop realisation when it loads it as a module: the
// realisation is built once more as a shared module and carried inside the run-time, which
// loads it the first time a run needs it (a window, text drawn, a compressed sound, music),
// so that a run needing none of it starts without loading Qt, SDL2 or FluidSynth.
#pragma once

#include "platform/midi_synth.h"
#include "platform/platform.h"
#include "platform/sound_decoder.h"
#include "platform/text_render.h"
#include "platform/wave_device.h"

struct DesktopModule {
    const Platform* (*start_desktop)(const PlatformStart& start);  // StartDesktop
    const TextRenderer* text_renderer;                             // the Qt renderer
    const WaveDevice* wave_device;                                 // the SDL2 sound card
    const SoundDecoder* sound_decoder;                             // libmpg123 and libsndfile
    const MidiSynth* midi_synth;                                   // FluidSynth
};

// The module's one entry point, looked up by this name.
inline constexpr char kDesktopModuleEntry[] = "WexelDesktopModule";
extern "C" const DesktopModule* WexelDesktopModule();
