// User function calls. A call compiles to its handler, then the push sequence (one item per
// frame entry, argument code inline), then the release sequence (one pop per table). The
// frame layout was fixed at load, so a call does no layout work and no look-up at run time:
// it appends to the value tables, enters the callee's body and drops what it appended.
#include "engine/calls.h"

#include <array>
#include <utility>

#include "engine/bindings.h"
#include "engine/compile_state.h"
#include "engine/control.h"
#include "engine/operands.h"
#include "engine/run_guard.h"
#include "engine/tree.h"

int32_t CallDepthBudget = kCallDepthLimit;

namespace {

inline bool HasChildren(const ProgItem& item) {
    return (item.flags & kItemHasChildren) != 0;
}

// ---- the tables by value type ----

template <typename T>
struct Types;
template <>
struct Types<double> {
    static ValueTable<double>& Table() { return NumberTable; }
};
template <>
struct Types<uint8_t> {
    static ValueTable<uint8_t>& Table() { return LogicTable; }
};
template <>
struct Types<Text> {
    static ValueTable<Text>& Table() { return TextTable; }
};
template <>
struct Types<Icon*> {
    static ValueTable<Icon*>& Table() { return IconTable; }
};
template <>
struct Types<Map*> {
    static ValueTable<Map*>& Table() { return MapTable; }
};
template <>
struct Types<Picture*> {
    static ValueTable<Picture*>& Table() { return PictureTable; }
};
template <>
struct Types<Sprite> {
    static ValueTable<Sprite>& Table() { return SpriteTable; }
};
template <>
struct Types<SoundData*> {
    static ValueTable<SoundData*>& Table() { return SoundTable; }
};
template <>
struct Types<MusicData*> {
    static ValueTable<MusicData*>& Table() { return MusicTable; }
};

// ---- frame handlers ----

template <typename T>
void PushInitial(const ExecItem* self) {  // a copy of the variable's initial value (slot a)
    Types<T>::Table().AppendCopy(self->a);
}
template <typename T>
void PushInitialList(const ExecItem* self) {  // b copies of slot a: one per list entry
    Types<T>::Table().AppendCopies(self->a, self->b);
}
template <typename T>
void PopFrame(const ExecItem* self) {  // drops the a entries this call pushed
    Types<T>::Table().DropLast(self->a);
}
void PushList(const ExecItem* self) {  // a copy of the list's descriptor template (a)
    ListTable.AppendCopy(self->a);
}
void PopLists(const ExecItem* self) {  // drops the a descriptors this call pushed
    ListTable.DropLast(self->a);
}

// The argument's value, evaluated in the variable's context, becomes the new entry.
void PushArgumentNumber(const ExecItem* self) {
    double value = double(RunNumAt(After(self)));
    NumberTable.Append(value);
}
// The same for a one-item operand read in place: a constant, a global or a local number.
void PushConstNumber(const ExecItem* self) {
    NumberTable.Append(ConstantOf(self + 1));
    cur = After(self) + 1;
}
void PushGlobalNumber(const ExecItem* self) {
    NumberTable.Append(NumberTable.Get(self[1].a));
    cur = After(self) + 1;
}
void PushLocalNumber(const ExecItem* self) {
    NumberTable.Append(NumberTable.Get(NumberTable.length - self[1].a));
    cur = After(self) + 1;
}
// The same for +, - or x of two operands read in place (the operator's item holds its code).
void PushArithNumber(const ExecItem* self) {
    NumberTable.Append(InPlaceArithmetic(self + 1));
    cur = After(self) + 3;
}
void PushArgumentLogic(const ExecItem*) {
    uint8_t value = RunNextBool();
    LogicTable.Append(value);
}
void PushArgumentText(const ExecItem*) {
    Text value;
    RunNextText(&value);
    TextTable.Append(value);
}
template <typename P>
void PushArgumentRef(const ExecItem*) {
    StoredValue<P> value;
    RunNextStore(value.Place());
    Types<P*>::Table().Append(value.value);
}
// A sprite argument is a definition: the entry is a fresh sprite slot showing it.
void PushArgumentSprite(const ExecItem*) {
    StoredValue<SpriteDef> value;
    RunNextStore(value.Place());
    Sprite slot;
    InitSpriteSlot(&slot, value.value);
    SpriteTable.Append(slot);
    ReleaseSpriteSlot(&slot);
}

// ---- call handlers ----

// Enters the body at `body` unless the depth budget is spent (or the stack cannot hold the
// body), then clears the return and break bits: they never travel past the call that
// returns.
__attribute__((always_inline)) inline void RunBody(int32_t body) {
    RunCheck();
    if (--CallDepthBudget >= 0 && StackHoldsBody(ExecCode.items + body)) {
        RunBlockAt(ExecCode.items + body);
    }
    ++CallDepthBudget;
    UnwindFlags &= ~(kUnwindReturn | kUnwindBreak);
}

// Runs the children of a frame sequence (a push or release sequence) as RunMany would, without
// dispatching to it: stops at any unwind flag, jumping to the sequence's end. Returns the
// position after the sequence.
inline ExecItem* RunFrameSequence(ExecItem* sequence) {
    return RunCommands(After(sequence), sequence->a + 1);
}

// Pushes the frame and runs the body; returns the release sequence's position.
inline ExecItem* PushAndRun(const ExecItem* self) {
    int32_t body = self->a;
    ExecItem* release = RunFrameSequence(After(self));
    RunBody(body);
    return release;
}
inline void ReleaseFrame(ExecItem* release) {
    cur = RunFrameSequence(release);
}

void CallCommand(const ExecItem* self) {  // a call without result
    ExecItem* release = PushAndRun(self);
    ReleaseFrame(release);
}

// The result lies b entries below the end of its table while the frame is complete.
long double CallValueNum(const ExecItem* self) {
    int32_t r = self->b;
    ExecItem* release = PushAndRun(self);
    double value = NumberTable.Get(NumberTable.length - r);
    ReleaseFrame(release);
    return value;
}
uint8_t CallValueBool(const ExecItem* self) {
    int32_t r = self->b;
    ExecItem* release = PushAndRun(self);
    uint8_t value = LogicTable.Get(LogicTable.length - r);
    ReleaseFrame(release);
    return value;
}
void CallValueText(const ExecItem* self, Text* result) {
    int32_t r = self->b;
    ExecItem* release = PushAndRun(self);
    *result = TextTable.Get(TextTable.length - r);
    ReleaseFrame(release);
}
template <typename P>
void CallValueRef(const ExecItem* self, void* result) {
    int32_t r = self->b;
    ExecItem* release = PushAndRun(self);
    ValueTable<P*>& table = Types<P*>::Table();
    StoreReference<P>(result, table.Get(table.length - r));
    ReleaseFrame(release);
}
void CallValueSprite(const ExecItem* self, void* result) {
    int32_t r = self->b;
    ExecItem* release = PushAndRun(self);
    StoreReference<SpriteDef>(result, SpriteTable.Get(SpriteTable.length - r).def);
    ReleaseFrame(release);
}

// A local function runs in the frame of the function that calls it.
void CallShared(const ExecItem* self) {
    RunBody(self->a);
    cur = After(self);
}

// Frames of numbers only (most functions): the call runs its push and release sequences
// itself, so that pushes of constants, globals, locals and initial values cost no dispatch
// and the release is one length change. The sequences' items stay as they are: any other
// push is run as its own handler, and unwinding skips exactly as RunMany would. The push
// sequence's `b` holds the frame's number count.
inline ExecItem* PushNumbers(const ExecItem* self) {
    const ExecItem* pushes = After(self);
    ExecItem* at = After(pushes);
    NumberTable.Reserve(int64_t(NumberTable.length) + pushes->b);
    // The length is kept here while pushes need no other code, and handed back to the table
    // before any operand runs (it may read locals or call).
    int32_t length = NumberTable.length;
    for (int32_t n = pushes->a + 1; n > 0; --n) {
        if (UnwindFlags != 0) {
            NumberTable.length = length;
            return at + at->skip;
        }
        HandlerPtr h = at->handler;
        double value;
        if (h.cmd == PushInitial<double>) {
            value = uint32_t(at->a) < uint32_t(length) ? NumberTable.slots[at->a] : 0.0;
            at += 1;
        } else if (h.cmd == PushConstNumber) {
            value = ConstantOf(at + 1);
            at += 2;
        } else if (h.cmd == PushLocalNumber) {
            int32_t slot = length - at[1].a;
            value = uint32_t(slot) < uint32_t(length) ? NumberTable.slots[slot] : 0.0;
            at += 2;
        } else if (h.cmd == PushGlobalNumber) {
            value = uint32_t(at[1].a) < uint32_t(length) ? NumberTable.slots[at[1].a] : 0.0;
            at += 2;
        } else if (h.cmd == PushArithNumber) {
            NumberTable.length = length;
            value = InPlaceArithmetic(at + 1);
            at += 4;
        } else if (h.cmd == PushArgumentNumber) {
            NumberTable.length = length;
            value = double(RunNumAt(at + 1));
            at = cur;
            length = NumberTable.length;
        } else {
            NumberTable.length = length;
            RunCmdAt(at);
            at = cur;
            length = NumberTable.length;
            continue;
        }
        // Capacity for the whole frame is reserved: a call inside an argument may move the
        // table, never shrink it, so each value is stored through the current slots.
        NumberTable.slots[length++] = value;
    }
    NumberTable.length = length;
    return at;
}
// The release sequence of such a frame: RunMany with one PopFrame of the numbers.
inline void PopNumbers(ExecItem* release) {
    ExecItem* pop = After(release);
    if (UnwindFlags != 0) {
        cur = pop + pop->skip;
        return;
    }
    int32_t keep = NumberTable.length - pop->a;
    NumberTable.length = keep > 0 ? keep : 0;  // numbers hold nothing to release
    cur = pop + 1;
}

void CallCommandNumbers(const ExecItem* self) {
    int32_t body = self->a;
    ExecItem* release = PushNumbers(self);
    RunBody(body);
    PopNumbers(release);
}
long double CallValueNumNumbers(const ExecItem* self) {
    int32_t body = self->a;
    int32_t r = self->b;
    ExecItem* release = PushNumbers(self);
    RunBody(body);
    double value = NumberTable.Get(NumberTable.length - r);
    PopNumbers(release);
    return value;
}

// ---- frames of numbers read in place ----
//
// Once its arguments are final, a call whose frame holds numbers only, every entry an initial
// value or an argument read in place (a constant, a global, a local, or +, - or x of two of
// those), is taken by a handler that reads each entry straight from its push item: what each
// entry is was decided at compile time and kept in the push item's spare word, so no push is
// dispatched and none can set an unwind flag. The items stay as they are, for the dump and
// for the general handler, which takes over when a flag is already set.
enum PushCode : int32_t {
    kPushInitial = 1,      // the variable's initial value (slot a)
    kPushConst = 2,        // the constant after the push
    kPushGlobal = 3,       // the global number after the push
    kPushLocal = 4,        // the local number after the push
    kPushArithFirst = 16,  // + the ArithCode of the operator after the push
};

// An operand of a pushed operator, by its kind's two bits, as InPlaceArithmetic reads it,
// with the table's length as it stands while the frame is pushed.
template <int32_t kBits>
__attribute__((always_inline)) inline double PushedOperand(const ExecItem* item,
                                                           const double* slots, int32_t length) {
    if constexpr (kBits == kOperandConst - kOperandGlobal) {
        return ConstantOf(item);
    } else if constexpr (kBits == 0) {
        return slots[item->a];
    } else {
        int32_t slot = length - item->a;
        return uint32_t(slot) < uint32_t(length) ? slots[slot] : 0.0;
    }
}
template <int32_t kCode>
__attribute__((always_inline)) inline double PushedArith(const ExecItem* op, const double* slots,
                                                         int32_t length) {
    double x = PushedOperand<(kCode >> 2) & 3>(op + 1, slots, length);
    double y = PushedOperand<kCode & 3>(op + 2, slots, length);
    return ExtendedArith(kCode, x, y);
}

// Pushes such a frame; returns the release sequence's position.
__attribute__((always_inline)) inline ExecItem* PushNumbersInPlace(const ExecItem* self) {
    const ExecItem* pushes = After(self);
    NumberTable.Reserve(int64_t(NumberTable.length) + pushes->b);
    double* slots = NumberTable.slots;
    int32_t length = NumberTable.length;
    ExecItem* at = After(pushes);
    for (int32_t n = pushes->a + 1; n > 0; --n) {
        double value;
        switch (at->reserved) {
            case kPushInitial:
                value = uint32_t(at->a) < uint32_t(length) ? slots[at->a] : 0.0;
                at += 1;
                break;
            case kPushConst:
                value = ConstantOf(at + 1);
                at += 2;
                break;
            case kPushGlobal:
                value = uint32_t(at[1].a) < uint32_t(length) ? slots[at[1].a] : 0.0;
                at += 2;
                break;
            case kPushLocal: {
                int32_t slot = length - at[1].a;
                value = uint32_t(slot) < uint32_t(length) ? slots[slot] : 0.0;
                at += 2;
                break;
            }
#define WEXEL_PUSH_ARITH(op, first, second)                                                \
    case kPushArithFirst + ((op) << 4 | (first) << 2 | (second)):                          \
        value = PushedArith<((op) << 4 | (first) << 2 | (second))>(at + 1, slots, length); \
        at += 4;                                                                           \
        break;
#define WEXEL_PUSH_ARITH_SECOND(op, first) \
    WEXEL_PUSH_ARITH(op, first, 0) WEXEL_PUSH_ARITH(op, first, 1) WEXEL_PUSH_ARITH(op, first, 2)
#define WEXEL_PUSH_ARITH_FIRST(op) \
    WEXEL_PUSH_ARITH_SECOND(op, 0) WEXEL_PUSH_ARITH_SECOND(op, 1) WEXEL_PUSH_ARITH_SECOND(op, 2)
                WEXEL_PUSH_ARITH_FIRST(kArithAdd)
                WEXEL_PUSH_ARITH_FIRST(kArithSubtract)
                WEXEL_PUSH_ARITH_FIRST(kArithMultiply)
#undef WEXEL_PUSH_ARITH_FIRST
#undef WEXEL_PUSH_ARITH_SECOND
#undef WEXEL_PUSH_ARITH
            default:
                __builtin_unreachable();  // the rule sets a code for every push
        }
        slots[length++] = value;
    }
    NumberTable.length = length;
    return at;
}

void CallCommandInPlace(const ExecItem* self) {
    if (UnwindFlags != 0) [[unlikely]] {
        CallCommandNumbers(self);
        return;
    }
    int32_t body = self->a;
    ExecItem* release = PushNumbersInPlace(self);
    RunBody(body);
    PopNumbers(release);
}
// The call's result, a double; `cur` after the call's code.
__attribute__((always_inline)) inline double CallResultInPlace(const ExecItem* self) {
    if (UnwindFlags != 0) [[unlikely]]
        return double(CallValueNumNumbers(self));
    int32_t body = self->a;
    int32_t r = self->b;
    ExecItem* release = PushNumbersInPlace(self);
    RunBody(body);
    double value = NumberTable.Get(NumberTable.length - r);
    PopNumbers(release);
    return value;
}
long double CallValueNumInPlace(const ExecItem* self) {
    return CallResultInPlace(self);
}
// Its double form, for a parent that takes the result as a double (it stays in the SSE unit).
double CallValueDoubleInPlace(const ExecItem* self) {
    return CallResultInPlace(self);
}
// A number variable assigned the result, in one step: the call's item follows the
// assignment's. A local's slot is taken when the store is made, after the frame is popped.
void AssignGlobalCallInPlace(const ExecItem* self) {
    int32_t slot = self->a;
    double value = CallResultInPlace(self + 1);
    NumberTable.Set(slot, value);
}
void AssignLocalCallInPlace(const ExecItem* self) {
    double value = CallResultInPlace(self + 1);
    NumberTable.Set(NumberTable.length - self->a, value);
}

// ---- small frames: up to two arguments read in place, then initial values ----
//
// Most calls pass one or two arguments, and the rest of the frame (the result, the locals)
// starts from initial values. A handler instance made for the codes of its arguments takes
// such a frame: no push is decoded at run time, and the slots that the compile checked (the
// initial values, global arguments, the result within the frame) are read without a check.

template <int32_t kCode>
constexpr int32_t kPushItems = kCode >= kPushArithFirst ? 4 : 2;

// Pushes one argument of code kCode at `at` (moved past it) on top of `length` entries.
template <int32_t kCode>
__attribute__((always_inline)) inline void PushArgumentOfCode(ExecItem*& at, double* slots,
                                                              int32_t& length) {
    double value;
    if constexpr (kCode == kPushConst) {
        value = ConstantOf(at + 1);
    } else if constexpr (kCode == kPushGlobal) {
        value = slots[at[1].a];
    } else if constexpr (kCode == kPushLocal) {
        int32_t slot = length - at[1].a;
        value = uint32_t(slot) < uint32_t(length) ? slots[slot] : 0.0;
    } else {
        value = PushedArith<kCode - kPushArithFirst>(at + 1, slots, length);
    }
    slots[length++] = value;
    at += kPushItems<kCode>;
}

// Enters the body unless the depth budget or the stack is spent, as RunBody does; true when
// no unwind flag is left set after it, which is the common case and costs one test.
__attribute__((always_inline)) inline bool RunBodyChecked(int32_t body) {
    RunCheck();
    ExecItem* head = ExecCode.items + body;
    if (--CallDepthBudget >= 0 && StackHoldsBodyFast(head)) RunBlockAt(head);
    ++CallDepthBudget;
    int32_t flags = UnwindFlags;
    if (flags == 0) [[likely]]
        return true;
    UnwindFlags = flags & ~(kUnwindReturn | kUnwindBreak);
    return UnwindFlags == 0;
}

// kInitial: how many initial values follow the arguments, or kAnyInitial (read from the push
// sequence at run time).
constexpr int32_t kAnyInitial = -1;
template <int32_t kInitial, int32_t... kCodes>
struct SmallFrameCall {
    static constexpr int32_t kArguments = int32_t(sizeof...(kCodes));
    static constexpr int32_t kArgumentItems = (0 + ... + kPushItems<kCodes>);

