// Builds program images byte by byte for tests: sections filled record by record, with
// hooks to write inconsistent counts and sizes on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "startup/base/image_format.h"

// Collects records in per-section byte buffers and joins them into one image: a 16-byte header, a
// table of 32-byte entries, then the payloads in section order. The Add methods encode a record
// through Put and PutBytes, and Record files it under its section and numbers it. Nothing compares
// a record's stated sizes with the data given, so a test can make them disagree through arguments,
// through operator[] or through the overrides. Build only reads this state, so one builder can be
// changed and built again.
class ImageBuilder {
public:
    // The two fields are independent: code that writes to bytes directly must also set count, or
    // the table will state too few records.
    struct Section {
        std::vector<uint8_t> bytes;
        int32_t count = 0;
    };

    // There is no range check; k must be a section number below kSectionCount.
    Section& operator[](int32_t k) { return sections_[k]; }

    // Copies the value's bytes as they lie in memory, so the width written is that of T. Callers
    // cast to fix it, as in uint32_t(packed.size()).
    template <typename T>
    static void Put(std::vector<uint8_t>& out, T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // Byte by byte: GCC 12 at -O3 warns falsely about a ranged insert of a small array.
        for (uint8_t byte : raw) out.push_back(byte);
    }
    static void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }

    int32_t AddReal(double v) {
        return Record(kSectionReal, [&](auto& b) { Put(b, v); });
    }
    int32_t AddBool(uint8_t v) {
        return Record(kSectionBool, [&](auto& b) { Put(b, v); });
    }
    int32_t AddText(const std::u16string& s) {
        return Record(kSectionText, [&](auto& b) {
            // The length counts code units, not bytes: u"ab" is stored as 2 and takes 4 + 4 bytes.
            Put(b, int32_t(s.size()));
            for (char16_t c : s) Put(b, uint16_t(c));
        });
    }
    // ASCII convenience.
    int32_t AddText(const char* s) {
        std::u16string u;
        // Going through uint8_t keeps a char above 0x7F from being sign-extended: 0xE8 becomes
        // 0x00E8, not 0xFFE8.
        for (; *s; ++s) u.push_back(char16_t(uint8_t(*s)));
        return AddText(u);
    }
    int32_t AddIcon(const std::vector<uint8_t>& packed) {
        return Record(kSectionPicture, [&](auto& b) {
            Put(b, uint32_t(packed.size()));
            PutBytes(b, packed);
        });
    }
    // cells: (icon index, param) pairs in cell order.
    int32_t AddMap(int32_t w, int32_t h, const std::vector<std::pair<int32_t, uint32_t>>& cells) {
        // The number of cells is not stored and w * h is not checked against it; each cell takes 8
        // bytes.
        return Record(kSectionMap, [&](auto& b) {
            Put(b, w);
            Put(b, h);
            for (auto [icon, param] : cells) {
                Put(b, icon);
                Put(b, param);
            }
        });
    }
    int32_t AddPicture(uint32_t w, uint32_t h, const std::vector<uint8_t>& packed) {
        return Record(kSectionBackground, [&](auto& b) {
            Put(b, w);
            Put(b, h);
            Put(b, uint32_t(packed.size()));
            PutBytes(b, packed);
        });
    }
    struct SpriteHeader {
        uint32_t phases = 1, directions = 1, rest_phases = 1;
        int16_t width = 32, height = 32;
        int32_t delay_ms = 55, level = 0;
        double steps_per_cell = 8.0;
    };
    int32_t AddSprite(const SpriteHeader& h, const std::vector<std::vector<uint8_t>>& pictures) {
        // The header takes 12 + 4 + 8 + 8 = 32 bytes, and each picture follows with its own 4-byte
        // size. The number of pictures is implied by phases times directions.
        return Record(kSectionSprite, [&](auto& b) {
            Put(b, h.phases);
            Put(b, h.directions);
            Put(b, h.rest_phases);
            Put(b, h.width);
            Put(b, h.height);
            Put(b, h.delay_ms);
            Put(b, h.level);
            Put(b, h.steps_per_cell);
            for (const auto& p : pictures) {
                Put(b, uint32_t(p.size()));
                PutBytes(b, p);
            }
        });
    }
    int32_t AddSound(uint32_t rate, uint16_t tag, uint8_t channels, uint8_t bits,
                     const std::vector<uint8_t>& data) {
        // The fields before the data take 4 + 4 + 2 + 1 + 1 = 12 bytes.
        return Record(kSectionSound, [&](auto& b) {
            Put(b, uint32_t(data.size()));
            Put(b, rate);
            Put(b, tag);
            Put(b, channels);
            Put(b, bits);
            PutBytes(b, data);
        });
    }
    int32_t AddMusic(const std::vector<uint8_t>& data) {
        return Record(kSectionMusic, [&](auto& b) {
            Put(b, uint32_t(data.size()));
            PutBytes(b, data);
        });
    }
    int32_t AddItem(int32_t section, const ProgItem& item) {
        return Record(section, [&](auto& b) { Put(b, item); });
    }

    // Appends items given with their depths in pre-order; the child and sibling flags are
    // derived from the depths and or-ed into the items' own flags.
    void AddTree(int32_t section, const std::vector<std::pair<int, ProgItem>>& tree) {
        for (size_t i = 0; i < tree.size(); ++i) {
            ProgItem item = tree[i].second;
            int depth = tree[i].first;
            if (i + 1 < tree.size() && tree[i + 1].first > depth) item.flags |= kItemHasChildren;
            // The scan stops at the first shallower item, because an equal depth beyond it belongs
            // to another parent. Depths 0, 1, 1, 0 give item 0 both flags, item 1 the sibling
            // flag, and items 2 and 3 none.
            for (size_t j = i + 1; j < tree.size() && tree[j].first >= depth; ++j) {
                if (tree[j].first == depth) {
                    item.flags |= kItemSiblingFollows;
                    break;
                }
            }
            AddItem(section, item);
        }
    }

    // Overrides written into the section table instead of the true values.
    void OverrideCount(int32_t k, int32_t count) { count_override_[k] = {true, count}; }
    // Changes the table entry only; Build still writes the section's real bytes.
    void OverrideSize(int32_t k, uint32_t size) { size_override_[k] = {true, size}; }

    std::vector<uint8_t> Build() const {
        // Nothing pads the output up to kFirstPayloadOffset, so the header and the table must
        // together come to exactly that length.
        std::vector<uint8_t> out(kImageMagic, kImageMagic + 4);
        Put(out, uint32_t(0));
        Put(out, uint32_t(kFirstPayloadOffset));
        Put(out, uint32_t(kSectionCount));
        for (int32_t k = 0; k < kSectionCount; ++k) {
            uint32_t size = size_override_[k].first ? size_override_[k].second
                                                    : uint32_t(sections_[k].bytes.size());
            int32_t count =
                count_override_[k].first ? count_override_[k].second : sections_[k].count;
            Put(out, size);
            Put(out, count);
            char name[8];
            // Names are padded with spaces and have no terminator: MAP gets five spaces, while
            // BACKGRND fills all 8 bytes. A longer name would overrun the array.
            std::memset(name, ' ', 8);
            std::memcpy(name, kSectionNames[k], std::strlen(kSectionNames[k]));
            out.insert(out.end(), name, name + 8);
            bool packed = k == kSectionPicture || k == kSectionBackground || k == kSectionSprite;
            Put(out, uint32_t(packed ? 1 : 0));
            // These 12 bytes bring the entry to 32.
            for (int r = 0; r < 3; ++r) Put(out, uint32_t(0));
        }
        for (const Section& s : sections_) PutBytes(out, s.bytes);
        return out;
    }

private:
    // Returns the new record's index, which is the count before the increment; the first record of
    // a section is 0.
    template <typename F>
    int32_t Record(int32_t k, F write) {
        write(sections_[k].bytes);
        return sections_[k].count++;
    }

    Section sections_[kSectionCount];
    // The bool marks an override as set, so that 0 and -1 remain usable as overriding values.
    std::pair<bool, int32_t> count_override_[kSectionCount] = {};
    std::pair<bool, uint32_t> size_override_[kSectionCount] = {};
};

// A program item with the usual "none" fields.
inline ProgItem MakeItem(int32_t function_id, int32_t flags, int32_t data_block = -1,
                         int32_t data_index = -1, int32_t name = -1) {
    // The initializers follow the field order of ProgItem, which differs from the parameter order:
    // flags come first and function_id last.
    return ProgItem{flags, 0, 0, data_block, data_index, 0, name, function_id};
}
