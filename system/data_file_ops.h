// The elements of the data files: their commands and functions bound to the handlers.
#pragma once

// Binds file_read … file_field_text (names, positions, the error flag, the field length,
// size, copy, move, and numbers and texts in their file forms).
void RegisterDataFileBindings();
