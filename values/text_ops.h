// Text expressions of the text value itself: literals, the line break, joining and
// number-to-text, bound to their elements.
#pragma once

// Registers the bindings and facts of these text expressions.
void RegisterTextBindings();
