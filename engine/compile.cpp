// The compiler core: the code array, emitting, sequences, blocks, operands and parameter
// slots, the ten compile functions, the compile state and the compile driver.
#include <cstdio>
#include <cstring>

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/compile_state.h"
#include "engine/control.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/operands.h"
#include "engine/run_guard.h"
#include "engine/tree.h"
#include "startup/base/memory.h"
#include "values/text/text.h"

ExecCodeArray ExecCode = {nullptr, 0, 0};
ExecItem* cur = nullptr;
int32_t MainEntry = 0;

namespace {

CompileState State = {{}, nullptr, 0, 0};

// Positions of call items whose `a` still names a callee body by PROGRAM index.
struct FixupList {
    int32_t* positions;
    int32_t count;
    int32_t capacity;
};
FixupList CallFixups = {nullptr, 0, 0};

inline bool HasChildren(const ProgItem& item) {
    return (item.flags & kItemHasChildren) != 0;
}

}  // namespace

CompileState& Compiler() {
    return State;
}

// ---- code array ----

int32_t Emit(HandlerPtr handler, int32_t a, int32_t b) {
    if (ExecCode.count == ExecCode.capacity) {
        int32_t capacity = ExecCode.capacity + kExecCodeGrowth;
        ExecCode.items = static_cast<ExecItem*>(
            Reallocate(ExecCode.items, int32_t(sizeof(ExecItem)) * capacity));
        ExecCode.capacity = capacity;
        State.item_ends =
            static_cast<int32_t*>(Reallocate(State.item_ends, int32_t(sizeof(int32_t)) * capacity));
        State.item_ends_capacity = capacity;
    }
    int32_t index = ExecCode.count++;
    ExecCode.items[index] = ExecItem{handler, a, b, 0, 0};
    State.item_ends[index] = index + 1;
    return index;
}

int32_t EmitNumberConstant(double value) {
    int32_t index = Emit(NumConstant);
    std::memcpy(&ExecCode.items[index].a, &value, sizeof value);
    return index;
}

void CutExecCode(int32_t count) {
    if (count < ExecCode.count) ExecCode.count = count;
    while (CallFixups.count > 0 && CallFixups.positions[CallFixups.count - 1] >= count) {
        --CallFixups.count;
    }
}

void ResetExecCode() {
    Free(ExecCode.items);
    ExecCode = {nullptr, 0, 0};
    Free(CallFixups.positions);
    CallFixups = {nullptr, 0, 0};
    cur = nullptr;
    MainEntry = 0;
    Free(State.item_ends);
    State = {{}, nullptr, 0, 0};
    CallDepthBudget = kCallDepthLimit;
}

void AddCallFixup(int32_t position) {
    if (CallFixups.count == CallFixups.capacity) {
        int32_t capacity = CallFixups.capacity + 64;
        CallFixups.positions = static_cast<int32_t*>(
            Reallocate(CallFixups.positions, int32_t(sizeof(int32_t)) * capacity));
        CallFixups.capacity = capacity;
    }
    CallFixups.positions[CallFixups.count++] = position;
}

void EnterCode(int32_t entry) {
    ExecItem* item = ExecCode.items + entry;
    cur = item + 1;
    item->handler.cmd(item);
}

// ---- shared handlers ----

void RunMany(const ExecItem* self) {
    RunCommands(After(self), self->a + 1);
}

void RunOne(const ExecItem* self) {
    RunCommands(After(self), 1);
}

void Nop(const ExecItem*) {}

long double NumConstant(const ExecItem* self) {
    return ConstantOf(self);
}
long double PassThroughNum(const ExecItem*) {
    return RunNextNum();
}
uint8_t PassThroughBool(const ExecItem*) {
    return RunNextBool();
}
void PassThroughText(const ExecItem*, Text* result) {
    RunNextText(result);
}
void PassThroughStore(const ExecItem*, void* result) {
    RunNextStore(result);
}
uint8_t BoolTrue(const ExecItem*) {
    return 1;
}
uint8_t BoolFalse(const ExecItem*) {
    return 0;
}
void EmptyText(const ExecItem*, Text* result) {
    result->Clear();
}

// ---- tree helpers ----

int32_t FindChild(int32_t index, int32_t function_id, bool with_children) {
    ProgItem item = ProgramItem(index);
    if (!ItemExists(kSectionProgram, index) || !HasChildren(item)) return -1;
    int32_t end = index + ProgramLink(index).subtree_size;
    for (int32_t c = index + 1; c < end; c += ProgramLink(c).subtree_size) {
        ProgItem child = ProgramItem(c);
        if (child.function_id == function_id && (!with_children || HasChildren(child))) {
            return c;
        }
    }
    return -1;
}

// ---- sequences, blocks, operands ----

