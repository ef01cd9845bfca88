// Sound files: reading a WAV image or a raw MPEG Layer-3 stream into a sound value, and
// writing a sound value as a WAV image. Both work over byte buffers; the data-file streams
// connect them to the program's read and write positions:
//
//   `file_sound` (read): hand ReadSoundFromBytes the file's bytes from the read position to
//   the end of the file. On success store the sound and move the read position forward by
//   *end_bytes (for a WAV image this is where its RIFF size says it ends, which may lie past
//   the end of the file; for MPEG it is the end of the file). On failure set the error flag,
//   leave the read position where it was, and the result is the empty sound.
//
//   `file_sound` (write): write the SoundFileBytes(sound) bytes that WriteSoundToBytes
//   produces at the write position, which then advances by that count.
#pragma once

#include <cstdint>

#include "audio/media/sound.h"

// Reads a sound from `size` bytes. A WAV image ("RIFF", "WAVEfmt ", a chunk walk to "data")
// or else a raw MPEG Layer-3 stream (a valid first frame header; the data behind a 30-byte
// MPEGLAYER3WAVEFORMAT, an ID3v1 tag dropped). PCM gets the stored rate classes 11025,
// 22050 and 44100 Hz, 8 or 16 bits and 1 or 2 channels. On success replaces *sound (one
// reference of the caller) by the new sound and gives the end offset; false for a file that
// is neither, leaving *sound and *end_bytes unchanged.
bool ReadSoundFromBytes(const uint8_t* bytes, int64_t size, SoundData** sound, int64_t* end_bytes);

// Bytes of the WAV image of a sound: 44 + size for PCM, 28 + size for other formats.
int64_t SoundFileBytes(const SoundData* sound);
// Writes the WAV image: PCM as "RIFF" … "fmt " of 16 bytes … "data"; other formats with
// their stored format header as the "fmt " chunk. `out` holds SoundFileBytes(sound) bytes.
void WriteSoundToBytes(const SoundData* sound, uint8_t* out);
