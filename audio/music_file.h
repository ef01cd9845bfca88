// file_music: music read from and saved to the data file (the MUS expression and the
// command). The bytes are measured and copied by ReadMusicFile (audio/midi_file.h); the data
// files (system/) connect their streams through the two hooks when they start:
//
//   ReadMusicHook: ReadMusic at the read position. Hand ReadMusicFile the bytes from the read
//     position to the end of the read file; move the read position by *end_bytes; set the
//     error flag when it returns null, when it reports past_end, or when the file cannot be
//     read. Return the music (one reference, which the caller takes over), or null on
//     failure: the result is then the empty music.
//   WriteMusicHook: WriteMusic at the write position: the music's size_bytes data bytes as
//     they are (a block written through the write buffer).
//
// Until they are set file_music reads the empty music and writes nothing.
#pragma once

#include "audio/media/music.h"

extern MusicData* (*ReadMusicHook)();
extern void (*WriteMusicHook)(const MusicData* music);

void RegisterMusicFileBindings();
