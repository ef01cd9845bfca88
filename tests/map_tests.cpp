// Maps: copy on write of the cells and their icon references, cell lookup, and the fields
// of the cell parameter word.
#include "graphics/media/map.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "engine/tables.h"
#include "startup/base/memory.h"

namespace {

class MapTest : public ::testing::Test {
protected:
    // Runs once for the suite, so both tests that build maps share one memory manager; a failed
    // ASSERT_TRUE returns before the shared values are created.
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        CreateSharedValues();
    }
};

TEST_F(MapTest, SharedMapIsCopiedWithNewReferencesToTheSameIcons) {
    Icon* a = NewBlankIcon();
    Icon* b = NewBlankIcon();
    Map* other = NewMap(3, 2, a);
    // Swapping a cell's icon by hand keeps the counts balanced: the cell's reference to a is
    // dropped before the pointer is overwritten, and b gains one for the cell beside the test's
    // own.
    Release(other->cells[4].icon);
    other->cells[4].icon = b;
    AddRef(b);
    other->cells[4].param = 0xDEADBEEF;
    // The test's own reference plus five of the six cells; cell 4 now holds b.
    ASSERT_EQ(a->refs, 1 + 5);

    Map* writer = other;
    // The extra reference stands for a second holder. With two holders MakeUniqueMap must copy,
    // and the writer's reference moves off the original, leaving each map with one.
    AddRef(writer);
    MakeUniqueMap(&writer);
    ASSERT_NE(writer, other);
    EXPECT_EQ(writer->refs, 1);
    EXPECT_EQ(other->refs, 1);
    EXPECT_EQ(writer->width, 3);
    EXPECT_EQ(writer->height, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(writer->cells[i].icon, other->cells[i].icon) << i;
        EXPECT_EQ(writer->cells[i].param, other->cells[i].param) << i;
    }
    // The copy takes its own reference for each cell, so a counts five cells in each of two maps.
    EXPECT_EQ(a->refs, 1 + 10);
    EXPECT_EQ(b->refs, 1 + 2);

    // A cell written in the copy leaves the other holder's map as it was.
    writer->cells[0].param = 7;
    EXPECT_EQ(other->cells[0].param, 0u);

    // The writer is now the sole holder, so a second call must keep the same map.
    Map* kept = writer;
    MakeUniqueMap(&writer);
    EXPECT_EQ(writer, kept);
    // Freeing each map gives back its cells' icon references, leaving only the test's own.
    Release(writer);
    Release(other);
    EXPECT_EQ(a->refs, 1);
    EXPECT_EQ(b->refs, 1);
    Release(a);
    Release(b);
}

TEST_F(MapTest, CellLookupStaysInsideTheMap) {
    Map* map = NewMap(4, 3, EmptyIcon);
    EXPECT_EQ(MapCellAt(map, 0, 0), &map->cells[0]);
    // Cells lie row by row, x + y * width: here 3 + 2 * 4 = 11, the last of 12.
    EXPECT_EQ(MapCellAt(map, 3, 2), &map->cells[3 + 2 * 4]);
    EXPECT_EQ(MapCellAt(map, 1, 2), &map->cells[9]);
    for (auto [x, y] :
         {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT32_MIN, 1}, {1, INT32_MAX}}) {
        EXPECT_EQ(MapCellAt(map, x, y), nullptr) << x << ", " << y;
    }
    Release(map);
}

TEST_F(MapTest, ParameterWordFields) {
    // A value too wide for its field keeps only its low bits: 1024 in ten bits stores 0, and -1
    // stores 1023.
    struct Case {
        CellField field;
        int32_t value;
        uint32_t stored;  // the word when written into 0
        uint32_t read;
    } const cases[] = {
        {kCellValue1, 1023, 0x000003FF, 1023},
        {kCellValue1, 1024, 0, 0},
        {kCellValue1, -1, 0x000003FF, 1023},
        {kCellValue2, 5, 5u << 10, 5},
        {kCellValue2, 1023, 0x000FFC00, 1023},
        {kCellValue3, 127, 0x07F00000, 127},
        {kCellValue3, 128, 0, 0},
        {kCellFlag1, 1, 1u << 27, 1},
        {kCellFlag2, 1, 1u << 28, 1},
        {kCellFlag3, 1, 1u << 29, 1},
        {kCellFlag4, 1, 1u << 30, 1},
        {kCellFlag5, 1, 1u << 31, 1},
    };
    for (const Case& c : cases) {
        uint32_t word = WriteCellField(0, c.field, c.value);
        EXPECT_EQ(word, c.stored) << c.field << " = " << c.value;
        EXPECT_EQ(ReadCellField(word, c.field), c.read) << c.field << " = " << c.value;
        // Every other field keeps its bits, and only this field's bits change.
        uint32_t full = WriteCellField(0xFFFFFFFF, c.field, c.value);
        EXPECT_EQ(full, ~kCellFieldBits[c.field].mask | c.stored) << c.field << " = " << c.value;
        for (int32_t f = 0; f < kCellFieldCount; ++f) {
            if (f == c.field) continue;
            EXPECT_EQ(ReadCellField(word, CellField(f)), 0u) << f;
        }
    }
    // Clearing a flag of a full word and reading every field of it.
    uint32_t word = WriteCellField(0xFFFFFFFF, kCellFlag3, 0);
    // Flag 3 is bit 29, so clearing it takes 0x20000000 from the full word.
    EXPECT_EQ(word, 0xDFFFFFFFu);
    EXPECT_EQ(ReadCellField(word, kCellValue1), 1023u);
    EXPECT_EQ(ReadCellField(word, kCellValue3), 127u);
    EXPECT_EQ(ReadCellField(word, kCellFlag3), 0u);
    EXPECT_EQ(ReadCellField(word, kCellFlag5), 1u);
}

}  // namespace
