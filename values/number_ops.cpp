// NUM handlers: constants, arithmetic, the mathematical functions, numbers from texts and
// time numbers. Handlers compute in x87 extended precision (long double) and round to double
// where a number is stored: the running accumulator of an n-ary operator, and every
// conversion to an integer.
#include "values/number_ops.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "engine/bindings.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/literal.h"
#include "engine/number.h"
#include "engine/operands.h"
#include "engine/tree.h"
#include "graphics/media/colour.h"
#include "startup/base/random.h"
#include "values/factorial.h"
#include "values/text/text.h"
#include "values/time/time_number.h"

namespace {

// ---- x87 operations whose results must be the instruction's ----

#if defined(__x86_64__) || defined(__i386__)
// fprem: the exact remainder of truncating division, with the sign of the dividend; a zero
// divisor or an infinite dividend is an invalid operation (NaN).
inline long double X87Remainder(long double x, long double y) {
    long double r;
    asm("1:\n\tfprem\n\tfnstsw %%ax\n\ttestb $4, %%ah\n\tjnz 1b"
        : "=t"(r)
        : "0"(x), "u"(y)
        : "ax", "cc");
    return r;
}
// fsin/fcos leave an argument of magnitude 2^63 or more unchanged (out of their range).
inline long double X87Sin(long double x) {
    asm("fsin" : "+t"(x));
    return x;
}
inline long double X87Cos(long double x) {
    asm("fcos" : "+t"(x));
    return x;
}
// fptan, dropping the 1 it pushes; callers keep the argument within its range.
inline long double X87Tan(long double x) {
    asm("fptan\n\tfstp %%st(0)" : "+t"(x));
    return x;
}
// fpatan of (y, 1): the arctangent of y in -pi/2 .. pi/2.
inline long double X87Arctan(long double y) {
    asm("fld1\n\tfpatan" : "+t"(y));
    return y;
}
// log10(2) x log2(x) and ln(2) x log2(x) with the unit's own constants (fldlg2, fldln2).
inline long double X87Log10(long double x) {
    asm("fldlg2\n\tfxch %%st(1)\n\tfyl2x" : "+t"(x));
    return x;
}
inline long double X87Ln(long double x) {
    asm("fldln2\n\tfxch %%st(1)\n\tfyl2x" : "+t"(x));
    return x;
}
// e^x as 2^(x log2 e): the exponent split into an integer n and a fraction f, 2^f by f2xm1,
// scaled by 2^n (overflow gives +infinity).
inline long double X87Exp(long double x) {
    asm("fldl2e\n\t"
        "fmulp\n\t"
        "fld %%st(0)\n\t"
        "frndint\n\t"
        "fxch %%st(1)\n\t"
        "fsub %%st(1), %%st\n\t"
        "f2xm1\n\t"
        "fld1\n\t"
        "faddp\n\t"
        "fscale\n\t"
        "fstp %%st(1)"
        : "+t"(x));
    return x;
}
#else
inline long double X87Remainder(long double x, long double y) {
    return fmodl(x, y);
}
inline long double X87Sin(long double x) {
    return fabsl(x) < 0x1p63L ? sinl(x) : x;
}
inline long double X87Cos(long double x) {
    return fabsl(x) < 0x1p63L ? cosl(x) : x;
}
inline long double X87Tan(long double x) {
    return tanl(x);
}
inline long double X87Arctan(long double y) {
    return atanl(y);
}
inline long double X87Log10(long double x) {
    return log2l(x) * 0.301029995663981195214L;
}
inline long double X87Ln(long double x) {
    return log2l(x) * 0.693147180559945309417L;
}
inline long double X87Exp(long double x) {
    return exp2l(x * 1.44269504088896340736L);
}
#endif

constexpr long double kX87TrigLimit = 0x1p63L;

// Truncation toward zero into 64 bits, low 32 bits as a signed integer; NaN and values whose
// truncation does not fit 64 bits give 0.
inline int32_t Truncated32(long double x) {
    long double t = truncl(x);
    if (!(t >= -0x1p63L && t < 0x1p63L)) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(t))));
}

