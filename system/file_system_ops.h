// The file-system elements bound to their handlers.
#pragma once

// Binds file_create … file_list: files and directories, attributes and times, the current
// directory, the volume, the disk and the file list.
void RegisterFileSystemBindings();
