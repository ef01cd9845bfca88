// The slot of a sprite variable at run time, in the four addressing modes that the variables
// code resolves (engine/sprite_access.h): the handlers of sprite reads and assignments are
// instantiated per mode, so the mode costs no test at run time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "engine/bindings.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/tables.h"

enum SpriteSlotMode : int32_t {
    kSpriteGlobal = 0,      // slot a
    kSpriteGlobalList = 1,  // a + the current entry of list descriptor b
    kSpriteLocal = 2,       // sprite table length - a
    kSpriteLocalList = 3,   // length - a + the current entry of the descriptor length - b
};

// The slot now; a list entry also takes the list's step, as every list access does.
template <int32_t kMode>
inline int32_t SpriteSlotOf(const ExecItem* self) {
    if constexpr (kMode == kSpriteGlobal) {
        return self->a;
    } else if constexpr (kMode == kSpriteGlobalList) {
        ListDescriptor* d = ListTable.At(self->b);
        return self->a + (d != nullptr ? ListCurrent(*d) : 0);
    } else if constexpr (kMode == kSpriteLocal) {
        return SpriteTable.length - self->a;
    } else {
        ListDescriptor* d = ListTable.At(ListTable.length - self->b);
        return SpriteTable.length - self->a + (d != nullptr ? ListCurrent(*d) : 0);
    }
}

// The instances of handler template H in the four modes, in the order of SpriteSlotMode:
// the rows of the sprite tables hold them.
template <template <int32_t> class H>
constexpr std::array<HandlerPtr, 4> SpriteModes() {
    return {Handler(H<kSpriteGlobal>::get()), Handler(H<kSpriteGlobalList>::get()),
            Handler(H<kSpriteLocal>::get()), Handler(H<kSpriteLocalList>::get())};
}
// The entry of SpriteModes for a mode chosen at compile time.
inline int32_t SpriteModeEntry(int32_t mode) {
    return mode == kSpriteGlobal || mode == kSpriteGlobalList || mode == kSpriteLocal
               ? mode
               : kSpriteLocalList;
}

// The code dump's names of a family of handlers in the four modes, as the variables' are
// named: the family's name with the mode's suffix ("sprite_x", "sprite_x_list",
// "sprite_x_local", "sprite_x_local_list"), then `tail` (":=" for assignments). Fills four
// entries of `names`, whose texts go to `texts`.
inline void NameSpriteModes(const char* family, const std::array<HandlerPtr, 4>& handlers,
                            const char* tail, HandlerName* names, char (*texts)[32]) {
    static const char* const kSuffix[4] = {"", "_list", "_local", "_local_list"};
    for (int32_t m = 0; m < 4; ++m) {
        std::snprintf(texts[m], sizeof texts[m], "%s%s%s", family, kSuffix[m], tail);
        names[m] = HandlerName{handlers[size_t(m)], texts[m]};
    }
}
