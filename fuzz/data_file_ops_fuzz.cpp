// Random sequences of data-file operations against a model. The model is the streams'
// algorithm written plainly, byte by byte, over a file kept in memory: the read window, the
// write buffer with its flush rules, the failure rule and the 32-bit position limit. The
// streams run on a real file; after every operation the results, positions, windows, buffer
// counts and the error flag must agree, and at the end the file's bytes must equal the
// model's. Every name is the same file, or empty.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"
#include "system/data_files.h"
#include "system/data_stream.h"

namespace {

// Short names for the streams' own constants, so the model follows any change to the buffer size
// or the position limit. The page size belongs to the model and to CompareFile alone; the streams
// know nothing of it.
constexpr int32_t kBuffer = kDataFileBufferBytes;
constexpr int32_t kLimit = kPositionLimit;
constexpr int64_t kPage = 4096;

// ---- the model ----

struct ModelFile {
    // Becomes true when OpenWrite first succeeds and stays so for the rest of the input; Resize to
    // zero leaves an empty file, not an absent one.
    bool exists = false;
    int64_t size = 0;
    std::map<int64_t, std::vector<uint8_t>> pages;  // missing pages read as zero bytes

    // Does not check against the size: an offset past the end also gives 0, because Resize clears
    // whatever it cuts off.
    uint8_t At(int64_t offset) const {
        auto page = pages.find(offset / kPage);
        return page == pages.end() ? 0 : page->second[size_t(offset % kPage)];
    }
    // Goes page by page. Ten bytes from offset 4090 are taken as 6 from page 0 and then 4 from
    // page 1.
    void Copy(int64_t offset, int64_t n, uint8_t* out) const {
        while (n > 0) {
            int64_t in_page = std::min(n, kPage - offset % kPage);
            auto page = pages.find(offset / kPage);
            if (page == pages.end()) {
                std::memset(out, 0, size_t(in_page));
            } else {
                std::memcpy(out, page->second.data() + offset % kPage, size_t(in_page));
            }
            out += in_page;
            offset += in_page;
            n -= in_page;
        }
    }
    // A write that starts past the end leaves a gap without pages, which reads as zeros, as a hole
    // in a real file does. The size grows before the loop looks at n, so callers pass at least one
    // byte; Flush returns early when nothing is pending.
    void PutAll(int64_t offset, const uint8_t* bytes, int64_t n) {
        if (offset + n > size) size = offset + n;
        while (n > 0) {
            int64_t in_page = std::min(n, kPage - offset % kPage);
            auto& page = pages[offset / kPage];
            // The lookup above creates an empty vector for a new page, so it needs its full length
            // before anything is copied in.
            if (page.empty()) page.assign(size_t(kPage), 0);
            std::memcpy(page.data() + offset % kPage, bytes, size_t(in_page));
            bytes += in_page;
            offset += in_page;
            n -= in_page;
        }
    }
    // Pages that start at or past n go, and the page holding the new end is cleared from there on,
    // so a later growth shows zeros and not the old bytes. With n = 5000, page 1 stays with its
    // bytes from 904 on cleared, and page 2 is erased.
    void Resize(int64_t n) {
        for (auto it = pages.begin(); it != pages.end();) {
            if (it->first * kPage >= n) {
                it = pages.erase(it);
                continue;
            }
            for (int64_t k = std::max(n, it->first * kPage); k < (it->first + 1) * kPage; ++k) {
                it->second[size_t(k % kPage)] = 0;
            }
            ++it;
        }
        size = n;
    }
};

// The read window and the write buffer are independent: a write does not touch the window, so a
// read inside it can still return the older bytes until a refill or a close. The window covers
// window_size bytes from window_start; the buffer holds `dirty` bytes bound for buffer_start.
// Bytes are pending only while write_open is true. The error flag, field length and countdown are
// shared by both sides.
struct Model {
    ModelFile file;
    bool read_named = false, write_named = false;
    bool read_open = false, write_open = false;
    int32_t read_position = 0, window_start = 0, window_size = 0;
    std::vector<uint8_t> window = std::vector<uint8_t>(size_t(kBuffer));
    int32_t write_position = 0, buffer_start = 0, dirty = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(kBuffer));
    uint8_t error = 0;
    int32_t field = 10;
    int32_t countdown = 0;