#if defined(__x86_64__) || defined(__i386__)
// fistp in the current mode (nearest): exact for integral values, which is all it is used for.
inline int64_t X87ToInt64(long double x) {
    int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}
#else
inline int64_t X87ToInt64(long double x) {
    return int64_t(x);
}
#endif

// The remainder of truncating division. Integral operands below 2^63 (the common case) take
// the integer division, whose remainder is the exact one fprem gives, without fprem's long
// partial steps.
inline long double Remainder(long double x, long double y) {
    if (fabsl(x) < 0x1p63L && fabsl(y) < 0x1p63L) {
        int64_t xi = X87ToInt64(x);
        int64_t yi = X87ToInt64(y);
        if ((long double)xi == x && (long double)yi == y && yi != 0) {
            // yi = -1 would overflow for the smallest xi; every remainder by +-1 is zero.
            int64_t r = (yi == -1 || yi == 1) ? 0 : xi % yi;
            // A zero remainder keeps the sign of the dividend.
            return r == 0 ? copysignl(0.0L, x) : (long double)r;
        }
    }
    return X87Remainder(x, y);
}

// Each operator in the extended unit (Apply) and on two doubles with the extended unit's
// result rounded to double (Exact).
struct AddOp {
    static long double Apply(long double x, long double y) { return x + y; }
    static double Exact(double x, double y) { return ExtendedSum(x, y); }
};
struct SubtractOp {
    static long double Apply(long double x, long double y) { return x - y; }
    static double Exact(double x, double y) { return ExtendedDifference(x, y); }
};
struct MultiplyOp {
    static long double Apply(long double x, long double y) { return x * y; }
    static double Exact(double x, double y) { return ExtendedProduct(x, y); }
};
struct DivideOp {
    static long double Apply(long double x, long double y) { return x / y; }
    static double Exact(double x, double y) { return double((long double)x / y); }
};
struct ModuloOp {
    static long double Apply(long double x, long double y) { return Remainder(x, y); }
    static double Exact(double x, double y) { return double(Remainder(x, y)); }
};

// One step of a two-operand operator, rounded to double, with the operands from `first` to
// `end`. kToLocal: the result is stored at once, and a local takes part (the target or an
// operand). Two operands read in place are then taken by the extended unit straight from
// memory and the store rounds, which gives the same double as the exact double arithmetic
// in fewer steps; an accumulating global keeps the double arithmetic, whose store the next
// pass reads back sooner.
template <typename Op, typename A, typename B, bool kToLocal = false>
__attribute__((always_inline)) inline double BinaryStep(ExecItem* first, ExecItem* end) {
    // An operand read in place stays a double while the second one runs.
    OperandPair<A, B> operands = TakePair<A, B>(first, end);
    if constexpr (A::kIsDouble && B::kIsDouble && !(kToLocal && A::kInPlace && B::kInPlace)) {
        return Op::Exact(operands.x, operands.y);
    } else {
        return double(Op::Apply(operands.x, operands.y));
    }
}

// Two operands, the common case: one step, rounded to double. Operands that are global
// reads or constants are read in place; the result is always a double, so a parent may run
// the double form.
template <typename Op>
struct Binary {
    template <typename A, typename B>
    struct H {
        static double RunDouble(const ExecItem* self) {
            ExecItem* first = After(self);
            ExecItem* end = EndOfPair<A, B>(first);
            double r = BinaryStep<Op, A, B>(first, end);
            cur = end;
            return r;
        }
        static long double Run(const ExecItem* self) { return RunDouble(self); }
        static constexpr NumHandler kHandler = Run;
        static constexpr DoubleHandler kDouble = RunDouble;
    };
};

