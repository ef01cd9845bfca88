#include "platform/headless/frame_png.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"

namespace {

// The last presented frame, kept for --screenshot.
struct KeptFrame {
    uint8_t* pixels;
    int32_t capacity_bytes;
    int32_t width_pixels;
    int32_t height_pixels;
};
KeptFrame Kept = {nullptr, 0, 0, 0};

// Whether a frame has been written to --frames, the tick of the last one and how many were
// presented at that tick, and whether writing there has failed (the reason is then told
// once, and the run goes on without frames).
bool FrameWritten = false;
int64_t LastTick = 0;
int32_t FramesAtLastTick = 0;
bool FramesFailed = false;

void Report(const char* what, const char* path, const char* reason) {
    std::fprintf(stderr, "%s: cannot write %s '%s': %s\n", DiagnosticName, what, path, reason);
}

void KeepFrame() {
    int64_t bytes = int64_t(FrameWidth_pixels) * FrameHeight_pixels;
    if (bytes > Kept.capacity_bytes) {
        Free(Kept.pixels);
        Kept.pixels = static_cast<uint8_t*>(Allocate(int32_t(bytes)));
        Kept.capacity_bytes = int32_t(bytes);
    }
    std::memcpy(Kept.pixels, Frame, size_t(bytes));
    Kept.width_pixels = FrameWidth_pixels;
    Kept.height_pixels = FrameHeight_pixels;
}

void WriteFrameFile(int64_t tick) {
    if (FramesFailed) return;
    const char* dir = Options.frames_dir;
    // A missing directory is made (one level, as mkdir makes it).
    if (!FrameWritten && mkdir(dir, 0777) != 0 && errno != EEXIST) {
        Report("frames to", dir, std::strerror(errno));
        FramesFailed = true;
        return;
    }
    // A second presentation at the same tick (a wait's present after the tick's own) gets
    // the count of its tick, so the names sort in the order of presentation.
    FramesAtLastTick = FrameWritten && tick == LastTick ? FramesAtLastTick + 1 : 1;
    LastTick = tick;
    char path[4096];
    int n = FramesAtLastTick == 1
                ? std::snprintf(path, sizeof path, "%s/frame_%06lld.png", dir, (long long)tick)
                : std::snprintf(path, sizeof path, "%s/frame_%06lld_%d.png", dir, (long long)tick,
                                FramesAtLastTick);
    char reason[256];
    if (n < 0 || size_t(n) >= sizeof path) {
        Report("frames to", dir, "the path is too long");
        FramesFailed = true;
        return;
    }
    if (!WriteIndexedPng(path, Frame, FrameWidth_pixels, FrameHeight_pixels, reason,
                         sizeof reason)) {
        Report("frame", path, reason);
        FramesFailed = true;
        return;
    }
    FrameWritten = true;
}

}  // namespace

bool WriteIndexedPng(const char* path, const uint8_t* pixels, int32_t width_pixels,
                     int32_t height_pixels, char* reason, size_t reason_size) {
    if (width_pixels < 1 || height_pixels < 1) {
        std::snprintf(reason, reason_size, "the frame is empty");
        return false;
    }
    // The colours the screen shows: the display palette's 256 entries (blue, green, red).
    uint8_t colours[256 * 3];
    for (int32_t i = 0; i < 256; ++i) {
        uint32_t entry = DisplayHeader.colours[i];
        colours[3 * i] = uint8_t(entry >> 16);
        colours[3 * i + 1] = uint8_t(entry >> 8);
        colours[3 * i + 2] = uint8_t(entry);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width_pixels);
    image.height = uint32_t(height_pixels);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    // A negative stride: the first row in memory is the bottom row of the picture.
    errno = 0;
    if (!png_image_write_to_file(&image, path, 0, pixels, -width_pixels, colours)) {
        // A file that cannot be made is best told by the system's own reason.
        const char* message = errno != 0              ? std::strerror(errno)
                              : image.message[0] != 0 ? image.message
                                                      : "the PNG writer failed";
        std::snprintf(reason, reason_size, "%s", message);
        png_image_free(&image);
        return false;
    }
    return true;
}

void RecordPresentedFrame(int64_t tick) {
    if (Frame == nullptr) return;
    if (Options.frames_dir != nullptr) WriteFrameFile(tick);
    if (Options.screenshot_file != nullptr) KeepFrame();
}

void WriteScreenshot() {
    if (Options.screenshot_file == nullptr) return;
    char reason[256];
    if (Kept.pixels == nullptr) {
        Report("the screenshot", Options.screenshot_file, "no frame was presented");
        return;
    }
    if (!WriteIndexedPng(Options.screenshot_file, Kept.pixels, Kept.width_pixels,
                         Kept.height_pixels, reason, sizeof reason)) {
        Report("the screenshot", Options.screenshot_file, reason);
    }
}

void ResetFrameRecording() {
    Free(Kept.pixels);
    Kept = {nullptr, 0, 0, 0};
    FrameWritten = false;
    LastTick = 0;
    FramesAtLastTick = 0;
    FramesFailed = false;
}
