#include "system/windows_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "values/text/codepage.h"

namespace {

// The longest directory entry name Linux allows, in bytes.
constexpr int32_t kMaxEntryBytes = 255;

int32_t CStringLength(const Text& t) {
    const void* zero = std::memchr(t.Bytes(), 0, size_t(t.Length()));
    return zero == nullptr ? t.Length() : int32_t(static_cast<const char*>(zero) - t.Bytes());
}

bool SameIgnoringCase(const char* a, const char* b, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        if (CodePageToUpper(uint8_t(a[k])) != CodePageToUpper(uint8_t(b[k]))) return false;
    }
    return true;
}

// Appends one component in the code page to a UTF-8 path.
void AppendComponent(Text* path, const char* bytes, int32_t n) {
    if (path->Length() > 0 && path->Bytes()[path->Length() - 1] != '/') path->Append('/');
    char utf8[kMaxUtf8BytesPerChar * 256];
    while (n > 0) {
        int32_t piece = n < 256 ? n : 256;
        path->Append(utf8, CodePageToUtf8(bytes, piece, utf8));
        bytes += piece;
        n -= piece;
    }
}

// The directory's entry whose name is the component in another letter case; appended to
// path. False when there is none.
bool AppendMatchingEntry(Text* path, const char* component, int32_t n) {
    DIR* dir = opendir(path->Length() == 0 ? "." : path->Bytes());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        int32_t entry_bytes = int32_t(std::strlen(entry->d_name));
        if (entry_bytes > kMaxEntryBytes) continue;
        char name[kMaxEntryBytes];
        int32_t name_bytes = Utf8ToCodePage(entry->d_name, entry_bytes, name);
        if (name_bytes != n || !SameIgnoringCase(name, component, n)) continue;
        // An entry that the code page cannot spell (its "?" matched) is not this name.
        char back[kMaxUtf8BytesPerChar * kMaxEntryBytes];
        int32_t back_bytes = CodePageToUtf8(name, name_bytes, back);
        if (back_bytes != entry_bytes ||
            std::memcmp(back, entry->d_name, size_t(back_bytes)) != 0) {
            continue;
        }
        if (path->Length() > 0 && path->Bytes()[path->Length() - 1] != '/') path->Append('/');
        path->Append(entry->d_name, entry_bytes);
        found = true;
        break;
    }
    closedir(dir);
    return found;
}

// ---- 8.3 short names ----
// Programs may hold the short form of a long name ("LEVELD~1.TXT" for "level data.txt"),
// which the system gave every name that is no valid 8.3 name. Here the short form resolves
// to the long names of the directory: the base cut to six bytes, "~", a number, and the
// extension cut to three. The number counts the long names of the same cut base and
// extension in order of their upper-case spelling (the system numbered them in order of
// creation, which Linux does not keep, and made up other forms past the fourth).

