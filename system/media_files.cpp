// Sounds and music in the data files: each loads at the read position (restoring it and
// setting the error flag when the bytes there are no such file) and saves at the write
// position.
#include "system/media_files.h"

#include "audio/midi_file.h"
#include "audio/music_file.h"
#include "audio/sound_file.h"
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/exec.h"
#include "startup/base/memory.h"
#include "system/data_files.h"
#include "system/data_stream.h"

namespace {

// ---- sounds: WAV images and MPEG Layer-3 streams ----

int64_t SoundReader(const uint8_t* bytes, int64_t size, void* context) {
    int64_t end = 0;
    if (!ReadSoundFromBytes(bytes, size, static_cast<SoundData**>(context), &end)) {
        return kReadFailed;
    }
    return end;
}

void FileSoundRead(const ExecItem*, void* result) {  // file_sound: a sound from the file
    StoreReference<SoundData>(result, EmptySound);
    ReadFromDataFile(SoundReader, result);
}

void FileSoundWrite(const ExecItem*) {  // file_sound: a sound saved as a WAV image
    StoredValue<SoundData> sound;
    RunNextStore(sound.Place());
    int64_t n = SoundFileBytes(sound.value);
    if (n > kPositionLimit) {  // more than a position can pass
        FileError = 1;
        return;
    }
    auto* bytes = static_cast<uint8_t*>(Allocate(int32_t(n)));
    WriteSoundToBytes(sound.value, bytes);
    AppendToDataFile(bytes, n);
    Free(bytes);
}

// ---- music: MIDI files as they are ----

int64_t MusicReader(const uint8_t* bytes, int64_t size, void* context) {
    int64_t end = 0;
    bool past_end = false;
    MusicData* music = ReadMusicFile(bytes, size, &end, &past_end);
    if (music == nullptr) return kReadFailed;
    // Music cut by the end of the file keeps what the file has, as every read past the end.
    if (past_end) FileError = 1;
    *static_cast<MusicData**>(context) = music;
    return end;
}

MusicData* ReadMusicAtReadPosition() {
    MusicData* music = nullptr;
    if (!ReadFromDataFile(MusicReader, &music) && music != nullptr) {
        Release(music);  // read, but its end lies where no position can go
        music = nullptr;
    }
    return music;
}

void WriteMusicAtWritePosition(const MusicData* music) {
    AppendToDataFile(music->data, music->size_bytes);
}

using enum Context;

// Media in the data files, one line each: element, context, handler.
constexpr ElementBinding kMediaFileBindings[] = {
    Bind(479, Snd, FileSoundRead),   // file_sound: a sound read at the read position
    Bind(479, Cmd, FileSoundWrite),  // file_sound: a sound saved at the write position
};

}  // namespace

void RegisterMediaFileBindings() {
    RegisterBindings(kMediaFileBindings);
    ReadMusicHook = ReadMusicAtReadPosition;
    WriteMusicHook = WriteMusicAtWritePosition;
}
