// The map value: a grid of cells, each holding one icon reference and a 32-bit parameter
// word. Map table entry 0 is the main map, the playing field.
#pragma once

#include <cstdint>

#include "graphics/icon.h"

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

void CreateEmptyMap();  // idempotent; needs the empty icon
