// NUM handlers: constants, arithmetic, the mathematical functions, numbers from texts and
// time numbers. Handlers compute in x87 extended precision (long double) and round to double
// where a number is stored: the running accumulator of an n-ary operator, and every
// conversion to an integer.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/compile_owners.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/literal.h"
#include "engine/number.h"
#include "engine/operands.h"
#include "engine/tree.h"
#include "graphics/media/colour.h"
#include "startup/base/exit.h"
#include "startup/base/random.h"
#include "values/factorial.h"
#include "values/text/text.h"
#include "values/time/time_number.h"

int32_t LastNumOperandStart = -1;

bool CompileNumOperand(int32_t index) {
    int32_t p = ExecCode.count;
    if (!CompileNum(index)) return false;
    // Set after the operand's own compilation, which may have used it for inner sequences.
    LastNumOperandStart = p;
    return true;
}

// ---- fetch functions ----

int32_t ColourLevel(long double x) {
    int32_t n = NumToInt(double(x * 255));
    if (n > 255) return 255;
    if (n < 0) return 0;  // also NaN, whose conversion is the out-of-range value
    return n;
}

uint8_t FetchPaletteColour() {
    uint32_t n = uint32_t(FetchInt());
    return NearestIndex(n & 255, (n >> 8) & 255, (n >> 16) & 255);
}

int64_t FileTimeOf(long double seconds) {
    double units = double(seconds * kFileTimeUnitsPerSecond);
    double rounded = std::nearbyint(units);  // the evaluation mode rounds halves to even
    // 2^63 is the first double beyond the range; NaN fails the comparison.
    if (!(rounded >= 0.0 && rounded < 9223372036854775808.0)) return 0;
    return int64_t(rounded);
}

void FetchCalendar() {
    int64_t file_time = FetchFileTime();
    CalendarRecord broken_down;
    if (FileTimeToCalendar(file_time, &broken_down)) Calendar = broken_down;
}

