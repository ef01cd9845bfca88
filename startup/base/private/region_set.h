// The set of small-block regions, keyed by region number (base address >> 20): open addressing
// with linear probing at a load of at most one half, so a lookup is one or two probes. The
// owner supplies the slot storage, because the memory manager cannot allocate from itself.
// Slot value 0 is empty; region 0 cannot be a region of ours, as the first page of the
// address space is never mapped.
#pragma once

#include <bit>
#include <cstdint>

struct RegionSet {
    uint64_t* slots;
    uint32_t capacity;  // a power of two
    uint32_t count;
};

inline uint32_t RegionSetHome(const RegionSet& set, uint64_t region) {
    // Fibonacci hashing spreads consecutive region numbers over the whole table.
    return uint32_t((region * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(set.capacity)));
}

inline bool RegionSetContains(const RegionSet& set, uint64_t region) {
    uint32_t mask = set.capacity - 1;
    for (uint32_t i = RegionSetHome(set, region);; i = (i + 1) & mask) {
        if (set.slots[i] == region) return true;
        if (set.slots[i] == 0) return false;
    }
}

// True when one more region would take the load past one half.
inline bool RegionSetIsFull(const RegionSet& set) {
    return (set.count + 1) * 2 > set.capacity;
}

// The set must not be full and must not hold the region yet.
inline void RegionSetPut(RegionSet& set, uint64_t region) {
    uint32_t mask = set.capacity - 1;
    uint32_t i = RegionSetHome(set, region);
    while (set.slots[i] != 0) i = (i + 1) & mask;
    set.slots[i] = region;
    ++set.count;
}

// Moves the set into new zeroed storage of a larger power-of-two capacity; the old storage
// is the caller's to release.
inline void RegionSetMove(RegionSet& set, uint64_t* slots, uint32_t capacity) {
    RegionSet old = set;
    set = RegionSet{slots, capacity, 0};
    for (uint32_t i = 0; i < old.capacity; ++i) {
        if (old.slots[i] != 0) RegionSetPut(set, old.slots[i]);
    }
}

// Backward-shift deletion keeps every probe chain unbroken without tombstones.
inline void RegionSetErase(RegionSet& set, uint64_t region) {
    uint32_t mask = set.capacity - 1;
    uint32_t hole = RegionSetHome(set, region);
    while (set.slots[hole] != region) {
        if (set.slots[hole] == 0) return;
        hole = (hole + 1) & mask;
    }
    for (uint32_t j = (hole + 1) & mask; set.slots[j] != 0; j = (j + 1) & mask) {
        uint32_t home = RegionSetHome(set, set.slots[j]);
        // The entry at j may fill the hole only if the hole lies on its probe path.
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            set.slots[hole] = set.slots[j];
            hole = j;
        }
    }
    set.slots[hole] = 0;
    --set.count;
}