    __attribute__((always_inline)) static void Push(const ExecItem* self) {
        const ExecItem* pushes = After(self);
        NumberTable.Reserve(int64_t(NumberTable.length) + pushes->b);
        double* slots = NumberTable.slots;
        int32_t length = NumberTable.length;
        ExecItem* at = After(pushes);
        (PushArgumentOfCode<kCodes>(at, slots, length), ...);
        if constexpr (kInitial != kAnyInitial) {
            for (int32_t k = 0; k < kInitial; ++k) slots[length++] = slots[at[k].a];
        } else {
            for (int32_t initial = pushes->a + 1 - kArguments; initial > 0; --initial) {
                slots[length++] = slots[at->a];
                at += 1;
            }
        }
        NumberTable.length = length;
    }
    // The release sequence: after the pushes, whose count is read again once the body ran
    // (so that nothing but `self` is kept across it).
    __attribute__((always_inline)) static const ExecItem* ReleaseOf(const ExecItem* self) {
        const ExecItem* pushes = After(self);
        if constexpr (kInitial != kAnyInitial) {
            return pushes + 1 + kArgumentItems + kInitial;
        } else {
            return pushes + 1 + kArgumentItems + (pushes->a + 1 - kArguments);
        }
    }
    // Pops the frame as its release sequence would: one length change, or with a flag set
    // (the quit) a jump to the sequence's end.
    __attribute__((always_inline)) static void Pop(const ExecItem* self, bool clear,
                                                   int32_t length) {
        const ExecItem* pop = ReleaseOf(self) + 1;
        if (!clear) [[unlikely]] {
            cur = const_cast<ExecItem*>(pop + pop->skip);
            return;
        }
        // The body's calls popped what they pushed, so the frame is the table's top.
        NumberTable.length = length - pop->a;
        cur = const_cast<ExecItem*>(pop + 1);
    }
    __attribute__((always_inline)) static double Result(const ExecItem* self) {
        if (UnwindFlags != 0) [[unlikely]]
            return double(CallValueNumNumbers(self));
        Push(self);
        bool clear = RunBodyChecked(self->a);
        // Calls inside the body leave the table at least as long as they found it, and the
        // result lies inside the frame (checked at compile time).
        int32_t length = NumberTable.length;
        double value = NumberTable.slots[length - self->b];
        Pop(self, clear, length);
        return value;
    }
    static long double Num(const ExecItem* self) { return Result(self); }
    static double Double(const ExecItem* self) { return Result(self); }
    static void Command(const ExecItem* self) {
        if (UnwindFlags != 0) [[unlikely]] {
            CallCommandNumbers(self);
            return;
        }
        Push(self);
        bool clear = RunBodyChecked(self->a);
        Pop(self, clear, NumberTable.length);
    }
    static void AssignGlobal(const ExecItem* self) {
        double value = Result(self + 1);
        NumberTable.Set(self->a, value);
    }
    static void AssignLocal(const ExecItem* self) {
        double value = Result(self + 1);
        NumberTable.Set(NumberTable.length - self->a, value);
    }
};

// The instances, by their argument codes (0: none) and initial values.
struct SmallCall {
    int32_t initial;
    int32_t arguments;
    int32_t codes[2];
    NumHandler num;
    DoubleHandler real;
    CmdHandler command;
    CmdHandler assign_global;
    CmdHandler assign_local;
};
template <int32_t kInitial, int32_t... kCodes>
constexpr SmallCall SmallCallOf() {
    using C = SmallFrameCall<kInitial, kCodes...>;
    return {kInitial,  C::kArguments, {kCodes...},     C::Num,
            C::Double, C::Command,    C::AssignGlobal, C::AssignLocal};
}
constexpr int32_t ArithPushCode(int32_t k) {
    return kPushArithFirst + ((k / 9) << 4 | ((k / 3) % 3) << 2 | (k % 3));
}
// Every instance with kInitial initial values: no argument, one or two read in place, and
// one + - or x of two of g, c, l.
template <int32_t kInitial, int32_t... k>
constexpr std::array<SmallCall, 13 + sizeof...(k)> SmallCallsOf(
    std::integer_sequence<int32_t, k...>) {
    return {SmallCallOf<kInitial>(),
            SmallCallOf<kInitial, kPushConst>(),
            SmallCallOf<kInitial, kPushGlobal>(),
            SmallCallOf<kInitial, kPushLocal>(),
            SmallCallOf<kInitial, kPushConst, kPushConst>(),
            SmallCallOf<kInitial, kPushConst, kPushGlobal>(),
            SmallCallOf<kInitial, kPushConst, kPushLocal>(),
            SmallCallOf<kInitial, kPushGlobal, kPushConst>(),
            SmallCallOf<kInitial, kPushGlobal, kPushGlobal>(),
            SmallCallOf<kInitial, kPushGlobal, kPushLocal>(),
            SmallCallOf<kInitial, kPushLocal, kPushConst>(),
            SmallCallOf<kInitial, kPushLocal, kPushGlobal>(),
            SmallCallOf<kInitial, kPushLocal, kPushLocal>(),
            SmallCallOf<kInitial, ArithPushCode(k)>()...};
}
// Any number of initial values, and exactly one (a function's result, the common case).
constexpr auto kSmallCalls = SmallCallsOf<kAnyInitial>(std::make_integer_sequence<int32_t, 27>());
constexpr auto kSmallCallsOneInitial = SmallCallsOf<1>(std::make_integer_sequence<int32_t, 27>());

// ---- compiling ----

// What a call needs per value type (ValueType order): the context of an argument, the
// frame counter, the frame handlers.
struct TypeCalls {
    CompileFunction compile;
    FrameCounter counter;
    CmdHandler push_initial;
    CmdHandler push_initial_list;
    CmdHandler push_argument;
    CmdHandler pop;
};
const TypeCalls kTypeCalls[kValueTypeCount] = {
    {CompileNum, kFrameNumber, PushInitial<double>, PushInitialList<double>, PushArgumentNumber,
     PopFrame<double>},
    {CompileBool, kFrameLogic, PushInitial<uint8_t>, PushInitialList<uint8_t>, PushArgumentLogic,
     PopFrame<uint8_t>},
    {CompileText, kFrameText, PushInitial<Text>, PushInitialList<Text>, PushArgumentText,
     PopFrame<Text>},
    {CompileIcon, kFrameIcon, PushInitial<Icon*>, PushInitialList<Icon*>, PushArgumentRef<Icon>,
     PopFrame<Icon*>},
    {CompileMap, kFrameMap, PushInitial<Map*>, PushInitialList<Map*>, PushArgumentRef<Map>,
     PopFrame<Map*>},
    {CompilePicture, kFramePicture, PushInitial<Picture*>, PushInitialList<Picture*>,
     PushArgumentRef<Picture>, PopFrame<Picture*>},
    {CompileSprite, kFrameSprite, PushInitial<Sprite>, PushInitialList<Sprite>, PushArgumentSprite,
     PopFrame<Sprite>},
    {CompileSound, kFrameSound, PushInitial<SoundData*>, PushInitialList<SoundData*>,
     PushArgumentRef<SoundData>, PopFrame<SoundData*>},
    {CompileMusic, kFrameMusic, PushInitial<MusicData*>, PushInitialList<MusicData*>,
     PushArgumentRef<MusicData>, PopFrame<MusicData*>},
};

// Pops in release order: number, text, logic, icon, map, picture, sprite, sound, music,
// then lists (the order of the frame counters).
const CmdHandler kPopOfCounter[kFrameCounterCount] = {
    PopFrame<double>,     PopFrame<Text>,     PopFrame<uint8_t>, PopFrame<Icon*>,
    PopFrame<Map*>,       PopFrame<Picture*>, PopFrame<Sprite>,  PopFrame<SoundData*>,
    PopFrame<MusicData*>, PopLists,
};

HandlerPtr CallHandlerFor(int32_t slot_id) {
    HandlerPtr h;
    switch (slot_id) {
        case kCtxNum:
            h.num = CallValueNum;
            break;
        case kCtxBool:
            h.truth = CallValueBool;
            break;
        case kCtxTxt:
            h.text = CallValueText;
            break;
        case kCtxIcon:
            h.store = CallValueRef<Icon>;
            break;
        case kCtxMap:
            h.store = CallValueRef<Map>;
            break;
        case kCtxPic:
            h.store = CallValueRef<Picture>;
            break;
        case kCtxSpr:
            h.store = CallValueSprite;
            break;
        case kCtxSnd:
            h.store = CallValueRef<SoundData>;
            break;
        case kCtxMus:
            h.store = CallValueRef<MusicData>;
            break;
        default:
            h.cmd = CallCommand;
            break;
    }
    return h;
}

// A body the fix-up can resolve: a top-level PROGRAM item, which has a code start.
bool IsBody(int32_t program_index) {
    return ItemExists(kSectionProgram, program_index) && ProgramLink(program_index).parent == -1;
}

// The result variable of definition d for a call in context `slot_id`: its frame offset,
// or -1 when the definition has none of that type.
int32_t ResultOffset(int32_t d, int32_t slot_id) {
    if (!HasChildren(LocalItem(d))) return -1;
    int32_t end = d + LocalLink(d).subtree_size;
    for (int32_t c = d + 1; c < end; c += LocalLink(c).subtree_size) {
        if (LocalItem(c).function_id != kElementOutputParams) continue;
        int32_t oend = c + LocalLink(c).subtree_size;
        for (int32_t j = c; j < oend; ++j) {
            if (LocalItem(j).function_id == slot_id - kSlotBase) return LocalLink(j).frame_offset;
        }
        return -1;
    }
    return -1;
}

// The child of call item i that passes an argument to LOCAL item j: a reference to it with
// children of its own (groups are not entered); -1 when none.
int32_t ArgumentFor(int32_t i, int32_t j) {
    if (i < 0 || !HasChildren(ProgramItem(i))) return -1;
    int32_t end = i + ProgramLink(i).subtree_size;
    for (int32_t c = i + 1; c < end; c += ProgramLink(c).subtree_size) {
        ProgItem child = ProgramItem(c);
        if (child.ref_block == kRefLocal && child.ref_index == j && HasChildren(child)) return c;
    }
    return -1;
}

// The children of a frame sequence were chained through `skip` (each start holding the
// previous one); now each learns its distance to the sequence's end, so an unwinding
// RunMany can jump there.
void CloseChain(int32_t last_start) {
    for (int32_t q = last_start; q >= 0;) {
        int32_t previous = ItemAt(q).skip;
        ItemAt(q).skip = ExecCode.count - q;
        q = previous;
    }
}

}  // namespace