// A global number assigned the result of a two-operand operator, in one step: the operator's
// item stays in the code and is stepped over; the rounding to double is the store itself.
template <typename Op>
struct AssignBinary {
    template <typename A, typename B>
    struct H {
        static void Run(const ExecItem* self) {
            ExecItem* first = After(self) + 1;  // past the operator's own item
            ExecItem* end = EndOfPair<A, B>(first);
            constexpr bool kLocalOperand =
                std::is_same_v<A, LocalOperand> || std::is_same_v<B, LocalOperand>;
            double r = BinaryStep<Op, A, B, kLocalOperand>(first, end);
            cur = end;
            NumberTable.slots[self->a] = r;
        }
        static constexpr CmdHandler kHandler = Run;
    };
};

// The same for a local number of the running frame: every call among the operands has popped
// its frame again when the store is made, so the slot is taken from the length then.
template <typename Op>
struct AssignBinaryLocal {
    template <typename A, typename B>
    struct H {
        static void Run(const ExecItem* self) {
            ExecItem* first = After(self) + 1;
            ExecItem* end = EndOfPair<A, B>(first);
            double r = BinaryStep<Op, A, B, true>(first, end);
            cur = end;
            NumberTable.Set(NumberTable.length - self->a, r);
        }
        static constexpr CmdHandler kHandler = Run;
    };
};

// The remainder by a constant integer divisor d (2 .. 2^32 - 1 in magnitude), for integral
// dividends below 2^52, without dividing: the quotient is estimated as the nearest integer to
// x times 1/d (a double kept in the spare words of the operator's item, low half, and of the
// constant's item, high half); the estimate is the true truncated quotient or one above it,
// so x - q d needs at most one correction, and the remainder is the exact one fprem gives.
inline double InverseOfConstant(const ExecItem* self, const ExecItem* constant) {
    uint64_t bits =
        uint64_t(uint32_t(self->reserved)) | (uint64_t(uint32_t(constant->reserved)) << 32);
    double inverse;
    std::memcpy(&inverse, &bits, sizeof inverse);
    return inverse;
}

// An extended dividend: adding and subtracting 1.5 x 2^63 rounds to an integer in the
// 64-bit mantissa.
inline long double RemainderByConstant(long double x, double y, double inverse) {
    constexpr long double kToInteger = 0x1.8p63L;
    long double ax = fabsl(x);
    if (ax < 0x1p52L && (ax + kToInteger) - kToInteger == ax) {
        long double d = std::fabs(y);
        long double q = (ax * inverse + kToInteger) - kToInteger;
        long double r = ax - q * d;
        // About every second estimate is one too high: a branch would mispredict as often.
        r += r < 0 ? d : 0.0L;
        if (r == 0) return copysignl(0.0L, x);
        return x < 0 ? -r : r;
    }
    return double(X87Remainder(x, y));
}

// A double dividend, in the SSE unit. 1/d and the product x (1/d) are each within half an
// ulp, so the estimate is off the true quotient x / d (below 2^51) by less than 1/2 and
// rounds to it or one above; q d stays below 2^53 and x - q d below d, both exact. Adding
// and subtracting 2^52 rounds to an integer below 2^52.
__attribute__((always_inline)) inline double RemainderOfMagnitude(double ax, double d,
                                                                  double inverse) {
    constexpr double kToInteger = 0x1p52;
    double q = (ax * inverse + kToInteger) - kToInteger;
    double r = ax - q * d;
    return r + (r < 0 ? d : 0.0);
}
__attribute__((always_inline)) inline bool IsIntegralBelow2To52(double ax) {
    constexpr double kToInteger = 0x1p52;
    return ax < kToInteger && (ax + kToInteger) - kToInteger == ax;
}
__attribute__((always_inline)) inline double RemainderByConstant(double x, double y,
                                                                 double inverse) {
    double d = std::fabs(y);
    // A positive dividend needs neither its magnitude nor the sign put back: the shorter
    // chain of dependent work for the common case. (-0 must keep its sign: not here.)
    if (x > 0 && IsIntegralBelow2To52(x)) [[likely]]
        return RemainderOfMagnitude(x, d, inverse);
    double ax = std::fabs(x);
    if (IsIntegralBelow2To52(ax)) {
        // The remainder has the sign of the dividend, a zero one too (-0 lands here).
        return std::copysign(RemainderOfMagnitude(ax, d, inverse), x);
    }
    return double(X87Remainder(x, y));
}

