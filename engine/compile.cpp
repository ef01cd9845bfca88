// The compiler core: the code array, emitting, sequences, blocks, operands and parameter
// slots, the ten compile functions with their owners, and the compile driver.
#include <cstring>

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/compile_owners.h"
#include "engine/control.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/tree.h"
#include "startup/base/memory.h"
#include "values/text/text.h"

ExecCodeArray ExecCode = {nullptr, 0, 0};
ExecItem* cur = nullptr;
int32_t MainEntry = 0;
int32_t PendingFrameCounts[kFrameCounterCount] = {};

namespace {

constexpr int32_t kGroup = 1;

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

// ---- code array ----

int32_t Emit(HandlerPtr handler, int32_t a, int32_t b) {
    if (ExecCode.count == ExecCode.capacity) {
        int32_t capacity = ExecCode.capacity + kExecCodeGrowth;
        ExecCode.items = static_cast<ExecItem*>(
            Reallocate(ExecCode.items, int32_t(sizeof(ExecItem)) * capacity));
        ExecCode.capacity = capacity;
    }
    int32_t index = ExecCode.count++;
    ExecCode.items[index] = ExecItem{handler, a, b, 0, 0};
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
    std::memset(PendingFrameCounts, 0, sizeof PendingFrameCounts);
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
    int32_t n = self->a + 1;
    if (n <= 0) return;
    if (UnwindFlags != 0) {
        SkipAtCur();  // the child at cur knows the distance to the end of the sequence
        return;
    }
    RunCmdAt(After(self));
    while (--n > 0) {
        if (UnwindFlags != 0) {
            SkipAtCur();
            return;
        }
        RunNext();
    }
}

void RunOne(const ExecItem* self) {
    if (UnwindFlags != 0) {
        SkipAtCur();
        return;
    }
    RunCmdAt(After(self));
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
        // Ends of the open groups: the item past each group's subtree.
        constexpr int32_t kMaxDepth = 64;
        int32_t group_end[kMaxDepth];
        int32_t depth = 0;
        int32_t end = index + ProgramLink(index).subtree_size;
        int32_t c = index + 1;
        while (true) {
            // Walk out of groups whose children are all done.
            while (c >= end && depth > 0) {
                --depth;
                end = group_end[depth];
            }
            if (c >= end) break;
            ProgItem item = ProgramItem(c);
            if (item.function_id == kGroup && HasChildren(item) && depth < kMaxDepth) {
                // Groups are transparent whatever their flags.
                group_end[depth++] = end;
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

// Asks the element's binding first, then the owners of a context in turn; unknown ids do
// not compile.
template <size_t N>
bool CompileWithOwners(int32_t index, Context context, const CompileHook (&owners)[N]) {
    if (!ItemExists(kSectionProgram, index)) return false;
    if (IsExcluded(ProgramItem(index))) return false;
    CompileResult bound = CompileBound(index, context);
    if (bound != CompileResult::kNotMine) return bound == CompileResult::kCompiled;
    for (CompileHook owner : owners) {
        CompileResult result = owner(index);
        if (result != CompileResult::kNotMine) return result == CompileResult::kCompiled;
    }
    return false;
}

// Function calls (FunctionId 47) of every context.
CompileResult CompileCallItem(int32_t index, int32_t slot_id) {
    if (ProgramItem(index).function_id != 47) return CompileResult::kNotMine;
    return CompileCall(index, slot_id) ? CompileResult::kCompiled : CompileResult::kFailed;
}
CompileResult CallCmd(int32_t index) {
    return CompileCallItem(index, kCtxCmd);
}
CompileResult CallNum(int32_t index) {
    return CompileCallItem(index, kCtxNum);
}
CompileResult CallBool(int32_t index) {
    return CompileCallItem(index, kCtxBool);
}
CompileResult CallText(int32_t index) {
    return CompileCallItem(index, kCtxTxt);
}
CompileResult CallIcon(int32_t index) {
    return CompileCallItem(index, kCtxIcon);
}
CompileResult CallMap(int32_t index) {
    return CompileCallItem(index, kCtxMap);
}
CompileResult CallPicture(int32_t index) {
    return CompileCallItem(index, kCtxPic);
}
CompileResult CallSprite(int32_t index) {
    return CompileCallItem(index, kCtxSpr);
}
CompileResult CallSound(int32_t index) {
    return CompileCallItem(index, kCtxSnd);
}
CompileResult CallMusic(int32_t index) {
    return CompileCallItem(index, kCtxMus);
}

constexpr CompileHook kCmdOwners[] = {CompileControlCmd, CompileVariableCmd, CallCmd};
constexpr CompileHook kNumOwners[] = {CompileNumberOp, CompileVariableNum, CallNum};
constexpr CompileHook kBoolOwners[] = {CompileLogicOp, CompileVariableBool, CallBool};
constexpr CompileHook kTextOwners[] = {CompileTextOp, CompileTextExprOp, CompileVariableText,
                                       CallText};
constexpr CompileHook kIconOwners[] = {CompileVariableIcon, CallIcon};
constexpr CompileHook kMapOwners[] = {CompileVariableMap, CallMap};
constexpr CompileHook kPictureOwners[] = {CompileVariablePicture, CallPicture};
constexpr CompileHook kSpriteOwners[] = {CompileVariableSprite, CallSprite};
constexpr CompileHook kSoundOwners[] = {CompileVariableSound, CallSound};
constexpr CompileHook kMusicOwners[] = {CompileVariableMusic, CallMusic};

}  // namespace

bool CompileCmd(int32_t index) {
    return CompileWithOwners(index, Context::Cmd, kCmdOwners);
}
bool CompileNum(int32_t index) {
    return CompileWithOwners(index, Context::Num, kNumOwners);
}
bool CompileBool(int32_t index) {
    return CompileWithOwners(index, Context::Bool, kBoolOwners);
}
bool CompileText(int32_t index) {
    return CompileWithOwners(index, Context::Txt, kTextOwners);
}
bool CompileIcon(int32_t index) {
    return CompileWithOwners(index, Context::Icon, kIconOwners);
}
bool CompileMap(int32_t index) {
    return CompileWithOwners(index, Context::Map, kMapOwners);
}
bool CompilePicture(int32_t index) {
    return CompileWithOwners(index, Context::Pic, kPictureOwners);
}
bool CompileSprite(int32_t index) {
    return CompileWithOwners(index, Context::Spr, kSpriteOwners);
}
bool CompileSound(int32_t index) {
    return CompileWithOwners(index, Context::Snd, kSoundOwners);
}
bool CompileMusic(int32_t index) {
    return CompileWithOwners(index, Context::Mus, kMusicOwners);
}

CompileFunction CompileFunctionOf(int32_t context_slot_id) {
    switch (context_slot_id) {
        case kCtxCmd:
            return CompileCmd;
        case kCtxNum:
            return CompileNum;
        case kCtxBool:
            return CompileBool;
        case kCtxTxt:
            return CompileText;
        case kCtxIcon:
            return CompileIcon;
        case kCtxMap:
            return CompileMap;
        case kCtxPic:
            return CompilePicture;
        case kCtxSpr:
            return CompileSprite;
        case kCtxSnd:
            return CompileSound;
        case kCtxMus:
            return CompileMusic;
        default:
            return nullptr;
    }
}

// ---- the driver ----

void CompileProgram() {
    int32_t count = ProgramCount();
    for (int32_t r = 0; r < count; r += ProgramLink(r).subtree_size) {
        ProgramLink(r).code_start = ExecCode.count;
        // Every body begins with an item of its own, so a call always has code to enter.
        if (!CompileSequence(CompileCmd, r, HandlerPtr{.cmd = RunMany},
                             HandlerPtr{.cmd = RunOne})) {
            Emit(Nop);
        }
    }
    MainEntry = ExecCode.count;
    if (!CompileCall(-1, kCtxCmd)) MainEntry = 0;
    for (int32_t k = 0; k < CallFixups.count; ++k) {
        ExecItem& call = ExecCode.items[CallFixups.positions[k]];
        call.a = ProgramLink(call.a).code_start;
    }
    CallFixups.count = 0;
}

// ---- names for the dump ----

HandlerNameTable CompilerHandlerNames() {
    static const HandlerName kNames[] = {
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
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
