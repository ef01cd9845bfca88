// The map expressions: `map_copy` (MAP), `map_icon` and `icon_empty` (ICON).
#pragma once

#include "engine/dump.h"

// Binds the map expressions to their handlers and installs what an assignment to the main
// map does to the frame (engine/displayed_map.h).
void RegisterMapBindings();
HandlerNameTable MapHandlerNames();
