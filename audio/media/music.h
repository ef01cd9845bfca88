// The music value: the raw bytes of a Standard MIDI File or RIFF MIDI file, shared by
// reference count.
#pragma once

#include <cstdint>

struct MusicData {
    int32_t refs;  // image music carries kImageRefs extra refs: never freed
    int32_t size_bytes;
    int32_t spare;  // 0
    uint8_t* data;  // points into the image for image music (read only there)
};

// The empty music: 0 bytes; shared by every empty value. Created by CreateSharedValues
// (engine/tables.h).
extern MusicData* EmptyMusic;

inline void AddRef(MusicData* music) {
    ++music->refs;
}
void Release(MusicData* music);  // frees at 0

// New music of n uncleared bytes (n below 0 counts as 0), one reference.
MusicData* NewMusic(int32_t size_bytes);
// Music whose bytes lie in the image; one reference plus kImageRefs.
MusicData* NewImageMusic(const uint8_t* data, int32_t size_bytes);

// Makes *music a value that only this holder refers to, before its bytes are changed: a
// shared music value (every image one is) is replaced by a copy with one reference and its
// own bytes; the old value loses this holder's reference.
void MakeUniqueMusic(MusicData** music);

void CreateEmptyMusic();  // idempotent
