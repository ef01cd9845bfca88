#include "platform/midi_synth.h"

#include <cstring>

namespace {

bool NoOpen(const uint8_t*, int32_t) {
    return false;
}
void NoClose() {}
bool NoPlay() {
    return false;
}
void NoPause() {}
void NoSeek(int32_t) {}
int32_t NoTick() {
    return 0;
}
bool NoFinished() {
    return false;
}
void NoRender(int16_t* stereo_frames, int32_t frame_count) {
    // The guard keeps a negative count from becoming a huge size_t; 3 frames clear 3 * 2 * 2 = 12
    // bytes.
    if (frame_count > 0) std::memset(stereo_frames, 0, size_t(frame_count) * 2 * sizeof(int16_t));
}

}  // namespace

const MidiSynth NoMidiSynth = {"none", NoOpen, NoClose,    NoPlay,  NoPause,
                               NoSeek, NoTick, NoFinished, NoRender};
const MidiSynth* CurrentMidiSynth = &NoMidiSynth;

void SetMidiSynth(const MidiSynth* synth) {
    CurrentMidiSynth = synth != nullptr ? synth : &NoMidiSynth;
}