// The constant is the last item of the operands.
template <typename A>
double ModuloByConstantDouble(const ExecItem* self) {
    ExecItem* first = After(self);
    ExecItem* end = EndOfOperands(first);
    const ExecItem* constant = end - 1;
    auto x = OperandAt<A>(first);
    cur = end;
    return double(RemainderByConstant(x, ConstantOf(constant), InverseOfConstant(self, constant)));
}
template <typename A>
long double ModuloByConstant(const ExecItem* self) {
    if constexpr (A::kIsDouble) {
        return ModuloByConstantDouble<A>(self);
    } else {
        ExecItem* first = After(self);
        ExecItem* end = EndOfOperands(first);
        const ExecItem* constant = end - 1;
        long double x = OperandAt<A>(first);
        cur = end;
        return RemainderByConstant(x, ConstantOf(constant), InverseOfConstant(self, constant));
    }
}

// The double forms of the two-operand handlers, in the layout of the handler table.
template <typename Op>
struct BinaryDouble {
    template <typename A, typename B>
    struct H {
        static constexpr DoubleHandler kHandler = Binary<Op>::template H<A, B>::kDouble;
    };
};

// ---- n-ary arithmetic: the accumulator is rounded to double after every step ----

long double Add(const ExecItem* self) {  // a + b + ...
    int32_t n = self->a;
    long double acc = RunNextNum();
    while (n-- > 0) acc = double(acc + RunNextNum());
    return acc;
}
long double Subtract(const ExecItem* self) {  // a - b - ...
    int32_t n = self->a;
    long double acc = RunNextNum();
    while (n-- > 0) acc = double(acc - RunNextNum());
    return acc;
}
long double Negate(const ExecItem*) {
    return -RunNextNum();
}  // -a
long double Multiply(const ExecItem* self) {  // a x b x ...
    int32_t n = self->a;
    long double acc = RunNextNum();
    while (n-- > 0) acc = double(acc * RunNextNum());
    return acc;
}
long double Divide(const ExecItem* self) {  // a / b / ... (IEEE: x/0 = +-inf, 0/0 = NaN)
    int32_t n = self->a;
    long double acc = RunNextNum();
    while (n-- > 0) acc = double(acc / RunNextNum());
    return acc;
}
long double Reciprocal(const ExecItem*) {
    return 1.0L / RunNextNum();
}  // 1 / a
long double Modulo(const ExecItem* self) {  // ((a rem b) rem c) ..., sign of the dividend
    int32_t n = self->a;
    long double acc = RunNextNum();
    while (n-- > 0) acc = double(Remainder(acc, RunNextNum()));
    return acc;
}
long double Power(const ExecItem* self) {  // (a^b)^c ... by the C library pow
    int32_t n = self->a;
    long double acc = RunNextNum();
    while (n-- > 0) {
        double exponent = double(RunNextNum());
        acc = std::pow(double(acc), exponent);
    }
    return acc;
}

// ---- unary functions ----

