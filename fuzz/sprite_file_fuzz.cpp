// Reading sprite files from arbitrary bytes. The file sits in a block of exactly its size, so
// the sanitizers see any read past its end. A file that loads must describe itself
// consistently (its end within the bytes, every picture of the header's size), and writing
// the definition and reading it back must give the same pixels: loaded pixels are palette
// indexes, which the written 224-colour table keeps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/tables.h"
#include "graphics/media/colour.h"
#include "graphics/sprite_file.h"
#include "startup/base/memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!CreateMemoryManager()) abort();
    BuildColourTables();
    CreateSharedValues();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = std::make_unique<uint8_t[]>(size);
    if (size > 0) std::memcpy(file.get(), data, size);
    SpriteDef* def = EmptySpriteDef;
    AddRef(def);
    int64_t end = -1;
    const bool loaded = LoadSpriteFromFile(file.get(), int64_t(size), &def, &end);
    if (!loaded) {
        if (def != EmptySpriteDef || end != 0) abort();
        Release(def);
        return 0;
    }
    if (end < 40 || end > int64_t(size) || def->refs != 1) abort();
    const int64_t pictures = int64_t(def->phases) * def->directions;
    const Picture* first = def->pictures[0];
    for (int64_t p = 0; p < pictures; ++p) {
        const Picture* picture = def->pictures[p];
        if (picture->width != first->width || picture->height != first->height) abort();
        if (picture->pixels == nullptr) abort();
    }

    uint8_t* written = nullptr;
    int32_t written_bytes = 0;
    if (!SaveSpriteToFile(def, &written, &written_bytes)) abort();
    SpriteDef* again = EmptySpriteDef;
    AddRef(again);
    int64_t again_end = -1;
    if (!LoadSpriteFromFile(written, written_bytes, &again, &again_end)) abort();
    if (again_end != written_bytes || again->phases != def->phases ||
        again->directions != def->directions || again->rest_phases != def->rest_phases) {
        abort();
    }
    const size_t pixels = size_t(first->width) * size_t(first->height);
    for (int64_t p = 0; p < pictures; ++p) {
        if (std::memcmp(again->pictures[p]->pixels, def->pictures[p]->pixels, pixels) != 0) {
            abort();
        }
    }
    Free(written);
    Release(again);
    Release(def);
    return 0;
}