bool CompileCall(int32_t index, int32_t slot_id) {
    if (CompileFunctionOf(slot_id) == nullptr) return false;
    int32_t d = 0;  // the main function's definition
    if (index >= 0) {
        ProgItem item = ProgramItem(index);
        if (item.ref_block == kRefGlobal) {
            if (!ItemExists(kSectionGlobal, item.ref_index) ||
                GlobalItem(item.ref_index).data_block != kSectionLocal) {
                return false;
            }
            d = GlobalLink(item.ref_index).value_index;
        } else if (item.ref_block == kRefLocal) {
            // A local function: no frame of its own, and no result.
            if (!ItemExists(kSectionLocal, item.ref_index) ||
                LocalItem(item.ref_index).data_block != kSectionProgram || slot_id != kCtxCmd) {
                return false;
            }
            int32_t body = LocalLink(item.ref_index).value_index;
            if (!IsBody(body)) return false;
            AddCallFixup(Emit(CallShared, body));
            return true;
        } else {
            return false;
        }
    }
    if (!ItemExists(kSectionLocal, d) || LocalItem(d).data_block != kSectionProgram) return false;
    int32_t body = LocalLink(d).value_index;
    if (!IsBody(body)) return false;
    int32_t result_offset = -1;
    if (slot_id != kCtxCmd) {
        result_offset = ResultOffset(d, slot_id);
        if (result_offset < 0) return false;
    }

    int32_t call = Emit(CallHandlerFor(slot_id), body, result_offset);
    AddCallFixup(call);

    // Push sequence: the definition's items in order, each argument compiled inline. Reads
    // of the caller's locals inside an argument see the entries pushed before it through the
    // pending counts.
    int32_t* pending = Compiler().pending_frames;
    int32_t counts[kFrameCounterCount] = {};
    int32_t pushes = Emit(RunMany, -1);
    int32_t last_start = -1;
    int32_t end = d + LocalLink(d).subtree_size;
    for (int32_t j = d; j < end; ++j) {
        ProgItem item = LocalItem(j);
        const ItemLink& link = LocalLink(j);
        int32_t counter;
        int32_t m = 1;
        int32_t start = ExecCode.count;
        int32_t type = ValueTypeOfFunction(item.function_id);
        if (type >= 0) {
            // A variable without an initial slot gets its entry too, holding the empty value
            // (the frame layout counts it).
            const TypeCalls& calls = kTypeCalls[type];
            if (link.list >= 0) m = ListTable.Get(link.list).size;
            int32_t argument = m == 1 ? ArgumentFor(index, j) : -1;
            if (argument < 0 ||
                !EmitWithOperand(calls.compile, argument, HandlerPtr{.cmd = calls.push_argument})) {
                if (m == 1) {
                    Emit(calls.push_initial, link.value_index);
                } else {
                    Emit(calls.push_initial_list, link.value_index, m);
                }
            }
            counter = calls.counter;
        } else if (item.function_id == kElementList) {
            Emit(PushList, link.list);
            counter = kFrameLists;
        } else {
            continue;
        }
        ItemAt(start).skip = last_start;
        last_start = start;
        ++ItemAt(pushes).a;
        counts[counter] += m;
        pending[counter] += m;
    }
    CloseChain(last_start);

    // Release sequence: one pop per table the frame used.
    int32_t pops = Emit(RunMany, -1);
    last_start = -1;
    for (int32_t k = 0; k < kFrameCounterCount; ++k) {
        if (counts[k] == 0) continue;
        int32_t start = Emit(kPopOfCounter[k], counts[k]);
        ItemAt(start).skip = last_start;
        last_start = start;
        ++ItemAt(pops).a;
        pending[k] -= counts[k];
    }
    CloseChain(last_start);

    bool numbers_only = counts[kFrameNumber] > 0;
    for (int32_t k = 0; k < kFrameCounterCount; ++k) {
        if (k != kFrameNumber && counts[k] != 0) numbers_only = false;
    }
    if (numbers_only && (slot_id == kCtxCmd || slot_id == kCtxNum)) {
        ItemAt(pushes).b = counts[kFrameNumber];
        if (slot_id == kCtxCmd) {
            ItemAt(call).handler.cmd = CallCommandNumbers;
        } else {
            ItemAt(call).handler.num = CallValueNumNumbers;
        }
    }
    return true;
}

