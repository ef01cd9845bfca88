// User function calls: frames pushed on the value tables, the call handlers of every compile
// context, the call depth budget; and the result places through which the storing contexts
// (icons, maps, pictures, sprites, sounds, music) hand back their values.
#pragma once

#include <cstdint>

#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/operands.h"
#include "engine/tables.h"

// Bodies that may be active at once; the main function's call takes one level.
inline constexpr int32_t kCallDepthLimit = 200;
// Levels left; decremented around every call. A call that finds it exhausted pushes and
// pops its frame but does not run the callee's body.
extern int32_t CallDepthBudget;

// ---- result places of the storing contexts ----
//
// A storing handler gets the address of a `T*` that holds one reference (initially to the
// type's shared empty value) and replaces it with a reference to its result. The sprite
// context stores sprite definitions (`SpriteDef*`).

template <typename T>
T* EmptyValueOf();
template <>
inline Icon* EmptyValueOf<Icon>() {
    return EmptyIcon;
}
template <>
inline Map* EmptyValueOf<Map>() {
    return EmptyMap;
}
template <>
inline Picture* EmptyValueOf<Picture>() {
    return EmptyPicture;
}
template <>
inline SpriteDef* EmptyValueOf<SpriteDef>() {
    return EmptySpriteDef;
}
template <>
inline SoundData* EmptyValueOf<SoundData>() {
    return EmptySound;
}
template <>
inline MusicData* EmptyValueOf<MusicData>() {
    return EmptyMusic;
}

// The place takes a new reference to `value` and drops the one it held (in that order, so
// storing a value into the place that holds its last reference keeps it).
template <typename T>
inline void StoreReference(void* place, T* value) {
    T** slot = static_cast<T**>(place);
    AddRef(value);
    Release(*slot);
    *slot = value;
}

// The caller's local result place: starts as the empty value, drops its reference at the
// end of the scope.
template <typename T>
struct StoredValue {
    T* value;
    StoredValue() : value(EmptyValueOf<T>()) { AddRef(value); }
    ~StoredValue() { Release(value); }
    StoredValue(const StoredValue&) = delete;
    StoredValue& operator=(const StoredValue&) = delete;
    void* Place() { return &value; }
};

// The handler names and facts of the calls (the pushes of number arguments carry a rule).
void RegisterCallNames();
