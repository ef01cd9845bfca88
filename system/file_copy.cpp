#include "system/file_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "system/file_attributes.h"
#include "system/file_stamps.h"

namespace {

constexpr size_t kCopyChunkBytes = 1 << 20;

bool WriteAll(int fd, const char* bytes, ssize_t n) {
    while (n > 0) {
        ssize_t w = write(fd, bytes, size_t(n));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        n -= w;
    }
    return true;
}

// The bytes of one open file into another: in the kernel where it can, else through a
// buffer.
bool CopyBytes(int in, int out) {
    while (true) {
        ssize_t r = copy_file_range(in, nullptr, out, nullptr, kCopyChunkBytes, 0);
        if (r > 0) continue;
        if (r == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
    static char buffer[1 << 16];
    while (true) {
        ssize_t r = read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        if (!WriteAll(out, buffer, r)) return false;
    }
}

}  // namespace

bool CopyFileNoReplace(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // O_EXCL: the copy fails when the target exists, without a window in which another
    // file could appear there and be replaced.
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool done = CopyBytes(in, out);
    if (done) {
        CopyAttributeRecord(in, out);
        const timespec times[2] = {{0, UTIME_NOW}, st.st_mtim};
        futimens(out, times);
        StampWithRunClock(out, true, false);
        done = fchmod(out, st.st_mode & 07777) == 0;
    }
    close(in);
    if (close(out) != 0 && errno != EINTR) done = false;
    if (!done) unlink(to);
    return done;
}

bool MoveFileNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails on an existing
        // target just the same, and directories take the plain rename after a check.
        struct stat st;
        if (lstat(from, &st) != 0) return false;
        if (!S_ISDIR(st.st_mode)) {
            if (link(from, to) != 0) {
                if (errno != EXDEV) return false;
            } else {
                if (unlink(from) == 0) return true;
                unlink(to);
                return false;
            }
        } else {
            struct stat target;
            if (lstat(to, &target) == 0) return false;
            return rename(from, to) == 0;
        }
    } else if (errno != EXDEV) {
        return false;
    }
    // Another file system: files are copied and then deleted; a directory cannot move there.
    struct stat st;
    if (lstat(from, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!CopyFileNoReplace(from, to)) return false;
    if (unlink(from) == 0) return true;
    // The original must not vanish in a failed move, nor exist twice.
    unlink(to);
    return false;
}
