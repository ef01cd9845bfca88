#include "startup/element_bindings.h"

#include "engine/bindings.h"
#include "system/console.h"
#include "values/logic.h"
#include "values/number_ops.h"
#include "values/text_expr.h"
#include "values/text_ops.h"

void RegisterElementBindings() {
    // Each subsystem that binds handlers to elements adds its registration here, one line
    // each, in the order of the layers (a later binding of an element replaces an earlier).
    // Registering again changes nothing, so this may run before every compile.
    RegisterEngineBindings();
    RegisterConsoleBindings();
    RegisterNumberBindings();
    RegisterLogicBindings();
    RegisterTextBindings();
    RegisterTextExprBindings();
}
