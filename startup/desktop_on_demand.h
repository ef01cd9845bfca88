// The desktop realisation, loaded the first time a run needs it: the run-time carries it as
// a shared module in its own file, and installs stand-ins for its services (the desktop
// platform, the text renderer, the sound card, the decoder of compressed sounds, the
// synthesizer) that load it and then hand over to it. A headless run that draws no text and
// plays no compressed sound or music never loads Qt, SDL2 or FluidSynth, and starts as fast
// as a program with no libraries.
#pragma once

// Installs the stand-ins; called once by the run-time's entry before the start-up sequence.
void InstallDesktopOnDemand();
