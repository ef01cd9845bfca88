// The slot of a sprite variable at run time, in the four addressing modes that the variables
// code resolves (engine/sprite_access.h): the handlers of sprite reads and assignments are
// instantiated per mode, so the mode costs no test at run time.
#pragma once

#include <cstdint>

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

// The instance of handler template H (a template over the mode with a static `get`) for a
// mode chosen at compile time.
template <template <int32_t> class H>
inline auto ForSpriteMode(int32_t mode) {
    switch (mode) {
        case kSpriteGlobal:
            return H<kSpriteGlobal>::get();
        case kSpriteGlobalList:
            return H<kSpriteGlobalList>::get();
        case kSpriteLocal:
            return H<kSpriteLocal>::get();
        default:
            return H<kSpriteLocalList>::get();
    }
}
