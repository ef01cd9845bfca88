// Element bindings: what runs for an element of the element table in one compile context.
//
// The element table (engine/elements.cpp) says how an item compiles: its shape, the context
// of its operands, its parameter slots in fetch order with their defaults. A subsystem says
// what runs: one ElementBinding per element and context, in a table beside its handlers,
// registered once at start-up. The generic compile reads both, so adding an element is one
// table row plus one binding; an element that compiles in a way of its own names its own
// compile function in the binding instead. Constants, variables, calls and the case command
// need no binding: the engine compiles those shapes itself (a binding that names a compile
// function still takes precedence, as for the sprite properties).
#pragma once

#include <cstdint>
#include <span>

#include "engine/elements.h"
#include "engine/exec.h"

struct ElementBinding {
    int32_t function_id;
    Context context;
    // The item's handler. Emit: alone. Operand: followed by the operand. Slots: followed by
    // one operand per slot in the row's fetch order. Nary: the sequence handler for two or
    // more operands.
    HandlerPtr handler;
    // Nary: the handler for exactly one operand (null: `handler` serves both).
    // Operand: emitted alone when the item has no operand that compiles (null: the row's
    // missing-operand value is compiled as the operand, or, when the row gives none that is
    // a value, the item does not compile).
    HandlerPtr alternate;
    // Set for an element that compiles in a way of its own: it compiles the item (given by
    // its PROGRAM index) and the fields above are not used.
    CompileHook compile;
    // The data words of the handler's item (Emit, Operand and Slots shapes).
    int32_t a;
    int32_t b;
};

constexpr HandlerPtr Handler(CmdHandler h) {
    return HandlerPtr{.cmd = h};
}
constexpr HandlerPtr Handler(NumHandler h) {
    return HandlerPtr{.num = h};
}
constexpr HandlerPtr Handler(BoolHandler h) {
    return HandlerPtr{.truth = h};
}
constexpr HandlerPtr Handler(TextHandler h) {
    return HandlerPtr{.text = h};
}
constexpr HandlerPtr Handler(StoreHandler h) {
    return HandlerPtr{.store = h};
}
constexpr HandlerPtr kNoHandler = HandlerPtr{.any = nullptr};

// A handler (with data words) for an Emit, Operand or Slots shape.
template <typename H>
constexpr ElementBinding Bind(int32_t function_id, Context context, H handler, int32_t a = 0,
                              int32_t b = -1) {
    return {function_id, context, Handler(handler), kNoHandler, nullptr, a, b};
}
// An Operand shape with a handler of its own for the item without an operand.
template <typename H>
constexpr ElementBinding BindWithout(int32_t function_id, Context context, H handler,
                                     H without_operand, int32_t a = 0, int32_t b = -1) {
    return {function_id, context, Handler(handler), Handler(without_operand), nullptr, a, b};
}
// An Nary shape: the handler of two or more operands and the one of a single operand.
template <typename H>
constexpr ElementBinding BindNary(int32_t function_id, Context context, H many, H one) {
    return {function_id, context, Handler(many), Handler(one), nullptr, 0, -1};
}
// An element that compiles itself.
constexpr ElementBinding BindCompile(int32_t function_id, Context context, CompileHook compile) {
    return {function_id, context, kNoHandler, kNoHandler, compile, 0, -1};
}

// Adds a subsystem's bindings to the process-wide table. A later binding of the same
// element and context replaces an earlier one. The table holds the span's elements by
// address, so a subsystem registers static tables. `owner`, when given, is checked against
// the elements' rows by the table's tests (the row's owner names who binds it).
void RegisterBindings(std::span<const ElementBinding> bindings, const char* owner = nullptr);
// The owner given with the binding of an element in a context; null when none was given.
const char* BindingOwner(int32_t function_id, Context context);
// Forgets every binding (tests that build the table anew).
void ClearBindings();
// The binding of an element in a context; null when none is registered.
const ElementBinding* FindBinding(int32_t function_id, Context context);
// Every registered binding, in no particular order (the drift test walks it).
void ForEachBinding(void (*visit)(const ElementBinding& binding, void* data), void* data);

// The context of a compile context's slot id (20043 …), or false when it names none.
bool ContextOfSlotId(int32_t slot_id, Context* context);
CompileFunction CompileFunctionFor(Context context);

// Compiles item `index` by its element row and the binding registered for the context:
// kNotMine when the row has no shape in the context, or when nothing compiles it there (no
// binding, and no shape the engine compiles itself); otherwise whether it compiled. A
// failure leaves ExecCode as it found it.
CompileResult CompileBound(int32_t index, Context context);

// True when an item of the element can compile in the context: it has a binding there, or
// its shape there is one the engine compiles itself (a constant, a variable, a call, the
// case command). The drift test walks the table with it.
bool HasCompile(const ElementInfo& element, Context context);

// Registers the bindings, handler facts and handler names of the engine's own modules:
// the compiler core, control flow, variables and calls.
void RegisterEngineBindings();

// The default operand of a missing slot or operand, from the row's text of it: a number
// constant for NUM ("0", "-0.5" …), a truth constant for BOOL ("true", "false"), the empty
// value for TXT, ICON, PIC and SND, the main map for MAP. False (nothing emitted) when the
// text does not name a value of the context (a behaviour such as "toggle").
bool EmitDefaultOperand(Context context, const char* default_value);

// Storing handlers of the default operands: the empty icon, picture and sound, and the main
// map (map table entry 0).
void EmptyIconValue(const ExecItem* self, void* result);
void EmptyPictureValue(const ExecItem* self, void* result);
void EmptySoundValue(const ExecItem* self, void* result);
void MainMapValue(const ExecItem* self, void* result);
