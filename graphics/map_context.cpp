// The map expressions of the MAP and ICON contexts, and what replacing the main map does to
// the frame.
#include "graphics/map_context.h"

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/displayed_map.h"
#include "engine/dump.h"
#include "engine/number.h"
#include "graphics/frame.h"

namespace {

// The copy rectangle of `map_copy`, clipped first to the destination, then to the source.
// Every operand is an int32 (NaN and huge numbers arrive as -2147483648); the arithmetic is
// 64-bit, so no step can overflow.
struct CopyRect {
    int64_t dx, dy, sx, sy, w, h;
};

// False when nothing is to be copied.
bool ClipCopy(CopyRect& r, int64_t dest_width, int64_t dest_height, int64_t source_width,
              int64_t source_height) {
    if (r.dx >= dest_width || r.dy >= dest_height) return false;
    if (r.dx < 0) r.sx -= r.dx, r.w += r.dx, r.dx = 0;
    if (r.dx + r.w > dest_width) r.w = dest_width - r.dx;
    if (r.dy < 0) r.sy -= r.dy, r.h += r.dy, r.dy = 0;
    if (r.dy + r.h > dest_height) r.h = dest_height - r.dy;
    if (r.sx >= source_width || r.sy >= source_height) return false;
    if (r.sx < 0) r.dx -= r.sx, r.w += r.sx, r.sx = 0;
    if (r.sx + r.w > source_width) r.w = source_width - r.sx;
    if (r.sy < 0) r.dy -= r.sy, r.h += r.sy, r.sy = 0;
    if (r.sy + r.h > source_height) r.h = source_height - r.sy;
    return r.dx < dest_width && r.dy < dest_height && r.w > 0 && r.h > 0;
}

// The destination with a rectangle of the source's cells (icon references and words) copied
// into it.
void MapCopy(const ExecItem*, void* result) {
    StoredValue<Map> dest;
    RunNextStore(dest.Place());
    int32_t dx = FetchInt();
    int32_t dy = FetchInt();
    StoredValue<Map> source;
    RunNextStore(source.Place());
    int32_t sx = FetchInt();
    int32_t sy = FetchInt();
    int32_t w = FetchInt();
    int32_t h = FetchInt();
    CopyRect r = {dx, dy, sx, sy, w, h};
    if (ClipCopy(r, dest.value->width, dest.value->height, source.value->width,
                 source.value->height)) {
        // The source place holds its own reference, so a destination that is the source map
        // is copied here and the cells are read from the map as it was.
        MakeUniqueMap(&dest.value);
        const Map* from = source.value;
        Map* to = dest.value;
        for (int64_t row = 0; row < r.h; ++row) {
            const MapCell* in = from->cells + (r.sy + row) * from->width + r.sx;
            MapCell* out = to->cells + (r.dy + row) * to->width + r.dx;
            for (int64_t i = 0; i < r.w; ++i) {
                AddRef(in[i].icon);
                Release(out[i].icon);
                out[i] = in[i];
            }
        }
    }
    StoreReference<Map>(result, dest.value);
}

// The icon of cell (x, y) of the map; the shared empty icon outside it.
void MapIcon(const ExecItem*, void* result) {
    StoredValue<Map> map;
    RunNextStore(map.Place());
    int32_t x = FetchInt();
    int32_t y = FetchInt();
    const MapCell* cell = MapCellAt(map.value, x, y);
    StoreReference<Icon>(result, cell != nullptr ? cell->icon : EmptyIcon);
}

// The map expressions, one line each: element, context, handler.
constexpr ElementBinding kMapBindings[] = {
    Bind(563, Context::Map, MapCopy),          // map_copy: a rectangle of cells copied in
    Bind(554, Context::Icon, MapIcon),         // map_icon: the icon of a map cell
    Bind(249, Context::Icon, EmptyIconValue),  // icon_empty: the shared empty icon
};

// A new main map: the frame takes its size; the window follows a new pixel size; everything
// is drawn anew.
void ReplaceDisplayedMap() {
    int32_t width = FrameWidth_pixels;
    int32_t height = FrameHeight_pixels;
    SetupFrame();
    bool resized = width != FrameWidth_pixels || height != FrameHeight_pixels;
    if (resized && FrameDisplay.frame_size_changed != nullptr) FrameDisplay.frame_size_changed();
    MarkAllDirty();
    if (FrameDisplay.relayout != nullptr) FrameDisplay.relayout();
}

}  // namespace

void RegisterMapBindings() {
    RegisterBindings(kMapBindings);
    RegisterHandlerNames(MapHandlerNames());
    DisplayedMapReplaced = ReplaceDisplayedMap;
}

HandlerNameTable MapHandlerNames() {
    static const HandlerName kNames[] = {
        Named(MapCopy, "map_copy"),
        Named(MapIcon, "map_icon"),
    };
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
