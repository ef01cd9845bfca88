// The operand module: how handlers specialised at compile time take their NUM operands, the
// facts the compiler keeps about every handler instance, and the one peephole pass that
// chooses the specialisations once an expression has compiled.
//
// Operand kinds: an operand that is a global or local number read or a constant is read in
// place (one item, stepped over) instead of being dispatched; an operand whose handler always
// yields a double is run in its double form, so its result stays in the SSE unit; +, - and x
// of two operands read in place are computed by their parent without a dispatch; any other
// operand is run. A handler template is instantiated for every pair of kinds, and the facts
// of each instance (its kind as an operand, its double form, its fused assignments, the
// comparison it makes, the rule the pass applies to it) are registered beside the instances.
//
// Also the arithmetic on doubles that gives exactly what the extended-precision unit gives
// when the result is rounded to double (written once, here), and the comparison tests shared
// by the chains and the loops that test a chain themselves.
#pragma once

#include <cmath>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/compile_state.h"
#include "engine/exec.h"
#include "engine/tables.h"

// ---- kinds and the arithmetic code ----

// How a parent takes a NUM operand. The dump writes a kind as one letter (KindLetter).
enum OperandKind : int32_t {
    kOperandAny = 0,     // a: run it
    kOperandGlobal = 1,  // g: a global number read, read in place
    kOperandConst = 2,   // c: a number constant, read in place
    kOperandLocal = 3,   // l: a local number read, read in place
    kOperandDouble = 4,  // d: run in its double form
    kOperandArith = 5,   // x: +, - or x of two globals or constants, computed by the parent
};
inline constexpr int32_t kOperandKinds = 6;
constexpr bool IsInPlace(OperandKind kind) {
    return kind == kOperandGlobal || kind == kOperandConst || kind == kOperandLocal;
}
constexpr char KindLetter(OperandKind kind) {
    return "agcldx"[kind];
}