    bool OpenRead() {
        // Restarted before anything can fail, so an open that fails also counts as activity.
        countdown = 10;
        if (read_open) return true;
        if (!read_named || !file.exists) {
            error = 1;
            return false;
        }
        read_open = true;
        return true;
    }
    bool OpenWrite() {
        countdown = 10;
        // With nothing pending the buffer moves to the current position, and the next byte goes in
        // at index 0. With bytes pending the start must stay, because Flush comes through here
        // before it stores them at buffer_start.
        if (dirty == 0) buffer_start = write_position;
        if (write_open) return true;
        if (!write_named) {
            error = 1;
            return false;
        }
        // Opening for writing is enough to create the file; no byte has to follow.
        file.exists = true;
        write_open = true;
        return true;
    }
    // One unsigned comparison tests both ends. For p = 99 and a start of 100 the difference wraps
    // to 4294967295, which is not below any window size; an empty window contains no position.
    bool InWindow(int32_t p) const { return uint32_t(p - window_start) < uint32_t(window_size); }
    // Starts the window up to 15360 bytes before p, so short steps backwards need no new read: p =
    // 20000 gives a start of 4640. The window ends at the file's end or the position limit if
    // either comes first, so it may not contain p afterwards and callers must test again. Pending
    // writes are not flushed here and stay unseen.
    void Refill(int32_t p) {
        window_start = p > 15360 ? p - 15360 : 0;
        int64_t room = std::min<int64_t>(kBuffer, int64_t(kLimit) - window_start);
        int64_t available = std::max<int64_t>(0, file.size - window_start);
        window_size = int32_t(std::min(room, available));
        file.Copy(window_start, window_size, window.data());
    }
    uint8_t ReadByte() {
        if (!OpenRead()) return 0;
        int32_t p = read_position;
        // At the limit the position cannot advance, so this failure leaves it where it is.
        if (p == kLimit) {
            error = 1;
            return 0;
        }
        if (!InWindow(p)) Refill(p);
        // The position moves on even when the byte turns out to lie past the end of the file; that
        // read gives 0 and sets the error flag.
        read_position = p + 1;
        if (InWindow(p)) return window[size_t(p - window_start)];
        error = 1;
        return 0;
    }
    // With nothing pending it succeeds without opening anything or restarting the countdown.
    // Otherwise the bytes go to buffer_start, which may be far from the current write position,
    // and the buffer then starts afresh at that position.
    bool Flush() {
        if (dirty == 0) {
            buffer_start = write_position;
            return true;
        }
        bool ok = OpenWrite();
        if (ok) {
            file.PutAll(buffer_start, buffer.data(), dirty);
        }
        dirty = 0;
        buffer_start = write_position;
        return ok;
    }
    void WriteByte(uint8_t b) {
        if (!OpenWrite()) return;
        if (write_position == kLimit) {
            error = 1;
            return;
        }
        // The byte's place in the buffer. From 0 to `dirty` it overwrites or extends the pending
        // run; anything else would leave a gap or overrun the buffer. With a start of 100 and 5
        // pending bytes, position 103 overwrites, 105 makes it 6 bytes, and 106 flushes the 5 and
        // begins a new run.
        int32_t d = write_position - buffer_start;
        if (d < 0 || d > dirty || d > kBuffer - 1) {
            // Also sets buffer_start to the write position, which is what makes index 0 the right
            // place for this byte.
            Flush();
            buffer[0] = b;
            dirty = 1;
        } else {
            buffer[size_t(d)] = b;
            if (d + 1 > dirty) dirty = d + 1;
        }
        ++write_position;
    }
    // Emptying the window makes the next read fetch current bytes. The flush runs while the file
    // still counts as open; if bytes were pending, it passes through OpenWrite and leaves the
    // countdown at 10 again, even when Tick reaching zero caused the close.
    void CloseFiles() {
        read_open = false;
        window_size = 0;
        if (write_open) {
            Flush();
            write_open = false;
        }
    }
    void Tick() {
        if (countdown > 0 && --countdown == 0) CloseFiles();
    }
    // Below the buffer size the bytes come through the window, and the position advances by what
    // was delivered. From the buffer size up they come straight from the file, past any older
    // bytes in the window, and the position advances by all of n. In both cases a short delivery
    // sets the error flag. With 100 bytes in the file, a position of 90 and n = 20, 10 bytes
    // arrive and the position becomes 100.
    int32_t ReadBlock(uint8_t* out, int32_t n) {
        if (n <= 0) return 0;
        if (!OpenRead()) return 0;
        int32_t delivered = 0;
        if (n < kBuffer) {
            int refills = 0;
            while (delivered < n) {
                if (!InWindow(read_position)) {
                    if (refills == 4 || read_position == kLimit) break;
                    Refill(read_position);
                    ++refills;
                    if (!InWindow(read_position)) break;
                }
                out[delivered++] = window[size_t(read_position - window_start)];
                ++read_position;
            }
        } else {
            // Added in 64 bits because the sum can exceed an int32_t. A block that ends exactly at
            // the limit is allowed; one past it delivers nothing and leaves the position alone.
            if (int64_t(read_position) + n > kLimit) {
                error = 1;
                return 0;
            }
            while (delivered < n && read_position + delivered < file.size) {
                out[delivered] = file.At(int64_t(read_position) + delivered);
                ++delivered;
            }
            read_position += n;
        }
        if (delivered < n) error = 1;
        return delivered;
    }
};

