// Threaded execution code: the compiled form of every function body, the handler protocol
// and the compile machinery shared by every compile context.
//
// A body is a flat run of ExecItems. A handler runs its own item and pulls each operand by
// running the item at `cur` (RunNext), so an expression is a chain of nested handler calls
// walking the array forwards. Everything a handler needs is resolved into `a`, `b` and
// `skip` at compile time: dispatch is one indirect call, with no look-up of items or names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/elements.h"

class Text;
struct ExecItem;

// One function pointer type per compile context; every handler gets its own item, so it
// reads `a`, `b` and `skip` before it runs any operand.
using CmdHandler = void (*)(const ExecItem* self);
using NumHandler = long double (*)(const ExecItem* self);  // extended precision
using BoolHandler = uint8_t (*)(const ExecItem* self);     // truth byte, 0 false
using TextHandler = void (*)(const ExecItem* self, Text* result);
// Icons, maps, pictures, sprites, sounds and music store into the caller's result place,
// whose type the handler knows.
using StoreHandler = void (*)(const ExecItem* self, void* result);
// A NUM operand whose result is always a double, run by a parent that chose at compile time
// to take it as one (its result stays in the SSE unit).
using DoubleHandler = double (*)(const ExecItem* self);

union HandlerPtr {
    CmdHandler cmd;
    NumHandler num;
    BoolHandler truth;
    TextHandler text;
    StoreHandler store;
    DoubleHandler real;
    const void* any;  // identity only: fix-up lists and the dump registry compare it
};
static_assert(sizeof(HandlerPtr) == sizeof(void*));

struct ExecItem {
    HandlerPtr handler;
    int32_t a;     // slot, offset, count or code position, as the handler defines
    int32_t b;     // second data word; -1 when not needed
    int32_t skip;  // ExecItems from this item to a point after it (0 where nothing jumps)
    int32_t reserved;
};
static_assert(sizeof(ExecItem) == 24);
static_assert(offsetof(ExecItem, b) == offsetof(ExecItem, a) + 4);

// The code of the whole program, addressed by index: compiled code refers to other code
// only by index or distance, never by address, because the array moves while it grows.
struct ExecCodeArray {
    ExecItem* items;
    int32_t count;
    int32_t capacity;
};
extern ExecCodeArray ExecCode;
inline constexpr int32_t kExecCodeGrowth = 256;

// The position of the item that runs next. While a handler runs, its own item is the one
// before the position it found on entry. Fixed during a run (ExecCode no longer moves).
extern ExecItem* cur;

// Index of the item where the run starts; set by CompileProgram.
extern int32_t MainEntry;

// ---- the operand protocol ----

inline void RunNext() {
    const ExecItem* item = cur++;
    item->handler.cmd(item);
}
inline long double RunNextNum() {
    const ExecItem* item = cur++;
    return item->handler.num(item);
}
inline uint8_t RunNextBool() {
    const ExecItem* item = cur++;
    return item->handler.truth(item);
}
inline void RunNextText(Text* result) {
    const ExecItem* item = cur++;
    item->handler.text(item, result);
}
inline void RunNextStore(void* result) {
    const ExecItem* item = cur++;
    item->handler.store(item, result);
}

// The same for a handler that knows where its operand starts (its own item + 1, or the end
// of an operand it read in place): it need not read `cur` back, which keeps the position's
// round trip through memory off the chain of dependent work.
inline void RunCmdAt(const ExecItem* item) {
    cur = const_cast<ExecItem*>(item) + 1;
    item->handler.cmd(item);
}
inline long double RunNumAt(const ExecItem* item) {
    cur = const_cast<ExecItem*>(item) + 1;
    return item->handler.num(item);
}
inline uint8_t RunBoolAt(const ExecItem* item) {
    cur = const_cast<ExecItem*>(item) + 1;
    return item->handler.truth(item);
}
// The position after a handler's own item: where its first operand starts.
inline ExecItem* After(const ExecItem* self) {
    return const_cast<ExecItem*>(self) + 1;
}

// Jumps over the operand (or sub-code) that starts at `cur`, by the distance it carries.
inline void SkipAtCur() {
    cur += cur->skip;
}

// ---- unwinding and sequences ----

// Any set bit makes every running sequence skip its remaining commands, every loop stop and
// every call finish; only the owner of a bit clears it.
enum UnwindBits : int32_t {
    kUnwindQuit = 1,    // set by the message pump when the program must end; never cleared
    kUnwindReturn = 2,  // set by `return`; cleared by the call that returns
    kUnwindBreak = 4,   // set by `break`; cleared by the innermost loop, else by the call
};
extern int32_t UnwindFlags;

