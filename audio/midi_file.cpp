#include "audio/midi_file.h"

#include <algorithm>
#include <cstring>

#include "startup/base/memory.h"

namespace {

// A byte of the data, 0 past its end (what an unavailable byte of a data file reads as).
uint8_t ByteAt(const uint8_t* bytes, int64_t available_bytes, int64_t at) {
    return at >= 0 && at < available_bytes ? bytes[at] : 0;
}
bool TagAt(const uint8_t* bytes, int64_t available_bytes, int64_t at, const char* tag) {
    for (int k = 0; tag[k] != 0; ++k) {
        if (ByteAt(bytes, available_bytes, at + k) != uint8_t(tag[k])) return false;
    }
    return true;
}
uint32_t BigEndian32(const uint8_t* bytes, int64_t available_bytes, int64_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | ByteAt(bytes, available_bytes, at + k);
    return v;
}
uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int32_t MeasureMusicFile(const uint8_t* bytes, int64_t available_bytes) {
    if (TagAt(bytes, available_bytes, 0, "RIFF")) {
        uint32_t size = uint32_t(ByteAt(bytes, available_bytes, 4)) |
                        uint32_t(ByteAt(bytes, available_bytes, 5)) << 8 |
                        uint32_t(ByteAt(bytes, available_bytes, 6)) << 16 |
                        uint32_t(ByteAt(bytes, available_bytes, 7)) << 24;
        int64_t length = int64_t(size) + 8;
        if (length < kMaxMusicFileBytes && TagAt(bytes, available_bytes, 8, "RMIDdata")) {
            return int32_t(length);
        }
        return -1;
    }
    if (!TagAt(bytes, available_bytes, 0, "MThd")) return -1;
    int32_t tracks = ByteAt(bytes, available_bytes, 10) << 8 | ByteAt(bytes, available_bytes, 11);
    if (tracks < 1 || tracks > 1000) return -1;
    int64_t position = 14;
    for (int32_t k = 0; k < tracks; ++k) {
        // Positions only grow, so one beyond the limit cannot end within it.
        if (position > kMaxMusicFileBytes) return -1;
        if (!TagAt(bytes, available_bytes, position, "MTrk")) return -1;
        position += 8 + int64_t(BigEndian32(bytes, available_bytes, position + 4));
    }
    if (position <= 16 || position > kMaxMusicFileBytes) return -1;
    return int32_t(position);
}

MusicData* ReadMusicFile(const uint8_t* bytes, int64_t available_bytes, int64_t* end_bytes,
                         bool* past_end) {
    *end_bytes = 0;
    *past_end = false;
    int32_t length = MeasureMusicFile(bytes, available_bytes);
    if (length < 0) return nullptr;
    int32_t held = length;
    if (available_bytes < length) {
        held = int32_t(std::max<int64_t>(available_bytes, 0));
        *past_end = true;
    }
    MusicData* music = NewMusic(held);
    if (held > 0) std::memcpy(music->data, bytes, size_t(held));
    *end_bytes = held;
    return music;
}

bool StandardMidiOf(const uint8_t* bytes, int32_t size_bytes, const uint8_t** smf,
                    int32_t* smf_bytes) {
    if (size_bytes >= 4 && std::memcmp(bytes, "MThd", 4) == 0) {
        *smf = bytes;
        *smf_bytes = size_bytes;
        return true;
    }
    if (size_bytes >= 20 && std::memcmp(bytes, "RIFF", 4) == 0 &&
        std::memcmp(bytes + 8, "RMIDdata", 8) == 0) {
        uint32_t data_bytes = LittleEndian32(bytes + 16);
        uint32_t held = uint32_t(size_bytes - 20);
        *smf = bytes + 20;
        *smf_bytes = int32_t(std::min(data_bytes, held));
        return true;
    }
    return false;
}

namespace {

constexpr int32_t kMaxTracks = 128;
constexpr int32_t kMaxTempoChanges = 1 << 22;
constexpr int32_t kDefaultTempo = 500000;  // microseconds per quarter note (120 per minute)

// A reader over the file that fails (and stays failed) at the first byte it lacks.
struct SmfReader {
    const uint8_t* bytes;
    int64_t size;
    int64_t at;
    bool failed;

