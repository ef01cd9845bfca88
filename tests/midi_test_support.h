// Standard MIDI Files built in the tests: tracks of events with their delta times, wrapped
// in a header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Splits the value into 7-bit groups, lowest first, and writes them highest first with the top bit
// set on all but the last: 192 becomes 0x81 0x40. Zero still gives one byte, and 32 bits need at
// most five groups.
inline void AppendVarLen(Bytes* out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out->push_back(uint8_t(groups[--n] | 0x80));
    out->push_back(groups[0]);
}
inline void AppendBig32(Bytes* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// One track's events: each starts with its delta time.
struct TrackBuilder {
    Bytes events;

    // The bytes go in unchecked, so a test can also write running status or malformed events.
    TrackBuilder& Raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        AppendVarLen(&events, delta);
        events.insert(events.end(), bytes);
        return *this;
    }
    // The channel is or-ed into the status byte, so it must be 0 to 15.
    TrackBuilder& NoteOn(uint32_t delta, int channel, int key, int velocity = 100) {
        return Raw(delta, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
    }
    TrackBuilder& NoteOff(uint32_t delta, int channel, int key) {
        return Raw(delta, {uint8_t(0x80 | channel), uint8_t(key), 0});
    }
    TrackBuilder& Program(uint32_t delta, int channel, int program) {
        return Raw(delta, {uint8_t(0xC0 | channel), uint8_t(program)});
    }
    TrackBuilder& Tempo(uint32_t delta, uint32_t us_per_quarter) {
        // The tempo takes three bytes, high byte first: 500000 is 07 A1 20. Bits above the 24th
        // are dropped.
        return Raw(delta, {0xFF, 0x51, 0x03, uint8_t(us_per_quarter >> 16),
                           uint8_t(us_per_quarter >> 8), uint8_t(us_per_quarter)});
    }
    TrackBuilder& End(uint32_t delta = 0) { return Raw(delta, {0xFF, 0x2F, 0x00}); }

    // The chunk: "MTrk", the length, the events.
    Bytes Chunk() const {
        Bytes out = {'M', 'T', 'r', 'k'};
        AppendBig32(&out, uint32_t(events.size()));
        out.insert(out.end(), events.begin(), events.end());
        return out;
    }
};

// The track count is only written down, not compared with any chunks, so a test can declare more
// tracks than follow.
inline Bytes SmfHeader(int format, int tracks, int division) {
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            uint8_t(format),
            uint8_t(tracks >> 8),
            uint8_t(tracks),
            uint8_t(division >> 8),
            uint8_t(division)};
}

inline Bytes Smf(std::initializer_list<TrackBuilder> tracks, int division = 96, int format = 1) {
    Bytes out = SmfHeader(format, int(tracks.size()), division);
    for (const TrackBuilder& t : tracks) {
        Bytes chunk = t.Chunk();
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// A tune of `notes` quarter notes at 120 per minute (division 96): notes × 500 ms long.
inline Bytes Tune(int notes, int program = 0) {
    TrackBuilder t;
    t.Program(0, 0, program);
    // The note-off carries the 96 ticks and the next note follows at delta 0, so four notes end at
    // tick 384. Keys climb from 60 to 71, then repeat.
    for (int k = 0; k < notes; ++k) t.NoteOn(0, 0, 60 + k % 12).NoteOff(96, 0, 60 + k % 12);
    t.End();
    return Smf({t});
}

// The bytes wrapped as a RIFF MIDI file.
inline Bytes Rmid(const Bytes& smf) {
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF length also covers "RMID", "data" and the data length, 4 bytes each. Lengths in
    // RIFF are little-endian, unlike those in the MIDI chunks.
    uint32_t riff = uint32_t(smf.size() + 12);
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(riff >> (8 * k)));
    out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(smf.size() >> (8 * k)));
    out.insert(out.end(), smf.begin(), smf.end());
    return out;
}
