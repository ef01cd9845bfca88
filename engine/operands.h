// Readers of number operands for handlers specialised at compile time: an operand that is a
// global number read or a constant is read in place (one step of `cur`) instead of being
// dispatched; an operand whose handler always yields a double is run in its double form, so
// its result stays in the SSE unit; any other operand is run.
//
// Also the arithmetic on doubles that gives exactly what the extended-precision unit gives
// when the result is rounded to double, and the comparison tests shared by the chains and
// the loops that test a chain themselves.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/compile_owners.h"
#include "engine/exec.h"
#include "engine/tables.h"

enum OperandKind : int32_t {
    kOperandAny = 0,
    kOperandGlobal = 1,
    kOperandConst = 2,
    kOperandDouble = 3,
    kOperandArith = 4,
    kOperandLocal = 5,
};
inline constexpr int32_t kOperandKinds = 6;

// Each kind says whether its item is read in place, whether its value is a double (so that
// exact double arithmetic applies) or an extended-precision result, and how many items its
// code has when that is fixed (0: not known). Take reads or runs the operand at `at` and
// moves `at` past it; operands read in place cost no round trip through the process-wide
// position.
struct AnyOperand {
    static constexpr bool kInPlace = false;
    static constexpr bool kIsDouble = false;
    static constexpr int32_t kLength = 0;
    static long double Take(ExecItem*& at) {
        long double value = RunNumAt(at);
        at = cur;
        return value;
    }
};
struct GlobalOperand {
    static constexpr bool kInPlace = true;
    static constexpr bool kIsDouble = true;
    static constexpr int32_t kLength = 1;
    // The slot was checked against the table at compile time, and global slots stay.
    static double At(const ExecItem* item) { return NumberTable.slots[item->a]; }
    static double Take(ExecItem*& at) { return At(at++); }
};
struct ConstOperand {
    static constexpr bool kInPlace = true;
    static constexpr bool kIsDouble = true;
    static constexpr int32_t kLength = 1;
    static double At(const ExecItem* item) { return ConstantOf(item); }
    static double Take(ExecItem*& at) { return At(at++); }
};
// A one-item read of a local number variable (as declared with the calls).
bool IsLocalNumberRead(const ExecItem& item);
// The assignment to a local number of a two-operand operator's value, in one step (the
// operator's item stays in the code and is stepped over); null when the value is no such
// operator.
CmdHandler FusedLocalAssignment(const ExecItem& value);

// A local number of the running frame, `a` slots from the end of the table: the frame of
// the function whose code this is is the top one whenever its code runs (a callee's frame
// is popped before its caller reads on). Read as the local read handler reads it.
struct LocalOperand {
    static constexpr bool kInPlace = true;
    static constexpr bool kIsDouble = true;
    static constexpr int32_t kLength = 1;
    static double At(const ExecItem* item) { return NumberTable.Get(NumberTable.length - item->a); }
    static double Take(ExecItem*& at) { return At(at++); }
};
// The double forms find their operands from their own item and never read `cur` on entry,
// so it is not handed over.
struct DoubleOperand {
    static constexpr bool kInPlace = false;
    static constexpr bool kIsDouble = true;
    static constexpr int32_t kLength = 0;
    static double Take(ExecItem*& at) {
        double value = at->handler.real(at);
        at = cur;
        return value;
    }
};

// A two-operand +, - or x of two operands read in place, computed by its parent without a
// dispatch: the operator's item (3 items with its operands) holds in its spare word the
// operator and which operands are constants (ArithCode). Defined after the arithmetic below.
struct ArithOperand {
    static constexpr bool kInPlace = true;
    static constexpr bool kIsDouble = true;
    static constexpr int32_t kLength = 3;
    static double At(const ExecItem* item);
    static double Take(ExecItem*& at) {
        double value = At(at);
        at += kLength;
        return value;
    }
};
enum ArithOperator : int32_t { kArithAdd, kArithSubtract, kArithMultiply };
// Bit 1: the first operand is a constant; bit 0: the second one; above them the operator.
inline constexpr int32_t ArithCode(ArithOperator op, bool first_const, bool second_const) {
    return op * 4 + (first_const ? 2 : 0) + (second_const ? 1 : 0);
}

