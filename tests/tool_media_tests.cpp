// Media in the text form: PNG icons, pictures and sprite sheets packed with the image codec,
// map grids, WAV sounds and MIDI music; dis writes them back as files that asm turns into
// the same bytes, and keeps every record it cannot reproduce raw.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/media/codec.h"
#include "graphics/media/colour.h"
#include "tools/assembler.h"
#include "tools/disassembler.h"
#include "tools/info.h"
#include "tools/media_records.h"
#include "tools/png_image.h"

namespace wexel::tools {
namespace {

// Builds PNG, WAV, MIDI and grid files in memory, assembles programs that name them, and checks
// the packed records byte by byte. The helpers at the top make the input files and unpack codec
// streams; a FileOverlay hands the files to the assembler by path, so only the last test touches
// the disk. One test takes images through dis and asm again and demands identical bytes, with and
// without a media directory. Another pins the position and wording of errors. Pixel rows run top
// first in the PNGs and bottom first in the records, which is why many expected offsets are
// flipped.
struct Rgba {
    uint8_t r, g, b, a;
};

// A PNG of `w` × `h` RGBA pixels given top row first, as paint programs write them.
Bytes MakePng(int w, int h, const std::vector<Rgba>& top_down) {
    // libpng's simplified interface wants the structure zeroed and its version set before any
    // call.
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = uint32_t(w);
    pi.height = uint32_t(h);
    pi.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports how many bytes are needed; the second call writes
    // them. The row stride of 0 means rows packed without gaps, in the order given.
    EXPECT_TRUE(png_image_write_to_memory(&pi, nullptr, &size, 0, top_down.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&pi, out.data(), &size, 0, top_down.data(), 0, nullptr));
    // The second call sets `size` to the bytes really written, so the buffer is cut to that.
    out.resize(size);
    return out;
}

// Gives the opaque colour of a palette index, with red taken from the lowest byte of the table's
// value. The tables are prepared first, so a test can call this before it has assembled anything.
Rgba Colour(uint8_t index) {
    PrepareColourTables();
    uint32_t c = IndexToRgb(index);
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
}

// Appends the low byte first: 0x01020304 becomes 04 03 02 01.
void Put32(Bytes* b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b->push_back(uint8_t(v >> (8 * k)));
}
// Takes a 32-bit value but keeps only its low 16 bits, low byte first.
void Put16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
// Reads what Put32 writes. The bytes are widened before the shift, so a top byte of 0x80 or more
// cannot run into the sign of an int. The caller must have four bytes at `p`.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Builds a WAV whose format chunk is the 16 common bytes plus `extra_fmt`. A two-byte LIST chunk
// stands before it, so a reader that expects the format at a fixed offset fails. No padding byte
// follows an odd number of samples.
Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra_fmt,
          const Bytes& samples) {
    Bytes fmt;
    Put16(&fmt, tag);
    Put16(&fmt, channels);
    Put32(&fmt, rate);
    // Bytes per second: 48000 Hz, 2 channels and 16 bits give 192000. Formats passed with 0 bits
    // get 0 here and in the block size below.
    Put32(&fmt, rate * channels * bits / 8);
    Put16(&fmt, uint16_t(channels * bits / 8));
    Put16(&fmt, bits);
    fmt.insert(fmt.end(), extra_fmt.begin(), extra_fmt.end());
    Bytes w = {'R', 'I', 'F', 'F', 0, 0, 0, 0,   'W', 'A', 'V', 'E', 'L',
               'I', 'S', 'T', 2,   0, 0, 0, 'x', 'y', 'f', 'm', 't', ' '};
    Put32(&w, uint32_t(fmt.size()));
    w.insert(w.end(), fmt.begin(), fmt.end());
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    Put32(&w, uint32_t(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    // The RIFF size leaves out the tag and the size field itself, hence the 8, and can only be
    // filled in once the last chunk is appended.
    uint32_t riff = uint32_t(w.size() - 8);
    for (int k = 0; k < 4; ++k) w[size_t(4 + k)] = uint8_t(riff >> (8 * k));
    return w;
}

// A header chunk and one track chunk with four bytes of data, 26 bytes in all. The same bytes
// serve as the input file and, behind a 32-bit count, as the expected music record.
const Bytes kMidi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                     96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};

// Assembles under the name t.wxs, which the expected error positions start with, and finds the
// media paths in `files`.
bool Assemble(const std::string& source, const FileOverlay& files, ImageFile* image,
              TextError* error) {
    return AssembleText("t.wxs", source, "", image, error, &files);
}

// Returns the formatted error of a source that must not assemble; an unexpected success is
// reported together with that source.
std::string AssembleError(const std::string& source, const FileOverlay& files) {
    ImageFile image;
    TextError error;
    EXPECT_FALSE(Assemble(source, files, &image, &error)) << source;
    return error.Format();
}

// Unpacks a counted codec stream, checking that it is consumed to exactly its stored count.
std::vector<uint8_t> UnpackCounted(const uint8_t* counted, int32_t size, int32_t width) {
    // Filled with 0xEE, 238, which is none of the indexes the callers expect, so a pixel the
    // decoder leaves unwritten shows up as a mismatch.
    std::vector<uint8_t> pixels(size_t(size), 0xEE);
    int32_t n = int32_t(U32(counted));
    // The first four bytes are the count and the stream starts behind them. The decoder has to
    // return that same count, so a stream that ends early or late fails even if its pixels are
    // right.
    EXPECT_EQ(DecodeImage(pixels.data(), counted + 4, n, size, width), n);
    return pixels;
}

// Assembles an icon, a background and a sprite sheet, then decodes their records and compares the
// pixels with indexes worked out independently of the packer.
TEST(ToolMedia, PngIconsPicturesAndSpritesPackToTheirPixels) {
    // Top row: the special colours, alpha 0 of an arbitrary colour, a colour off the palette;
    // the rest a pattern of palette colours so that the codec meets runs and literals.
    std::vector<Rgba> icon(32 * 32);
    std::vector<uint8_t> expected(32 * 32);  // bottom-up, as stored
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Stays within 2 to 223, clear of the special indexes 0 and 1. Three neighbours share
            // a value and each row shifts by 7: x = 4, y = 1 gives 2 + (1 + 7) = 10.
            uint8_t index = uint8_t(2 + (x / 3 + y * 7) % 222);
            icon[size_t(y * 32 + x)] = Colour(index);
            // Row 0 of the PNG is stored as row 31, from offset 992.
            expected[size_t((31 - y) * 32 + x)] = index;
        }
    // Two exact colours map to 0 and 1, and alpha 0 maps to 0 whatever the colour. One step of red
    // away from the first colour, the nearest palette entry is taken instead.
    const struct {
        Rgba colour;
        uint8_t index;
    } kTopRow[] = {{{149, 34, 140, 255}, 0},
                   {{97, 30, 111, 255}, 1},
                   {{10, 200, 30, 0}, 0},
                   {{150, 34, 140, 255}, NearestIndex(150, 34, 140)},
                   {{255, 255, 255, 255}, 212}};
    for (size_t x = 0; x < std::size(kTopRow); ++x) {
        icon[x] = kTopRow[x].colour;
        expected[31 * 32 + x] = kTopRow[x].index;
    }
    EXPECT_NE(NearestIndex(150, 34, 140), 0);  // only the exact colour is transparent

    // A 5 × 3 picture and a sheet of 3 phases × 2 directions of 4 × 2 pictures.
    std::vector<Rgba> picture(15, Colour(80)), sheet(12 * 4, Colour(134));
    // Only this corner is transparent, so that a picture stored upside down or mirrored is noticed
    // below.
    picture[0] = {0, 0, 0, 0};
    // Gives the 48 pixels of the sheet different indexes, 2 to 49, so that a picture cut from the
    // wrong place cannot pass.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) sheet[size_t(y * 12 + x)] = Colour(uint8_t(2 + x + 12 * y));
    FileOverlay files = {{"i.png", MakePng(32, 32, icon)},
                         {"p.png", MakePng(5, 3, picture)},
                         {"s.png", MakePng(12, 4, sheet)}};
    ImageFile image;
    TextError error;
    ASSERT_TRUE(
        Assemble(R"((program "M" (media (picture i (png "i.png")) (background p (png "p.png"))
        (sprite s (png "s.png") :phases 3 :directions 2 :rest_phases 2 :delay_ms 70 :level -3
                  :steps_per_cell 4.5))
        (main)))",
                 files, &image, &error))
        << error.Format();

    const Bytes& icon_record = image.records[kSectionPicture][0];
    // An icon record is the count and its stream, with nothing behind them; its size of 32 x 32 is
    // not stored.
    EXPECT_EQ(icon_record.size(), 4 + U32(icon_record.data()));
    EXPECT_EQ(UnpackCounted(icon_record.data(), 1024, 32), expected);

    const Bytes& bg = image.records[kSectionBackground][0];
    // A background stores width and height first, so its count is at byte 8 and its stream at byte
    // 12.
    ASSERT_EQ(bg.size(), 12 + U32(bg.data() + 8));
    EXPECT_EQ(U32(bg.data()), 5u);
    EXPECT_EQ(U32(bg.data() + 4), 3u);
    std::vector<uint8_t> bg_pixels = UnpackCounted(bg.data() + 8, 15, 5);
    // In 5 x 3 pixels stored bottom-up the top row starts at 2 × 5 = 10.
    EXPECT_EQ(bg_pixels[10], 0);  // the PNG's top-left pixel is the first of the top row
    EXPECT_EQ(bg_pixels[0], 80);

    const Bytes& sprite = image.records[kSectionSprite][0];
    ASSERT_GE(sprite.size(), 32u);
    // Phases, directions, rest phases, then width and height sharing one word as low and high
    // half, the delay and the signed level. These 24 bytes and the 8 of steps_per_cell make the 32
    // before the first picture.
    const uint32_t header[] = {3, 2, 2, 4 | 2 << 16, 70, uint32_t(-3)};
    for (size_t k = 0; k < std::size(header); ++k) EXPECT_EQ(U32(sprite.data() + 4 * k), header[k]);
    double steps;
    std::memcpy(&steps, sprite.data() + 24, 8);
    EXPECT_EQ(steps, 4.5);
    // Picture (phase p, direction d) is at index d × phases + p; direction 0 is the top row.
    size_t at = 32;
    for (int d = 0; d < 2; ++d)
        for (int p = 0; p < 3; ++p) {
            // The pictures lie back to back with no table of offsets, so each one is found by
            // stepping over the count and stream of the one before.
            std::vector<uint8_t> px = UnpackCounted(sprite.data() + at, 8, 4);
            at += 4 + U32(sprite.data() + at);
            // Its bottom-left pixel is sheet row 2 d + 1 (from the top), column 4 p.
            EXPECT_EQ(px[0], 2 + 4 * p + 12 * (2 * d + 1)) << p << "," << d;
            // Pixel 4 begins the second stored row, which is the upper row of the sheet. For p =
            // 1, d = 1 it is 2 + 4 + 24 = 30, and the bottom-left pixel above is 2 + 4 + 36 = 42.
            EXPECT_EQ(px[4], 2 + 4 * p + 12 * (2 * d)) << p << "," << d;
        }
    EXPECT_EQ(at, sprite.size());

    // info tells each image's size and opacity.
    std::string info = DescribeImage(image);
    EXPECT_NE(
        info.find("picture0           " + std::to_string(icon_record.size()) + "  32 x 32, mixed"),
        std::string::npos)
        << info;
    EXPECT_NE(info.find("3 phases x 2 directions of 4 x 2, opaque"), std::string::npos) << info;
    // An image made only of index 0 is told as clear; the icon above mixes 0 with other indexes
    // and the sheet has none.
    EXPECT_EQ(DescribeMediaRecord(kSectionPicture, PackImage({32, 32, std::vector<uint8_t>(1024)})),
              "32 x 32, clear");
}

