// The binding table and the generic compile of the common shapes.
#include "engine/bindings.h"

#include <cstdlib>
#include <cstring>

#include "engine/calls.h"
#include "engine/control.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "engine/variables.h"

namespace {

// FunctionIds of the language lie below this bound; the table is indexed directly.
constexpr int32_t kBindingIdLimit = 1024;

// The registered tables, each once; an element's binding in a context is found through the
// number of its table and its entry there. (Small entries keep the table to a few pages,
// which start-up touches.)
struct BindingTable {
    // Only the pointer is kept, so the array must stay alive and in place for as long as it is
    // registered.
    const ElementBinding* bindings;
    int32_t count;
    // Compared by address in RegisterBindings, not by its characters: the same array under another
    // owner pointer gets a table of its own.
    const char* owner;
};
// BindingRef holds the table's number + 1 in one byte with 0 meaning none, so 255 tables is the
// most it can tell apart.
constexpr int32_t kMaxBindingTables = 255;
BindingTable Tables[kMaxBindingTables];
int32_t TableCount = 0;

struct BindingRef {
    uint8_t table;  // the table's number + 1; 0: none
    uint8_t unused;
    uint16_t entry;
};
// All zero bytes mean "no binding", so both the initial state and the memset in ClearBindings give
// an empty table.
BindingRef Bindings[kBindingIdLimit][kContextCount] = {};

const ElementBinding* BindingOf(BindingRef ref) {
    return ref.table != 0 ? &Tables[ref.table - 1].bindings[ref.entry] : nullptr;
}

// The enumerators of Context serve directly as column numbers here and as indexes into
// kContextSlotIds, so their order and that array's must stay the same.
int ContextIndex(Context context) {
    return int(context);
}

// The operand of an Operand or Nary shape, in its own context.
bool CompileOperand(Context context, int32_t index) {
    return CompileFunctionFor(context)(index);
}

bool HasChildren(int32_t index) {
    return (ProgramItem(index).flags & kItemHasChildren) != 0;
}

// One parameter slot of a Slots shape, by the slot rule with the row's default.
void CompileSlot(int32_t index, const SlotInfo& slot) {
    int32_t slot_id = slot.slot + kSlotBase;
    // A command slot holds a block rather than a value, and EmitDefaultOperand has nothing to
    // offer for Cmd, so it never reaches the default below.
    if (slot.context == Context::Cmd) {
        CompileBlock(index, slot_id);
        return;
    }
    if (CompileParamFrom(CompileFunctionFor(slot.context), index, slot_id)) return;
    // EmitDefaultOperand emits nothing when it returns false, so trying again with null cannot
    // leave two operands for one slot. A Num slot with the default "abc", for example, ends up
    // with the constant 0.
    if (!EmitDefaultOperand(slot.context, slot.default_value)) {
        // A row without a value default in a value context: the context's own default.
        EmitDefaultOperand(slot.context, nullptr);
    }
}

}  // namespace

// Finds the table's number, or appends the table, then points the cell of each row's id and
// context at that row. Registering the same array with the same owner again reuses its number, so
// repeated registration does not use up the tables.
void RegisterBindings(std::span<const ElementBinding> bindings, const char* owner) {
    int32_t table = 0;
    while (table < TableCount &&
           (Tables[table].bindings != bindings.data() || Tables[table].owner != owner)) {
        ++table;
    }
    if (table == TableCount) {
        // The largest index of 65536 rows is 65535, which still fits BindingRef's 16-bit entry.
        // The refusal comes before anything is changed and is silent.
        if (TableCount == kMaxBindingTables || bindings.size() > 65536) return;
        ++TableCount;
    }
    Tables[table] = {bindings.data(), int32_t(bindings.size()), owner};
    for (size_t k = 0; k < bindings.size(); ++k) {
        const ElementBinding& binding = bindings[k];
        // Bindings is indexed directly by the id, so a row outside 0 to 1023 is left out while the
        // rest of its table still registers.
        if (binding.function_id < 0 || binding.function_id >= kBindingIdLimit) continue;
        // A later row for the same id and context replaces the earlier one, so the order of
        // registration decides. Table 0 is stored as 1, and BindingOf takes the 1 off again.
        Bindings[binding.function_id][ContextIndex(binding.context)] = {uint8_t(table + 1), 0,
                                                                        uint16_t(k)};
    }
}

void ClearBindings() {
    std::memset(Bindings, 0, sizeof Bindings);
    TableCount = 0;
}

const char* BindingOwner(int32_t function_id, Context context) {
    if (function_id < 0 || function_id >= kBindingIdLimit) return nullptr;
    BindingRef ref = Bindings[function_id][ContextIndex(context)];
    return ref.table != 0 ? Tables[ref.table - 1].owner : nullptr;
}

