// The sound elements' handlers: sound expressions, sound properties and the mixer's
// commands and queries.
#pragma once

// Adds the sound and mixer bindings to the element binding table.
void RegisterSoundBindings();