// Covers the records that are not packed with the codec. The maps are written ahead of the icons
// they name, so names must resolve whatever the order.
TEST(ToolMedia, GridsWavsAndMidiBecomeTheirRecords) {
    Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8};
    // The 22 counts what follows it: two bytes of valid bits, four of channel mask and the 16 of
    // the sub-format appended next.
    Bytes extensible_tail = {22, 0, 16, 0, 3, 0, 0, 0};  // cbSize, valid bits, channel mask
    extensible_tail.insert(extensible_tail.end(),
                           {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    FileOverlay files = {
        {"pcm.wav", Wav(1, 2, 48000, 16, {}, samples)},
        {"ext.wav", Wav(0xFFFE, 2, 22050, 16, extensible_tail, samples)},
        {"mp3.wav",
         Wav(85, 1, 44100, 0, {12, 0, 1, 0, 2, 0, 0, 0, 0x71, 5, 1, 0, 0x71, 5}, samples)},
        {"tune.mid", kMidi},
        {"g.grid", Bytes({'a', ' ', 'b', ':', '7', ' ', ';', 'x', '\n', '\n', '#', '-', '1', ' ',
                          'a', ':', '0', 'x', '8', '0', '0', '0', '0',  '0',  '0', '0', '\n'})}};
    ImageFile image;
    TextError error;
    ASSERT_TRUE(Assemble(R"((program "M" (media
        (map g (grid (file "g.grid"))) (map inline (grid "b a b"))
        (picture a (hex "0100000000")) (picture b (hex "0100000000"))
        (sound pcm (wav "pcm.wav")) (sound ext (wav "ext.wav")) (sound mp3 (wav "mp3.wav"))
        (music tune (midi "tune.mid")))
        (main)))",
                         files, &image, &error))
        << error.Format();
    // Rows are written top first: the file's second row is y = 0.
    Bytes g;
    // Width and height, then an icon index and a cell word per cell. `#-1` gives the raw index -1,
    // `b:7` gives icon 1 with word 7, and a cell without a word gets 0. The blank line and the
    // text after `;` in the file add no cells.
    for (uint32_t v : {2u, 2u, uint32_t(-1), 0u, 0u, 0x80000000u, 0u, 0u, 1u, 7u}) Put32(&g, v);
    EXPECT_EQ(image.records[kSectionMap][0], g);
    Bytes inline_map;
    for (uint32_t v : {3u, 1u, 1u, 0u, 0u, 0u, 1u, 0u}) Put32(&inline_map, v);
    EXPECT_EQ(image.records[kSectionMap][1], inline_map);

    // PCM keeps its samples only; an extensible header of PCM samples is PCM too.
    Bytes pcm;
    // Sample bytes, rate, format tag, then one byte each for channels and bits: 12 bytes before
    // the samples.
    Put32(&pcm, 8);
    Put32(&pcm, 48000);
    Put16(&pcm, 1);
    pcm.insert(pcm.end(), {2, 16});
    pcm.insert(pcm.end(), samples.begin(), samples.end());
    EXPECT_EQ(image.records[kSectionSound][0], pcm);
    Bytes ext = pcm;
    // 22050 is 0x5622. Only the rate differs from the plain PCM record, so the tag has to be
    // stored as 1 and not as 0xFFFE.
    ext[4] = 0x22, ext[5] = 0x56;  // 22050
    EXPECT_EQ(image.records[kSectionSound][1], ext);
    // Other formats carry their 18 + cbSize header bytes in front of the data.
    const Bytes& mp3 = image.records[kSectionSound][2];
    // 12 bytes of record header, 18 + 12 of format header and 8 of data. The size stored in front
    // counts the last two together, 38.
    ASSERT_EQ(mp3.size(), 12u + 30 + 8);
    EXPECT_EQ(U32(mp3.data()), 38u);
    EXPECT_EQ(mp3[8] | mp3[9] << 8, 85);
    EXPECT_EQ(mp3[12 + 16], 12);  // cbSize
    EXPECT_EQ(Bytes(mp3.end() - 8, mp3.end()), samples);

    Bytes music;
    Put32(&music, uint32_t(kMidi.size()));
    music.insert(music.end(), kMidi.begin(), kMidi.end());
    EXPECT_EQ(image.records[kSectionMusic][0], music);
}