const ElementBinding* FindBinding(int32_t function_id, Context context) {
    if (function_id < 0 || function_id >= kBindingIdLimit) return nullptr;
    return BindingOf(Bindings[function_id][ContextIndex(context)]);
}

// Goes by ascending id, then by context. Only the binding in force for each pair is visited; rows
// that were replaced stay in their arrays but are not reached.
void ForEachBinding(void (*visit)(const ElementBinding& binding, void* data), void* data) {
    for (auto& row : Bindings) {
        for (BindingRef ref : row) {
            if (const ElementBinding* binding = BindingOf(ref)) visit(*binding, data);
        }
    }
}

// The way back from a slot id to its context, by searching the array that CompileFunctionFor
// indexes. When nothing matches, *context is left unchanged.
bool ContextOfSlotId(int32_t slot_id, Context* context) {
    for (int c = 0; c < kContextCount; ++c) {
        if (kContextSlotIds[c] == slot_id) {
            *context = Context(c);
            return true;
        }
    }
    return false;
}

CompileFunction CompileFunctionFor(Context context) {
    return CompileFunctionOf(kContextSlotIds[ContextIndex(context)]);
}

// ---- default operands ----

void EmptyIconValue(const ExecItem*, void* result) {
    // This and the next three are handlers that go into the code as default operands: the global
    // is read when the code runs, not when it is compiled.
    StoreReference<Icon>(result, EmptyIcon);
}
void EmptyPictureValue(const ExecItem*, void* result) {
    StoreReference<Picture>(result, EmptyPicture);
}
void EmptySoundValue(const ExecItem*, void* result) {
    StoreReference<SoundData>(result, EmptySound);
}
// Looks up map 0 at run time, so the operand gives whatever map the table holds there at that
// moment.
void MainMapValue(const ExecItem*, void* result) {
    StoreReference<Map>(result, MapTable.Get(0));
}

// Emits one operand and returns true, or returns false with nothing emitted; CompileSlot and
// CompileBound rely on this when they fall back. A null default asks for the context's own neutral
// value, which Cmd, Spr and Mus do not have.
bool EmitDefaultOperand(Context context, const char* default_value) {
    switch (context) {
        case Context::Num: {
            if (default_value == nullptr) {
                EmitNumberConstant(0);
                return true;
            }
            char* end = nullptr;
            double value = std::strtod(default_value, &end);
            // The whole text must be a number: "2.5" passes, "12px" fails because end stops at the
            // p, and "abc" fails because end never moves.
            if (end == default_value || *end != 0) return false;
            EmitNumberConstant(value);
            return true;
        }
        case Context::Bool:
            if (default_value == nullptr || std::strcmp(default_value, "false") == 0) {
                Emit(BoolFalse);
                return true;
            }
            if (std::strcmp(default_value, "true") == 0) {
                Emit(BoolTrue);
                return true;
            }
            return false;
        case Context::Txt:
            if (default_value != nullptr && default_value[0] != 0) return false;
            Emit(EmptyText);
            return true;
        case Context::Icon:
            if (default_value != nullptr) return false;
            Emit(EmptyIconValue);
            return true;
        case Context::Pic:
            if (default_value != nullptr) return false;
            Emit(EmptyPictureValue);
            return true;
        case Context::Snd:
            if (default_value != nullptr) return false;
            Emit(EmptySoundValue);
            return true;
        case Context::Map:
            if (default_value != nullptr && std::strcmp(default_value, "main map") != 0) {
                return false;
            }
            Emit(MainMapValue);
            return true;
        case Context::Cmd:
        case Context::Spr:
        case Context::Mus:
            return false;
    }
    return false;
}

// ---- the generic compile ----

