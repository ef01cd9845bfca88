#include "system/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"
#include "system/file_copy.h"
#include "system/file_stamps.h"
#include "system/windows_names.h"

DataFileStreams DataFiles = {Text(), -1, 0, nullptr, 0, 0, Text(), -1, 0, nullptr, 0, 0};
uint8_t FileError = 0;
int32_t FieldLength = 10;
int32_t CloseCountdown = 0;

namespace {

constexpr int32_t kMaxBlockRefills = 4;

// Opens a data file by its Windows name; -1 when it cannot be opened.
int OpenByName(const Text& name, int flags) {
    Text path;
    if (!LinuxPathOf(name, &path) || path.Length() == 0) return -1;
    int fd;
    do {
        fd = open(path.Bytes(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // A directory is no data file; a read-only file refuses writing, also to root, as the
    // read-only attribute does.
    bool refused =
        fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        ((flags & O_ACCMODE) != O_RDONLY && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode));
    if (refused) {
        close(fd);
        return -1;
    }
    return fd;
}

uint8_t* NewBuffer() {
    return static_cast<uint8_t*>(Allocate(kDataFileBufferBytes));
}

// Closes a handle; false when the system reports a failure (EINTR still closes it).
bool CloseHandle(int fd) {
    return close(fd) == 0 || errno == EINTR;
}

// Fills the window around `position`: from 15360 bytes before it, up to 61440 bytes. The
// window ends before kPositionLimit, so no buffered byte sits where the position cannot move
// past it.
void Refill(int32_t position) {
    DataFileStreams& f = DataFiles;
    int32_t start = position > kReadWindowBackBytes ? position - kReadWindowBackBytes : 0;
    int64_t room = int64_t(kPositionLimit) - start;
    int32_t want = room < kDataFileBufferBytes ? int32_t(room) : kDataFileBufferBytes;
    f.read_window_start = start;
    f.read_window_size = 0;
    int32_t got = 0;
    while (got < want) {
        ssize_t r = pread(f.read_fd, f.read_buffer + got, size_t(want - got), off_t(start) + got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            FileError = 1;
            break;
        }
        if (r == 0) break;
        got += int32_t(r);
    }
    f.read_window_size = got;
}

// The byte at `position` from the window, refilling it once when the byte is not held;
// false at the end of the file.
inline bool WindowHas(int32_t position) {
    const DataFileStreams& f = DataFiles;
    return uint32_t(position - f.read_window_start) < uint32_t(f.read_window_size);
}

}  // namespace

bool OpenRead() {
    DataFileStreams& f = DataFiles;
    CloseCountdown = kCloseAfterTicks;
    if (f.read_fd >= 0) return true;
    if (f.read_name.Length() == 0) {
        FileError = 1;
        return false;
    }
    f.read_fd = OpenByName(f.read_name, O_RDONLY);
    if (f.read_fd < 0) {
        FileError = 1;
        return false;
    }
    if (f.read_buffer == nullptr) f.read_buffer = NewBuffer();
    return true;
}

bool OpenWrite() {
    DataFileStreams& f = DataFiles;
    CloseCountdown = kCloseAfterTicks;
    if (f.dirty_count == 0) f.write_buffer_start = f.write_position;
    if (f.write_fd >= 0) return true;
    if (f.write_name.Length() == 0) {
        FileError = 1;
        return false;
    }
    // Created when missing, never truncated.
    f.write_fd = OpenByName(f.write_name, O_WRONLY);
    if (f.write_fd < 0) {
        f.write_fd = OpenByName(f.write_name, O_WRONLY | O_CREAT);
        if (f.write_fd < 0) {
            FileError = 1;
            return false;
        }
        StampWithRunClock(f.write_fd, true, true);
    }
    if (f.write_buffer == nullptr) f.write_buffer = NewBuffer();
    return true;
}

uint8_t ReadByteSlow() {
    DataFileStreams& f = DataFiles;
    if (!OpenRead()) return 0;
    int32_t position = f.read_position;
    if (position == kPositionLimit) {
        FileError = 1;
        return 0;
    }
    if (!WindowHas(position)) Refill(position);
    f.read_position = position + 1;
    if (WindowHas(position)) return f.read_buffer[position - f.read_window_start];
    FileError = 1;  // past the end of the file
    return 0;
}

int32_t ReadBlock(uint8_t* out, int32_t n) {
    DataFileStreams& f = DataFiles;
    if (n <= 0) return 0;
    if (!OpenRead()) return 0;
    int32_t delivered = 0;
    if (n < kDataFileBufferBytes) {
        int32_t refills = 0;
        while (delivered < n) {
            int32_t position = f.read_position;
            if (!WindowHas(position)) {
                if (refills == kMaxBlockRefills || position == kPositionLimit) break;
                Refill(position);
                ++refills;
                if (!WindowHas(position)) break;
            }
            int32_t offset = position - f.read_window_start;
            int32_t piece = f.read_window_size - offset;
            if (piece > n - delivered) piece = n - delivered;
            std::memcpy(out + delivered, f.read_buffer + offset, size_t(piece));
            delivered += piece;
            f.read_position = position + piece;
        }
    } else {
        if (int64_t(f.read_position) + n > kPositionLimit) {
            FileError = 1;
            return 0;
        }
        bool failed = false;
        while (delivered < n) {
            ssize_t r = pread(f.read_fd, out + delivered, size_t(n - delivered),
                              off_t(f.read_position) + delivered);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                failed = r < 0;
                break;
            }
            delivered += int32_t(r);
        }
        if (failed) {
            FileError = 1;
            return delivered;
        }
        f.read_position += n;
    }
    if (delivered < n) FileError = 1;
    return delivered;
}

void WriteByteSlow(uint8_t byte) {
    DataFileStreams& f = DataFiles;
    if (!OpenWrite()) return;
    if (f.write_position == kPositionLimit) {
        FileError = 1;
        return;
    }
    int32_t d = f.write_position - f.write_buffer_start;
    if (d < 0 || d > f.dirty_count || d > kDataFileBufferBytes - 1) {
        Flush();
        f.write_buffer[0] = byte;
        f.dirty_count = 1;
    } else {
        f.write_buffer[d] = byte;
        if (d + 1 > f.dirty_count) f.dirty_count = d + 1;
    }
    ++f.write_position;
}

void WriteBlock(const uint8_t* bytes, int64_t n) {
    DataFileStreams& f = DataFiles;
    // The common case: the bytes continue the buffered ones and fit behind them.
    int32_t at = f.write_position - f.write_buffer_start;
    if (n > 0 && f.dirty_count > 0 && uint32_t(at) <= uint32_t(f.dirty_count) &&
        n <= kDataFileBufferBytes - at && n <= int64_t(kPositionLimit) - f.write_position) {
        CloseCountdown = kCloseAfterTicks;
        std::memcpy(f.write_buffer + at, bytes, size_t(n));
        if (at + n > f.dirty_count) f.dirty_count = at + int32_t(n);
        f.write_position += int32_t(n);
        return;
    }
    while (n > 0) {
        // The first byte of a run goes the way WriteByte takes it; the rest of the run is
        // the same bytes landing one after another in the buffer.
        WriteByte(*bytes++);
        --n;
        if (f.dirty_count == 0) return;  // the side could not open
        int32_t d = f.write_position - f.write_buffer_start;
        if (d < 0 || d > f.dirty_count || d >= kDataFileBufferBytes) continue;
        int64_t piece = kDataFileBufferBytes - d;
        int64_t room = int64_t(kPositionLimit) - f.write_position;
        if (piece > room) piece = room;
        if (piece > n) piece = n;
        std::memcpy(f.write_buffer + d, bytes, size_t(piece));
        if (d + piece > f.dirty_count) f.dirty_count = int32_t(d + piece);
        f.write_position += int32_t(piece);
        bytes += piece;
        n -= piece;
    }
}

bool Flush() {
    DataFileStreams& f = DataFiles;
    if (f.dirty_count == 0) {
        f.write_buffer_start = f.write_position;
        return true;
    }
    bool written = OpenWrite();
    if (written) {
        int32_t done = 0;
        while (done < f.dirty_count) {
            ssize_t r = pwrite(f.write_fd, f.write_buffer + done, size_t(f.dirty_count - done),
                               off_t(f.write_buffer_start) + done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {  // a full disk, an I/O error, or a device that takes no more
                written = false;
                FileError = 1;
                break;
            }
            done += int32_t(r);
        }
        if (done > 0) StampWithRunClock(f.write_fd, false, true);
    }
    f.dirty_count = 0;
    f.write_buffer_start = f.write_position;
    return written;
}

void CloseFiles() {
    DataFileStreams& f = DataFiles;
    if (f.read_fd >= 0) {
        if (!CloseHandle(f.read_fd)) FileError = 1;
        f.read_fd = -1;
    }
    f.read_window_size = 0;
    if (f.write_fd >= 0) {
        Flush();
        if (!CloseHandle(f.write_fd)) FileError = 1;
        f.write_fd = -1;
    }
}

void WriteOutFilesAtForcedEnd() {
    DataFileStreams& f = DataFiles;
    if (f.write_fd >= 0) {
        int32_t done = 0;
        while (done < f.dirty_count) {
            ssize_t r = pwrite(f.write_fd, f.write_buffer + done, size_t(f.dirty_count - done),
                               off_t(f.write_buffer_start) + done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += int32_t(r);
        }
        close(f.write_fd);
    }
    if (f.read_fd >= 0) close(f.read_fd);
}

void DataFilesTick() {
    if (CloseCountdown > 0 && --CloseCountdown == 0) CloseFiles();
}

void ResetDataFiles() {
    DataFileStreams& f = DataFiles;
    if (f.read_fd >= 0) close(f.read_fd);
    if (f.write_fd >= 0) close(f.write_fd);
    Free(f.read_buffer);
    Free(f.write_buffer);
    f = {Text(), -1, 0, nullptr, 0, 0, Text(), -1, 0, nullptr, 0, 0};
    FileError = 0;
    FieldLength = 10;
    CloseCountdown = 0;
}

// ---- numbers ----

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

void WriteLittleEndian(uint64_t v, int32_t bytes) {
    uint8_t b[8];
    for (int32_t k = 0; k < bytes; ++k) b[k] = uint8_t(v >> (8 * k));
    WriteBlock(b, bytes);
}

uint64_t ReadLittleEndian(int32_t bytes) {
    uint64_t v = 0;
    for (int32_t k = 0; k < bytes; ++k) v |= uint64_t(ReadByte()) << (8 * k);
    return v;
}

// x + 0.5 truncated to 64 bits, so halves round up; what does not fit 64 bits, and negative
// results, give 0; the low 32 bits are written. The sum is taken in extended precision from
// the operand as computed, not from it rounded to double first.
uint32_t FileUint32Of(long double x) {
    long double y = x + 0.5L;
    if (!(y > -9223372036854775808.0L && y < 9223372036854775808.0L)) return 0;
    int64_t t = int64_t(y);
    return t < 0 ? 0 : uint32_t(uint64_t(t));
}

}  // namespace

void WriteFileNumber(int32_t function_id, long double x) {
    switch (function_id) {
        case 466:
            WriteLittleEndian(uint32_t(Clamp(NumToInt(double(x)), -128, 127)), 1);
            break;
        case 467:
            WriteLittleEndian(uint32_t(Clamp(NumToInt(double(x)), 0, 255)), 1);
            break;
        case 468:
            WriteLittleEndian(uint32_t(Clamp(NumToInt(double(x)), -32768, 32767)), 2);
            break;
        case 469:
            WriteLittleEndian(uint32_t(Clamp(NumToInt(double(x)), 0, 65535)), 2);
            break;
        case 514:
            WriteLittleEndian(uint32_t(Clamp(NumToInt(double(x)), -8388608, 8388607)), 3);
            break;
        case 515:
            WriteLittleEndian(uint32_t(Clamp(NumToInt(double(x)), 0, 16777215)), 3);
            break;
        case 470:
            WriteLittleEndian(uint32_t(NumToInt(double(x))), 4);
            break;
        case 471:
            WriteLittleEndian(FileUint32Of(x), 4);
            break;
        case 472: {
            // One rounding, straight from the extended result to single precision.
            float single = float(x);
            uint32_t bits;
            std::memcpy(&bits, &single, 4);
            WriteLittleEndian(bits, 4);
            break;
        }
        case 473: {
            double value = double(x);
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            WriteLittleEndian(bits, 8);
            break;
        }
        default:
            break;
    }
}

long double ReadFileNumber(int32_t function_id) {
    switch (function_id) {
        case 466:
            return int8_t(ReadLittleEndian(1));
        case 467:
            return uint8_t(ReadLittleEndian(1));
        case 468:
            return int16_t(ReadLittleEndian(2));
        case 469:
            return uint16_t(ReadLittleEndian(2));
        case 514: {
            uint32_t v = uint32_t(ReadLittleEndian(3));
            return int32_t(v << 8) >> 8;  // sign-extended from bit 23
        }
        case 515:
            return uint32_t(ReadLittleEndian(3));
        case 470:
            return int32_t(uint32_t(ReadLittleEndian(4)));
        case 471:
            return uint32_t(ReadLittleEndian(4));
        case 472: {
            uint32_t bits = uint32_t(ReadLittleEndian(4));
            float single;
            std::memcpy(&single, &bits, 4);
            return single;
        }
        case 473: {
            uint64_t bits = ReadLittleEndian(8);
            double value;
            std::memcpy(&value, &bits, 8);
            return value;
        }
        default:
            return 0;
    }
}

// ---- texts ----

void WriteTextZero(const Text& t) {
    WriteBlock(reinterpret_cast<const uint8_t*>(t.Bytes()), t.Length());
    WriteByte(0);
}

void WriteTextLine(const Text& t) {
    WriteBlock(reinterpret_cast<const uint8_t*>(t.Bytes()), t.Length());
    static const uint8_t kLineBreak[2] = {13, 10};
    WriteBlock(kLineBreak, 2);
}

void WriteTextField(const Text& t) {
    int32_t n = FieldLength < 1 ? 1 : FieldLength;
    int32_t taken = t.Length() < n ? t.Length() : n;
    WriteBlock(reinterpret_cast<const uint8_t*>(t.Bytes()), taken);
    uint8_t spaces[256];
    std::memset(spaces, ' ', sizeof spaces);
    for (int32_t left = n - taken; left > 0;) {
        int32_t piece = left < 256 ? left : 256;
        WriteBlock(spaces, piece);
        left -= piece;
    }
}

namespace {

// The result takes exactly these bytes; a block it holds alone is reused in place.
void AssignBytes(Text* result, const char* bytes, int32_t n) {
    if (n == 0) {
        result->Clear();
        return;
    }
    // Lines of one length one after another into the same text: no allocation at all.
    if (result->Block()->refs != 1 || result->Length() != n) result->SetLength(n);
    std::memcpy(result->MutableBytes(), bytes, size_t(n));
}

// Reads bytes up to the first one that `is_end` accepts (or the end of the file, which reads
// as 0; `is_end(0)` must hold) and returns that byte; the bytes before it become the result.
// Works on the window directly: the same bytes and positions as byte after byte.
template <typename IsEnd>
uint8_t ReadUntil(Text* result, IsEnd is_end) {
    DataFileStreams& f = DataFiles;
    bool first = true;
    auto take = [&](const char* bytes, int32_t n) {
        if (first) {
            AssignBytes(result, bytes, n);
            first = false;
        } else {
            result->Append(bytes, n);
        }
    };
    while (true) {
        int32_t position = f.read_position;
        if (!WindowHas(position)) {
            // Opening, refilling and the end of the file go the way of a single byte.
            uint8_t byte = ReadByteSlow();
            if (is_end(byte)) {
                if (first) result->Clear();
                return byte;
            }
            char c = char(byte);
            take(&c, 1);
            continue;
        }
        const uint8_t* start = f.read_buffer + (position - f.read_window_start);
        const uint8_t* end = f.read_buffer + f.read_window_size;
        const uint8_t* p = start;
        while (p < end && !is_end(*p)) ++p;
        take(reinterpret_cast<const char*>(start), int32_t(p - start));
        CloseCountdown = kCloseAfterTicks;
        if (p < end) {
            f.read_position = position + int32_t(p - start) + 1;
            return *p;
        }
        f.read_position = position + int32_t(p - start);
    }
}

}  // namespace

void ReadTextZero(Text* result) {
    ReadUntil(result, [](uint8_t b) { return b == 0; });
}

void ReadTextLine(Text* result) {
    uint8_t end = ReadUntil(result, [](uint8_t b) { return b == 13 || b == 10 || b == 0; });
    if (end == 0) return;
    // The other byte of a 13, 10 or 10, 13 pair belongs to this line break; any other byte
    // is read again later.
    int32_t before = DataFiles.read_position;
    if (ReadByte() != (end == 13 ? 10 : 13)) DataFiles.read_position = before;
}

void ReadTextField(Text* result) {
    DataFileStreams& f = DataFiles;
    result->Clear();
    int32_t left = FieldLength < 1 ? 1 : FieldLength;
    while (left > 0) {
        int32_t position = f.read_position;
        if (WindowHas(position)) {
            int32_t offset = position - f.read_window_start;
            int32_t piece = f.read_window_size - offset;
            if (piece > left) piece = left;
            result->Append(reinterpret_cast<const char*>(f.read_buffer + offset), piece);
            f.read_position = position + piece;
            CloseCountdown = kCloseAfterTicks;
            left -= piece;
            continue;
        }
        uint8_t byte = ReadByteSlow();
        --left;
        if (f.read_position == position) break;  // the side cannot read at all
        if (!WindowHas(position)) {
            // Past the end: every further byte is past it too and reads as 0, a space that
            // the trimming removes. Byte after byte, each would refill the window at its
            // position (the file's bytes up to its end) and move on, up to the limit; the
            // last of those windows is the tail of this one.
            int64_t count = int64_t(kPositionLimit) - f.read_position;
            if (count > left) count = left;
            if (count > 0) {
                int32_t last = f.read_position + int32_t(count) - 1;
                int32_t start = last > kReadWindowBackBytes ? last - kReadWindowBackBytes : 0;
                int32_t end = f.read_window_start + f.read_window_size;
                int32_t size = end > start ? end - start : 0;
                if (size > 0) {
                    std::memmove(f.read_buffer, f.read_buffer + (start - f.read_window_start),
                                 size_t(size));
                }
                f.read_window_start = start;
                f.read_window_size = size;
                f.read_position = last + 1;
            }
            break;
        }
        result->Append(char(byte));
    }
    char* bytes = result->MutableBytes();
    int32_t n = result->Length();
    for (int32_t k = 0; k < n; ++k) {
        if (bytes[k] == 0) bytes[k] = ' ';
    }
    while (n > 0 && bytes[n - 1] == ' ') --n;
    result->SetLength(n);
}

// ---- size, copy and move ----

int64_t ReadFileSize() {
    if (!Flush()) return 0;
    if (!OpenRead()) return 0;
    struct stat st;
    if (fstat(DataFiles.read_fd, &st) != 0) {
        FileError = 1;
        return 0;
    }
    // The whole size, also of a file of 4 GiB and more, not only its low 32 bits.
    return int64_t(st.st_size);
}

void SetWriteFileSize(int32_t n) {
    CloseFiles();
    if (!OpenWrite()) return;
    int r;
    do {
        r = ftruncate(DataFiles.write_fd, off_t(n < 0 ? 0 : n));
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        FileError = 1;
    } else {
        StampWithRunClock(DataFiles.write_fd, false, true);
    }
}

namespace {

int32_t NameStart(const Text& path) {
    return path.FindLastChar('/') + 1;
}

// Where a move goes: a write name that differs from the moved file's own name only in letter
// case finds the file itself, and the move then renames it to that spelling, as on Windows.
Text MoveTarget(const Text& from, const Text& to, const Text& write_name) {
    struct stat a, b;
    if (lstat(from.Bytes(), &a) != 0 || lstat(to.Bytes(), &b) != 0 || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino) {
        return to;
    }
    // The same entry, not a second link to the file under another name.
    int32_t f = NameStart(from), t = NameStart(to);
    if (!from.Mid(f, from.Length() - f).Equals(to.Mid(t, to.Length() - t))) return to;
    Text written;
    if (!LinuxPathAsWritten(write_name, &written) || written.Equals(to)) return to;
    return written;
}

}  // namespace

bool CopyOrMoveFile(bool move) {
    DataFileStreams& f = DataFiles;
    CloseFiles();
    if (f.read_name.Length() == 0 || f.write_name.Length() == 0) {
        FileError = 1;
        return false;
    }
    f.read_position = 0;
    f.write_position = 0;
    Text from, to;
    bool done = LinuxPathOf(f.read_name, &from) && LinuxPathOf(f.write_name, &to);
    if (done && move) to = MoveTarget(from, to, f.write_name);
    done = done && (move ? MoveFileNoReplace(from.Bytes(), to.Bytes())
                         : CopyFileNoReplace(from.Bytes(), to.Bytes()));
    if (!done) FileError = 1;
    return done;
}