long double Square(const ExecItem*) {  // x x x
    long double x = RunNextNum();
    return x * x;
}
long double Sine(const ExecItem*) {
    return X87Sin(RunNextNum());
}
long double Cosine(const ExecItem*) {
    return X87Cos(RunNextNum());
}
long double Tangent(const ExecItem*) {  // NaN beyond the instruction's range
    long double x = RunNextNum();
    if (!(fabsl(x) < kX87TrigLimit)) return DefaultNaN();
    return X87Tan(x);
}
long double Cotangent(const ExecItem*) {  // 1 / tangent
    long double x = RunNextNum();
    if (!(fabsl(x) < kX87TrigLimit)) return DefaultNaN();
    return 1.0L / X87Tan(x);
}
long double Arcsine(const ExecItem*) {
    return std::asin(double(RunNextNum()));
}
long double Arccosine(const ExecItem*) {
    return std::acos(double(RunNextNum()));
}
long double Arctangent(const ExecItem*) {
    return X87Arctan(RunNextNum());
}
long double Arccotangent(const ExecItem*) {  // arctan(1/x): 0 gives pi/2
    return X87Arctan(1.0L / RunNextNum());
}
long double Truncate(const ExecItem*) {
    return Truncated32(RunNextNum());
}
long double Fraction(const ExecItem*) {
    long double x = RunNextNum();
    // Mended: x minus its 32-bit truncation would leave whole numbers in the "fraction" of
    // every value beyond 2^31; the fraction is x minus its whole part.
    if (std::isinf(x)) return 0.0L;
    return x - truncl(x);
}
long double Absolute(const ExecItem*) {
    return fabsl(RunNextNum());
}
long double SquareRoot(const ExecItem*) {
    return sqrtl(RunNextNum());
}  // negative: NaN
long double Factorial(const ExecItem*) {
    int32_t n = NumToInt(double(RunNextNum()));
    if (n >= 0) return FactorialTable[n <= 171 ? n : 171];
    // NaN and huge values convert to -2147483648 and land here, as any n below -170.
    if (n < -170) return -HUGE_VALL;
    double f = FactorialTable[-n];
    return (-n) % 2 == 1 ? -f : f;
}
long double RandomDraw(const ExecItem*) {
    return RandomNext();
}  // in [0, 1)
long double RandomTimes(const ExecItem*) {  // a draw times x
    double x = double(RunNextNum());
    return (long double)RandomNext() * x;
}
long double DegreesToRadians(const ExecItem*) {
    return RunNextNum() * 0.017453292519943295;
}
long double RadiansToDegrees(const ExecItem*) {
    return RunNextNum() * 57.29577951308232;
}
long double Log10(const ExecItem*) {
    return X87Log10(RunNextNum());
}  // 0: -inf; <0: NaN
long double NaturalLog(const ExecItem*) {
    return X87Ln(RunNextNum());
}
long double Exponential(const ExecItem*) {
    return X87Exp(RunNextNum());
}

// ---- numbers from texts ----

long double TextLength(const ExecItem*) {  // bytes of the text
    Text t;
    RunNextText(&t);
    return t.Length();
}
long double TextToNum(const ExecItem*) {
    Text t;
    RunNextText(&t);
    return TextToNumber(t);
}
long double TextFind(const ExecItem*) {  // first position of the slot-293 text, or -1
    Text needle;
    RunNextText(&needle);
    Text haystack;
    RunNextText(&haystack);
    if (needle.Length() == 0) return 0;
    size_t at = haystack.View().find(needle.View());
    return at == std::string_view::npos ? -1.0L : (long double)at;
}
long double CharCode(const ExecItem*) {  // the first byte 0 .. 255; empty gives 0
    Text t;
    RunNextText(&t);
    return t.Length() == 0 ? 0 : uint8_t(t.Bytes()[0]);
}
long double TextLines(const ExecItem*) {
    Text t;
    RunNextText(&t);
    return t.LineCount();
}

// ---- time numbers ----

constexpr long double kSecondsPerUnit = 1e-7L;

