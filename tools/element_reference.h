// The reference of the built-in elements, generated from the element table: every element
// with its FunctionId, the contexts it compiles in, how it is written in the text form, its
// slots with their defaults, and a line of meaning. `wexel-tool elements` prints it as text;
// docs/elements.md is the same reference as Markdown.
#pragma once

#include <string>
#include <vector>

#include "engine/elements.h"

namespace wexel::tools {

// One element: its head line, its meaning, and a line per context it compiles in.
std::string DescribeElement(const ElementInfo& element);

// A context by its name (CMD, NUM, BOOL, TXT, ICON, MAP, PIC, SPR, SND, MUS; any case).
bool ContextByName(const std::string& name, Context* context);

// The elements that compile in a context, one line each.
std::string ListElementsIn(Context context);

// Every element, grouped by the subsystem that owns it.
std::string ListAllElements();

// docs/elements.md.
std::string ElementsMarkdown();

}  // namespace wexel::tools
