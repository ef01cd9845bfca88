#include "startup/element_bindings.h"

#include "display/controls.h"
#include "display/dialogs.h"
#include "display/input.h"
#include "display/main_window.h"
#include "engine/bindings.h"
#include "graphics/map_context.h"
#include "system/console.h"
#include "values/map_colour_queries.h"

namespace {

bool Registered = false;

}  // namespace

void RegisterElementBindings() {
    if (Registered) return;
    Registered = true;
    // Each subsystem that binds handlers to elements adds its registration here, one line
    // each, in the order of the layers (a later binding of an element replaces an earlier).
    RegisterMapColourQueryBindings();
    RegisterMapBindings();
    RegisterConsoleBindings();
    RegisterWindowBindings();
    RegisterInputBindings();
    RegisterDialogBindings();
    RegisterControlBindings();
}
