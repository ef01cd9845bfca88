// Queries of map cells (`map_val1` … `map_flag5`), map sizes (`map_width`, `map_height`) and
// colours (`colour`, `rgb`, `colour_shade`).
#pragma once

#include "engine/dump.h"

void RegisterMapColourQueryBindings();
HandlerNameTable MapColourQueryHandlerNames();