// Media records dis can and cannot write as files; all come back identically.
TEST(ToolMedia, DisThenAsmIsExactForEveryMediaType) {
    // The icon holds both special colours, which must survive being written as PNG and read again.
    // The sheet's diagonal lies in its left half only, so the second phase is entirely
    // transparent.
    std::vector<Rgba> icon(1024, Colour(56)), sheet(64 * 32, {0, 0, 0, 0});
    icon[5] = {97, 30, 111, 255};
    icon[6] = {0, 0, 0, 0};
    for (int k = 0; k < 32; ++k) sheet[size_t(k * 64 + k)] = Colour(134);
    Bytes pcm_odd = Wav(1, 1, 11025, 8, {}, {128, 129, 130});
    FileOverlay files = {{"i.png", MakePng(32, 32, icon)},
                         {"s.png", MakePng(64, 32, sheet)},
                         {"p.png", MakePng(3, 7, std::vector<Rgba>(21, Colour(223)))},
                         {"w.wav", pcm_odd},
                         {"m.wav", Wav(85, 2, 44100, 0, {0, 0}, {9, 9, 9})},
                         {"t.mid", kMidi}};
    // Raw records the editable forms cannot make: a codec stream not written by the encoder,
    // an unused palette index, a 0 × 4 map, a sprite of no phases, a 24-bit PCM sound, a
    // sound whose fields disagree with its format header, music that is not MIDI.
    std::string raw_icon = "0a000000 00ff00ff00ff00ff00ff";
    std::vector<uint8_t> unused(1024, 230);
    // Packed by the encoder itself, so it is the palette index and not the stream that keeps this
    // icon from becoming a PNG.
    Bytes unused_icon = PackImage({32, 32, unused});
    std::string unused_hex;
    for (uint8_t b : unused_icon) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        unused_hex += h;
    }
    std::string source = R"((program "All"
  (media
    (picture grass (png "i.png")) (picture odd (hex ")" +
                         raw_icon + R"("))
    (picture unused (hex ")" +
                         unused_hex + R"("))
    (map field (grid "grass odd:3 #9" "#-1 grass:0xF0000001 unused"))
    (map empty (hex "0000000004000000"))
    (background sky (png "p.png"))
    (sprite walker (png "s.png") :phases 2 :directions 1 :steps_per_cell (bits 0x7FF8000000000001))
    (sprite none (hex "0000000001000000 0000000000000000 0000000000000000 0000000000000000"))
    (sound beep (wav "w.wav")) (sound mp3 (wav "m.wav"))
    (sound deep (hex "04000000 44ac0000 0100 0118 01020304"))
    (sound liar (hex "14000000 44ac0000 5500 0200 5500010044ac000000000000010000000000 0102"))
    (music tune (midi "t.mid")) (music noise (hex "0300000001 0203")))
  (globals (picture face grass) (map level field) (sprite hero walker) (sound s beep)
           (music m tune))
  (main))
)";
    ImageFile image;
    TextError error;
    ASSERT_TRUE(Assemble(source, files, &image, &error)) << error.Format();
    // The reference for both round trips; comparing the whole image also catches changes outside
    // the media.
    Bytes bytes = WriteImage(image);

    DisassemblyOptions options;
    options.media_dir = "all.d";
    Disassembly d;
    std::string reason;
    ASSERT_TRUE(Disassemble(image, options, &d, &reason)) << reason;
    // The names are made from the type and the record number, not taken from the source. Sprite
    // settings the source left out appear with their defaults, such as :delay_ms 55.
    for (const char* form :
         {"(picture picture0 (png \"all.d/picture0.png\"))",
          "(picture picture1 (file \"all.d/picture1.bin\"))",
          "(picture picture2 (file \"all.d/picture2.bin\"))",
          "(map map0 (grid (file \"all.d/map0.grid\")))", "(map map1 (file \"all.d/map1.bin\"))",
          "(background background0 (png \"all.d/background0.png\"))", "(png \"all.d/sprite0.png\")",
          ":phases 2 :directions 1 :rest_phases 1 :delay_ms 55 :level 1000 :steps_per_cell (bits "
          "0x7FF8000000000001)",
          "(sprite sprite1 (file \"all.d/sprite1.bin\"))",
          "(sound sound0 (wav \"all.d/sound0.wav\"))", "(sound sound1 (wav \"all.d/sound1.wav\"))",
          "(sound sound2 (file \"all.d/sound2.bin\"))",
          "(sound sound3 (file \"all.d/sound3.bin\"))",
          "(music music0 (midi \"all.d/music0.mid\"))",
          "(music music1 (file \"all.d/music1.bin\"))"})
        EXPECT_NE(d.text.find(form), std::string::npos) << form << "\n" << d.text;
    FileOverlay written;
    // Turns the files dis returned into the overlay for the next assembly, so the round trip needs
    // no disk.
    for (const MediaFile& m : d.media) written[m.path] = m.bytes;
    EXPECT_EQ(std::string(written["all.d/map0.grid"].begin(), written["all.d/map0.grid"].end()),
              "; map0: 3 x 2 cells, the top row first\n"
              "picture0 picture1:3          #9\n"
              "#-1      picture0:0xF0000001 picture2\n");
    // 44 bytes of headers, three samples and one of padding. The LIST chunk of the input is gone,
    // since the sound record does not keep it.
    EXPECT_EQ(written["all.d/sound0.wav"].size(), 44u + 4);  // the odd data chunk is padded
    ImageFile again;
    ASSERT_TRUE(AssembleText("all.wxs", d.text, "", &again, &error, &written)) << error.Format();
    EXPECT_EQ(WriteImage(again), bytes);

    // Without a media directory maps are grids in the text and the rest hexadecimal.
    Disassembly inline_form;
    ASSERT_TRUE(Disassemble(image, DisassemblyOptions(), &inline_form, &reason));
    EXPECT_NE(inline_form.text.find("(grid \"picture0 picture1:3          #9\""), std::string::npos)
        << inline_form.text;
    EXPECT_TRUE(inline_form.media.empty());
    // No overlay is passed, so the text has to carry the media completely by itself.
    ASSERT_TRUE(AssembleText("all.wxs", inline_form.text, "", &again, &error)) << error.Format();
    EXPECT_EQ(WriteImage(again), bytes);
}

