// Control commands. They steer by the `skip` distances of their blocks (jumping forward) and
// by re-running fixed positions (looping); break, return and quit travel outwards through
// the unwind flags.
#include "engine/control.h"

#include <utility>

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "engine/operands.h"
#include "engine/tree.h"
#include "startup/base/memory.h"
#include "values/text/text.h"

int32_t UnwindFlags = 0;
int32_t LoopPollCounter = kLoopPollPasses;
int32_t RedrawCountdown = kRedrawTicks;
uint8_t Paused = 0;

namespace {

bool NoTimerDue() {
    return false;
}
void NoPump(bool) {}
void NoWait(int32_t) {}
void NoPresent() {}

}  // namespace

RunLoopHooks RunLoop = {NoTimerDue, NoPump, NoWait, NoPresent};

void BeginLoop(YieldState* state) {
    state->remembered_countdown = RedrawCountdown;
    state->tick_seen = false;
}

void YieldSlow(YieldState* state) {
    if (LoopPollCounter <= 0) {
        LoopPollCounter = kLoopPollPasses;
        if (RunLoop.timer_due()) {
            RunLoop.pump_messages(false);
            while (Paused != 0 && UnwindFlags == 0) RunLoop.wait_ticks(1);
        }
    }
    if (RedrawCountdown != state->remembered_countdown) {
        // The first change within a loop only arms the mark: a loop spanning two or more
        // ticks refreshes the screen at every tick from the second on.
        if (state->tick_seen) {
            RedrawCountdown = 0;
            RunLoop.present_frame();
        }
        state->remembered_countdown = RedrawCountdown;
        state->tick_seen = true;
    }
}

