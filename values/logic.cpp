// BOOL handlers: number comparison chains, the logic operators with their short-circuit
// skipping, and the comparisons of texts and icons. Every handler returns exactly 0 or 1. Operands
// that a handler skips are not evaluated at all: it jumps over them by the distance the first
// remaining operand carries.
#include "values/logic.h"

#include <cstdio>

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/operands.h"
#include "engine/tables.h"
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
            ExecItem* end = EndOfPair<A, B>(first);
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
// The exclusive or of every operand's byte, as it is: 0 and 1 give 0 or 1, and a stored
// byte such as 2 keeps its other bits (2 xor 1 is 3), as `not` keeps them.
uint8_t Xor(const ExecItem* self) {
    uint8_t acc = 0;
    for (int32_t n = self->a; n >= 0; --n) acc ^= RunNextBool();
    return acc;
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

// Icons compare by identity: each further icon is the same icon value as the one before it;
// a single icon is compared with entry 0 of the icon table.
uint8_t IconEqual(const ExecItem* self) {
    StoredValue<Icon> reference;
    RunNextStore(reference.Place());
    int32_t n = self->a;
    if (n == 0) return reference.value == IconTable.Get(0) ? 1 : 0;
    while (n-- > 0) {
        StoredValue<Icon> icon;
        RunNextStore(icon.Place());
        if (icon.value != reference.value) {
            if (n > 0) SkipAtCur();
            return 0;
        }
        StoreReference<Icon>(reference.Place(), icon.value);
    }
    return 1;
}

// ---- the rule of the chains ----

// Two operands: the instance for their kinds. More, all globals and constants: the chain read
// in place.
template <typename Test, bool kKeepFirst>
void ChainRule(CompileState& state, int32_t head) {
    ExecItem& item = ItemAt(head);
    int32_t n = item.a;
    if (n == 1) {
        OperandKind a, b;
        if (TakePairKinds(state, head, &a, &b)) {
            item.handler.truth = PickByKinds<Chain2<Test>::template H, BoolHandler>(a, b);
        }
    } else if (n > 1 && ItemEnd(state, head) == head + n + 2) {
        // Every operand is one item; all of them read in place?
        for (int32_t k = head + 1; k < head + n + 2; ++k) {
            OperandKind kind = OperandKindAt(k);
            if (kind != kOperandGlobal && kind != kOperandConst) return;
        }
        item.handler.truth = ChainInPlace<Test, kKeepFirst>;
    }
}

// The facts of a chain's instances: the general chain carries the rule; the instances of two
// operands read in place and the chain read in place say which comparison they make.
template <typename Test, bool kKeepFirst>
void AddChainFacts(HandlerFacts* out, int32_t* count, ComparisonTest test, const char* symbol) {
    out[(*count)++] = {.handler = Handler(Chain<Test, kKeepFirst>),
                       .rule = ChainRule<Test, kKeepFirst>};
    char pair_name[8];
    char chain_name[8];
    std::snprintf(pair_name, sizeof pair_name, "%s2", symbol);
    std::snprintf(chain_name, sizeof chain_name, "%sn", symbol);
    for (int32_t i = 0; i < kOperandKinds; ++i) {
        for (int32_t j = 0; j < kOperandKinds; ++j) {
            OperandKind a = OperandKind(i), b = OperandKind(j);
            out[(*count)++] = {
                .handler = Handler(PickByKinds<Chain2<Test>::template H, BoolHandler>(a, b)),
                .name = KindsName(pair_name, a, b),
                .test = int8_t(InPlaceShapeOf(a, b) >= 0 ? test : -1),
                .shape = int8_t(InPlaceShapeOf(a, b)),
            };
        }
    }
    out[(*count)++] = {.handler = Handler(ChainInPlace<Test, kKeepFirst>),
                       .name = KindsName(chain_name, kOperandAny, kOperandAny),
                       .test = int8_t(test),
                       .shape = int8_t(kShapeChain)};
}

constexpr int32_t kChainFacts = 6 * (2 + kOperandKinds * kOperandKinds);
HandlerFacts LogicFacts[kChainFacts];

const HandlerFacts* BuildLogicFacts() {
    int32_t n = 0;
    AddChainFacts<TestEqual, true>(LogicFacts, &n, kTestEqual, "=");
    AddChainFacts<TestNotEqual, false>(LogicFacts, &n, kTestNotEqual, "<>");
    AddChainFacts<TestGreaterEqual, false>(LogicFacts, &n, kTestGreaterEqual, ">=");
    AddChainFacts<TestLessEqual, false>(LogicFacts, &n, kTestLessEqual, "<=");
    AddChainFacts<TestGreater, false>(LogicFacts, &n, kTestGreater, ">");
    AddChainFacts<TestLess, false>(LogicFacts, &n, kTestLess, "<");
    return LogicFacts;
}

// Logic, one line each: element, context, handler and the one-operand handler. `true` and
// `false` are constants of their rows.
constexpr ElementBinding kLogicBindings[] = {
    BindNary(29, Context::Bool, Chain<TestEqual, true>, Chain1<TestEqual>),         // =: all equal
    BindNary(30, Context::Bool, Chain<TestNotEqual, false>, Chain1<TestNotEqual>),  // <>
    BindNary(31, Context::Bool, Chain<TestGreaterEqual, false>,
             Chain1<TestGreaterEqual>),  // >=: non-increasing
    BindNary(32, Context::Bool, Chain<TestLessEqual, false>, Chain1<TestLessEqual>),  // <=
    BindNary(33, Context::Bool, Chain<TestGreater, false>, Chain1<TestGreater>),      // >: falling
    BindNary(34, Context::Bool, Chain<TestLess, false>, Chain1<TestLess>),            // <: rising
    BindNary(35, Context::Bool, And, PassThroughBool),       // and: all true
    BindNary(36, Context::Bool, Or, PassThroughBool),        // or: any true
    BindNary(37, Context::Bool, Xor, PassThroughBool),       // xor: exclusive or of all
    Bind(38, Context::Bool, Not),                            // not: inverted operand
    BindNary(239, Context::Bool, TextEqual, TextEqual),      // text_equal: byte-equal texts
    BindNary(288, Context::Bool, TextGreater, TextGreater),  // text_greater: falling order
    BindNary(240, Context::Bool, IconEqual, IconEqual),      // icon_equal: the same icons
};

// The one-operand comparisons show with a 1.
const HandlerName kLogicNames[] = {
    Named(Chain1<TestEqual>, "=1"),         Named(Chain1<TestNotEqual>, "<>1"),
    Named(Chain1<TestGreaterEqual>, ">=1"), Named(Chain1<TestLessEqual>, "<=1"),
    Named(Chain1<TestGreater>, ">1"),       Named(Chain1<TestLess>, "<1"),
};

}  // namespace

void RegisterLogicBindings() {
    static const HandlerFacts* facts = BuildLogicFacts();
    RegisterBindings(kLogicBindings, "logic");
    RegisterHandlerFacts(std::span<const HandlerFacts>(facts, kChainFacts));
    RegisterHandlerNames(kLogicNames);
}
