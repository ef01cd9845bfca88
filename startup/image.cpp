/*
 * Turns a program image held in memory into the run-time's value tables. LocateSections walks the
 * section table and records in the shared sections array where each payload lies; the loaders then
 * each read one payload through a Reader and append the values to a table. The order matters: the
 * sections are located first, and icons load before maps, because map cells look their icons up in
 * IconTable. A loader that meets a bad record writes one line through ErrorSink and returns false,
 * which stops the chain in LoadImage and empties everything again. The tree sections are only
 * measured here, not converted.
 */
#include "startup/image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/base/image_format.h"
#include "startup/base/memory.h"

namespace {

// Where one section lies. payload points into the caller's image and is not owned; count is the
// number the image claims, which may be negative or too large until CheckRecordCount has passed
// it.
struct SectionInfo {
    const uint8_t* payload;
    uint32_t size_bytes;
    int32_t count;
};

// Indexed by section number. LocateSections fills it, the loaders read it, and ResetLoadedImage
// clears it so that no pointer into an old image stays behind.
SectionInfo sections[kSectionCount] = {};

// The one-line reason of a refused image.
struct ErrorSink {
    // The caller's buffer, not owned. With a null text or a size of 0 the reason is dropped, but
    // the load still fails.
    char* text;
    size_t size;

    // The result is always false, so a check can report and leave in one statement, `return
    // e.Fail(...)`. A long message is cut to the buffer and still ends in a zero. The format
    // string is argument 2 for the attribute because the hidden `this` counts as argument 1.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (text != nullptr && size > 0) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, size, format, args);
            va_end(args);
        }
        return false;
    }
};

// A cursor over one section's payload that never reads past it.
struct Reader {
    const uint8_t* base;
    uint32_t size_bytes;
    uint32_t pos;

    // Relies on pos never passing size_bytes; otherwise the unsigned subtraction would wrap to a
    // huge remainder and Has would accept everything.
    uint32_t Left() const { return size_bytes - pos; }
    // Takes 64 bits so that a product or sum worked out from image values, such as a code unit
    // count times 2, arrives here without being cut to 32 bits.
    bool Has(uint64_t n) const { return n <= Left(); }
    const uint8_t* Here() const { return base + pos; }
    void Skip(uint32_t n) { pos += n; }
    // Makes no check of its own: the caller must first have asked Has, or have had the whole
    // section measured by CheckFixedRecords. The memcpy is needed because values in the image may
    // start at any address, aligned or not.
    template <typename T>
    T Read() {
        T value;
        std::memcpy(&value, base + pos, sizeof(T));
        pos += uint32_t(sizeof(T));
        return value;
    }
};

// Each call starts a new cursor at the first byte of the section, so the loaders share no reading
// position.
Reader SectionReader(int32_t k) {
    return {sections[k].payload, sections[k].size_bytes, 0};
}

// A table of slot_bytes per slot must hold `count` slots in one block of the memory manager.
bool TableHolds(int64_t count, int64_t slot_bytes) {
    // The product is taken in 64 bits and cannot overflow for a 32-bit count. With slots of 8
    // bytes, 268435455 records need 2147483640 bytes and fit, while one more needs 2147483648 and
    // is refused.
    return count * slot_bytes <= 0x7FFFFFFF;
}

// Must pass before a loader reserves its table, since the count comes straight from the image.
// slot_bytes is the size of a slot in memory, which can differ from the size of the record in the
// image.
bool CheckRecordCount(ErrorSink& e, int32_t k, int64_t slot_bytes) {
    if (sections[k].count < 0) {
        return e.Fail("section %s: record count %d is negative", kSectionNames[k],
                      sections[k].count);
    }
    if (!TableHolds(sections[k].count, slot_bytes)) {
        return e.Fail("section %s: %d records are more than the run-time can hold",
                      kSectionNames[k], sections[k].count);
    }
    return true;
}

// Sections of fixed-size records.
bool CheckFixedRecords(ErrorSink& e, int32_t k, uint32_t record_bytes) {
    // The cast counts on CheckRecordCount having refused negative counts. Three records of 8 bytes
    // need 24; a section of 30 bytes passes too, and its last 6 bytes are ignored.
    uint64_t need = uint64_t(sections[k].count) * record_bytes;
    if (need > sections[k].size_bytes) {
        return e.Fail(
            "section %s: %d records of %u bytes run past the end of the section "
            "(%u bytes)",
            kSectionNames[k], sections[k].count, record_bytes, sections[k].size_bytes);
    }
    return true;
}

