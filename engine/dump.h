// A listing of compiled execution code, for tests of the compiler's shapes and distances:
// one line per ExecItem, "index handler a b skip". A handler is named, in this order, by the
// facts of the operand module (each specialisation distinctly, engine/operands.h), by a name
// table a module registered, or by the element its binding serves (engine/bindings.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "engine/exec.h"

// One entry of a module's handler-name table.
struct HandlerName {
    HandlerPtr handler;
    const char* name;
};
inline HandlerName Named(CmdHandler h, const char* n) {
    return {HandlerPtr{.cmd = h}, n};
}
inline HandlerName Named(NumHandler h, const char* n) {
    HandlerPtr p;
    p.num = h;
    return {p, n};
}
inline HandlerName Named(BoolHandler h, const char* n) {
    HandlerPtr p;
    p.truth = h;
    return {p, n};
}
inline HandlerName Named(TextHandler h, const char* n) {
    HandlerPtr p;
    p.text = h;
    return {p, n};
}
inline HandlerName Named(StoreHandler h, const char* n) {
    HandlerPtr p;
    p.store = h;
    return {p, n};
}

// Handler identity as an integer (handlers of any context compare alike).
inline uintptr_t HandlerKey(HandlerPtr h) {
    uintptr_t key;
    std::memcpy(&key, &h, sizeof key);
    return key;
}

// Joins the parts of a handler name into `out` (cut to `size` - 1 bytes): names formed at
// start-up, without the cost of printf.
inline void JoinName(char* out, size_t size, std::initializer_list<std::string_view> parts) {
    size_t used = 0;
    for (std::string_view part : parts) {
        size_t n = part.size() < size - 1 - used ? part.size() : size - 1 - used;
        std::memcpy(out + used, part.data(), n);
        used += n;
    }
    out[used] = '\0';
}

// The name of a handler, or "?" when no module registered it.
const char* HandlerNameOf(HandlerPtr handler);

// The items first .. first + count - 1 of ExecCode, one per line: "index name a b skip";
// number constants show their value in place of a and b.
std::string DumpCode(int32_t first, int32_t count);
// Only the handler names, separated by spaces: the compact form for shape tests.
std::string DumpNames(int32_t first, int32_t count);

// A module's table of handler names (defined beside its handlers).
struct HandlerNameTable {
    const HandlerName* names;
    int32_t count;
};
// Adds a module's names to the registry; a table already registered is not added again. The
// registry holds the names by address, so a module registers a static table.
void RegisterHandlerNames(std::span<const HandlerName> names);
inline void RegisterHandlerNames(HandlerNameTable table) {
    RegisterHandlerNames(std::span<const HandlerName>(table.names, size_t(table.count)));
}