bool IsShortNameByte(uint8_t c) {
    return c > ' ' && std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

// True for a name the system gave a short form of its own: no valid 8.3 name.
bool NeedsShortName(const char* s, int32_t n) {
    if (n == 0 || (n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return false;
    int32_t dot = -1;
    for (int32_t k = 0; k < n; ++k) {
        if (s[k] == '.') {
            if (dot >= 0 || k == 0) return true;
            dot = k;
        } else if (!IsShortNameByte(uint8_t(s[k]))) {
            return true;
        }
    }
    int32_t base = dot < 0 ? n : dot;
    int32_t extension = dot < 0 ? 0 : n - dot - 1;
    return base > 8 || extension > 3;
}

// The upper-case pieces a short form is cut from: up to six bytes of the base and up to
// three of the extension, spaces and other dots left out, bytes a short name cannot hold
// as "_". The extension follows the last dot that is not at the start.
void ShortNamePieces(const char* s, int32_t n, char* base, int32_t* base_n, char* extension,
                     int32_t* extension_n) {
    int32_t first = 0;
    while (first < n && s[first] == '.') ++first;
    int32_t dot = -1;
    for (int32_t k = first; k < n; ++k) {
        if (s[k] == '.') dot = k;
    }
    auto cut = [](const char* from, int32_t count, char* to, int32_t limit) {
        int32_t m = 0;
        for (int32_t k = 0; k < count && m < limit; ++k) {
            uint8_t c = uint8_t(from[k]);
            if (c == ' ' || c == '.') continue;
            to[m++] = IsShortNameByte(c) ? char(CodePageToUpper(c)) : '_';
        }
        return m;
    };
    *base_n = cut(s + first, (dot < 0 ? n : dot) - first, base, 6);
    *extension_n = dot < 0 ? 0 : cut(s + dot + 1, n - dot - 1, extension, 3);
}

// Orders long names as the numbering counts them: by upper-case spelling, then by bytes.
int32_t CompareLongNames(const char* a, int32_t an, const char* b, int32_t bn) {
    for (int32_t k = 0; k < an && k < bn; ++k) {
        int32_t d =
            int32_t(CodePageToUpper(uint8_t(a[k]))) - int32_t(CodePageToUpper(uint8_t(b[k])));
        if (d != 0) return d;
    }
    if (an != bn) return an - bn;
    return std::memcmp(a, b, size_t(an));
}

// The directory's long name whose short form the component is; appended to path. False
// when the component is no short form or none matches.
bool AppendShortNameEntry(Text* path, const char* component, int32_t n) {
    int32_t tilde = -1;
    for (int32_t k = 0; k < n && component[k] != '.'; ++k) {
        if (component[k] == '~') tilde = k;
    }
    if (tilde < 1) return false;
    int32_t k = tilde + 1;
    int32_t number = 0, digits = 0;
    while (k < n && component[k] >= '0' && component[k] <= '9' && digits < 7) {
        number = number * 10 + (component[k++] - '0');
        ++digits;
    }
    if (digits == 0 || number == 0 || k > 8 || (k < n && component[k] != '.')) return false;
    const char* wanted_extension = k < n ? component + k + 1 : component + n;
    int32_t wanted_extension_n = k < n ? n - k - 1 : 0;
    if (wanted_extension_n > 3) return false;

    // One pass gathers the long names this short form can stand for, zero-separated.
    DIR* dir = opendir(path->Length() == 0 ? "." : path->Bytes());
    if (dir == nullptr) return false;
    Text candidates;
    while (dirent* entry = readdir(dir)) {
        int32_t entry_bytes = int32_t(std::strlen(entry->d_name));
        if (entry_bytes > kMaxEntryBytes) continue;
        char name[kMaxEntryBytes];
        int32_t name_bytes = Utf8ToCodePage(entry->d_name, entry_bytes, name);
        if (!NeedsShortName(name, name_bytes)) continue;
        char base[6], extension[3];
        int32_t base_n, extension_n;
        ShortNamePieces(name, name_bytes, base, &base_n, extension, &extension_n);
        int32_t kept = base_n < 7 - digits ? base_n : 7 - digits;
        if (kept != tilde || !SameIgnoringCase(base, component, kept) ||
            extension_n != wanted_extension_n ||
            !SameIgnoringCase(extension, wanted_extension, extension_n)) {
            continue;
        }
        candidates.Append(entry->d_name, entry_bytes);
        candidates.Append('\0');
    }
    closedir(dir);

    // The one whose number among the names of its own cut base is the component's.
    const char* all = candidates.Bytes();
    int32_t all_n = candidates.Length();
    for (int32_t at = 0; at < all_n;) {
        int32_t length = int32_t(std::strlen(all + at));
        char name[kMaxEntryBytes], base[6], extension[3];
        int32_t name_n = Utf8ToCodePage(all + at, length, name);
        int32_t base_n, extension_n;
        ShortNamePieces(name, name_n, base, &base_n, extension, &extension_n);
        int32_t rank = 1;
        for (int32_t other = 0; other < all_n;) {
            int32_t other_length = int32_t(std::strlen(all + other));
            char other_name[kMaxEntryBytes], other_base[6], other_extension[3];
            int32_t other_n = Utf8ToCodePage(all + other, other_length, other_name);
            int32_t other_base_n, other_extension_n;
            ShortNamePieces(other_name, other_n, other_base, &other_base_n, other_extension,
                            &other_extension_n);
            if (other_base_n == base_n && std::memcmp(other_base, base, size_t(base_n)) == 0 &&
                CompareLongNames(other_name, other_n, name, name_n) < 0) {
                ++rank;
            }
            other += other_length + 1;
        }
        if (rank == number) {
            if (path->Length() > 0 && path->Bytes()[path->Length() - 1] != '/') path->Append('/');
            path->Append(all + at, length);
            return true;
        }
        at += length + 1;
    }
    return false;
}

// The system drops the dots and spaces that end a name ("a.txt." and "a.txt " name "a.txt"),
// but not from "." and "..", nor where nothing would be left, nor after a final separator.
int32_t WithoutTrailingDots(const char* s, int32_t n) {
    int32_t start = n;
    while (start > 0 && !IsNameSeparator(s[start - 1])) --start;
    int32_t length = n - start;
    if ((length == 1 && s[start] == '.') ||
        (length == 2 && s[start] == '.' && s[start + 1] == '.')) {
        return n;
    }
    int32_t end = n;
    while (end > start && (s[end - 1] == '.' || s[end - 1] == ' ')) --end;
    return end > start ? end : n;
}

// The system refuses names holding control bytes, wildcards or the bytes it reserves
// ('<', '>', '"', '|', and ':' but for a drive's); here they would make files no program
// of it could have made.
bool HasReservedBytes(const char* s, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        uint8_t c = uint8_t(s[k]);
        if (c < 32 || std::strchr("<>\"|?*", c) != nullptr || (c == ':' && k != 1)) return true;
    }
    return false;
}

// Removes a leading drive from a C string: false for a drive other than the root's, or a
// network name. *rooted_drive_only is set for the bare "C:".
bool StripDrive(const char** bytes, int32_t* n, bool* bare_drive) {
    const char* s = *bytes;
    *bare_drive = false;
    if (*n >= 2 && IsNameSeparator(s[0]) && IsNameSeparator(s[1])) return false;  // \\server
    if (*n >= 2 && s[1] == ':') {
        char letter = char(CodePageToUpper(uint8_t(s[0])));
        if (letter < 'A' || letter > 'Z' || letter != kRootDrive) return false;
        *bytes += 2;
        *n -= 2;
        *bare_drive = *n == 0;
    }
    return true;
}

// Builds the path of a name whose drive is already removed.
void MapComponents(const char* s, int32_t n, Text* path) {
    Text out;
    if (n > 0 && IsNameSeparator(s[0])) out.Append('/');
    bool missing = false;  // once a component is missing, nothing below it exists
    int32_t k = 0;
    while (k < n) {
        while (k < n && IsNameSeparator(s[k])) ++k;
        int32_t start = k;
        while (k < n && !IsNameSeparator(s[k])) ++k;
        int32_t length = k - start;
        if (length == 0) break;
        const char* component = s + start;
        // A directory's name loses one period that ends it ("dir.\x" is "dir\x").
        if (length >= 2 && component[length - 1] == '.' && component[length - 2] != '.') --length;
        bool dots = (length == 1 && component[0] == '.') ||
                    (length == 2 && component[0] == '.' && component[1] == '.');
        if (dots || missing) {
            AppendComponent(&out, component, length);
            continue;
        }
        int32_t before = out.Length();
        AppendComponent(&out, component, length);
        struct stat st;
        if (lstat(out.Bytes(), &st) == 0) continue;
        out.SetLength(before);
        if (!AppendMatchingEntry(&out, component, length) &&
            !AppendShortNameEntry(&out, component, length)) {
            AppendComponent(&out, component, length);
            missing = true;
        }
    }
    // A name ending in a separator keeps it: it then names a directory only.
    if (n > 0 && IsNameSeparator(s[n - 1]) && out.Length() > 0 &&
        out.Bytes()[out.Length() - 1] != '/') {
        out.Append('/');
    }
    *path = out;
}

}  // namespace

bool LinuxPathOf(const Text& windows_name, Text* path) {
    const char* s = windows_name.Bytes();
    int32_t n = WithoutTrailingDots(s, CStringLength(windows_name));
    bool bare_drive = false;
    path->Clear();
    if (HasReservedBytes(s, n)) return false;
    if (!StripDrive(&s, &n, &bare_drive)) return false;
    if (bare_drive) {
        *path = Text::FromCString("/");
        return true;
    }
    MapComponents(s, n, path);
    return true;
}

bool LinuxPathAsWritten(const Text& windows_name, Text* path) {
    const char* s = windows_name.Bytes();
    int32_t n = WithoutTrailingDots(s, CStringLength(windows_name));
    bool bare_drive = false;
    int32_t last = n - 1;
    while (last >= 0 && !IsNameSeparator(s[last])) --last;
    if (last == n - 1) return LinuxPathOf(windows_name, path);  // no last component
    path->Clear();
    if (HasReservedBytes(s, n) || !StripDrive(&s, &n, &bare_drive)) return false;
    if (bare_drive) {
        *path = Text::FromCString("/");
        return true;
    }
    last = n - 1;
    while (last >= 0 && !IsNameSeparator(s[last])) --last;
    if (last >= 0) MapComponents(s, last == 0 ? 1 : last, path);
    AppendComponent(path, s + last + 1, n - last - 1);
    return true;
}

bool IsDriveName(const char* bytes, int32_t n, char* letter) {
    if ((n != 2 && n != 3) || bytes[1] != ':') return false;
    if (n == 3 && bytes[2] != '\\') return false;
    char c = char(CodePageToUpper(uint8_t(bytes[0])));
    if (c < 'A' || c > 'Z') return false;
    *letter = c;
    return true;
}

bool HasWildcards(const char* bytes, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        if (bytes[k] == '*' || bytes[k] == '?') return true;
    }
    return false;
}

