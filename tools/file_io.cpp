/*
 * Moves whole files and standard output between memory and the system, and words the failures; it
 * also names what kind of data a buffer holds. The reading and writing functions report failure by
 * returning false with a message in the caller's reason, and the file functions close their
 * descriptor on each path out. The classifiers work only on bytes already in memory. A rejected
 * input goes first through the program-text test and then, if that fails, through a list of
 * signatures where the first match wins.
 */
#include "tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wexel::tools {

namespace {

std::string SizeText(uint64_t bytes) {
    if (bytes >= (uint64_t(1) << 30) && bytes % (uint64_t(1) << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    // The default limit, 0xFFFFFFFF, is one byte short of 4 GiB and would otherwise print as
    // 4294967295 bytes. Other sizes are named by a unit only when it divides them exactly, so 1.5
    // GiB becomes 1536 MiB.
    if (bytes + 1 == (uint64_t(1) << 32)) return "4 GiB";
    if (bytes >= (uint64_t(1) << 20) && bytes % (uint64_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool StartsWith(const uint8_t* bytes, size_t size, const char* magic, size_t n) {
    return size >= n && std::memcmp(bytes, magic, n) == 0;
}

}  // namespace

bool ReadFileBytes(const std::string& path, Bytes* bytes, std::string* reason, uint64_t max_bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // Querying the open descriptor rather than the path ensures that the checks describe the very
    // file being read.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        *reason = path + ": cannot read: " + std::strerror(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // Devices and pipes have no size to bound a read by (/dev/zero never ends).
        *reason = path + (S_ISDIR(status.st_mode) ? ": is a directory" : ": is not a regular file");
        close(fd);
        return false;
    }
    auto too_large = [&] {
        *reason = path + ": is larger than " + SizeText(max_bytes) +
                  ", more than a program image can hold";
        close(fd);
        return false;
    };
    // Checked before the reserve below, so the reported size can't request more memory than the
    // limit allows.
    if (uint64_t(status.st_size) > max_bytes) return too_large();
    // Failures before this point leave the caller's bytes untouched; later ones leave whatever was
    // read so far.
    bytes->clear();
    bytes->reserve(size_t(status.st_size));
    // Read to the end rather than to the size seen, bounded all the same: a file can grow.
    uint8_t block[65536];
    while (true) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            *reason = path + ": cannot read: " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // Testing before the insert keeps the buffer within max_bytes; a file of exactly that size
        // is accepted.
        if (bytes->size() + size_t(n) > max_bytes) return too_large();
        bytes->insert(bytes->end(), block, block + n);
    }
    close(fd);
    return true;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes, std::string* reason) {
    // Existing content is lost as soon as the open succeeds, even if a later write fails.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *reason = path + ": write error: " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            return false;
        }
        // A write may accept fewer bytes than offered, so the next one resumes after those taken.
        // Empty input skips the loop and leaves an empty file.
        at += size_t(n);
    }
    // Some file systems report a delayed write error only at close.
    if (close(fd) != 0) {
        *reason = path + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteStandardOutput(const std::string& text, std::string* reason) {
    // Clearing errno keeps an older error out of the message; if the failure sets none, EIO is
    // used.
    errno = 0;
    size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    if (written != text.size() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        *reason =
            std::string("standard output: write error: ") + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

std::string DescribeFileKind(const uint8_t* b, size_t n) {
    if (n == 0) return "an empty file";
    if (StartsWith(b, n, "\x89PNG\r\n\x1A\n", 8)) return "a PNG image";
    if (StartsWith(b, n, "GIF8", 4)) return "a GIF image";
    if (StartsWith(b, n, "\xFF\xD8\xFF", 3)) return "a JPEG image";
    if (StartsWith(b, n, "BM", 2) && n >= 14) return "a bitmap image";
    // A RIFF file names its content in bytes 8 to 11, after the tag and a four-byte size, hence
    // the minimum of 12.
    if (StartsWith(b, n, "RIFF", 4) && n >= 12 && std::memcmp(b + 8, "WAVE", 4) == 0)
        return "a WAV sound";
    if (StartsWith(b, n, "RIFF", 4) && n >= 12 && std::memcmp(b + 8, "AVI ", 4) == 0)
        return "an AVI video";
    if (StartsWith(b, n, "RIFF", 4) && n >= 12 && std::memcmp(b + 8, "RMID", 4) == 0)
        return "a MIDI file";
    if (StartsWith(b, n, "MThd", 4)) return "a MIDI file";
    // Without an ID3 tag, MPEG audio starts with eleven set bits: 0xFF, then a byte such as 0xFB,
    // whose top three bits are set.
    if (StartsWith(b, n, "ID3", 3) || (n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
        return "an MP3 sound";
    if (StartsWith(b, n, "PK\x03\x04", 4)) return "a ZIP archive";
    if (StartsWith(b, n, "\x1F\x8B", 2)) return "a gzip archive";
    if (StartsWith(b, n, "%PDF", 4)) return "a PDF document";
    if (StartsWith(b, n, "#!", 2)) return "a script";
    // Text: no control characters other than white space in the first kilobytes.
    size_t look = n < 4096 ? n : 4096;
    bool text = true;
    for (size_t i = 0; i < look; ++i) {
        uint8_t c = b[i];
        // Bytes from 0x80 up pass, so UTF-8 text counts as text, while a zero byte does not.
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
            text = false;
            break;
        }
    }
    return text ? "a text file" : "data of an unknown kind";
}

std::string NotAProgramReason(const uint8_t* bytes, size_t size_bytes) {
    if (LooksLikeProgramText(bytes, size_bytes))
        return "is a program text, not a program image or a program's executable (wexel-tool "
               "asm makes an image of it)";
    return "is " + DescribeFileKind(bytes, size_bytes) +
           ", not a program image or a program's executable";
}

bool LooksLikeProgramText(const uint8_t* b, size_t n) {
    size_t i = StartsWith(b, n, "\xEF\xBB\xBF", 3) ? 3 : 0;
    while (i < n) {
        uint8_t c = b[i];
        // The newline ending a comment is left for the white space branch.
        if (c == ';') {
            while (i < n && b[i] != '\n') ++i;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else {
            return c == '(';
        }
    }
    // Input that is empty or holds only comments and white space is not program text.
    return false;
}

}  // namespace wexel::tools
