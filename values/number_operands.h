// Readers of number operands for handlers specialised at compile time: an operand that is a
// global number read or a constant is read in place (one step of `cur`) instead of being
// dispatched; any other operand is run.
#pragma once

#include "engine/compile_owners.h"
#include "engine/exec.h"
#include "engine/tables.h"

enum OperandKind : int32_t { kOperandAny = 0, kOperandGlobal = 1, kOperandConst = 2 };

struct AnyOperand {
    static constexpr bool kInPlace = false;
    static long double At(const ExecItem*) { return RunNextNum(); }
};
struct GlobalOperand {
    static constexpr bool kInPlace = true;
    // The slot was checked against the table at compile time, and global slots stay.
    static double At(const ExecItem* item) { return NumberTable.slots[item->a]; }
};
struct ConstOperand {
    static constexpr bool kInPlace = true;
    static double At(const ExecItem* item) { return ConstantOf(item); }
};

// Takes the operand at `at`: read in place, or run (with `cur` handed over and taken back).
// A handler keeps its position in a local and stores `cur` once at its end, so operands
// read in place cost no round trip through the process-wide position.
template <typename Kind>
inline long double FetchOperand(ExecItem*& at) {
    if constexpr (Kind::kInPlace) {
        return Kind::At(at++);
    } else {
        long double value = RunNumAt(at);
        at = cur;
        return value;
    }
}

inline OperandKind KindOfOperand(const ExecItem& item) {
    if (IsGlobalNumberRead(item)) return kOperandGlobal;
    if (IsNumberConstant(item)) return kOperandConst;
    return kOperandAny;
}

// Compiles a NUM operand of a sequence and notes where the last one that compiled starts:
// passed to CompileSequence, it tells where the final operand of the sequence begins.
bool CompileNumOperand(int32_t index);
extern int32_t LastNumOperandStart;

// The kinds of the two operands of a two-operand sequence whose head is at `head`, compiled
// with CompileNumOperand.
inline void KindsOfPair(int32_t head, OperandKind* first, OperandKind* second) {
    *first = KindOfOperand(ItemAt(head + 1));
    *second = kOperandAny;
    // A one-item operand is the last item of the sequence.
    if (LastNumOperandStart == ExecCode.count - 1 && LastNumOperandStart > head + 1) {
        *second = KindOfOperand(ItemAt(LastNumOperandStart));
    }
}

// Picks the instance of a handler template for the operand kinds.
template <template <typename, typename> class H, typename R>
R PickByKinds(OperandKind a, OperandKind b) {
    static constexpr R kTable[3][3] = {
        {H<AnyOperand, AnyOperand>::kHandler, H<AnyOperand, GlobalOperand>::kHandler,
         H<AnyOperand, ConstOperand>::kHandler},
        {H<GlobalOperand, AnyOperand>::kHandler, H<GlobalOperand, GlobalOperand>::kHandler,
         H<GlobalOperand, ConstOperand>::kHandler},
        {H<ConstOperand, AnyOperand>::kHandler, H<ConstOperand, GlobalOperand>::kHandler,
         H<ConstOperand, ConstOperand>::kHandler},
    };
    return kTable[a][b];
}
