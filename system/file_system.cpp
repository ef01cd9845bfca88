/*
 * Carries out a program's file operations by resolving its Windows names to Linux paths and making
 * the matching system calls. The named create and delete calls and the readers of attributes and
 * times close the data files first, while the writers of attributes and times leave that to their
 * caller. Where a failure is reported, the shared FileError is raised, and nothing here lowers it.
 * The volume and disk queries describe the file system that holds the current directory, so
 * changing that directory changes their answers. Wildcard lookups pass a visitor to ForEachMatch,
 * whose return value tells whether to go on.
 */
#include "system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/data_files.h"
#include "system/file_attributes.h"
#include "system/file_copy.h"
#include "system/file_stamps.h"
#include "system/windows_names.h"
#include "values/time/time_number.h"

namespace {

Text Trimmed(const Text& t) {
    Text out = t;
    out.TrimLeft();
    out.TrimRight();
    return out;
}

// The name as a C string: the system sees it up to its first zero byte.
Text CName(const Text& t) {
    const void* zero = std::memchr(t.Bytes(), 0, size_t(t.Length()));
    if (zero == nullptr) return t;
    return t.Left(int32_t(static_cast<const char*>(zero) - t.Bytes()));
}

// "/" and "\" alike become "\", the separator the path walks below look for.
Text WithBackslashes(const Text& t) {
    Text out = CName(t);
    char* bytes = out.MutableBytes();
    for (int32_t k = 0; k < out.Length(); ++k) {
        if (bytes[k] == '/') bytes[k] = '\\';
    }
    return out;
}

// An empty result counts as a failure, so callers never hand an empty path to the system.
bool PathOf(const Text& name, Text* path) {
    return LinuxPathOf(name, path) && path->Length() > 0;
}

// stat follows symbolic links, so a link to a directory passes for one.
bool IsDirectoryPath(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat sees the link itself, so a dangling link exists too, and CreateFileNamed then makes no
// parents for it.
bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

int32_t LastSeparator(const Text& t) {
    for (int32_t k = t.Length() - 1; k >= 0; --k) {
        if (IsNameSeparator(t.Bytes()[k])) return k;
    }
    return -1;
}

// Returns false so that callers can report and leave in one statement.
bool Fail() {
    FileError = 1;
    return false;
}

}  // namespace

// ---- directories ----

bool CreateOneDirectory(const Text& path) {
    Text p = Trimmed(CName(path));
    int32_t n = p.Length();
    while (n > 0 && IsNameSeparator(p.Bytes()[n - 1])) --n;
    p.SetLength(n);
    Text linux_path;
    if (n == 0 || !PathOf(p, &linux_path)) return false;
    if (mkdir(linux_path.Bytes(), 0777) == 0) return true;
    // mkdir also fails when the name is taken: a directory there is what was wanted, anything else
    // is a failure.
    return IsDirectoryPath(linux_path.Bytes());
}

// Tries the whole path first, which settles it when at most the last part is missing. For
// "x\a\b\c" with just "x" present, the walk up fails on "x\a\b" and makes "x\a"; the walk down
// makes "x\a\b", and the last call makes the full path. Directories already made stay when a later
// step fails.
bool CreatePath(const Text& path) {
    if (CreateOneDirectory(path)) return true;
    Text p = WithBackslashes(Trimmed(CName(path)));
    int32_t n = p.Length();
    while (n > 0 && p.Bytes()[n - 1] == '\\') --n;
    p.SetLength(n);
    // Walking up to the deepest directory that exists or can be made ...
    Text q = p;
    while (q.FindLastChar('\\') >= 0) {
        q.SetLength(q.FindLastChar('\\'));
        if (CreateOneDirectory(q)) break;
    }
    // ... then down again, one directory at a time.
    while (q.Length() < p.Length()) {
        // With the separator appended, the length of q is the offset in p of the next part.
        q.Append('\\');
        Text rest = p.Mid(q.Length(), p.Length() - q.Length());
        int32_t separator = rest.FindChar('\\');
        if (separator < 0) break;
        q.Append(rest.Left(separator));
        if (!CreateOneDirectory(q)) return false;
    }
    return CreateOneDirectory(p);
}

// ---- files ----

namespace {

// Creates or empties a file; an existing read-only file refuses, as on Windows.
bool CreateOrEmpty(const char* path) {
    // The permission bits are checked by hand because root may open a file for writing without
    // them.
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) return false;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Opening may have stamped the machine's time, so both times are replaced while the descriptor
    // is still open.
    StampWithRunClock(fd, true, true);
    close(fd);
    return true;
}

}  // namespace

