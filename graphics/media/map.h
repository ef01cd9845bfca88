// The map value: a grid of cells, each holding one icon reference and a 32-bit parameter
// word. Map table entry 0 is the main map, the playing field.
#pragma once

#include <cstdint>

#include "graphics/media/icon.h"

struct MapCell {
    Icon* icon;      // one reference
    uint32_t param;  // CellValue1..3 and CellFlag1..5
};

struct Map {
    int32_t refs;
    int32_t width;   // cells per row, >= 1
    int32_t height;  // rows, >= 1
    MapCell* cells;  // width x height, row by row from the bottom row: index x + y * width;
                     // stored in the same block, right after the Map
};

inline constexpr int32_t kDefaultMapWidthCells = 15;
inline constexpr int32_t kDefaultMapHeightCells = 10;

// The shared empty map: 1 x 1, its cell the shared empty icon with param 0; never freed.
// Created by CreateSharedValues (engine/tables.h).
extern Map* EmptyMap;

inline void AddRef(Map* map) {
    ++map->refs;
}
void Release(Map* map);  // at 0 releases every cell's icon and frees the map

// Largest map that fits one block of the memory manager.
inline constexpr int64_t kMaxMapCells = (0x7FFFFFFF - 64) / int64_t(sizeof(MapCell));

// A new map with one reference; every cell holds a reference to `icon` and param 0.
// Sizes below 1 become 1; width x height must not exceed kMaxMapCells.
Map* NewMap(int32_t width, int32_t height, Icon* icon);

// Makes *map a value that only this holder refers to, before its cells are written: a
// shared map is replaced by a copy (one reference) whose cells hold new references to the
// same icons and the same params; the old map loses this holder's reference.
void MakeUniqueMap(Map** map);

// Cell (x, y), or null outside the map (negative coordinates included).
inline MapCell* MapCellAt(Map* map, int32_t x, int32_t y) {
    if (uint32_t(x) >= uint32_t(map->width) || uint32_t(y) >= uint32_t(map->height)) {
        return nullptr;
    }
    return &map->cells[x + int64_t(y) * map->width];
}

// The fields of a cell's parameter word, which the program uses for its own bookkeeping.
enum CellField : int32_t {
    kCellValue1 = 0,  // bits 0-9, 0 .. 1023
    kCellValue2 = 1,  // bits 10-19, 0 .. 1023
    kCellValue3 = 2,  // bits 20-26, 0 .. 127
    kCellFlag1 = 3,   // bit 27
    kCellFlag2 = 4,   // bit 28
    kCellFlag3 = 5,   // bit 29
    kCellFlag4 = 6,   // bit 30
    kCellFlag5 = 7,   // bit 31
};
inline constexpr int32_t kCellFieldCount = 8;

struct CellFieldBits {
    int32_t shift;
    uint32_t mask;  // in place, already shifted
};
inline constexpr CellFieldBits kCellFieldBits[kCellFieldCount] = {
    {0, 0x000003FFu},  {10, 0x000FFC00u}, {20, 0x07F00000u}, {27, 0x08000000u},
    {28, 0x10000000u}, {29, 0x20000000u}, {30, 0x40000000u}, {31, 0x80000000u},
};

// The field as an unsigned number (a flag reads 0 or 1).
constexpr uint32_t ReadCellField(uint32_t param, CellField field) {
    return (param & kCellFieldBits[field].mask) >> kCellFieldBits[field].shift;
}
// The word with the field set to the low bits of `value` (an already rounded number, or 0
// and 1 for a flag); the other fields are kept. Values beyond the field wrap, as stored.
constexpr uint32_t WriteCellField(uint32_t param, CellField field, int32_t value) {
    const CellFieldBits& bits = kCellFieldBits[field];
    return (param & ~bits.mask) | ((uint32_t(value) << bits.shift) & bits.mask);
}

void CreateEmptyMap();  // idempotent; needs the empty icon
