/*
 * Converts media records between their stored bytes and editable forms: indexed images, map cells,
 * WAV and MIDI files. The functions that read a record back are strict. Images and sounds are
 * encoded again and compared with the record, so a true result means that the editable form
 * rebuilds the same bytes; on false the caller has to keep the raw form. DescribeMediaRecord is
 * the tolerant counterpart, which decodes what it can and reports damage in words. Pictures,
 * backgrounds and sprites share PackImage and UnpackImageExactly for their pixel streams.
 */
#include "tools/media_records.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "graphics/media/codec.h"

namespace wexel::tools {

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(Bytes* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}
// Keeps the low 16 bits and drops the rest, so the value has to be in range before the call.
void Put16(Bytes* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void PutTag(Bytes* out, const char* tag) {
    // Byte by byte: GCC 12 warns falsely about a ranged insert into a vector just cleared.
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(tag[k]));
}
bool TagIs(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}
std::string SizeText(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint16_t kFormatMpegLayer3 = 85;
constexpr uint32_t kSoundHeaderBytes = 12;
constexpr uint32_t kWaveFormatExBytes = 18;  // a format header without its extra bytes
// The sub-format of an extensible format header that says the samples are PCM.
constexpr uint8_t kPcmSubFormat[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                       0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// The opacity class of pixels seen so far, over one image or all pictures of a sprite.
struct OpacityTally {
    // The flags start out as for an image in which nothing has been seen: all_clear holds until a
    // nonzero pixel turns up. Once unknown is set it stays set and outweighs the others in Word.
    bool any_special = false, all_clear = true, unknown = false;
    int64_t seen_pixels = 0;
    void Add(const std::vector<uint8_t>& pixels) {
        // An empty vector is how UnpackLoosely says that it did not decode, so it is not taken for
        // an image without pixels.
        if (pixels.empty()) unknown = true;
        for (uint8_t p : pixels) {
            // Values 0 and 1 both count as special, but 0 alone keeps an image clear. Pixels 0 0
            // give clear, 0 5 give mixed, 5 7 give opaque, and 1 1 also give mixed.
            if (p <= 1) any_special = true;
            if (p != 0) all_clear = false;
        }
        seen_pixels += int64_t(pixels.size());
    }
    const char* Word() const {
        if (unknown) return "opacity unknown";
        if (all_clear) return "clear";
        return any_special ? "mixed" : "opaque";
    }
};

// The most pixels `info` decodes for one record; beyond, it leaves the opacity unknown.
constexpr int64_t kMaxLookPixels = int64_t(1) << 24;

// Decodes as the run-time does, whatever the stream holds: what it leaves out stays 0.
// Empty when the size is out of reach for a look at the pixels.
std::vector<uint8_t> UnpackLoosely(const uint8_t* data, uint64_t available, int64_t size_pixels,
                                   int32_t width_pixels) {
    // The limit is checked before the allocation, so a damaged size costs no memory.
    if (size_pixels < 1 || available < 4 || size_pixels > kMaxLookPixels) return {};
    std::vector<uint8_t> pixels(size_t(size_pixels), 0);
    uint64_t n = U32(data);
    // The stored count may claim more than the record holds; it is cut to the bytes present, and
    // then to what the decoder's 32-bit parameter can take.
    if (n > available - 4) n = available - 4;
    if (n > uint64_t(INT32_MAX)) n = uint64_t(INT32_MAX);
    DecodeImage(pixels.data(), data + 4, int32_t(n), int32_t(size_pixels), width_pixels);
    return pixels;
}

const char* OpacityWord(const std::vector<uint8_t>& pixels) {
    OpacityTally t;
    t.Add(pixels);
    return t.Word();
}

}  // namespace

// Encodes behind a gap of four bytes, because the length that belongs there is known only once the
// encoder has finished. The buffer starts at the encoder's upper bound and is then cut to the
// bytes used. The image must hold width times height pixels, and that product has to fit 32 bits.
Bytes PackImage(const IndexedImage& image) {
    const int32_t size = image.width_pixels * image.height_pixels;
    Bytes out(4 + size_t(EncodedImageBoundBytes(size)));
    int32_t n = EncodeImage(out.data() + 4, image.pixels.data(), size, image.width_pixels);
    out.resize(4 + size_t(n));
    for (int k = 0; k < 4; ++k) out[size_t(k)] = uint8_t(uint32_t(n) >> (8 * k));
    return out;
}

// Accepts a stream only if encoding its pixels again gives the same bytes, count included. A
// stream that decodes well but was packed differently is refused, because saving its pixels would
// change the image file. Bytes after the stream are allowed here, as a sprite's next picture may
// follow; callers check the total length themselves.
bool UnpackImageExactly(const uint8_t* data, uint64_t available, int32_t width_pixels,
                        int32_t height_pixels, IndexedImage* image) {
    if (available < 4 || width_pixels < 1 || height_pixels < 1) return false;
    const uint64_t n = U32(data);
    // Widened before multiplying. Under the limit below a 32 x 32 picture, 1024 pixels, needs a
    // stream of at least 34 bytes, since 33 bytes allow 33 * 30 + 22 = 1012.
    const int64_t size = int64_t(width_pixels) * height_pixels;
    // No code covers more than 22 pixels with 6 bits, so a short stream cannot be what the
    // encoder wrote for a large image; this also keeps damaged sizes from costing memory.
    if (n > available - 4 || n > uint64_t(INT32_MAX) || size > kMaxPngPixels ||
        size > int64_t(n) * 30 + 22)
        return false;
    // From here on the caller's image is overwritten, even if the result turns out false.
    image->width_pixels = width_pixels;
    image->height_pixels = height_pixels;
    image->pixels.assign(size_t(size), 0);
    int32_t used =
        DecodeImage(image->pixels.data(), data + 4, int32_t(n), int32_t(size), width_pixels);
    // A stream with bytes left over after decoding is refused before the costlier comparison.
    if (uint64_t(used) != n) return false;
    Bytes again = PackImage(*image);
    return again.size() == 4 + n && std::memcmp(again.data(), data, size_t(4 + n)) == 0;
}

// --- icons and pictures ---

bool IconRecord(const IndexedImage& image, Bytes* record, std::string* reason) {
    // The record stores no size for an icon, so another size could not be told apart when it is
    // read back.
    if (image.width_pixels != kIconSidePixels || image.height_pixels != kIconSidePixels) {
        *reason = "an icon is 32 x 32 pixels, this image is " +
                  SizeText(image.width_pixels, image.height_pixels);
        return false;
    }
    *record = PackImage(image);
    return true;
}

bool IconOfRecord(const Bytes& record, IndexedImage* image) {
    // The order of the tests matters: the first one makes sure that four bytes exist before the
    // count is read again. The length test then refuses records with bytes after the stream, which
    // the first test lets through.
    return UnpackImageExactly(record.data(), record.size(), kIconSidePixels, kIconSidePixels,
                              image) &&
           record.size() == 4 + U32(record.data()) && PngCarries(*image);
}

bool BackgroundRecord(const IndexedImage& image, Bytes* record, std::string* reason) {
    if (image.width_pixels > kMaxPictureSidePixels || image.height_pixels > kMaxPictureSidePixels) {
        *reason = "a picture is at most 32767 pixels each way, this image is " +
                  SizeText(image.width_pixels, image.height_pixels);
        return false;
    }
    // The record is touched only after the size check, so a refused image leaves the caller's
    // bytes as they were.
    record->clear();
    Put32(record, uint32_t(image.width_pixels));
    Put32(record, uint32_t(image.height_pixels));
    Bytes packed = PackImage(image);
    record->insert(record->end(), packed.begin(), packed.end());
    return true;
}

bool BackgroundOfRecord(const Bytes& record, IndexedImage* image) {
    // Twelve bytes are the two sides and the stream's count, the least a background can have.
    if (record.size() < 12) return false;
    // The sides are read as unsigned, so a negative one shows up as a huge number and fails the
    // upper limit.
    uint32_t w = U32(record.data()), h = U32(record.data() + 4);
    if (w < 1 || h < 1 || w > uint32_t(kMaxPictureSidePixels) ||
        h > uint32_t(kMaxPictureSidePixels))
        return false;
    // The packed image starts at its own count, behind the two sides, hence the offset of 8 here
    // and the 12 in the length test.
    return UnpackImageExactly(record.data() + 8, record.size() - 8, int32_t(w), int32_t(h),
                              image) &&
           record.size() == 12 + U32(record.data() + 8) && PngCarries(*image);
}

// --- sprites ---

bool SpriteRecord(const IndexedImage& sheet, const SpriteFields& f, Bytes* record,
                  std::string* reason) {
    // Has to come before the remainders below, which would otherwise divide by zero.
    if (f.phases < 1 || f.directions < 1) {
        *reason = "a sprite has at least one phase and one direction";
        return false;
    }
    // Phases split the sheet across and directions split it down: a sheet of 96 x 64 with 3 phases
    // and 2 directions gives six pictures of 32 x 32.
    if (sheet.width_pixels % f.phases != 0 || sheet.height_pixels % f.directions != 0) {
        *reason = "a sheet of " + SizeText(sheet.width_pixels, sheet.height_pixels) +
                  " pixels does not split into " + std::to_string(f.phases) +
                  " phases across and " + std::to_string(f.directions) + " directions down";
        return false;
    }
    const int32_t w = sheet.width_pixels / f.phases, h = sheet.height_pixels / f.directions;
    if (w > kMaxPictureSidePixels || h > kMaxPictureSidePixels) {
        *reason = "a sprite picture is at most 32767 pixels each way, these are " + SizeText(w, h);
        return false;
    }
    record->clear();
    Put32(record, uint32_t(f.phases));
    Put32(record, uint32_t(f.directions));
    Put32(record, f.rest_phases);
    // The sides are stored in 16 bits and read back as signed values, which is why the limit above
    // is 32767.
    Put16(record, uint32_t(w));
    Put16(record, uint32_t(h));
    Put32(record, f.delay_ms);
    Put32(record, uint32_t(f.level));
    // With these eight bytes the header reaches 32, the offset where SpriteOfRecord and
    // RecordLength expect the first picture.
    for (int k = 0; k < 8; ++k) record->push_back(uint8_t(f.steps_per_cell_bits >> (8 * k)));
    // One buffer serves for all the pictures, as each copy below fills every row of it.
    IndexedImage cell;
    cell.width_pixels = w;
    cell.height_pixels = h;
    cell.pixels.resize(size_t(w) * size_t(h));
    // Pictures are stored direction by direction, with the phases of a direction in a row.
    // SpriteOfRecord has to walk them in the same order.
    for (int32_t d = 0; d < f.directions; ++d) {
        for (int32_t p = 0; p < f.phases; ++p) {
            // Direction 0 is the top row of the sheet, and rows are stored bottom-up.
            const int32_t bottom = (f.directions - 1 - d) * h;
            // With 2 directions and pictures 32 high, direction 0 is copied from stored row 32
            // upward and direction 1 from stored row 0.
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(cell.pixels.data() + size_t(y) * size_t(w),
                            sheet.pixels.data() + (size_t(bottom + y) * size_t(sheet.width_pixels) +
                                                   size_t(p) * size_t(w)),
                            size_t(w));
            Bytes packed = PackImage(cell);
            record->insert(record->end(), packed.begin(), packed.end());
        }
    }
    return true;
}

bool SpriteOfRecord(const Bytes& record, IndexedImage* sheet, SpriteFields* f) {
    if (record.size() < 32) return false;
    const uint8_t* r = record.data();
    // The fields are filled in before they are checked, so after a false result the caller must
    // not use them.
    f->phases = int32_t(U32(r));
    f->directions = int32_t(U32(r + 4));
    f->rest_phases = U32(r + 8);
    // Going through a signed 16-bit type turns a stored side of 32768 or more negative, and the
    // test below then refuses it.
    const int32_t w = int16_t(U16(r + 12)), h = int16_t(U16(r + 14));
    f->delay_ms = U32(r + 16);
    f->level = int32_t(U32(r + 20));
    f->steps_per_cell_bits = 0;
    for (int k = 0; k < 8; ++k) f->steps_per_cell_bits |= uint64_t(r[24 + k]) << (8 * k);
    if (f->phases < 1 || f->directions < 1 || w < 1 || h < 1) return false;
    const int64_t sheet_w = int64_t(f->phases) * w, sheet_h = int64_t(f->directions) * h;
    if (sheet_w * sheet_h > kMaxPngPixels) return false;
    sheet->width_pixels = int32_t(sheet_w);
    sheet->height_pixels = int32_t(sheet_h);
    sheet->pixels.assign(size_t(sheet_w * sheet_h), 0);
    uint64_t at = 32;
    IndexedImage cell;
    for (int32_t d = 0; d < f->directions; ++d) {
        for (int32_t p = 0; p < f->phases; ++p) {
            // The space left is passed for each picture. Success means that the picture's count
            // fits into it, so the offset cannot move past the end of the record.
            if (!UnpackImageExactly(r + at, record.size() - at, w, h, &cell)) return false;
            at += 4 + U32(r + at);
            // Puts the picture back at the place SpriteRecord cuts it from, direction 0 in the top
            // row of the sheet.
            const int32_t bottom = (f->directions - 1 - d) * h;
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(sheet->pixels.data() +
                                (size_t(bottom + y) * size_t(sheet_w) + size_t(p) * size_t(w)),
                            cell.pixels.data() + size_t(y) * size_t(w), size_t(w));
        }
    }
    // Bytes left over after the last picture would be lost on the way back, so such a record is
    // refused.
    return at == record.size() && PngCarries(*sheet);
}

// --- maps ---

Bytes MapRecord(int32_t width_cells, int32_t height_cells, const std::vector<MapCellWords>& cells) {
    Bytes out;
    Put32(&out, uint32_t(width_cells));
    Put32(&out, uint32_t(height_cells));
    // Writes as many cells as it is given; the caller has to supply width times height of them, or
    // the record will not match its header.
    for (const MapCellWords& c : cells) {
        Put32(&out, uint32_t(c.icon));
        Put32(&out, c.param);
    }
    return out;
}

// Builds a small valid record for a slot that has nothing to show. The size checks in the builders
// are met by the blank image, so their results and reasons are not looked at. A section that is
// not handled gets an empty byte string.
Bytes EmptyMediaRecord(int32_t section, size_t record_index) {
    Bytes record;
    std::string reason;
    IndexedImage blank;
    blank.width_pixels = kIconSidePixels;
    blank.height_pixels = kIconSidePixels;
    // Zero in every pixel makes the image one that DescribeMediaRecord calls clear.
    blank.pixels.assign(size_t(kIconSidePixels * kIconSidePixels), 0);
    switch (section) {
        case kSectionPicture:
            IconRecord(blank, &record, &reason);
            break;
        case kSectionBackground:
            BackgroundRecord(blank, &record, &reason);
            break;
        case kSectionSprite:
            // Counts on the default fields having phases and directions that divide the 32 x 32
            // sheet; with others SpriteRecord would leave the record empty.
            SpriteRecord(blank, SpriteFields{}, &record, &reason);
            break;
        case kSectionMap:
            // Map 0 gets a full grid of 15 x 10 cells with icon 0, which is 1208 bytes. The other
            // maps get a single cell, 16 bytes.
            if (record_index == 0) {
                constexpr int32_t kWidthCells = 15, kHeightCells = 10;
                record = MapRecord(kWidthCells, kHeightCells,
                                   std::vector<MapCellWords>(kWidthCells * kHeightCells, {0, 0}));
            } else {
                record = MapRecord(1, 1, {{-1, 0}});  // an index outside the table: the empty icon
            }
            break;
        case kSectionSound:
            Put32(&record, 0);  // no data bytes: 22050 Hz PCM, mono, 16 bits
            Put32(&record, 22050);
            Put16(&record, 1);
            record.push_back(1);
            record.push_back(16);
            break;
        case kSectionMusic:
            // A count of zero and nothing behind it, which DescribeMediaRecord reports as empty.
            Put32(&record, 0);
            break;
        default:
            break;
    }
    return record;
}

bool MapOfRecord(const Bytes& record, int32_t* width_cells, int32_t* height_cells,
                 std::vector<MapCellWords>* cells) {
    if (record.size() < 8) return false;
    // Stricter than RecordLength, which accepts a map with a zero side as a bare header of 8
    // bytes. Such a map has no cells to edit and is refused here. The outputs are set after the
    // test, so a refusal leaves them alone.
    const int32_t w = int32_t(U32(record.data())), h = int32_t(U32(record.data() + 4));
    if (w < 1 || h < 1 || uint64_t(w) * uint64_t(h) * 8 + 8 != record.size()) return false;
    *width_cells = w;
    *height_cells = h;
    cells->resize(size_t(w) * size_t(h));
    // Cell i starts at byte 8 + 8 * i with its icon word, followed by its parameter word; cell 2
    // is at byte 24.
    for (size_t i = 0; i < cells->size(); ++i)
        (*cells)[i] = {int32_t(U32(record.data() + 8 + 8 * i)), U32(record.data() + 12 + 8 * i)};
    return true;
}

// --- sounds ---

bool SoundRecord(const Bytes& wav, Bytes* record, std::string* reason) {
    // The length is tested first, so the tags are never read from a file that is too short to hold
    // them.
    if (wav.size() < 12 || !TagIs(wav.data(), "RIFF") || !TagIs(wav.data() + 8, "WAVE")) {
        *reason = "not a WAV file (no RIFF WAVE header)";
        return false;
    }
    // Chunks run to the RIFF size, or to the end of a file that was cut short.
    uint64_t end = 8 + uint64_t(U32(wav.data() + 4));
    if (end > wav.size()) end = wav.size();
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    uint32_t fmt_bytes = 0, data_bytes = 0;
    // Goes on while a full chunk header of 8 bytes is left. The first fmt and the first data chunk
    // count and later ones are ignored, as are chunks of other kinds. The two may come in either
    // order, because nothing is interpreted until the loop is done.
    for (uint64_t at = 12; at + 8 <= end;) {
        const uint32_t size = U32(wav.data() + at + 4);
        const uint8_t* body = wav.data() + at + 8;
        const bool is_fmt = TagIs(wav.data() + at, "fmt "),
                   is_data = TagIs(wav.data() + at, "data");
        if ((is_fmt && !fmt) || (is_data && !data)) {
            // The body is measured against the real file, not the RIFF size, so the pointer kept
            // below always has its whole chunk behind it.
            if (size > wav.size() - (at + 8)) {
                *reason = std::string("the ") + (is_fmt ? "fmt" : "data") +
                          " chunk runs past the end of the file";
                return false;
            }
            (is_fmt ? fmt : data) = body;
            (is_fmt ? fmt_bytes : data_bytes) = size;
        }
        // A chunk of 5 bytes moves the offset by 8 + 5 + 1 = 14. The sum is made in 64 bits, so a
        // huge size ends the loop instead of wrapping.
        at += 8 + uint64_t(size) + (size & 1);  // chunks are padded to even sizes
    }
    // The fields read below reach up to byte 16 of the chunk.
    if (!fmt || fmt_bytes < 16) {
        *reason = fmt ? "the fmt chunk is shorter than 16 bytes" : "the WAV file has no fmt chunk";
        return false;
    }
    if (!data) {
        *reason = "the WAV file has no data chunk";
        return false;
    }
    // The byte rate and block size at bytes 8 and 12 are passed over. For PCM they follow from the
    // other fields, and WavOfRecord works them out again; other formats keep their header whole.
    uint16_t tag = U16(fmt);
    const uint16_t channels = U16(fmt + 2);
    const uint32_t rate = U32(fmt + 4);
    const uint16_t bits = U16(fmt + 14);
    // An extensible header whose samples are plain PCM is stored as PCM.
    if (tag == kFormatExtensible && fmt_bytes >= 40 &&
        std::memcmp(fmt + 24, kPcmSubFormat, 16) == 0)
        tag = kFormatPcm;
    // The record is emptied before the format checks that follow, so a refusal from here on leaves
    // it empty.
    record->clear();
    if (tag == kFormatPcm) {
        if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) {
            *reason = "a PCM sound has 8 or 16 bits and 1 or 2 channels, this one has " +
                      std::to_string(bits) + " bits and " + std::to_string(channels) + " channels";
            return false;
        }
        // A PCM record has no format header of its own, so the count covers the samples alone.
        Put32(record, data_bytes);
    } else {
        // Both values have one byte each in the record header.
        if (channels > 255 || bits > 255) {
            *reason = "a sound has at most 255 channels and 255 bits per sample";
            return false;
        }
        // A fmt chunk of 16 or 17 bytes is lengthened to 18, so that the extra-byte count has a
        // place.
        const uint32_t header_bytes =
            fmt_bytes < kWaveFormatExBytes ? kWaveFormatExBytes : fmt_bytes;
        // Added in 64 bits, because the stored count has 32 and must hold the format header and
        // the data together.
        if (uint64_t(header_bytes) + data_bytes > UINT32_MAX) {
            *reason = "the sound is larger than 4 GiB";
            return false;
        }
        Put32(record, header_bytes + data_bytes);
    }
    Put32(record, rate);
    Put16(record, tag);
    record->push_back(uint8_t(channels));
    record->push_back(uint8_t(bits));
    if (tag != kFormatPcm) {
        // The run-time finds the end of the format header by its extra-byte count.
        const size_t at = record->size();
        record->insert(record->end(), fmt, fmt + fmt_bytes);
        // The padding is zero, so a 16-byte chunk becomes an 18-byte header with no extra bytes.
        record->resize(at + (fmt_bytes < kWaveFormatExBytes ? kWaveFormatExBytes : fmt_bytes), 0);
        // The extra-byte count is rewritten from the real length instead of being taken from the
        // file. A chunk of 30 bytes gets 12, and the samples then start where a reader of the
        // record looks for them.
        const uint32_t extra = uint32_t(record->size() - at) - kWaveFormatExBytes;
        (*record)[at + 16] = uint8_t(extra);
        (*record)[at + 17] = uint8_t(extra >> 8);
    }
    record->insert(record->end(), data, data + data_bytes);
    return true;
}

bool WavOfRecord(const Bytes& record, Bytes* wav) {
    if (record.size() < kSoundHeaderBytes ||
        record.size() != kSoundHeaderBytes + U32(record.data()))
        return false;
    const uint8_t* r = record.data();
    const uint32_t n = U32(r), rate = U32(r + 4);
    const uint16_t tag = U16(r + 8);
    const uint8_t channels = r[10], bits = r[11];
    const uint8_t* data = r + kSoundHeaderBytes;
    Bytes fmt;
    uint32_t header_bytes = 0;
    if (tag == kFormatPcm) {
        // The size of one sample across all channels: 16-bit stereo gives 2 * 2 = 4 bytes, and at
        // 22050 Hz the byte rate below is 88200.
        const uint32_t block = uint32_t(bits / 8) * channels;
        Put16(&fmt, tag);
        Put16(&fmt, channels);
        Put32(&fmt, rate);
        Put32(&fmt, block * rate);
        Put16(&fmt, block);
        Put16(&fmt, bits);
    } else {
        // The extra-byte count lies at byte 16 of the format header, so 18 bytes must be there
        // before it is read.
        if (n < kWaveFormatExBytes) return false;
        header_bytes = kWaveFormatExBytes + U16(data + 16);
        // The count in the record includes the format header, so a header longer than that would
        // make the sample length below wrap.
        if (header_bytes > n) return false;
        fmt.assign(data, data + header_bytes);
    }
    // For PCM the header length is still 0 and the whole count is samples.
    const uint32_t samples = n - header_bytes;
    wav->clear();
    PutTag(wav, "RIFF");
    Put32(wav, 0);  // patched below
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    Put32(wav, uint32_t(fmt.size()));
    wav->insert(wav->end(), fmt.begin(), fmt.end());
    // The padding byte is not part of the chunk size written above it, which matches the way
    // SoundRecord steps from chunk to chunk.
    if (fmt.size() & 1) wav->push_back(0);
    PutTag(wav, "data");
    Put32(wav, samples);
    wav->insert(wav->end(), data + header_bytes, data + n);
    if (samples & 1) wav->push_back(0);
    // The RIFF size leaves out its own tag and size field, 8 bytes, and can be set only now that
    // the file is complete.
    const uint32_t riff = uint32_t(wav->size() - 8);
    for (int k = 0; k < 4; ++k) (*wav)[size_t(4 + k)] = uint8_t(riff >> (8 * k));
    // Only a file that reads back to this very record stands for it.
    Bytes again;
    // The reason is dropped, as a refusal merely means that the record stays raw. A PCM record
    // with 12 bits, for example, gets through the code above but is turned down by SoundRecord.
    std::string reason;
    return SoundRecord(*wav, &again, &reason) && again == record;
}

// --- music ---

namespace {

bool IsStandardMidi(const uint8_t* p, uint64_t size) {
    // The size test comes first and allows for the 8-byte chunk header and its 6 bytes of content.
    // The length bytes 00 00 00 06 are read low byte first, hence the 6 in the top byte of the
    // constant.
    return size >= 14 && TagIs(p, "MThd") && U32(p + 4) == 0x06000000u;  // length 6, big-endian
}
bool IsRiffMidi(const uint8_t* p, uint64_t size) {
    // Here too the size test protects the tag reads, which reach byte 12.
    return size >= 20 && TagIs(p, "RIFF") && TagIs(p + 8, "RMID");
}

}  // namespace

bool MusicRecord(const Bytes& midi, Bytes* record, std::string* reason) {
    if (!IsStandardMidi(midi.data(), midi.size()) && !IsRiffMidi(midi.data(), midi.size())) {
        *reason = "not a MIDI file (no \"MThd\" header of 6 bytes, nor RIFF \"RMID\")";
        return false;
    }
    // The file is stored unchanged behind its length, so MidiOfRecord needs no trial encoding to
    // know that the way back is exact.
    record->clear();
    Put32(record, uint32_t(midi.size()));
    record->insert(record->end(), midi.begin(), midi.end());
    return true;
}

bool MidiOfRecord(const Bytes& record, Bytes* midi, std::string* extension) {
    // Added in 64 bits, so a count near the top of its range cannot wrap round to match a short
    // record.
    if (record.size() < 4 || record.size() != 4 + uint64_t(U32(record.data()))) return false;
    const uint8_t* p = record.data() + 4;
    const uint64_t n = record.size() - 4;
    // The extension follows from the content, and a record that fits neither form is left raw. It
    // is set before the bytes are copied, but not touched on a refusal.
    if (IsStandardMidi(p, n))
        *extension = ".mid";
    else if (IsRiffMidi(p, n))
        *extension = ".rmi";
    else
        return false;
    midi->assign(p, p + n);
    return true;
}

// --- info ---

std::string DescribeMediaRecord(int32_t section, const Bytes& record) {
    // Describes a record that may be damaged, so each case checks for its header before reading
    // it. The pointer may be null for an empty record and is not followed until a size test has
    // passed.
    const uint8_t* r = record.data();
    const uint64_t size = record.size();
    char line[160];
    switch (section) {
        case kSectionPicture:
            // An icon stores no size, so its 32 x 32 = 1024 pixels are assumed.
            return "32 x 32, " + std::string(OpacityWord(UnpackLoosely(r, size, 1024, 32)));
        case kSectionBackground: {
            if (size < 12) return "damaged";
            const int64_t w = U32(r), h = U32(r + 4);
            return SizeText(w, h) + ", " +
                   OpacityWord(UnpackLoosely(r + 8, size - 8, w * h, int32_t(w)));
        }
        case kSectionMap: {
            int32_t w = 0, h = 0;
            std::vector<MapCellWords> cells;
            if (!MapOfRecord(record, &w, &h, &cells)) return "no cells";
            return SizeText(w, h) + " cells";
        }
        case kSectionSprite: {
            if (size < 32) return "damaged";
            const int32_t a = int32_t(U32(r)), b = int32_t(U32(r + 4));
            // Read as signed, like in SpriteOfRecord, so that a damaged side prints as a negative
            // number.
            const int32_t w = int16_t(U16(r + 12)), h = int16_t(U16(r + 14));
            OpacityTally tally;
            uint64_t at = 32;
            // The picture count is computed in 64 bits, as two large factors would overflow 32.
            // The loop also ends as soon as one picture cannot be judged, since the word for the
            // sprite is then settled.
            for (int64_t k = 0; a > 0 && b > 0 && k < int64_t(a) * b && !tally.unknown; ++k) {
                // Damaged headers may claim more than is worth decoding.
                if (at + 4 > size || tally.seen_pixels + int64_t(w) * h > kMaxLookPixels) {
                    tally.unknown = true;
                    break;
                }
                tally.Add(UnpackLoosely(r + at, size - at, int64_t(w) * h, w));
                // A count that is too large carries the offset past the end; the test at the top
                // of the next round catches it before anything is read.
                at += 4 + uint64_t(U32(r + at));
            }
            // Without this a sprite with no pictures would come out as clear, the state in which
            // the tally starts.
            if (a < 1 || b < 1) tally.unknown = true;
            std::snprintf(line, sizeof line, "%d phases x %d directions of %d x %d, ", a, b, w, h);
            return line + std::string(tally.Word());
        }
        case kSectionSound: {
            if (size < kSoundHeaderBytes) return "damaged";
            const uint32_t n = U32(r), rate = U32(r + 4);
            const uint16_t tag = U16(r + 8);
            const uint32_t channels = r[10], bits = r[11];
            const char* layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "channels?";
            if (tag == kFormatPcm) {
                // Bytes per second: 22050 Hz with 16 bits and 2 channels gives 88200, so a count
                // of 88200 prints as 1.000 s. A zero in any factor would mean dividing by zero,
                // and the time is printed as 0 instead.
                const double per_second = double(rate) * bits / 8 * channels;
                std::snprintf(line, sizeof line, "PCM %u Hz %u-bit %s, %.3f s", rate, bits, layout,
                              per_second > 0 ? n / per_second : 0.0);
            } else {
                // The byte figure printed is the stored count, which for these formats includes
                // the format header.
                std::snprintf(line, sizeof line, "format %u%s %u Hz %s, %u bytes", tag,
                              tag == kFormatMpegLayer3 ? " (MPEG Layer-3)" : "", rate, layout, n);
            }
            return line;
        }
        case kSectionMusic: {
            const uint8_t* p = r + 4;
            // A record too short for its count gives length 0. Both MIDI tests then fail on size
            // before they follow the pointer.
            const uint64_t n = size >= 4 ? size - 4 : 0;
            if (IsStandardMidi(p, n)) {
                // MIDI numbers have the high byte first, unlike the rest of the record: bytes 00
                // 03 mean 3 tracks.
                const unsigned tracks = unsigned(p[10] << 8 | p[11]);
                std::snprintf(line, sizeof line, "Standard MIDI File, format %u, %u track%s",
                              unsigned(p[8] << 8 | p[9]), tracks, tracks == 1 ? "" : "s");
                return line;
            }
            return IsRiffMidi(p, n) ? "RIFF MIDI file" : n == 0 ? "empty" : "not a MIDI file";
        }
        default:
            return "";
    }
}

}  // namespace wexel::tools