void RunMany(const ExecItem* self);  // a + 1 children in turn; stops at any unwind flag
void RunOne(const ExecItem* self);   // one child unless an unwind flag is set

// Runs the `n` commands of a sequence, the first at `at`; each command's first item carries
// the distance to the sequence's end. Before each command a set unwind flag jumps to the end
// instead, skipping the rest. kFlagsClear: the caller knows that no flag is set, so the first
// command runs unchecked. Returns the position after the sequence, which `cur` also holds.
template <bool kFlagsClear = false>
__attribute__((always_inline)) inline ExecItem* RunCommands(ExecItem* at, int32_t n) {
    if (n <= 0) {
        cur = at;
        return at;
    }
    if (kFlagsClear) {
        RunCmdAt(at);
        if (--n == 0) return cur;
        at = cur;
    }
    while (true) {
        if (UnwindFlags != 0) {
            at += at->skip;
            cur = at;
            return at;
        }
        RunCmdAt(at);
        if (--n == 0) return cur;
        at = cur;
    }
}

// Runs the block (or body) whose first item is `head` and returns the position after it:
// a sequence of commands (RunMany, RunOne) is run here as its head would run it, the head's
// own dispatch saved; any other head (a Nop, a command) is dispatched.
template <bool kFlagsClear = false>
__attribute__((always_inline)) inline ExecItem* RunBlockAt(ExecItem* head) {
    if (head->handler.cmd == RunMany) return RunCommands<kFlagsClear>(After(head), head->a + 1);
    if (head->handler.cmd == RunOne) return RunCommands<kFlagsClear>(After(head), 1);
    RunCmdAt(head);
    return cur;
}

// A number constant keeps the 8 bytes of its double in `a` and `b`.
inline double ConstantOf(const ExecItem* item) {
    double value;
    std::memcpy(&value, &item->a, sizeof value);
    return value;
}

// Runs the code that starts at index `entry`: `cur` = entry + 1, then entry's handler.
void EnterCode(int32_t entry);

// ---- emitting ----

// Appends {handler, a, b, skip 0}; grows ExecCode by 256 items when full. Returns the index.
int32_t Emit(HandlerPtr handler, int32_t a = 0, int32_t b = -1);
inline int32_t Emit(CmdHandler h, int32_t a = 0, int32_t b = -1) {
    return Emit(HandlerPtr{.cmd = h}, a, b);
}
inline int32_t Emit(NumHandler h, int32_t a = 0, int32_t b = -1) {
    HandlerPtr p;
    p.num = h;
    return Emit(p, a, b);
}
inline int32_t Emit(BoolHandler h, int32_t a = 0, int32_t b = -1) {
    HandlerPtr p;
    p.truth = h;
    return Emit(p, a, b);
}
inline int32_t Emit(TextHandler h, int32_t a = 0, int32_t b = -1) {
    HandlerPtr p;
    p.text = h;
    return Emit(p, a, b);
}
inline int32_t Emit(StoreHandler h, int32_t a = 0, int32_t b = -1) {
    HandlerPtr p;
    p.store = h;
    return Emit(p, a, b);
}
// Emits a number constant (the shared constant handler holding `value`).
int32_t EmitNumberConstant(double value);

// Cuts ExecCode back to `count` items, withdrawing what a failed compile emitted (and the
// call fix-ups recorded inside it).
void CutExecCode(int32_t count);
inline ExecItem& ItemAt(int32_t index) {
    return ExecCode.items[index];
}

// Forgets all compiled code (a new CompileProgram starts from nothing).
void ResetExecCode();

// ---- compile contexts ----

// The slot ids of the contexts (engine/elements.h names them).
constexpr int32_t ContextSlotId(Context context) {
    return kContextSlotIds[int(context)];
}
enum CompileContext : int32_t {
    kCtxCmd = ContextSlotId(Context::Cmd),
    kCtxNum = ContextSlotId(Context::Num),
    kCtxIcon = ContextSlotId(Context::Icon),
    kCtxSnd = ContextSlotId(Context::Snd),
    kCtxMus = ContextSlotId(Context::Mus),
    kCtxMap = ContextSlotId(Context::Map),
    kCtxSpr = ContextSlotId(Context::Spr),
    kCtxTxt = ContextSlotId(Context::Txt),
    kCtxBool = ContextSlotId(Context::Bool),
    kCtxPic = ContextSlotId(Context::Pic),
};