template <typename Kind>
using OperandValue = decltype(Kind::Take(std::declval<ExecItem*&>()));

// Takes the operand that starts at `item` without reading `cur` back afterwards.
// Always inlined: every handler instance is specialised for its operand kinds so that this
// compiles down to a load or a call.
template <typename Kind>
__attribute__((always_inline)) inline OperandValue<Kind> OperandAt(ExecItem* item) {
    if constexpr (Kind::kInPlace) {
        return Kind::At(item);
    } else {
        ExecItem* at = item;
        return Kind::Take(at);
    }
}

// The operands of a two-operand sequence whose first operand starts at `first`. Its first
// item carries the distance to the end of the sequence (so `end`), which is where a handler
// leaves `cur`; an operand of a fixed length (read in place, or computed inline) places the
// second operand right after the first or right before the end, so only between two
// operands that run is `cur` read.
template <typename A, typename B>
struct OperandPair {
    OperandValue<A> x;
    OperandValue<B> y;
};
template <typename A, typename B>
__attribute__((always_inline)) inline OperandPair<A, B> TakePair(ExecItem* first, ExecItem* end) {
    OperandValue<A> x = OperandAt<A>(first);
    ExecItem* second;
    if constexpr (B::kLength > 0) {
        second = end - B::kLength;
    } else if constexpr (A::kLength > 0) {
        second = first + A::kLength;
    } else {
        second = cur;
    }
    return {x, OperandAt<B>(second)};
}
inline ExecItem* EndOfOperands(ExecItem* first) {
    return first + first->skip;
}

// The value of a one-item operand known at compile time to be a global read or a constant.
inline double InPlaceValue(const ExecItem* item) {
    return item->handler.num == NumConstant ? ConstantOf(item) : NumberTable.slots[item->a];
}

// The double form of a NUM handler whose result is always a double; null for any other.
// Every double form takes its operands from its own item on, not from `cur`.
DoubleHandler DoubleFormOf(NumHandler handler);
// For the double form of a two-operand +, - or x of two operands read in place: true, with
// its ArithCode.
bool ArithCodeOf(DoubleHandler handler, int32_t* code);

inline OperandKind KindOfOperand(const ExecItem& item) {
    if (IsGlobalNumberRead(item)) return kOperandGlobal;
    if (IsNumberConstant(item)) return kOperandConst;
    if (IsLocalNumberRead(item)) return kOperandLocal;
    if (DoubleFormOf(item.handler.num) != nullptr) return kOperandDouble;
    return kOperandAny;
}

// A parent that takes an operand of kind kOperandDouble switches the operand's first item to
// the double form: the parent is the only code that runs it.
inline void TakeAsDouble(ExecItem& item) {
    item.handler.real = DoubleFormOf(item.handler.num);
}

// True when the first operand of the sequence whose head is at `head` carries the distance
// to the end of the code emitted so far, as TakePair expects.
inline bool OperandsEndAtCodeEnd(int32_t head) {
    return head + 1 < ExecCode.count && head + 1 + ItemAt(head + 1).skip == ExecCode.count;
}

// Compiles a NUM operand of a sequence and notes where the last one that compiled starts:
// passed to CompileSequence, it tells where the final operand of the sequence begins.
bool CompileNumOperand(int32_t index);
extern int32_t LastNumOperandStart;