TEST(ToolMedia, ErrorsNameFileLineAndColumn) {
    std::vector<Rgba> small(16 * 16, Colour(80));
    FileOverlay files = {
        {"small.png", MakePng(16, 16, small)},
        {"junk.png", Bytes({'n', 'o', 't', ' ', 'p', 'n', 'g'})},
        {"odd.png", MakePng(5, 4, std::vector<Rgba>(20, Colour(80)))},
        {"a.png", MakePng(32, 32, std::vector<Rgba>(1024, Colour(80)))},
        {"bad.wav", Bytes({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '})},
        {"deep.wav", Wav(1, 2, 44100, 24, {}, {1, 2, 3, 4, 5, 6})},
        {"g.grid", Bytes({'a', ' ', 'a', '\n', ' ', ' ', 'a', ' ', 'w', 'a', 'l', 'l', '\n'})}};
    struct Case {
        const char* media;
        const char* message;
    } cases[] = {
        {"(picture i (png \"small.png\"))",
         "t.wxs:2:26: small.png: an icon is 32 x 32 pixels, this image is 16 x 16"},
        {"(picture i (png \"junk.png\"))", "t.wxs:2:26: junk.png: not a readable PNG: "},
        {"(picture i (png \"gone.png\"))", "t.wxs:2:26: gone.png: no such file"},
        {"(sprite s (png \"odd.png\") :phases 2)",
         "t.wxs:2:25: odd.png: a sheet of 5 x 4 pixels does not split into 2 phases across"},
        {"(sprite s (png \"odd.png\") :frames 2)", "t.wxs:2:36: a sprite takes :phases"},
        {"(sound s (png \"a.png\"))", "t.wxs:2:19: a sound takes (wav ...), (file ...) or (hex"},
        {"(sound s (wav \"bad.wav\"))",
         "t.wxs:2:24: bad.wav: not a WAV file (no RIFF WAVE header)"},
        {"(sound s (wav \"deep.wav\"))",
         "t.wxs:2:24: deep.wav: a PCM sound has 8 or 16 bits and 1 or 2 channels, this one has 24"},
        {"(music m (midi \"a.png\"))", "t.wxs:2:25: a.png: not a MIDI file"},
        {"(picture a (png \"a.png\")) (map m (grid \"a  a\" \"a b\"))",
         "t.wxs:2:59: no icon 'b' among the pictures of (media ...)"},
        {"(picture a (png \"a.png\")) (map m (grid \"a a\" \"a\"))",
         "t.wxs:2:56: this row has 1 cells, the first row 2"},
        {"(picture a (png \"a.png\")) (map m (grid \"a:x\"))",
         "t.wxs:2:50: the cell word in 'a:x' is not a 32-bit number"},
        {"(map m (grid (file \"g.grid\"))) (picture a (png \"a.png\"))",
         "g.grid:2:5: no icon 'wall' among the pictures of (media ...)"},
    };
    for (const Case& c : cases) {
        std::string source = std::string("(program \"E\"\n  (media ") + c.media + ")\n  (main))";
        std::string got = AssembleError(source, files);
        // Compares only the beginning, so an expected message may stop early, as the one for
        // junk.png does before the reason.
        EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.media << "\n  got: " << got;
    }
}

// The bundled example through the command line, with its media files on disk.
TEST(ToolMedia, ExampleWithMediaRoundTripsThroughFiles) {
    const char* env = std::getenv("WEXEL_TEST_TMP");
    std::string root = env ? env : "/tmp";
    // Creates one level per call, so the root comes before the folder in it. The results are
    // ignored because both may exist already.
    mkdir(root.c_str(), 0777);
    std::string dir = root + "/tool_media";
    mkdir(dir.c_str(), 0777);
    const std::string tool = WEXEL_TOOL_BINARY;
    auto run = [&](const std::string& args) {
        // Both output streams go into out.txt, which the next run overwrites, so its text must be
        // read before another command.
        int status = std::system((tool + " " + args + " >" + dir + "/out.txt 2>&1").c_str());
        // -1 stands for a command that did not exit normally; it equals no exit code a test could
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("asm -o " + dir + "/walk.wxl " WEXEL_SOURCE_DIR "/examples/walk.wxs"), 0);
    ASSERT_EQ(run("dis -o " + dir + "/again.wxs " + dir + "/walk.wxl"), 0);
    // Without -o the image is written beside its source as again.wxl, which is the file compared
    // below.
    ASSERT_EQ(run("asm " + dir + "/again.wxs"), 0);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The exit codes were asserted before this, so two files that were never written cannot pass
    // as equal empty strings.
    EXPECT_EQ(slurp(dir + "/again.wxl"), slurp(dir + "/walk.wxl"));
    std::string text = slurp(dir + "/again.wxs");
    for (const char* file : {"again.d/picture0.png", "again.d/map0.grid", "again.d/sprite0.png",
                             "again.d/sound0.wav", "again.d/music0.mid"})
        EXPECT_NE(text.find(file), std::string::npos) << file << "\n" << text;
    ASSERT_EQ(run("info " + dir + "/walk.wxl"), 0);
    std::string info = slurp(dir + "/out.txt");
    EXPECT_NE(info.find("2 phases x 4 directions of 32 x 32, mixed"), std::string::npos) << info;
    EXPECT_NE(info.find("PCM 11025 Hz 8-bit mono"), std::string::npos) << info;
}

}  // namespace
}  // namespace wexel::tools