long double TimeNow(const ExecItem*) {  // the current local time, to the millisecond
    return (long double)LocalFileTimeNow() * kSecondsPerUnit;
}
long double TimeToUtc(const ExecItem*) {
    return (long double)FetchUtcFileTime() * kSecondsPerUnit;
}
long double TimeFromUtc(const ExecItem*) {
    return (long double)UtcToLocalFileTime(FetchFileTime()) * kSecondsPerUnit;
}
long double TimeMake(const ExecItem*) {  // year, month, day, hour, minute, second, ms
    CalendarRecord c{};
    uint16_t* fields[7] = {&c.year,   &c.month,  &c.day,        &c.hour,
                           &c.minute, &c.second, &c.millisecond};
    // Each field keeps the low 16 bits of its rounded value, as the calendar record does.
    for (uint16_t* field : fields) *field = uint16_t(FetchInt());
    int64_t file_time;
    if (!CalendarToFileTime(c, &file_time)) return 0;
    return (long double)file_time * kSecondsPerUnit;
}
long double TimeYear(const ExecItem*) {
    FetchCalendar();
    return Calendar.year;
}
long double TimeMonth(const ExecItem*) {
    FetchCalendar();
    return Calendar.month;
}
long double TimeDay(const ExecItem*) {
    FetchCalendar();
    return Calendar.day;
}
long double TimeWeekday(const ExecItem*) {
    FetchCalendar();
    return Calendar.weekday;
}
long double TimeHour(const ExecItem*) {
    FetchCalendar();
    return Calendar.hour;
}
long double TimeMinute(const ExecItem*) {
    FetchCalendar();
    return Calendar.minute;
}
long double TimeSecond(const ExecItem*) {
    FetchCalendar();
    return Calendar.second;
}
long double TimeMillisecond(const ExecItem*) {
    FetchCalendar();
    return Calendar.millisecond;
}

// ---- the rule of the two-operand operators ----

// The general n-ary handler of each operator with its two-operand instances and their
// double forms and fused assignments.
struct Operator {
    NumHandler general;
    ArithOperator arith;  // for +, - and x; -1 for the others
    const char* name;     // "+2" …
};

// Two operands: the instance for their kinds, and a remainder by a constant integer divisor
// by its inverse.
template <typename Op>
void BinaryRule(CompileState& state, int32_t head) {
    ExecItem& item = ItemAt(head);
    if (item.a != 1) return;
    OperandKind a, b;
    if (!TakePairKinds(state, head, &a, &b)) return;
    if constexpr (std::is_same_v<Op, ModuloOp>) {
        if (b == kOperandConst && a != kOperandConst) {
            ExecItem& constant = ItemAt(ItemEnd(state, head) - 1);
            double d = std::fabs(ConstantOf(&constant));
            if (d >= 2 && d < 4294967296.0 && d == std::floor(d)) {
                double inverse = 1.0 / d;
                uint64_t bits;
                std::memcpy(&bits, &inverse, sizeof bits);
                item.reserved = int32_t(uint32_t(bits));
                constant.reserved = int32_t(uint32_t(bits >> 32));
                switch (a) {
                    case kOperandGlobal:
                        item.handler.num = ModuloByConstant<GlobalOperand>;
                        return;
                    case kOperandLocal:
                        item.handler.num = ModuloByConstant<LocalOperand>;
                        return;
                    case kOperandDouble:
                        item.handler.num = ModuloByConstant<DoubleOperand>;
                        return;
                    case kOperandArith:
                        item.handler.num = ModuloByConstant<ArithOperand>;
                        return;
                    default:
                        item.handler.num = ModuloByConstant<AnyOperand>;
                        return;
                }
            }
        }
    }
    item.handler.num = PickByKinds<Binary<Op>::template H, NumHandler>(a, b);
}

