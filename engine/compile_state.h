// What the compiler keeps while it compiles: the frame entries the calls around the current
// item have pushed, the extent of every compiled item's code, and how deep the compile
// functions are nested. The compiler owns one CompileState; the compile functions of the
// contexts keep their one-argument form (engine/bindings.h), so they reach it through
// Compiler(), and the peephole rules get it passed.
#pragma once

#include <cstdint>

#include "engine/exec.h"

struct CompileState {
    // Entries that the calls being compiled have already pushed, per frame counter: local
    // reads compiled inside an argument add them to their offsets.
    int32_t pending_frames[kFrameCounterCount];
    // For every position of ExecCode, the position after the code of the item that starts
    // there: an item's operands follow it, the first at position + 1, the next at the end of
    // the one before. Set by Emit for a single item and widened by the compile functions to
    // the whole code of the program item they compiled.
    int32_t* item_ends;
    int32_t item_ends_capacity;
    // Compile functions of the contexts now running: the outermost one runs the peephole pass
    // over what it compiled (engine/operands.h).
    int32_t depth;
    // The deepest `depth` reached since the compile driver began the current body.
    int32_t max_depth = 0;
    // The PROGRAM item that nested deeper than the compiler follows (-1: none), and whether
    // the stack rather than the nesting budget ran out there. Once set, nothing compiles.
    int32_t too_deep_item = -1;
    bool too_deep_for_stack = false;
};

// The state of the compiler.
CompileState& Compiler();

// The position after the code of the item at `position` (as CompileState::item_ends).
inline int32_t ItemEnd(const CompileState& state, int32_t position) {
    return state.item_ends[position];
}
