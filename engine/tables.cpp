/*
 * Defines the process-wide value tables and the work on them that the ValueTable template leaves
 * out: growing storage, creating the shared empty values, tearing down, and picking a table by a
 * type number known only at run time. Appends reach GrowTableStorage through Reserve, and a growth
 * may move the block, so a slot pointer taken earlier must not be used after an append, while slot
 * indexes stay good. CreateSharedValues has to run before reads or appends that fall back on an
 * empty value. ResetValueTables leaves the tables empty but able to grow again.
 */
#include "engine/tables.h"

#include "startup/base/exit.h"
#include "startup/base/image_sections.h"
#include "startup/base/memory.h"

// Growth steps: numbers and logic values are small and frequent in frames.
ValueTable<double> NumberTable = {nullptr, 0, 0, 512};
// One-byte slots, so a step of 4096 takes the same 4096 bytes as 512 doubles.
ValueTable<uint8_t> LogicTable = {nullptr, 0, 0, 4096};
ValueTable<Text> TextTable = {nullptr, 0, 0, 1024};
ValueTable<Icon*> IconTable = {nullptr, 0, 0, 1024};
ValueTable<Map*> MapTable = {nullptr, 0, 0, 1024};
ValueTable<Picture*> PictureTable = {nullptr, 0, 0, 1024};
ValueTable<Sprite> SpriteTable = {nullptr, 0, 0, 1024};
ValueTable<SoundData*> SoundTable = {nullptr, 0, 0, 1024};
ValueTable<MusicData*> MusicTable = {nullptr, 0, 0, 1024};
ValueTable<ListDescriptor> ListTable = {nullptr, 0, 0, 256};

// Has a null def until CreateSharedValues fills it; reads outside SpriteTable give this slot.
Sprite EmptySpriteSlot = {};

void GrowTableStorage(void** slots, int32_t* capacity, int64_t needed, int32_t grow_slots,
                      int32_t slot_bytes) {
    // At least one step, and half the current size, so that deep call chains and large
    // lists do not reallocate once per step.
    int64_t step = grow_slots > *capacity / 2 ? grow_slots : *capacity / 2;
    int64_t want = int64_t(*capacity) + step;
    if (want < needed) want = needed;
    // Rounds up to whole steps: with grow_slots 512 and capacity 1536, step is 768, want 2304, and
    // the result 2560.
    want = (want + grow_slots - 1) / grow_slots * grow_slots;
    // Keeps the byte count passed to Reallocate within int32; for 8-byte slots the limit is
    // 268435455.
    int64_t limit = 0x7FFFFFFF / slot_bytes;
    if (want > limit) want = limit;
    if (needed > want) OutOfMemory();  // beyond one block of the memory manager
    *slots = Reallocate(*slots, int32_t(want * slot_bytes));
    *capacity = int32_t(want);
}

void CreateSharedValues() {
    CreateEmptyIcon();
    CreateEmptyPicture();
    CreateEmptyMap();
    CreateEmptySpriteDef();
    CreateEmptySound();
    CreateEmptyMusic();
    // Needs EmptySpriteDef from the calls above; the null test makes a repeated call leave the
    // slot alone.
    if (EmptySpriteSlot.def == nullptr) InitSpriteSlot(&EmptySpriteSlot, EmptySpriteDef);
}

// A value the image created still carries the image's extra references until it is
// unpacked; once the image is let go they must go too, or it is never freed.
static void DropImageRefs(int32_t* refs) {
    // Several slots may share one object; after the first subtraction the count is below
    // kImageRefs, so later visits take nothing more, provided ordinary references stay below that
    // number.
    if (*refs >= kImageRefs) *refs -= kImageRefs;
}

template <typename T, typename Drop>
static void ResetTable(ValueTable<T>& table, Drop drop) {
    while (table.length > 0) drop(table.slots[--table.length]);
    Free(table.slots);
    table.slots = nullptr;
    table.capacity = 0;
}