// ---- the operations, decoded from the input ----

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Gives zeros once the input is used up, so an operation cut short still decodes completely
    // and the same way each time.
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(Byte()) << (8 * k);
        return v;
    }
    bool Done() const { return at >= size; }
};

// Positions near the places where the rules change: buffer and window edges, the end of a
// small file, the 32-bit limit.
int32_t Position(Input& in) {
    // Kind and word are taken whatever the case, so a position costs five input bytes and a change
    // of kind does not shift the operations after it.
    uint8_t kind = in.Byte();
    uint32_t w = in.Word();
    switch (kind % 6) {
        case 0:
            return int32_t(w % 300);
        case 1:
            return int32_t(w % 200000);
        case 2:
            return int32_t(kBuffer * (w % 4)) + int32_t(w >> 24) - 128 + 128;
        case 3:
            // From 69 below the limit up to the limit itself, where reads and writes of a byte
            // fail.
            return kLimit - int32_t(w % 70);
        case 4:
            // 15328 to 15391, around the point where Refill stops starting its window at 0: p =
            // 15361 gives a start of 1.
            return int32_t(15360 + (w % 64) - 32);
        default:
            // The mask clears the sign bit, so the remainder cannot be negative.
            return int32_t(w & 0x7FFFFFFF) % 1000000;
    }
}

double Number(Input& in) {
    static const double kValues[] = {0,        1,        -1,     2.5,      -2.5,
                                     127.5,    300,      -32769, 65535.5,  8388608,
                                     -8388609, 16777216, 3e9,    -3e9,     4294967301,
                                     0.1,      1e300,    NAN,    INFINITY, -0.49999999999999994};
    uint8_t k = in.Byte();
    // Bytes below 200 pick each of the twenty values equally often: halves, values just outside
    // the integer ranges, NaN and infinity. The other bytes give an arbitrary 32-bit whole number.
    if (k < 200) return kValues[k % (sizeof kValues / sizeof kValues[0])];
    return double(int32_t(in.Word()));
}