// The kinds of the two operands of a two-operand sequence whose head is at `head`, compiled
// with CompileNumOperand. The caller installs a handler instance for exactly these kinds:
// operands of kind kOperandDouble are switched to their double forms here.
inline void KindsOfPair(int32_t head, OperandKind* first, OperandKind* second) {
    *first = KindOfOperand(ItemAt(head + 1));
    *second = kOperandAny;
    if (LastNumOperandStart > head + 1 && LastNumOperandStart < ExecCode.count) {
        OperandKind kind = KindOfOperand(ItemAt(LastNumOperandStart));
        // An operand read in place must be a single item, the last of the sequence.
        bool one_item = LastNumOperandStart == ExecCode.count - 1;
        if (kind == kOperandDouble || one_item) *second = kind;
    }
    if (*first == kOperandDouble) TakeAsDouble(ItemAt(head + 1));
    if (*second == kOperandDouble) TakeAsDouble(ItemAt(LastNumOperandStart));
    // Operands that are arithmetic of in-place operands are computed by the parent.
    int32_t code;
    if (*first == kOperandDouble && ArithCodeOf(ItemAt(head + 1).handler.real, &code)) {
        *first = kOperandArith;
        ItemAt(head + 1).reserved = code;
    }
    if (*second == kOperandDouble && ArithCodeOf(ItemAt(LastNumOperandStart).handler.real, &code)) {
        *second = kOperandArith;
        ItemAt(LastNumOperandStart).reserved = code;
    }
}

// Picks the instance of a handler template for the operand kinds.
template <template <typename, typename> class H, typename R>
R PickByKinds(OperandKind a, OperandKind b) {
    using Any = AnyOperand;
    using G = GlobalOperand;
    using C = ConstOperand;
    using D = DoubleOperand;
    using E = ArithOperand;
    using L = LocalOperand;
    static constexpr R kTable[kOperandKinds][kOperandKinds] = {
        {H<Any, Any>::kHandler, H<Any, G>::kHandler, H<Any, C>::kHandler, H<Any, D>::kHandler,
         H<Any, E>::kHandler, H<Any, L>::kHandler},
        {H<G, Any>::kHandler, H<G, G>::kHandler, H<G, C>::kHandler, H<G, D>::kHandler,
         H<G, E>::kHandler, H<G, L>::kHandler},
        {H<C, Any>::kHandler, H<C, G>::kHandler, H<C, C>::kHandler, H<C, D>::kHandler,
         H<C, E>::kHandler, H<C, L>::kHandler},
        {H<D, Any>::kHandler, H<D, G>::kHandler, H<D, C>::kHandler, H<D, D>::kHandler,
         H<D, E>::kHandler, H<D, L>::kHandler},
        {H<E, Any>::kHandler, H<E, G>::kHandler, H<E, C>::kHandler, H<E, D>::kHandler,
         H<E, E>::kHandler, H<E, L>::kHandler},
        {H<L, Any>::kHandler, H<L, G>::kHandler, H<L, C>::kHandler, H<L, D>::kHandler,
         H<L, E>::kHandler, H<L, L>::kHandler},
    };
    return kTable[a][b];
}

// ---- double arithmetic with the extended unit's results ----
//
// The common cases are forced inline: handler instances are many, and the compiler's
// growth limits would otherwise leave these as calls inside the handlers.
//
// The extended unit computes x op y with a 64-bit mantissa and the store rounds that to
// double: two roundings, which can differ from the single rounding of SSE arithmetic. When
// the exact result fits in 64 bits, the first rounding changes nothing and both units give
// the single correct rounding of the exact result (overflow and gradual underflow included).
// These functions take the SSE result when that is shown and compute in the extended unit
// otherwise; the tests on the exactness are off the chain of dependent work.

