// Media values loaded from and saved to the data files through their stream side
// (system/data_stream.h): the readers and writers of each file form work on bytes.
#pragma once

// Binds file_sound (SND and CMD) and connects file_music's hooks to the streams.
void RegisterMediaFileBindings();
