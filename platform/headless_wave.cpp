// The headless wave device and the capture file. The device plays its queue at 22050 frames
// per second of its clock: whenever it is asked, the frames due since the last question are
// taken from the queue (silence once the queue runs dry), so a buffer is done exactly when
// the clock has played it. The capture writes those same frames, so the file's frame k is
// what sounded k / 22050 seconds after the capture began.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/headless.h"
#include "platform/wave_device.h"
#include "startup/base/process.h"

const WaveDevice* CurrentWaveDevice = &HeadlessWaveDevice;
const WaveDevice* DesktopWaveDevice = nullptr;

namespace {

// The mixer queues at most its four buffers and what a reset hands back; this holds more.
constexpr int32_t kQueueFrames = 16 * 3584;

// All zero at first, so the ring takes no room in the executable's file.
struct HeadlessWave {
    int64_t (*now_us)();  // the clock it plays by; none: the virtual clock
    bool open;
    bool clock_started;   // clock_frame holds a frame of the clock
    int64_t played;       // frames played (or dropped) since the open
    int64_t clock_frame;  // frames of the clock played up to now (silence included)
    int32_t head;         // ring of queued frames
    int32_t count;
    int16_t ring[kQueueFrames * kWaveChannels];
};
HeadlessWave Wave = {};

struct Capture {
    FILE* file;
    int64_t data_bytes;
};
Capture Recording = {nullptr, 0};

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

void WriteCaptureHeader() {
    uint8_t h[44];
    uint32_t data = Recording.data_bytes > 0x7FFFFFD3 ? 0x7FFFFFD3 : uint32_t(Recording.data_bytes);
    std::memcpy(h, "RIFF", 4);
    PutLe32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);
    PutLe16(h + 22, kWaveChannels);
    PutLe32(h + 24, kWaveRate);
    PutLe32(h + 28, kWaveRate * 4);
    PutLe16(h + 32, 4);
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, data);
    std::fseek(Recording.file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, Recording.file);
    std::fseek(Recording.file, 0, SEEK_END);
}

// Appends frames (null: silence) to the capture.
void CaptureFrames(const int16_t* frames, int64_t count) {
    if (Recording.file == nullptr) return;
    uint8_t bytes[4096];
    while (count > 0) {
        int64_t n = count < int64_t(sizeof bytes / 4) ? count : int64_t(sizeof bytes / 4);
        if (frames == nullptr) {
            std::memset(bytes, 0, size_t(n * 4));
        } else {
            for (int64_t k = 0; k < n * 2; ++k) PutLe16(bytes + 2 * k, uint16_t(frames[k]));
            frames += n * 2;
        }
        std::fwrite(bytes, 1, size_t(n * 4), Recording.file);
        Recording.data_bytes += n * 4;
        count -= n;
    }
}

// Plays what the clock has reached since the last question.
void Advance() {
    int64_t now_us = (Wave.now_us != nullptr ? Wave.now_us : VirtualClockUs)();
    // Split so that no product needs more than 64 bits.
    int64_t now = now_us / 1000000 * kWaveRate + now_us % 1000000 * kWaveRate / 1000000;
    if (!Wave.clock_started || now < Wave.clock_frame) Wave.clock_frame = now;
    Wave.clock_started = true;
    int64_t due = now - Wave.clock_frame;
    if (due == 0) return;
    Wave.clock_frame = now;
    int64_t from_queue = Wave.open && Wave.count < due ? Wave.count : Wave.open ? due : 0;
    int64_t left = from_queue;
    while (left > 0) {
        int32_t run = kQueueFrames - Wave.head;
        if (run > left) run = int32_t(left);
        CaptureFrames(Wave.ring + Wave.head * kWaveChannels, run);
        Wave.head = (Wave.head + run) % kQueueFrames;
        Wave.count -= run;
        left -= run;
    }
    Wave.played += from_queue;
    CaptureFrames(nullptr, due - from_queue);
    if (Recording.file != nullptr) {
        WriteCaptureHeader();
        std::fflush(Recording.file);
    }
}

bool Open() {
    Advance();
    Wave.open = true;
    Wave.played = 0;
    Wave.head = Wave.count = 0;
    return true;
}

void Reset() {
    Advance();
    Wave.played += Wave.count;
    Wave.head = Wave.count = 0;
}

void Close() {
    Reset();
    Wave.open = false;
}

void Queue(const int16_t* frames, int32_t frame_count) {
    Advance();
    if (!Wave.open) return;
    for (int32_t k = 0; k < frame_count; ++k) {
        if (Wave.count == kQueueFrames) {
            // Never reached by the mixer; a full queue drops its oldest frame.
            Wave.head = (Wave.head + 1) % kQueueFrames;
            --Wave.count;
            ++Wave.played;
        }
        int32_t at = (Wave.head + Wave.count) % kQueueFrames;
        Wave.ring[at * 2] = frames[2 * k];
        Wave.ring[at * 2 + 1] = frames[2 * k + 1];
        ++Wave.count;
    }
}

int64_t PlayedFrames() {
    Advance();
    return Wave.played;
}

// ---- the tee: a sound card's device with the capture beside it ----

const WaveDevice* TeeInner = nullptr;

bool TeeOpen() {
    if (!TeeInner->open()) return false;
    Open();
    return true;
}
void TeeClose() {
    TeeInner->close();
    Close();
}
void TeeReset() {
    TeeInner->reset();
    Reset();
}
void TeeQueue(const int16_t* frames, int32_t frame_count) {
    TeeInner->queue(frames, frame_count);
    Queue(frames, frame_count);
}
int64_t TeePlayed() {
    Advance();
    return TeeInner->played_frames();
}
const WaveDevice TeeDevice = {"capture tee", TeeOpen, TeeClose, TeeReset, TeeQueue, TeePlayed};

}  // namespace

const WaveDevice HeadlessWaveDevice = {"headless", Open, Close, Reset, Queue, PlayedFrames};

void SetHeadlessWaveClock(int64_t (*now_us)()) {
    Wave.now_us = now_us;
    Wave.clock_started = false;
}

int64_t VirtualClockUs() {
    // The run loop ticks at the nominal tick, and so does the platform's local time: the
    // device plays exactly what the ticks the program saw last.
    return FileTimeUnitsOfTicks(HeadlessTicks()) / 10;
}

int64_t MonotonicClockUs() {
    static int64_t start_us = -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t us = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    if (start_us < 0) start_us = us;
    return us - start_us;
}

bool StartWaveCapture(const char* path, char* error, size_t error_size) {
    FinishWaveCapture();
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::snprintf(error, error_size, "cannot write '%s': %s", path, std::strerror(errno));
        return false;
    }
    Advance();  // the capture begins now
    Recording = {file, 0};
    WriteCaptureHeader();
    if (std::ferror(file)) {
        std::snprintf(error, error_size, "cannot write '%s'", path);
        std::fclose(file);
        Recording = {nullptr, 0};
        return false;
    }
    return true;
}

void FinishWaveCapture() {
    if (Recording.file == nullptr) return;
    Advance();
    WriteCaptureHeader();
    std::fclose(Recording.file);
    Recording = {nullptr, 0};
}

const WaveDevice* CaptureTeeDevice(const WaveDevice* inner) {
    TeeInner = inner;
    return &TeeDevice;
}
