// The handlers of the drawing commands: each fetches its operands in slot order, sets the pen
// and draws. Positions and sizes are cells fetched as pixels; colours become palette indexes.
#include "graphics/draw_commands.h"

#include <algorithm>

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "graphics/draw.h"
#include "graphics/media/icon.h"
#include "graphics/media/picture.h"
#include "values/text/text.h"

namespace {

void DrawPointCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t width = FetchInt();
    int32_t x = FetchPixels();
    int32_t y = FetchPixels();
    CurrentColour = colour;
    CurrentPenWidth = width;
    if (width > 0) PenDot(x, y);
}

void DrawLineCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t width = FetchInt();
    int32_t x1 = FetchPixels(), y1 = FetchPixels();
    int32_t x2 = FetchPixels(), y2 = FetchPixels();
    CurrentColour = colour;
    CurrentPenWidth = width;
    if (width > 0) DrawLine(x1, y1, x2, y2);
}

void DrawRectCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t width = FetchInt();
    int32_t x1 = FetchPixels(), y1 = FetchPixels();
    int32_t x2 = FetchPixels(), y2 = FetchPixels();
    CurrentColour = colour;
    CurrentPenWidth = width;
    if (width > 0) DrawRectOutline(x1, y1, x2, y2);
}

void FillRectCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t x1 = FetchPixels(), y1 = FetchPixels();
    int32_t x2 = FetchPixels(), y2 = FetchPixels();
    CurrentColour = colour;
    FillRect(x1, y1, x2, y2);
}

void FillCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t x = FetchPixels(), y = FetchPixels();
    CurrentColour = colour;
    FloodFill(x, y);
}

void DrawCircleCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    double width = FetchNumber();
    int32_t x = FetchPixels(), y = FetchPixels();
    double radius = FetchNumber();
    CurrentColour = colour;
    DrawCircle(width, x, y, radius);
}

void FillCircleCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t x = FetchPixels(), y = FetchPixels();
    int32_t diameter = FetchScaled64();
    CurrentColour = colour;
    if (diameter <= 0) return;
    CurrentPenWidth = std::min(diameter, kMaxPenWidthPixels);
    PenDot(x, y);
}

void FillTriangleCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t x1 = FetchPixels(), y1 = FetchPixels();
    int32_t x2 = FetchPixels(), y2 = FetchPixels();
    int32_t x3 = FetchPixels(), y3 = FetchPixels();
    CurrentColour = colour;
    FillTriangle(x1, y1, x2, y2, x3, y3);
}

void DrawSphereCmd(const ExecItem*) {
    uint8_t colour = FetchPaletteColour();
    int32_t x = FetchPixels(), y = FetchPixels();
    int32_t diameter = FetchScaled64();
    CurrentColour = colour;
    DrawSphere(x, y, diameter);
}

void DrawTextCmd(const ExecItem*) {
    Text text;
    RunNextText(&text);
    uint8_t colour = FetchPaletteColour();
    TextStyle style;
    style.x_pixels = FetchPixels();
    style.y_pixels = FetchPixels();
    style.angle_radians = FetchNumber();
    style.height_cells = FetchNumber();
    style.width_factor = FetchNumber();
    style.bold = RunNextBool() != 0;
    style.italic = RunNextBool() != 0;
    style.underline = RunNextBool() != 0;
    style.strikeout = RunNextBool() != 0;
    style.serif = RunNextBool() != 0;
    style.fixed_pitch = RunNextBool() != 0;
    CurrentColour = colour;
    DrawText(text, style);
}

void DrawPictureCmd(const ExecItem*) {
    StoredValue<Picture> picture;
    RunNextStore(picture.Place());
    int32_t x = FetchPixels(), y = FetchPixels();
    int32_t sx = FetchPixels(), sy = FetchPixels();
    int32_t w = FetchPixels(), h = FetchPixels();
    DrawPicture(picture.value, x, y, sx, sy, w, h);
}

void BackdropPictureValue(const ExecItem*, void* result) {
    int32_t x = FetchPixels(), y = FetchPixels();
    int32_t w = FetchPixels(), h = FetchPixels();
    Picture* grabbed = GrabBackdropPicture(x, y, w, h);
    StoreReference(result, grabbed);
    Release(grabbed);
}

void BackdropIconValue(const ExecItem*, void* result) {
    int32_t x = FetchPixels(), y = FetchPixels();
    Icon* grabbed = GrabBackdropIcon(x, y);
    StoreReference(result, grabbed);
    Release(grabbed);
}

long double PointColourValue(const ExecItem*) {
    int32_t x = FetchPixels(), y = FetchPixels();
    return BackdropColourAt(x, y);
}

// Drawing into the backdrop, one line each: element, context, handler.
constexpr ElementBinding kDrawingBindings[] = {
    Bind(305, Context::Cmd, DrawPointCmd),          // draw_point: a pen dot
    Bind(308, Context::Cmd, DrawLineCmd),           // draw_line: a line with its end dots
    Bind(313, Context::Cmd, DrawRectCmd),           // draw_rect: a rectangle outline
    Bind(318, Context::Cmd, FillRectCmd),           // fill_rect: a filled rectangle
    Bind(323, Context::Cmd, FillCmd),               // fill: flood fill of a region
    Bind(326, Context::Cmd, DrawCircleCmd),         // draw_circle: rings of a circle outline
    Bind(330, Context::Cmd, FillCircleCmd),         // fill_circle: a disc drawn with the pen
    Bind(334, Context::Cmd, FillTriangleCmd),       // fill_triangle: a filled triangle
    Bind(341, Context::Cmd, DrawSphereCmd),         // draw_sphere: a shaded ball
    Bind(367, Context::Cmd, DrawTextCmd),           // draw_text: text in a font
    Bind(387, Context::Cmd, DrawPictureCmd),        // draw_picture: a block of a picture
    Bind(395, Context::Pic, BackdropPictureValue),  // backdrop_picture: a block of the backdrop
    Bind(396, Context::Icon, BackdropIconValue),    // backdrop_icon: a cell-sized block
    Bind(421, Context::Num, PointColourValue),      // point_colour: colour of a backdrop pixel
};

}  // namespace

void RegisterDrawingBindings() {
    RegisterBindings(kDrawingBindings);
}
