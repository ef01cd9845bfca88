// The value tables: empty values outside the table, reference counting on every change,
// copies that survive the table's own growth, and list descriptors.
#include "engine/tables.h"

#include <gtest/gtest.h>

#include "startup/base/memory.h"
#include "startup/image.h"

namespace {

// Drives the global value tables by index: reads, writes, appends, copies and drops, then the walk
// of a list descriptor. The memory manager and the shared empty values are made once for the whole
// suite. The tables outlive a single test, so TearDown resets them; fixed indexes such as 0 and 1
// in the tests hold only because the tables start empty. Ownership is checked by reading the
// reference counts inside the values, since a value that merely looks right would not show a
// missed or doubled release.
class TablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateSharedValues();
    }
    void TearDown() override { ResetValueTables(); }
};

TEST_F(TablesTest, ReadsOutsideTheTableGiveTheEmptyValue) {
    NumberTable.Append(5.0);
    // Only NumberTable has a slot here, so 1 is the first index past its end; the other tables are
    // empty and index 0 would be outside them too. The two INT32 extremes catch a range check
    // whose arithmetic overflows.
    for (int32_t i : {-1, 1, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(NumberTable.Get(i), 0.0);
        EXPECT_EQ(LogicTable.Get(i), 0);
        EXPECT_EQ(TextTable.Get(i).Length(), 0);
        EXPECT_EQ(IconTable.Get(i), EmptyIcon);
        EXPECT_EQ(MapTable.Get(i), EmptyMap);
        EXPECT_EQ(PictureTable.Get(i), EmptyPicture);
        EXPECT_EQ(SpriteTable.Get(i).def, EmptySpriteDef);
        EXPECT_EQ(SoundTable.Get(i), EmptySound);
        EXPECT_EQ(MusicTable.Get(i), EmptyMusic);
        EXPECT_EQ(ListTable.Get(i).size, 1);
        EXPECT_EQ(NumberTable.At(i), nullptr);
    }
    EXPECT_EQ(NumberTable.Get(0), 5.0);
    NumberTable.Set(7, 1.0);  // outside: nothing happens
    EXPECT_EQ(NumberTable.length, 1);
}

TEST_F(TablesTest, EmptyValuesAreWhatTheirTypesSay) {
    EXPECT_EQ(EmptyMap->width, 1);
    EXPECT_EQ(EmptyMap->height, 1);
    EXPECT_EQ(EmptyMap->cells[0].icon, EmptyIcon);
    EXPECT_EQ(EmptyPicture->width, 32);
    EXPECT_EQ(EmptyPicture->height, 32);
    EXPECT_EQ(EmptySpriteDef->phases, 1);
    EXPECT_EQ(EmptySpriteDef->delay_ms, 55);
    EXPECT_EQ(EmptySpriteDef->level, 1000);
    EXPECT_EQ(EmptySpriteDef->steps_per_cell, 8.0);
    EXPECT_EQ(EmptySpriteDef->pictures[0], EmptyPicture);
    EXPECT_EQ(EmptySound->size_bytes, 0);
    EXPECT_EQ(EmptySound->sample_rate, 22050);
    EXPECT_EQ(EmptySound->format_tag, 1);
    EXPECT_EQ(EmptySound->channels, 1);
    EXPECT_EQ(EmptySound->bits_per_sample, 16);
    EXPECT_EQ(EmptyMusic->size_bytes, 0);
    EXPECT_EQ(EmptySpriteSlot.pending_phase, -1);
    EXPECT_EQ(EmptySpriteSlot.status_value, -1.0);
}

TEST_F(TablesTest, SlotsHoldOneReferenceEach) {
    Icon* a = NewBlankIcon();
    Icon* b = NewBlankIcon();
    IconTable.Append(a);
    IconTable.Append(a);
    EXPECT_EQ(a->refs, 3);
    IconTable.Set(1, b);
    EXPECT_EQ(a->refs, 2);
    EXPECT_EQ(b->refs, 2);
    IconTable.Set(1, IconTable.Get(1));  // assigning a slot its own value keeps it alive
    EXPECT_EQ(b->refs, 2);
    IconTable.DropLast(1);
    EXPECT_EQ(b->refs, 1);
    Release(b);
    IconTable.Set(0, EmptyIcon);
    EXPECT_EQ(a->refs, 1);
    Release(a);

    // Slots holding the last reference to their value, assigned that same value.
    Icon* only = NewBlankIcon();
    // After the Release below, the slot owns the only reference. A Set that released the old value
    // before taking the new one would free the icon it is about to store.
    int32_t o = IconTable.Append(only);
    Release(only);
    IconTable.Set(o, IconTable.Get(o));
    EXPECT_EQ(IconTable.Get(o)->refs, 1);
    EXPECT_EQ(IconTable.Get(o)->pixels[0], 0);
    // The count goes 1 for the creator, 2 with the local slot, 3 with the table slot, then back to
    // 1 as the local slot and the creator let go.
    SpriteDef* last = NewSpriteDef(1, 1);
    Sprite held;
    InitSpriteSlot(&held, last);
    SpriteTable.Append(held);
    ReleaseSpriteSlot(&held);
    Release(last);
    SpriteTable.Set(0, SpriteTable.Get(0));
    EXPECT_EQ(SpriteTable.Get(0).def->refs, 1);
    EXPECT_EQ(SpriteTable.Get(0).def->phases, 1);
    SpriteTable.DropLast(1);

    Text hello = Text::FromCString("hello");
    TextTable.Append(hello);
    // The local text holds one reference, the first slot another and the copies three, which makes
    // 5. Dropping two slots leaves 3.
    TextTable.AppendCopies(0, 3);
    EXPECT_EQ(hello.Block()->refs, 5);
    TextTable.DropLast(2);
    EXPECT_EQ(hello.Block()->refs, 3);
    TextTable.Set(1, TextTable.Get(0));
    EXPECT_EQ(TextTable.Get(1).View(), "hello");

    SpriteDef* def = NewSpriteDef(2, 2);
    Sprite slot;
    InitSpriteSlot(&slot, def);
    SpriteTable.Append(slot);
    SpriteTable.AppendCopy(0);
    EXPECT_EQ(def->refs, 4);  // ours, the local slot's and the two table slots'
    SpriteTable.DropLast(5);
    EXPECT_EQ(SpriteTable.length, 0);
    EXPECT_EQ(def->refs, 2);
    ReleaseSpriteSlot(&slot);
    Release(def);
}

TEST_F(TablesTest, AppendCopiesCopyTheSlotAsItWasBeforeGrowing) {
    // Copies of a slot taken while the table reallocates must read the moved slot.
    Text first = Text::FromCString("first");
    TextTable.Append(first);
    int32_t start = TextTable.AppendCopies(0, 5000);
    EXPECT_EQ(start, 1);
    ASSERT_EQ(TextTable.length, 5001);
    for (int32_t i = 0; i < 5001; ++i) ASSERT_EQ(TextTable.Get(i).View(), "first") << i;
    // Append of a slot's own value across a growth step.
    while (TextTable.length < TextTable.capacity) TextTable.Append(TextTable.Get(0));
    // The loop above stopped with length equal to capacity, so this append has to grow the table
    // while its source is the table's last slot.
    TextTable.Append(TextTable.Get(TextTable.length - 1));
    EXPECT_EQ(TextTable.Get(TextTable.length - 1).View(), "first");

    // Outside the table (before the append) gives empty values; n <= 0 appends nothing.
    NumberTable.Append(2.0);
    EXPECT_EQ(NumberTable.AppendCopy(1), 1);
    EXPECT_EQ(NumberTable.Get(1), 0.0);
    // With nothing to append the result is still the current length, the index the next append
    // would take.
    EXPECT_EQ(NumberTable.AppendCopies(0, 0), 2);
    EXPECT_EQ(NumberTable.AppendCopies(0, -4), 2);
    EXPECT_EQ(NumberTable.length, 2);
    EXPECT_EQ(AppendCopiesOf(kTypeNumber, 0, 2), 2);
    EXPECT_EQ(NumberTable.Get(3), 2.0);
    EXPECT_EQ(AppendCopiesOf(99, 0, 2), -1);
}

TEST_F(TablesTest, StorageNeverShrinks) {
    for (int32_t i = 0; i < 100000; ++i) NumberTable.Append(double(i));
    int32_t capacity = NumberTable.capacity;
    for (int32_t i = 0; i < 100000; i += 9973) ASSERT_EQ(NumberTable.Get(i), double(i));
    NumberTable.DropLast(99990);
    EXPECT_EQ(NumberTable.length, 10);
    EXPECT_EQ(NumberTable.capacity, capacity);
    NumberTable.DropLast(-3);
    EXPECT_EQ(NumberTable.length, 10);
    NumberTable.DropLast(11);  // never below 0
    EXPECT_EQ(NumberTable.length, 0);
    EXPECT_EQ(TableLength(kTypeNumber), 0);
}

TEST_F(TablesTest, ListCurrentWalksAndWraps) {
    struct Case {
        ListDescriptor d;
        int32_t reads[4];
    };
    // The first three numbers are the position, the size and the step. A read gives the position,
    // then moves it by the step modulo the size: from 1 with size 5 and step 7 the reads are 1, 8
    // mod 5 = 3, 10 mod 5 = 0 and 7 mod 5 = 2. In the last case position plus step exceeds 32
    // bits, so the sum needs a wider type.
    const Case cases[] = {
        {{0, 3, 1, 0}, {0, 1, 2, 0}},
        {{0, 3, -1, 0}, {0, 2, 1, 0}},
        {{2, 3, 0, 0}, {2, 2, 2, 2}},
        {{1, 5, 7, 0}, {1, 3, 0, 2}},          // a step read at load is not reduced
        {{2, 3, INT32_MIN, 0}, {2, 0, 1, 2}},  // -2147483648 = 1 mod 3
        {{0, 1, INT32_MAX, 0}, {0, 0, 0, 0}},
        {{2147483000, 2147483647, 2147483647, 0}, {2147483000, 2147483000, 2147483000, 2147483000}},
    };
    for (const Case& c : cases) {
        // ListCurrent advances the descriptor it is given, so the four reads must share one
        // writable copy.
        ListDescriptor d = c.d;
        for (int32_t expected : c.reads) EXPECT_EQ(ListCurrent(d), expected);
    }
}

TEST_F(TablesTest, ValueTypesByFunctionId) {
    EXPECT_EQ(ValueTypeOfFunction(43), kTypeNumber);
    EXPECT_EQ(ValueTypeOfFunction(246), kTypePicture);
    EXPECT_EQ(ValueTypeOfFunction(47), -1);
    // Going from type to id and back also proves that no two types share an id, because a shared
    // id could give back only one of them.
    for (int32_t t = 0; t < kValueTypeCount; ++t) {
        EXPECT_EQ(ValueTypeOfFunction(kValueTypeFunctionIds[t]), t);
    }
}

}  // namespace
