// The element table: every FunctionId of the language with its name, the compile contexts it
// compiles in, and for each shape with parameter slots the slots in fetch order. One table,
// as data, read by the compiler, the assembler and the disassembler alike.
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

constexpr uint16_t ContextBit(Context c) { return uint16_t(1u << unsigned(c)); }

// One parameter slot: a child item whose FunctionId is `slot` (the tables write it + 20000).
struct SlotInfo {
    int32_t slot;          // e.g. 3 for slot 20003
    const char* name;      // the name the text form uses for the slot
    Context context;       // what the slot's content compiles as
    const char* default_value;  // as the element's Part states it ("0", "true", "" …), or null
};

// The slots an element takes in one context (a command and a function of the same id may
// take different slots).
struct ElementShape {
    Context context;
    std::span<const SlotInfo> slots;  // in fetch order
};

struct ElementInfo {
    int32_t function_id;
    const char* name;   // the language's name: lower case with underscores, operators as symbols
    uint16_t contexts;  // ContextBit mask of the contexts it compiles in
    std::span<const ElementShape> shapes;
};

std::span<const ElementInfo> AllElements();
const ElementInfo* FindElement(int32_t function_id);  // null when unknown
const ElementInfo* FindElementByName(std::string_view name);  // null when unknown
