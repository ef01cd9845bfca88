// Variable reads and assignments of numbers, logic values and texts in their four addressing
// modes, and the exit code. Slots are resolved at compile time: a global is a fixed slot, a
// local lies at a fixed distance from the current end of its table, and a list variable adds
// its list's current entry.
#include "engine/compile_owners.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/exit.h"
#include "startup/int_conversion.h"
#include "values/number.h"

namespace {

// The descriptor of a local list: b entries below the end of the list table.
inline int32_t LocalListCurrent(int32_t b) {
    ListDescriptor* d = ListTable.At(ListTable.length - b);
    return d != nullptr ? ListCurrent(*d) : 0;
}
inline int32_t GlobalListCurrent(int32_t b) {
    ListDescriptor* d = ListTable.At(b);
    return d != nullptr ? ListCurrent(*d) : 0;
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

// The slot is taken before the new value is evaluated.
template <typename Mode>
void AssignNumber(const ExecItem* self) {  // slot := number (rounded to double)
    int32_t slot = Mode::Slot(NumberTable, self);
    double value = double(RunNumAt(After(self)));
    NumberTable.Set(slot, value);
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

void AssignReturnCode(const ExecItem*) {  // ExitCode := value rounded half up, 0 .. 2^32 - 1
    double value = FetchNumber();
    int64_t r = TruncToInt64(value + 0.5);
    // NaN and values beyond 64 bits truncate to 0.
    if (r < 0) r = 0;
    if (r > 4294967295) r = 4294967295;
    ExitCode = uint32_t(r);
}

// A variable reference resolved at compile time.
struct Resolved {
    int32_t mode;  // 0 global, 1 global list entry, 2 local, 3 local list entry
    int32_t a;
    int32_t b;
};

// Resolves the variable that PROGRAM item `index` refers to; false when the referred item
// does not exist, is not of type `function_id`, or has no slot in a table of `length`.
bool Resolve(int32_t index, int32_t function_id, int32_t table_length, int32_t pending,
             Resolved* out) {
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
        *out = {3, a, link.list_offset + PendingFrameCounts[kFrameLists]};
    }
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

CompileResult Result(bool compiled) {
    return compiled ? CompileResult::kCompiled : CompileResult::kFailed;
}

}  // namespace

CompileResult CompileVariableNum(int32_t index) {
    if (ProgramItem(index).function_id != 43) return CompileResult::kNotMine;
    Resolved r;
    if (!Resolve(index, 43, NumberTable.length, PendingFrameCounts[kFrameNumber], &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadNumberOf, NumHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableBool(int32_t index) {
    if (ProgramItem(index).function_id != 63) return CompileResult::kNotMine;
    Resolved r;
    if (!Resolve(index, 63, LogicTable.length, PendingFrameCounts[kFrameLogic], &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadLogicOf, BoolHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableText(int32_t index) {
    if (ProgramItem(index).function_id != 51) return CompileResult::kNotMine;
    Resolved r;
    if (!Resolve(index, 51, TextTable.length, PendingFrameCounts[kFrameText], &r)) {
        return CompileResult::kFailed;
    }
    Emit(Variant<ReadTextOf, TextHandler>(r.mode), r.a, r.b);
    return CompileResult::kCompiled;
}

CompileResult CompileVariableCmd(int32_t index) {
    int32_t id = ProgramItem(index).function_id;
    Resolved r;
    // Command assignments never add the pending counts: no call is being compiled around
    // a command.
    switch (id) {
        case 43: {
            if (!Resolve(index, 43, NumberTable.length, 0, &r)) return CompileResult::kFailed;
            int32_t p = ExecCode.count;
            if (!EmitWithOperand(CompileNum, index,
                                 HandlerPtr{.cmd = Variant<AssignNumberOf, CmdHandler>(r.mode)},
                                 r.a, r.b)) {
                return CompileResult::kFailed;
            }
            if (r.mode == 0) {
                CmdHandler fused = FusedGlobalAssignment(ItemAt(p + 1));
                if (fused != nullptr) ItemAt(p).handler.cmd = fused;
            }
            return CompileResult::kCompiled;
        }
        case 63:
            if (!Resolve(index, 63, LogicTable.length, 0, &r)) return CompileResult::kFailed;
            return Result(EmitWithOperand(
                CompileBool, index, HandlerPtr{.cmd = Variant<AssignLogicOf, CmdHandler>(r.mode)},
                r.a, r.b));
        case 51:
            if (!Resolve(index, 51, TextTable.length, 0, &r)) return CompileResult::kFailed;
            return Result(EmitWithOperand(
                CompileText, index, HandlerPtr{.cmd = Variant<AssignTextOf, CmdHandler>(r.mode)},
                r.a, r.b));
        case 245:
            return Result(EmitWithOperand(CompileNum, index, HandlerPtr{.cmd = AssignReturnCode}));
        default:
            return CompileResult::kNotMine;
    }
}

bool IsGlobalNumberRead(const ExecItem& item) {
    return item.handler.num == ReadNumber<Global>;
}

HandlerNameTable VariableHandlerNames() {
    static const HandlerName kNames[] = {
        Named(ReadNumber<Global>, "real"),
        Named(ReadNumber<GlobalList>, "real_list"),
        Named(ReadNumber<Local>, "real_local"),
        Named(ReadNumber<LocalList>, "real_local_list"),
        Named(ReadLogic<Global>, "bool"),
        Named(ReadLogic<GlobalList>, "bool_list"),
        Named(ReadLogic<Local>, "bool_local"),
        Named(ReadLogic<LocalList>, "bool_local_list"),
        Named(ReadText<Global>, "text"),
        Named(ReadText<GlobalList>, "text_list"),
        Named(ReadText<Local>, "text_local"),
        Named(ReadText<LocalList>, "text_local_list"),
        Named(AssignNumber<Global>, "real:="),
        Named(AssignNumber<GlobalList>, "real_list:="),
        Named(AssignNumber<Local>, "real_local:="),
        Named(AssignNumber<LocalList>, "real_local_list:="),
        Named(AssignLogic<Global>, "bool:="),
        Named(AssignLogic<GlobalList>, "bool_list:="),
        Named(AssignLogic<Local>, "bool_local:="),
        Named(AssignLogic<LocalList>, "bool_local_list:="),
        Named(AssignText<Global>, "text:="),
        Named(AssignText<GlobalList>, "text_list:="),
        Named(AssignText<Local>, "text_local:="),
        Named(AssignText<LocalList>, "text_local_list:="),
        Named(AssignReturnCode, "return_code:="),
    };
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
