/*
 * Creates, shares and frees reference-counted sound values. A new sound is one block with its
 * samples right behind the struct, while image sounds and the empty sound allocate the struct
 * alone and point elsewhere. Holders share a value until one wants to change it; that holder first
 * calls MakeUniqueSound, which swaps in a private copy.
 */
#include "audio/media/sound.h"

#include <cstring>

#include "startup/base/exit.h"
#include "startup/base/image_sections.h"
#include "startup/base/memory.h"

SoundData* EmptySound = nullptr;

// Image sounds and the empty sound keep their data outside the value's own block.
static uint8_t empty_sound_byte = 0;

// Leaves data null, so each caller must set it; extra_bytes is 0 when the samples lie outside the
// block.
static SoundData* AllocateSound(int32_t size_bytes, int32_t extra_bytes) {
    SoundData* sound = static_cast<SoundData*>(Allocate(int32_t(sizeof(SoundData)) + extra_bytes));
    sound->refs = 1;
    sound->size_bytes = size_bytes;
    sound->sample_rate = 22050;
    sound->format_tag = kWaveFormatPcm;
    sound->channels = 1;
    sound->bits_per_sample = 16;
    sound->header_size_bytes = 0;
    sound->data = nullptr;
    return sound;
}

void Release(SoundData* sound) {
    if (--sound->refs > 0) return;
    // Samples behind the struct go with it; outside data is left untouched.
    Free(sound);
}

SoundData* NewSound(int32_t size_bytes) {
    if (size_bytes < 0) size_bytes = 0;
    // Keeps the struct size plus the data size within int32_t, as AllocateSound adds them in 32
    // bits.
    if (size_bytes > 0x7FFFFFFF - int32_t(sizeof(SoundData))) OutOfMemory();
    SoundData* sound = AllocateSound(size_bytes, size_bytes);
    sound->data = reinterpret_cast<uint8_t*>(sound + 1);
    return sound;
}

SoundData* NewImageSound(const uint8_t* data, int32_t size_bytes, int32_t sample_rate,
                         int32_t format_tag, int32_t channels, int32_t bits_per_sample,
                         int32_t header_size_bytes) {
    SoundData* sound = AllocateSound(size_bytes, 0);
    sound->refs = 1 + kImageRefs;  // the table's reference and the image's
    sound->sample_rate = sample_rate;
    sound->format_tag = format_tag;
    sound->channels = channels;
    sound->bits_per_sample = bits_per_sample;
    sound->header_size_bytes = header_size_bytes;
    // Image bytes are never written: every change copies the sound first.
    sound->data = const_cast<uint8_t*>(data);
    return sound;
}

void MakeUniqueSound(SoundData** sound) {
    SoundData* old = *sound;
    if (old->refs < 2) return;
    SoundData* copy = NewSound(old->size_bytes);
    copy->sample_rate = old->sample_rate;
    copy->format_tag = old->format_tag;
    copy->channels = old->channels;
    copy->bits_per_sample = old->bits_per_sample;
    copy->header_size_bytes = old->header_size_bytes;
    if (old->size_bytes > 0) std::memcpy(copy->data, old->data, size_t(old->size_bytes));
    // The count was at least 2, so this never frees the old sound: 2 becomes 1 for the remaining
    // holder.
    Release(old);
    *sound = copy;
}

void CreateEmptySound() {
    if (EmptySound != nullptr) return;
    // The reference from creation belongs to EmptySound itself, so balanced AddRef and Release
    // calls never free it.
    EmptySound = AllocateSound(0, 0);
    EmptySound->data = &empty_sound_byte;
}