const int32_t kNumberIds[] = {466, 467, 468, 469, 514, 515, 470, 471, 472, 473};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The file form of a number, as the conversion table gives it.
std::vector<uint8_t> NumberBytes(int32_t id, double x) {
    // v collects the bits and n the number of bytes to keep, low byte first. Negative values are
    // in two's complement and simply cut to n bytes: if NumToInt gives -32769, id 468 clamps it to
    // -32768 and the bytes are 00 80.
    uint64_t v = 0;
    int n = 0;
    switch (id) {
        case 466:
            v = uint32_t(Clamp(NumToInt(x), -128, 127)), n = 1;
            break;
        case 467:
            v = uint32_t(Clamp(NumToInt(x), 0, 255)), n = 1;
            break;
        case 468:
            v = uint32_t(Clamp(NumToInt(x), -32768, 32767)), n = 2;
            break;
        case 469:
            v = uint32_t(Clamp(NumToInt(x), 0, 65535)), n = 2;
            break;
        case 514:
            v = uint32_t(Clamp(NumToInt(x), -8388608, 8388607)), n = 3;
            break;
        case 515:
            v = uint32_t(Clamp(NumToInt(x), 0, 16777215)), n = 3;
            break;
        case 470:
            v = uint32_t(NumToInt(x)), n = 4;
            break;
        case 471: {
            // Adds a half and cuts towards zero. The range is tested first because converting a
            // value outside int64_t is undefined; NaN fails both comparisons and takes the -1 as
            // well.
            long double y = (long double)x + 0.5L;
            int64_t t =
                (y > -9223372036854775808.0L && y < 9223372036854775808.0L) ? int64_t(y) : -1;
            // Negative results become 0 and large ones keep their low 32 bits: 4294967301 is
            // stored as 5, while 1e300, out of range above, is stored as 0.
            v = t < 0 ? 0 : uint32_t(uint64_t(t)), n = 4;
            break;
        }
        case 472: {
            float f = float(x);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            v = bits, n = 4;
            break;
        }
        default:
            std::memcpy(&v, &x, 8), n = 8;
            break;
    }
    std::vector<uint8_t> bytes;
    for (int k = 0; k < n; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
    return bytes;
}

// The operation running, for the report of a mismatch.
int CurrentOperation = -1;
int OperationCount = 0;

// Aborting is what makes the fuzzer record the input as a failure.
[[noreturn]] void Mismatch(const char* what, long long real, long long model) {
    std::fprintf(stderr,
                 "mismatch in %s after operation %d (%d of the input): streams %lld, "
                 "model %lld\n",
                 what, CurrentOperation, OperationCount, real, model);
    std::abort();
}
void Same(const char* what, long long real, long long model) {
    if (real != model) Mismatch(what, real, model);
}

// Starts are compared only when there is a window or pending bytes; for an empty one the value has
// no effect, and the two sides may differ in it.
void SameState(const Model& m) {
    const DataFileStreams& f = DataFiles;
    Same("read position", f.read_position, m.read_position);
    Same("write position", f.write_position, m.write_position);
    Same("window size", f.read_window_size, m.window_size);
    if (m.window_size > 0) Same("window start", f.read_window_start, m.window_start);
    Same("dirty count", f.dirty_count, m.dirty);
    if (m.dirty > 0) Same("buffer start", f.write_buffer_start, m.buffer_start);
    Same("error flag", FileError, m.error);
    Same("field length", FieldLength, m.field);
    Same("countdown", CloseCountdown, m.countdown);
    Same("read open", f.read_fd >= 0, m.read_open);
    Same("write open", f.write_fd >= 0, m.write_open);
}

// The process id keeps fuzzers running side by side off each other's file. The path is built once,
// so every use within a process names the same file.
std::string FilePath() {
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (dir ? dir : "/tmp");
        return base + "/data_file_ops_fuzz." + std::to_string(getpid());
    }();
    return path;
}

// What the reader of a media file saw (its size, and its first and last bytes: a file that
// reaches the position limit is 2 GiB) and what it answered.
constexpr int64_t kSeenEdgeBytes = 70000;
struct ReaderCall {
    int64_t size;
    std::vector<uint8_t> head, tail;
    int64_t answer;
};
// Keeps copies of the edges so they can be compared after the call. For a file of at most 70000
// bytes, head and tail are each the whole of what was passed.
int64_t Reader(const uint8_t* bytes, int64_t size, void* context) {
    auto* call = static_cast<ReaderCall*>(context);
    call->size = size;
    int64_t edge = std::min(size, kSeenEdgeBytes);
    call->head.assign(bytes, bytes + edge);
    call->tail.assign(bytes + size - edge, bytes + size);
    return call->answer;
}