namespace {

// The rule of a pushed number argument: one that is read in place, or +, - or x of two
// operands read in place, is pushed by the push itself.
void PushNumberRule(CompileState& state, int32_t position) {
    ExecItem& push = ItemAt(position);
    const HandlerFacts* operand = FactsOf(ItemAt(position + 1).handler);
    if (operand == nullptr) return;
    int32_t end = ItemEnd(state, position + 1);
    if (end == position + 2) {
        switch (operand->kind) {
            case kOperandConst:
                push.handler.cmd = PushConstNumber;
                return;
            case kOperandGlobal:
                push.handler.cmd = PushGlobalNumber;
                return;
            case kOperandLocal:
                push.handler.cmd = PushLocalNumber;
                return;
            default:
                break;
        }
    }
    if (operand->arith >= 0 && end == position + 4) {
        push.handler.cmd = PushArithNumber;
        ItemAt(position + 1).reserved = operand->arith;
    }
}

// The instance for a frame of numbers read in place whose pushes (their codes set) are up to
// two arguments, then initial values whose slots lie in the table, with the result (for a
// value call) inside the frame; null for any other frame.
const SmallCall* SmallCallFor(const ExecItem& call, int32_t pushes) {
    int32_t codes[2] = {};
    int32_t arguments = 0;
    int32_t initial = 0;
    int32_t at = pushes + 1;
    for (int32_t k = 0; k <= ItemAt(pushes).a; ++k) {
        const ExecItem& push = ItemAt(at);
        int32_t code = push.reserved;
        if (code == kPushInitial) {
            if (uint32_t(push.a) >= uint32_t(NumberTable.length)) return nullptr;
            ++initial;
            at += 1;
            continue;
        }
        if (k != arguments || arguments == 2) return nullptr;  // not all arguments first
        if (code == kPushGlobal && uint32_t(ItemAt(at + 1).a) >= uint32_t(NumberTable.length))
            return nullptr;
        codes[arguments++] = code;
        at += code >= kPushArithFirst ? 4 : 2;
    }
    if (call.handler.cmd != CallCommandNumbers && (call.b < 1 || call.b > ItemAt(pushes).b))
        return nullptr;
    auto matches = [&](const SmallCall& c) {
        return c.arguments == arguments && c.codes[0] == codes[0] && c.codes[1] == codes[1];
    };
    if (initial == 1) {
        for (const SmallCall& c : kSmallCallsOneInitial) {
            if (matches(c)) return &c;
        }
    }
    for (const SmallCall& c : kSmallCalls) {
        if (matches(c)) return &c;
    }
    return nullptr;
}

// The rule of a call of a frame of numbers: when every push reads in place (its own rule has
// run: the pushes follow the call), each gets its code and the call its in-place handler.
void NumbersCallRule(CompileState&, int32_t position) {
    ExecItem& call = ItemAt(position);
    int32_t pushes = position + 1;
    int32_t at = pushes + 1;
    for (int32_t n = ItemAt(pushes).a + 1; n > 0; --n) {
        CmdHandler h = ItemAt(at).handler.cmd;
        if (h == PushInitial<double>) {
            ItemAt(at).reserved = kPushInitial;
            at += 1;
        } else if (h == PushConstNumber) {
            ItemAt(at).reserved = kPushConst;
            at += 2;
        } else if (h == PushGlobalNumber) {
            ItemAt(at).reserved = kPushGlobal;
            at += 2;
        } else if (h == PushLocalNumber) {
            ItemAt(at).reserved = kPushLocal;
            at += 2;
        } else if (h == PushArithNumber) {
            ItemAt(at).reserved = kPushArithFirst + ItemAt(at + 1).reserved;
            at += 4;
        } else {
            return;  // an argument that runs: the general handler stays
        }
    }
    const SmallCall* small = SmallCallFor(call, pushes);
    if (call.handler.cmd == CallCommandNumbers) {
        call.handler.cmd = small != nullptr ? small->command : CallCommandInPlace;
    } else {
        call.handler.num = small != nullptr ? small->num : CallValueNumInPlace;
    }
}

const HandlerFacts kCallFacts[] = {
    {.handler = Handler(PushArgumentNumber), .rule = PushNumberRule},
    {.handler = Handler(CallCommandNumbers), .rule = NumbersCallRule},
    {.handler = Handler(CallValueNumNumbers), .rule = NumbersCallRule},
    {.handler = Handler(CallValueNumInPlace),
     .kind = kOperandDouble,
     .double_form = CallValueDoubleInPlace,
     .assign_global = AssignGlobalCallInPlace,
     .assign_local = AssignLocalCallInPlace},
    {.handler = {.real = CallValueDoubleInPlace}, .name = "CallValueDoubleInPlace"},
};

const HandlerName kCallNames[] = {
    Named(CallCommand, "CallCommand"),
    Named(CallValueNum, "CallValueNum"),
    Named(CallValueBool, "CallValueBool"),
    Named(CallValueText, "CallValueText"),
    Named(CallValueRef<Icon>, "CallValueIcon"),
    Named(CallValueRef<Map>, "CallValueMap"),
    Named(CallValueRef<Picture>, "CallValuePicture"),
    Named(CallValueSprite, "CallValueSprite"),
    Named(CallValueRef<SoundData>, "CallValueSound"),
    Named(CallValueRef<MusicData>, "CallValueMusic"),
    Named(CallShared, "CallShared"),
    Named(CallCommandNumbers, "CallCommandNumbers"),
    Named(CallValueNumNumbers, "CallValueNumNumbers"),
    Named(CallCommandInPlace, "CallCommandInPlace"),
    Named(CallValueNumInPlace, "CallValueNumInPlace"),
    Named(AssignGlobalCallInPlace, "real:=CallInPlace"),
    Named(AssignLocalCallInPlace, "real_local:=CallInPlace"),
    Named(PushConstNumber, "PushConstNumber"),
    Named(PushGlobalNumber, "PushGlobalNumber"),
    Named(PushLocalNumber, "PushLocalNumber"),
    Named(PushArithNumber, "PushArithNumber"),
    Named(PushInitial<double>, "PushInitialNumber"),
    Named(PushInitial<uint8_t>, "PushInitialLogic"),
    Named(PushInitial<Text>, "PushInitialText"),
    Named(PushInitial<Icon*>, "PushInitialIcon"),
    Named(PushInitial<Map*>, "PushInitialMap"),
    Named(PushInitial<Picture*>, "PushInitialPicture"),
    Named(PushInitial<Sprite>, "PushInitialSprite"),
    Named(PushInitial<SoundData*>, "PushInitialSound"),
    Named(PushInitial<MusicData*>, "PushInitialMusic"),
    Named(PushInitialList<double>, "PushInitialListNumber"),
    Named(PushInitialList<uint8_t>, "PushInitialListLogic"),
    Named(PushInitialList<Text>, "PushInitialListText"),
    Named(PushInitialList<Icon*>, "PushInitialListIcon"),
    Named(PushInitialList<Map*>, "PushInitialListMap"),
    Named(PushInitialList<Picture*>, "PushInitialListPicture"),
    Named(PushInitialList<Sprite>, "PushInitialListSprite"),
    Named(PushInitialList<SoundData*>, "PushInitialListSound"),
    Named(PushInitialList<MusicData*>, "PushInitialListMusic"),
    Named(PushArgumentNumber, "PushArgumentNumber"),
    Named(PushArgumentLogic, "PushArgumentLogic"),
    Named(PushArgumentText, "PushArgumentText"),
    Named(PushArgumentRef<Icon>, "PushArgumentIcon"),
    Named(PushArgumentRef<Map>, "PushArgumentMap"),
    Named(PushArgumentRef<Picture>, "PushArgumentPicture"),
    Named(PushArgumentSprite, "PushArgumentSprite"),
    Named(PushArgumentRef<SoundData>, "PushArgumentSound"),
    Named(PushArgumentRef<MusicData>, "PushArgumentMusic"),
    Named(PopFrame<double>, "PopFrameNumber"),
    Named(PopFrame<uint8_t>, "PopFrameLogic"),
    Named(PopFrame<Text>, "PopFrameText"),
    Named(PopFrame<Icon*>, "PopFrameIcon"),
    Named(PopFrame<Map*>, "PopFrameMap"),
    Named(PopFrame<Picture*>, "PopFramePicture"),
    Named(PopFrame<Sprite>, "PopFrameSprite"),
    Named(PopFrame<SoundData*>, "PopFrameSound"),
    Named(PopFrame<MusicData*>, "PopFrameMusic"),
    Named(PushList, "PushList"),
    Named(PopLists, "PopLists"),
};

// The small-frame instances, named by their arguments' codes, and "+1" for one initial value
// ("CallValueNumInPlace(l-c)+1"). Names and facts are made when the program is built, so that
// start-up does not spend time on them.
constexpr int32_t kSmallCallCount = int32_t(kSmallCalls.size() + kSmallCallsOneInitial.size());
constexpr int32_t kSmallCallForms = 5;  // value, double form, command, two assignments
constexpr const char* kSmallCallBases[kSmallCallForms] = {
    "CallValueNumInPlace", "CallValueDoubleInPlace", "CallCommandInPlace", "real:=CallInPlace",
    "real_local:=CallInPlace"};
using SmallCallName = std::array<char, 40>;

constexpr const SmallCall& SmallCallAt(int32_t i) {
    int32_t any = int32_t(kSmallCalls.size());
    return i < any ? kSmallCalls[size_t(i)] : kSmallCallsOneInitial[size_t(i - any)];
}
constexpr void Append(SmallCallName& out, int32_t& used, const char* part) {
    for (; *part != '\0'; ++part) out[size_t(used++)] = *part;
}
constexpr void AppendCode(SmallCallName& out, int32_t& used, int32_t code) {
    constexpr char kKinds[] = "gcl";
    if (code == kPushConst) {
        Append(out, used, "c");
    } else if (code == kPushGlobal) {
        Append(out, used, "g");
    } else if (code == kPushLocal) {
        Append(out, used, "l");
    } else {
        int32_t arith = code - kPushArithFirst;
        out[size_t(used++)] = kKinds[(arith >> 2) & 3];
        out[size_t(used++)] = "+-x"[arith >> 4];
        out[size_t(used++)] = kKinds[arith & 3];
    }
}
constexpr SmallCallName SmallCallNameOf(int32_t i) {
    const SmallCall& c = SmallCallAt(i / kSmallCallForms);
    SmallCallName out{};
    int32_t used = 0;
    Append(out, used, kSmallCallBases[i % kSmallCallForms]);
    Append(out, used, "(");
    for (int32_t k = 0; k < c.arguments; ++k) {
        if (k > 0) Append(out, used, ",");
        AppendCode(out, used, c.codes[k]);
    }
    Append(out, used, ")");
    if (c.initial == 1) Append(out, used, "+1");
    return out;
}
template <size_t... k>
constexpr std::array<SmallCallName, sizeof...(k)> SmallCallNamesOf(std::index_sequence<k...>) {
    return {SmallCallNameOf(int32_t(k))...};
}
constexpr auto kSmallCallNames =
    SmallCallNamesOf(std::make_index_sequence<size_t(kSmallCallCount* kSmallCallForms)>());

constexpr HandlerFacts SmallCallFactsOf(int32_t i) {
    const SmallCall& c = SmallCallAt(i / kSmallCallForms);
    const char* name = kSmallCallNames[size_t(i)].data();
    switch (i % kSmallCallForms) {
        case 0:
            return {.handler = Handler(c.num),
                    .name = name,
                    .kind = kOperandDouble,
                    .double_form = c.real,
                    .assign_global = c.assign_global,
                    .assign_local = c.assign_local};
        case 1:
            return {.handler = {.real = c.real}, .name = name};
        case 2:
            return {.handler = Handler(c.command), .name = name};
        case 3:
            return {.handler = Handler(c.assign_global), .name = name};
        default:
            return {.handler = Handler(c.assign_local), .name = name};
    }
}
template <size_t... k>
constexpr std::array<HandlerFacts, sizeof...(k)> SmallCallFactsOf(std::index_sequence<k...>) {
    return {SmallCallFactsOf(int32_t(k))...};
}
constexpr auto kSmallCallFacts =
    SmallCallFactsOf(std::make_index_sequence<size_t(kSmallCallCount* kSmallCallForms)>());

}  // namespace

void RegisterCallNames() {
    RegisterHandlerNames(kCallNames);
    RegisterHandlerFacts(kCallFacts);
    RegisterHandlerFacts(kSmallCallFacts);
}
