// The music source's place, empty until the music player installs itself. (The mixer, which
// reads it, owns it; this definition stands in for it until the mixer is part of the build.)
#include "audio/mixer.h"

MixerSource MusicSource = {nullptr, nullptr};