// Both checks come before the loop, so each Read inside it is known to stay within the section.
bool LoadReals(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionReal, sizeof(double)) ||
        !CheckFixedRecords(e, kSectionReal, 8)) {
        return false;
    }
    Reader r = SectionReader(kSectionReal);
    NumberTable.Reserve(sections[kSectionReal].count);
    for (int32_t i = 0; i < sections[kSectionReal].count; ++i) NumberTable.Append(r.Read<double>());
    return true;
}

// A record is an int32 length followed by that many 16-bit code units, so its size is known only
// once its length is read, and each record is checked as it is reached. Texts appended before a
// bad record stay in the table until LoadImage resets it.
bool LoadTexts(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionText, sizeof(Text))) return false;
    Reader r = SectionReader(kSectionText);
    int32_t count = sections[kSectionText].count;
    // Code units are copied out of the image (which has no alignment) in pieces.
    constexpr int32_t kChunkUnits = 32768;
    // One scratch buffer serves all the records and grows to the largest piece met. It belongs to
    // this function, so each way out has to free it.
    uint16_t* units = nullptr;
    int32_t units_capacity = 0;
    TextTable.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!r.Has(4)) {
            Free(units);
            return e.Fail("section TEXT, record %d: its length runs past the end of the section",
                          i);
        }
        int32_t n = r.Read<int32_t>();
        if (n < 0) {
            Free(units);
            return e.Fail("section TEXT, record %d: length %d is negative", i, n);
        }
        // The length is widened before it is doubled; in 32 bits a length above 1073741823 would
        // overflow.
        if (!r.Has(uint64_t(n) * 2)) {
            Free(units);
            return e.Fail("section TEXT, record %d: %d code units run past the end of the section",
                          i, n);
        }
        Text text;
        // A text of 70000 units is copied as pieces of 32768, 32768 and 4464. A length of 0 skips
        // the loop and appends an empty text, which keeps the later texts at their own indexes.
        for (int32_t done = 0; done < n;) {
            int32_t piece = n - done < kChunkUnits ? n - done : kChunkUnits;
            if (piece > units_capacity) {
                units = static_cast<uint16_t*>(Reallocate(units, piece * 2));
                units_capacity = piece;
            }
            std::memcpy(units, r.Here(), size_t(piece) * 2);
            r.Skip(uint32_t(piece) * 2);
            if (done == 0) {
                text = Text::FromUtf16(units, piece);
            } else {
                text.Append(Text::FromUtf16(units, piece));
            }
            done += piece;
        }
        TextTable.Append(text);
    }
    Free(units);
    return true;
}

// One byte per value. A byte other than 0 is stored as 1, so the table holds nothing but 0 and 1.
bool LoadBools(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionBool, 1) || !CheckFixedRecords(e, kSectionBool, 1)) {
        return false;
    }
    Reader r = SectionReader(kSectionBool);
    LogicTable.Reserve(sections[kSectionBool].count);
    for (int32_t i = 0; i < sections[kSectionBool].count; ++i) {
        LogicTable.Append(r.Read<uint8_t>() != 0 ? 1 : 0);
    }
    return true;
}

// A counted block (u32 n, then n bytes) at the reader; false when it runs past the section.
bool SkipCounted(Reader& r, uint32_t* n) {
    if (!r.Has(4)) return false;
    std::memcpy(n, r.Here(), 4);
    // The sum is made in 64 bits. A count of 0xFFFFFFFF would wrap to 3 in 32 bits and pass; here
    // it is larger than what any section can have left.
    if (!r.Has(uint64_t(4) + *n)) return false;
    r.Skip(4 + *n);
    return true;
}