namespace {

// How one pass of a loop ended: the block ran and the loop goes on; the block set an unwind
// flag, and `cur` is at the end of the loop (a break is cleared here: it ends this loop
// only; return and quit travel on); or the yield point's pump set a flag after the pass.
enum class Pass { kNext, kUnwound, kPumpSetFlag };

// One pass of a loop: the block at `block`, then the checks that end every pass.
template <bool kFlagsClear>
__attribute__((always_inline)) inline Pass RunPass(ExecItem* block, YieldState* state) {
    RunBlockAt<kFlagsClear>(block);
    if (UnwindFlags != 0) {
        UnwindFlags &= ~kUnwindBreak;
        return Pass::kUnwound;
    }
    if (YieldPoint(state) && UnwindFlags != 0) return Pass::kPumpSetFlag;
    return Pass::kNext;
}

void If(const ExecItem*) {  // condition, then-block, else-block
    if (RunNextBool() != 0) {
        RunBlockAt(cur);
        SkipAtCur();
    } else {
        SkipAtCur();
        RunBlockAt(cur);
    }
}

// The same with a condition that is a comparison chain read in place: tested here, without
// a dispatch.
template <typename Test, bool kKeepFirst, int32_t kShape>
void IfInPlace(const ExecItem* self) {
    const ExecItem* condition = After(self);
    ExecItem* first = AfterInPlaceChain(condition);
    // The sequence that runs the if checked the flags, and the condition sets none.
    if (InPlaceConditionHolds<Test, kKeepFirst, kShape>(condition)) {
        RunBlockAt<true>(first);
        SkipAtCur();
    } else {
        RunBlockAt<true>(first + first->skip);
    }
}

void While(const ExecItem* self) {  // condition, block: the block while the condition holds
    ExecItem* condition = After(self);
    YieldState state;
    BeginLoop(&state);
    while (RunBoolAt(condition) != 0) {
        // An unwound block has already moved cur to its end, the end of the loop. A flag the
        // pump set is seen after the condition ran once more: the block is then skipped.
        if (RunPass<false>(cur, &state) == Pass::kUnwound) return;
    }
    SkipAtCur();
}

// Reading the condition in place sets no flag, so every pass starts with the flags clear:
// they were clear when the loop began (its sequence checked them) and after each pass, and
// where the yield point's pump set one the pass would only skip its block and end the loop.
template <typename Test, bool kKeepFirst, int32_t kShape>
void WhileInPlace(const ExecItem* self) {
    const ExecItem* condition = After(self);
    ExecItem* block = AfterInPlaceChain(condition);
    ExecItem* end = block + block->skip;
    YieldState state;
    BeginLoop(&state);
    while (InPlaceConditionHolds<Test, kKeepFirst, kShape>(condition)) {
        Pass pass = RunPass<true>(block, &state);
        if (pass == Pass::kUnwound) return;
        if (pass == Pass::kPumpSetFlag) break;
    }
    cur = end;
}

// ---- counting loops: the test, the count and the branch in one handler ----
//
// A while of that kind whose block ends by counting, `i := i + c` with a constant c (i a
// global, or a local of the running frame), makes that assignment itself after the block's
// other commands, without dispatching it. The assignment's items stay in place: the while's
// `b` holds the distance to them.

// The count as its fused assignment computes it: a global by the exact double arithmetic, a
// local by the extended unit with the store rounding, which give the same.
template <bool kLocal>
__attribute__((always_inline)) inline void RunCount(const ExecItem* step) {
    double c = ConstantOf(step + 3);
    if constexpr (kLocal) {
        int32_t length = NumberTable.length;
        double x = NumberTable.Get(length - step[2].a);
        NumberTable.Set(length - step->a, double((long double)x + c));
    } else {
        NumberTable.slots[step->a] = ExtendedSum(NumberTable.slots[step[2].a], c);
    }
}

template <typename Test, bool kKeepFirst, int32_t kShape, bool kLocal>
void WhileCountInPlace(const ExecItem* self) {
    const ExecItem* condition = After(self);
    ExecItem* block = AfterInPlaceChain(condition);
    ExecItem* end = block + block->skip;
    const ExecItem* step = self + self->b;
    // The block's commands before the count.
    ExecItem* first = After(block);
    const int32_t before = block->handler.cmd == RunMany ? block->a : 0;
    YieldState state;
    BeginLoop(&state);
    while (InPlaceConditionHolds<Test, kKeepFirst, kShape>(condition)) {
        // One command before the count (the common loop body) runs without the sequence's
        // loop around it.
        if (before == 1) [[likely]] {
            RunCmdAt(first);
        } else {
            RunCommands<true>(first, before);
        }
        if (UnwindFlags != 0) {
            // As the pass that skipped the count would end: a break ends this loop only.
            UnwindFlags &= ~kUnwindBreak;
            cur = end;
            return;
        }
        RunCount<kLocal>(step);
        if (YieldPoint(&state) && UnwindFlags != 0) break;
    }
    cur = end;
}

// The instances by test (in the order of ComparisonTest) and shape.
struct InPlaceBranches {
    CmdHandler if_handler[kInPlaceShapes];
    CmdHandler while_handler[kInPlaceShapes];
    CmdHandler while_count_handler[2][kInPlaceShapes];  // a global count, a local one
};
template <typename Test, bool kKeepFirst, int32_t... kShapes>
constexpr InPlaceBranches BranchesOfShapes(std::integer_sequence<int32_t, kShapes...>) {
    return {{IfInPlace<Test, kKeepFirst, kShapes>...},
            {WhileInPlace<Test, kKeepFirst, kShapes>...},
            {{WhileCountInPlace<Test, kKeepFirst, kShapes, false>...},
             {WhileCountInPlace<Test, kKeepFirst, kShapes, true>...}}};
}
template <typename Test, bool kKeepFirst = false>
constexpr InPlaceBranches BranchesOf() {
    return BranchesOfShapes<Test, kKeepFirst>(
        std::make_integer_sequence<int32_t, kInPlaceShapes>());
}
constexpr InPlaceBranches kInPlaceBranches[] = {
    BranchesOf<TestEqual, true>(), BranchesOf<TestNotEqual>(), BranchesOf<TestGreaterEqual>(),
    BranchesOf<TestLessEqual>(),   BranchesOf<TestGreater>(),  BranchesOf<TestLess>(),
};

// The rule of `if` and `while`: a condition that is a comparison chain of operands read in
// place is tested by the command itself.
void InPlaceBranchRule(CompileState& state, int32_t position) {
    ExecItem& item = ItemAt(position);
    const HandlerFacts* condition = FactsOf(ItemAt(position + 1).handler);
    if (condition == nullptr || condition->test < 0 || condition->shape < 0) return;
    const InPlaceBranches& branches = kInPlaceBranches[condition->test];
    if (item.handler.cmd != While) {
        item.handler.cmd = branches.if_handler[condition->shape];
        return;
    }
    item.handler.cmd = branches.while_handler[condition->shape];
    // The block's last command, when it counts: the fused assignment of a global + a constant
    // to a global, or of a local + a constant to a local, four items in all.
    int32_t block = position + 1 + ItemAt(position + 1).a + 2;
    const ExecItem& head = ItemAt(block);
    int32_t commands = 0;
    if (head.handler.cmd == RunMany) {
        commands = head.a + 1;
    } else if (head.handler.cmd == RunOne) {
        commands = 1;
    } else {
        return;
    }
    int32_t step = block + 1;
    for (int32_t k = 1; k < commands; ++k) step = ItemEnd(state, step);
    const HandlerFacts* op = FactsOf(ItemAt(step + 1).handler);
    if (op == nullptr || ItemEnd(state, step) != step + 4) return;
    CmdHandler assign = ItemAt(step).handler.cmd;
    int32_t local;
    if (op->arith == ArithCode(kArithAdd, kOperandGlobal, kOperandConst) &&
        assign == op->assign_global) {
        local = 0;
    } else if (op->arith == ArithCode(kArithAdd, kOperandLocal, kOperandConst) &&
               assign == op->assign_local) {
        local = 1;
    } else {
        return;
    }
    item.b = step - position;
    item.handler.cmd = branches.while_count_handler[local][condition->shape];
}

void Repeat(const ExecItem*) {  // count, block: the block |count| times
    int32_t count = FetchInt();
    // The out-of-range value has no magnitude: no passes.
    int64_t n = count == kIntOutOfRange ? 0 : (count < 0 ? -int64_t(count) : count);
    ExecItem* block = cur;
    ExecItem* end = block + block->skip;
    // A count that ran a wait may have seen the quit: the block would only be skipped.
    if (UnwindFlags != 0) {
        if (n > 0) UnwindFlags &= ~kUnwindBreak;
        cur = end;
        return;
    }
    YieldState state;
    BeginLoop(&state);
    for (; n > 0; --n) {
        Pass pass = RunPass<true>(block, &state);
        if (pass == Pass::kUnwound) return;
        // A flag the pump set would only skip the blocks of the remaining passes.
        if (pass == Pass::kPumpSetFlag) break;
    }
    cur = end;
}

void Break(const ExecItem*) {
    UnwindFlags |= kUnwindBreak;
}  // leaves the innermost loop
void Return(const ExecItem*) {
    UnwindFlags |= kUnwindReturn;
}  // leaves the function

void Wait(const ExecItem*) {  // seconds: ticks of waiting; 0 only pumps and presents
    int32_t ticks = FetchTicks();
    if (ticks > 0) {
        RunLoop.wait_ticks(ticks);
    } else {
        RunLoop.pump_messages(false);
        RunLoop.present_frame();
    }
}
void WaitOneTick(const ExecItem*) {
    RunLoop.wait_ticks(1);
}  // wait without an operand

// ---- case: one handler per selector type, all alike ----

// Layout: H {a = number of values}, selector, values (each first item: distance to its
// branch block), default block, branch blocks (each first item: distance to the end).
template <typename Value, typename Equal>
void RunCase(const ExecItem* self, Value& selector, Value& value, Equal equal) {
    int32_t n = self->a;
    while (n-- > 0) {
        ExecItem* start = cur;
        if (equal(selector, value, start)) {
            cur = start + start->skip;
            break;
        }
    }
    ExecItem* block = cur;
    RunNext();
    cur = block + block->skip;
}

void CaseNumber(const ExecItem* self) {  // numbers compare as doubles
    double selector = double(RunNextNum());
    double value = 0;
    RunCase(self, selector, value,
            [](double s, double&, ExecItem*) { return s == double(RunNextNum()); });
}

void CaseLogic(const ExecItem* self) {  // truth bytes compare as bytes
    uint8_t selector = RunNextBool();
    uint8_t value = 0;
    RunCase(self, selector, value,
            [](uint8_t s, uint8_t&, ExecItem*) { return s == RunNextBool(); });
}

void CaseText(const ExecItem* self) {  // texts compare by length and bytes
    Text selector;
    RunNextText(&selector);
    Text value;
    RunCase(self, selector, value, [](Text& s, Text& v, ExecItem*) {
        v.Clear();
        RunNextText(&v);
        return s.Equals(v);
    });
}

// Media values compare by identity: the same stored object, not equal contents.
template <typename T>
void CaseMedia(const ExecItem* self) {
    StoredValue<T> selector;
    RunNextStore(selector.Place());
    StoredValue<T> value;
    RunCase(self, selector, value, [](StoredValue<T>& s, StoredValue<T>& v, ExecItem*) {
        RunNextStore(v.Place());
        return s.value == v.value;
    });
}

struct CaseType {
    CompileFunction compile;
    CmdHandler handler;
};

// Selector contexts in the order they are tried: a selector that compiles in more than one
// (a call of a function with results of several types) takes the first.
const CaseType kCaseTypes[] = {
    {CompileNum, CaseNumber},
    {CompileBool, CaseLogic},
    {CompileIcon, CaseMedia<Icon>},
    {CompileMap, CaseMedia<Map>},
    {CompileSprite, CaseMedia<SpriteDef>},
    {CompileMusic, CaseMedia<MusicData>},
    {CompilePicture, CaseMedia<Picture>},
    {CompileSound, CaseMedia<SoundData>},
    {CompileText, CaseText},
};

}  // namespace

