// Variable reads and assignments of every value type in their four addressing modes, the
// list properties, and the exit code. Slots are resolved at compile time: a global is a
// fixed slot, a local lies at a fixed distance from the current end of its table, and a list
// variable adds its list's current entry.
#include <cstdio>
#include <string_view>

#include "engine/calls.h"
#include "engine/compile_owners.h"
#include "engine/displayed_map.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/sprite_access.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/exit.h"
#include "startup/int_conversion.h"
#include "values/number.h"
#include "values/number_operands.h"

void (*DisplayedMapReplaced)() = nullptr;

// The join of texts and the number-to-text (values/text_ops.cpp): `t := t + ...` appends to
// t in place.

SpriteAccessHooks SpriteAccess = {nullptr};

namespace {

// ListCurrent with the common steps taken without a division: an index in range and a step
// of less than one size (as every assigned step is) leave the next index at most one size
// outside. Anything else takes the general reduction.
inline int32_t StepList(ListDescriptor& d) {
    int32_t current = d.index;
    if (d.step == 0) return current;
    int64_t next = int64_t(current) + d.step;
    int64_t size = d.size;
    if (uint64_t(next) < uint64_t(size)) {
        d.index = int32_t(next);
    } else if (next >= size && next - size < size) {
        d.index = int32_t(next - size);
    } else if (next < 0 && next + size >= 0) {
        d.index = int32_t(next + size);
    } else {
        return ListCurrent(d);
    }
    return current;
}

// The descriptor of a local list: b entries below the end of the list table.
inline int32_t LocalListCurrent(int32_t b) {
    ListDescriptor* d = ListTable.At(ListTable.length - b);
    return d != nullptr ? StepList(*d) : 0;
}
inline int32_t GlobalListCurrent(int32_t b) {
    ListDescriptor* d = ListTable.At(b);
    return d != nullptr ? StepList(*d) : 0;
}

// The four modes, shared by every type: the slot of the variable now.
struct Global {
    template <typename T>
    static int32_t Slot(const ValueTable<T>&, const ExecItem* self) {
        return self->a;
    }
};
struct GlobalList {
    template <typename T>
    static int32_t Slot(const ValueTable<T>&, const ExecItem* self) {
        return self->a + GlobalListCurrent(self->b);
    }
};
struct Local {
    template <typename T>
    static int32_t Slot(const ValueTable<T>& table, const ExecItem* self) {
        return table.length - self->a;
    }
};
struct LocalList {
    template <typename T>
    static int32_t Slot(const ValueTable<T>& table, const ExecItem* self) {
        return table.length - self->a + LocalListCurrent(self->b);
    }
};

// The tables of the reference types.
template <typename P>
ValueTable<P*>& RefTable();
template <>
ValueTable<Icon*>& RefTable<Icon>() {
    return IconTable;
}
template <>
ValueTable<Map*>& RefTable<Map>() {
    return MapTable;
}
template <>
ValueTable<Picture*>& RefTable<Picture>() {
    return PictureTable;
}
template <>
ValueTable<SoundData*>& RefTable<SoundData>() {
    return SoundTable;
}
template <>
ValueTable<MusicData*>& RefTable<MusicData>() {
    return MusicTable;
}

// ---- reads ----

template <typename Mode>
long double ReadNumber(const ExecItem* self) {  // the number in the variable's slot
    return NumberTable.Get(Mode::Slot(NumberTable, self));
}
template <typename Mode>
uint8_t ReadLogic(const ExecItem* self) {  // the logic byte in the variable's slot
    return LogicTable.Get(Mode::Slot(LogicTable, self));
}
template <typename Mode>
void ReadText(const ExecItem* self, Text* result) {  // a new reference to the slot's text
    *result = TextTable.Get(Mode::Slot(TextTable, self));
}
template <typename P, typename Mode>
void ReadRef(const ExecItem* self, void* result) {  // a new reference to the slot's value
    ValueTable<P*>& table = RefTable<P>();
    StoreReference<P>(result, table.Get(Mode::Slot(table, self)));
}
template <typename Mode>
void ReadSprite(const ExecItem* self, void* result) {  // a new reference to the definition
    StoreReference<SpriteDef>(result, SpriteTable.Get(Mode::Slot(SpriteTable, self)).def);
}

// ---- assignments: the slot is taken before the new value is evaluated ----

template <typename Mode>
void AssignNumber(const ExecItem* self) {  // slot := number (rounded to double)
    int32_t slot = Mode::Slot(NumberTable, self);
    double value = double(RunNumAt(After(self)));
    NumberTable.Set(slot, value);
}
// The same with a one-item value read in place (a constant, a global or a local number),
// which then costs no dispatch; `cur` is stepped over it.
struct ConstValue {
    static double Of(const ExecItem* item) { return ConstantOf(item); }
};
struct GlobalValue {
    static double Of(const ExecItem* item) { return NumberTable.Get(item->a); }
};
struct LocalValue {
    static double Of(const ExecItem* item) { return NumberTable.Get(NumberTable.length - item->a); }
};
template <typename Mode, typename Value>
void AssignNumberInPlace(const ExecItem* self) {
    int32_t slot = Mode::Slot(NumberTable, self);
    NumberTable.Set(slot, Value::Of(self + 1));
    cur = After(self) + 1;
}

// x + y, x - y and x * y of two such operands, as the operators compute them: in extended
// precision, rounded to double by the store.
struct AddValues {
    static double Of(double x, double y) { return double((long double)x + y); }
};
struct SubtractValues {
    static double Of(double x, double y) { return double((long double)x - y); }
};
struct MultiplyValues {
    static double Of(double x, double y) { return double((long double)x * y); }
};
// slot := x op y: the operator's item and its two one-item operands stay in the code and are
// stepped over.
template <typename Mode, typename Op, typename A, typename B>
void AssignArithInPlace(const ExecItem* self) {
    int32_t slot = Mode::Slot(NumberTable, self);
    const ExecItem* op = After(self);
    double value = Op::Of(A::Of(op + 1), B::Of(op + 2));
    NumberTable.Set(slot, value);
    cur = After(op) + 2;
}

template <typename Mode>
void AssignLogic(const ExecItem* self) {  // slot := truth byte
    int32_t slot = Mode::Slot(LogicTable, self);
    uint8_t value = RunNextBool();
    LogicTable.Set(slot, value);
}
template <typename Mode>
void AssignText(const ExecItem* self) {  // slot := text (reference)
    int32_t slot = Mode::Slot(TextTable, self);
    Text value;
    RunNextText(&value);
    TextTable.Set(slot, value);
}

// slot := slot + further texts, where the join's first operand reads this same variable.
// The join would hold a second reference to the slot's text and copy it to append; here the
// further texts are joined first, and when the slot still holds the text it held (they may
// have run a call that assigned it), the slot's own reference is the only one left, so the
// text grows in place and building a text piece by piece stays linear.
template <typename Mode>
void AssignJoinedText(const ExecItem* self) {
    int32_t slot = Mode::Slot(TextTable, self);
    const ExecItem* join = After(self);
    cur = After(join) + 1;  // past the join and its read of this variable
    Text head = TextTable.Get(slot);
    Text tail;
    for (int32_t n = join->a; n > 0; --n) {
        Text part;
        RunNextText(&part);
        tail.Append(part);
    }
    Text* place = TextTable.At(slot);
    if (place == nullptr) return;
    if (place->Block() == head.Block()) {
        head.Clear();
        place->Append(tail);
    } else {
        head.Append(tail);
        TextTable.Set(slot, head);
    }
}

// The same for `t := t + num_to_text(x)`: the number's bytes go straight onto the text,
// with no text of their own in between.
template <typename Mode>
void AssignJoinedNumber(const ExecItem* self) {
    int32_t slot = Mode::Slot(TextTable, self);
    const ExecItem* number = After(self) + 2;  // the join, its read of this variable, then this
    Text head = TextTable.Get(slot);
    char bytes[kNumberTextMaxBytes];
    int32_t n = FormatNumber(double(RunNumAt(After(number))), bytes);
    Text* place = TextTable.At(slot);
    if (place == nullptr) return;
    if (place->Block() == head.Block()) {
        head.Clear();
        place->Append(bytes, n);
    } else {
        head.Append(bytes, n);
        TextTable.Set(slot, head);
    }
}

template <typename P, typename Mode>
void AssignRef(const ExecItem* self) {  // slot := value (reference)
    ValueTable<P*>& table = RefTable<P>();
    int32_t slot = Mode::Slot(table, self);
    StoredValue<P> value;
    RunNextStore(value.Place());
    table.Set(slot, value.value);
}

// Global map slot 0 is the map the main window shows: it is stored with storage of its own,
// because the frame and the program's cell changes work on it in place.
void AssignDisplayedMap(const ExecItem* self) {
    int32_t slot = self->a;
    StoredValue<Map> value;
    RunNextStore(value.Place());
    MapTable.Set(slot, value.value);
    if (Map** shown = MapTable.At(slot)) MakeUniqueMap(shown);
    if (DisplayedMapReplaced != nullptr) DisplayedMapReplaced();
}

void AssignReturnCode(const ExecItem*) {  // ExitCode := value rounded half up, 0 .. 2^32 - 1
    double value = FetchNumber();
    int64_t r = TruncToInt64(value + 0.5);
    // NaN and values beyond 64 bits truncate to 0.
    if (r < 0) r = 0;
    if (r > 4294967295) r = 4294967295;
    ExitCode = uint32_t(r);
}

// ---- list properties ----

// Global lists: descriptor a. Local lists: descriptor a entries below the list table's end.
struct GlobalDescriptor {
    static ListDescriptor* At(int32_t a) { return ListTable.At(a); }
};
struct LocalDescriptor {
    static ListDescriptor* At(int32_t a) { return ListTable.At(ListTable.length - a); }
};

template <typename Where>
long double ReadListIndex(const ExecItem* self) {  // the current entry, not stepping
    const ListDescriptor* d = Where::At(self->a);
    return d != nullptr ? d->index : 0;
}
template <typename Where>
long double ReadListAuto(const ExecItem* self) {  // the automatic step
    const ListDescriptor* d = Where::At(self->a);
    return d != nullptr ? d->step : 0;
}
// The descriptor is addressed after the value: a call in the value may move the list table.
template <typename Where>
void AssignListIndex(const ExecItem* self) {  // index := value reduced into 0 .. size - 1
    int32_t a = self->a;
    int32_t v = NumToInt(double(RunNumAt(After(self))));
    ListDescriptor* d = Where::At(a);
    if (d == nullptr || d->size < 1) return;
    int32_t index = v % d->size;
    d->index = index < 0 ? index + d->size : index;
}
template <typename Where>
void AssignListAuto(const ExecItem* self) {  // step := value reduced toward zero, sign kept
    int32_t a = self->a;
    int32_t v = NumToInt(double(RunNumAt(After(self))));
    ListDescriptor* d = Where::At(a);
    if (d == nullptr || d->size < 1) return;
    d->step = v % d->size;
}

// ---- in-place arithmetic ----

InPlaceKind InPlaceKindOf(const ExecItem& item) {
    if (IsNumberConstant(item)) return kInPlaceConst;
    if (IsGlobalNumberRead(item)) return kInPlaceGlobal;
    if (IsLocalNumberRead(item)) return kInPlaceLocal;
    return kNotInPlace;
}

template <typename Mode, typename Op, typename A>
CmdHandler PickSecond(int32_t second) {
    switch (second) {
        case kInPlaceConst:
            return AssignArithInPlace<Mode, Op, A, ConstValue>;
        case kInPlaceGlobal:
            return AssignArithInPlace<Mode, Op, A, GlobalValue>;
        default:
            return AssignArithInPlace<Mode, Op, A, LocalValue>;
    }
}
template <typename Mode, typename Op>
CmdHandler PickFirst(int32_t first, int32_t second) {
    switch (first) {
        case kInPlaceConst:
            return PickSecond<Mode, Op, ConstValue>(second);
        case kInPlaceGlobal:
            return PickSecond<Mode, Op, GlobalValue>(second);
        default:
            return PickSecond<Mode, Op, LocalValue>(second);
    }
}
template <typename Mode>
CmdHandler AssignArithFor(int32_t code) {
    int32_t op = code / 9, first = code / 3 % 3, second = code % 3;
    switch (op) {
        case 0:
            return PickFirst<Mode, AddValues>(first, second);
        case 1:
            return PickFirst<Mode, SubtractValues>(first, second);
        default:
            return PickFirst<Mode, MultiplyValues>(first, second);
    }
}

// ---- compiling ----

// A variable reference resolved at compile time.
struct Resolved {
    int32_t mode;  // 0 global, 1 global list entry, 2 local, 3 local list entry
    int32_t a;
    int32_t b;
};

// Resolves the variable that PROGRAM item `index` refers to; false when the referred item
// does not exist, is not of type `function_id`, or has no slot in a table of `length`.
// `pending` and `pending_lists` are the entries that calls being compiled around the read
// have already pushed.
bool Resolve(int32_t index, int32_t function_id, int32_t table_length, int32_t pending,
             int32_t pending_lists, Resolved* out) {
    ProgItem item = ProgramItem(index);
    int32_t section = item.ref_block;
    if ((section != kRefGlobal && section != kRefLocal) || !ItemExists(section, item.ref_index)) {
        return false;
    }
    if (Item(section, item.ref_index).function_id != function_id) return false;
    const ItemLink& link = Link(section, item.ref_index);
    if (link.value_index < 0 || link.value_index >= table_length) return false;
    if (section == kRefGlobal) {
        if (link.list < 0) {
            *out = {0, link.value_index, -1};
        } else {
            if (link.list >= ListTable.length) return false;
            *out = {1, link.value_index, link.list};
        }
        return true;
    }
    // Locals exist only within their function's frame: their distance from the table end.
    if (link.frame_offset < 0) return false;
    int32_t a = link.frame_offset + pending;
    if (link.list < 0) {
        *out = {2, a, -1};
    } else {
        if (link.list_offset < 0) return false;
        *out = {3, a, link.list_offset + pending_lists};
    }
    return true;
}

// A read in an expression: inside a call's arguments, the pending entries count.
bool ResolveRead(int32_t index, int32_t function_id, int32_t table_length, FrameCounter counter,
                 Resolved* out) {
    return Resolve(index, function_id, table_length, PendingFrameCounts[counter],
                   PendingFrameCounts[kFrameLists], out);
}
// Command assignments never add the pending counts: no call is being compiled around a
// command.
bool ResolveTarget(int32_t index, int32_t function_id, int32_t table_length, Resolved* out) {
    return Resolve(index, function_id, table_length, 0, 0, out);
}

// A sprite variable's value or property: resolved here, compiled by the sprite engine.
CompileResult CompileSpriteAccess(int32_t index, Context context) {
    if (SpriteAccess.compile == nullptr) return CompileResult::kNotMine;
    int32_t id = ProgramItem(index).function_id;
    Resolved r;
    bool found = context == Context::Cmd
                     ? ResolveTarget(index, id, SpriteTable.length, &r)
                     : ResolveRead(index, id, SpriteTable.length, kFrameSprite, &r);
    if (!found) return CompileResult::kFailed;
    return SpriteAccess.compile(index, context, r.mode, r.a, r.b);
}

// The list property item (FunctionId 255, 256 or 257) that PROGRAM item `index` refers to:
// its descriptor as the handler addresses it (global: the descriptor; local: the distance
// from the list table's end), its list's size, and whether it is local.
bool ResolveListProperty(int32_t index, int32_t pending_lists, int32_t* a, int32_t* size,
                         bool* local) {
    ProgItem item = ProgramItem(index);
    int32_t section = item.ref_block;
    if ((section != kRefGlobal && section != kRefLocal) || !ItemExists(section, item.ref_index)) {
        return false;
    }
    if (Item(section, item.ref_index).function_id != item.function_id) return false;
    const ItemLink& link = Link(section, item.ref_index);
    if (link.list < 0 || link.list >= ListTable.length) return false;
    *size = ListTable.Get(link.list).size;
    *local = section == kRefLocal;
    if (!*local) {
        *a = link.list;
        return true;
    }
    if (link.list_offset < 0) return false;
    *a = link.list_offset + pending_lists;
    return true;
}

template <template <typename> class Handler, typename H>
H Variant(int32_t mode) {
    switch (mode) {
        case 0:
            return Handler<Global>::get();
        case 1:
            return Handler<GlobalList>::get();
        case 2:
            return Handler<Local>::get();
        default:
            return Handler<LocalList>::get();
    }
}

template <typename Mode>
struct ReadNumberOf {
    static NumHandler get() { return ReadNumber<Mode>; }
};
template <typename Mode>
struct ReadLogicOf {
    static BoolHandler get() { return ReadLogic<Mode>; }
};
template <typename Mode>
struct ReadTextOf {
    static TextHandler get() { return ReadText<Mode>; }
};
template <typename Mode>
struct ReadSpriteOf {
    static StoreHandler get() { return ReadSprite<Mode>; }
};
template <typename P>
struct ReadRefOf {
    template <typename Mode>
    struct In {
        static StoreHandler get() { return ReadRef<P, Mode>; }
    };
};
template <typename Mode>
struct AssignNumberOf {
    static CmdHandler get() { return AssignNumber<Mode>; }
};
template <typename Mode>
struct AssignLogicOf {
    static CmdHandler get() { return AssignLogic<Mode>; }
};
template <typename Mode>
struct AssignTextOf {
    static CmdHandler get() { return AssignText<Mode>; }
};
template <typename P>
struct AssignRefOf {
    template <typename Mode>
    struct In {
        static CmdHandler get() { return AssignRef<P, Mode>; }
    };
};

CompileResult Result(bool compiled) {
    return compiled ? CompileResult::kCompiled : CompileResult::kFailed;
}

HandlerPtr Cmd(CmdHandler h) {
    return HandlerPtr{.cmd = h};
}

// Reads of a storing context's own type.
template <typename P, int32_t kFunctionId, FrameCounter kCounter>
CompileResult CompileRefRead(int32_t index) {
    if (ProgramItem(index).function_id != kFunctionId) return CompileResult::kNotMine;
    Resolved r;
    if (!ResolveRead(index, kFunctionId, RefTable<P>().length, kCounter, &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadRefOf<P>::template In, StoreHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

template <typename P, int32_t kFunctionId, CompileFunction kCompile>
CompileResult CompileRefAssignment(int32_t index) {
    Resolved r;
    if (!ResolveTarget(index, kFunctionId, RefTable<P>().length, &r)) {
        return CompileResult::kFailed;
    }
    return Result(EmitWithOperand(
        kCompile, index, Cmd(Variant<AssignRefOf<P>::template In, CmdHandler>(r.mode)), r.a, r.b));
}

CompileResult CompileTextAssignment(int32_t index) {
    Resolved r;
    if (!ResolveTarget(index, 51, TextTable.length, &r)) return CompileResult::kFailed;
    int32_t p = ExecCode.count;
    if (!EmitWithOperand(CompileText, index, Cmd(Variant<AssignTextOf, CmdHandler>(r.mode)), r.a,
                         r.b)) {
        return CompileResult::kFailed;
    }
    // t := t + ...: the join's first operand is a one-item read of this very slot. List
    // entries are left alone: their read steps the list again.
    const ExecItem& value = ItemAt(p + 1);
    if ((r.mode == 0 || r.mode == 2) && IsTextJoin(value) && value.a >= 1 &&
        p + 2 < ExecCode.count) {
        const ExecItem& first = ItemAt(p + 2);
        TextHandler read = r.mode == 0 ? ReadText<Global> : ReadText<Local>;
        if (first.handler.text == read && first.a == r.a) {
            bool global = r.mode == 0;
            ItemAt(p).handler.cmd = global ? AssignJoinedText<Global> : AssignJoinedText<Local>;
            // One further operand, a number-to-text, whose code ends the assignment.
            if (value.a == 1 && p + 3 < ExecCode.count && IsNumToText(ItemAt(p + 3))) {
                ItemAt(p).handler.cmd =
                    global ? AssignJoinedNumber<Global> : AssignJoinedNumber<Local>;
            }
        }
    }
    return CompileResult::kCompiled;
}

CompileResult CompileMapAssignment(int32_t index) {
    Resolved r;
    if (!ResolveTarget(index, 48, MapTable.length, &r)) return CompileResult::kFailed;
    CmdHandler h = r.mode == 0 && r.a == 0
                       ? AssignDisplayedMap
                       : Variant<AssignRefOf<Map>::template In, CmdHandler>(r.mode);
    return Result(EmitWithOperand(CompileMap, index, Cmd(h), r.a, r.b));
}

CompileResult CompileListPropertyAssignment(int32_t index, bool auto_step) {
    int32_t a;
    int32_t size;
    bool local;
    if (!ResolveListProperty(index, 0, &a, &size, &local)) return CompileResult::kFailed;
    CmdHandler h =
        auto_step ? (local ? AssignListAuto<LocalDescriptor> : AssignListAuto<GlobalDescriptor>)
                  : (local ? AssignListIndex<LocalDescriptor> : AssignListIndex<GlobalDescriptor>);
    return Result(EmitWithOperand(CompileNum, index, Cmd(h), a));
}

}  // namespace

CompileResult CompileVariableNum(int32_t index) {
    int32_t id = ProgramItem(index).function_id;
    if (id == 255 || id == 256 || id == 257) {
        int32_t a;
        int32_t size;
        bool local;
        if (!ResolveListProperty(index, PendingFrameCounts[kFrameLists], &a, &size, &local)) {
            return CompileResult::kFailed;
        }
        if (id == 255) {
            EmitNumberConstant(size);  // fixed at load
        } else if (id == 256) {
            Emit(local ? ReadListIndex<LocalDescriptor> : ReadListIndex<GlobalDescriptor>, a);
        } else {
            Emit(local ? ReadListAuto<LocalDescriptor> : ReadListAuto<GlobalDescriptor>, a);
        }
        return CompileResult::kCompiled;
    }
    if (IsSpriteAccess(id, Context::Num)) return CompileSpriteAccess(index, Context::Num);
    if (id != 43) return CompileResult::kNotMine;
    Resolved r;
    if (!ResolveRead(index, 43, NumberTable.length, kFrameNumber, &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadNumberOf, NumHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableBool(int32_t index) {
    int32_t id = ProgramItem(index).function_id;
    if (IsSpriteAccess(id, Context::Bool)) return CompileSpriteAccess(index, Context::Bool);
    if (id != 63) return CompileResult::kNotMine;
    Resolved r;
    if (!ResolveRead(index, 63, LogicTable.length, kFrameLogic, &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadLogicOf, BoolHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableText(int32_t index) {
    if (ProgramItem(index).function_id != 51) return CompileResult::kNotMine;
    Resolved r;
    if (!ResolveRead(index, 51, TextTable.length, kFrameText, &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadTextOf, TextHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableIcon(int32_t index) {
    // FunctionId 0 is an older id of the icon variable read: it reads a variable of type 44.
    if (ProgramItem(index).function_id == 0) {
        Resolved r;
        if (!ResolveRead(index, 44, IconTable.length, kFrameIcon, &r)) {
            return CompileResult::kFailed;
        }
        Emit(Variant<ReadRefOf<Icon>::template In, StoreHandler>(r.mode), r.a, r.b);
        return CompileResult::kCompiled;
    }
    return CompileRefRead<Icon, 44, kFrameIcon>(index);
}
CompileResult CompileVariableMap(int32_t index) {
    return CompileRefRead<Map, 48, kFrameMap>(index);
}
CompileResult CompileVariablePicture(int32_t index) {
    return CompileRefRead<Picture, 246, kFramePicture>(index);
}
CompileResult CompileVariableSound(int32_t index) {
    return CompileRefRead<SoundData, 45, kFrameSound>(index);
}
CompileResult CompileVariableMusic(int32_t index) {
    return CompileRefRead<MusicData, 46, kFrameMusic>(index);
}
CompileResult CompileVariableSprite(int32_t index) {
    if (ProgramItem(index).function_id != 49) return CompileResult::kNotMine;
    Resolved r;
    if (!ResolveRead(index, 49, SpriteTable.length, kFrameSprite, &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadSpriteOf, StoreHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableCmd(int32_t index) {
    int32_t id = ProgramItem(index).function_id;
    Resolved r;
    switch (id) {
        case 43: {
            if (!ResolveTarget(index, 43, NumberTable.length, &r)) return CompileResult::kFailed;
            int32_t p = ExecCode.count;
            if (!EmitWithOperand(CompileNum, index,
                                 Cmd(Variant<AssignNumberOf, CmdHandler>(r.mode)), r.a, r.b)) {
                return CompileResult::kFailed;
            }
            if (r.mode == 0) {
                CmdHandler fused = FusedGlobalAssignment(ItemAt(p + 1));
                if (fused != nullptr) ItemAt(p).handler.cmd = fused;
            } else if (r.mode == 2) {
                CmdHandler fused = FusedLocalAssignment(ItemAt(p + 1));
                if (fused != nullptr) ItemAt(p).handler.cmd = fused;
            }
            int32_t code;
            if ((r.mode == 0 || r.mode == 2) && InPlaceArithmetic(index + 1, p + 1, &code)) {
                // Global operands and constants alone are the operators' own fused form.
                bool any_local = code / 3 % 3 == kInPlaceLocal || code % 3 == kInPlaceLocal;
                if (r.mode == 2 || any_local) {
                    ItemAt(p).handler.cmd =
                        r.mode == 2 ? AssignArithFor<Local>(code) : AssignArithFor<Global>(code);
                }
            }
            if (r.mode == 2 && ExecCode.count == p + 2) {
                const ExecItem& value = ItemAt(p + 1);
                CmdHandler h = nullptr;
                if (IsNumberConstant(value)) {
                    h = AssignNumberInPlace<Local, ConstValue>;
                } else if (IsGlobalNumberRead(value)) {
                    h = AssignNumberInPlace<Local, GlobalValue>;
                } else if (IsLocalNumberRead(value)) {
                    h = AssignNumberInPlace<Local, LocalValue>;
                }
                if (h != nullptr) ItemAt(p).handler.cmd = h;
            }
            return CompileResult::kCompiled;
        }
        case 63:
            if (!ResolveTarget(index, 63, LogicTable.length, &r)) return CompileResult::kFailed;
            return Result(EmitWithOperand(
                CompileBool, index, Cmd(Variant<AssignLogicOf, CmdHandler>(r.mode)), r.a, r.b));
        case 51:
            return CompileTextAssignment(index);
        case 44:
            return CompileRefAssignment<Icon, 44, CompileIcon>(index);
        case 246:
            return CompileRefAssignment<Picture, 246, CompilePicture>(index);
        case 45:
            return CompileRefAssignment<SoundData, 45, CompileSound>(index);
        case 46:
            return CompileRefAssignment<MusicData, 46, CompileMusic>(index);
        case 48:
            return CompileMapAssignment(index);
        case 256:
            return CompileListPropertyAssignment(index, false);
        case 257:
            return CompileListPropertyAssignment(index, true);
        case 245:
            return Result(EmitWithOperand(CompileNum, index, Cmd(AssignReturnCode)));
        default:
            // Sprites and their properties are assigned through the sprite engine.
            if (IsSpriteAccess(id, Context::Cmd)) return CompileSpriteAccess(index, Context::Cmd);
            return CompileResult::kNotMine;
    }
}

bool IsGlobalNumberRead(const ExecItem& item) {
    return item.handler.num == ReadNumber<Global>;
}
bool IsLocalNumberRead(const ExecItem& item) {
    return item.handler.num == ReadNumber<Local>;
}

bool InPlaceArithmetic(int32_t value_index, int32_t op_position, int32_t* code) {
    if (ExecCode.count != op_position + 3) return false;
    int32_t op;
    switch (ProgramItem(value_index).function_id) {
        case 39:
            op = 0;
            break;
        case 40:
            op = 1;
            break;
        case 41:
            op = 2;
            break;
        default:
            return false;
    }
    InPlaceKind first = InPlaceKindOf(ItemAt(op_position + 1));
    InPlaceKind second = InPlaceKindOf(ItemAt(op_position + 2));
    if (first == kNotInPlace || second == kNotInPlace) return false;
    *code = op * 9 + first * 3 + second;
    return true;
}

HandlerNameTable VariableHandlerNames() {
    static HandlerName names[256];
    static int32_t count = 0;
    if (count == 0) {
        struct Family {
            const char* base;
            HandlerPtr handlers[4];
        };
        auto num = [](NumHandler h) {
            HandlerPtr p;
            p.num = h;
            return p;
        };
        auto truth = [](BoolHandler h) {
            HandlerPtr p;
            p.truth = h;
            return p;
        };
        auto text = [](TextHandler h) {
            HandlerPtr p;
            p.text = h;
            return p;
        };
        auto store = [](StoreHandler h) {
            HandlerPtr p;
            p.store = h;
            return p;
        };
        const Family families[] = {
            {"real",
             {num(ReadNumber<Global>), num(ReadNumber<GlobalList>), num(ReadNumber<Local>),
              num(ReadNumber<LocalList>)}},
            {"bool",
             {truth(ReadLogic<Global>), truth(ReadLogic<GlobalList>), truth(ReadLogic<Local>),
              truth(ReadLogic<LocalList>)}},
            {"text",
             {text(ReadText<Global>), text(ReadText<GlobalList>), text(ReadText<Local>),
              text(ReadText<LocalList>)}},
            {"picture",
             {store(ReadRef<Icon, Global>), store(ReadRef<Icon, GlobalList>),
              store(ReadRef<Icon, Local>), store(ReadRef<Icon, LocalList>)}},
            {"map",
             {store(ReadRef<Map, Global>), store(ReadRef<Map, GlobalList>),
              store(ReadRef<Map, Local>), store(ReadRef<Map, LocalList>)}},
            {"background",
             {store(ReadRef<Picture, Global>), store(ReadRef<Picture, GlobalList>),
              store(ReadRef<Picture, Local>), store(ReadRef<Picture, LocalList>)}},
            {"sprite",
             {store(ReadSprite<Global>), store(ReadSprite<GlobalList>), store(ReadSprite<Local>),
              store(ReadSprite<LocalList>)}},
            {"sound",
             {store(ReadRef<SoundData, Global>), store(ReadRef<SoundData, GlobalList>),
              store(ReadRef<SoundData, Local>), store(ReadRef<SoundData, LocalList>)}},
            {"music",
             {store(ReadRef<MusicData, Global>), store(ReadRef<MusicData, GlobalList>),
              store(ReadRef<MusicData, Local>), store(ReadRef<MusicData, LocalList>)}},
            {"real:=",
             {Cmd(AssignNumber<Global>), Cmd(AssignNumber<GlobalList>), Cmd(AssignNumber<Local>),
              Cmd(AssignNumber<LocalList>)}},
            {"bool:=",
             {Cmd(AssignLogic<Global>), Cmd(AssignLogic<GlobalList>), Cmd(AssignLogic<Local>),
              Cmd(AssignLogic<LocalList>)}},
            {"text:=",
             {Cmd(AssignText<Global>), Cmd(AssignText<GlobalList>), Cmd(AssignText<Local>),
              Cmd(AssignText<LocalList>)}},
            {"picture:=",
             {Cmd(AssignRef<Icon, Global>), Cmd(AssignRef<Icon, GlobalList>),
              Cmd(AssignRef<Icon, Local>), Cmd(AssignRef<Icon, LocalList>)}},
            {"map:=",
             {Cmd(AssignRef<Map, Global>), Cmd(AssignRef<Map, GlobalList>),
              Cmd(AssignRef<Map, Local>), Cmd(AssignRef<Map, LocalList>)}},
            {"background:=",
             {Cmd(AssignRef<Picture, Global>), Cmd(AssignRef<Picture, GlobalList>),
              Cmd(AssignRef<Picture, Local>), Cmd(AssignRef<Picture, LocalList>)}},
            {"sound:=",
             {Cmd(AssignRef<SoundData, Global>), Cmd(AssignRef<SoundData, GlobalList>),
              Cmd(AssignRef<SoundData, Local>), Cmd(AssignRef<SoundData, LocalList>)}},
            {"music:=",
             {Cmd(AssignRef<MusicData, Global>), Cmd(AssignRef<MusicData, GlobalList>),
              Cmd(AssignRef<MusicData, Local>), Cmd(AssignRef<MusicData, LocalList>)}},
        };
        // Names: "real", "real_list", "real_local", "real_local_list"; assignments put ":="
        // after the mode ("real_list:=").
        static char texts[sizeof families / sizeof families[0]][4][32];
        static const char* const kSuffix[4] = {"", "_list", "_local", "_local_list"};
        int32_t f = 0;
        for (const Family& family : families) {
            std::string_view base = family.base;
            bool assign = base.size() > 2 && base.substr(base.size() - 2) == ":=";
            if (assign) base.remove_suffix(2);
            for (int32_t m = 0; m < 4; ++m) {
                std::snprintf(texts[f][m], sizeof texts[f][m], "%.*s%s%s", int(base.size()),
                              base.data(), kSuffix[m], assign ? ":=" : "");
                names[count++] = HandlerName{family.handlers[m], texts[f][m]};
            }
            ++f;
        }
        names[count++] = Named(AssignNumberInPlace<Local, ConstValue>, "real_local:=const");
        names[count++] = Named(AssignNumberInPlace<Local, GlobalValue>, "real_local:=real");
        names[count++] = Named(AssignNumberInPlace<Local, LocalValue>, "real_local:=real_local");
        for (int32_t code = 0; code < 27; ++code) {
            names[count++] = Named(AssignArithFor<Global>(code), "real:=arith");
            names[count++] = Named(AssignArithFor<Local>(code), "real_local:=arith");
        }
        names[count++] = Named(AssignJoinedText<Global>, "text+=");
        names[count++] = Named(AssignJoinedText<Local>, "text_local+=");
        names[count++] = Named(AssignJoinedNumber<Global>, "text+=num");
        names[count++] = Named(AssignJoinedNumber<Local>, "text_local+=num");
        names[count++] = Named(AssignDisplayedMap, "map0:=");
        names[count++] = Named(AssignReturnCode, "return_code:=");
        names[count++] = Named(ReadListIndex<GlobalDescriptor>, "list_index");
        names[count++] = Named(ReadListIndex<LocalDescriptor>, "list_index_local");
        names[count++] = Named(ReadListAuto<GlobalDescriptor>, "list_auto");
        names[count++] = Named(ReadListAuto<LocalDescriptor>, "list_auto_local");
        names[count++] = Named(AssignListIndex<GlobalDescriptor>, "list_index:=");
        names[count++] = Named(AssignListIndex<LocalDescriptor>, "list_index_local:=");
        names[count++] = Named(AssignListAuto<GlobalDescriptor>, "list_auto:=");
        names[count++] = Named(AssignListAuto<LocalDescriptor>, "list_auto_local:=");
    }
    return {names, count};
}
