// BOOL handlers: number comparison chains, the logic operators with their short-circuit
// skipping, and the text comparisons. Every handler returns exactly 0 or 1. Operands that a
// handler skips are not evaluated at all: it jumps over them by the distance the first
// remaining operand carries.
#include "engine/compile_owners.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/operands.h"
#include "engine/tree.h"
#include "values/text/text.h"

namespace {

// The reference moves on to each operand that passed, except for `=`, whose reference stays
// the first operand.
template <typename Test, bool kKeepFirst>
uint8_t Chain(const ExecItem* self) {
    int32_t n = self->a;
    double r = double(RunNextNum());
    while (n-- > 0) {
        long double v = RunNextNum();
        if (!Test::Passes(r, v)) {
            if (n > 0) SkipAtCur();
            return 0;
        }
        if (!kKeepFirst) r = double(v);
    }
    return 1;
}

// Two operands, the common case: nothing to skip; global reads and constants are read in
// place.
template <typename Test>
struct Chain2 {
    template <typename A, typename B>
    struct H {
        static uint8_t Run(const ExecItem* self) {
            ExecItem* first = After(self);
            ExecItem* end = EndOfOperands(first);
            OperandPair<A, B> operands = TakePair<A, B>(first, end);
            cur = end;
            // The operand is compared unrounded; two doubles compare alike in either unit.
            return Test::Passes(double(operands.x), operands.y) ? 1 : 0;
        }
        static constexpr BoolHandler kHandler = Run;
    };
};

// Three or more operands, all global reads or constants: read in place, no dispatch.
template <typename Test, bool kKeepFirst>
uint8_t ChainInPlace(const ExecItem* self) {
    bool holds = InPlaceChainHolds<Test, kKeepFirst>(self);
    cur = AfterInPlaceChain(self);
    return holds ? 1 : 0;
}

// One operand: compared with 0 as the second operand (x = 0, x < 0 ...).
template <typename Test>
uint8_t Chain1(const ExecItem*) {
    long double x = RunNextNum();
    return Test::Passes(double(x), 0.0L) ? 1 : 0;
}

uint8_t And(const ExecItem* self) {  // false at the first false operand, the rest skipped
    for (int32_t n = self->a; n >= 0; --n) {
        if (RunNextBool() == 0) {
            if (n > 0) SkipAtCur();
            return 0;
        }
    }
    return 1;
}
uint8_t Or(const ExecItem* self) {  // true at the first true operand, the rest skipped
    for (int32_t n = self->a; n >= 0; --n) {
        if (RunNextBool() != 0) {
            if (n > 0) SkipAtCur();
            return 1;
        }
    }
    return 0;
}
uint8_t Xor(const ExecItem* self) {  // exclusive or of every operand's byte
    uint8_t acc = 0;
    for (int32_t n = self->a; n >= 0; --n) acc ^= RunNextBool();
    return acc != 0 ? 1 : 0;
}
uint8_t Not(const ExecItem*) {
    return RunNextBool() ^ 1;
}  // lowest bit inverted

uint8_t TextEqual(const ExecItem* self) {  // each text byte-equal to the previous one
    Text reference;
    RunNextText(&reference);
    int32_t n = self->a;
    if (n == 0) return reference.Length() == 0 ? 1 : 0;
    while (n-- > 0) {
        Text t;
        RunNextText(&t);
        if (!t.Equals(reference)) {
            if (n > 0) SkipAtCur();
            return 0;
        }
        reference = t;
    }
    return 1;
}

uint8_t TextGreater(const ExecItem* self) {  // each text sorts strictly before the previous
    Text reference;
    RunNextText(&reference);
    int32_t n = self->a;
    if (n == 0) return reference.Length() != 0 ? 1 : 0;
    while (n-- > 0) {
        Text t;
        RunNextText(&t);
        if (!reference.CollatesAfter(t)) {
            if (n > 0) SkipAtCur();
            return 0;
        }
        reference = t;
    }
    return 1;
}

HandlerPtr Bool(BoolHandler h) {
    HandlerPtr p;
    p.truth = h;
    return p;
}

template <typename Test, bool kKeepFirst = false>
CompileResult CompileChain(int32_t index) {
    int32_t s = ExecCode.count;
    if (!CompileSequence(CompileNumOperand, index, Bool(Chain<Test, kKeepFirst>),
                         Bool(Chain1<Test>))) {
        return CompileResult::kFailed;
    }
    int32_t n = ItemAt(s).a;
    if (n == 1 && OperandsEndAtCodeEnd(s)) {
        OperandKind a, b;
        KindsOfPair(s, &a, &b);
        ItemAt(s).handler.truth = PickByKinds<Chain2<Test>::template H, BoolHandler>(a, b);
    } else if (n > 1 && ExecCode.count == s + n + 2) {
        // Every operand is one item; all of them read in place?
        bool in_place = true;
        for (int32_t k = s + 1; k < ExecCode.count && in_place; ++k) {
            OperandKind kind = KindOfOperand(ItemAt(k));
            in_place = kind == kOperandGlobal || kind == kOperandConst;
        }
        if (in_place) ItemAt(s).handler.truth = ChainInPlace<Test, kKeepFirst>;
    }
    return CompileResult::kCompiled;
}

CompileResult CompileNary(int32_t index, CompileFunction operands, BoolHandler many,
                          BoolHandler one) {
    return CompileSequence(operands, index, Bool(many), Bool(one)) ? CompileResult::kCompiled
                                                                   : CompileResult::kFailed;
}

// The chains whose operands are all read in place, with their tests and shapes.
struct InPlaceChain {
    BoolHandler handler;
    ComparisonTest test;
    InPlaceShape shape;
};

template <typename Test, bool kKeepFirst>
void AddInPlaceChains(InPlaceChain* out, int32_t* count, ComparisonTest test) {
    using G = GlobalOperand;
    using C = ConstOperand;
    using L = LocalOperand;
    using Pair = Chain2<Test>;
    out[(*count)++] = {Pair::template H<G, G>::kHandler, test, kShapeGlobalGlobal};
    out[(*count)++] = {Pair::template H<G, C>::kHandler, test, kShapeGlobalConst};
    out[(*count)++] = {Pair::template H<C, G>::kHandler, test, kShapeConstGlobal};
    out[(*count)++] = {Pair::template H<C, C>::kHandler, test, kShapeConstConst};
    out[(*count)++] = {ChainInPlace<Test, kKeepFirst>, test, kShapeChain};
    out[(*count)++] = {Pair::template H<L, C>::kHandler, test, kShapeLocalConst};
    out[(*count)++] = {Pair::template H<C, L>::kHandler, test, kShapeConstLocal};
    out[(*count)++] = {Pair::template H<L, L>::kHandler, test, kShapeLocalLocal};
    out[(*count)++] = {Pair::template H<L, G>::kHandler, test, kShapeLocalGlobal};
    out[(*count)++] = {Pair::template H<G, L>::kHandler, test, kShapeGlobalLocal};
}

}  // namespace

