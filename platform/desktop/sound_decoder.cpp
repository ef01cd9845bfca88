// Compressed sounds decoded from their own bytes: MPEG audio (format tags 80 and 85) by
// libmpg123 over a reader of the bytes, every other wave format by libsndfile over a WAV
// image put together in memory from the stored format header and the bytes.
#include <mpg123.h>
#include <sndfile.h>

#include <cstring>

#include "platform/desktop/audio.h"
#include "startup/base/memory.h"

// Decodes a compressed sound held in memory into 16-bit samples, presenting the bytes to a
// decoding library as if they were a file. Open picks the library by the format tag; the library
// then pulls its input through callbacks that end in ReadBytes and SeekBytes, sharing one position
// in the stream. Opening fixes the rate and channel count, which the reading code relies on to
// size frames. Close also serves as the cleanup for a failed Open.
struct SoundDecoderStream {
    // The bytes as one file: `prefix` (RIFF headers up to the data, for libsndfile; empty
    // for MPEG), then `data`.
    uint8_t* prefix;
    int64_t prefix_bytes;
    // Borrowed, not copied: the caller's bytes must outlive the stream, since decoding reads them
    // on demand.
    const uint8_t* data;
    int64_t data_bytes;
    // Offset into prefix and data taken together, kept between 0 and FileBytes.
    int64_t pos;
    // A stream that opened successfully has just one of `mpeg` and `file` set, and Read chooses
    // its path by that.
    mpg123_handle* mpeg;
    SNDFILE* file;
    int32_t rate;
    int32_t channels;
};

