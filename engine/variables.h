// Variables, list properties and the exit code: the engine compiles the Variable shape of the
// element table itself (a read in an expression context, an assignment in the command
// context), from the tree links of the item.
#pragma once

#include <cstdint>

#include "engine/elements.h"
#include "engine/exec.h"

// Compiles a read (or in CMD an assignment) of the variable or list property that item
// `index`, an element of the Variable shape `shape`, refers to. kNotMine for the elements
// whose reads and assignments another subsystem binds (the sprite properties, and sprite
// definitions assigned through the sprite engine).
CompileResult CompileVariable(int32_t index, const ElementInfo& element, const ElementShape& shape);
// Whether CompileVariable compiles the element in the context.
bool VariableCompiles(const ElementInfo& element, Context context);

// The bindings (`return_code`), handler facts and names of the variables.
void RegisterVariableBindings();
