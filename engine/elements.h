// The element table: every FunctionId of the language with its name, the compile contexts it
// compiles in, and for each shape with parameter slots the slots in fetch order. One table,
// as data, read by the compiler (engine/bindings.h), the assembler and the disassembler alike.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Compile contexts, named by the value-type FunctionIds with 20000 added.
enum class Context : uint8_t { Cmd, Num, Bool, Txt, Icon, Map, Pic, Spr, Snd, Mus };
inline constexpr int kContextCount = 10;
inline constexpr int32_t kContextSlotIds[kContextCount] = {20047, 20043, 20063, 20051, 20044,
                                                           20048, 20246, 20049, 20045, 20046};
inline constexpr const char* kContextNames[kContextCount] = {"CMD", "NUM", "BOOL", "TXT", "ICON",
                                                             "MAP", "PIC", "SPR",  "SND", "MUS"};

constexpr uint16_t ContextBit(Context c) {
    return uint16_t(1u << unsigned(c));
}

// One parameter slot: a child item whose FunctionId is `slot` (the tables write it + 20000).
// A slot of context Cmd is a block of commands.
struct SlotInfo {
    int32_t slot;      // e.g. 3 for slot 20003
    const char* name;  // the name the text form uses for the slot
    Context context;   // what the slot's content compiles as
    // As the language states it ("0", "true", "" for the empty text, "main map"); null for
    // a block, and for icon, picture and sound slots, whose default is the type's empty value.
    const char* default_value;
};

// How an item compiles in one context; decides which children it reads.
enum class ShapeKind : uint8_t {
    Emit,      // a handler alone: no operands
    Constant,  // a constant fixed by the FunctionId: `value`
    Literal,   // a constant taken from the item itself (its digit children, name or icon)
    Operand,   // the item's first child compiled as `operand`; without one the item does not
               // compile, unless `operand_default` says what a missing operand means
    Nary,      // the children in order as operands compiled as `operand`; groups transparent
    Slots,     // parameter slots, fetched in the order of `slots`
    Variable,  // a read (or, in Cmd, an assignment of the first child as `operand`) of the
               // referred variable, list property or sprite property
    Call,      // a call of the referred user function
    Case,      // the multi-way case: `case_expr`, `case_on` with `case_equ`, `default`
};

// The slots an element takes in one context (a command and a function of the same id may
// take different slots).
struct ElementShape {
    Context context;
    ShapeKind kind;
    std::span<const SlotInfo> slots;  // in fetch order (Slots, Case)
    Context operand;                  // Operand, Nary and Cmd Variable: context of the children
    const char* operand_default;      // Operand: a missing operand's meaning ("0", "toggle" …)
    double value;                     // Constant: the number (truth values 0 and 1)
};

// What an element is in the program tree.
enum class ElementRole : uint8_t {
    Operation,  // a built-in command, function or constant
    ValueType,  // a variable type: declared in GLOBAL/LOCAL, read and assigned in PROGRAM
    Tree,       // organises the tree: groups, functions, parameters, lists, markers, comments
    Property,   // a property item under a sprite or a list (also read and assigned)
    Part,       // a child with a fixed role inside one construct (case parts, literal signs)
    Slot,       // a parameter slot item: its FunctionId is the slot number
};

struct ElementInfo {
    int32_t function_id;
    const char* name;   // the language's name: lower case with underscores, operators as symbols
    uint16_t contexts;  // ContextBit mask of the contexts it compiles in
    std::span<const ElementShape> shapes;
    ElementRole role;
    const char* owner;  // subsystem that binds the handlers: "control", "number", "text" …
    // The character the item spells inside a number literal ("0" … "9", "-", ".", "E");
    // 0 for an element that spells none.
    char spelling = 0;
};

// Elements whose FunctionId the engine itself looks for while it walks the tree: groups,
// definitions and their parts, lists and their properties, the parts of a case. The table's
// rows for them are checked against these names when it is compiled.
enum StructuralElement : int32_t {
    kElementGroup = 1,
    kElementCaseExpr = 12,
    kElementCaseOn = 13,
    kElementCaseEqu = 14,
    kElementFunction = 47,
    kElementSprite = 49,
    kElementInputParams = 53,
    kElementOutputParams = 54,
    kElementList = 56,
    kElementListSize = 255,
    kElementListIndex = 256,
    kElementListAuto = 257,
};

// The character element `function_id` spells inside a number literal, or 0.
char LiteralSpelling(int32_t function_id);

std::span<const ElementInfo> AllElements();                   // grouped by subsystem
const ElementInfo* FindElement(int32_t function_id);          // null when unknown
const ElementInfo* FindElementByName(std::string_view name);  // null when unknown

// The shape of an element in one context; null when it does not compile there.
const ElementShape* FindShape(const ElementInfo& element, Context context);
// A slot of a shape by its number or its name; null when the shape has no such slot.
const SlotInfo* FindSlot(const ElementShape& shape, int32_t slot);
const SlotInfo* FindSlotByName(const ElementShape& shape, std::string_view name);