bool LoadIcons(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionPicture, sizeof(Icon*))) return false;
    Reader r = SectionReader(kSectionPicture);
    IconTable.Reserve(sections[kSectionPicture].count);
    for (int32_t i = 0; i < sections[kSectionPicture].count; ++i) {
        // Kept before SkipCounted moves on, because NewPackedIcon is given the address of the byte
        // count, not that of the packed data behind it.
        const uint8_t* record = r.Here();
        uint32_t n = 0;
        if (!SkipCounted(r, &n)) {
            if (!r.Has(4)) {
                return e.Fail(
                    "section PICTURE, record %d: its byte count runs past the end of "
                    "the section",
                    i);
            }
            return e.Fail(
                "section PICTURE, record %d: %u bytes of packed data run past the end "
                "of the section",
                i, n);
        }
        Icon* icon = NewPackedIcon(record);
        IconTable.Append(icon);
        // Drops the reference held by this function. The pattern relies on Append taking a
        // reference of its own, so that the table is then what keeps the icon alive; the other
        // loaders do the same.
        Release(icon);
    }
    // Icon index 0 always exists.
    if (IconTable.length == 0) {
        Icon* blank = NewBlankIcon();
        IconTable.Append(blank);
        Release(blank);
    }
    return true;
}

// A record is a width and a height, then 8 bytes per cell: an icon index and a parameter. Needs
// IconTable to be filled already.
bool LoadMaps(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionMap, sizeof(Map*))) return false;
    Reader r = SectionReader(kSectionMap);
    MapTable.Reserve(sections[kSectionMap].count);
    for (int32_t i = 0; i < sections[kSectionMap].count; ++i) {
        if (!r.Has(8)) {
            return e.Fail("section MAP, record %d: its size runs past the end of the section", i);
        }
        uint32_t w = r.Read<uint32_t>();
        uint32_t h = r.Read<uint32_t>();
        // A record of no cells (a size of 0) is a valid record of 8 bytes.
        uint64_t cells = uint64_t(w) * h;
        // For huge sizes the multiplication by 8 can wrap: 2147483648 x 1073741824 cells give
        // 2^61, and 8 times that is 0, which passes. The cell limit below compares the count
        // itself, which always fits in 64 bits, so both tests have to stand before NewMap.
        if (!r.Has(cells * 8)) {
            return e.Fail("section MAP, record %d: %u x %u cells run past the end of the section",
                          i, w, h);
        }
        if (cells > uint64_t(kMaxMapCells)) {
            return e.Fail(
                "section MAP, record %d: %u x %u cells are more than the run-time can "
                "hold",
                i, w, h);
        }
        // A map has at least one cell: a record without cells loads as a map of 1 x 1 cell
        // showing the empty icon.
        if (cells == 0) w = h = 1;
        // Every cell starts out with the empty icon, which is also what the single cell of a
        // record without cells keeps, as the loop then runs zero times.
        Map* map = NewMap(int32_t(w), int32_t(h), EmptyIcon);
        for (uint64_t c = 0; c < cells; ++c) {
            int32_t index = r.Read<int32_t>();
            map->cells[c].param = r.Read<uint32_t>();
            // Indexes outside the icon table show the shared empty icon.
            Icon* icon = IconTable.Get(index);
            // The cell owns one reference to its icon. Replacing the empty icon therefore gives
            // back the cell's reference to it and takes one on the new icon; a cell that stays
            // empty needs neither.
            if (icon != EmptyIcon) {
                Release(EmptyIcon);
                AddRef(icon);
                map->cells[c].icon = icon;
            }
        }
        MapTable.Append(map);
        Release(map);
    }
    // An image without maps still gets one, of the default size and showing icon 0 throughout.
    // LoadIcons has made sure that this icon exists.
    if (MapTable.length == 0) {
        Map* map = NewMap(kDefaultMapWidthCells, kDefaultMapHeightCells, IconTable.Get(0));
        MapTable.Append(map);
        Release(map);
    }
    return true;
}

// A record is a width and a height of 4 bytes each, then a counted block of packed data.
bool LoadPictures(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionBackground, sizeof(Picture*))) return false;
    Reader r = SectionReader(kSectionBackground);
    PictureTable.Reserve(sections[kSectionBackground].count);
    for (int32_t i = 0; i < sections[kSectionBackground].count; ++i) {
        if (!r.Has(8)) {
            return e.Fail("section BACKGRND, record %d: its size runs past the end of the section",
                          i);
        }
        uint32_t w = r.Read<uint32_t>();
        uint32_t h = r.Read<uint32_t>();
        // The packed picture is handed over from its byte count on, so this address is taken
        // before the block is skipped.
        const uint8_t* count = r.Here();
        uint32_t n = 0;
        if (!SkipCounted(r, &n)) {
            if (!r.Has(4)) {
                return e.Fail(
                    "section BACKGRND, record %d: its byte count runs past the end of "
                    "the section",
                    i);
            }
            return e.Fail(
                "section BACKGRND, record %d: %u bytes of packed data run past the "
                "end of the section",
                i, n);
        }
        // The picture keeps the low 16 bits of each size, as stored.
        Picture* picture = NewPackedPicture(int16_t(uint16_t(w)), int16_t(uint16_t(h)), count);
        PictureTable.Append(picture);
        Release(picture);
    }
    return true;
}

