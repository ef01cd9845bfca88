// The expressions that read map cells, map sizes and colours.
#include "values/map_colour_queries.h"

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/number.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "graphics/media/colour.h"
#include "graphics/media/map.h"

namespace {

// The map operand of a query, held for the query's duration.
struct MapOperand : StoredValue<Map> {
    MapOperand() { RunNextStore(Place()); }
};

long double MapWidth(const ExecItem*) {
    return MapOperand().value->width;
}  // width of the map operand in cells
long double MapHeight(const ExecItem*) {
    return MapOperand().value->height;
}  // height of the map operand in cells

// The parameter word of cell (x, y) of the map operand; false outside the map.
bool FetchCellWord(uint32_t* word) {
    MapOperand map;
    int32_t x = FetchInt();
    int32_t y = FetchInt();
    const MapCell* cell = MapCellAt(map.value, x, y);
    if (cell == nullptr) return false;
    *word = cell->param;
    return true;
}

long double MapCellValue(const ExecItem* self) {  // field `a` of the cell; 0 outside
    uint32_t word = 0;
    if (!FetchCellWord(&word)) return 0;
    return ReadCellField(word, CellField(self->a));
}
uint8_t MapCellFlag(const ExecItem* self) {  // flag `a` of the cell; false outside
    uint32_t word = 0;
    if (!FetchCellWord(&word)) return 0;
    return uint8_t(ReadCellField(word, CellField(self->a)));
}

long double Rgb(const ExecItem*) {  // red + 256 green + 65536 blue from levels 0 … 1
    int32_t red = FetchColourLevel();
    int32_t green = FetchColourLevel();
    int32_t blue = FetchColourLevel();
    return red + 256 * green + 65536 * blue;
}

// The colour number of a colour at a brightness level: 1 is the colour itself, lower
// levels step through its darker shades, 0 is black (colour number 0).
long double ColourShade(const ExecItem*) {
    int32_t index = FetchPaletteColour();
    long double level = RunNextNum();
    int32_t base = (index - 2) / kShadesPerColour * kShadesPerColour + 2;
    if (base > kFirstGreyIndex) base = kFirstGreyIndex;
    // The grey ramp has twelve levels below white, a colour its six shades and black.
    int32_t levels =
        base < kFirstGreyIndex ? kShadesPerColour + 1 : kPaletteColours - kFirstGreyIndex;
    int32_t k = NumToInt(double(level * (levels - 1)));
    if (k >= levels) k = levels - 1;
    if (k < 0) k = 0;
    if (k == 0) return 0;
    return IndexToRgb(uint8_t(base + levels - 1 - k));
}

// `colour`: the colour of the item's own icon at pixel (16, 16), folded into a constant.
constexpr int32_t kColourPixel = 16 * kIconSizePixels + 16;
CompileResult CompileColour(int32_t index) {
    int32_t icon_index = ProgramItem(index).icon;
    uint8_t pixel = kIndexWhite;
    if (uint32_t(icon_index) < uint32_t(IconTable.length)) {
        pixel = UnpackIcon(IconTable.Get(icon_index))[kColourPixel];
    }
    EmitNumberConstant(IndexToRgb(pixel));
    return CompileResult::kCompiled;
}

// Map cells, map sizes and colours, one line each: element, context, handler.
constexpr ElementBinding kMapColourQueryBindings[] = {
    Bind(549, Context::Num, MapWidth),                   // map_width: width in cells
    Bind(550, Context::Num, MapHeight),                  // map_height: height in cells
    Bind(555, Context::Num, MapCellValue, kCellValue1),  // map_val1: field 1 of a cell
    Bind(556, Context::Num, MapCellValue, kCellValue2),  // map_val2: field 2 of a cell
    Bind(557, Context::Num, MapCellValue, kCellValue3),  // map_val3: field 3 of a cell
    Bind(558, Context::Bool, MapCellFlag, kCellFlag1),   // map_flag1: flag 1 of a cell
    Bind(559, Context::Bool, MapCellFlag, kCellFlag2),   // map_flag2: flag 2 of a cell
    Bind(560, Context::Bool, MapCellFlag, kCellFlag3),   // map_flag3: flag 3 of a cell
    Bind(561, Context::Bool, MapCellFlag, kCellFlag4),   // map_flag4: flag 4 of a cell
    Bind(562, Context::Bool, MapCellFlag, kCellFlag5),   // map_flag5: flag 5 of a cell
    BindCompile(301, Context::Num, CompileColour),       // colour: of the item's own icon
    Bind(417, Context::Num, Rgb),                        // rgb: colour number from levels
    Bind(345, Context::Num, ColourShade),                // colour_shade: a colour at a level
};

}  // namespace

void RegisterMapColourQueryBindings() {
    RegisterBindings(kMapColourQueryBindings);
    RegisterHandlerNames(MapColourQueryHandlerNames());
}

HandlerNameTable MapColourQueryHandlerNames() {
    static const HandlerName kNames[] = {
        Named(MapWidth, "map_width"),
        Named(MapHeight, "map_height"),
        Named(MapCellValue, "map_val"),
        Named(MapCellFlag, "map_flag"),
        Named(Rgb, "rgb"),
        Named(ColourShade, "colour_shade"),
    };
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
