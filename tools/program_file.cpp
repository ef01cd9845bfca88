/*
 * Looks at the first bytes of a path to sort it into a program text, an image or executable, or
 * something else. Program text is read whole and assembled, then either checked or written out as
 * an image for the caller. Other files are refused with a message, loaded for checking, or left to
 * the start-up sequence. The public function wraps this so that running out of memory also ends in
 * a message and an exit code.
 */
#include "tools/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "startup/base/image_format.h"
#include "tools/assembler.h"
#include "tools/check.h"
#include "tools/info.h"

namespace wexel::tools {

namespace {

// Negative, so it cannot be mistaken for one of the exit codes.
constexpr int kContinue = -1;
constexpr int kExitTextError = 2;
constexpr int kExitNotAProgram = 251;
constexpr int kExitNoMemory = 253;

// The first bytes of a file, enough to tell what it is; false when it cannot be read (the
// start-up sequence then says why, as for any program).
bool ReadPrefix(const char* path, Bytes* prefix) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    // A directory can be opened read-only too, so the type is tested on the open descriptor before
    // reading.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return false;
    }
    prefix->resize(4096);
    ssize_t n = read(fd, prefix->data(), prefix->size());
    close(fd);
    if (n < 0) return false;
    // Cut to the bytes actually read, so a 10-byte file is judged by 10 bytes and not by trailing
    // zeros.
    prefix->resize(size_t(n));
    return true;
}

// "a.wxs" gives ".", "/a.wxs" gives "/", and "dir/a.wxs" gives "dir".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int Report(const std::vector<CheckFinding>& findings, const std::string& file,
           const ItemPositions* positions) {
    for (const CheckFinding& f : findings)
        std::fprintf(stderr, "%s\n", FormatFinding(f, file, positions, "warning: ").c_str());
    return findings.empty() ? 0 : 1;
}

int Prepare(const char* path, bool check, const char* name, Bytes* image) {
    Bytes prefix;
    bool readable = ReadPrefix(path, &prefix);
    // After a failed read the prefix may still hold 4096 zero bytes, so its contents count only
    // when readable is true.
    const bool program_text = readable && LooksLikeProgramText(prefix.data(), prefix.size());
    if (!program_text) {
        bool image_or_executable =
            prefix.size() >= 3 &&
            (std::memcmp(prefix.data(), kImageMagic, 3) == 0 || IsExecutable(prefix));
        // Empty and unreadable files are not refused here. They go on to the start-up sequence, or
        // with check to LoadImageFile, which supplies the reason.
        if (readable && !prefix.empty() && !image_or_executable) {
            std::fprintf(stderr, "%s: %s: %s; wexel runs those and program texts (.wxs)\n", name,
                         path, NotAProgramReason(prefix.data(), prefix.size()).c_str());
            return kExitNotAProgram;
        }
        if (!check) return kContinue;
        ImageFile file;
        std::string reason;
        if (!LoadImageFile(path, &file, &reason)) {
            std::fprintf(stderr, "%s: %s\n", name, reason.c_str());
            return kExitNotAProgram;
        }
        // An image has no source text, hence no positions for the findings.
        return Report(CheckProgram(file), path, nullptr);
    }
    Bytes source;
    std::string reason;
    if (!ReadFileBytes(path, &source, &reason)) {
        std::fprintf(stderr, "%s: %s\n", name, reason.c_str());
        return kExitNotAProgram;
    }
    ImageFile file;
    TextError error;
    ItemPositions positions;
    if (!AssembleText(path, std::string(source.begin(), source.end()), DirectoryOf(path), &file,
                      &error, nullptr, &positions)) {
        std::fprintf(stderr, "%s\n", error.Format().c_str());
        return kExitTextError;
    }
    // Checking ends before the image is written, so the caller's image stays as it was.
    if (check) return Report(CheckProgram(file), path, &positions);
    *image = WriteImage(file);
    // 4294967295 bytes still pass; one more is refused with the same code as a text error.
    if (image->size() > UINT32_MAX) {
        std::fprintf(stderr, "%s: %s: the program's image would be larger than 4 GiB\n", name,
                     path);
        return kExitTextError;
    }
    return kContinue;
}

}  // namespace

int PrepareProgramFile(const char* path, bool check, const char* name, Bytes* image) {
    try {
        return Prepare(path, check, name, image);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Both handlers are empty and fall through to here. Containers throw length_error when asked
    // for more than they can ever hold.
    std::fprintf(stderr, "%s: out of memory\n", name);
    return kExitNoMemory;
}

}  // namespace wexel::tools
