/*
 * Lends a decoder the rest of the read file as one block of memory, and passes an encoder's bytes
 * on to the write buffer. A regular file is mapped and anything else is read into a heap block;
 * either is released once the reader returns. The read position moves only after the reader's
 * count has been checked, so a failed load can be tried again from the same place.
 */
#include "system/data_stream.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "startup/base/memory.h"
#include "system/data_files.h"

namespace {

// What a file that cannot be mapped (a device) may hand a reader at most.
constexpr int32_t kUnmappedMaxBytes = 64 << 20;

// The bytes of a file that cannot be mapped, read into a block of the memory manager.
uint8_t* ReadRest(int fd, int64_t start, int32_t* size) {
    int32_t capacity = 1 << 16;
    int32_t got = 0;
    auto* bytes = static_cast<uint8_t*>(Allocate(capacity));
    while (true) {
        // Ten doublings take 65536 to exactly 64 << 20, so the equality test is enough to stop the
        // growth.
        if (got == capacity) {
            if (capacity == kUnmappedMaxBytes) break;
            capacity *= 2;
            bytes = static_cast<uint8_t*>(Reallocate(bytes, capacity));
        }
        ssize_t r = pread(fd, bytes + got, size_t(capacity - got), off_t(start + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += int32_t(r);
    }
    *size = got;
    return bytes;
}

}  // namespace

bool ReadFromDataFile(DataFileReader reader, void* context) {
    DataFileStreams& f = DataFiles;
    if (!OpenRead()) return false;
    int64_t start = f.read_position;
    struct stat st;
    if (fstat(f.read_fd, &st) != 0) {
        FileError = 1;
        return false;
    }
    int64_t taken = kReadFailed;
    if (S_ISREG(st.st_mode)) {
        int64_t size = st.st_size > start ? st.st_size - start : 0;
        if (size == 0) {
            // Also reached when the position lies past the end; mmap refuses a length of zero.
            taken = reader(nullptr, 0, context);
        } else {
            // The mapping starts at the page that holds the read position.
            int64_t page = sysconf(_SC_PAGESIZE);
            // mmap takes only page-aligned offsets. With 4096-byte pages, start 10000 gives base
            // 8192, and the reader's bytes begin 1808 into the mapping.
            int64_t base = start - start % page;
            size_t length = size_t(st.st_size - base);
            void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, f.read_fd, off_t(base));
            if (map == MAP_FAILED) {
                FileError = 1;
                return false;
            }
            taken = reader(static_cast<const uint8_t*>(map) + (start - base), size, context);
            munmap(map, length);
        }
    } else {
        int32_t size = 0;
        uint8_t* bytes = ReadRest(f.read_fd, start, &size);
        taken = reader(size > 0 ? bytes : nullptr, size, context);
        Free(bytes);
    }
    CloseCountdown = kCloseAfterTicks;
    if (taken < 0 || start + taken > kPositionLimit) {
        FileError = 1;
        return false;
    }
    f.read_position = int32_t(start + taken);
    return true;
}

bool AppendToDataFile(const void* bytes, int64_t n) {
    if (n <= 0) return OpenWrite();
    if (!OpenWrite()) return false;
    // The flag may still be set from an earlier failure, so it is cleared to see whether this
    // write fails, then merged back.
    uint8_t error_before = FileError;
    FileError = 0;
    WriteBlock(static_cast<const uint8_t*>(bytes), n);
    bool taken = FileError == 0;
    FileError |= error_before;
    return taken;
}
