// The value tables: one process-wide table per value type, plus the table of list
// descriptors. Slot i of a table is, from the front: record i of the image section, then
// the blocks appended for global list variables, then the frames of the calls in
// progress, innermost last. Storage comes from the memory manager, grows by reallocation
// and never shrinks during a run; slot indexes of the global part never change.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "audio/media/music.h"
#include "audio/media/sound.h"
#include "engine/elements.h"
#include "graphics/media/icon.h"
#include "graphics/media/map.h"
#include "graphics/media/picture.h"
#include "graphics/media/sprite.h"
#include "startup/base/image_format.h"
#include "values/text/text.h"

// The nine value types, numbered in table order: the order of their compile contexts after
// the command context (engine/elements.h), so that each context's slot id less 20000 is its
// value type's FunctionId.
enum ValueType : int32_t {
    kTypeNumber = 0,   // NUM: FunctionId 43, double
    kTypeLogic = 1,    // BOOL: 63, one byte 0/1
    kTypeText = 2,     // TXT: 51, Text
    kTypeIcon = 3,     // ICON: 44, Icon reference
    kTypeMap = 4,      // MAP: 48, Map reference
    kTypePicture = 5,  // PIC: 246, Picture reference
    kTypeSprite = 6,   // SPR: 49, sprite slot
    kTypeSound = 7,    // SND: 45, SoundData reference
    kTypeMusic = 8,    // MUS: 46, MusicData reference
};
inline constexpr int32_t kValueTypeCount = 9;
static_assert(kValueTypeCount == kContextCount - 1);

// The value type of a compile context other than the command context, and back.
constexpr int32_t ValueTypeOfContext(Context context) {
    return int32_t(context) - 1;
}
constexpr Context ContextOfValueType(int32_t type) {
    return Context(type + 1);
}
// The FunctionId of a value type: its context's slot id less the slot base.
constexpr int32_t FunctionIdOfValueType(int32_t type) {
    return kContextSlotIds[type + 1] - kSlotBase;
}
inline constexpr int32_t kValueTypeFunctionIds[kValueTypeCount] = {
    FunctionIdOfValueType(0), FunctionIdOfValueType(1), FunctionIdOfValueType(2),
    FunctionIdOfValueType(3), FunctionIdOfValueType(4), FunctionIdOfValueType(5),
    FunctionIdOfValueType(6), FunctionIdOfValueType(7), FunctionIdOfValueType(8)};

// The value type whose FunctionId this is, or -1.
constexpr int32_t ValueTypeOfFunction(int32_t function_id) {
    for (int32_t t = 0; t < kValueTypeCount; ++t) {
        if (FunctionIdOfValueType(t) == function_id) return t;
    }
    return -1;
}
static_assert(ValueTypeOfFunction(43) == kTypeNumber && ValueTypeOfFunction(246) == kTypePicture &&
              ValueTypeOfFunction(45) == kTypeSound && ValueTypeOfFunction(0) == -1);

// One list's shared moving index. New descriptors are {0, 1, 0, 0}.
struct ListDescriptor {
    int32_t index;  // current entry, 0 .. size - 1
    int32_t size;   // entries, 1 .. 1048576
    int32_t step;   // added to index after every access of a list variable
    int32_t reserved;
};

inline constexpr int32_t kMaxListSize = 1048576;

// The current entry of a list; then, for a nonzero step, index moves by step into
// 0 .. size - 1. Every read or assignment of a list variable calls it once.
inline int32_t ListCurrent(ListDescriptor& d) {
    int32_t current = d.index;
    if (d.step != 0) {
        // The step read at load is not reduced, so the sum may leave int32 and lie many
        // sizes away; the modulo gives what adding or subtracting the size until the
        // index is in range gives.
        int64_t next = int64_t(d.index) + d.step;
        int64_t size = d.size > 0 ? d.size : 1;
        next %= size;
        if (next < 0) next += size;
        d.index = int32_t(next);
    }
    return current;
}

// How a table holds, copies and drops its slots; the empty value is what reads outside the
// table give.
template <typename T>
struct SlotTraits;

template <>
struct SlotTraits<double> {
    static const double& Empty() {
        static constexpr double kZero = 0.0;
        return kZero;
    }
    static void CopyInto(double* slot, const double& value) { *slot = value; }
    static void Drop(double&) {}
};

template <>
struct SlotTraits<uint8_t> {
    static const uint8_t& Empty() {
        static constexpr uint8_t kFalse = 0;
        return kFalse;
    }
    static void CopyInto(uint8_t* slot, const uint8_t& value) { *slot = value; }
    static void Drop(uint8_t&) {}
};

template <>
struct SlotTraits<Text> {
    static const Text& Empty() {
        static const Text empty;
        return empty;
    }
    static void CopyInto(Text* slot, const Text& value) { new (slot) Text(value); }
    static void Drop(Text& slot) { slot.~Text(); }
};

template <>
struct SlotTraits<ListDescriptor> {
    static const ListDescriptor& Empty() {
        static constexpr ListDescriptor kNew = {0, 1, 0, 0};
        return kNew;
    }
    static void CopyInto(ListDescriptor* slot, const ListDescriptor& value) { *slot = value; }
    static void Drop(ListDescriptor&) {}
};

extern Sprite EmptySpriteSlot;  // holds the shared empty definition

