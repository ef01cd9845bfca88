// A value of the lower layer that reaches up into the layer above it: the include the layer
// check must refuse.
#pragma once

#include "high/handler.h"
#include "low/unit.h"