bool CompileSequence(CompileFunction compile, int32_t index, HandlerPtr many, HandlerPtr one) {
    int32_t s = Emit(many, -1);
    int32_t compiled = 0;
    // The compiled children's first items are chained through their `skip` (each holds the
    // previous child's start, the first -1) until the end of the sequence is known.
    int32_t last_start = -1;
    if (ItemExists(kSectionProgram, index) && HasChildren(ProgramItem(index))) {
        // Groups are walked through the tree links, without a stack: `group` is the item
        // whose children are being walked (the owner, or the innermost open group), and
        // leaving a group continues with its parent's children. Any depth costs nothing.
        int32_t group = index;
        int32_t end = index + ProgramLink(index).subtree_size;
        int32_t c = index + 1;
        while (true) {
            // Walk out of groups whose children are all done.
            while (c >= end && group != index) {
                int32_t parent = ProgramLink(group).parent;
                group = parent > index ? parent : index;
                end = group + ProgramLink(group).subtree_size;
            }
            if (c >= end) break;
            ProgItem item = ProgramItem(c);
            if (item.function_id == kElementGroup && HasChildren(item)) {
                // Groups are transparent whatever their flags.
                group = c;
                end = c + ProgramLink(c).subtree_size;
                ++c;
                continue;
            }
            int32_t p = ExecCode.count;
            if (compile(c)) {
                ++compiled;
                ExecCode.items[p].skip = last_start;
                last_start = p;
            }
            c += ProgramLink(c).subtree_size;
        }
    }
    if (compiled == 0) {
        CutExecCode(s);
        return false;
    }
    ExecCode.items[s].a = compiled - 1;
    if (compiled == 1) ExecCode.items[s].handler = one;
    for (int32_t q = last_start; q >= 0;) {
        int32_t previous = ExecCode.items[q].skip;
        ExecCode.items[q].skip = ExecCode.count - q;
        q = previous;
    }
    return true;
}

void CompileBlock(int32_t index, int32_t slot) {
    int32_t p = ExecCode.count;
    bool compiled = false;
    if (ItemExists(kSectionProgram, index) && HasChildren(ProgramItem(index))) {
        int32_t end = index + ProgramLink(index).subtree_size;
        for (int32_t c = index + 1; c < end && !compiled; c += ProgramLink(c).subtree_size) {
            ProgItem child = ProgramItem(c);
            if (child.function_id == slot - kSlotBase && HasChildren(child)) {
                compiled = CompileSequence(CompileCmd, c, HandlerPtr{.cmd = RunMany},
                                           HandlerPtr{.cmd = RunOne});
            }
        }
    }
    if (!compiled) Emit(Nop);
    ExecCode.items[p].skip = ExecCode.count - p;
}

bool EmitWithOperand(CompileFunction compile, int32_t index, HandlerPtr handler, int32_t a,
                     int32_t b) {
    int32_t h = Emit(handler, a, b);
    if (HasChildren(ProgramItem(index)) && compile(index + 1)) return true;
    CutExecCode(h);
    return false;
}

bool EmitWithOperandNum(int32_t index, NumHandler h, int32_t a, int32_t b) {
    HandlerPtr p;
    p.num = h;
    return EmitWithOperand(CompileNum, index, p, a, b);
}
bool EmitWithOperandBool(int32_t index, BoolHandler h, int32_t a, int32_t b) {
    HandlerPtr p;
    p.truth = h;
    return EmitWithOperand(CompileBool, index, p, a, b);
}
bool EmitWithOperandText(int32_t index, HandlerPtr h, int32_t a, int32_t b) {
    return EmitWithOperand(CompileText, index, h, a, b);
}
bool EmitWithOperandCmd(int32_t index, HandlerPtr h, int32_t a, int32_t b) {
    return EmitWithOperand(CompileCmd, index, h, a, b);
}

bool CompileParamFrom(CompileFunction compile, int32_t index, int32_t slot) {
    if (!ItemExists(kSectionProgram, index) || !HasChildren(ProgramItem(index))) return false;
    int32_t end = index + ProgramLink(index).subtree_size;
    for (int32_t c = index + 1; c < end; c += ProgramLink(c).subtree_size) {
        ProgItem child = ProgramItem(c);
        if (child.function_id == slot - kSlotBase && HasChildren(child) && compile(c + 1)) {
            return true;
        }
    }
    return false;
}

void CompileParamNum(int32_t index, int32_t slot, double default_value) {
    if (!CompileParamFrom(CompileNum, index, slot)) EmitNumberConstant(default_value);
}

void CompileParamBool(int32_t index, int32_t slot, bool default_value) {
    if (!CompileParamFrom(CompileBool, index, slot)) Emit(default_value ? BoolTrue : BoolFalse);
}

void CompileParamText(int32_t index, int32_t slot) {
    if (!CompileParamFrom(CompileText, index, slot)) Emit(EmptyText);
}

// ---- the compile functions ----