// When the result r = RN53(v) of the exact value v is inexact, with v = r + e exactly and u
// the ulp of r: the 64-bit grid is 2^11 times finer than the double one, so rounding v to
// 64 bits first gives r + e' with e' the multiple of u/2^11 nearest to e, and rounding that
// to double gives r unless r + e' is a midpoint (|e'| = u/2) and r is odd. For |e| below
// u/2 - u/2^12, |e'| stays below u/2, so both units give r. (Just below a power of two r the
// grid is twice as fine, |e| is at most u/4 there, and a tie would go to r, which is even.)
__attribute__((always_inline)) inline bool DoubleRoundingKeeps(double r, double e) {
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    uint64_t exponent = (bits >> 52) & 0x7FF;
    // u/2 is 2^(exponent - 1076); below exponent 54 it is no normal double: no decision.
    // (After an overflow or with NaNs e is no number and fails the comparison.)
    if (exponent < 54) return false;
    uint64_t half_ulp_bits = (exponent - 53) << 52;
    double half_ulp;
    std::memcpy(&half_ulp, &half_ulp_bits, sizeof half_ulp);
    return std::fabs(e) < half_ulp * (1 - 0x1p-11);
}

// The exact error of the sum s = RN(x + y) (Knuth's two-sum; exact without overflow).
__attribute__((always_inline)) inline double SumError(double x, double y, double s) {
    double y_part = s - x;
    double x_part = s - y_part;
    return (x - x_part) + (y - y_part);
}

// The sum when it is exact in double: s - x == y and s - y == x both hold exactly then, and
// when the sum is inexact the difference with the larger operand is computed exactly and
// so differs. Infinities and NaNs fail the test. An inexact sum is taken when the double
// rounding keeps it.
// Inline too: it makes no call, so the handlers need no saved registers for it.
__attribute__((always_inline)) inline double ExtendedSumSlow(double x, double y, double s) {
    if (DoubleRoundingKeeps(s, SumError(x, y, s))) return s;
    return double((long double)x + y);
}
__attribute__((always_inline)) inline double ExtendedSum(double x, double y) {
    double s = x + y;
    if (s - x == y && s - y == x) [[likely]]
        return s;
    return ExtendedSumSlow(x, y, s);
}
__attribute__((always_inline)) inline double ExtendedDifference(double x, double y) {
    double s = x - y;
    if (x - s == y && s + y == x) [[likely]]
        return s;
    // The error of x - y is that of x + (-y); the extended unit must subtract, though: it
    // passes a NaN operand on with its own sign.
    if (DoubleRoundingKeeps(s, SumError(x, -y, s))) return s;
    return double((long double)x - y);
}
// The exact product of two doubles has at most as many significant bits as both operands
// together. With the low 21 bits of both mantissas clear, each operand has at most 32 (a
// subnormal fewer, a zero none), so the product fits in 64. A finite product also means
// finite operands (an infinity or a NaN gives an infinity or a NaN), and no overflow.
__attribute__((always_inline)) inline bool ProductFitsExtended(double x, double y, double product) {
    uint64_t bx, by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    constexpr uint64_t kLow21 = (uint64_t(1) << 21) - 1;
    return ((bx | by) & kLow21) == 0 && product - product == 0;
}
__attribute__((always_inline)) inline double ExtendedProduct(double x, double y) {
    double p = x * y;
    if (ProductFitsExtended(x, y, p)) [[likely]]
        return p;
    return double((long double)x * y);
}

// Inlined into every parent: that is the point of this kind.
__attribute__((always_inline)) inline double ArithOperand::At(const ExecItem* item) {
    int32_t code = item->reserved;
    const ExecItem* p = item + 1;
    double x = (code & 2) != 0 ? ConstantOf(p) : NumberTable.slots[p->a];
    double y = (code & 1) != 0 ? ConstantOf(p + 1) : NumberTable.slots[p[1].a];
    switch (code >> 2) {
        case kArithAdd:
            return ExtendedSum(x, y);
        case kArithSubtract:
            return ExtendedDifference(x, y);
        default:
            return ExtendedProduct(x, y);
    }
}

