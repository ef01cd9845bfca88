// A handler of the upper layer, which may include the layer below it.
#pragma once

#include "low/unit.h"
