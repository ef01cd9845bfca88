#include <SDL.h>

#include "platform/desktop/audio.h"

namespace {

SDL_AudioDeviceID Device = 0;
bool AudioReady = false;
int64_t QueuedFrames = 0;  // since the open

SDL_AudioDeviceID OpenDefault() {
    SDL_AudioSpec want{};
    want.freq = kWaveRate;
    want.format = AUDIO_S16SYS;
    want.channels = kWaveChannels;
    want.samples = 1024;
    want.callback = nullptr;  // queued audio
    return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

bool Open() {
    if (Device != 0) return true;
    if (!AudioReady) {
        // The run-time handles its quit signals itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        AudioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (AudioReady) Device = OpenDefault();
    if (Device == 0) {
        // A driver that initialises and then cannot open (ALSA without a sound card): the
        // dummy driver plays in real time, so programs run on as with a card.
        AudioReady = SDL_AudioInit("dummy") == 0;
        if (AudioReady) Device = OpenDefault();
    }
    if (Device == 0) return false;
    QueuedFrames = 0;
    SDL_PauseAudioDevice(Device, 0);
    return true;
}

void Close() {
    if (Device == 0) return;
    SDL_CloseAudioDevice(Device);
    Device = 0;
}

void Reset() {
    if (Device != 0) SDL_ClearQueuedAudio(Device);
}

void Queue(const int16_t* frames, int32_t frame_count) {
    if (Device == 0 || frame_count <= 0) return;
    // Frames SDL refuses count as played (dropped), so the mixer never waits for them.
    SDL_QueueAudio(Device, frames, Uint32(frame_count) * 4);
    QueuedFrames += frame_count;
}

int64_t PlayedFrames() {
    if (Device == 0) return QueuedFrames;
    return QueuedFrames - int64_t(SDL_GetQueuedAudioSize(Device) / 4);
}

}  // namespace

const WaveDevice SdlWaveDevice = {"sdl", Open, Close, Reset, Queue, PlayedFrames};

void InstallDesktopAudio() {
    DesktopWaveDevice = &SdlWaveDevice;
    CurrentSoundDecoder = &LibrarySoundDecoder;
}