    int32_t Byte() {
        if (at >= size) {
            failed = true;
            return -1;
        }
        return bytes[at++];
    }
    bool Skip(int64_t n) {
        if (n > size - at) {
            failed = true;
            return false;
        }
        at += n;
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool VarLen(int64_t* value) {
        int64_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int32_t c = Byte();
            if (c < 0) return false;
            v = (v << 7) | (c & 0x7F);
            if ((c & 0x80) == 0) {
                *value = v;
                return true;
            }
        }
        failed = true;
        return false;
    }
};

struct TempoList {
    TempoChange* items;
    int32_t count;
    int32_t capacity;
};

bool AddTempo(TempoList* list, int64_t tick, int32_t us_per_quarter) {
    // A tempo of 0 would stop time: the synthesizer cannot play such a file.
    if (us_per_quarter == 0 || list->count == kMaxTempoChanges) return false;
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity == 0 ? 16 : list->capacity * 2;
        int32_t bytes = capacity * int32_t(sizeof(TempoChange));
        void* grown = list->items == nullptr ? Allocate(bytes) : Reallocate(list->items, bytes);
        list->items = static_cast<TempoChange*>(grown);
        list->capacity = capacity;
    }
    // Until the list is sorted, at_ms holds the order of reading. A tick beyond 31 bits
    // fails the track's last tick check, so the clamped value is never used.
    TempoChange& change = list->items[list->count];
    change.tick = int32_t(std::min<int64_t>(tick, INT32_MAX));
    change.us_per_quarter = us_per_quarter;
    change.at_ms = double(list->count);
    ++list->count;
    return true;
}

// One track's events; adds its tempo changes and gives the tick of its last kept event.
// The events a synthesizer keeps are channel messages, system exclusive messages with data,
// text and lyric meta events, tempo changes and the end of the track; the time of the
// others passes on to the next kept one.
bool WalkTrack(SmfReader* r, int32_t* running_status, TempoList* tempos, int64_t* last_tick) {
    int64_t chunk_bytes = int32_t(BigEndian32(r->bytes, r->size, r->at));
    if (!r->Skip(4)) return false;
    int64_t start = r->at;
    int64_t tick = 0;
    int64_t kept_tick = 0;
    bool ended = false;
    while (!ended && r->at - start < chunk_bytes) {
        int64_t delta;
        if (!r->VarLen(&delta)) return false;
        tick += delta;
        int32_t status = r->Byte();
        if (status < 0) return false;
        if ((status & 0x80) == 0) {
            if ((*running_status & 0x80) == 0) return false;
            --r->at;  // the byte is the first data byte of the running status's message
            status = *running_status;
        }
        *running_status = status;
        if (status == 0xF0) {
            int64_t n;
            if (!r->VarLen(&n) || !r->Skip(n)) return false;
            if (n > 0) kept_tick = tick;
        } else if (status == 0xFF) {
            int32_t type = r->Byte();
            int64_t n;
            if (type < 0 || !r->VarLen(&n)) return false;
            int64_t data = r->at;
            if (!r->Skip(n)) return false;
            switch (type) {
                case 0x01:  // text
                case 0x05:  // lyric
                    kept_tick = tick;
                    break;
                case 0x2F:  // end of track
                    if (n != 0) return false;
                    kept_tick = tick;
                    ended = true;
                    break;
                case 0x51:  // tempo
                    if (n != 3) return false;
                    if (!AddTempo(
                            tempos, tick,
                            r->bytes[data] << 16 | r->bytes[data + 1] << 8 | r->bytes[data + 2])) {
                        return false;
                    }
                    kept_tick = tick;
                    break;
                case 0x54:  // time code offset
                    if (n != 5) return false;
                    break;
                case 0x58:  // time signature
                    if (n != 4) return false;
                    break;
                case 0x59:  // key signature
                    if (n != 2) return false;
                    break;
                default:
                    break;
            }
        } else {
            int32_t data_bytes;
            switch (status & 0xF0) {
                case 0xC0:  // program change
                case 0xD0:  // channel pressure
                    data_bytes = 1;
                    break;
                case 0xF0:  // system messages other than exclusive and meta
                    return false;
                default:
                    data_bytes = 2;
                    break;
            }
            for (int32_t k = 0; k < data_bytes; ++k) {
                if (r->Byte() < 0) return false;
            }
            kept_tick = tick;
        }
    }
    // The rest of the chunk, if the end of the track came early.
    int64_t used = r->at - start;
    // It may reach past the end: then no track can follow.
    if (used < chunk_bytes) r->at = start + chunk_bytes;
    *last_tick = kept_tick;
    return true;
}

}  // namespace