// The fixed start of a sprite record, copied byte for byte from the image. The fields must keep
// this order and these widths.
struct SpriteHeader {
    uint32_t phases;
    uint32_t directions;
    uint32_t rest_phases;
    int16_t width;
    int16_t height;
    int32_t delay_ms;
    int32_t level;
    double steps_per_cell;
};
// Three counts take 12 bytes, the two sizes 4, delay and level 8, and the double 8. Padding added
// by a changed field would shift the values read, and this stops the build instead.
static_assert(sizeof(SpriteHeader) == 32);

// Works in two passes over the pictures of a record: the first only measures them, the second
// creates them. A bad record is thus refused before its definition exists, and there is nothing to
// release on the error paths.
bool LoadSprites(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionSprite, sizeof(Sprite))) return false;
    Reader r = SectionReader(kSectionSprite);
    SpriteTable.Reserve(sections[kSectionSprite].count);
    for (int32_t i = 0; i < sections[kSectionSprite].count; ++i) {
        if (!r.Has(sizeof(SpriteHeader))) {
            return e.Fail("section SPRITE, record %d: its header runs past the end of the section",
                          i);
        }
        SpriteHeader header = r.Read<SpriteHeader>();
        // The record holds phases x directions pictures as stored (none when either is 0);
        // the definition has at least one phase and one direction, the missing pictures
        // being the empty picture.
        uint64_t stored = uint64_t(header.phases) * header.directions;
        uint64_t phases = header.phases < 1 ? 1 : header.phases;
        uint64_t directions = header.directions < 1 ? 1 : header.directions;
        uint64_t pictures = phases * directions;
        // Every picture takes at least its byte count.
        if (!r.Has(stored * 4)) {
            return e.Fail(
                "section SPRITE, record %d: %u x %u pictures run past the end of "
                "the section",
                i, header.phases, header.directions);
        }
        // Tests the raised counts, not the stored ones: 0 phases with a huge number of directions
        // store nothing but would still ask for a huge definition. It also catches sizes for which
        // the multiplication by 4 above wrapped.
        if (pictures > uint64_t(kMaxSpritePictures)) {
            return e.Fail(
                "section SPRITE, record %d: %u x %u pictures are more than the "
                "run-time can hold",
                i, header.phases, header.directions);
        }
        // A copy of the cursor, so that r stays at the first picture for the second pass.
        Reader scan = r;
        for (uint64_t p = 0; p < stored; ++p) {
            uint32_t n = 0;
            if (!SkipCounted(scan, &n)) {
                if (!scan.Has(4)) {
                    return e.Fail(
                        "section SPRITE, record %d, picture %llu: its byte count runs "
                        "past the end of the section",
                        i, (unsigned long long)p);
                }
                return e.Fail(
                    "section SPRITE, record %d, picture %llu: %u bytes of packed data "
                    "run past the end of the section",
                    i, (unsigned long long)p, n);
            }
        }
        SpriteDef* def = NewSpriteDef(int32_t(phases), int32_t(directions));
        // Rest phases lie in 1 .. phases. Mended: a stored 0, which the record allows, is
        // raised to 1; the arrival's phase arithmetic would otherwise divide by zero.
        uint64_t rest = header.rest_phases < 1 ? 1 : header.rest_phases;
        // With 4 phases, a stored 9 becomes 4 and a stored 0 becomes 1.
        def->rest_phases = int32_t(rest > phases ? phases : rest);
        def->delay_ms = header.delay_ms;
        def->level = header.level;
        def->steps_per_cell = header.steps_per_cell;
        // The result of SkipCounted can be ignored because the scan has already passed over the
        // same blocks. Each index lies inside the definition, since stored is either 0 or equal to
        // pictures.
        for (uint64_t p = 0; p < stored; ++p) {
            const uint8_t* count = r.Here();
            uint32_t n = 0;
            SkipCounted(r, &n);
            // The definition arrives with a picture in every place; its reference is given back
            // before the place is overwritten.
            Release(def->pictures[p]);
            def->pictures[p] = NewPackedPicture(header.width, header.height, count);
        }
        // A local slot is set up around the definition, appended, and then released again, so that
        // afterwards only the table's slot holds on to the definition.
        Sprite slot;
        InitSpriteSlot(&slot, def);
        SpriteTable.Append(slot);
        ReleaseSpriteSlot(&slot);
        Release(def);
    }
    // Slots 0 and 1, the two main sprites, always exist.
    while (SpriteTable.length < 2) SpriteTable.Append(EmptySpriteSlot);
    return true;
}