void ResetValueTables() {
    ResetTable(NumberTable, [](double&) {});
    ResetTable(LogicTable, [](uint8_t&) {});
    ResetTable(TextTable, [](Text& t) { t.~Text(); });
    // Maps before icons: a cell's icon may still carry its extra references, which the
    // icon table's entry then drops.
    ResetTable(MapTable, [](Map*& m) { Release(m); });
    ResetTable(IconTable, [](Icon*& icon) {
        // Must come before Release, which may free the icon along with its count.
        DropImageRefs(&icon->refs);
        Release(icon);
    });
    ResetTable(PictureTable, [](Picture*& p) {
        DropImageRefs(&p->refs);
        Release(p);
    });
    ResetTable(SpriteTable, [](Sprite& s) {
        // The extra references sit on the pictures, one for each phase and direction, so they are
        // dropped while the slot still holds its definition.
        int64_t n = int64_t(s.def->phases) * s.def->directions;
        for (int64_t i = 0; i < n; ++i) DropImageRefs(&s.def->pictures[i]->refs);
        ReleaseSpriteSlot(&s);
    });
    ResetTable(SoundTable, [](SoundData*& sound) {
        DropImageRefs(&sound->refs);
        Release(sound);
    });
    ResetTable(MusicTable, [](MusicData*& music) {
        DropImageRefs(&music->refs);
        Release(music);
    });
    ResetTable(ListTable, [](ListDescriptor&) {});
}

int32_t TableLength(int32_t t) {
    switch (t) {
        case kTypeNumber:
            return NumberTable.length;
        case kTypeLogic:
            return LogicTable.length;
        case kTypeText:
            return TextTable.length;
        case kTypeIcon:
            return IconTable.length;
        case kTypeMap:
            return MapTable.length;
        case kTypePicture:
            return PictureTable.length;
        case kTypeSprite:
            return SpriteTable.length;
        case kTypeSound:
            return SoundTable.length;
        case kTypeMusic:
            return MusicTable.length;
        default:
            return 0;
    }
}

// An index outside the table, such as the -1 GiveGlobalsSlots passes, appends empty values. With
// length 10 and n 3 the result is 10 and the new slots are 10 to 12.
int32_t AppendCopiesOf(int32_t t, int32_t i, int32_t n) {
    switch (t) {
        case kTypeNumber:
            return NumberTable.AppendCopies(i, n);
        case kTypeLogic:
            return LogicTable.AppendCopies(i, n);
        case kTypeText:
            return TextTable.AppendCopies(i, n);
        case kTypeIcon:
            return IconTable.AppendCopies(i, n);
        case kTypeMap:
            return MapTable.AppendCopies(i, n);
        case kTypePicture:
            return PictureTable.AppendCopies(i, n);
        case kTypeSprite:
            return SpriteTable.AppendCopies(i, n);
        case kTypeSound:
            return SoundTable.AppendCopies(i, n);
        case kTypeMusic:
            return MusicTable.AppendCopies(i, n);
        default:
            return -1;
    }
}

// Takes back what AppendCopiesOf added last; capacity stays for the next append, and an unknown
// type changes nothing.
void DropLastOf(int32_t t, int32_t n) {
    switch (t) {
        case kTypeNumber:
            NumberTable.DropLast(n);
            break;
        case kTypeLogic:
            LogicTable.DropLast(n);
            break;
        case kTypeText:
            TextTable.DropLast(n);
            break;
        case kTypeIcon:
            IconTable.DropLast(n);
            break;
        case kTypeMap:
            MapTable.DropLast(n);
            break;
        case kTypePicture:
            PictureTable.DropLast(n);
            break;
        case kTypeSprite:
            SpriteTable.DropLast(n);
            break;
        case kTypeSound:
            SoundTable.DropLast(n);
            break;
        case kTypeMusic:
            MusicTable.DropLast(n);
            break;
        default:
            break;
    }
}
