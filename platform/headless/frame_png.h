// Frames as PNG files: `--frames DIR` keeps every presented frame, `--screenshot FILE` the
// last one, both as indexed PNGs with the system's palette and the rows top-down, as image
// viewers expect. The redraw step of a run without a window records through here.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes width x height palette indexes (rows bottom-up, the frame's order) to `path` as an
// 8-bit indexed PNG whose palette is the display palette: 256 entries, index i the colour the
// screen shows for it. False with a one-line reason in `reason`.
bool WriteIndexedPng(const char* path, const uint8_t* pixels, int32_t width_pixels,
                     int32_t height_pixels, char* reason, size_t reason_size);

// What a presentation at `tick` leaves for the options: with --frames the frame goes to
// DIR/frame_TTTTTT.png (TTTTTT the tick; the second one presented at the same tick to
// DIR/frame_TTTTTT_2.png, and so on); with --screenshot a copy is kept for WriteScreenshot.
// Expects ComposeFrame to have run.
void RecordPresentedFrame(int64_t tick);

// At the end of the run: writes the last presented frame to the --screenshot file. A write
// that fails, or a run that presented no frame, is reported on standard error.
void WriteScreenshot();

// Forgets the kept frame and the frame count (tests that run several programs).
void ResetFrameRecording();