namespace {

// Positions recorded while a case compiles (values' and blocks' first items).
struct PositionList {
    int32_t* positions = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    void Add(int32_t position) {
        if (count == capacity) {
            capacity += 32;
            positions =
                static_cast<int32_t*>(Reallocate(positions, int32_t(sizeof(int32_t)) * capacity));
        }
        positions[count++] = position;
    }
    ~PositionList() { Free(positions); }
};

}  // namespace

bool CompileCase(int32_t index, const ElementShape& shape) {
    ProgItem item = ProgramItem(index);
    if ((item.flags & kItemHasChildren) == 0) return false;
    int32_t end = index + ProgramLink(index).subtree_size;
    int32_t h = Emit(CaseNumber, 0);

    // 1. Type: the first case_expr whose first child compiles fixes it.
    const CaseType* type = nullptr;
    for (int32_t c = index + 1; c < end && type == nullptr; c += ProgramLink(c).subtree_size) {
        ProgItem child = ProgramItem(c);
        if (child.function_id != kElementCaseExpr || (child.flags & kItemHasChildren) == 0)
            continue;
        for (const CaseType& t : kCaseTypes) {
            if (t.compile(c + 1)) {
                type = &t;
                break;
            }
        }
    }
    if (type == nullptr) {
        CutExecCode(h);
        return false;
    }
    ItemAt(h).handler.cmd = type->handler;

    // 2. Values, in branch order; each value's first item notes its branch (-1, -2, ...).
    PositionList values;
    int32_t branch = 0;
    for (int32_t c = index + 1; c < end; c += ProgramLink(c).subtree_size) {
        ProgItem on = ProgramItem(c);
        if (on.function_id != kElementCaseOn || (on.flags & kItemHasChildren) == 0) continue;
        --branch;
        int32_t on_end = c + ProgramLink(c).subtree_size;
        for (int32_t e = c + 1; e < on_end; e += ProgramLink(e).subtree_size) {
            ProgItem equ = ProgramItem(e);
            if (equ.function_id != kElementCaseEqu || (equ.flags & kItemHasChildren) == 0) continue;
            int32_t p = ExecCode.count;
            if (type->compile(e + 1)) {
                ItemAt(h).a += 1;
                ItemAt(p).skip = branch;
                values.Add(p);
            }
        }
    }

    // 3. The default block, then the branch blocks; values learn where their branch is.
    PositionList blocks;
    blocks.Add(ExecCode.count);
    CompileBlock(index, shape.slots[0].slot + kSlotBase);
    branch = 0;
    for (int32_t c = index + 1; c < end; c += ProgramLink(c).subtree_size) {
        ProgItem on = ProgramItem(c);
        if (on.function_id != kElementCaseOn || (on.flags & kItemHasChildren) == 0) continue;
        --branch;
        int32_t block_start = ExecCode.count;
        blocks.Add(block_start);
        if (!CompileSequence(CompileCmd, c, HandlerPtr{.cmd = RunMany},
                             HandlerPtr{.cmd = RunOne})) {
            Emit(Nop);
        }
        for (int32_t k = 0; k < values.count; ++k) {
            int32_t p = values.positions[k];
            // Marks are negative; distances already set are positive, so they never match.
            if (ItemAt(p).skip == branch) ItemAt(p).skip = block_start - p;
        }
    }
    int32_t case_end = ExecCode.count;
    for (int32_t k = 0; k < blocks.count; ++k) {
        int32_t p = blocks.positions[k];
        ItemAt(p).skip = case_end - p;
    }
    return true;
}