// The code of +, - or x of two operands read in place: the operator above, then the kinds of
// the two operands, two bits each (the kind's number minus kOperandGlobal). An operator item
// that its parent computes holds its code in its spare word, and so does the operator of an
// argument pushed the same way.
enum ArithOperator : int32_t { kArithAdd, kArithSubtract, kArithMultiply };
constexpr int32_t ArithCode(ArithOperator op, OperandKind first, OperandKind second) {
    return op << 4 | (first - kOperandGlobal) << 2 | (second - kOperandGlobal);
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

// The value of an operand read in place, by its kind's two bits of an ArithCode. A global's
// slot was checked against the table at compile time, and global slots stay; a local lies
// `a` slots from the end of the table (the running frame is the top one whenever its code
// runs: a callee's frame is popped before its caller reads on).
__attribute__((always_inline)) inline double InPlaceOperandValue(int32_t bits,
                                                                 const ExecItem* item) {
    if (bits == kOperandConst - kOperandGlobal) return ConstantOf(item);
    if (bits == 0) return NumberTable.slots[item->a];
    return NumberTable.Get(NumberTable.length - item->a);
}
// x op y for the operator of an ArithCode (its bits above 4), as the extended unit gives it
// rounded to double: what every parent that computes an operator itself computes.
__attribute__((always_inline)) inline double ExtendedArith(int32_t code, double x, double y) {
    switch (code >> 4) {
        case kArithAdd:
            return ExtendedSum(x, y);
        case kArithSubtract:
            return ExtendedDifference(x, y);
        default:
            return ExtendedProduct(x, y);
    }
}
// x op y of the operator item `op` (its code in `reserved`) and the two one-item operands
// after it, whatever their kinds.
__attribute__((always_inline)) inline double InPlaceArithmetic(const ExecItem* op) {
    int32_t code = op->reserved;
    double x = InPlaceOperandValue((code >> 2) & 3, op + 1);
    double y = InPlaceOperandValue(code & 3, op + 2);
    return ExtendedArith(code, x, y);
}

// ---- the kinds as operand readers ----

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
// The operator's item and its two operands, globals or constants: 3 items. The parent reads
// both in place and computes; an operator with a local operand it runs as a double instead
// (IsParentArith), which keeps the decoding here to two tests.
struct ArithOperand {
    static constexpr bool kInPlace = true;
    static constexpr bool kIsDouble = true;
    static constexpr int32_t kLength = 3;
    // Inlined into every parent: that is the point of this kind.
    __attribute__((always_inline)) static double At(const ExecItem* item) {
        int32_t code = item->reserved;
        const ExecItem* p = item + 1;
        constexpr int32_t kConst = kOperandConst - kOperandGlobal;
        double x = (code & kConst << 2) != 0 ? ConstantOf(p) : NumberTable.slots[p->a];
        double y = (code & kConst) != 0 ? ConstantOf(p + 1) : NumberTable.slots[p[1].a];
        return ExtendedArith(code, x, y);
    }
    __attribute__((always_inline)) static double Take(ExecItem*& at) {
        double value = At(at);
        at += kLength;
        return value;
    }
};
// Whether a parent computes the operator of this code itself (kind Arith): both operands
// are globals or constants.
constexpr bool IsParentArith(int32_t code) {
    constexpr int32_t kLocal = kOperandLocal - kOperandGlobal;
    return ((code >> 2) & 3) != kLocal && (code & 3) != kLocal;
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
// The end of two operands of the kinds A and B: fixed when both their lengths are.
template <typename A, typename B>
__attribute__((always_inline)) inline ExecItem* EndOfPair(ExecItem* first) {
    if constexpr (A::kLength > 0 && B::kLength > 0) {
        return first + A::kLength + B::kLength;
    } else {
        return EndOfOperands(first);
    }
}

// The value of a one-item operand known at compile time to be a global read or a constant.
inline double InPlaceValue(const ExecItem* item) {
    return item->handler.num == NumConstant ? ConstantOf(item) : NumberTable.slots[item->a];
}

// Picks the instance of a handler template for the operand kinds.
template <template <typename, typename> class H, typename R>
R PickByKinds(OperandKind a, OperandKind b) {
    using Any = AnyOperand;
    using G = GlobalOperand;
    using C = ConstOperand;
    using L = LocalOperand;
    using D = DoubleOperand;
    using E = ArithOperand;
    static constexpr R kTable[kOperandKinds][kOperandKinds] = {
        {H<Any, Any>::kHandler, H<Any, G>::kHandler, H<Any, C>::kHandler, H<Any, L>::kHandler,
         H<Any, D>::kHandler, H<Any, E>::kHandler},
        {H<G, Any>::kHandler, H<G, G>::kHandler, H<G, C>::kHandler, H<G, L>::kHandler,
         H<G, D>::kHandler, H<G, E>::kHandler},
        {H<C, Any>::kHandler, H<C, G>::kHandler, H<C, C>::kHandler, H<C, L>::kHandler,
         H<C, D>::kHandler, H<C, E>::kHandler},
        {H<L, Any>::kHandler, H<L, G>::kHandler, H<L, C>::kHandler, H<L, L>::kHandler,
         H<L, D>::kHandler, H<L, E>::kHandler},
        {H<D, Any>::kHandler, H<D, G>::kHandler, H<D, C>::kHandler, H<D, L>::kHandler,
         H<D, D>::kHandler, H<D, E>::kHandler},
        {H<E, Any>::kHandler, H<E, G>::kHandler, H<E, C>::kHandler, H<E, L>::kHandler,
         H<E, D>::kHandler, H<E, E>::kHandler},
    };
    return kTable[a][b];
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

// The shape of two operands read in place, by their kinds; -1 for other kinds.
constexpr int32_t InPlaceShapeOf(OperandKind a, OperandKind b) {
    constexpr int32_t kShapes[3][3] = {
        {kShapeGlobalGlobal, kShapeGlobalConst, kShapeGlobalLocal},
        {kShapeConstGlobal, kShapeConstConst, kShapeConstLocal},
        {kShapeLocalGlobal, kShapeLocalConst, kShapeLocalLocal},
    };
    if (!IsInPlace(a) || !IsInPlace(b)) return -1;
    return kShapes[a - kOperandGlobal][b - kOperandGlobal];
}

// ---- the facts of handler instances ----

// Rewrites the item at `position`, whose handler it is registered for, once every item after
// it in the expression is final (the pass runs from the end of the code backwards, so an
// item's operands are visited before the item).
using PeepholeRule = void (*)(CompileState& state, int32_t position);

// What a text handler is to the assignments that recognise it.
enum TextRole : uint8_t {
    kTextNone,
    kTextJoin,      // the join of texts (`t := t + ...` appends in place)
    kTextNumToText  // a number written as text
};

struct HandlerFacts {
    HandlerPtr handler;
    // The dump's name of this instance; null: the name comes from a name table or a binding.
    const char* name = nullptr;
    OperandKind kind = kOperandAny;  // how a parent takes an item run by it, as a NUM operand
    int32_t arith = -1;              // +, - or x of two operands read in place: its ArithCode
    DoubleHandler double_form = nullptr;
    CmdHandler assign_global = nullptr;  // `global := value` in one step, for a value run by it
    CmdHandler assign_local = nullptr;   // `local := value` in one step
    int8_t test = -1;   // a comparison chain of operands read in place: its ComparisonTest
    int8_t shape = -1;  // and its InPlaceShape
    TextRole text = kTextNone;
    PeepholeRule rule = nullptr;
};

// Adds a module's facts; a table already registered is not added again. The facts are held
// by address, so a module registers a static table. A later entry for the same handler
// replaces an earlier one.
void RegisterHandlerFacts(std::span<const HandlerFacts> facts);
// The facts of a handler; null when none are registered.
const HandlerFacts* FactsOf(HandlerPtr handler);
// The kind of the operand whose first item is at `position`.
OperandKind OperandKindAt(int32_t position);

// A name kept for the whole run: `base` with the two kinds, "+2(g,c)", then `suffix`; two
// kinds Any are left out ("+2").
const char* KindsName(const char* base, OperandKind a, OperandKind b, const char* suffix = "");

// ---- the peephole pass ----

// Applies the rules of the handlers of ExecCode[first, end) to their items, last item first.
// The outermost compile function runs it once over the code it compiled.
void RunPeephole(CompileState& state, int32_t first, int32_t end);

// For a rule of a sequence head at `head` with exactly two operands that end where the head's
// code ends: their kinds, as a handler instance for them takes them; operands of kind Double
// are switched to their double forms and operators of two globals or constants become kind
// Arith (their code in their spare word). False (nothing changed) for any other layout.
bool TakePairKinds(CompileState& state, int32_t head, OperandKind* first, OperandKind* second);