bool InPlaceChainOf(const ExecItem& condition, ComparisonTest* test, InPlaceShape* shape) {
    static InPlaceChain chains[6 * kInPlaceShapes];
    static int32_t count = 0;
    if (count == 0) {
        AddInPlaceChains<TestEqual, true>(chains, &count, kTestEqual);
        AddInPlaceChains<TestNotEqual, false>(chains, &count, kTestNotEqual);
        AddInPlaceChains<TestGreaterEqual, false>(chains, &count, kTestGreaterEqual);
        AddInPlaceChains<TestLessEqual, false>(chains, &count, kTestLessEqual);
        AddInPlaceChains<TestGreater, false>(chains, &count, kTestGreater);
        AddInPlaceChains<TestLess, false>(chains, &count, kTestLess);
    }
    for (int32_t k = 0; k < count; ++k) {
        if (chains[k].handler == condition.handler.truth) {
            *test = chains[k].test;
            *shape = chains[k].shape;
            return true;
        }
    }
    return false;
}

CompileResult CompileLogicOp(int32_t index) {
    switch (ProgramItem(index).function_id) {
        case 29:
            return CompileChain<TestEqual, true>(index);  // =
        case 30:
            return CompileChain<TestNotEqual>(index);  // <>
        case 31:
            return CompileChain<TestGreaterEqual>(index);  // >=
        case 32:
            return CompileChain<TestLessEqual>(index);  // <=
        case 33:
            return CompileChain<TestGreater>(index);  // >
        case 34:
            return CompileChain<TestLess>(index);  // <
        case 35:
            return CompileNary(index, CompileBool, And, PassThroughBool);
        case 36:
            return CompileNary(index, CompileBool, Or, PassThroughBool);
        case 37:
            return CompileNary(index, CompileBool, Xor, PassThroughBool);
        case 38:
            return EmitWithOperandBool(index, Not) ? CompileResult::kCompiled
                                                   : CompileResult::kFailed;
        case 65:
            Emit(BoolTrue);
            return CompileResult::kCompiled;
        case 66:
            Emit(BoolFalse);
            return CompileResult::kCompiled;
        case 239:
            return CompileNary(index, CompileText, TextEqual, TextEqual);
        case 288:
            return CompileNary(index, CompileText, TextGreater, TextGreater);
        default:
            return CompileResult::kNotMine;
    }
}

