// Drawing into a 640 x 480 backdrop (a 20 x 15 main map): filled rectangles, lines and
// circles in pixels per second (items_per_second), next to a memset of the whole backdrop in
// the same run, and draw_text of a 20-character line through the Qt renderer. The "composed"
// variants add the cost of composing the cells each command marked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/tables.h"
#include "graphics/draw.h"
#include "graphics/frame.h"
#include "graphics/media/colour.h"
#include "platform/desktop/text_render_qt.h"
#include "startup/base/memory.h"
#include "values/text/text.h"

namespace {

// Times drawing commands on one shared frame, which the first benchmark to run sets up and the
// later ones reuse. The commands take their colour and pen width partly from globals, and these
// keep their values from one benchmark to the next. Fills count the whole frame as items, lines
// and circles count the growth of DrawPixelVisits, and text counts drawn lines. Where a composed
// argument is 1, ComposeFrame runs after every command inside the timed loop.
void PrepareFrame() {
    static bool ready = false;
    if (ready) return;
    CreateMemoryManager();
    BuildColourTables();
    CreateSharedValues();
    Map* map = NewMap(20, 15, EmptyIcon);
    MapTable.Append(map);
    Release(map);
    SetupFrame();
    InstallQtTextRenderer();
    ready = true;
}

int64_t FramePixels() {
    // Widened before multiplying; the 640 x 480 frame gives 307,200.
    return int64_t(FrameWidth_pixels) * FrameHeight_pixels;
}

void BM_MemsetBackdrop(benchmark::State& state) {
    PrepareFrame();
    uint8_t colour = 2;
    for (auto _ : state) {
        std::memset(Backdrop, colour, size_t(FramePixels()));
        // Alternating between 2 and 3 makes each pass store bytes that differ from those already
        // there.
        colour = uint8_t(colour == 2 ? 3 : 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FramePixels());
}
BENCHMARK(BM_MemsetBackdrop);

void BM_FillRectFullFrame(benchmark::State& state) {
    PrepareFrame();
    bool composed = state.range(0) != 0;
    for (auto _ : state) {
        // Any starting colour other than 2 becomes 2 first, then the passes alternate as in the
        // memset benchmark.
        CurrentColour = uint8_t(CurrentColour == 2 ? 3 : 2);
        FillRect(0, 0, FrameWidth_pixels, FrameHeight_pixels);
        if (composed) ComposeFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FramePixels());
}
BENCHMARK(BM_FillRectFullFrame)->ArgName("composed")->Arg(0)->Arg(1);

// Lines of every direction across the frame; items are the pixels plotted.
void BM_Lines(benchmark::State& state) {
    PrepareFrame();
    int32_t width = int32_t(state.range(0));
    bool composed = state.range(1) != 0;
    CurrentPenWidth = width;
    int32_t k = 0;
    // The counter runs on across benchmarks, so only its growth from here belongs to this one.
    uint64_t before = DrawPixelVisits;
    for (auto _ : state) {
        // The remainders keep both ends inside the frame while the direction changes: k = 0 gives
        // (0, 0) to (639, 479), k = 10 gives (370, 430) to (109, 309).
        int32_t x1 = (k * 37) % 640, y1 = (k * 91) % 480;
        int32_t x2 = 639 - (k * 53) % 640, y2 = 479 - (k * 17) % 480;
        DrawLine(x1, y1, x2, y2);
        if (composed) ComposeFrame();
        ++k;
    }
    state.SetItemsProcessed(int64_t(DrawPixelVisits - before));
}
BENCHMARK(BM_Lines)->ArgNames({"width", "composed"})->Args({1, 0})->Args({9, 0})->Args({1, 1});

void BM_CircleOutline(benchmark::State& state) {
    PrepareFrame();
    double width = double(state.range(0));
    uint64_t before = DrawPixelVisits;
    // Around the centre (320, 240) this radius spans 128 to 512 across and 48 to 432 down, so the
    // outline stays inside the frame at both widths.
    for (auto _ : state) DrawCircle(width, 320, 240, 6);  // radius 192 pixels
    state.SetItemsProcessed(int64_t(DrawPixelVisits - before));
}
BENCHMARK(BM_CircleOutline)->ArgName("width")->Arg(1)->Arg(10);

void BM_FilledCircle(benchmark::State& state) {
    PrepareFrame();
    bool composed = state.range(0) != 0;
    // PenDot takes only a position, so the size of the dot comes from this global.
    CurrentPenWidth = 400;
    uint64_t before = DrawPixelVisits;
    for (auto _ : state) {
        PenDot(320, 240);
        if (composed) ComposeFrame();
    }
    state.SetItemsProcessed(int64_t(DrawPixelVisits - before));
}
BENCHMARK(BM_FilledCircle)->ArgName("composed")->Arg(0)->Arg(1);

void BM_DrawText20Characters(benchmark::State& state) {
    PrepareFrame();
    bool stock = state.range(0) != 0;
    bool composed = state.range(1) != 0;
    Text line = Text::FromCString("The quick brown fox.");
    // The two variants differ in this one field, -0.5 or 1.0; all else in the style is equal.
    TextStyle style = {32, 200, 0, stock ? -0.5 : 1.0, 1, false, false, false, false, false, false};
    for (auto _ : state) {
        DrawText(line, style);
        if (composed) ComposeFrame();
    }
    // One item is a whole line of 20 characters, so these rates do not compare with the pixel
    // rates above.
    state.SetItemsProcessed(state.iterations());
}
// Values follow the order of the names; composing is measured only with stock at 1.
BENCHMARK(BM_DrawText20Characters)
    ->ArgNames({"stock", "composed"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