// Every instance of an operator: the general handler with the rule, then per pair of kinds
// the instance (a double, and for +, - and x of two operands read in place computed by its
// parent), its double form and its two fused assignments.
template <typename Op>
void AddOperatorFacts(HandlerFacts* out, int32_t* count, NumHandler general, const char* name,
                      int32_t arith) {
    out[(*count)++] = {.handler = Handler(general), .rule = BinaryRule<Op>};
    char double_name[16];
    char global_name[24];
    char local_name[24];
    std::snprintf(double_name, sizeof double_name, "%sd", name);
    std::snprintf(global_name, sizeof global_name, "real:=%s", name);
    std::snprintf(local_name, sizeof local_name, "local:=%s", name);
    for (int32_t i = 0; i < kOperandKinds; ++i) {
        for (int32_t j = 0; j < kOperandKinds; ++j) {
            OperandKind a = OperandKind(i), b = OperandKind(j);
            NumHandler instance = PickByKinds<Binary<Op>::template H, NumHandler>(a, b);
            DoubleHandler real = PickByKinds<BinaryDouble<Op>::template H, DoubleHandler>(a, b);
            CmdHandler global = PickByKinds<AssignBinary<Op>::template H, CmdHandler>(a, b);
            CmdHandler local = PickByKinds<AssignBinaryLocal<Op>::template H, CmdHandler>(a, b);
            bool in_place = arith >= 0 && IsInPlace(a) && IsInPlace(b);
            out[(*count)++] = {
                .handler = Handler(instance),
                .name = KindsName(name, a, b),
                .kind = kOperandDouble,
                .arith = in_place ? ArithCode(ArithOperator(arith), a, b) : -1,
                .double_form = real,
                .assign_global = global,
                .assign_local = local,
            };
            out[(*count)++] = {.handler = {.real = real}, .name = KindsName(double_name, a, b)};
            out[(*count)++] = {.handler = Handler(global), .name = KindsName(global_name, a, b)};
            out[(*count)++] = {.handler = Handler(local), .name = KindsName(local_name, a, b)};
        }
    }
}

template <typename A>
void AddModuloByConstantFacts(HandlerFacts* out, int32_t* count, OperandKind a) {
    out[(*count)++] = {.handler = Handler(ModuloByConstant<A>),
                       .name = KindsName("mod2", a, kOperandConst, "inv"),
                       .kind = kOperandDouble,
                       .double_form = ModuloByConstantDouble<A>};
    out[(*count)++] = {.handler = {.real = ModuloByConstantDouble<A>},
                       .name = KindsName("mod2d", a, kOperandConst, "inv")};
}

constexpr int32_t kOperatorFacts = 5 * (1 + 4 * kOperandKinds * kOperandKinds) + 5 * 2;
HandlerFacts NumberFacts[kOperatorFacts];

HandlerFacts* BuildNumberFacts() {
    int32_t n = 0;
    AddOperatorFacts<AddOp>(NumberFacts, &n, Add, "+2", kArithAdd);
    AddOperatorFacts<SubtractOp>(NumberFacts, &n, Subtract, "-2", kArithSubtract);
    AddOperatorFacts<MultiplyOp>(NumberFacts, &n, Multiply, "*2", kArithMultiply);
    AddOperatorFacts<DivideOp>(NumberFacts, &n, Divide, "/2", -1);
    AddOperatorFacts<ModuloOp>(NumberFacts, &n, Modulo, "mod2", -1);
    AddModuloByConstantFacts<AnyOperand>(NumberFacts, &n, kOperandAny);
    AddModuloByConstantFacts<GlobalOperand>(NumberFacts, &n, kOperandGlobal);
    AddModuloByConstantFacts<LocalOperand>(NumberFacts, &n, kOperandLocal);
    AddModuloByConstantFacts<DoubleOperand>(NumberFacts, &n, kOperandDouble);
    AddModuloByConstantFacts<ArithOperand>(NumberFacts, &n, kOperandArith);
    return NumberFacts;
}

// A number literal: its digit items, or its name.
CompileResult CompileNumberLiteral(int32_t index) {
    EmitNumberConstant(NumberLiteral(kSectionProgram, index));
    return CompileResult::kCompiled;
}

