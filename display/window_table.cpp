/*
 * Keeps window records in two parallel heap arrays, the records themselves and one in-use byte for
 * each, and hands out entry numbers from a free chain threaded through the records. Taking an
 * entry pops the head of the chain, after growing both arrays when the chain is empty; freeing
 * pushes the entry back, so the number freed last is given out next. Growth moves the records, so
 * a reference from WindowAt must not be kept across NewWindowEntry.
 */
#include "display/window_table.h"

#include <cstring>
#include <new>

#include "graphics/media/icon.h"
#include "startup/base/memory.h"

WindowTableState WindowTable = {nullptr, nullptr, 0, 0, -1};

namespace {

// The new entries are chained in ascending order in front of the old chain head.
void Grow() {
    int32_t old_capacity = WindowTable.capacity;
    int32_t capacity = old_capacity + kWindowTableGrowth;
    auto* records =
        static_cast<WindowRecord*>(Allocate(int32_t(size_t(capacity) * sizeof(WindowRecord))));
    auto* in_use = static_cast<uint8_t*>(Allocate(capacity));
    if (old_capacity > 0) {
        // Texts are handles: moving the bytes moves them without touching their counts.
        std::memcpy(static_cast<void*>(records), WindowTable.records,
                    size_t(old_capacity) * sizeof(WindowRecord));
        std::memcpy(in_use, WindowTable.in_use, size_t(old_capacity));
        Free(WindowTable.records);
        Free(WindowTable.in_use);
    }
    for (int32_t k = old_capacity; k < capacity; ++k) {
        // Growing from 40 to 80 links 40 to 41 and so on up to 79, which takes the old head.
        records[k].next_free = k + 1 < capacity ? k + 1 : WindowTable.free_head;
        in_use[k] = 0;
    }
    WindowTable.records = records;
    WindowTable.in_use = in_use;
    WindowTable.capacity = capacity;
    WindowTable.free_head = old_capacity;
}

}  // namespace

int32_t NewWindowEntry() {
    if (WindowTable.free_head < 0) Grow();
    int32_t number = WindowTable.free_head;
    WindowRecord* record = &WindowTable.records[number];
    WindowTable.free_head = record->next_free;
    // The entry's old text was destroyed when it was freed, so zeroing loses no reference; the
    // Text is then constructed in place.
    std::memset(static_cast<void*>(record), 0, sizeof(WindowRecord));
    new (&record->text) Text();
    record->icon = EmptyIcon;
    if (EmptyIcon) AddRef(EmptyIcon);
    record->next_free = -1;
    record->previous = record->next = number;
    WindowTable.in_use[number] = 1;
    ++WindowTable.used;
    return number;
}

void FreeWindowEntry(int32_t number) {
    // A number out of range or already free is ignored, which lets ClearWindowTable call this for
    // each index.
    if (!WindowEntryInUse(number)) return;
    WindowRecord* record = &WindowTable.records[number];
    record->text.~Text();
    if (record->icon) Release(record->icon);
    record->icon = nullptr;
    record->next_free = WindowTable.free_head;
    WindowTable.free_head = number;
    WindowTable.in_use[number] = 0;
    --WindowTable.used;
}

bool WindowEntryInUse(int32_t number) {
    return number >= 0 && number < WindowTable.capacity && WindowTable.in_use[number] != 0;
}

void ClearWindowTable() {
    for (int32_t k = 0; k < WindowTable.capacity; ++k) FreeWindowEntry(k);
    if (WindowTable.records) Free(WindowTable.records);
    if (WindowTable.in_use) Free(WindowTable.in_use);
    WindowTable = {nullptr, nullptr, 0, 0, -1};
}
