#include "audio/media/music.h"

#include <cstring>

#include "startup/base/exit.h"
#include "startup/base/image_sections.h"
#include "startup/base/memory.h"

MusicData* EmptyMusic = nullptr;

// The empty music points at a byte of its own so that its data is never null.
static uint8_t empty_music_byte = 0;

static MusicData* AllocateMusic(int32_t size_bytes, int32_t extra_bytes) {
    MusicData* music = static_cast<MusicData*>(Allocate(int32_t(sizeof(MusicData)) + extra_bytes));
    music->refs = 1;
    music->size_bytes = size_bytes;
    music->spare = 0;
    music->data = nullptr;
    return music;
}

void Release(MusicData* music) {
    if (--music->refs > 0) return;
    Free(music);
}

MusicData* NewMusic(int32_t size_bytes) {
    if (size_bytes < 0) size_bytes = 0;
    if (size_bytes > 0x7FFFFFFF - int32_t(sizeof(MusicData))) OutOfMemory();
    MusicData* music = AllocateMusic(size_bytes, size_bytes);
    music->data = reinterpret_cast<uint8_t*>(music + 1);
    return music;
}

MusicData* NewImageMusic(const uint8_t* data, int32_t size_bytes) {
    MusicData* music = AllocateMusic(size_bytes, 0);
    music->refs = 1 + kImageRefs;  // the table's reference and the image's
    // Image bytes are never written: every change copies the music first.
    music->data = const_cast<uint8_t*>(data);
    return music;
}

void MakeUniqueMusic(MusicData** music) {
    MusicData* old = *music;
    if (old->refs < 2) return;
    MusicData* copy = NewMusic(old->size_bytes);
    if (old->size_bytes > 0) std::memcpy(copy->data, old->data, size_t(old->size_bytes));
    Release(old);
    *music = copy;
}

void CreateEmptyMusic() {
    if (EmptyMusic != nullptr) return;
    EmptyMusic = AllocateMusic(0, 0);
    EmptyMusic->data = &empty_music_byte;
}
