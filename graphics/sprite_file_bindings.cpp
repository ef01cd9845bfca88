// Sprite definitions in the data files: `sprite_file` loads one at the read position (a file
// that breaks the sprite file's rules leaves the position, sets the error flag and gives the
// shared empty definition) and saves one at the write position.
#include "graphics/sprite_file_bindings.h"

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/exec.h"
#include "graphics/sprite_file.h"
#include "startup/base/memory.h"
#include "system/data_files.h"
#include "system/data_stream.h"

namespace {

// The place holds a reference, which the loader replaces by the new definition or the shared
// empty one.
int64_t ReadSpriteFileInto(const uint8_t* bytes, int64_t size, void* context) {
    int64_t end = 0;
    bool loaded = LoadSpriteFromFile(bytes, size, static_cast<SpriteDef**>(context), &end);
    return loaded ? end : kReadFailed;
}

void SpriteFileRead(const ExecItem*, void* result) {  // sprite_file: a sprite read from the file
    StoreReference<SpriteDef>(result, EmptySpriteDef);
    ReadFromDataFile(ReadSpriteFileInto, result);
}

void SpriteFileWrite(const ExecItem*) {  // sprite_file: a sprite saved as a sprite file
    StoredValue<SpriteDef> def;
    RunNextStore(def.Place());
    uint8_t* bytes = nullptr;
    int32_t n = 0;
    if (!SaveSpriteToFile(def.value, &bytes, &n)) {
        FileError = 1;
        return;
    }
    AppendToDataFile(bytes, n);
    Free(bytes);
}

// Sprites in the data files, one line each: element, context, handler.
constexpr ElementBinding kSpriteFileBindings[] = {
    Bind(632, Context::Spr, SpriteFileRead),   // sprite_file: sprite read at the read position
    Bind(632, Context::Cmd, SpriteFileWrite),  // sprite_file: sprite saved at the write position
};

}  // namespace

void RegisterSpriteFileBindings() {
    RegisterBindings(kSpriteFileBindings);
}
