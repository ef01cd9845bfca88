#include "platform/desktop/fluid_synth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "startup/base/memory.h"
#include "startup/base/process.h"

namespace {

// Debian's General MIDI SoundFonts: the one the system chose, then the packages' own names.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// A seek takes effect in the player's first callback after play starts; until enough frames
// for one have been rendered the player still reports the tick before the seek.
constexpr int32_t kFramesToApplySeek = 128;

fluid_settings_t* Settings = nullptr;
fluid_synth_t* Synth = nullptr;
bool SoundFontLoaded = false;
bool InitFailed = false;

fluid_player_t* Player = nullptr;
uint8_t* Bytes = nullptr;  // the open file, for a player made anew after its end
int32_t ByteCount = 0;
bool Playing = false;     // play asked for and not paused since
bool Ended = false;       // the player ran to the end of the file (it then plays no more)
int32_t PendingTick = 0;  // a tick the player moves to when play starts; -1 none
int32_t FramesSincePlay = 0;

// The sample loader parallelises with OpenMP, one thread per core unless told otherwise.
// The library read the variable when it was loaded, so its setter is called as well.
void LimitLoaderThreads() {
    setenv("OMP_NUM_THREADS", "1", 1);
    using SetThreads = void (*)(int);
    auto set_threads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set_threads != nullptr) set_threads(1);
}

bool Init() {
    if (Synth != nullptr) return true;
    if (InitFailed) return false;
    // The library's messages are about files it refuses; the run-time reports what matters.
    for (int level = FLUID_ERR; level < LAST_LOG_LEVEL; ++level) {
        fluid_set_log_function(level, nullptr, nullptr);
    }
    Settings = new_fluid_settings();
    if (Settings != nullptr) {
        fluid_settings_setnum(Settings, "synth.sample-rate", double(kSynthSampleRate));
        fluid_settings_setint(Settings, "synth.threadsafe-api", 0);
        // The library's default of 0.2 leaves a melody some 30 dB below the program's
        // sounds; 0.5 keeps a full General MIDI arrangement clear of the limits.
        fluid_settings_setnum(Settings, "synth.gain", 0.5);
        Synth = new_fluid_synth(Settings);
    }
    if (Synth == nullptr) {
        if (Settings != nullptr) delete_fluid_settings(Settings);
        Settings = nullptr;
        InitFailed = true;
        std::fprintf(stderr, "%s: the MIDI synthesizer cannot start; music is not played\n",
                     DiagnosticName);
        return false;
    }
    LimitLoaderThreads();
    for (const char* path : kSoundFonts) {
        if (fluid_synth_sfload(Synth, path, 1) != FLUID_FAILED) {
            SoundFontLoaded = true;
            break;
        }
    }
    if (!SoundFontLoaded) {
        std::fprintf(stderr,
                     "%s: no General MIDI SoundFont in /usr/share/sounds/sf2 (Debian package "
                     "timgm6mb-soundfont); music plays silently\n",
                     DiagnosticName);
    }
    return true;
}

bool MakePlayer() {
    Player = new_fluid_player(Synth);
    if (Player == nullptr) return false;
    if (fluid_player_add_mem(Player, Bytes, size_t(ByteCount)) != FLUID_OK) {
        delete_fluid_player(Player);
        Player = nullptr;
        return false;
    }
    Ended = false;
    return true;
}

// The player stops by itself once every track is done (or when it cannot load the file).
void NoteEnd() {
    if (Playing && fluid_player_get_status(Player) == FLUID_PLAYER_DONE) Ended = true;
}

void Close() {
    if (Player != nullptr) {
        fluid_player_stop(Player);
        delete_fluid_player(Player);
        Player = nullptr;
    }
    if (Synth != nullptr) {
        fluid_synth_all_sounds_off(Synth, -1);
        fluid_synth_system_reset(Synth);  // the next music starts with fresh channels
    }
    if (Bytes != nullptr) Free(Bytes);
    Bytes = nullptr;
    ByteCount = 0;
    Playing = false;
    Ended = false;
    PendingTick = 0;
}

bool Open(const uint8_t* smf, int32_t size_bytes) {
    Close();
    if (size_bytes <= 0 || !Init()) return false;
    Bytes = static_cast<uint8_t*>(Allocate(size_bytes));
    std::memcpy(Bytes, smf, size_t(size_bytes));
    ByteCount = size_bytes;
    if (!MakePlayer()) {
        Close();
        return false;
    }
    PendingTick = 0;
    return true;
}

int32_t CurrentTick() {
    if (Player == nullptr) return 0;
    if (PendingTick >= 0) return PendingTick;
    return fluid_player_get_current_tick(Player);
}

void Pause() {
    if (Player == nullptr || !Playing) return;
    NoteEnd();
    PendingTick = CurrentTick();
    fluid_player_stop(Player);
    fluid_synth_all_sounds_off(Synth, -1);
    Playing = false;
}

bool Play() {
    if (Player == nullptr) return false;
    if (Playing) return true;
    int32_t from = CurrentTick();
    int32_t total = fluid_player_get_total_ticks(Player);
    if (total > 0 && from > total) from = total;  // the player seeks no further
    // A player that reached the end of its file does not start again: a new one does.
    if (Ended) {
        delete_fluid_player(Player);
        Player = nullptr;
        if (!MakePlayer()) return false;
    }
    if (fluid_player_seek(Player, from) != FLUID_OK) return false;
    if (fluid_player_play(Player) != FLUID_OK) return false;
    PendingTick = from;
    FramesSincePlay = 0;
    Playing = true;
    return true;
}

void Seek(int32_t tick) {
    if (Player == nullptr) return;
    if (tick < 0) tick = 0;
    if (!Playing) {
        PendingTick = tick;
        return;
    }
    Pause();
    PendingTick = tick;
    Play();
}

bool Finished() {
    if (Player == nullptr) return false;
    NoteEnd();
    if (Ended) return true;
    if (!Playing || PendingTick >= 0) return false;
    int32_t total = fluid_player_get_total_ticks(Player);  // 0 until the file is loaded
    return total > 0 && fluid_player_get_current_tick(Player) >= total;
}

void Render(int16_t* stereo_frames, int32_t frame_count) {
    if (frame_count <= 0) return;
    if (Synth == nullptr) {
        std::memset(stereo_frames, 0, size_t(frame_count) * 2 * sizeof(int16_t));
        return;
    }
    fluid_synth_write_s16(Synth, frame_count, stereo_frames, 0, 2, stereo_frames, 1, 2);
    if (Player != nullptr && Playing) {
        FramesSincePlay += frame_count;
        if (FramesSincePlay >= kFramesToApplySeek) {
            FramesSincePlay = kFramesToApplySeek;
            PendingTick = -1;
        }
        NoteEnd();
    }
}

}  // namespace

const MidiSynth FluidMidiSynth = {"fluidsynth", Open,        Close,    Play,  Pause,
                                  Seek,         CurrentTick, Finished, Render};

bool FluidSoundFontLoaded() {
    return SoundFontLoaded;
}
