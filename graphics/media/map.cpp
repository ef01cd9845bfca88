/*
 * Builds, shares and frees grids of icon pointers, each grid in one memory block with its header.
 * Every cell owns a reference to its icon, so filling, copying and freeing a map all adjust the
 * icon counts. A holder calls MakeUniqueMap before writing cells, and EmptyIcon must exist before
 * CreateEmptyMap runs.
 */
#include "graphics/media/map.h"

#include "startup/base/memory.h"

Map* EmptyMap = nullptr;

// A map block with one reference and uninitialised cells; the size is within kMaxMapCells.
static Map* AllocateMap(int32_t width, int32_t height) {
    int64_t n = int64_t(width) * height;
    Map* map = static_cast<Map*>(Allocate(int32_t(sizeof(Map) + n * int64_t(sizeof(MapCell)))));
    map->refs = 1;
    map->width = width;
    map->height = height;
    map->cells = reinterpret_cast<MapCell*>(map + 1);
    return map;
}

void Release(Map* map) {
    if (--map->refs > 0) return;
    int64_t n = int64_t(map->width) * map->height;
    // The icons go first, because the cells lie inside the block that Free returns.
    for (int64_t i = 0; i < n; ++i) Release(map->cells[i].icon);
    Free(map);
}

Map* NewMap(int32_t width, int32_t height, Icon* icon) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // Callers check the size; a larger one is cut in height rather than overflow the block.
    if (int64_t(width) * height > kMaxMapCells) height = int32_t(kMaxMapCells / width);
    // A width above kMaxMapCells makes the division give 0 rows; the map then becomes a single row
    // of kMaxMapCells cells.
    if (height < 1) width = int32_t(kMaxMapCells), height = 1;
    Map* map = AllocateMap(width, height);
    int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) {
        map->cells[i].icon = icon;
        map->cells[i].param = 0;
    }
    icon->refs += int32_t(n);
    return map;
}

void MakeUniqueMap(Map** map) {
    Map* old = *map;
    if (old->refs < 2) return;
    Map* copy = AllocateMap(old->width, old->height);
    int64_t n = int64_t(old->width) * old->height;
    for (int64_t i = 0; i < n; ++i) {
        copy->cells[i] = old->cells[i];
        AddRef(copy->cells[i].icon);
    }
    // With at least two references the old map survives this, so it only loses one count.
    Release(old);
    *map = copy;
}

void CreateEmptyMap() {
    if (EmptyMap != nullptr) return;
    EmptyMap = NewMap(1, 1, EmptyIcon);
}