// Both sides must be closed first, or pending bytes would be missing from the files.
void CompareFile(const Model& m) {
    int fd = open(FilePath().c_str(), O_RDONLY);
    if (!m.file.exists) {
        Same("file exists", fd >= 0, 0);
        return;
    }
    if (fd < 0) Mismatch("file exists", 0, 1);
    off_t size = lseek(fd, 0, SEEK_END);
    Same("file size", size, m.file.size);
    // Page by page where the real file has data or the model has a page; everything else
    // reads as zero bytes on both sides.
    std::vector<uint8_t> real(static_cast<size_t>(kPage)), model(static_cast<size_t>(kPage));
    auto compare_page = [&](int64_t index) {
        int64_t start = index * kPage;
        // The last page may be partial, and a data range rounded to whole pages can reach past the
        // end, which leaves nothing to compare.
        int64_t n = std::min<int64_t>(kPage, m.file.size - start);
        if (n <= 0) return;
        ssize_t got = pread(fd, real.data(), size_t(n), off_t(start));
        Same("file bytes read", got, n);
        m.file.Copy(start, n, model.data());
        if (std::memcmp(real.data(), model.data(), size_t(n)) != 0) {
            Mismatch("file bytes", start, start);
        }
    };
    // Walks only the ranges that hold data, so a file with a few bytes near the position limit
    // costs a few pages and not 2 GiB of reads. SEEK_DATA fails when only a hole remains, which
    // ends the walk.
    for (off_t at = 0; at < size;) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        for (int64_t index = data / kPage; index * kPage < hole; ++index) compare_page(index);
        at = hole;
    }
    // Catches bytes the model has where the real file has a hole, which the walk above skips.
    for (const auto& entry : m.file.pages) compare_page(entry.first);
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = CreateMemoryManager();
    if (!ready) return 0;
    // Each input starts from reset streams and no file, matching a newly made Model; anything left
    // from the previous input would show up as a mismatch.
    ResetDataFiles();
    unlink(FilePath().c_str());
    const Text name = Text::FromCString(FilePath().c_str());
    Model m;
    Input in{data, size};
    int operations = 0;
    while (!in.Done() && operations++ < 400) {
        // Each operation decodes its arguments once and applies them to both sides, then SameState
        // compares them, so a difference is reported at the operation that caused it.
        uint8_t op = in.Byte() % 18;
        CurrentOperation = op;
        OperationCount = operations;
        switch (op) {
            case 0: {  // file_read: the file or no name
                bool named = in.Byte() % 4 != 0;
                // Closing comes before the position and name change, so pending bytes still go out
                // under the old ones.
                CloseFiles();
                DataFiles.read_position = 0;
                DataFiles.read_name = named ? name : Text();
                m.CloseFiles();
                m.read_position = 0;
                m.read_named = named;
                break;
            }
            case 1: {  // file_write
                bool named = in.Byte() % 4 != 0;
                CloseFiles();
                DataFiles.write_position = 0;
                DataFiles.write_name = named ? name : Text();
                m.CloseFiles();
                m.write_position = 0;
                m.write_named = named;
                break;
            }
            case 2: {
                int32_t p = Position(in);
                DataFiles.read_position = m.read_position = p;
                break;
            }
            case 3: {
                int32_t p = Position(in);
                DataFiles.write_position = m.write_position = p;
                break;
            }
            case 4: {  // a number read
                int32_t id = kNumberIds[in.Byte() % 10];
                long double real = ReadFileNumber(id);
                // The width of the number is the length of its file form; the value 0 is only a
                // placeholder.
                int n = int(NumberBytes(id, 0).size());
                uint64_t v = 0;
                for (int k = 0; k < n; ++k) v |= uint64_t(m.ReadByte()) << (8 * k);
                // Compare through the file form: the bytes the real value stands for.
                uint64_t real_bits = 0;
                switch (id) {
                    case 472: {
                        float f = float(real);
                        uint32_t b;
                        std::memcpy(&b, &f, 4);
                        real_bits = b;
                        break;
                    }
                    case 473: {
                        double d = double(real);
                        std::memcpy(&real_bits, &d, 8);
                        break;
                    }
                    default:
                        // Cuts the value to the width in the file: -1 from a one-byte number
                        // becomes 255, the byte stored there.
                        real_bits =
                            uint64_t(int64_t(real)) & (n == 8 ? ~0ull : ((1ull << (8 * n)) - 1));
                        break;
                }
                Same("number read", (long long)real_bits, (long long)v);
                break;
            }
            case 5: {  // a number written
                int32_t id = kNumberIds[in.Byte() % 10];
                double x = Number(in);
                WriteFileNumber(id, x);
                for (uint8_t b : NumberBytes(id, x)) m.WriteByte(b);
                break;
            }
            case 6: {  // a text read
                uint8_t kind = in.Byte() % 3;
                Text real;
                std::string model;
                if (kind == 0) {
                    ReadTextZero(&real);
                    // Ends at the end of the file too, since a failed read also gives 0.
                    for (uint8_t b; (b = m.ReadByte()) != 0;) model += char(b);
                } else if (kind == 1) {
                    ReadTextLine(&real);
                    uint8_t b;
                    while ((b = m.ReadByte()) != 0 && b != 13 && b != 10) model += char(b);
                    if (b == 13 || b == 10) {
                        int32_t before = m.read_position;
                        // CR LF and LF CR count as one line end. Any other following byte is given
                        // back by restoring the position, but if that extra read ran past the end
                        // of the file, the error flag stays set.
                        if (m.ReadByte() != (b == 13 ? 10 : 13)) m.read_position = before;
                    }
                } else {
                    ReadTextField(&real);
                    for (int32_t k = 0; k < m.field; ++k) {
                        // Zero bytes count as spaces, so padding of either kind is trimmed from
                        // the end below.
                        uint8_t c = m.ReadByte();
                        model += char(c == 0 ? ' ' : c);
                    }
                    while (!model.empty() && model.back() == ' ') model.pop_back();
                }
                if (std::string(real.Bytes(), size_t(real.Length())) != model) {
                    Mismatch("text read", real.Length(), (long long)model.size());
                }
                break;
            }
            case 7: {  // a text written
                uint8_t kind = in.Byte() % 3;
                int n = in.Byte() % 40;
                std::string bytes;
                for (int k = 0; k < n; ++k) {
                    // Few distinct bytes, so line ends, zeros and trailing spaces, where the three
                    // text forms differ, turn up often.
                    static const char kBytes[] = {'a', 'b', 13, 10, 0, ' '};
                    bytes += kBytes[in.Byte() % 6];
                }
                Text t = Text::FromBytes(bytes.data(), int32_t(bytes.size()));
                if (kind == 0) {
                    WriteTextZero(t);
                    bytes += '\0';
                } else if (kind == 1) {
                    WriteTextLine(t);
                    bytes += "\r\n";
                } else {
                    WriteTextField(t);
                    // Pads with spaces or cuts: with a field length of 10, a text of 14 bytes
                    // keeps its first 10.
                    bytes.resize(size_t(m.field), ' ');
                }
                for (char c : bytes) m.WriteByte(uint8_t(c));
                break;
            }
            case 8:
                Same("flush", Flush(), m.Flush());
                break;
            case 9:
                CloseFiles();
                m.CloseFiles();
                break;
            case 10: {
                // Up to 11 ticks, enough to run a full countdown of 10 to its end or to stop short
                // of it.
                int ticks = in.Byte() % 12;
                for (int k = 0; k < ticks; ++k) {
                    DataFilesTick();
                    m.Tick();
                }
                break;
            }
            case 11: {  // file_size as a function
                int64_t real = ReadFileSize();
                int64_t model = 0;
                // Flushing first makes pending bytes count in the size. A file that cannot be
                // opened has size 0.
                if (m.Flush() && m.OpenRead()) model = m.file.size;
                Same("file size", real, model);
                break;
            }
            case 12: {  // file_size as a command
                int32_t n = int32_t(in.Word() % 300000) - 1000;
                SetWriteFileSize(n);
                // Pending bytes are stored before the resize, so they are cut or kept like the
                // rest of the file.
                m.CloseFiles();
                if (m.OpenWrite()) m.file.Resize(n < 0 ? 0 : n);
                break;
            }
            case 13: {
                uint32_t w = in.Word();
                // One word in eight has its top three bits clear and allows lengths up to 19994;
                // the others stay below 295. Values under 1 become 1.
                int32_t n = int32_t(w % (w >> 29 == 0 ? 20000 : 300)) - 5;
                FieldLength = m.field = n < 1 ? 1 : n;
                break;
            }
            case 14: {  // a block read
                int32_t n = in.Byte() < 128 ? int32_t(in.Word() % 70000) : int32_t(in.Word() % 300);
                std::vector<uint8_t> real(static_cast<size_t>(n)), model(static_cast<size_t>(n));
                int32_t got = ReadBlock(real.data(), n);
                Same("block read", got, m.ReadBlock(model.data(), n));
                // An empty vector's data may be null, which memcmp must not get.
                if (got > 0 && std::memcmp(real.data(), model.data(), size_t(got)) != 0) {
                    Mismatch("block bytes", 0, 1);
                }
                break;
            }
            case 15: {  // a block appended
                int32_t n = int32_t(in.Word() % 140000);
                std::vector<uint8_t> bytes(static_cast<size_t>(n));
                // Neighbouring bytes differ and the pattern depends on the length, so a shifted
                // byte or one from another block shows in the comparison.
                for (int32_t k = 0; k < n; ++k) bytes[size_t(k)] = uint8_t(k * 31 + n);
                AppendToDataFile(bytes.data(), n);
                if (n == 0) {
                    // An empty block still opens the file, which creates it and restarts the
                    // countdown.
                    m.OpenWrite();
                } else {
                    for (uint8_t b : bytes) m.WriteByte(b);
                }
                break;
            }
            case 16: {  // a media reader, taking some bytes or failing
                uint8_t answer = in.Byte();
                // The size of -1 stays if the reader is never called. Successful answers run from
                // 3104 to 24735 and may exceed what the file holds; the model then still advances,
                // and only the position limit refuses.
                ReaderCall call{-1, {}, {}, answer < 32 ? kReadFailed : int64_t(answer) * 97};
                bool real = ReadFromDataFile(Reader, &call);
                bool model = false;
                if (m.OpenRead()) {
                    // Bytes still in the write buffer are not part of what the reader sees, and a
                    // position past the end gives it an empty range.
                    int64_t expected = std::max<int64_t>(0, m.file.size - m.read_position);
                    Same("reader size", call.size, expected);
                    int64_t edge = std::min(expected, kSeenEdgeBytes);
                    for (int64_t k = 0; k < edge; ++k) {
                        Same("reader head", call.head[size_t(k)], m.file.At(m.read_position + k));
                        Same("reader tail", call.tail[size_t(k)],
                             m.file.At(m.file.size - edge + k));
                    }
                    if (call.answer < 0 || m.read_position + call.answer > kLimit) {
                        m.error = 1;
                    } else {
                        m.read_position += int32_t(call.answer);
                        model = true;
                    }
                } else {
                    Same("reader called", call.size, -1);
                }
                Same("reader result", real, model);
                break;
            }
            default:
                // In the model nothing else clears the flag, so without this operation the first
                // error would hide all later ones.
                FileError = m.error = 0;
                break;
        }
        SameState(m);
    }
    // Sends the last pending bytes to the file before its contents are compared.
    CloseFiles();
    m.CloseFiles();
    SameState(m);
    CompareFile(m);
    ResetDataFiles();
    unlink(FilePath().c_str());
    return 0;
}
