// The data files as the source and the sink of media files: icons, bitmap and video files,
// sprite files, WAV and MPEG sounds and MIDI music load from the read position and save at
// the write position through this small interface. The readers and writers of those file
// forms work on plain bytes and know nothing of the streams.
//
// Loading: ReadFromDataFile opens the read side and hands the reader every byte of the read
// file from the read position to its end, in one piece (the file's bytes as they are on the
// disk: what the write side still holds in its buffer is not among them). The reader decodes
// its value into its own result place and returns how many bytes from the start the value
// took; the read position then moves on by that many (a count beyond the bytes handed over is
// allowed: an icon file's directory may point past what the icon itself used). A reader that
// finds no valid file there returns kReadFailed: the read position stays where it was and
// FileError is set; the reader leaves its result as the empty value. The caller resets the
// result to the empty value before the call, as every loader does.
//
//     int64_t ReadIconFile(const uint8_t* bytes, int64_t size, void* context) {
//         ...decode, store into *static_cast<Icon**>(context)...
//         return ok ? end_offset : kReadFailed;
//     }
//     ReadFromDataFile(ReadIconFile, result_place);
//
// Saving: the writer appends its file form at the write position with AppendToDataFile, in
// as many pieces as it likes; each piece lands exactly as that many single bytes would (the
// write buffer and its flush rules apply). A write side that cannot open sets FileError and
// takes nothing.
//
// Both keep the data files' idle countdown fresh, so the automatic close does not come
// between a loader's steps.
#pragma once

#include <cstdint>

inline constexpr int64_t kReadFailed = -1;

// Decodes one value from bytes[0 .. size - 1]; returns the bytes it took, or kReadFailed.
// `bytes` is null when size is 0. The bytes stay valid only during the call.
using DataFileReader = int64_t (*)(const uint8_t* bytes, int64_t size, void* context);

// Runs the reader on the read file's bytes from the read position; true when it succeeded.
bool ReadFromDataFile(DataFileReader reader, void* context);

// Appends bytes at the write position; false when the write side could not take them
// (FileError is then set).
bool AppendToDataFile(const void* bytes, int64_t n);
