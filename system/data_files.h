// The data files: one pair of implicit streams through which a program reads and writes
// files. The read side and the write side each have a file name and a byte position; they
// open their files lazily (the read side an existing file only, the write side creating a
// missing file and never truncating one), buffer 61440 bytes each, close themselves ten ticks
// after the last access, and record every failure in FileError instead of stopping the
// program. The two sides are independent: reads do not see bytes still held in the write
// buffer. All multi-byte values are little-endian.
#pragma once

#include <cstdint>

#include "values/text/text.h"

inline constexpr int32_t kDataFileBufferBytes = 61440;
// A refill starts this far before the byte asked for, so a program can step back a little
// without a new read.
inline constexpr int32_t kReadWindowBackBytes = 15360;
// Ticks from the last access to the automatic close.
inline constexpr int32_t kCloseAfterTicks = 10;
// Positions are 32-bit; the byte at this position can be neither read nor written, because
// the position could not move past it.
inline constexpr int32_t kPositionLimit = INT32_MAX;

struct DataFileStreams {
    Text read_name;             // initially empty
    int read_fd;                // -1 while closed
    int32_t read_position;      // byte offset of the next byte to read
    uint8_t* read_buffer;       // kDataFileBufferBytes, allocated on the first open
    int32_t read_window_start;  // file offset of the first buffered byte
    int32_t read_window_size;   // valid bytes in the buffer; 0 after closing
    Text write_name;
    int write_fd;
    int32_t write_position;
    uint8_t* write_buffer;
    int32_t write_buffer_start;  // file offset of the first buffered byte
    int32_t dirty_count;         // buffered bytes not yet written, from the buffer start
};
extern DataFileStreams DataFiles;

// Set to 1 by every failure of a file operation; only the program clears it.
extern uint8_t FileError;
// Length of fixed-length text fields; never below 1.
extern int32_t FieldLength;
// Ticks until the automatic close; kCloseAfterTicks after each access.
extern int32_t CloseCountdown;

// Opens the read side's file when it is not open; false (FileError set) when it cannot.
bool OpenRead();
// Opens the write side's file when it is not open, creating it when missing; false
// (FileError set) when it cannot. While no byte is buffered the buffer follows the position.
bool OpenWrite();

// The byte at the read position; the position moves on by one. A byte past the end of the
// file reads as 0 and sets FileError; a side that cannot open gives 0 and keeps the position.
uint8_t ReadByteSlow();
inline uint8_t ReadByte() {
    DataFileStreams& f = DataFiles;
    // A window is only held while the file is open, and never holds the byte at
    // kPositionLimit, so a hit can always move on.
    uint32_t d = uint32_t(f.read_position - f.read_window_start);
    if (d < uint32_t(f.read_window_size)) {
        CloseCountdown = kCloseAfterTicks;
        ++f.read_position;
        return f.read_buffer[d];
    }
    return ReadByteSlow();
}

// Copies n bytes at the read position: through the buffer for n < 61440 (refilling it at
// most four times), else by one direct read. The position moves on by the bytes delivered (by
// n for a direct read that succeeded). Returns the bytes delivered; fewer than n set FileError.
int32_t ReadBlock(uint8_t* out, int32_t n);

// Puts a byte at the write position and moves it on by one. A jump of the position or a full
// buffer writes the buffered bytes out first. A side that cannot open writes nothing.
void WriteByteSlow(uint8_t byte);
inline void WriteByte(uint8_t byte) {
    DataFileStreams& f = DataFiles;
    int32_t d = f.write_position - f.write_buffer_start;
    // Bytes are only buffered while the file is open.
    if (f.dirty_count > 0 && uint32_t(d) <= uint32_t(f.dirty_count) && d < kDataFileBufferBytes &&
        f.write_position != kPositionLimit) {
        CloseCountdown = kCloseAfterTicks;
        f.write_buffer[d] = byte;
        if (d >= f.dirty_count) f.dirty_count = d + 1;
        ++f.write_position;
        return;
    }
    WriteByteSlow(byte);
}
// The bytes one after another at the write position, as WriteByte would put them.
void WriteBlock(const uint8_t* bytes, int64_t n);

// Writes the buffered bytes to the file; the buffer then starts at the write position.
// False when a byte could not be written (FileError set).
bool Flush();
// Closes both files, writing the buffered bytes first; names and positions stay.
void CloseFiles();

// The run is ended by force (a quit signal it did not react to within a second): writes the
// buffered bytes and closes both files with async-signal-safe calls only, touching nothing
// else; the process ends right after.
void WriteOutFilesAtForcedEnd();
// One timer tick: counts the idle countdown down and closes the files when it runs out.
void DataFilesTick();

// Forgets both sides' names, positions and buffers and clears the flag (a test starts afresh).
void ResetDataFiles();

// ---- numbers and texts in their file forms ----

// Writes a number in the form of a file number element (466 … 473, 514, 515).
void WriteFileNumber(int32_t function_id, long double x);
// Reads a number in that form.
long double ReadFileNumber(int32_t function_id);

// Writes the text's bytes and a zero byte (474), the bytes and 13, 10 (475), or exactly
// FieldLength bytes padded with spaces (476).
void WriteTextZero(const Text& t);
void WriteTextLine(const Text& t);
void WriteTextField(const Text& t);
// Reads a text up to a zero byte; a line up to 13, 10 or 0 (the other byte of a 13, 10 or
// 10, 13 pair taken along); a field of FieldLength bytes with zero bytes as spaces and the
// trailing spaces removed.
void ReadTextZero(Text* result);
void ReadTextLine(Text* result);
void ReadTextField(Text* result);

// The size of the read file after writing the buffered bytes out; 0 on failure.
int64_t ReadFileSize();
// Makes the write file n bytes long (cutting or extending it).
void SetWriteFileSize(int32_t n);

// Copies (move false) or moves the read file to the write name, never replacing an existing
// file; both positions return to 0. False on failure (FileError set).
bool CopyOrMoveFile(bool move);
