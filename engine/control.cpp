// Control commands. They steer by the `skip` distances of their blocks (jumping forward) and
// by re-running fixed positions (looping); break, return and quit travel outwards through
// the unwind flags.
#include "engine/control.h"

#include "display/run_loop.h"
#include "engine/compile_owners.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/tree.h"
#include "startup/memory.h"
#include "values/number.h"
#include "values/text.h"

int32_t UnwindFlags = 0;

void BeginLoop(YieldState* state) {
    state->remembered_countdown = RedrawCountdown;
    state->tick_seen = false;
}

void YieldSlow(YieldState* state) {
    if (LoopPollCounter <= 0) {
        LoopPollCounter = kLoopPollPasses;
        if (IsTimerDue()) {
            PumpMessages(false);
            while (Paused != 0 && UnwindFlags == 0) WaitTicks(1);
        }
    }
    if (RedrawCountdown != state->remembered_countdown) {
        // The first change within a loop only arms the mark: a loop spanning two or more
        // ticks refreshes the screen at every tick from the second on.
        if (state->tick_seen) {
            RedrawCountdown = 0;
            PresentFrame();
        }
        state->remembered_countdown = RedrawCountdown;
        state->tick_seen = true;
    }
}

namespace {

constexpr int32_t kCaseExpr = 12;
constexpr int32_t kCaseOn = 13;
constexpr int32_t kCaseEqu = 14;

void If(const ExecItem*) {  // condition, then-block, else-block
    if (RunNextBool() != 0) {
        RunNext();
        SkipAtCur();
    } else {
        SkipAtCur();
        RunNext();
    }
}

void While(const ExecItem* self) {  // condition, block: the block while the condition holds
    ExecItem* condition = After(self);
    YieldState state;
    BeginLoop(&state);
    while (RunBoolAt(condition) != 0) {
        RunNext();
        if (UnwindFlags != 0) {
            // The block has already moved cur to its end, the end of the loop.
            UnwindFlags &= ~kUnwindBreak;
            return;
        }
        YieldPoint(&state);
    }
    SkipAtCur();
}

void Repeat(const ExecItem*) {  // count, block: the block |count| times
    int32_t count = FetchInt();
    // The out-of-range value has no magnitude: no passes.
    int64_t n = count == kIntOutOfRange ? 0 : (count < 0 ? -int64_t(count) : count);
    ExecItem* block = cur;
    YieldState state;
    BeginLoop(&state);
    for (; n > 0; --n) {
        RunCmdAt(block);
        if (UnwindFlags != 0) {
            UnwindFlags &= ~kUnwindBreak;
            return;
        }
        YieldPoint(&state);
    }
    cur = block + block->skip;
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
        WaitTicks(ticks);
    } else {
        PumpMessages(false);
        PresentFrame();
    }
}
void WaitOneTick(const ExecItem*) {
    WaitTicks(1);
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
        case 2:  // if
            Emit(If);
            CompileParamBool(index, 20003, true);
            CompileBlock(index, 20004);
            CompileBlock(index, 20005);
            return CompileResult::kCompiled;
        case 6:  // while
            Emit(While);
            CompileParamBool(index, 20007, false);
            CompileBlock(index, 20008);
            return CompileResult::kCompiled;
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
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