namespace {

template <typename Test>
void NameChains(HandlerName* out, int32_t* count, const char* name) {
    for (int32_t a = 0; a < kOperandKinds; ++a) {
        for (int32_t b = 0; b < kOperandKinds; ++b) {
            out[(*count)++] = Named(
                PickByKinds<Chain2<Test>::template H, BoolHandler>(OperandKind(a), OperandKind(b)),
                name);
        }
    }
}

}  // namespace

HandlerNameTable LogicHandlerNames() {
    static const HandlerName kNames[] = {
        Named(Chain<TestEqual, true>, "="),
        Named(ChainInPlace<TestEqual, true>, "="),
        Named(ChainInPlace<TestNotEqual, false>, "<>"),
        Named(ChainInPlace<TestGreaterEqual, false>, ">="),
        Named(ChainInPlace<TestLessEqual, false>, "<="),
        Named(ChainInPlace<TestGreater, false>, ">"),
        Named(ChainInPlace<TestLess, false>, "<"),
        Named(Chain1<TestEqual>, "=1"),
        Named(Chain<TestNotEqual, false>, "<>"),
        Named(Chain1<TestNotEqual>, "<>1"),
        Named(Chain<TestGreaterEqual, false>, ">="),
        Named(Chain1<TestGreaterEqual>, ">=1"),
        Named(Chain<TestLessEqual, false>, "<="),
        Named(Chain1<TestLessEqual>, "<=1"),
        Named(Chain<TestGreater, false>, ">"),
        Named(Chain1<TestGreater>, ">1"),
        Named(Chain<TestLess, false>, "<"),
        Named(Chain1<TestLess>, "<1"),
        Named(And, "and"),
        Named(Or, "or"),
        Named(Xor, "xor"),
        Named(Not, "not"),
        Named(TextEqual, "text_equal"),
        Named(TextGreater, "text_greater"),
    };
    constexpr int32_t kNamed = int32_t(sizeof kNames / sizeof kNames[0]);
    static HandlerName all[kNamed + 6 * kOperandKinds * kOperandKinds];
    static int32_t count = 0;
    if (count == 0) {
        for (const HandlerName& n : kNames) all[count++] = n;
        NameChains<TestEqual>(all, &count, "=2");
        NameChains<TestNotEqual>(all, &count, "<>2");
        NameChains<TestGreaterEqual>(all, &count, ">=2");
        NameChains<TestLessEqual>(all, &count, "<=2");
        NameChains<TestGreater>(all, &count, ">2");
        NameChains<TestLess>(all, &count, "<2");
    }
    return {all, count};
}
