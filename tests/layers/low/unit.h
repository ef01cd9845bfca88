// A header of the lower layer that its own layer may include.
#pragma once