CompileResult CompileBound(int32_t index, Context context) {
    int32_t id = ProgramItem(index).function_id;
    const ElementInfo* element = FindElement(id);
    // The paths in this function that return kNotMine have emitted nothing themselves, so the code
    // is as it was before the call.
    if (element == nullptr) return CompileResult::kNotMine;
    const ElementShape* shape = FindShape(*element, context);
    if (shape == nullptr) return CompileResult::kNotMine;

    const ElementBinding* binding = FindBinding(id, context);
    // A binding's own compile function takes precedence over the shape, even for constants,
    // variables, calls and cases.
    if (binding != nullptr && binding->compile != nullptr) return binding->compile(index);

    // The shapes the engine compiles itself: the row holds a constant's value, the tree
    // links say what a variable or a call refers to.
    switch (shape->kind) {
        case ShapeKind::Constant:
            // Only numbers and truth values can be built from the row's value; a constant in
            // another context drops through both switches to kNotMine.
            if (context == Context::Num) {
                EmitNumberConstant(shape->value);
                return CompileResult::kCompiled;
            }
            if (context == Context::Bool) {
                Emit(shape->value != 0 ? BoolTrue : BoolFalse);
                return CompileResult::kCompiled;
            }
            break;
        case ShapeKind::Variable:
            return CompileVariable(index, *element, *shape);
        case ShapeKind::Call:
            return CompileCall(index, ContextSlotId(context)) ? CompileResult::kCompiled
                                                              : CompileResult::kFailed;
        case ShapeKind::Case:
            return CompileCase(index, *shape) ? CompileResult::kCompiled : CompileResult::kFailed;
        case ShapeKind::Emit:
        case ShapeKind::Literal:
        case ShapeKind::Operand:
        case ShapeKind::Nary:
        case ShapeKind::Slots:
            break;
    }
    // The shapes handled above work without a binding; from here on the handler is read, so one
    // must exist.
    if (binding == nullptr) return CompileResult::kNotMine;

    switch (shape->kind) {
        case ShapeKind::Emit:
            Emit(binding->handler, binding->a, binding->b);
            return CompileResult::kCompiled;

        case ShapeKind::Operand: {
            // The handler goes in front of its operand, since it fetches the operand by running
            // what follows it. h marks where it was put, so that it can be taken back together
            // with a half-compiled operand.
            int32_t h = Emit(binding->handler, binding->a, binding->b);
            if (HasChildren(index) && CompileOperand(shape->operand, index + 1)) {
                return CompileResult::kCompiled;
            }
            CutExecCode(h);
            // Reached when the item has no child or the child does not compile in the operand's
            // context. The alternate stands alone with no operand after it: full_screen (638) as a
            // command emits FullScreenSet before a truth value, but only FullScreenToggle without
            // one.
            if (binding->alternate.any != nullptr) {
                Emit(binding->alternate, binding->a, binding->b);
                return CompileResult::kCompiled;
            }
            if (shape->operand_default != nullptr) {
                // The first handler was cut away, so it is emitted again before the default. If
                // the default cannot be used the second cut removes it too, and kFailed leaves no
                // code of this item behind.
                Emit(binding->handler, binding->a, binding->b);
                if (EmitDefaultOperand(shape->operand, shape->operand_default)) {
                    return CompileResult::kCompiled;
                }
                CutExecCode(h);
            }
            return CompileResult::kFailed;
        }

        case ShapeKind::Nary: {
            // Without an alternate, CompileSequence gets the same handler twice. The binding's a
            // and b are not handed on for this shape.
            HandlerPtr one =
                binding->alternate.any != nullptr ? binding->alternate : binding->handler;
            bool compiled =
                CompileSequence(CompileFunctionFor(shape->operand), index, binding->handler, one);
            return compiled ? CompileResult::kCompiled : CompileResult::kFailed;
        }

        case ShapeKind::Slots:
            Emit(binding->handler, binding->a, binding->b);
            // The slots are emitted in the order of the shape's row, so the handler must read its
            // operands in that same order. CompileSlot reports no failure, and the result does not
            // depend on it.
            for (const SlotInfo& slot : shape->slots) CompileSlot(index, slot);
            return CompileResult::kCompiled;

        case ShapeKind::Constant:
        case ShapeKind::Literal:
        case ShapeKind::Variable:
        case ShapeKind::Call:
        case ShapeKind::Case:
            // A literal (or a constant of another context) needs a compile function.
            break;
    }
    return CompileResult::kNotMine;
}

// Answers from the tables alone, without a program item and without emitting, whether CompileBound
// has a way to compile the element in this context. Its cases mirror that function's, so a change
// to one needs the same change in the other. True is no promise for a particular item: its
// operands can still make CompileBound return kFailed.
bool HasCompile(const ElementInfo& element, Context context) {
    const ElementShape* shape = FindShape(element, context);
    if (shape == nullptr) return false;
    const ElementBinding* binding = FindBinding(element.function_id, context);
    switch (shape->kind) {
        case ShapeKind::Constant:
            if (context == Context::Num || context == Context::Bool) return true;
            return binding != nullptr && binding->compile != nullptr;
        case ShapeKind::Variable:
            return (binding != nullptr && binding->compile != nullptr) ||
                   VariableCompiles(element, context);
        case ShapeKind::Call:
        case ShapeKind::Case:
            return true;
        case ShapeKind::Literal:
            // A handler alone is not enough for a literal, because CompileBound has no generic
            // code for that shape.
            return binding != nullptr && binding->compile != nullptr;
        case ShapeKind::Emit:
        case ShapeKind::Operand:
        case ShapeKind::Nary:
        case ShapeKind::Slots:
            return binding != nullptr &&
                   (binding->compile != nullptr || binding->handler.any != nullptr);
    }
    return false;
}

void RegisterEngineBindings() {
    // For those that go through RegisterBindings the order counts: where two bind the same id and
    // context, the later call wins.
    RegisterCompilerNames();
    RegisterControlBindings();
    RegisterVariableBindings();
    RegisterCallNames();
}
