// Sprite definitions loaded from and saved to the data files.
#pragma once

// Binds sprite_file (both ways) to its handlers.
void RegisterSpriteFileBindings();