namespace {

// The name positions (0 … n) a match can have reached, one bit each.
struct Reached {
    uint64_t bits[(kMaxEntryBytes + 1 + 63) / 64 + 1] = {};
    void Set(int32_t j) { bits[j / 64] |= uint64_t(1) << (j % 64); }
    bool Has(int32_t j) const { return (bits[j / 64] >> (j % 64)) & 1; }
};

}  // namespace

// The directory search reads a pattern as the system's file systems do: a "?" matches one
// byte, or nothing before a dot or at the end ("save?.dat" finds "save.dat"); a "*" before a
// dot stops at the name's last dot ("*.txt" misses "a.txt.bak"); a dot before "*", "?" or at
// the end also matches the end of the name ("*.*" finds "readme", "*." only names without a
// dot, "a.txt." finds "a.txt"). The reached positions advance pattern byte by pattern byte.
bool WildcardMatch(const char* pattern, int32_t pattern_bytes, const char* name,
                   int32_t name_bytes) {
    if (name_bytes > kMaxEntryBytes) return false;
    int32_t n = name_bytes;
    int32_t last_dot = -1;
    for (int32_t j = 0; j < n; ++j) {
        if (name[j] == '.') last_dot = j;
    }
    Reached now;
    now.Set(0);
    for (int32_t i = 0; i < pattern_bytes; ++i) {
        char p = pattern[i];
        char next = i + 1 < pattern_bytes ? pattern[i + 1] : 0;
        bool at_end = i + 1 == pattern_bytes;
        Reached after;
        bool any = false;
        for (int32_t j = 0; j <= n; ++j) {
            if (!now.Has(j)) continue;
            any = true;
            if (p == '*' && next == '.') {
                // up to the last dot, or to the end of a name without one
                int32_t limit = last_dot >= 0 ? last_dot : n;
                for (int32_t k = j; k <= limit; ++k) after.Set(k);
                break;  // what later positions reach, this one has reached
            } else if (p == '*') {
                for (int32_t k = j; k <= n; ++k) after.Set(k);
                break;
            } else if (p == '?') {
                if (j == n || name[j] == '.') {
                    after.Set(j);
                } else {
                    after.Set(j + 1);
                }
            } else if (p == '.' && (next == '*' || next == '?' || at_end)) {
                if (j < n && name[j] == '.') after.Set(j + 1);
                if (j == n) after.Set(j);
            } else if (j < n && CodePageToUpper(uint8_t(p)) == CodePageToUpper(uint8_t(name[j]))) {
                after.Set(j + 1);
            }
        }
        if (!any) return false;
        now = after;
    }
    return now.Has(n);
}