template <>
struct SlotTraits<Sprite> {
    static const Sprite& Empty() { return EmptySpriteSlot; }
    static void CopyInto(Sprite* slot, const Sprite& value) { CopySpriteSlot(slot, value); }
    static void Drop(Sprite& slot) { ReleaseSpriteSlot(&slot); }
};

// Reference types: a slot holds one reference.
template <typename P, P* const* kEmpty>
struct ReferenceSlotTraits {
    static P* const& Empty() { return *kEmpty; }
    static void CopyInto(P** slot, P* const& value) {
        *slot = value;
        AddRef(value);
    }
    static void Drop(P*& slot) { Release(slot); }
};
template <>
struct SlotTraits<Icon*> : ReferenceSlotTraits<Icon, &EmptyIcon> {};
template <>
struct SlotTraits<Map*> : ReferenceSlotTraits<Map, &EmptyMap> {};
template <>
struct SlotTraits<Picture*> : ReferenceSlotTraits<Picture, &EmptyPicture> {};
template <>
struct SlotTraits<SoundData*> : ReferenceSlotTraits<SoundData, &EmptySound> {};
template <>
struct SlotTraits<MusicData*> : ReferenceSlotTraits<MusicData, &EmptyMusic> {};

// Grows `slots` to hold at least `needed` slots of `slot_bytes` each, in steps of
// `grow_slots`; out of memory (or beyond one block) ends the process.
void GrowTableStorage(void** slots, int32_t* capacity, int64_t needed, int32_t grow_slots,
                      int32_t slot_bytes);

template <typename T>
struct ValueTable {
    using Traits = SlotTraits<T>;

    T* slots;
    int32_t length;
    int32_t capacity;
    int32_t grow_slots;  // growth step

    // Slot i, or the empty value outside the table.
    const T& Get(int32_t i) const {
        return uint32_t(i) < uint32_t(length) ? slots[i] : Traits::Empty();
    }
    // Slot i for writing in place, or null outside the table.
    T* At(int32_t i) { return uint32_t(i) < uint32_t(length) ? &slots[i] : nullptr; }

    // Slot i takes a copy (a new reference) and drops what it held; outside the table
    // nothing happens.
    void Set(int32_t i, const T& value) {
        if (uint32_t(i) >= uint32_t(length)) return;
        // The new reference is taken before the old one is dropped: `value` may be this
        // very slot, holding the last reference.
        alignas(T) unsigned char taken[sizeof(T)];
        Traits::CopyInto(reinterpret_cast<T*>(taken), value);
        Traits::Drop(slots[i]);
        std::memcpy(static_cast<void*>(&slots[i]), taken, sizeof(T));
    }

    // Appends a copy of `value`; returns its slot.
    int32_t Append(const T& value) {
        T held = value;  // `value` may be a slot that the growth moves
        Reserve(int64_t(length) + 1);
        Traits::CopyInto(&slots[length], held);
        return length++;
    }
    // Appends a copy of slot i (as it was before the append), or the empty value when i is
    // outside the table; returns the new slot.
    int32_t AppendCopy(int32_t i) { return AppendCopies(i, 1); }
    // Appends n such copies; returns the first new slot (the length when n <= 0).
    int32_t AppendCopies(int32_t i, int32_t n) {
        int32_t first = length;
        if (n <= 0) return first;
        Reserve(int64_t(length) + n);
        bool inside = uint32_t(i) < uint32_t(length);
        for (int32_t k = 0; k < n; ++k) {
            Traits::CopyInto(&slots[length], inside ? slots[i] : Traits::Empty());
            ++length;
        }
        return first;
    }
    // Removes the last n slots, dropping what they held; never below length 0.
    void DropLast(int32_t n) {
        if (n <= 0) return;
        int32_t keep = n >= length ? 0 : length - n;
        while (length > keep) Traits::Drop(slots[--length]);
    }

    void Reserve(int64_t needed) {
        if (needed > capacity) {
            void* storage = slots;
            GrowTableStorage(&storage, &capacity, needed, grow_slots, int32_t(sizeof(T)));
            slots = static_cast<T*>(storage);
        }
    }
};

// Slots are moved by reallocation, so every slot type must survive a byte copy: Text is a
// single block pointer, the rest are plain data.
static_assert(sizeof(Text) == sizeof(void*));

extern ValueTable<double> NumberTable;
extern ValueTable<uint8_t> LogicTable;
extern ValueTable<Text> TextTable;
extern ValueTable<Icon*> IconTable;
extern ValueTable<Map*> MapTable;
extern ValueTable<Picture*> PictureTable;
extern ValueTable<Sprite> SpriteTable;
extern ValueTable<SoundData*> SoundTable;
extern ValueTable<MusicData*> MusicTable;
extern ValueTable<ListDescriptor> ListTable;

// Creates the shared empty values (icon, picture, map, sprite definition and slot, sound,
// music); the tables start empty. Idempotent; needs the memory manager.
void CreateSharedValues();

// Empties every table and frees its storage. Values the image created lose their extra
// references here, so they are freed with their last holder.
void ResetValueTables();

// The same operations on the table of a value type chosen at run time (t is a ValueType).
int32_t TableLength(int32_t t);
int32_t AppendCopiesOf(int32_t t, int32_t i, int32_t n);  // -1 for an unknown type
void DropLastOf(int32_t t, int32_t n);