namespace {

// The control commands, one line each: element, context, handler.
constexpr ElementBinding kControlBindings[] = {
    Bind(2, Context::Cmd, If),                          // if: condition, then-block, else-block
    Bind(6, Context::Cmd, While),                       // while: condition, block
    Bind(247, Context::Cmd, Repeat),                    // repeat: count, block
    Bind(9, Context::Cmd, Break),                       // break: the break bit
    Bind(73, Context::Cmd, Return),                     // return: the return bit
    BindWithout(122, Context::Cmd, Wait, WaitOneTick),  // wait: seconds; one tick without
};

const HandlerName kControlNames[] = {
    Named(If, "if"),
    Named(While, "while"),
    Named(Repeat, "repeat"),
    Named(Break, "break"),
    Named(Return, "return"),
    Named(Wait, "wait"),
    Named(WaitOneTick, "wait_tick"),
    Named(CaseNumber, "case_number"),
    Named(CaseLogic, "case_logic"),
    Named(CaseText, "case_text"),
    Named(CaseMedia<Icon>, "case_icon"),
    Named(CaseMedia<Map>, "case_map"),
    Named(CaseMedia<SpriteDef>, "case_sprite"),
    Named(CaseMedia<MusicData>, "case_music"),
    Named(CaseMedia<Picture>, "case_picture"),
    Named(CaseMedia<SoundData>, "case_sound"),
};

// The general if and while carry the rule; their in-place instances are named by the test
// and the shape they read ("if<2(g,c)", "while<n").
constexpr int32_t kControlFacts = 2 + 6 * 4 * kInPlaceShapes;
HandlerFacts ControlFacts[kControlFacts];

const char* ShapeSuffix(int32_t shape) {
    switch (shape) {
        case kShapeGlobalGlobal:
            return "2(g,g)";
        case kShapeGlobalConst:
            return "2(g,c)";
        case kShapeConstGlobal:
            return "2(c,g)";
        case kShapeConstConst:
            return "2(c,c)";
        case kShapeLocalConst:
            return "2(l,c)";
        case kShapeConstLocal:
            return "2(c,l)";
        case kShapeLocalLocal:
            return "2(l,l)";
        case kShapeLocalGlobal:
            return "2(l,g)";
        case kShapeGlobalLocal:
            return "2(g,l)";
        default:
            return "n";
    }
}

}  // namespace