// Tries the name directly, and only when nothing stands at the path creates the parents and tries
// once more. The retry's own result is not kept; the closing check for something other than a
// directory at the path decides.
bool CreateFileNamed(const Text& name) {
    CloseFiles();
    Text n = Trimmed(CName(name));
    if (n.Length() == 0 || IsNameSeparator(n.Bytes()[n.Length() - 1])) return Fail();
    Text path;
    if (!PathOf(n, &path)) return Fail();
    if (CreateOrEmpty(path.Bytes())) return true;
    // Above 0 leaves out names without a separator (-1) and those whose last one leads the name
    // (0): neither has a parent to create.
    int32_t separator = LastSeparator(n);
    if (!Exists(path.Bytes()) && separator > 0 && CreatePath(n.Left(separator))) {
        // The parents exist now: the name resolves anew.
        if (PathOf(n, &path)) CreateOrEmpty(path.Bytes());
    }
    struct stat st;
    if (stat(path.Bytes(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
    return Fail();
}

bool CreateDirectoryNamed(const Text& name) {
    CloseFiles();
    Text n = Trimmed(CName(name));
    if (n.Length() == 0 || !CreatePath(n)) return Fail();
    return true;
}

// Inspects with lstat, so a symbolic link is removed itself and its target stays. A file whose
// unlink fails falls through to rmdir, which refuses anything but an empty directory, and so ends
// in Fail.
bool DeleteNamed(const Text& name) {
    CloseFiles();
    Text n = Trimmed(CName(name));
    Text path;
    if (n.Length() == 0 || !PathOf(n, &path)) return Fail();
    struct stat st;
    if (lstat(path.Bytes(), &st) != 0) return Fail();
    if (!S_ISDIR(st.st_mode)) {
        // A read-only file is protected from deleting, as on Windows.
        if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) return Fail();
        if (unlink(path.Bytes()) == 0) return true;
    }
    if (rmdir(path.Bytes()) == 0) return true;
    return Fail();
}

namespace {

// One match is enough for FileExists, so false ends the walk there.
bool StopAtFirst(const char*, int32_t, const Text&, void*) {
    return false;
}

}  // namespace

// Drive names are answered without a search: another letter than the root drive's is false, and
// the two-byte form of the root drive is true outright.
bool FileExists(const Text& name) {
    Text n = Trimmed(CName(name));
    if (n.Length() == 0) return false;
    char letter;
    if (IsDriveName(n.Bytes(), n.Length(), &letter)) {
        if (letter != kRootDrive) return false;
        // The three-byte form also needs a readable volume.
        struct statvfs vfs;
        return n.Length() == 2 || statvfs("/", &vfs) == 0;
    }
    return ForEachMatch(n, StopAtFirst, nullptr);
}

// A failed chdir leaves the process where it was. The data files are not closed here.
bool SetCurrentDirectoryNamed(const Text& name) {
    Text path;
    if (!PathOf(name, &path) || chdir(path.Bytes()) != 0) return Fail();
    return true;
}

// ---- the volume ----

namespace {

// The mount of the current directory's file system: its type and its source (device).
struct MountOfCwd {
    char type[64];
    char source[PATH_MAX];
};

// Undoes the octal escapes of the mount table ("\040" for a space).
void Unescape(char* s) {
    // Works in place: four bytes shrink to one, so the writing end never overtakes the reading
    // end. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
    char* out = s;
    for (char* in = s; *in != 0; ++in) {
        if (in[0] == '\\' && in[1] >= '0' && in[1] <= '7' && in[2] >= '0' && in[2] <= '7' &&
            in[3] >= '0' && in[3] <= '7') {
            *out++ = char((in[1] - '0') * 64 + (in[2] - '0') * 8 + (in[3] - '0'));
            in += 3;
        } else {
            *out++ = *in;
        }
    }
    *out = 0;
}

// Finds the rows whose major:minor field equals the device number of ".". On false `mount` is left
// unfilled, so callers must check the result before reading it.
bool FindMountOfCwd(MountOfCwd* mount) {
    struct stat st;
    if (stat(".", &st) != 0) return false;
    FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (table == nullptr) return false;
    bool found = false;
    char line[4 * PATH_MAX];
    while (std::fgets(line, sizeof line, table) != nullptr) {
        unsigned major_number = 0, minor_number = 0;
        if (std::sscanf(line, "%*s %*s %u:%u", &major_number, &minor_number) != 2) continue;
        if (makedev(major_number, minor_number) != st.st_dev) continue;
        // The optional fields end at " - ", then type and source.
        const char* rest = std::strstr(line, " - ");
        if (rest == nullptr) continue;
        char type[64], source[PATH_MAX];
        // The widths leave room for the terminating zero in the 64-byte and PATH_MAX buffers.
        if (std::sscanf(rest + 3, "%63s %4095s", type, source) != 2) continue;
        // Decoded only after the split, since a real space would have cut the field short.
        Unescape(source);
        std::memcpy(mount->type, type, sizeof type);
        std::memcpy(mount->source, source, sizeof source);
        found = true;  // the last mount of the device is the one in use
    }
    std::fclose(table);
    return found;
}

// A missing or empty file reads as false.
bool ReadFlagFile(const char* path) {
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) return false;
    int c = std::fgetc(f);
    std::fclose(f);
    return c == '1';
}

bool IsOneOf(const char* s, const char* const* list) {
    for (; *list != nullptr; ++list) {
        if (std::strcmp(s, *list) == 0) return true;
    }
    return false;
}

// Classifies by the kernel's device name first ("sr0" gives 5, "zram0" gives 6), then by the
// removable flag: 2 when set, else 3. A source that cannot be resolved counts as fixed.
int32_t BlockDeviceType(const char* source) {
    char device[PATH_MAX];
    if (realpath(source, device) == nullptr) return 3;
    const char* name = std::strrchr(device, '/');
    name = name == nullptr ? device : name + 1;
    if (std::strncmp(name, "sr", 2) == 0) return 5;
    if (std::strncmp(name, "zram", 4) == 0 || std::strncmp(name, "ram", 3) == 0) return 6;
    if (std::strlen(name) > NAME_MAX) return 3;
    char path[PATH_MAX + 64];
    // A partition's removable flag is its disk's.
    std::snprintf(path, sizeof path, "/sys/class/block/%s/removable", name);
    // "sda1" has no flag file of its own. Its class entry is a link into the disk's directory, so
    // ".." behind it leads to that of "sda".
    if (access(path, R_OK) != 0) {
        std::snprintf(path, sizeof path, "/sys/class/block/%s/../removable", name);
    }
    return ReadFlagFile(path) ? 2 : 3;
}

}  // namespace

// Looks for the by-label link that leads to the mounted block device; the link's name is the
// label. A source that is no block device, such as that of tmpfs, has none.
Text VolumeLabel() {
    MountOfCwd mount;
    if (!FindMountOfCwd(&mount)) return Text();
    struct stat device;
    if (stat(mount.source, &device) != 0 || !S_ISBLK(device.st_mode)) return Text();
    DIR* labels = opendir("/dev/disk/by-label");
    if (labels == nullptr) return Text();
    Text label;
    while (dirent* entry = readdir(labels)) {
        if (entry->d_name[0] == '.') continue;
        char path[NAME_MAX + 64];
        std::snprintf(path, sizeof path, "/dev/disk/by-label/%s", entry->d_name);
        struct stat st;
        // st_rdev is the device a node stands for; st_dev would be the file system holding the
        // node.
        if (stat(path, &st) != 0 || st.st_rdev != device.st_rdev) continue;
        // The link names escape bytes as "\xHH".
        char decoded[NAME_MAX + 1];
        int32_t n = 0;
        // "My\x20Disk" becomes "My Disk": the escape stores one byte, and the 3 added here plus
        // the loop's own step pass its four characters. The bound keeps a place for the
        // terminating zero.
        for (const char* in = entry->d_name; *in != 0 && n < NAME_MAX; ++in) {
            unsigned value;
            if (in[0] == '\\' && in[1] == 'x' && std::sscanf(in + 2, "%2x", &value) == 1) {
                decoded[n++] = char(value);
                in += 3;
            } else {
                decoded[n++] = *in;
            }
        }
        decoded[n] = 0;
        label = Text::FromUtf8(decoded);
        break;
    }
    closedir(labels);
    return label;
}

void SetVolumeLabel(const Text&) {
    FileError = 1;
}

double DiskSize() {
    struct statvfs vfs;
    if (statvfs(".", &vfs) != 0) return 0;
    // Blocks are counted in units of f_frsize, and multiplying as doubles avoids integer overflow:
    // 1000 blocks of 4096 give 4096000.
    return double(vfs.f_blocks) * double(vfs.f_frsize);
}

double DiskFree() {
    struct statvfs vfs;
    if (statvfs(".", &vfs) != 0) return 0;
    // f_bfree includes blocks reserved for root, so an ordinary user may be able to write less.
    return double(vfs.f_bfree) * double(vfs.f_frsize);
}

double DiskSerial() {
    struct statvfs vfs;
    if (statvfs(".", &vfs) != 0) return 0;
    uint64_t id = uint64_t(vfs.f_fsid);
    // Folds both halves of the id into 32 bits, which a double holds exactly: 0x0000000100000003
    // gives 3 ^ 1 = 2.
    return double(uint32_t(id ^ (id >> 32)));
}

// The file system's type is asked before its source, so a disc image mounted through a loop device
// is a CD-ROM too. Only sources under "/dev/" are examined as devices; the rest count as fixed.
int32_t DiskType() {
    MountOfCwd mount;
    if (!FindMountOfCwd(&mount)) return 0;
    static const char* const kRam[] = {"tmpfs", "ramfs", nullptr};
    static const char* const kRemote[] = {"nfs",       "nfs4",       "cifs",  "smb3",
                                          "smbfs",     "9p",         "afs",   "ceph",
                                          "glusterfs", "fuse.sshfs", "davfs", nullptr};
    static const char* const kDisc[] = {"iso9660", "udf", nullptr};
    if (IsOneOf(mount.type, kRam)) return 6;
    if (IsOneOf(mount.type, kRemote)) return 4;
    if (IsOneOf(mount.type, kDisc)) return 5;
    if (std::strncmp(mount.source, "/dev/", 5) == 0) return BlockDeviceType(mount.source);
    return 3;
}

// ---- attributes and times of the data files' names ----

bool TestReadFileAttribute(uint32_t mask) {
    CloseFiles();
    Text path;
    uint32_t attributes;
    if (DataFiles.read_name.Length() == 0 || !PathOf(DataFiles.read_name, &path) ||
        !ReadAttributes(path.Bytes(), &attributes)) {
        return Fail();
    }
    // A clear bit is also false but leaves FileError alone, which is how a caller tells it from a
    // failure.
    return (attributes & mask) != 0;
}

// With attributes 32, setting mask 1 gives 33 and is written; setting it again leaves 33 unchanged
// and fails.
void ChangeWriteFileAttribute(uint32_t mask, bool set) {
    Text path;
    uint32_t attributes;
    if (DataFiles.write_name.Length() == 0 || !PathOf(DataFiles.write_name, &path) ||
        !ReadAttributes(path.Bytes(), &attributes)) {
        Fail();
        return;
    }
    uint32_t changed = set ? (attributes | mask) : (attributes & ~mask);
    // A state already held counts as a failure.
    if (changed == attributes) {
        Fail();
        return;
    }
    // Dropped after the comparison, so these bits count in detecting a change but are not handed
    // to WriteAttributes.
    changed &= ~(kAttributeDirectory | kAttributeCompressed | kAttributeNormal);
    if (!WriteAttributes(path.Bytes(), changed)) Fail();
}

namespace {

// The seconds from 1601 to 1970: 134774 days of 86400.
constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600;

// The reverse of TimespecOfFileTime, dropping what is below 100 ns: 1 second and 250 ns after 1970
// give 116444736010000002.
int64_t FileTimeOfTimestamp(const statx_timestamp& t) {
    return (int64_t(t.tv_sec) + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond +
           t.tv_nsec / 100;
}

struct FirstMatch {
    Text path;
    bool found;
};

// Keeps the resolved path and ends the walk, so later matches cannot overwrite it.
bool TakeFirst(const char*, int32_t, const Text& linux_path, void* context) {
    auto* first = static_cast<FirstMatch*>(context);
    first->path = linux_path;
    first->found = true;
    return false;
}

}  // namespace

// The read name may hold wildcards; the first match supplies the time. Without a match or when
// statx fails, the result is 0 with FileError.
long double ReadFileTime(FileTimeKind kind) {
    CloseFiles();
    FirstMatch first{Text(), false};
    if (DataFiles.read_name.Length() == 0 ||
        !ForEachMatch(DataFiles.read_name, TakeFirst, &first)) {
        Fail();
        return 0;
    }
    struct statx sx;
    if (statx(AT_FDCWD, first.path.Bytes(), 0,
              STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_CTIME, &sx) != 0) {
        Fail();
        return 0;
    }
    const statx_timestamp* t = &sx.stx_mtime;
    if (kind == FileTimeKind::kAccessed) t = &sx.stx_atime;
    if (kind == FileTimeKind::kCreated) {
        // File systems that do not record the birth time give the change time.
        t = (sx.stx_mask & STATX_BTIME) != 0 ? &sx.stx_btime : &sx.stx_ctime;
    }
    int64_t utc = FileTimeOfTimestamp(*t);
    // A time before 1601 gives 0 without raising FileError.
    if (utc < 0) return 0;
    int64_t local = UtcToLocalFileTime(utc);
    if (local < 0) return 0;
    // Units of 100 ns become seconds: 15000000 gives 1.5.
    return (long double)local * 1e-7L;
}

void SetWriteFileTime(FileTimeKind kind, int64_t utc_file_time) {
    // Opening comes first, so a missing file is created even when the request for a creation time
    // then fails.
    if (!OpenWrite()) return;
    if (kind == FileTimeKind::kCreated) {
        Fail();  // Linux keeps no settable creation time
        return;
    }
    timespec omit = {0, UTIME_OMIT};
    timespec value = TimespecOfFileTime(utc_file_time);
    timespec times[2] = {omit, omit};
    // futimens takes the access time in slot 0 and the write time in slot 1; the omitted slot
    // keeps its value.
    times[kind == FileTimeKind::kAccessed ? 0 : 1] = value;
    if (futimens(DataFiles.write_fd, times) != 0) Fail();
}

// ---- the file list ----

namespace {

bool AppendName(const char* name, int32_t name_bytes, const Text&, void* context) {
    auto* list = static_cast<Text*>(context);
    list->Append(name, name_bytes);
    list->Append("\r\n");
    return true;
}

}  // namespace

// Runs the patterns from left to right without removing duplicates, so a name that two patterns
// match is listed twice. The "*.*" default applies only when the whole text is blank: ";" alone
// lists nothing.
Text FileList(const Text& patterns) {
    Text all = Trimmed(CName(patterns));
    if (all.Length() == 0) all = Text::FromCString("*.*");
    Text list;
    int32_t start = 0;
    // For "*.a;;*.b" start goes 0, 4, 5, and the blank middle pattern is skipped. Equality admits
    // the empty rest after a closing ";".
    while (start <= all.Length()) {
        Text rest = all.Mid(start, all.Length() - start);
        int32_t end = rest.FindChar(';');
        Text pattern = Trimmed(end < 0 ? rest : rest.Left(end));
        if (pattern.Length() > 0) ForEachMatch(pattern, AppendName, &list);
        if (end < 0) break;
        start += end + 1;
    }
    return list;
}