namespace {

constexpr int32_t kMpegTag = 80;
constexpr int32_t kMpegLayer3Tag = 85;

int64_t FileBytes(const SoundDecoderStream* s) {
    return s->prefix_bytes + s->data_bytes;
}

// A read may straddle the two parts: with a prefix of 46 bytes, position 40 and n = 10, the first
// pass copies 6 prefix bytes and the second 4 data bytes. At the end the count comes back short,
// or 0.
int64_t ReadBytes(SoundDecoderStream* s, uint8_t* out, int64_t n) {
    int64_t done = 0;
    while (done < n && s->pos < FileBytes(s)) {
        int64_t k;
        if (s->pos < s->prefix_bytes) {
            k = s->prefix_bytes - s->pos;
            if (k > n - done) k = n - done;
            std::memcpy(out + done, s->prefix + s->pos, size_t(k));
        } else {
            int64_t at = s->pos - s->prefix_bytes;
            k = s->data_bytes - at;
            if (k > n - done) k = n - done;
            std::memcpy(out + done, s->data + at, size_t(k));
        }
        done += k;
        s->pos += k;
    }
    return done;
}

int64_t SeekBytes(SoundDecoderStream* s, int64_t offset, int whence) {
    int64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? FileBytes(s) : 0;
    int64_t to = base + offset;
    // The position just past the last byte is allowed; a refused seek leaves `pos` unchanged.
    if (to < 0 || to > FileBytes(s)) return -1;
    s->pos = to;
    return to;
}

// ---- libmpg123 ----

mpg123_ssize_t MpegRead(void* handle, void* out, size_t n) {
    return mpg123_ssize_t(ReadBytes(static_cast<SoundDecoderStream*>(handle),
                                    static_cast<uint8_t*>(out), int64_t(n)));
}
off_t MpegSeek(void* handle, off_t offset, int whence) {
    return off_t(SeekBytes(static_cast<SoundDecoderStream*>(handle), int64_t(offset), whence));
}

bool OpenMpeg(SoundDecoderStream* s) {
    static bool initialised = false;
    if (!initialised) {
        mpg123_init();
        initialised = true;
    }
    int error = MPG123_OK;
    s->mpeg = mpg123_new(nullptr, &error);
    if (s->mpeg == nullptr) return false;
    mpg123_param(s->mpeg, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit samples at the stream's own rate and channels.
    mpg123_format_none(s->mpeg);
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t k = 0; k < rate_count; ++k) {
        mpg123_format(s->mpeg, rates[k], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    // The callbacks must be in place before the handle is opened. No cleanup callback is given
    // because Close frees the stream itself.
    if (mpg123_replace_reader_handle(s->mpeg, MpegRead, MpegSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(s->mpeg, s) != MPG123_OK) {
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    // This makes libmpg123 parse as far as the first frame, so bytes without usable MPEG audio are
    // refused here rather than at the first read.
    if (mpg123_getformat(s->mpeg, &rate, &channels, &encoding) != MPG123_OK) return false;
    s->rate = int32_t(rate);
    s->channels = channels;
    return encoding == MPG123_ENC_SIGNED_16 && rate > 0 && channels > 0;
}

int32_t ReadMpeg(SoundDecoderStream* s, int16_t* frames, int32_t frame_count) {
    // Two bytes per sample: 1000 stereo frames need 4000 bytes of room in `frames`.
    size_t want = size_t(frame_count) * size_t(s->channels) * 2;
    uint8_t* out = reinterpret_cast<uint8_t*>(frames);
    size_t got = 0;
    while (got < want) {
        size_t done = 0;
        int result = mpg123_read(s->mpeg, out + got, want - got, &done);
        // Counted before the result is examined, because the call that reports the end or a new
        // format may also have delivered bytes.
        got += done;
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(s->mpeg, &rate, &channels, &encoding);
            // A stream that changes its format part way is read up to there.
            if (rate != s->rate || channels != s->channels) break;
            continue;
        }
        // Stopping on an empty read keeps the loop from spinning without progress.
        if (result != MPG123_OK || done == 0) break;
    }
    return int32_t(got / (size_t(s->channels) * 2));
}

// ---- libsndfile ----

sf_count_t FileLength(void* user) {
    return FileBytes(static_cast<SoundDecoderStream*>(user));
}
sf_count_t FileSeek(sf_count_t offset, int whence, void* user) {
    return SeekBytes(static_cast<SoundDecoderStream*>(user), offset, whence);
}
sf_count_t FileRead(void* out, sf_count_t n, void* user) {
    return ReadBytes(static_cast<SoundDecoderStream*>(user), static_cast<uint8_t*>(out), n);
}
sf_count_t FileWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t FileTell(void* user) {
    return static_cast<SoundDecoderStream*>(user)->pos;
}

// Stores the value low byte first, as RIFF requires, whatever the processor's own byte order.
void Put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

bool OpenWave(SoundDecoderStream* s, const uint8_t* header, int32_t header_bytes) {
    // "RIFF" size "WAVE" "fmt " n header [pad] "data" size, then the bytes.
    int32_t pad = header_bytes & 1;
    // An 18-byte header gives 20 + 18 + 0 + 8 = 46. A 19-byte one gets a pad byte, giving 48,
    // while its "fmt " size field still says 19.
    s->prefix_bytes = 20 + header_bytes + pad + 8;
    s->prefix = static_cast<uint8_t*>(Allocate(int32_t(s->prefix_bytes)));
    uint8_t* p = s->prefix;
    // Capped so that the sizes written below stay within a positive signed 32-bit number.
    int64_t data =
        s->data_bytes > 0x7FFFFFF0 - s->prefix_bytes ? 0x7FFFFFF0 - s->prefix_bytes : s->data_bytes;
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: a 46-byte prefix with 1000 data bytes gives
    // 1038.
    Put32(p + 4, uint32_t(s->prefix_bytes - 8 + data));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    Put32(p + 16, uint32_t(header_bytes));
    std::memcpy(p + 20, header, size_t(header_bytes));
    if (pad != 0) p[20 + header_bytes] = 0;
    std::memcpy(p + 20 + header_bytes + pad, "data", 4);
    Put32(p + 24 + header_bytes + pad, uint32_t(data));

    SF_VIRTUAL_IO io = {FileLength, FileSeek, FileRead, FileWrite, FileTell};
    SF_INFO info{};
    s->file = sf_open_virtual(&io, SFM_READ, &info, s);
    if (s->file == nullptr) return false;
    s->rate = info.samplerate;
    s->channels = info.channels;
    return info.samplerate > 0 && info.channels > 0;
}

// ---- the decoder ----

void Close(SoundDecoderStream* s) {
    if (s == nullptr) return;
    // The libraries are closed first, while the stream and prefix their callbacks use still exist.
    if (s->mpeg != nullptr) {
        mpg123_close(s->mpeg);
        mpg123_delete(s->mpeg);
    }
    if (s->file != nullptr) sf_close(s->file);
    Free(s->prefix);
    Free(s);
}

SoundDecoderStream* Open(const uint8_t* header, int32_t header_bytes, const uint8_t* data,
                         int64_t data_bytes) {
    if (header == nullptr || header_bytes < 18 || data_bytes < 0) return nullptr;
    auto* s = static_cast<SoundDecoderStream*>(Allocate(int32_t(sizeof(SoundDecoderStream))));
    *s = SoundDecoderStream{nullptr, 0, data, data_bytes, 0, nullptr, nullptr, 0, 0};
    // The tag is the header's first two bytes, low byte first: 0x55 0x00 gives 85, which selects
    // MPEG.
    int32_t tag = header[0] | header[1] << 8;
    bool opened =
        tag == kMpegTag || tag == kMpegLayer3Tag ? OpenMpeg(s) : OpenWave(s, header, header_bytes);
    // The fields were cleared before opening, so Close can tell which handles a failed attempt
    // left behind.
    if (!opened) {
        Close(s);
        return nullptr;
    }
    return s;
}

void Format(SoundDecoderStream* s, int32_t* rate, int32_t* channels) {
    *rate = s->rate;
    *channels = s->channels;
}

int32_t Read(SoundDecoderStream* s, int16_t* frames, int32_t frame_count) {
    if (frame_count <= 0) return 0;
    if (s->mpeg != nullptr) return ReadMpeg(s, frames, frame_count);
    // Counts frames, not single samples, matching what ReadMpeg returns.
    sf_count_t got = sf_readf_short(s->file, frames, frame_count);
    return got > 0 ? int32_t(got) : 0;
}

}  // namespace

const SoundDecoder LibrarySoundDecoder = {Open, Format, Read, Close};
