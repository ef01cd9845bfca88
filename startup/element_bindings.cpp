#include "startup/element_bindings.h"

#include "audio/music_player.h"
#include "audio/sound_bindings.h"
#include "display/controls.h"
#include "display/dialogs.h"
#include "display/input.h"
#include "display/main_window.h"
#include "engine/bindings.h"
#include "graphics/draw_commands.h"
#include "graphics/image_file_bindings.h"
#include "graphics/map_context.h"
#include "graphics/sprite_bindings.h"
#include "graphics/sprite_file_bindings.h"
#include "system/clock.h"
#include "system/console.h"
#include "system/data_file_ops.h"
#include "system/file_system_ops.h"
#include "system/media_files.h"
#include "system/processes.h"
#include "values/logic.h"
#include "values/map_colour_queries.h"
#include "values/number_ops.h"
#include "values/sprite_queries.h"
#include "values/text_expr.h"
#include "values/text_ops.h"

void RegisterElementBindings() {
    // Each subsystem that binds handlers to elements adds its registration here, one line
    // each, in the order of the layers (a later binding of an element replaces an earlier).
    // Registering again changes nothing, so this may run before every compile.
    RegisterEngineBindings();
    RegisterSoundBindings();
    RegisterMusicBindings();
    RegisterSpriteBindings();
    RegisterMapBindings();
    RegisterDrawingBindings();
    RegisterImageFileBindings();
    RegisterSpriteFileBindings();
    RegisterConsoleBindings();
    RegisterDataFileBindings();
    RegisterFileSystemBindings();
    RegisterProcessBindings();
    RegisterClockBindings();
    RegisterMediaFileBindings();
    RegisterNumberBindings();
    RegisterLogicBindings();
    RegisterTextBindings();
    RegisterTextExprBindings();
    RegisterSpriteQueryBindings();
    RegisterMapColourQueryBindings();
    RegisterWindowBindings();
    RegisterInputBindings();
    RegisterDialogBindings();
    RegisterWindowControlBindings();
}
