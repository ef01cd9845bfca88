// A listing of compiled execution code, for tests of the compiler's shapes and distances:
// one line per ExecItem, "index handler a b skip", with handler names from the registry
// that every module with handlers contributes to.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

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

// The name of a handler, or "?" when no module registered it.
const char* HandlerNameOf(HandlerPtr handler);

// The items first .. first + count - 1 of ExecCode, one per line: "index name a b skip";
// number constants show their value in place of a and b.
std::string DumpCode(int32_t first, int32_t count);
// Only the handler names, separated by spaces: the compact form for shape tests.
std::string DumpNames(int32_t first, int32_t count);

// Handler-name tables of the modules (each defined beside its handlers).
struct HandlerNameTable {
    const HandlerName* names;
    int32_t count;
};
HandlerNameTable CompilerHandlerNames();
HandlerNameTable ControlHandlerNames();
HandlerNameTable NumberHandlerNames();
HandlerNameTable LogicHandlerNames();
HandlerNameTable TextOpHandlerNames();
HandlerNameTable TextExprHandlerNames();
HandlerNameTable VariableHandlerNames();
HandlerNameTable CallHandlerNames();
HandlerNameTable ConsoleHandlerNames();
HandlerNameTable MapHandlerNames();
HandlerNameTable MapColourQueryHandlerNames();
