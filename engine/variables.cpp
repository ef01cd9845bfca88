// Variable reads and assignments of every value type in their four addressing modes, the
// list properties, and the exit code. Slots are resolved at compile time: a global is a
// fixed slot, a local lies at a fixed distance from the current end of its table, and a list
// variable adds its list's current entry.
#include "engine/variables.h"

#include <array>
#include <string_view>
#include <type_traits>

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/compile_state.h"
#include "engine/displayed_map.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "engine/operands.h"
#include "engine/sprite_access.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/base/exit.h"
#include "startup/base/int_conversion.h"

void (*DisplayedMapReplaced)() = nullptr;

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
// A global descriptor's slot was checked against the list table at compile time, and the
// table's global part stays.
inline int32_t GlobalListCurrent(int32_t b) {
    return StepList(ListTable.slots[b]);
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
// A list entry as a double, for a parent that takes it as one: the list's current entry, then
// its automatic step, read in the SSE unit.
template <typename Mode>
double ReadNumberDouble(const ExecItem* self) {
    cur = After(self);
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

long double ReturnCode(const ExecItem*) {  // the exit code set so far
    return ExitCode;
}

void AssignReturnCode(const ExecItem*) {  // ExitCode := value rounded half up, 0 .. 2^32 - 1
    // The half is added in the extended unit, as every handler computes: just below 0.5 stays
    // below 1. Truncated, what lies below 0 or beyond 64 bits (and NaN) gives 0.
    long double r = (long double)FetchNumber() + 0.5L;
    if (!(r >= 0 && r < 9223372036854775808.0L)) r = 0;
    ExitCode = r > 4294967295.0L ? 4294967295u : uint32_t(int64_t(r));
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
    if (link.value_index >= table_length) return false;
    if (section == kRefGlobal) {
        if (link.value_index < 0) return false;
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
    const CompileState& state = Compiler();
    return Resolve(index, function_id, table_length, state.pending_frames[counter],
                   state.pending_frames[kFrameLists], out);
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

// ---- the handlers by value type and mode ----

// The four modes of a resolved variable: 0 global, 1 global list entry, 2 local, 3 local
// list entry.
template <template <typename> class Of>
constexpr std::array<HandlerPtr, 4> Modes() {
    return {Of<Global>::Get(), Of<GlobalList>::Get(), Of<Local>::Get(), Of<LocalList>::Get()};
}
template <typename Mode>
struct ReadNumberOf {
    static constexpr HandlerPtr Get() { return Handler(ReadNumber<Mode>); }
};
template <typename Mode>
struct ReadLogicOf {
    static constexpr HandlerPtr Get() { return Handler(ReadLogic<Mode>); }
};
template <typename Mode>
struct ReadTextOf {
    static constexpr HandlerPtr Get() { return Handler(ReadText<Mode>); }
};
template <typename Mode>
struct ReadSpriteOf {
    static constexpr HandlerPtr Get() { return Handler(ReadSprite<Mode>); }
};
template <typename P>
struct ReadRefOf {
    template <typename Mode>
    struct In {
        static constexpr HandlerPtr Get() { return Handler(ReadRef<P, Mode>); }
    };
};
template <typename Mode>
struct AssignNumberOf {
    static constexpr HandlerPtr Get() { return Handler(AssignNumber<Mode>); }
};
template <typename Mode>
struct AssignLogicOf {
    static constexpr HandlerPtr Get() { return Handler(AssignLogic<Mode>); }
};
template <typename Mode>
struct AssignTextOf {
    static constexpr HandlerPtr Get() { return Handler(AssignText<Mode>); }
};
template <typename P>
struct AssignRefOf {
    template <typename Mode>
    struct In {
        static constexpr HandlerPtr Get() { return Handler(AssignRef<P, Mode>); }
    };
};

// Per value type (ValueType order): the frame counter of its reads inside call arguments,
// the length of its table, its reads and its assignments by mode. Sprites are assigned
// through the sprite engine: no assignment here.
struct TypeVariables {
    FrameCounter counter;
    int32_t (*table_length)();
    std::array<HandlerPtr, 4> read;
    std::array<HandlerPtr, 4> assign;
};
template <typename T, ValueTable<T>* kTable>
int32_t LengthOf() {
    return kTable->length;
}
constexpr std::array<HandlerPtr, 4> kNoModes = {kNoHandler, kNoHandler, kNoHandler, kNoHandler};
const TypeVariables kTypeVariables[kValueTypeCount] = {
    {kFrameNumber, LengthOf<double, &NumberTable>, Modes<ReadNumberOf>(), Modes<AssignNumberOf>()},
    {kFrameLogic, LengthOf<uint8_t, &LogicTable>, Modes<ReadLogicOf>(), Modes<AssignLogicOf>()},
    {kFrameText, LengthOf<Text, &TextTable>, Modes<ReadTextOf>(), Modes<AssignTextOf>()},
    {kFrameIcon, LengthOf<Icon*, &IconTable>, Modes<ReadRefOf<Icon>::In>(),
     Modes<AssignRefOf<Icon>::In>()},
    {kFrameMap, LengthOf<Map*, &MapTable>, Modes<ReadRefOf<Map>::In>(),
     Modes<AssignRefOf<Map>::In>()},
    {kFramePicture, LengthOf<Picture*, &PictureTable>, Modes<ReadRefOf<Picture>::In>(),
     Modes<AssignRefOf<Picture>::In>()},
    {kFrameSprite, LengthOf<Sprite, &SpriteTable>, Modes<ReadSpriteOf>(), kNoModes},
    {kFrameSound, LengthOf<SoundData*, &SoundTable>, Modes<ReadRefOf<SoundData>::In>(),
     Modes<AssignRefOf<SoundData>::In>()},
    {kFrameMusic, LengthOf<MusicData*, &MusicTable>, Modes<ReadRefOf<MusicData>::In>(),
     Modes<AssignRefOf<MusicData>::In>()},
};

// The list properties: the size (fixed at load) is read as a constant; the index and the
// automatic step are read and assigned through the descriptor, global or local.
struct ListProperty {
    int32_t function_id;
    NumHandler read_global;
    NumHandler read_local;
    CmdHandler assign_global;
    CmdHandler assign_local;
};
const ListProperty kListProperties[] = {
    {kElementListSize, nullptr, nullptr, nullptr, nullptr},
    {kElementListIndex, ReadListIndex<GlobalDescriptor>, ReadListIndex<LocalDescriptor>,
     AssignListIndex<GlobalDescriptor>, AssignListIndex<LocalDescriptor>},
    {kElementListAuto, ReadListAuto<GlobalDescriptor>, ReadListAuto<LocalDescriptor>,
     AssignListAuto<GlobalDescriptor>, AssignListAuto<LocalDescriptor>},
};
const ListProperty* ListPropertyOf(int32_t function_id) {
    for (const ListProperty& p : kListProperties) {
        if (p.function_id == function_id) return &p;
    }
    return nullptr;
}

CompileResult Result(bool compiled) {
    return compiled ? CompileResult::kCompiled : CompileResult::kFailed;
}

// A read of a variable of the context's value type.
CompileResult CompileRead(int32_t index, Context context) {
    int32_t type = ValueTypeOfContext(context);
    const TypeVariables& variables = kTypeVariables[type];
    Resolved r;
    if (!ResolveRead(index, FunctionIdOfValueType(type), variables.table_length(),
                     variables.counter, &r)) {
        return CompileResult::kFailed;
    }
    Emit(variables.read[size_t(r.mode)], r.a, r.b);
    return CompileResult::kCompiled;
}

// An assignment of the item's first child, compiled in the value type's context.
CompileResult CompileAssignment(int32_t index, Context value_context) {
    int32_t type = ValueTypeOfContext(value_context);
    const TypeVariables& variables = kTypeVariables[type];
    if (variables.assign[0].any == nullptr) return CompileResult::kNotMine;
    Resolved r;
    if (!ResolveTarget(index, FunctionIdOfValueType(type), variables.table_length(), &r)) {
        return CompileResult::kFailed;
    }
    HandlerPtr h = variables.assign[size_t(r.mode)];
    if (type == kTypeMap && r.mode == 0 && r.a == 0) h = Handler(AssignDisplayedMap);
    return Result(EmitWithOperand(CompileFunctionFor(value_context), index, h, r.a, r.b));
}

CompileResult CompileListProperty(int32_t index, const ListProperty& property, Context context) {
    int32_t pending = context == Context::Cmd ? 0 : Compiler().pending_frames[kFrameLists];
    int32_t a;
    int32_t size;
    bool local;
    if (!ResolveListProperty(index, pending, &a, &size, &local)) return CompileResult::kFailed;
    if (context == Context::Cmd) {
        CmdHandler h = local ? property.assign_local : property.assign_global;
        return Result(EmitWithOperand(CompileNum, index, Handler(h), a));
    }
    if (property.read_global == nullptr) {
        EmitNumberConstant(size);
    } else {
        Emit(local ? property.read_local : property.read_global, a);
    }
    return CompileResult::kCompiled;
}

// ---- the rules of the assignments ----

// `number := value`: a value whose handler has a fused form for the target assigns in one
// step; a local assigned a value read in place reads it itself.
template <typename Mode>
void AssignNumberRule(CompileState& state, int32_t position) {
    ExecItem& item = ItemAt(position);
    const HandlerFacts* value = FactsOf(ItemAt(position + 1).handler);
    if (value == nullptr) return;
    constexpr bool kLocal = std::is_same_v<Mode, Local>;
    CmdHandler fused = kLocal ? value->assign_local : value->assign_global;
    if (fused != nullptr) {
        item.handler.cmd = fused;
        return;
    }
    if (kLocal && ItemEnd(state, position + 1) == position + 2) {
        switch (value->kind) {
            case kOperandConst:
                item.handler.cmd = AssignNumberInPlace<Local, ConstValue>;
                break;
            case kOperandGlobal:
                item.handler.cmd = AssignNumberInPlace<Local, GlobalValue>;
                break;
            case kOperandLocal:
                item.handler.cmd = AssignNumberInPlace<Local, LocalValue>;
                break;
            default:
                break;
        }
    }
}

// `t := t + ...`: the join's first operand is a one-item read of this very slot. List
// entries are left alone: their read steps the list again.
template <typename Mode>
void AssignTextRule(CompileState& state, int32_t position) {
    ExecItem& item = ItemAt(position);
    int32_t join = position + 1;
    const ExecItem& value = ItemAt(join);
    const HandlerFacts* facts = FactsOf(value.handler);
    if (facts == nullptr || facts->text != kTextJoin || value.a < 1) return;
    int32_t first = join + 1;
    if (first >= ItemEnd(state, join) || ItemEnd(state, first) != first + 1) return;
    if (ItemAt(first).handler.text != ReadText<Mode> || ItemAt(first).a != item.a) return;
    item.handler.cmd = AssignJoinedText<Mode>;
    // One further operand, a number-to-text, whose code ends the assignment.
    int32_t second = first + 1;
    const HandlerFacts* number = FactsOf(ItemAt(second).handler);
    if (value.a == 1 && number != nullptr && number->text == kTextNumToText) {
        item.handler.cmd = AssignJoinedNumber<Mode>;
    }
}

// ---- bindings, facts and names ----

// The exit code, one line each: element, context, handler.
constexpr ElementBinding kVariableBindings[] = {
    Bind(245, Context::Num, ReturnCode),        // return_code: the exit code set so far
    Bind(245, Context::Cmd, AssignReturnCode),  // return_code: sets the exit code
};

const HandlerFacts kVariableFacts[] = {
    {.handler = Handler(ReadNumber<Global>), .kind = kOperandGlobal},
    {.handler = Handler(ReadNumber<Local>), .kind = kOperandLocal},
    {.handler = Handler(ReadNumber<GlobalList>),
     .kind = kOperandDouble,
     .double_form = ReadNumberDouble<GlobalList>},
    {.handler = Handler(ReadNumber<LocalList>),
     .kind = kOperandDouble,
     .double_form = ReadNumberDouble<LocalList>},
    {.handler = {.real = ReadNumberDouble<GlobalList>}, .name = "real_list_double"},
    {.handler = {.real = ReadNumberDouble<LocalList>}, .name = "real_local_list_double"},
    {.handler = Handler(AssignNumber<Global>), .rule = AssignNumberRule<Global>},
    {.handler = Handler(AssignNumber<Local>), .rule = AssignNumberRule<Local>},
    {.handler = Handler(AssignText<Global>), .rule = AssignTextRule<Global>},
    {.handler = Handler(AssignText<Local>), .rule = AssignTextRule<Local>},
};

HandlerNameTable VariableHandlerNames() {
    static HandlerName names[256];
    static int32_t count = 0;
    if (count == 0) {
        struct Family {
            const char* base;
            std::array<HandlerPtr, 4> handlers;
        };
        const Family families[] = {
            {"real", Modes<ReadNumberOf>()},
            {"bool", Modes<ReadLogicOf>()},
            {"text", Modes<ReadTextOf>()},
            {"picture", Modes<ReadRefOf<Icon>::In>()},
            {"map", Modes<ReadRefOf<Map>::In>()},
            {"background", Modes<ReadRefOf<Picture>::In>()},
            {"sprite", Modes<ReadSpriteOf>()},
            {"sound", Modes<ReadRefOf<SoundData>::In>()},
            {"music", Modes<ReadRefOf<MusicData>::In>()},
            {"real:=", Modes<AssignNumberOf>()},
            {"bool:=", Modes<AssignLogicOf>()},
            {"text:=", Modes<AssignTextOf>()},
            {"picture:=", Modes<AssignRefOf<Icon>::In>()},
            {"map:=", Modes<AssignRefOf<Map>::In>()},
            {"background:=", Modes<AssignRefOf<Picture>::In>()},
            {"sound:=", Modes<AssignRefOf<SoundData>::In>()},
            {"music:=", Modes<AssignRefOf<MusicData>::In>()},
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
                JoinName(texts[f][m], sizeof texts[f][m], {base, kSuffix[m], assign ? ":=" : ""});
                names[count++] = HandlerName{family.handlers[size_t(m)], texts[f][m]};
            }
            ++f;
        }
        names[count++] = Named(AssignNumberInPlace<Local, ConstValue>, "real_local:=const");
        names[count++] = Named(AssignNumberInPlace<Local, GlobalValue>, "real_local:=real");
        names[count++] = Named(AssignNumberInPlace<Local, LocalValue>, "real_local:=real_local");
        names[count++] = Named(AssignJoinedText<Global>, "text+=");
        names[count++] = Named(AssignJoinedText<Local>, "text_local+=");
        names[count++] = Named(AssignJoinedNumber<Global>, "text+=num");
        names[count++] = Named(AssignJoinedNumber<Local>, "text_local+=num");
        names[count++] = Named(AssignDisplayedMap, "map0:=");
        names[count++] = Named(ReturnCode, "return_code");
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

}  // namespace

bool IsSpriteAccess(const ElementInfo& element, Context context) {
    if (element.function_id == kElementSprite) return context == Context::Cmd;
    return element.role == ElementRole::Property && ListPropertyOf(element.function_id) == nullptr;
}

CompileResult CompileVariable(int32_t index, const ElementInfo& element,
                              const ElementShape& shape) {
    if (IsSpriteAccess(element, shape.context)) return CompileSpriteAccess(index, shape.context);
    if (element.role == ElementRole::ValueType) {
        if (shape.context == Context::Cmd) return CompileAssignment(index, shape.operand);
        return CompileRead(index, shape.context);
    }
    if (const ListProperty* property = ListPropertyOf(element.function_id)) {
        return CompileListProperty(index, *property, shape.context);
    }
    return CompileResult::kNotMine;
}

bool VariableCompiles(const ElementInfo& element, Context context) {
    const ElementShape* shape = FindShape(element, context);
    if (shape == nullptr || shape->kind != ShapeKind::Variable) return false;
    if (IsSpriteAccess(element, context)) return SpriteAccess.compile != nullptr;
    if (element.role == ElementRole::ValueType) {
        if (context != Context::Cmd) return true;
        return kTypeVariables[ValueTypeOfContext(shape->operand)].assign[0].any != nullptr;
    }
    return ListPropertyOf(element.function_id) != nullptr;
}

void RegisterVariableBindings() {
    RegisterBindings(kVariableBindings, "variables");
    RegisterHandlerFacts(kVariableFacts);
    RegisterHandlerNames(VariableHandlerNames());
}