bool ForEachMatch(const Text& windows_pattern, NameVisitor visit, void* context) {
    const char* s = windows_pattern.Bytes();
    int32_t n = CStringLength(windows_pattern);
    bool bare_drive = false;
    if (n == 0 || !StripDrive(&s, &n, &bare_drive) || bare_drive) return false;
    if (IsNameSeparator(s[n - 1])) return false;
    int32_t last = n - 1;
    while (last >= 0 && !IsNameSeparator(s[last])) --last;
    const char* pattern = s + last + 1;
    int32_t pattern_bytes = n - last - 1;
    Text directory;
    if (last >= 0) {
        // The directory part keeps its separator when it is the root ("\*.txt").
        MapComponents(s, last == 0 ? 1 : last, &directory);
    }
    DIR* dir = opendir(directory.Length() == 0 ? "." : directory.Bytes());
    if (dir == nullptr) return false;
    // The root of a drive has no "." and ".." entries.
    struct stat here, root;
    bool at_root = fstat(dirfd(dir), &here) == 0 && stat("/", &root) == 0 &&
                   here.st_dev == root.st_dev && here.st_ino == root.st_ino;
    bool matched = false;
    while (dirent* entry = readdir(dir)) {
        int32_t entry_bytes = int32_t(std::strlen(entry->d_name));
        if (entry_bytes > kMaxEntryBytes) continue;
        if (at_root && entry->d_name[0] == '.' &&
            (entry_bytes == 1 || (entry_bytes == 2 && entry->d_name[1] == '.'))) {
            continue;
        }
        char name[kMaxEntryBytes];
        int32_t name_bytes = Utf8ToCodePage(entry->d_name, entry_bytes, name);
        if (!WildcardMatch(pattern, pattern_bytes, name, name_bytes)) continue;
        matched = true;
        Text entry_path = directory;
        if (entry_path.Length() > 0 && entry_path.Bytes()[entry_path.Length() - 1] != '/') {
            entry_path.Append('/');
        }
        entry_path.Append(entry->d_name, entry_bytes);
        if (!visit(name, name_bytes, entry_path, context)) break;
    }
    closedir(dir);
    // A plain name also finds the long name it is the short form of (a pattern with
    // wildcards matches long names only).
    Text entry_path = directory;
    if (!matched && !HasWildcards(pattern, pattern_bytes) &&
        AppendShortNameEntry(&entry_path, pattern, pattern_bytes)) {
        int32_t start = entry_path.FindLastChar('/') + 1;
        char name[kMaxEntryBytes];
        int32_t name_bytes =
            Utf8ToCodePage(entry_path.Bytes() + start, entry_path.Length() - start, name);
        matched = true;
        visit(name, name_bytes, entry_path, context);
    }
    return matched;
}
