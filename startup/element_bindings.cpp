#include "startup/element_bindings.h"

#include "audio/music_player.h"
#include "audio/sound_bindings.h"
#include "display/dialogs.h"
#include "display/input.h"
#include "display/main_window.h"
#include "engine/bindings.h"
#include "graphics/draw_commands.h"
#include "graphics/image_file_bindings.h"
#include "graphics/map_context.h"
#include "graphics/sprite_bindings.h"
#include "system/clock.h"
#include "system/console.h"
#include "system/data_file_ops.h"
#include "system/file_system_ops.h"
#include "system/media_files.h"
#include "system/processes.h"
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
    RegisterSpriteBindings();
    RegisterConsoleBindings();
    RegisterWindowBindings();
    RegisterInputBindings();
    RegisterDialogBindings();
    RegisterDrawingBindings();
    RegisterSoundBindings();
    RegisterMusicBindings();
    RegisterDataFileBindings();
    RegisterFileSystemBindings();
    RegisterProcessBindings();
    RegisterClockBindings();
    RegisterMediaFileBindings();
    RegisterImageFileBindings();
}