void RegisterControlBindings() {
    if (ControlFacts[0].handler.any == nullptr) {
        static const char* const kTests[] = {"=", "<>", ">=", "<=", ">", "<"};
        static char names[6 * 4 * kInPlaceShapes][28];
        int32_t n = 0;
        ControlFacts[n++] = {.handler = Handler(If), .rule = InPlaceBranchRule};
        ControlFacts[n++] = {.handler = Handler(While), .rule = InPlaceBranchRule};
        for (int32_t t = 0; t < 6; ++t) {
            for (int32_t k = 0; k < kInPlaceShapes; ++k) {
                const InPlaceBranches& b = kInPlaceBranches[t];
                const char* suffix = ShapeSuffix(k);
                char* name = names[n - 2];
                JoinName(name, sizeof names[0], {"if", kTests[t], suffix});
                ControlFacts[n++] = {.handler = Handler(b.if_handler[k]), .name = name};
                name = names[n - 2];
                JoinName(name, sizeof names[0], {"while", kTests[t], suffix});
                ControlFacts[n++] = {.handler = Handler(b.while_handler[k]), .name = name};
                name = names[n - 2];
                JoinName(name, sizeof names[0], {"while", kTests[t], suffix, "+count"});
                ControlFacts[n++] = {.handler = Handler(b.while_count_handler[0][k]), .name = name};
                name = names[n - 2];
                JoinName(name, sizeof names[0], {"while", kTests[t], suffix, "+local_count"});
                ControlFacts[n++] = {.handler = Handler(b.while_count_handler[1][k]), .name = name};
            }
        }
    }
    RegisterBindings(kControlBindings, "control");
    RegisterHandlerFacts(ControlFacts);
    RegisterHandlerNames(kControlNames);
}
