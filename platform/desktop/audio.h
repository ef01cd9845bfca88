// The sound card and the decoders of compressed sounds, realised with SDL2, libmpg123 and
// libsndfile; the run-time's entry point installs them.
#pragma once

#include "platform/sound_decoder.h"
#include "platform/wave_device.h"

// The SDL2 wave device: queued audio (SDL_QueueAudio) on the default output; without a
// sound card SDL's dummy driver, which plays silently in real time.
extern const WaveDevice SdlWaveDevice;
// Compressed sounds: MPEG formats through libmpg123, the other wave formats through
// libsndfile, both reading the sound's own bytes (virtual I/O).
extern const SoundDecoder LibrarySoundDecoder;

// Makes them the desktop wave device and the current decoder.
void InstallDesktopAudio();