// ---- comparison tests (reference r, operand v) ----
//
// Where NaN passes, the test is written as the negation of the ordered opposite.
struct TestEqual {  // NaN passes
    template <typename V>
    static bool Passes(double r, V v) {
        return !(r < v) && !(r > v);
    }
};
struct TestNotEqual {  // NaN fails
    template <typename V>
    static bool Passes(double r, V v) {
        return r < v || r > v;
    }
};
struct TestGreaterEqual {  // NaN fails
    template <typename V>
    static bool Passes(double r, V v) {
        return r >= v;
    }
};
struct TestLessEqual {  // NaN passes
    template <typename V>
    static bool Passes(double r, V v) {
        return !(r > v);
    }
};
struct TestGreater {  // NaN fails
    template <typename V>
    static bool Passes(double r, V v) {
        return r > v;
    }
};
struct TestLess {  // NaN passes
    template <typename V>
    static bool Passes(double r, V v) {
        return !(r >= v);
    }
};

// The tests in the order of their FunctionIds 29 .. 34.
enum ComparisonTest : int32_t {
    kTestEqual,
    kTestNotEqual,
    kTestGreaterEqual,
    kTestLessEqual,
    kTestGreater,
    kTestLess,
};

// A comparison chain whose operands are all one-item in-place operands, evaluated without
// dispatching anything: the head's `a` + 1 operands follow it. The reference moves on to
// each operand that passed, except for `=` (kKeepFirst). `cur` is not touched.
template <typename Test, bool kKeepFirst>
inline bool InPlaceChainHolds(const ExecItem* head) {
    const ExecItem* p = head + 1;
    const ExecItem* end = p + head->a + 1;
    double r = InPlaceValue(p);
    for (++p; p < end; ++p) {
        double v = InPlaceValue(p);
        if (!Test::Passes(r, v)) return false;
        if (!kKeepFirst) r = v;
    }
    return true;
}
// The position after such a chain.
inline ExecItem* AfterInPlaceChain(const ExecItem* head) {
    return const_cast<ExecItem*>(head) + head->a + 2;
}

// The shapes of such chains: two operands by their kinds (global, constant or local each),
// or any number of globals and constants.
enum InPlaceShape : int32_t {
    kShapeGlobalGlobal,
    kShapeGlobalConst,
    kShapeConstGlobal,
    kShapeConstConst,
    kShapeChain,
    kShapeLocalConst,
    kShapeConstLocal,
    kShapeLocalLocal,
    kShapeLocalGlobal,
    kShapeGlobalLocal,
};
inline constexpr int32_t kInPlaceShapes = 10;

// The operand kinds of the two-operand shapes.
template <int32_t kShape, bool kSecond>
struct ShapeOperand {
    static constexpr bool kConst =
        kSecond ? kShape == kShapeGlobalConst || kShape == kShapeConstConst ||
                      kShape == kShapeLocalConst
                : kShape == kShapeConstGlobal || kShape == kShapeConstConst ||
                      kShape == kShapeConstLocal;
    static constexpr bool kLocal = kSecond
                                       ? kShape == kShapeConstLocal || kShape == kShapeLocalLocal ||
                                             kShape == kShapeGlobalLocal
                                       : kShape == kShapeLocalConst || kShape == kShapeLocalLocal ||
                                             kShape == kShapeLocalGlobal;
    using Type = std::conditional_t<kConst, ConstOperand,
                                    std::conditional_t<kLocal, LocalOperand, GlobalOperand>>;
};

template <typename Test, bool kKeepFirst, int32_t kShape>
inline bool InPlaceConditionHolds(const ExecItem* head) {
    if constexpr (kShape == kShapeChain) {
        return InPlaceChainHolds<Test, kKeepFirst>(head);
    } else {
        using A = typename ShapeOperand<kShape, false>::Type;
        using B = typename ShapeOperand<kShape, true>::Type;
        return Test::Passes(A::At(head + 1), B::At(head + 2));
    }
}

// A condition item that is a comparison chain over one-item in-place operands: its test and
// shape. False for any other item.
bool InPlaceChainOf(const ExecItem& condition, ComparisonTest* test, InPlaceShape* shape);