// The fixed start of a sound record; size_bytes data bytes follow it directly.
struct SoundHeader {
    uint32_t size_bytes;
    uint32_t sample_rate;
    uint16_t format_tag;
    uint8_t channels;
    uint8_t bits_per_sample;
};
// The header is copied as raw bytes, so its size must equal the 12 bytes stored: 4 + 4 + 2 + 1 +
// 1.
static_assert(sizeof(SoundHeader) == 12);

bool LoadSounds(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionSound, sizeof(SoundData*))) return false;
    Reader r = SectionReader(kSectionSound);
    SoundTable.Reserve(sections[kSectionSound].count);
    for (int32_t i = 0; i < sections[kSectionSound].count; ++i) {
        if (!r.Has(sizeof(SoundHeader))) {
            return e.Fail("section SOUND, record %d: its header runs past the end of the section",
                          i);
        }
        SoundHeader header = r.Read<SoundHeader>();
        uint32_t n = header.size_bytes;
        if (!r.Has(n)) {
            return e.Fail(
                "section SOUND, record %d: %u data bytes run past the end of the "
                "section",
                i, n);
        }
        // The size goes on as an int32_t, in which a larger number would turn negative.
        if (n > 0x7FFFFFFF) {
            return e.Fail(
                "section SOUND, record %d: %u data bytes are more than the run-time "
                "can hold",
                i, n);
        }
        // Stays 0 for PCM data, which is all samples. For other formats it is how many of the data
        // bytes are header.
        int32_t header_bytes = 0;
        if (header.format_tag != kWaveFormatPcm) {
            // Compressed data starts with its format header, whose extra bytes it counts. A
            // record shorter than its header is valid: its header is cut at the end of its
            // data (and the sound holds nothing to play).
            uint16_t extra_bytes = 0;
            // The extra byte count is the 16-bit value at offset 16 of the format header, and is
            // read only when the data is long enough to hold it. Otherwise it stays 0, and the
            // smaller of header size and data size is taken below.
            if (n >= uint32_t(kWaveFormatHeaderBytes)) std::memcpy(&extra_bytes, r.Here() + 16, 2);
            uint32_t full = uint32_t(kWaveFormatHeaderBytes) + extra_bytes;
            header_bytes = int32_t(full < n ? full : n);
        }
        SoundData* sound =
            NewImageSound(r.Here(), int32_t(n), int32_t(header.sample_rate), header.format_tag,
                          header.channels, header.bits_per_sample, header_bytes);
        r.Skip(n);
        SoundTable.Append(sound);
        Release(sound);
    }
    return true;
}

// A record is a byte count and the music data itself.
bool LoadMusic(ErrorSink& e) {
    if (!CheckRecordCount(e, kSectionMusic, sizeof(MusicData*))) return false;
    Reader r = SectionReader(kSectionMusic);
    MusicTable.Reserve(sections[kSectionMusic].count);
    for (int32_t i = 0; i < sections[kSectionMusic].count; ++i) {
        const uint8_t* record = r.Here();
        uint32_t n = 0;
        if (!SkipCounted(r, &n)) {
            if (!r.Has(4)) {
                return e.Fail(
                    "section MUSIC, record %d: its byte count runs past the end of the "
                    "section",
                    i);
            }
            return e.Fail("section MUSIC, record %d: %u bytes run past the end of the section", i,
                          n);
        }
        if (n > 0x7FFFFFFF) {
            return e.Fail("section MUSIC, record %d: %u bytes are more than the run-time can hold",
                          i, n);
        }
        // Unlike the packed icons and pictures, the music is handed over without its byte count,
        // hence the step of 4 bytes.
        MusicData* music = NewImageMusic(record + 4, int32_t(n));
        MusicTable.Append(music);
        Release(music);
    }
    return true;
}

