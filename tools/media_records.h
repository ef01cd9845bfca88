// The media records of a program image in the forms people edit: icons, pictures and sprite
// phases as palette images, maps as cells, sounds as WAV files and music as MIDI files. Each
// "...Record" function builds the record bytes (framing included) that the run-time reads;
// each "...OfRecord" function gives the editable form back only when building from it again
// reproduces the record byte for byte, so that a record it refuses stays raw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_file.h"
#include "tools/png_image.h"

namespace wexel::tools {

inline constexpr int32_t kIconSidePixels = 32;
inline constexpr int32_t kMaxPictureSidePixels = 32767;  // pictures keep 16-bit sizes

// Packs an image into a counted codec stream: a uint32 byte count and the codec's bytes.
Bytes PackImage(const IndexedImage& image);

// Unpacks the counted stream at `data` (`available` bytes) into a width × height image;
// true only when the stream is exactly what PackImage writes for the result, so that the
// stream is consumed to its stored byte count and packing again gives the same bytes.
bool UnpackImageExactly(const uint8_t* data, uint64_t available, int32_t width_pixels,
                        int32_t height_pixels, IndexedImage* image);

// PICTURE: a 32 × 32 icon.
bool IconRecord(const IndexedImage& image, Bytes* record, std::string* reason);
bool IconOfRecord(const Bytes& record, IndexedImage* image);

// BACKGRND: a picture of 1 … 32767 pixels each way.
bool BackgroundRecord(const IndexedImage& image, Bytes* record, std::string* reason);
bool BackgroundOfRecord(const Bytes& record, IndexedImage* image);

// The header fields of a sprite besides its picture size, with the defaults of a sprite
// that says nothing more.
struct SpriteFields {
    int32_t phases = 1;
    int32_t directions = 1;
    uint32_t rest_phases = 1;
    uint32_t delay_ms = 55;
    int32_t level = 1000;
    uint64_t steps_per_cell_bits = 0x4020000000000000ull;  // 8.0
};

// SPRITE from a sheet: one column per phase and one row per direction, direction 0 in the
// top row, so picture (phase p, direction d) is the cell in column p, row d from the top.
bool SpriteRecord(const IndexedImage& sheet, const SpriteFields& fields, Bytes* record,
                  std::string* reason);
bool SpriteOfRecord(const Bytes& record, IndexedImage* sheet, SpriteFields* fields);

// MAP cells in cell order (bottom row first); `icon` is an index into the icon table.
struct MapCellWords {
    int32_t icon;
    uint32_t param;
};
Bytes MapRecord(int32_t width_cells, int32_t height_cells, const std::vector<MapCellWords>& cells);
bool MapOfRecord(const Bytes& record, int32_t* width_cells, int32_t* height_cells,
                 std::vector<MapCellWords>* cells);

// SOUND from a WAV file: PCM (8 or 16 bits, mono or stereo, any rate) as samples only;
// other formats with their format header in front of the data.
bool SoundRecord(const Bytes& wav, Bytes* record, std::string* reason);
bool WavOfRecord(const Bytes& record, Bytes* wav);

// MUSIC from a Standard MIDI File ("MThd") or a RIFF MIDI file ("RIFF" … "RMID").
bool MusicRecord(const Bytes& midi, Bytes* record, std::string* reason);
// `extension` is ".mid" or ".rmi".
bool MidiOfRecord(const Bytes& record, Bytes* midi, std::string* extension);

// The record a media variable declared without media starts from: the empty value of its type
// (a 32 × 32 transparent icon or picture, the empty sprite definition, a silent sound, empty
// music, a 1 × 1 map of the empty icon). Slot i of a value table is record i of its section, so
// a variable needs a record to have a slot at all. Map record 0 is the map the main window
// shows: as the first map it is the 15 × 10 map of icon 0 that an image without maps gets.
Bytes EmptyMediaRecord(int32_t section, size_t record_index);

// One line about a media record for `info`: its size in pixels, cells or samples and, for
// images, the opacity class of its pixels.
std::string DescribeMediaRecord(int32_t section, const Bytes& record);

}  // namespace wexel::tools
