// The stream of a compressed sound: its bytes decoded piece by piece through the platform's
// decoder and converted to the mixer's 16-bit stereo at 22050 Hz, looping as often as asked.
// One stream exists at a time (a compressed sound plays alone).
#pragma once

#include <cstdint>

#include "audio/media/sound.h"

// Opens the stream over `sound` from `offset_bytes` into its data after the format header,
// played `loops` times (1073741824: endlessly). False when the format cannot be decoded.
// The sound must stay alive while the stream is open.
bool OpenSoundStream(const SoundData* sound, int64_t offset_bytes, int32_t loops);
// Writes up to `frame_count` stereo frames into `frames`; fewer only at the end.
int32_t ReadSoundStream(int16_t* frames, int32_t frame_count);
// True once every loop has been read (or nothing is open).
bool SoundStreamEnded();
void CloseSoundStream();
