// The desktop realisation of the platform (Qt 6 Widgets for the window, the timer, the
// event stream and the dialogs; SDL2 for joysticks). The run-time's entry registers it as
// StartDesktopPlatform; the core and its tests do not link it.
#pragma once

#include "platform/platform.h"

const Platform* StartDesktop(const PlatformStart& start);
