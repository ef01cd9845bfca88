// The desktop realisation's entry point as a module.
#include "platform/desktop/desktop_module.h"

#include "platform/desktop/audio.h"
#include "platform/desktop/fluid_synth.h"
#include "platform/desktop/text_render_qt.h"
#include "platform/desktop_start.h"

// Hands the loader one table of desktop services; C linkage keeps the name unmangled, so looking
// up kDesktopModuleEntry finds it.
extern "C" const DesktopModule* WexelDesktopModule() {
    // Static, so the returned pointer outlives the call; entries are positional and follow
    // DesktopModule's field order.
    static const DesktopModule kModule = {
        StartDesktop, QtTextRenderer(), &SdlWaveDevice, &LibrarySoundDecoder, &FluidMidiSynth,
    };
    return &kModule;
}
