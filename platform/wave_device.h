// The wave output device: where the mixer's buffers of 16-bit stereo 22050 Hz frames go.
// Buffers are queued and played in order; the mixer learns that a buffer is done from the
// count of frames played, which covers every frame queued since the device was opened
// (dropped frames count as played).
//
// Realisations: the sound card through SDL2 (platform/desktop/), and the headless device on
// the run's virtual clock, which can write everything it plays to a WAV file (`--audio`).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kWaveRate = 22050;
inline constexpr int32_t kWaveChannels = 2;

struct WaveDevice {
    const char* name;
    // Opens the device for 16-bit stereo at 22050 Hz, playing; false when there is none.
    bool (*open)();
    // Stops at once and closes: what is still queued is dropped.
    void (*close)();
    // Drops what is still queued; stays open.
    void (*reset)();
    // Queues frames (interleaved left, right) behind what is queued; they are copied.
    void (*queue)(const int16_t* frames, int32_t frame_count);
    // Frames of everything queued since the open that have played (or were dropped).
    int64_t (*played_frames)();
};

// The device the mixer plays through (SetupMixer chooses it; tests may set their own).
extern const WaveDevice* CurrentWaveDevice;
// The sound card's device, installed by the run-time's entry point; null where the program
// is built without the platform libraries.
extern const WaveDevice* DesktopWaveDevice;

// The headless device: plays on a clock of microseconds (the run's virtual clock unless
// told otherwise), as fast as that clock goes.
extern const WaveDevice HeadlessWaveDevice;
void SetHeadlessWaveClock(int64_t (*now_us)());
// Microseconds of the headless platform's virtual clock: its ticks times the nominal tick.
int64_t VirtualClockUs();
// Microseconds of the monotonic clock since the first call.
int64_t MonotonicClockUs();

// Capture: from StartWaveCapture on, every frame the device plays is written to a 16-bit
// stereo 22050 Hz WAV file at its place on the clock (silence where nothing played), up to
// the last time the device was asked. The file is a valid WAV after every write.
// False with a reason when the file cannot be created.
bool StartWaveCapture(const char* path, char* error, size_t error_size);
// Writes what has played up to now and closes the file.
void FinishWaveCapture();
// A device that plays through `inner` and also records into the capture file by the
// headless clock (for a run with a sound card and `--audio`).
const WaveDevice* CaptureTeeDevice(const WaveDevice* inner);