// Numbers, one line each: element, context, handler. Constants (digits, keys, pi …) need no
// binding: their rows hold their values.
constexpr ElementBinding kNumberBindings[] = {
    BindCompile(16, Context::Num, CompileNumberLiteral),  // num: a literal
    BindNary(39, Context::Num, Add, Add),                 // +: sum
    BindNary(40, Context::Num, Subtract, Negate),         // -: difference; one operand: negation
    BindNary(41, Context::Num, Multiply, Multiply),       // *: product
    BindNary(42, Context::Num, Divide, Reciprocal),       // /: quotient; one operand: reciprocal
    BindNary(89, Context::Num, Modulo, Modulo),           // mod: remainder
    BindNary(111, Context::Num, Power, Power),            // pow: power, left to right
    Bind(424, Context::Num, Square),                      // sqr: square
    Bind(90, Context::Num, Sine),                         // sin: sine
    Bind(91, Context::Num, Cosine),                       // cos: cosine
    Bind(92, Context::Num, Tangent),                      // tan: tangent
    Bind(93, Context::Num, Cotangent),                    // cot: cotangent
    Bind(94, Context::Num, Arcsine),                      // arcsin: arcsine
    Bind(95, Context::Num, Arccosine),                    // arccos: arccosine
    Bind(96, Context::Num, Arctangent),                   // arctan: arctangent
    Bind(97, Context::Num, Arccotangent),                 // arccot: arctangent of 1/x
    Bind(99, Context::Num, Truncate),                     // trunc: toward zero, 32 bits
    Bind(100, Context::Num, Fraction),                    // frac: fraction part
    Bind(101, Context::Num, Absolute),                    // abs: absolute value
    Bind(102, Context::Num, SquareRoot),                  // sqrt: square root
    Bind(103, Context::Num, Factorial),                   // fact: factorial from the table
    BindWithout(104, Context::Num, RandomTimes, RandomDraw),  // random: a draw times x; a draw
    Bind(106, Context::Num, DegreesToRadians),                // deg_to_rad: degrees to radians
    Bind(107, Context::Num, RadiansToDegrees),                // rad_to_deg: radians to degrees
    Bind(108, Context::Num, Log10),                           // log: decimal logarithm
    Bind(109, Context::Num, NaturalLog),                      // ln: natural logarithm
    Bind(110, Context::Num, Exponential),                     // exp: e to the power
    Bind(284, Context::Num, TextLength),                      // text_length: bytes of a text
    Bind(286, Context::Num, TextToNum),                       // text_to_num: number of a text
    Bind(291, Context::Num, TextFind),                        // text_find: position, or -1
    Bind(296, Context::Num, CharCode),                        // char_code: the first byte
    Bind(380, Context::Num, TextLines),                       // text_lines: number of lines
    Bind(484, Context::Num, TimeNow),                         // time_now: the local time
    Bind(485, Context::Num, TimeToUtc),                       // time_to_utc: local to UTC
    Bind(486, Context::Num, TimeFromUtc),                     // time_from_utc: UTC to local
    Bind(487, Context::Num, TimeMake),                        // time_make: from its fields
    Bind(495, Context::Num, TimeYear),                        // time_year: year
    Bind(496, Context::Num, TimeMonth),                       // time_month: month
    Bind(497, Context::Num, TimeDay),                         // time_day: day of the month
    Bind(498, Context::Num, TimeWeekday),                     // time_weekday: day of the week
    Bind(499, Context::Num, TimeHour),                        // time_hour: hour
    Bind(500, Context::Num, TimeMinute),                      // time_minute: minute
    Bind(501, Context::Num, TimeSecond),                      // time_second: second
    Bind(502, Context::Num, TimeMillisecond),                 // time_ms: millisecond
};

// The one-operand and operand-less forms show by what they compute.
const HandlerName kNumberNames[] = {
    Named(Negate, "negate"),
    Named(Reciprocal, "reciprocal"),
    Named(RandomDraw, "random"),
    Named(RandomTimes, "random_times"),
};

}  // namespace

void RegisterNumberBindings() {
    static const HandlerFacts* facts = BuildNumberFacts();
    RegisterBindings(kNumberBindings, "number");
    RegisterHandlerFacts(std::span<const HandlerFacts>(facts, kOperatorFacts));
    RegisterHandlerNames(kNumberNames);
}
