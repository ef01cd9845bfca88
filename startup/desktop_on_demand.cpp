#include "startup/desktop_on_demand.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/desktop_module.h"
#include "startup/base/exit.h"
#include "startup/base/process.h"

// The module's bytes, placed in the run-time's read-only data when it is built
// (startup/desktop_module_bytes.cpp); they are paged in only when the module is loaded.
extern "C" const unsigned char WexelDesktopModuleBytes[];
extern "C" const unsigned char WexelDesktopModuleBytesEnd[];

namespace {

const DesktopModule* Loaded = nullptr;
bool LoadFailed = false;
char LoadError[512];

bool WriteAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

// A file holding the module's bytes that the dynamic loader can open: an anonymous memory
// file, else a temporary file (removed once loaded). Its descriptor stays open for the run,
// so that debuggers and the sanitizers can read the module's symbols through its path.
int ModuleFile(char* path, size_t path_size, bool* temporary) {
    const unsigned char* bytes = WexelDesktopModuleBytes;
    size_t count = size_t(WexelDesktopModuleBytesEnd - WexelDesktopModuleBytes);
    *temporary = false;
    int fd = memfd_create("wexel-desktop", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0) {
        std::snprintf(path, path_size, "/proc/self/fd/%d", fd);
        if (WriteAll(fd, bytes, count) && access(path, R_OK) == 0) {
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
            return fd;
        }
        close(fd);
    }
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    std::snprintf(path, path_size, "%s/wexel-desktop-XXXXXX", dir);
    fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) return -1;
    *temporary = true;
    if (!WriteAll(fd, bytes, count)) {
        close(fd);
        unlink(path);
        return -1;
    }
    return fd;
}

// Loads the module once; null (with the reason said once on standard error) when it cannot
// be loaded, as where a platform library is missing.
const DesktopModule* Desktop() {
    if (Loaded != nullptr || LoadFailed) return Loaded;
    char path[256];
    bool temporary = false;
    int fd = ModuleFile(path, sizeof path, &temporary);
    void* handle = nullptr;
    if (fd < 0) {
        std::snprintf(LoadError, sizeof LoadError, "cannot write it out: %s", std::strerror(errno));
    } else {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) std::snprintf(LoadError, sizeof LoadError, "%s", dlerror());
        if (temporary) {
            unlink(path);
            close(fd);
        }
    }
    using Entry = const DesktopModule* (*)();
    Entry entry =
        handle != nullptr ? reinterpret_cast<Entry>(dlsym(handle, kDesktopModuleEntry)) : nullptr;
    if (handle != nullptr && entry == nullptr) {
        std::snprintf(LoadError, sizeof LoadError, "it has no entry point");
    }
    if (entry == nullptr) {
        LoadFailed = true;
        std::fprintf(stderr, "%s: the desktop realisation cannot be loaded: %s\n", DiagnosticName,
                     LoadError);
        return nullptr;
    }
    Loaded = entry();
    return Loaded;
}

// ---- the stand-ins: each loads the module and hands over; without it, what a machine
// without the service gives ----

const Platform* StartDesktopOnDemand(const PlatformStart& start) {
    const DesktopModule* desktop = Desktop();
    if (desktop == nullptr) {
        std::fprintf(stderr, "%s: cannot open the main window; run with --headless\n",
                     DiagnosticName);
        ExitProgram(kExitNoWindow);
    }
    return desktop->start_desktop(start);
}

bool RenderOnDemand(const TextRenderJob& job) {
    const DesktopModule* desktop = Desktop();
    if (desktop == nullptr) {
        SetTextRenderer(nullptr);  // text then draws nothing, and this is not asked again
        return false;
    }
    SetTextRenderer(desktop->text_renderer);
    return desktop->text_renderer->render(job);
}
const TextRenderer kTextRendererOnDemand = {"qt", RenderOnDemand};

// The sound card is opened first; until then nothing is queued.
bool WaveOpen() {
    const DesktopModule* desktop = Desktop();
    return desktop != nullptr && desktop->wave_device->open();
}
void WaveClose() {
    if (Loaded != nullptr) Loaded->wave_device->close();
}
void WaveReset() {
    if (Loaded != nullptr) Loaded->wave_device->reset();
}
void WaveQueue(const int16_t* frames, int32_t frame_count) {
    if (Loaded != nullptr) Loaded->wave_device->queue(frames, frame_count);
}
int64_t WavePlayed() {
    return Loaded != nullptr ? Loaded->wave_device->played_frames() : 0;
}
const WaveDevice kWaveDeviceOnDemand = {"sdl",     WaveOpen,  WaveClose,
                                        WaveReset, WaveQueue, WavePlayed};

// A stream exists only once open succeeded, so the other calls find the module loaded.
SoundDecoderStream* DecoderOpen(const uint8_t* header, int32_t header_bytes, const uint8_t* data,
                                int64_t data_bytes) {
    const DesktopModule* desktop = Desktop();
    if (desktop == nullptr) return nullptr;
    return desktop->sound_decoder->open(header, header_bytes, data, data_bytes);
}
void DecoderFormat(SoundDecoderStream* stream, int32_t* rate, int32_t* channels) {
    Loaded->sound_decoder->format(stream, rate, channels);
}
int32_t DecoderRead(SoundDecoderStream* stream, int16_t* frames, int32_t frame_count) {
    return Loaded->sound_decoder->read(stream, frames, frame_count);
}
void DecoderClose(SoundDecoderStream* stream) {
    Loaded->sound_decoder->close(stream);
}
const SoundDecoder kSoundDecoderOnDemand = {DecoderOpen, DecoderFormat, DecoderRead, DecoderClose};

// The synthesizer is asked to open a file first; once loaded, it is the current one.
bool SynthOpen(const uint8_t* smf, int32_t size_bytes) {
    const DesktopModule* desktop = Desktop();
    if (desktop == nullptr) {
        SetMidiSynth(nullptr);
        return false;
    }
    SetMidiSynth(desktop->midi_synth);
    return desktop->midi_synth->open(smf, size_bytes);
}
void SynthClose() {}
bool SynthPlay() {
    return false;
}
void SynthNothing() {}
void SynthSeek(int32_t) {}
int32_t SynthTick() {
    return 0;
}
bool SynthFinished() {
    return true;
}
void SynthRender(int16_t* stereo_frames, int32_t frame_count) {
    std::memset(stereo_frames, 0, sizeof(int16_t) * 2 * size_t(frame_count));
}
const MidiSynth kMidiSynthOnDemand = {"fluidsynth", SynthOpen,     SynthClose,
                                      SynthPlay,    SynthNothing,  SynthSeek,
                                      SynthTick,    SynthFinished, SynthRender};

}  // namespace

void InstallDesktopOnDemand() {
    StartDesktopPlatform = StartDesktopOnDemand;
    // Text is rendered by Qt with and without a window, so a frame is the same either way.
    SetTextRenderer(&kTextRendererOnDemand);
    DesktopWaveDevice = &kWaveDeviceOnDemand;
    CurrentSoundDecoder = &kSoundDecoderOnDemand;
    // Music plays through FluidSynth, headless runs included (their audio can be captured).
    SetMidiSynth(&kMidiSynthOnDemand);
}
