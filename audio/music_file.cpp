#include "audio/music_file.h"

#include "engine/bindings.h"
#include "engine/calls.h"

MusicData* (*ReadMusicHook)() = nullptr;
void (*WriteMusicHook)(const MusicData* music) = nullptr;

namespace {

void FileMusicRead(const ExecItem*, void* result) {  // music read at the read position
    MusicData* music = ReadMusicHook != nullptr ? ReadMusicHook() : nullptr;
    if (music == nullptr) {
        StoreReference<MusicData>(result, EmptyMusic);
        return;
    }
    StoreReference<MusicData>(result, music);
    Release(music);
}
void FileMusicWrite(const ExecItem*) {  // music saved at the write position
    StoredValue<MusicData> music;
    RunNextStore(music.Place());
    if (WriteMusicHook != nullptr) WriteMusicHook(music.value);
}

// Music in the data file, one line each: element, context, handler.
constexpr ElementBinding kMusicFileBindings[] = {
    Bind(480, Context::Mus, FileMusicRead),   // file_music: music read from the data file
    Bind(480, Context::Cmd, FileMusicWrite),  // file_music: music saved to the data file
};

}  // namespace

void RegisterMusicFileBindings() {
    RegisterBindings(kMusicFileBindings);
}
