// MIDI music files: the checks that measure a Standard MIDI File or RIFF MIDI file in a data
// file, and the walk over a Standard MIDI File's tracks that gives its timing (tempo map,
// last tick) and says whether the synthesizer can play it.
#pragma once

#include <cstdint>

#include "audio/media/music.h"

// ---- music in a data file (file_music) ----

inline constexpr int64_t kMaxMusicFileBytes = 100000000;

// The length in bytes of the music file that starts at bytes[0], by the checks file_music
// reads with; -1 when the bytes do not start one. `bytes` holds the data file's bytes from
// the read position to the end of the file (available_bytes of them); bytes past the end
// read as 0.
// - RIFF MIDI: "RIFF", a u32 size s with s + 8 below 100000000, "RMIDdata": s + 8 bytes.
// - Standard MIDI File: "MThd" and a big-endian track count k (bytes 10-11) of 1 … 1000;
//   from byte 14 on, k chunk headers ("MTrk" and a big-endian u32 length), each followed by
//   its length: the bytes up to the end of the last one, above 16 and at most 100000000.
//   The lengths are summed in 64 bits.
int32_t MeasureMusicFile(const uint8_t* bytes, int64_t available_bytes);

// ReadMusic over the same bytes: the music that starts at bytes[0] as a new value of one
// reference, or null (with *end_bytes 0) when the bytes do not start a music file. The read
// position moves by *end_bytes. When the file ends inside the measured music the value holds
// the bytes the file has and *past_end is set: the data file then sets its error flag, as for
// every read past the end of a file (the measured length is not made up with other bytes).
MusicData* ReadMusicFile(const uint8_t* bytes, int64_t available_bytes, int64_t* end_bytes,
                         bool* past_end);

// ---- playing ----

// The Standard MIDI File a music value holds: the bytes themselves when they start with
// "MThd", the "data" chunk of a RIFF MIDI file (limited to the bytes there are). False when
// the music holds neither.
bool StandardMidiOf(const uint8_t* bytes, int32_t size_bytes, const uint8_t** smf,
                    int32_t* smf_bytes);

struct TempoChange {
    int32_t tick;
    int32_t us_per_quarter;
    double at_ms;  // when the change takes effect
};

// The timing of a Standard MIDI File, as the synthesizer plays it: every track starts at
// tick 0, a tempo change of any track applies to all from its tick on.
struct MidiTimeline {
    int32_t division;     // ticks per quarter note
    int32_t total_ticks;  // tick of the last event over all tracks
    int32_t tempo_count;
    TempoChange* tempos;  // tempo_count entries by tick (memory manager); the first at tick 0
};

// Walks the file's tracks. False (and nothing allocated) when the synthesizer would refuse
// the file: no "MThd" header of 6 bytes, a format above 2, time code division or division 0,
// more than 128 tracks, a chunk among them that is not "MTrk", an event cut off by the end of
// the bytes, a data byte without a running status, an undefined status byte, a meta event of
// a known type with the wrong length, or a last tick beyond 31 bits.
bool ReadMidiTimeline(const uint8_t* smf, int32_t size_bytes, MidiTimeline* timeline);
void FreeMidiTimeline(MidiTimeline* timeline);  // and clears it

// Milliseconds from the start at a tick (rounded to the nearest), and the tick at a time.
int32_t TickToMs(const MidiTimeline& timeline, int32_t tick);
int32_t MsToTick(const MidiTimeline& timeline, int32_t ms);