// Uses two sizes on purpose: the link is what a record takes up in the table in memory, the item
// is what it takes up in the image.
bool CheckTreeSection(ErrorSink& e, int32_t k) {
    return CheckRecordCount(e, k, sizeof(ItemLink)) && CheckFixedRecords(e, k, sizeof(ProgItem));
}

// The section table gives sizes and record counts but no positions. The payloads lie back to back,
// so each one starts where the one before ended, and the table must be walked in order.
bool LocateSections(ErrorSink& e, const uint8_t* image, uint32_t size_bytes) {
    if (size_bytes < uint32_t(kFirstPayloadOffset)) {
        return e.Fail("image of %u bytes is too short for its section table (%d bytes)", size_bytes,
                      kFirstPayloadOffset);
    }
    ImageHeader header;
    std::memcpy(&header, image, sizeof(header));
    // Kept in 64 bits so that adding up the sizes cannot wrap. From 1000, sections of 24 and 10
    // bytes place the next payload at 1024 and then at 1034.
    uint64_t offset = header.first_payload_offset;
    for (int32_t k = 0; k < kSectionCount; ++k) {
        SectionEntry entry;
        std::memcpy(&entry, image + kImageHeaderSizeBytes + k * kSectionEntrySizeBytes,
                    sizeof(entry));
        SectionInfo& s = sections[k];
        s.count = entry.record_count;
        s.size_bytes = entry.size_bytes;
        if (offset + entry.size_bytes > size_bytes) {
            // Nothing reads the palette: keep what of it is there.
            if (k == kSectionPalette) {
                // When the palette starts past the end of the image there is nothing to keep, and
                // it becomes a null payload of 0 bytes.
                s.payload = offset <= size_bytes ? image + offset : nullptr;
                s.size_bytes = offset <= size_bytes ? uint32_t(size_bytes - offset) : 0;
                break;
            }
            return e.Fail(
                "section %s: payload of %u bytes at offset %llu runs past the end of "
                "the image (%u bytes)",
                kSectionNames[k], entry.size_bytes, (unsigned long long)offset, size_bytes);
        }
        s.payload = image + offset;
        offset += entry.size_bytes;
    }
    // The positions are handed on only after the whole table has been accepted, so a refused image
    // never reaches SetSection.
    for (int32_t k = 0; k < kSectionCount; ++k) {
        SetSection(k, sections[k].payload, sections[k].size_bytes, sections[k].count);
    }
    return true;
}

}  // namespace

// Each step runs only if those before it succeeded, and the first failure keeps its message
// because nothing later writes over it. A success leaves an empty string in error.
bool LoadImage(const uint8_t* image, uint32_t size_bytes, char* error, size_t error_size) {
    ResetLoadedImage();
    CreateSharedValues();
    if (error != nullptr && error_size > 0) error[0] = 0;
    ErrorSink e = {error, error_size};
    // The null test comes first and keeps LocateSections from reading through a null image. The
    // three tree sections are measured before the first table is filled.
    bool ok = image != nullptr && LocateSections(e, image, size_bytes) &&
              CheckTreeSection(e, kSectionGlobal) && CheckTreeSection(e, kSectionLocal) &&
              CheckTreeSection(e, kSectionProgram) && LoadReals(e) && LoadTexts(e) &&
              LoadBools(e) && LoadIcons(e) && LoadMaps(e) && LoadPictures(e) && LoadSprites(e) &&
              LoadSounds(e) && LoadMusic(e);
    if (!ok) {
        // The null image is the one case in which no step has run and written a reason.
        if (image == nullptr) e.Fail("no image");
        ResetLoadedImage();
    }
    return ok;
}

// Clears both records of the section positions, the array here and the one set through SetSection.
// LoadImage calls it before each load, the first one included, and again after a failure.
void ResetLoadedImage() {
    ResetProgramTree();
    ResetValueTables();
    for (SectionInfo& s : sections) s = {};
    ResetSections();
}
