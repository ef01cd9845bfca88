// Logical expressions: comparison chains, the logic operators and the comparisons of texts
// and icons, bound to their elements.
#pragma once

// Registers the bindings, the facts of the chain instances and the names of the logic.
void RegisterLogicBindings();