// Compiles program item `index` (a PROGRAM index) in one context, by its element row and
// the binding of the element there (engine/bindings.h); true when it emitted code. A failure
// leaves ExecCode exactly as it found it. The outermost of nested calls then runs the
// peephole pass over all it compiled (engine/operands.h).
using CompileFunction = bool (*)(int32_t index);
bool CompileCmd(int32_t index);
bool CompileNum(int32_t index);
bool CompileBool(int32_t index);
bool CompileText(int32_t index);
bool CompileIcon(int32_t index);
bool CompileMap(int32_t index);
bool CompilePicture(int32_t index);
bool CompileSprite(int32_t index);
bool CompileSound(int32_t index);
bool CompileMusic(int32_t index);
CompileFunction CompileFunctionOf(int32_t context_slot_id);  // null for an unknown id

// What the compile of an item in a context gives: kNotMine when nothing compiles the item's
// element there (engine/bindings.h).
enum class CompileResult { kNotMine, kFailed, kCompiled };
// A compile function of its own, named in an element's binding.
using CompileHook = CompileResult (*)(int32_t index);

// The children of an item in order as a sequence: S {hMany or hOne, a = children - 1},
// then every child's code, each child's first item carrying the distance to the end.
// Groups are transparent. Fails (emitting nothing) when no child compiles.
bool CompileSequence(CompileFunction compile, int32_t index, HandlerPtr many, HandlerPtr one);
// A slot of commands as one block (a Nop when none compiles); its first item knows its
// length.
void CompileBlock(int32_t index, int32_t slot);

// The handler item, then the item's first child in the context; withdrawn when the item
// has no children or the child does not compile.
bool EmitWithOperand(CompileFunction compile, int32_t index, HandlerPtr handler, int32_t a = 0,
                     int32_t b = -1);
bool EmitWithOperandNum(int32_t index, NumHandler h, int32_t a = 0, int32_t b = -1);
bool EmitWithOperandBool(int32_t index, BoolHandler h, int32_t a = 0, int32_t b = -1);
bool EmitWithOperandText(int32_t index, HandlerPtr h, int32_t a = 0, int32_t b = -1);
bool EmitWithOperandCmd(int32_t index, HandlerPtr h, int32_t a = 0, int32_t b = -1);

// The parameter slot rule: the first slot child (FunctionId slot - 20000, with children)
// whose first child compiles; else the context's default operand. Never fails.
void CompileParamNum(int32_t index, int32_t slot, double default_value);
void CompileParamBool(int32_t index, int32_t slot, bool default_value);
void CompileParamText(int32_t index, int32_t slot);
// True when a slot child compiled (nothing is emitted otherwise): the storing contexts'
// defaults belong to their value types.
bool CompileParamFrom(CompileFunction compile, int32_t index, int32_t slot);

// Finds the first child of `index` with FunctionId `function_id` (groups not entered);
// -1 when none. `with_children` also requires the child to have children.
int32_t FindChild(int32_t index, int32_t function_id, bool with_children);

// ---- shared handlers ----

void Nop(const ExecItem* self);                 // nothing
long double NumConstant(const ExecItem* self);  // the double held in a and b
long double PassThroughNum(const ExecItem* self);
uint8_t PassThroughBool(const ExecItem* self);
void PassThroughText(const ExecItem* self, Text* result);
void PassThroughStore(const ExecItem* self, void* result);
uint8_t BoolTrue(const ExecItem* self);              // the constant true
uint8_t BoolFalse(const ExecItem* self);             // the constant false
void EmptyText(const ExecItem* self, Text* result);  // the empty text

// ---- function calls (compiled by the calls module) ----

// Frame entries are counted per value type (number, text, logic, icon, map, picture, sprite,
// sound, music) and for lists; the counts of the calls being compiled are compile state
// (engine/compile_state.h).
enum FrameCounter : int32_t {
    kFrameNumber,
    kFrameText,
    kFrameLogic,
    kFrameIcon,
    kFrameMap,
    kFramePicture,
    kFrameSprite,
    kFrameSound,
    kFrameMusic,
    kFrameLists,
    kFrameCounterCount
};

// A call item holds in `a` the PROGRAM index of its callee's body until the program is
// compiled; recording it here lets CompileProgram replace that by the body's code start.
void AddCallFixup(int32_t position);

// Compiles a call of a user function in the context named by `slot_id` (20047: a command
// call); `index` -1 is the main function's call.
bool CompileCall(int32_t index, int32_t slot_id);

// ---- the driver ----

// Compiles every PROGRAM body, then the main call, then fixes up the call items.
void CompileProgram();
// After CompileProgram: why the program cannot run (an item nested deeper than the compiler
// follows, which makes the image a bad one); false when it compiled.
bool CompileFailure(char* reason, int32_t reason_size);

// Registers the names and facts of the compiler's own handlers (RegisterEngineBindings does).
void RegisterCompilerNames();
