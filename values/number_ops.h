// Numeric expressions: arithmetic, the mathematical functions, numbers from texts and time
// numbers, bound to their elements.
#pragma once

// Registers the bindings, the facts of the operator instances and the names of the numeric
// expressions.
void RegisterNumberBindings();