namespace {

// Compiles an item by its element row and binding (CompileBound). The code of the item is
// recorded as one extent; the outermost compile runs the peephole pass over all it emitted.
bool CompileIn(int32_t index, Context context) {
    if (!ItemExists(kSectionProgram, index)) return false;
    if (IsExcluded(ProgramItem(index))) return false;
    if (State.too_deep_item >= 0) return false;
    // The compile functions nest as deeply as the items do: beyond the budget, or where the
    // stack would not hold the next level and the run beneath it, the image is refused.
    if (State.depth >= kMaxCompileNesting ||
        StackLeft_bytes() < kStackReserve_bytes + 4 * kCompileStackPerLevel_bytes) {
        State.too_deep_item = index;
        State.too_deep_for_stack = State.depth < kMaxCompileNesting;
        return false;
    }
    int32_t start = ExecCode.count;
    ++State.depth;
    if (State.depth > State.max_depth) State.max_depth = State.depth;
    CompileResult result = CompileBound(index, context);
    --State.depth;
    if (result != CompileResult::kCompiled) return false;
    if (ExecCode.count > start) {
        State.item_ends[start] = ExecCode.count;
        if (State.depth == 0) RunPeephole(State, start, ExecCode.count);
    }
    return true;
}

}  // namespace

bool CompileCmd(int32_t index) {
    return CompileIn(index, Context::Cmd);
}
bool CompileNum(int32_t index) {
    return CompileIn(index, Context::Num);
}
bool CompileBool(int32_t index) {
    return CompileIn(index, Context::Bool);
}
bool CompileText(int32_t index) {
    return CompileIn(index, Context::Txt);
}
bool CompileIcon(int32_t index) {
    return CompileIn(index, Context::Icon);
}
bool CompileMap(int32_t index) {
    return CompileIn(index, Context::Map);
}
bool CompilePicture(int32_t index) {
    return CompileIn(index, Context::Pic);
}
bool CompileSprite(int32_t index) {
    return CompileIn(index, Context::Spr);
}
bool CompileSound(int32_t index) {
    return CompileIn(index, Context::Snd);
}
bool CompileMusic(int32_t index) {
    return CompileIn(index, Context::Mus);
}

CompileFunction CompileFunctionOf(int32_t context_slot_id) {
    static constexpr CompileFunction kByContext[kContextCount] = {
        CompileCmd, CompileNum,     CompileBool,   CompileText,  CompileIcon,
        CompileMap, CompilePicture, CompileSprite, CompileSound, CompileMusic};
    Context context;
    if (!ContextOfSlotId(context_slot_id, &context)) return nullptr;
    return kByContext[int(context)];
}

// ---- the driver ----

void CompileProgram() {
    int32_t count = ProgramCount();
    for (int32_t r = 0; r < count; r += ProgramLink(r).subtree_size) {
        int32_t start = ExecCode.count;
        ProgramLink(r).code_start = start;
        State.max_depth = 0;
        // Every body begins with an item of its own, so a call always has code to enter.
        if (!CompileSequence(CompileCmd, r, HandlerPtr{.cmd = RunMany},
                             HandlerPtr{.cmd = RunOne})) {
            Emit(Nop);
        }
        // The stack a call of this body needs: its first item is the sequence's own (or the
        // Nop), which keeps its spare word.
        ExecCode.items[start].reserved = BodyStackNeed_bytes(State.max_depth);
    }
    MainEntry = ExecCode.count;
    ++State.depth;
    bool main_compiled = CompileCall(-1, kCtxCmd);
    --State.depth;
    if (main_compiled) {
        RunPeephole(State, MainEntry, ExecCode.count);
    } else {
        MainEntry = 0;
    }
    for (int32_t k = 0; k < CallFixups.count; ++k) {
        ExecItem& call = ExecCode.items[CallFixups.positions[k]];
        call.a = ProgramLink(call.a).code_start;
    }
    CallFixups.count = 0;
}

bool CompileFailure(char* reason, int32_t reason_size) {
    if (State.too_deep_item < 0) return false;
    if (reason != nullptr && reason_size > 0) {
        if (State.too_deep_for_stack) {
            std::snprintf(reason, size_t(reason_size),
                          "section PROGRAM, item %d: nesting deeper than the stack holds",
                          State.too_deep_item);
        } else {
            std::snprintf(reason, size_t(reason_size),
                          "section PROGRAM, item %d: nesting deeper than %d", State.too_deep_item,
                          kMaxCompileNesting);
        }
    }
    return true;
}

// ---- names for the dump ----

namespace {

const HandlerName kCompilerNames[] = {
    Named(RunMany, "RunMany"),
    Named(RunOne, "RunOne"),
    Named(Nop, "Nop"),
    Named(NumConstant, "NumConstant"),
    Named(PassThroughNum, "PassThrough"),
    Named(PassThroughBool, "PassThroughBool"),
    Named(PassThroughText, "PassThroughText"),
    Named(PassThroughStore, "PassThroughStore"),
    Named(BoolTrue, "true"),
    Named(BoolFalse, "false"),
    Named(EmptyText, "EmptyText"),
};

// A constant is read in place by the parents that take one.
const HandlerFacts kCompilerFacts[] = {
    {.handler = Handler(NumConstant), .kind = kOperandConst},
};

}  // namespace

void RegisterCompilerNames() {
    RegisterHandlerNames(kCompilerNames);
    RegisterHandlerFacts(kCompilerFacts);
}
