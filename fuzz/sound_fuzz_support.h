// What the sound fuzz targets do with a sound read from arbitrary bytes: every
// transformation, the WAV writer and a second read, a buffer of mixing, and for compressed
// sounds the library decoders through the stream the mixer plays.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound_convert.h"
#include "audio/sound_file.h"
#include "audio/sound_stream.h"
#include "platform/desktop/audio.h"
#include "startup/base/memory.h"

inline void ExerciseSound(const uint8_t* data, size_t size) {
    static bool prepared = (CreateMemoryManager(), CreateEmptySound(),
                            CurrentSoundDecoder = &LibrarySoundDecoder, true);
    (void)prepared;
    SoundData* s = EmptySound;
    AddRef(s);
    int64_t end = 0;
    if (!ReadSoundFromBytes(data, int64_t(size), &s, &end)) {
        Release(s);
        return;
    }
    (void)SoundDuration(s);
    std::vector<uint8_t> file(size_t(SoundFileBytes(s)));
    WriteSoundToBytes(s, file.data());
    SoundData* again = EmptySound;
    AddRef(again);
    ReadSoundFromBytes(file.data(), int64_t(file.size()), &again, &end);
    Release(again);
    if (s->format_tag == kWaveFormatPcm) {
        MixerChannel ch{};
        LoadChannel(&ch, s);
        ch.left_gain = 0.7, ch.right_gain = -0.3, ch.right = -24;
        std::vector<int16_t> out(2 * kMixFrames);
        if (ch.size > 0) MixChannel(&ch, out.data(), kMixFrames);
        Release(ch.sound);
        Release(ch.playing);
        SoundData* t = s;
        AddRef(t);
        SoundToMono(&t);
        SoundTo8Bits(&t);
        SoundToStereo(&t);
        SoundTo16Bits(&t);
        ResampleSound(&t, 1.7);
        ChangeSoundRate(&t, 11025);
        JoinSounds(&t, s);
        Release(t);
    } else if (OpenSoundStream(s, 0, 2)) {
        std::vector<int16_t> out(2 * kMixFrames);
        for (int k = 0; k < 8 && ReadSoundStream(out.data(), kMixFrames) > 0; ++k) {
        }
        CloseSoundStream();
    }
    Release(s);
}