bool ReadMidiTimeline(const uint8_t* smf, int32_t size_bytes, MidiTimeline* timeline) {
    *timeline = {};
    if (size_bytes < 14 || std::memcmp(smf, "MThd", 4) != 0 || smf[7] != 6 || smf[9] > 2) {
        return false;
    }
    int32_t tracks = smf[10] << 8 | smf[11];
    if (tracks > kMaxTracks) return false;
    if ((smf[12] & 0x80) != 0) return false;  // time code division
    int32_t division = smf[12] << 8 | smf[13];
    if (division == 0) return false;  // no tick would ever pass

    SmfReader r = {smf, size_bytes, 14, false};
    TempoList tempos = {nullptr, 0, 0};
    int32_t running_status = -1;
    int64_t total_ticks = 0;
    bool ok = AddTempo(&tempos, 0, kDefaultTempo);
    for (int32_t k = 0; ok && k < tracks; ++k) {
        if (r.at > r.size - 4 || std::memcmp(smf + r.at, "MTrk", 4) != 0) {
            ok = false;
            break;
        }
        r.at += 4;
        int64_t last_tick = 0;
        ok = WalkTrack(&r, &running_status, &tempos, &last_tick) && last_tick <= INT32_MAX;
        total_ticks = std::max(total_ticks, last_tick);
    }
    if (!ok) {
        if (tempos.items != nullptr) Free(tempos.items);
        return false;
    }

    // By tick; at the same tick in the order read (the later change wins), which at_ms holds
    // for now. The default tempo at tick 0 comes first, so a change at 0 replaces it.
    std::sort(tempos.items, tempos.items + tempos.count,
              [](const TempoChange& a, const TempoChange& b) {
                  return a.tick != b.tick ? a.tick < b.tick : a.at_ms < b.at_ms;
              });
    double at_ms = 0;
    for (int32_t k = 0; k < tempos.count; ++k) {
        if (k > 0) {
            const TempoChange& before = tempos.items[k - 1];
            at_ms += double(tempos.items[k].tick - before.tick) * before.us_per_quarter / division /
                     1000.0;
        }
        tempos.items[k].at_ms = at_ms;
    }
    timeline->division = division;
    timeline->total_ticks = int32_t(total_ticks);
    timeline->tempo_count = tempos.count;
    timeline->tempos = tempos.items;
    return true;
}

void FreeMidiTimeline(MidiTimeline* timeline) {
    if (timeline->tempos != nullptr) Free(timeline->tempos);
    *timeline = {};
}

namespace {

// The last tempo change at or before a tick, or before a time.
const TempoChange& TempoAtTick(const MidiTimeline& t, int32_t tick) {
    const TempoChange* begin = t.tempos;
    const TempoChange* end = begin + t.tempo_count;
    const TempoChange* after = std::upper_bound(
        begin, end, tick, [](int32_t v, const TempoChange& c) { return v < c.tick; });
    return after == begin ? begin[0] : after[-1];
}
const TempoChange& TempoAtMs(const MidiTimeline& t, double ms) {
    const TempoChange* begin = t.tempos;
    const TempoChange* end = begin + t.tempo_count;
    const TempoChange* after = std::upper_bound(
        begin, end, ms, [](double v, const TempoChange& c) { return v < c.at_ms; });
    return after == begin ? begin[0] : after[-1];
}

}  // namespace

int32_t TickToMs(const MidiTimeline& t, int32_t tick) {
    if (t.tempo_count == 0 || t.division <= 0) return 0;
    const TempoChange& c = TempoAtTick(t, tick);
    double ms = c.at_ms + double(tick - c.tick) * c.us_per_quarter / t.division / 1000.0;
    ms = std::clamp(ms + 0.5, double(INT32_MIN), double(INT32_MAX));
    return int32_t(ms >= 0 ? ms : ms - 1);  // floor of ms + 0.5
}

int32_t MsToTick(const MidiTimeline& t, int32_t ms) {
    if (t.tempo_count == 0 || t.division <= 0) return 0;
    const TempoChange& c = TempoAtMs(t, ms);
    double ticks = c.tick + (ms - c.at_ms) * 1000.0 * t.division / c.us_per_quarter;
    ticks = std::clamp(ticks + 0.5, 0.0, double(INT32_MAX));
    return int32_t(ticks);
}
