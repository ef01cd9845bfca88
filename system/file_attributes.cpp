/*
 * Builds a Windows attribute word from three Linux sources: the file's status, its name and a
 * small text record in an extended attribute. Reading merges them; writing changes only the
 * owner's write permission and the record, and leaves alone what already matches. The other bits
 * passed to a write, such as directory or compressed, are ignored.
 */
#include "system/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/file_copy.h"

namespace {

constexpr size_t kRecordMaxBytes = 64;

// The recorded bits from the extended attribute's value; false for a value in another form.
bool ParseRecord(const char* value, ssize_t n, uint32_t* bits) {
    if (n < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    uint32_t v = 0;
    ssize_t k = 2;
    for (; k < n && value[k] != 0; ++k) {
        char c = value[k];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        // The limit on v keeps the next step within 32 bits: 0x0FFFFFFF * 16 + 15 is still
        // 0xFFFFFFFF. "0x22" gives 2, then 2 * 16 + 2 = 34, which is hidden plus archive.
        if (digit < 0 || v > 0x0FFFFFFF) return false;
        v = v * 16 + uint32_t(digit);
    }
    *bits = v & kRecordedAttributes;
    return k > 2;
}

// What the record holds, or the default of a file without one.
uint32_t RecordedBits(const char* path, bool directory) {
    char value[kRecordMaxBytes];
    ssize_t n = getxattr(path, kAttributeRecordName, value, sizeof value);
    uint32_t bits;
    // A missing record, a failed read and a value longer than the buffer all end in the default
    // below.
    if (n > 0 && ParseRecord(value, n, &bits)) return bits;
    return directory ? 0 : kAttributeArchive;
}

bool HasDotName(const char* path) {
    size_t n = std::strlen(path);
    while (n > 0 && path[n - 1] == '/') --n;  // "dir/" names "dir"
    size_t start = n;
    while (start > 0 && path[start - 1] != '/') --start;
    size_t length = n - start;
    if (length == 0 || path[start] != '.') return false;
    // "." and ".." name directories, not hidden files.
    return !(length == 1 || (length == 2 && path[start + 1] == '.'));
}

}  // namespace

bool ReadAttributes(const char* path, uint32_t* attributes) {
    struct statx sx;
    if (statx(AT_FDCWD, path, 0, STATX_TYPE | STATX_MODE, &sx) != 0) return false;
    bool directory = S_ISDIR(sx.stx_mode);
    uint32_t a = RecordedBits(path, directory);
    if (directory) a |= kAttributeDirectory;
    if (IsReadOnlyMode(sx.stx_mode)) a |= kAttributeReadOnly;
    if (HasDotName(path)) a |= kAttributeHidden;
    // The mask tells whether the file system reports this flag at all; without it the flag means
    // nothing.
    if ((sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) != 0 &&
        (sx.stx_attributes & STATX_ATTR_COMPRESSED) != 0) {
        a |= kAttributeCompressed;
    }
    if (a == 0) a = kAttributeNormal;
    *attributes = a;
    return true;
}

bool WriteAttributes(const char* path, uint32_t attributes) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    bool read_only = (attributes & kAttributeReadOnly) != 0;
    if (read_only != IsReadOnlyMode(st.st_mode)) {
        // Only the owner's bit changes: 0664 becomes 0464, and 0444 becomes 0644.
        mode_t mode = read_only ? (st.st_mode & ~mode_t(0200)) : (st.st_mode | 0200);
        if (chmod(path, mode & 07777) != 0) return false;
    }
    uint32_t bits = attributes & kRecordedAttributes;
    // Compared with the record alone, so hidden that comes from a dot name does not count as
    // recorded. Writing archive to a file without a record stores nothing, since that is its
    // default.
    if (bits == RecordedBits(path, S_ISDIR(st.st_mode))) return true;
    char value[16];
    int n = std::snprintf(value, sizeof value, "0x%X", bits);
    return setxattr(path, kAttributeRecordName, value, size_t(n), 0) == 0;
}

// Copies the value as raw bytes without parsing it; a failure is not reported.
void CopyAttributeRecord(int from_fd, int to_fd) {
    char value[kRecordMaxBytes];
    ssize_t n = fgetxattr(from_fd, kAttributeRecordName, value, sizeof value);
    if (n > 0) fsetxattr(to_fd, kAttributeRecordName, value, size_t(n), 0);
}
