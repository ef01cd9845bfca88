// Control commands. They steer by the `skip` distances of their blocks (jumping forward) and
// by re-running fixed positions (looping); break, return and quit travel outwards through
// the unwind flags.
#include "engine/control.h"

#include <utility>

#include "engine/compile_owners.h"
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

constexpr int32_t kCaseExpr = 12;
constexpr int32_t kCaseOn = 13;
constexpr int32_t kCaseEqu = 14;

// Runs the block that starts at `block`; `cur` ends at the block's end. A sequence of
// commands is run here as RunMany would run it (the sequence's own dispatch saved): before
// each command, a set unwind flag jumps to the end. kFlagsClear: the caller knows that no
// unwind flag is set, so the first command runs without the check.
template <bool kFlagsClear = false>
inline void RunBlock(ExecItem* block) {
    if (block->handler.cmd != RunMany) {
        if (kFlagsClear) {
            // A one-command sequence would only check the flags.
            if (block->handler.cmd == RunOne) block = After(block);
        }
        RunCmdAt(block);
        return;
    }
    int32_t n = block->a + 1;
    ExecItem* at = After(block);
    if (n <= 0) {
        cur = at;
        return;
    }
    if (kFlagsClear) {
        RunCmdAt(at);
        if (--n == 0) return;
        at = cur;
    }
    while (true) {
        if (UnwindFlags != 0) {
            cur = at + at->skip;  // each command's first item knows the distance to the end
            return;
        }
        RunCmdAt(at);
        if (--n == 0) return;
        at = cur;
    }
}

void If(const ExecItem*) {  // condition, then-block, else-block
    if (RunNextBool() != 0) {
        RunBlock(cur);
        SkipAtCur();
    } else {
        SkipAtCur();
        RunBlock(cur);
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
        RunBlock<true>(first);
        SkipAtCur();
    } else {
        RunBlock<true>(first + first->skip);
    }
}

void While(const ExecItem* self) {  // condition, block: the block while the condition holds
    ExecItem* condition = After(self);
    YieldState state;
    BeginLoop(&state);
    while (RunBoolAt(condition) != 0) {
        RunBlock(cur);
        if (UnwindFlags != 0) {
            // The block has already moved cur to its end, the end of the loop.
            UnwindFlags &= ~kUnwindBreak;
            return;
        }
        YieldPoint(&state);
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
        RunBlock<true>(block);
        if (UnwindFlags != 0) {
            UnwindFlags &= ~kUnwindBreak;
            return;
        }
        if (YieldPoint(&state) && UnwindFlags != 0) break;
    }
    cur = end;
}

// The instances by test (in the order of ComparisonTest) and shape.
struct InPlaceBranches {
    CmdHandler if_handler[kInPlaceShapes];
    CmdHandler while_handler[kInPlaceShapes];
};
template <typename Test, bool kKeepFirst, int32_t... kShapes>
constexpr InPlaceBranches BranchesOfShapes(std::integer_sequence<int32_t, kShapes...>) {
    return {{IfInPlace<Test, kKeepFirst, kShapes>...},
            {WhileInPlace<Test, kKeepFirst, kShapes>...}};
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

// The handler of an if or while whose condition was compiled at `condition`.
CmdHandler BranchFor(int32_t condition, CmdHandler general, bool loop) {
    ComparisonTest test;
    InPlaceShape shape;
    if (!InPlaceChainOf(ItemAt(condition), &test, &shape)) return general;
    const InPlaceBranches& branches = kInPlaceBranches[test];
    return loop ? branches.while_handler[shape] : branches.if_handler[shape];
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
        RunBlock<true>(block);
        if (UnwindFlags != 0) {
            UnwindFlags &= ~kUnwindBreak;
            return;
        }
        // A flag the pump set would only skip the blocks of the remaining passes.
        if (YieldPoint(&state) && UnwindFlags != 0) break;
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

struct CaseType {
    CompileFunction compile;
    CmdHandler handler;
};

// Selector contexts in the order they are tried; the media types join with their values.
const CaseType kCaseTypes[] = {
    {CompileNum, CaseNumber},
    {CompileBool, CaseLogic},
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

bool CompileCase(int32_t index) {
    ProgItem item = ProgramItem(index);
    if ((item.flags & kItemHasChildren) == 0) return false;
    int32_t end = index + ProgramLink(index).subtree_size;
    int32_t h = Emit(CaseNumber, 0);

    // 1. Type: the first case_expr whose first child compiles fixes it.
    const CaseType* type = nullptr;
    for (int32_t c = index + 1; c < end && type == nullptr; c += ProgramLink(c).subtree_size) {
        ProgItem child = ProgramItem(c);
        if (child.function_id != kCaseExpr || (child.flags & kItemHasChildren) == 0) continue;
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
        if (on.function_id != kCaseOn || (on.flags & kItemHasChildren) == 0) continue;
        --branch;
        int32_t on_end = c + ProgramLink(c).subtree_size;
        for (int32_t e = c + 1; e < on_end; e += ProgramLink(e).subtree_size) {
            ProgItem equ = ProgramItem(e);
            if (equ.function_id != kCaseEqu || (equ.flags & kItemHasChildren) == 0) continue;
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
    CompileBlock(index, 20015);
    branch = 0;
    for (int32_t c = index + 1; c < end; c += ProgramLink(c).subtree_size) {
        ProgItem on = ProgramItem(c);
        if (on.function_id != kCaseOn || (on.flags & kItemHasChildren) == 0) continue;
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

CompileResult CompileControlCmd(int32_t index) {
    switch (ProgramItem(index).function_id) {
        case 2: {  // if
            int32_t h = Emit(If);
            CompileParamBool(index, 20003, true);
            ItemAt(h).handler.cmd = BranchFor(h + 1, If, false);
            CompileBlock(index, 20004);
            CompileBlock(index, 20005);
            return CompileResult::kCompiled;
        }
        case 6: {  // while
            int32_t h = Emit(While);
            CompileParamBool(index, 20007, false);
            ItemAt(h).handler.cmd = BranchFor(h + 1, While, true);
            CompileBlock(index, 20008);
            return CompileResult::kCompiled;
        }
        case 247:  // repeat
            Emit(Repeat);
            CompileParamNum(index, 20248, 0);
            CompileBlock(index, 20008);
            return CompileResult::kCompiled;
        case 9:
            Emit(Break);
            return CompileResult::kCompiled;
        case 73:
            Emit(Return);
            return CompileResult::kCompiled;
        case 11:
            return CompileCase(index) ? CompileResult::kCompiled : CompileResult::kFailed;
        case 122:
            if (!EmitWithOperand(CompileNum, index, HandlerPtr{.cmd = Wait})) Emit(WaitOneTick);
            return CompileResult::kCompiled;
        default:
            return CompileResult::kNotMine;
    }
}

HandlerNameTable ControlHandlerNames() {
    static const HandlerName kNames[] = {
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
    };
    constexpr int32_t kNamed = int32_t(sizeof kNames / sizeof kNames[0]);
    static HandlerName all[kNamed + 6 * 2 * kInPlaceShapes];
    static int32_t count = 0;
    if (count == 0) {
        for (const HandlerName& n : kNames) all[count++] = n;
        for (const InPlaceBranches& branches : kInPlaceBranches) {
            for (int32_t k = 0; k < kInPlaceShapes; ++k) {
                all[count++] = Named(branches.if_handler[k], "if");
                all[count++] = Named(branches.while_handler[k], "while");
            }
        }
    }
    return {all, count};
}
