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

// ---- handlers other modules recognise ----

// A one-item read of a local number variable (its distance from the table end in `a`):
// pushes of arguments read it in place.
bool IsLocalNumberRead(const ExecItem& item);

// A value that is +, - or x of two one-item operands read in place (constants, global or
// local numbers): `value_index` is its PROGRAM item, `op_position` where its code starts,
// which must be the end of the code but for the operator and its operands. True with the
// code that RunInPlaceArithmetic takes.
bool InPlaceArithmetic(int32_t value_index, int32_t op_position, int32_t* code);

// Kinds of one-item operands read in place; the code is op * 9 + first * 3 + second, with op
// 0 for +, 1 for -, 2 for x.
enum InPlaceKind : int32_t { kInPlaceConst, kInPlaceGlobal, kInPlaceLocal, kNotInPlace };
inline double InPlaceOperand(int32_t kind, const ExecItem* item) {
    if (kind == kInPlaceConst) return ConstantOf(item);
    if (kind == kInPlaceGlobal) return NumberTable.Get(item->a);
    return NumberTable.Get(NumberTable.length - item->a);
}
// The value of such an operator whose item is `op`, as the operator computes it: in extended
// precision, rounded to double (in the SSE unit where that gives the same double). One
// instance per code, so that the operands' kinds and the operator cost no decoding.
template <int32_t kCode>
__attribute__((always_inline)) inline double InPlaceArithmeticOf(const ExecItem* op) {
    double x = InPlaceOperand(kCode / 3 % 3, op + 1);
    double y = InPlaceOperand(kCode % 3, op + 2);
    if constexpr (kCode / 9 == 0) {
        return ExtendedSum(x, y);
    } else if constexpr (kCode / 9 == 1) {
        return ExtendedDifference(x, y);
    } else {
        return ExtendedProduct(x, y);
    }
}
inline double RunInPlaceArithmetic(int32_t code, const ExecItem* op) {
    switch (code) {
#define WEXEL_ARITH_CASE(n) \
    case n:                 \
        return InPlaceArithmeticOf<n>(op);
        WEXEL_ARITH_CASE(0)
        WEXEL_ARITH_CASE(1)
        WEXEL_ARITH_CASE(2)
        WEXEL_ARITH_CASE(3)
        WEXEL_ARITH_CASE(4)
        WEXEL_ARITH_CASE(5)
        WEXEL_ARITH_CASE(6)
        WEXEL_ARITH_CASE(7)
        WEXEL_ARITH_CASE(8)
        WEXEL_ARITH_CASE(9)
        WEXEL_ARITH_CASE(10)
        WEXEL_ARITH_CASE(11)
        WEXEL_ARITH_CASE(12)
        WEXEL_ARITH_CASE(13)
        WEXEL_ARITH_CASE(14)
        WEXEL_ARITH_CASE(15)
        WEXEL_ARITH_CASE(16)
        WEXEL_ARITH_CASE(17)
        WEXEL_ARITH_CASE(18)
        WEXEL_ARITH_CASE(19)
        WEXEL_ARITH_CASE(20)
        WEXEL_ARITH_CASE(21)
        WEXEL_ARITH_CASE(22)
        WEXEL_ARITH_CASE(23)
        WEXEL_ARITH_CASE(24)
        WEXEL_ARITH_CASE(25)
        default:
            return InPlaceArithmeticOf<26>(op);
#undef WEXEL_ARITH_CASE
    }
}

HandlerNameTable CallHandlerNames();