int64_t FetchUtcFileTime() {
    return LocalToUtcFileTime(FetchFileTime());
}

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
// `end`.
template <typename Op, typename A, typename B>
__attribute__((always_inline)) inline double BinaryStep(ExecItem* first, ExecItem* end) {
    // An operand read in place stays a double while the second one runs.
    OperandPair<A, B> operands = TakePair<A, B>(first, end);
    if constexpr (A::kIsDouble && B::kIsDouble) {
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
            ExecItem* end = EndOfOperands(first);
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
            ExecItem* end = EndOfOperands(first);
            double r = BinaryStep<Op, A, B>(first, end);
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
            ExecItem* end = EndOfOperands(first);
            double r = BinaryStep<Op, A, B>(first, end);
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

template <typename Op>
NumHandler PickBinary(int32_t head, NumHandler general) {
    if (!OperandsEndAtCodeEnd(head)) return general;
    OperandKind a, b;
    KindsOfPair(head, &a, &b);
    if constexpr (std::is_same_v<Op, ModuloOp>) {
        if (b == kOperandConst && a != kOperandConst) {
            ExecItem& constant = ItemAt(ExecCode.count - 1);
            double d = std::fabs(ConstantOf(&constant));
            if (d >= 2 && d < 4294967296.0 && d == std::floor(d)) {
                double inverse = 1.0 / d;
                uint64_t bits;
                std::memcpy(&bits, &inverse, sizeof bits);
                ItemAt(head).reserved = int32_t(uint32_t(bits));
                constant.reserved = int32_t(uint32_t(bits >> 32));
                switch (a) {
                    case kOperandGlobal:
                        return ModuloByConstant<GlobalOperand>;
                    case kOperandDouble:
                        return ModuloByConstant<DoubleOperand>;
                    case kOperandArith:
                        return ModuloByConstant<ArithOperand>;
                    default:
                        return ModuloByConstant<AnyOperand>;
                }
            }
        }
    }
    return PickByKinds<Binary<Op>::template H, NumHandler>(a, b);
}

template <typename Op, template <typename> class Assign = AssignBinary>
bool FindFused(NumHandler value, CmdHandler* fused) {
    for (int32_t a = 0; a < kOperandKinds; ++a) {
        for (int32_t b = 0; b < kOperandKinds; ++b) {
            if (PickByKinds<Binary<Op>::template H, NumHandler>(OperandKind(a), OperandKind(b)) ==
                value) {
                *fused =
                    PickByKinds<Assign<Op>::template H, CmdHandler>(OperandKind(a), OperandKind(b));
                return true;
            }
        }
    }
    return false;
}

// The double forms of the two-operand handlers, in the layout of the handler table.
template <typename Op>
struct BinaryDouble {
    template <typename A, typename B>
    struct H {
        static constexpr DoubleHandler kHandler = Binary<Op>::template H<A, B>::kDouble;
    };
};

template <typename Op>
DoubleHandler FindDoubleForm(NumHandler h) {
    for (int32_t a = 0; a < kOperandKinds; ++a) {
        for (int32_t b = 0; b < kOperandKinds; ++b) {
            OperandKind ka = OperandKind(a), kb = OperandKind(b);
            if (PickByKinds<Binary<Op>::template H, NumHandler>(ka, kb) == h) {
                return PickByKinds<BinaryDouble<Op>::template H, DoubleHandler>(ka, kb);
            }
        }
    }
    return nullptr;
}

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

long double ReturnCode(const ExecItem*) {
    return ExitCode;
}  // the exit code set so far

// ---- compile shapes ----

HandlerPtr Num(NumHandler h) {
    HandlerPtr p;
    p.num = h;
    return p;
}

CompileResult Result(bool compiled) {
    return compiled ? CompileResult::kCompiled : CompileResult::kFailed;
}

// N-ary: no operand fails; the two-operand case gets its own faster handler when it has one.
CompileResult Nary(int32_t index, NumHandler many, NumHandler one,
                   NumHandler (*two)(int32_t head, NumHandler general) = nullptr) {
    int32_t s = ExecCode.count;
    if (!CompileSequence(CompileNumOperand, index, Num(many), Num(one))) {
        return CompileResult::kFailed;
    }
    if (two != nullptr && ItemAt(s).a == 1) ItemAt(s).handler.num = two(s, many);
    return CompileResult::kCompiled;
}

CompileResult Unary(int32_t index, NumHandler h) {
    return Result(EmitWithOperandNum(index, h));
}

CompileResult TextOperand(int32_t index, NumHandler h) {
    return Result(EmitWithOperandText(index, Num(h)));
}

CompileResult Constant(double value) {
    EmitNumberConstant(value);
    return CompileResult::kCompiled;
}

// Windows virtual-key codes of the key constants 134 .. 233.
constexpr uint8_t kKeyCodes[100] = {
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,  // 134-145 F1-F12
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,
    78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  // 146-171 A-Z
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105,                // 172-181 keypad 0-9
    110, 107, 109, 106, 111, 173, 144,                // 182-188 keypad . + - * / Enter, Num Lock
    49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  // 189-198 digits 1-9, 0
    192, 189, 187, 220, 219, 221, 186, 222, 188, 190, 191,  // 199-209 ` - = \ [ ] ; ' , . /
    27,  9,   20,  91,  8,   13,  93,                 // 210-216 Esc Tab Caps LWin Bksp Enter Apps
    37,  39,  38,  40,  45,  46,  36,  35,  33,  34,  // 217-226 arrows Ins Del Home End PgUp PgDn
    42,  145, 19,  16,  17,  18,  32,  // 227-233 Print Scroll Pause Shift Ctrl Alt Space
};

}  // namespace

bool ArithCodeOf(DoubleHandler h, int32_t* code) {
    using G = GlobalOperand;
    using C = ConstOperand;
    struct Entry {
        DoubleHandler handler;
        int32_t code;
    };
    static const Entry kArith[] = {
        {Binary<AddOp>::H<G, G>::kDouble, ArithCode(kArithAdd, false, false)},
        {Binary<AddOp>::H<G, C>::kDouble, ArithCode(kArithAdd, false, true)},
        {Binary<AddOp>::H<C, G>::kDouble, ArithCode(kArithAdd, true, false)},
        {Binary<AddOp>::H<C, C>::kDouble, ArithCode(kArithAdd, true, true)},
        {Binary<SubtractOp>::H<G, G>::kDouble, ArithCode(kArithSubtract, false, false)},
        {Binary<SubtractOp>::H<G, C>::kDouble, ArithCode(kArithSubtract, false, true)},
        {Binary<SubtractOp>::H<C, G>::kDouble, ArithCode(kArithSubtract, true, false)},
        {Binary<SubtractOp>::H<C, C>::kDouble, ArithCode(kArithSubtract, true, true)},
        {Binary<MultiplyOp>::H<G, G>::kDouble, ArithCode(kArithMultiply, false, false)},
        {Binary<MultiplyOp>::H<G, C>::kDouble, ArithCode(kArithMultiply, false, true)},
        {Binary<MultiplyOp>::H<C, G>::kDouble, ArithCode(kArithMultiply, true, false)},
        {Binary<MultiplyOp>::H<C, C>::kDouble, ArithCode(kArithMultiply, true, true)},
    };
    for (const Entry& e : kArith) {
        if (e.handler == h) {
            *code = e.code;
            return true;
        }
    }
    return false;
}

DoubleHandler DoubleFormOf(NumHandler h) {
    if (h == ModuloByConstant<AnyOperand>) return ModuloByConstantDouble<AnyOperand>;
    if (h == ModuloByConstant<GlobalOperand>) return ModuloByConstantDouble<GlobalOperand>;
    if (h == ModuloByConstant<DoubleOperand>) return ModuloByConstantDouble<DoubleOperand>;
    if (h == ModuloByConstant<ArithOperand>) return ModuloByConstantDouble<ArithOperand>;
    DoubleHandler d = FindDoubleForm<AddOp>(h);
    if (d == nullptr) d = FindDoubleForm<SubtractOp>(h);
    if (d == nullptr) d = FindDoubleForm<MultiplyOp>(h);
    if (d == nullptr) d = FindDoubleForm<DivideOp>(h);
    if (d == nullptr) d = FindDoubleForm<ModuloOp>(h);
    return d;
}

CmdHandler FusedGlobalAssignment(const ExecItem& value) {
    CmdHandler fused = nullptr;
    NumHandler h = value.handler.num;
    if (FindFused<AddOp>(h, &fused) || FindFused<SubtractOp>(h, &fused) ||
        FindFused<MultiplyOp>(h, &fused) || FindFused<DivideOp>(h, &fused) ||
        FindFused<ModuloOp>(h, &fused)) {
        return fused;
    }
    return nullptr;
}

CmdHandler FusedLocalAssignment(const ExecItem& value) {
    CmdHandler fused = nullptr;
    NumHandler h = value.handler.num;
    if (FindFused<AddOp, AssignBinaryLocal>(h, &fused) ||
        FindFused<SubtractOp, AssignBinaryLocal>(h, &fused) ||
        FindFused<MultiplyOp, AssignBinaryLocal>(h, &fused) ||
        FindFused<DivideOp, AssignBinaryLocal>(h, &fused) ||
        FindFused<ModuloOp, AssignBinaryLocal>(h, &fused)) {
        return fused;
    }
    return nullptr;
}

CompileResult CompileNumberOp(int32_t index) {
    ProgItem item = ProgramItem(index);
    int32_t id = item.function_id;
    if (id >= 17 && id <= 26) return Constant(id - 17);                // digits 0 .. 9
    if (id >= 134 && id <= 233) return Constant(kKeyCodes[id - 134]);  // key constants
    switch (id) {
        case 16:
            return Constant(NumberLiteral(kSectionProgram, index));  // literal
        case 113:
        case 349:
            return Constant(0);
        case 98:
            return Constant(3.141592653589793);  // pi
        case 105:
            return Constant(2.718281828459045);  // e
        case 114:
            return Constant(0.7853981633974483);  // deg45
        case 115:
            return Constant(1.5707963267948966);  // deg90
        case 116:
            return Constant(2.356194490192345);  // deg135
        case 117:
            return Constant(3.141592653589793);  // deg180
        case 118:
            return Constant(3.9269908169872414);  // deg225
        case 119:
            return Constant(4.71238898038469);  // deg270
        case 120:
            return Constant(5.497787143782138);  // deg315
        case 633:
            return Constant(6.283185307179586);  // deg360
        case 634:
            return Constant(0.03125);  // one pixel in cells
        case 635:
            return Constant(-1);  // minus_one
        case 350:
            return Constant(92);  // right Windows key
        case 351:
            return Constant(161);  // right Shift
        case 352:
            return Constant(163);  // right Ctrl
        case 353:
            return Constant(165);  // right Alt

        case 39:
            return Nary(index, Add, Add, PickBinary<AddOp>);
        case 40:
            return Nary(index, Subtract, Negate, PickBinary<SubtractOp>);
        case 41:
            return Nary(index, Multiply, Multiply, PickBinary<MultiplyOp>);
        case 42:
            return Nary(index, Divide, Reciprocal, PickBinary<DivideOp>);
        case 89:
            return Nary(index, Modulo, Modulo, PickBinary<ModuloOp>);
        case 111:
            return Nary(index, Power, Power);

        case 424:
            return Unary(index, Square);
        case 90:
            return Unary(index, Sine);
        case 91:
            return Unary(index, Cosine);
        case 92:
            return Unary(index, Tangent);
        case 93:
            return Unary(index, Cotangent);
        case 94:
            return Unary(index, Arcsine);
        case 95:
            return Unary(index, Arccosine);
        case 96:
            return Unary(index, Arctangent);
        case 97:
            return Unary(index, Arccotangent);
        case 99:
            return Unary(index, Truncate);
        case 100:
            return Unary(index, Fraction);
        case 101:
            return Unary(index, Absolute);
        case 102:
            return Unary(index, SquareRoot);
        case 103:
            return Unary(index, Factorial);
        case 104:
            if (EmitWithOperandNum(index, RandomTimes)) return CompileResult::kCompiled;
            Emit(RandomDraw);
            return CompileResult::kCompiled;
        case 106:
            return Unary(index, DegreesToRadians);
        case 107:
            return Unary(index, RadiansToDegrees);
        case 108:
            return Unary(index, Log10);
        case 109:
            return Unary(index, NaturalLog);
        case 110:
            return Unary(index, Exponential);

        case 284:
            return TextOperand(index, TextLength);
        case 286:
            return TextOperand(index, TextToNum);
        case 291:
            Emit(TextFind);
            CompileParamText(index, 20293);
            CompileParamText(index, 20292);
            return CompileResult::kCompiled;
        case 296:
            return TextOperand(index, CharCode);
        case 380:
            return TextOperand(index, TextLines);

        case 484:
            Emit(TimeNow);
            return CompileResult::kCompiled;
        case 485:
            return Unary(index, TimeToUtc);
        case 486:
            return Unary(index, TimeFromUtc);
        case 487:
            Emit(TimeMake);
            CompileParamNum(index, 20488, 1601);
            CompileParamNum(index, 20489, 1);
            CompileParamNum(index, 20490, 1);
            CompileParamNum(index, 20491, 0);
            CompileParamNum(index, 20492, 0);
            CompileParamNum(index, 20493, 0);
            CompileParamNum(index, 20494, 0);
            return CompileResult::kCompiled;
        case 495:
            return Unary(index, TimeYear);
        case 496:
            return Unary(index, TimeMonth);
        case 497:
            return Unary(index, TimeDay);
        case 498:
            return Unary(index, TimeWeekday);
        case 499:
            return Unary(index, TimeHour);
        case 500:
            return Unary(index, TimeMinute);
        case 501:
            return Unary(index, TimeSecond);
        case 502:
            return Unary(index, TimeMillisecond);

        case 245:
            Emit(ReturnCode);
            return CompileResult::kCompiled;
        default:
            return CompileResult::kNotMine;
    }
}

namespace {

// Every operand-kind instance of a two-operand handler, and its double form, shows under
// one name.
template <typename Op>
void NameBinaries(HandlerName* out, int32_t* count, const char* name) {
    for (int32_t a = 0; a < kOperandKinds; ++a) {
        for (int32_t b = 0; b < kOperandKinds; ++b) {
            OperandKind ka = OperandKind(a), kb = OperandKind(b);
            out[(*count)++] = Named(PickByKinds<Binary<Op>::template H, NumHandler>(ka, kb), name);
            HandlerPtr real;
            real.real = PickByKinds<BinaryDouble<Op>::template H, DoubleHandler>(ka, kb);
            out[(*count)++] = HandlerName{real, name};
        }
    }
}

template <typename Op, template <typename> class Assign = AssignBinary>
void NameFused(HandlerName* out, int32_t* count, const char* name) {
    for (int32_t a = 0; a < kOperandKinds; ++a) {
        for (int32_t b = 0; b < kOperandKinds; ++b) {
            out[(*count)++] = Named(
                PickByKinds<Assign<Op>::template H, CmdHandler>(OperandKind(a), OperandKind(b)),
                name);
        }
    }
}

template <typename A>
void NameModuloByConstant(HandlerName* out, int32_t* count) {
    out[(*count)++] = Named(ModuloByConstant<A>, "mod2");
    HandlerPtr real;
    real.real = ModuloByConstantDouble<A>;
    out[(*count)++] = HandlerName{real, "mod2"};
}

// Two-operand handlers with their double forms, the remainders by constants, and the fused
// assignments.
constexpr int32_t kBinaryNames =
    5 * kOperandKinds * kOperandKinds * 2 + 4 * 2 + 2 * 5 * kOperandKinds * kOperandKinds;

}  // namespace

HandlerNameTable NumberHandlerNames() {
    static HandlerName binaries[kBinaryNames];
    static int32_t binary_count = 0;
    if (binary_count == 0) {
        NameBinaries<AddOp>(binaries, &binary_count, "+2");
        NameBinaries<SubtractOp>(binaries, &binary_count, "-2");
        NameBinaries<MultiplyOp>(binaries, &binary_count, "*2");
        NameBinaries<DivideOp>(binaries, &binary_count, "/2");
        NameBinaries<ModuloOp>(binaries, &binary_count, "mod2");
        NameModuloByConstant<AnyOperand>(binaries, &binary_count);
        NameModuloByConstant<GlobalOperand>(binaries, &binary_count);
        NameModuloByConstant<DoubleOperand>(binaries, &binary_count);
        NameModuloByConstant<ArithOperand>(binaries, &binary_count);
        NameFused<AddOp>(binaries, &binary_count, "real:=+2");
        NameFused<SubtractOp>(binaries, &binary_count, "real:=-2");
        NameFused<MultiplyOp>(binaries, &binary_count, "real:=*2");
        NameFused<DivideOp>(binaries, &binary_count, "real:=/2");
        NameFused<ModuloOp>(binaries, &binary_count, "real:=mod2");
        NameFused<AddOp, AssignBinaryLocal>(binaries, &binary_count, "local:=+2");
        NameFused<SubtractOp, AssignBinaryLocal>(binaries, &binary_count, "local:=-2");
        NameFused<MultiplyOp, AssignBinaryLocal>(binaries, &binary_count, "local:=*2");
        NameFused<DivideOp, AssignBinaryLocal>(binaries, &binary_count, "local:=/2");
        NameFused<ModuloOp, AssignBinaryLocal>(binaries, &binary_count, "local:=mod2");
    }
    static const HandlerName kNames[] = {
        Named(Add, "+"),
        Named(Subtract, "-"),
        Named(Negate, "negate"),
        Named(Multiply, "*"),
        Named(Divide, "/"),
        Named(Reciprocal, "reciprocal"),
        Named(Modulo, "mod"),
        Named(Power, "pow"),
        Named(Square, "sqr"),
        Named(Sine, "sin"),
        Named(Cosine, "cos"),
        Named(Tangent, "tan"),
        Named(Cotangent, "cot"),
        Named(Arcsine, "arcsin"),
        Named(Arccosine, "arccos"),
        Named(Arctangent, "arctan"),
        Named(Arccotangent, "arccot"),
        Named(Truncate, "trunc"),
        Named(Fraction, "frac"),
        Named(Absolute, "abs"),
        Named(SquareRoot, "sqrt"),
        Named(Factorial, "fact"),
        Named(RandomDraw, "random"),
        Named(RandomTimes, "random_times"),
        Named(DegreesToRadians, "deg_to_rad"),
        Named(RadiansToDegrees, "rad_to_deg"),
        Named(Log10, "log"),
        Named(NaturalLog, "ln"),
        Named(Exponential, "exp"),
        Named(TextLength, "text_length"),
        Named(TextToNum, "text_to_num"),
        Named(TextFind, "text_find"),
        Named(CharCode, "char_code"),
        Named(TextLines, "text_lines"),
        Named(TimeNow, "time_now"),
        Named(TimeToUtc, "time_to_utc"),
        Named(TimeFromUtc, "time_from_utc"),
        Named(TimeMake, "time_make"),
        Named(TimeYear, "time_year"),
        Named(TimeMonth, "time_month"),
        Named(TimeDay, "time_day"),
        Named(TimeWeekday, "time_weekday"),
        Named(TimeHour, "time_hour"),
        Named(TimeMinute, "time_minute"),
        Named(TimeSecond, "time_second"),
        Named(TimeMillisecond, "time_ms"),
        Named(ReturnCode, "return_code"),
    };
    constexpr int32_t kNamed = int32_t(sizeof kNames / sizeof kNames[0]);
    static HandlerName all[kNamed + kBinaryNames];
    static int32_t count = 0;
    if (count == 0) {
        for (const HandlerName& n : kNames) all[count++] = n;
        for (int32_t k = 0; k < binary_count; ++k) all[count++] = binaries[k];
    }
    return {all, count};
}
