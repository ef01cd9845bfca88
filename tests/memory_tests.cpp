/*
 * Drives the memory manager through Allocate, Reallocate and Free, then reads its state back
 * through the ForTests queries, which report on an address or on the totals without changing a
 * block. Fixture tests begin with a new manager, so exact page and region counts can be expected
 * from the first call on. The region set is tested apart from the manager, on slots that the test
 * itself owns. Tests that lower the address-space limit run it inside a death-test child, because
 * the limit applies to the whole process.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "startup/base/asan.h"
#include "startup/base/memory.h"
#include "startup/base/private/region_set.h"

#if defined(WEXEL_ASAN)
// The out-of-memory tests need malloc to answer null rather than stop the process.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

// Classes double from 8 bytes, so index i stands for 8 << i, and 8 << 9 is 4096.
constexpr int kCachedClass4096 = 9;

// Every test starts from a freshly created manager: one pending region, nothing committed.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyMemoryManager();
        // Some tests set this limit to 0 or 2. Setting -1 both here and in TearDown keeps one
        // test's limit from reaching the next.
        SetWarmPageLimitForTests(-1);
        ASSERT_TRUE(CreateMemoryManager());
    }
    void TearDown() override {
        DestroyMemoryManager();
        SetWarmPageLimitForTests(-1);
    }
};

// Gives 0 for an address outside the small-block layer, which is what the 4096 to 4097 case of the
// reallocation test expects.
int32_t ClassOf(const void* block) {
    return MemoryBlockInfoForTests(block).class_bytes;
}
// May be asked about a block that was already freed: the address is looked up, and the answer is
// then false.
bool IsLiveSmall(const void* block) {
    return MemoryBlockInfoForTests(block).small_block;
}
const void* PageOf(const void* block) {
    return MemoryBlockInfoForTests(block).page;
}

// Byte i is seed * 131 + i * 7 + 1 modulo 256: seed 3 starts 138, 145, 152. Both factors are odd,
// so a copy shifted by one byte, or a block holding the neighbouring seed's pattern, does not
// match. A size of 0 writes nothing.
void Fill(void* block, size_t n, unsigned seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(seed * 131 + i * 7 + 1);
}

bool Holds(const void* block, size_t n, unsigned seed) {
    auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != static_cast<unsigned char>(seed * 131 + i * 7 + 1)) return false;
    }
    return true;
}

// msync fails with ENOMEM when the page is not mapped, so any other outcome counts as mapped. It
// wants a page-aligned address, hence the rounding down to 4096.
bool IsMapped(const void* address) {
    void* page = reinterpret_cast<void*>(uintptr_t(address) & ~uintptr_t(4095));
    return msync(page, 4096, MS_ASYNC) == 0 || errno != ENOMEM;
}

// Current address-space size of the process, for limits just above it.
rlim_t AddressSpaceBytes() {
    // The first number in statm is the total program size in pages. If it can't be read the result
    // is 0, and a limit built on it is then just the headroom.
    unsigned long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Changes only the soft limit and keeps the hard one that getrlimit returned. Memory already
// mapped stays usable; new mappings fail once they exceed the headroom.
void LimitAddressSpace(rlim_t headroom_bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = AddressSpaceBytes() + headroom_bytes;
    setrlimit(RLIMIT_AS, &limit);
}

// Keys that share home slots and wrap around the table end are where probing goes wrong.
TEST(RegionSet, EraseKeepsEveryOtherRegionFindable) {
    // Slots start as 0, and the regions drawn below run from 1 to 4000, so 0 never appears as a
    // key.
    std::vector<uint64_t> storage(8, 0);
    RegionSet set{storage.data(), 8, 0};
    // Owns each larger table for the rest of the test, since the set only points into it. When the
    // outer vector itself grows, its inner vectors are moved and keep their buffers, so the set's
    // pointer stays valid.
    std::vector<std::vector<uint64_t>> grown;
    std::set<uint64_t> expected;
    std::mt19937_64 random(3);
    // Tests both directions: each expected region must be found, and 50 random ones must be found
    // exactly when they are expected. A failing ASSERT leaves only this lambda, not the test.
    auto check = [&] {
        for (uint64_t region : expected) ASSERT_TRUE(RegionSetContains(set, region)) << region;
        for (int i = 0; i < 50; ++i) {
            uint64_t other = random() % 4000 + 1;
            EXPECT_EQ(RegionSetContains(set, other), expected.count(other) == 1) << other;
        }
        ASSERT_EQ(set.count, expected.size());
    };
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 40; ++i) {
            uint64_t region = random() % 4000 + 1;
            // Duplicates are skipped, so RegionSetPut is only given regions that are not in the
            // set.
            if (expected.count(region)) continue;
            // Room is made before the put: a full table of 8 slots moves to one of 16, then 32,
            // and so on.
            if (RegionSetIsFull(set)) {
                grown.emplace_back(set.capacity * 2, 0);
                RegionSetMove(set, grown.back().data(), set.capacity * 2);
            }
            RegionSetPut(set, region);
            expected.insert(region);
        }
        check();
        std::vector<uint64_t> present(expected.begin(), expected.end());
        std::shuffle(present.begin(), present.end(), random);
        // A quarter survives each round, so later insertions meet old entries and the gaps left by
        // erasures. With 40 present, 30 are erased and 10 remain.
        for (size_t i = 0; i < present.size() * 3 / 4; ++i) {
            RegionSetErase(set, present[i]);
            expected.erase(present[i]);
            if (i % 7 == 0) check();
        }
        RegionSetErase(set, 5000);  // absent: nothing changes
        check();
    }
}

TEST_F(MemoryTest, RequestsTakeTheSmallestClassThatFits) {
    struct Case {
        int32_t request;
        int32_t class_bytes;
    };
    // Zero and negative requests get the smallest class. The other rows sit on and just past class
    // limits: 256 would still fit 256, while 257 needs 512.
    const Case cases[] = {{0, 8},       {-5, 8},      {1, 8},       {8, 8},      {9, 16},
                          {16, 16},     {17, 32},     {100, 128},   {255, 256},  {257, 512},
                          {1024, 1024}, {1025, 2048}, {2049, 4096}, {4096, 4096}};
    for (const Case& c : cases) {
        void* block = Allocate(c.request);
        EXPECT_EQ(ClassOf(block), c.class_bytes) << "request " << c.request;
        // A block is aligned to its own class size, so a 4096-byte block begins on a page
        // boundary.
        EXPECT_EQ(uintptr_t(block) % uintptr_t(c.class_bytes), 0u) << "request " << c.request;
        // Writes no more than was requested, because the sanitizer build guards the rest of the
        // class. The blocks are not freed here; TearDown drops them with the manager.
        std::memset(block, 0xA5, size_t(c.request > 0 ? c.request : 1));
    }
}

TEST_F(MemoryTest, LargerRequestsGoToTheHeapRoundedTo256) {
    struct Case {
        int32_t request;
        size_t heap_bytes;
    };
    // 4097 needs 17 units of 256, which is 4352, and a request of exactly 4352 stays as it is;
    // 5000 takes 20 units, 5120.
    const Case cases[] = {{4097, 4352}, {4352, 4352}, {5000, 5120}, {1 << 20, 1 << 20}};
    for (const Case& c : cases) {
        void* block = Allocate(c.request);
        MemoryBlockInfo info = MemoryBlockInfoForTests(block);
        EXPECT_FALSE(info.small_block) << c.request;
        EXPECT_TRUE(info.heap_block) << c.request;
        EXPECT_EQ(info.heap_bytes, c.heap_bytes) << c.request;
        EXPECT_EQ(uintptr_t(block) % 16, 0u);
        // Fills the rounded size rather than the request, since the whole of a heap block is
        // usable.
        std::memset(block, 0x5A, c.heap_bytes);
        Free(block);
        EXPECT_FALSE(MemoryBlockInfoForTests(block).heap_block);
    }
    EXPECT_EQ(MemoryStatsForTests().heap_blocks, 0);
}

TEST_F(MemoryTest, ReallocateKeepsASmallBlockWithinItsClassAboveAQuarter) {
    struct Case {
        int32_t first;
        int32_t second;
        bool stays;
        int32_t class_after;
    };
    // A block stays when the new size fits its class and is more than a quarter of it: in class
    // 64, 17 stays but 16 moves. Class 8 is the exception: 1 byte is below its quarter, yet there
    // is no smaller class to move to. Going to 4097 leaves the small-block layer, so the class
    // becomes 0.
    const Case cases[] = {
        {8, 3, true, 8},        {8, 1, true, 8},          {8, 9, false, 16},
        {64, 17, true, 64},     {64, 64, true, 64},       {64, 16, false, 16},
        {64, 65, false, 128},   {4096, 1025, true, 4096}, {4096, 1024, false, 1024},
        {4096, 4097, false, 0}, {16, 5, true, 16},        {16, 4, false, 8},
    };
    for (const Case& c : cases) {
        void* block = Allocate(c.first);
        Fill(block, size_t(c.first), 3);
        void* after = Reallocate(block, c.second);
        EXPECT_EQ(after == block, c.stays) << c.first << " -> " << c.second;
        EXPECT_EQ(ClassOf(after), c.class_after) << c.first << " -> " << c.second;
        // Only the smaller of both sizes has defined contents after the call.
        size_t kept = size_t(c.first < c.second ? c.first : c.second);
        EXPECT_TRUE(Holds(after, kept, 3)) << c.first << " -> " << c.second;
        if (!c.stays) {
            EXPECT_FALSE(IsLiveSmall(block)) << "the old block is freed";
        }
        Free(after);
    }
}

TEST_F(MemoryTest, ShrinkingAHeapBlockMovesItIntoTheSmallBlockLayer) {
    void* block = Allocate(5000);
    Fill(block, 5000, 9);
    block = Reallocate(block, 3000);  // above 2048: resized on the heap
    MemoryBlockInfo info = MemoryBlockInfoForTests(block);
    ASSERT_TRUE(info.heap_block);
    // 3000 bytes round up to 12 units of 256, so the block shrinks to 3072 but remains on the
    // heap.
    EXPECT_EQ(info.heap_bytes, 3072u);
    EXPECT_TRUE(Holds(block, 3000, 9));

    void* moved = Reallocate(block, 1000);
    EXPECT_EQ(ClassOf(moved), 1024);
    EXPECT_TRUE(Holds(moved, 1000, 9));
    // Exactly 1000 bytes were copied: the rest of the fresh page's block is still zero.
#if defined(WEXEL_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(moved, 1024);  // looking past the 1000 bytes on purpose
#endif
    const auto* bytes = static_cast<const unsigned char*>(moved);
    for (int i = 1000; i < 1024; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(MemoryStatsForTests().heap_blocks, 0);

    // Growth from one heap size to another: 20000 takes 79 units of 256, which is 20224.
    void* grown = Reallocate(Allocate(4097), 20000);
    EXPECT_EQ(MemoryBlockInfoForTests(grown).heap_bytes, 20224u);
}

// With null, a positive size acts as Allocate and any other size returns null. With a live block,
// a size of 0 or less frees it and returns null, for small and heap blocks alike.
TEST_F(MemoryTest, ReallocateOfNullOrToNothing) {
    EXPECT_EQ(Reallocate(nullptr, 0), nullptr);
    EXPECT_EQ(Reallocate(nullptr, -3), nullptr);
    void* block = Reallocate(nullptr, 10);
    EXPECT_EQ(ClassOf(block), 16);
    EXPECT_EQ(Reallocate(block, 0), nullptr);
    EXPECT_FALSE(IsLiveSmall(block));
    void* large = Allocate(9000);
    EXPECT_EQ(Reallocate(large, -1), nullptr);
    EXPECT_EQ(MemoryStatsForTests().heap_blocks, 0);
    Free(nullptr);
}

TEST_F(MemoryTest, ForeignMisalignedAndFreedSmallAddressesAreIgnored) {
    auto* a = static_cast<char*>(Allocate(64));
    auto* b = static_cast<char*>(Allocate(64));
    // The shared page matters: b keeps it in use, so the second Free(a) below meets a page that
    // still has a live block.
    ASSERT_EQ(PageOf(a), PageOf(b));
    Fill(b, 64, 5);

    EXPECT_EQ(Reallocate(a + 8, 10), nullptr);  // inside a block, not its start
    Free(a + 8);
    EXPECT_TRUE(IsLiveSmall(a));
    // Regions are 1 MiB and aligned to their size, so clearing the low 20 bits of a block's
    // address gives its region's start.
    char* region = reinterpret_cast<char*>(uintptr_t(a) & ~uintptr_t(0xFFFFF));
    Free(region);               // the descriptor page
    Free(region + 4096 * 200);  // a page that was never committed
    EXPECT_EQ(Reallocate(region + 4096 * 200, 10), nullptr);

    Free(a);
    Free(a);  // already free while its page still has a live block
    EXPECT_EQ(Reallocate(a, 32), nullptr);
    // Had the second Free(a) put the block on the free list again, these two calls could return
    // the same address.
    void* first = Allocate(64);
    void* second = Allocate(64);
    EXPECT_NE(first, second) << "a double free must not hand out one block twice";
    EXPECT_TRUE(Holds(b, 64, 5));

    Free(first);
    Free(second);
    Free(b);
    Free(b);  // the page is empty now
    // The emptied page is kept as its class's cached page, so it still counts as committed.
    EXPECT_EQ(MemoryStatsForTests().committed_pages, 1);
}

TEST_F(MemoryTest, OneEmptyPagePerClassStaysCommitted) {
    SetWarmPageLimitForTests(0);  // released pages go back to the platform at once
    void* a = Allocate(4096);
    void* b = Allocate(4096);
    // A 4096-byte block fills its page, so freeing one block empties a page.
    const void* page_a = PageOf(a);
    const void* page_b = PageOf(b);
    ASSERT_NE(page_a, page_b);
    EXPECT_EQ(MemoryStatsForTests().committed_pages, 2);
    EXPECT_EQ(MemoryStatsForTests().cached_page[kCachedClass4096], nullptr);

    Free(a);
    MemoryStats stats = MemoryStatsForTests();
    // The first page to become empty is cached, not released, so the committed count stays at 2.
    EXPECT_EQ(stats.cached_page[kCachedClass4096], page_a);
    EXPECT_EQ(stats.committed_pages, 2);

    // Taking the cached page's block uncaches it without a new commit.
    void* again = Allocate(4096);
    EXPECT_EQ(again, a);
    EXPECT_EQ(MemoryStatsForTests().cached_page[kCachedClass4096], nullptr);
    Free(again);

    Free(b);  // a second empty page: the first goes back to the platform
    stats = MemoryStatsForTests();
    EXPECT_EQ(stats.cached_page[kCachedClass4096], page_b);
    EXPECT_EQ(stats.committed_pages, 1);
    // The write runs in a child process, which must die on the inaccessible page; volatile keeps
    // the compiler from dropping it.
    EXPECT_DEATH(*static_cast<volatile char*>(const_cast<void*>(page_a)) = 1, "");

    // The released page is the first one handed out again, and is usable.
    void* small = Allocate(8);
    // The class is 8 this time: a released page is not tied to the class it served before.
    EXPECT_EQ(PageOf(small), page_a);
    std::memset(small, 1, 8);
}

TEST_F(MemoryTest, ReleasedPagesWaitCommittedUpToTheLimit) {
    SetWarmPageLimitForTests(2);
    std::vector<void*> blocks;
    std::vector<const void*> pages;
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(Allocate(4096));
        pages.push_back(PageOf(blocks.back()));
    }
    // Freed in order, every page but the last is released; the first two stay warm, the
    // other two are decommitted.
    for (void* block : blocks) Free(block);
    MemoryStats stats = MemoryStatsForTests();
    EXPECT_EQ(stats.cached_page[kCachedClass4096], pages[4]);
    // Warm pages are counted apart from committed ones, though their memory is still accessible.
    EXPECT_EQ(stats.committed_pages, 1);
    EXPECT_EQ(stats.warm_pages, 2);
    EXPECT_DEATH(*static_cast<volatile char*>(const_cast<void*>(pages[3])) = 1, "");

    // The warm pages are handed out first, to any class, the one released last first.
    void* small = Allocate(16);
    EXPECT_EQ(PageOf(small), pages[1]);
    Fill(small, 16, 3);
    EXPECT_TRUE(Holds(small, 16, 3));
    void* other = Allocate(2048);
    EXPECT_EQ(PageOf(other), pages[0]);
    EXPECT_EQ(MemoryStatsForTests().warm_pages, 0);

    // A block of a released page is foreign to Free.
    Free(blocks[2]);
    // The three are the cached page 4 and the reused pages 1 and 0; the ignored Free took nothing
    // away.
    EXPECT_EQ(MemoryStatsForTests().committed_pages, 3);
}

TEST_F(MemoryTest, AnEmptyRegionIsKeptPendingAndTheOneBeforeItReleased) {
    const void* first_region = MemoryStatsForTests().pending_region;
    ASSERT_NE(first_region, nullptr);
    EXPECT_EQ(MemoryStatsForTests().regions, 1);

    // 255 pages fill a region: one 4096 block each.
    std::vector<void*> blocks;
    // A region has 256 pages, one of which holds its descriptors. The 511 blocks therefore fill
    // two regions, indexes 0 to 254 and 255 to 509, and put index 510 in a third.
    for (int i = 0; i < 2 * 255 + 1; ++i) blocks.push_back(Allocate(4096));
    auto region_of = [](const void* p) {
        return reinterpret_cast<const void*>(uintptr_t(p) & ~uintptr_t(0xFFFFF));
    };
    const void* second_region = region_of(blocks[255]);
    const void* third_region = region_of(blocks[510]);
    EXPECT_EQ(region_of(blocks[0]), first_region);
    EXPECT_EQ(region_of(blocks[254]), first_region);
    EXPECT_NE(second_region, first_region);
    EXPECT_NE(third_region, second_region);
    MemoryStats stats = MemoryStatsForTests();
    EXPECT_EQ(stats.regions, 3);
    EXPECT_EQ(stats.pending_region, nullptr);
    EXPECT_EQ(stats.committed_pages, 511);

    // The last page freed here becomes the cached one, which keeps the first region from being
    // empty.
    for (int i = 0; i < 255; ++i) Free(blocks[i]);
    EXPECT_EQ(MemoryStatsForTests().pending_region, nullptr) << "its cached page remains";
    // Caching this block's page releases the cached page of the first region, which is now empty
    // and becomes pending.
    Free(blocks[255]);
    EXPECT_EQ(MemoryStatsForTests().pending_region, first_region);
    EXPECT_TRUE(IsMapped(first_region));

    for (int i = 256; i < 510; ++i) Free(blocks[i]);
    // The same step one region later: the cached page moves to the third region, the second
    // becomes empty and takes the pending place, and the first is unmapped.
    Free(blocks[510]);
    stats = MemoryStatsForTests();
    EXPECT_EQ(stats.pending_region, second_region);
    EXPECT_EQ(stats.regions, 2);
    EXPECT_EQ(stats.committed_pages, 1);
    EXPECT_FALSE(IsMapped(first_region)) << "the earlier pending region is released";

    // The manager goes on working across the released region.
    for (int i = 0; i < 300; ++i) blocks[size_t(i)] = Allocate(4096);
    // 300 pages exceed the 255 of one region, so this round cannot be served by a single region.
    for (int i = 0; i < 300; ++i) Free(blocks[size_t(i)]);
}

// Regions released in any order leave the region map answering for every other region.
TEST_F(MemoryTest, ManyRegionsComeAndGo) {
    std::mt19937 random(7);
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round) {
        while (blocks.size() < 255 * 24) blocks.push_back(Allocate(4096));
        // 6120 blocks at one per page need at least 24 regions.
        EXPECT_GE(MemoryStatsForTests().regions, 24);
        // Random order spreads the 510 survivors over many regions, so the next round also fills
        // up regions that are partly in use.
        std::shuffle(blocks.begin(), blocks.end(), random);
        while (blocks.size() > 255 * 2) {
            Free(blocks.back());
            blocks.pop_back();
            // Checking every remaining block at each step would be slow; multiples of 509, from
            // 6108 down to 1018, give eleven checks a round.
            if (blocks.size() % 509 == 0) {
                for (void* block : blocks) ASSERT_EQ(ClassOf(block), 4096);
            }
        }
    }
    for (void* block : blocks) Free(block);
    MemoryStats stats = MemoryStatsForTests();
    EXPECT_EQ(stats.committed_pages, 1);
    // One region holds the cached page, and at most one empty region is kept pending.
    EXPECT_LE(stats.regions, 2);
}

TEST_F(MemoryTest, ManyBlocksKeepTheirContents) {
    struct Live {
        void* block;
        int32_t size_bytes;
        unsigned seed;
    };
    std::mt19937 random(12345);
    std::vector<Live> live;
    unsigned next_seed = 0;
    // Four equally likely ranges keep tiny sizes frequent while still reaching every class and the
    // heap. The 4200 range crosses the 4096 limit between the two layers; 0 is possible too.
    auto random_size = [&]() -> int32_t {
        switch (random() % 4) {
            case 0:
                return int32_t(random() % 16);
            case 1:
                return int32_t(random() % 256);
            case 2:
                return int32_t(random() % 4200);
            default:
                return int32_t(random() % 20000);
        }
    };
    for (int step = 0; step < 60000; ++step) {
        // 0 to 4 allocates, 5 to 7 frees, 8 and 9 reallocate, so the live set grows until the
        // flush at 3000.
        unsigned action = random() % 10;
        if (action < 5 || live.empty()) {
            Live entry{nullptr, random_size(), next_seed++};
            entry.block = Allocate(entry.size_bytes);
            Fill(entry.block, size_t(entry.size_bytes), entry.seed);
            live.push_back(entry);
        } else {
            size_t at = random() % live.size();
            Live& entry = live[at];
            ASSERT_TRUE(Holds(entry.block, size_t(entry.size_bytes), entry.seed)) << step;
            if (action < 8) {
                // Swapping with the last entry makes removal cheap. After the swap, entry names
                // another block, so the free must go through live.back().
                std::swap(entry, live.back());
                Free(live.back().block);
                live.pop_back();
            } else {
                // The added 1 rules out size 0, for which Reallocate would free the block and
                // return null.
                int32_t size_bytes = random_size() + 1;
                entry.block = Reallocate(entry.block, size_bytes);
                int32_t kept = entry.size_bytes < size_bytes ? entry.size_bytes : size_bytes;
                // The kept bytes are compared before the new pattern overwrites them.
                ASSERT_TRUE(Holds(entry.block, size_t(kept), entry.seed)) << step;
                entry.size_bytes = size_bytes;
                entry.seed = next_seed++;
                Fill(entry.block, size_t(size_bytes), entry.seed);
            }
        }
        if (live.size() > 3000) {
            for (Live& entry : live) {
                ASSERT_TRUE(Holds(entry.block, size_t(entry.size_bytes), entry.seed));
                Free(entry.block);
            }
            live.clear();
        }
    }
    for (Live& entry : live) {
        ASSERT_TRUE(Holds(entry.block, size_t(entry.size_bytes), entry.seed));
        Free(entry.block);
    }
    // Nothing is left but one cached page per class and at most one empty region.
    MemoryStats stats = MemoryStatsForTests();
    EXPECT_EQ(stats.heap_blocks, 0);
    int cached_pages = 0;
    std::vector<uintptr_t> regions_with_pages;
    for (const void* page : stats.cached_page) {
        if (!page) continue;
        ++cached_pages;
        uintptr_t region = uintptr_t(page) & ~uintptr_t(0xFFFFF);
        if (std::find(regions_with_pages.begin(), regions_with_pages.end(), region) ==
            regions_with_pages.end()) {
            regions_with_pages.push_back(region);
        }
    }
    // Every block is free, so a committed page that is not cached would be one the manager failed
    // to release.
    EXPECT_EQ(stats.committed_pages, cached_pages);
    // Several cached pages can lie in one region, so distinct regions are counted; the extra one
    // allows for the pending region.
    EXPECT_LE(stats.regions, int32_t(regions_with_pages.size()) + 1);
}

TEST_F(MemoryTest, LifecycleCreatesOnceAndLazily) {
    EXPECT_TRUE(CreateMemoryManager());
    const void* region = MemoryStatsForTests().pending_region;
    EXPECT_TRUE(CreateMemoryManager());
    EXPECT_EQ(MemoryStatsForTests().pending_region, region) << "a second call changes nothing";

    void* large = Allocate(100000);
    void* small = Allocate(100);
    EXPECT_EQ(MemoryStatsForTests().heap_blocks, 1);
    DestroyMemoryManager();
    EXPECT_FALSE(MemoryStatsForTests().ready);
    // Both addresses are stale here, and without a manager the calls must leave them alone rather
    // than reach into released memory.
    Free(large);  // everything was released with the manager
    Free(small);
    EXPECT_EQ(Reallocate(small, 10), nullptr);

    void* block = Allocate(20);  // creates the manager again
    EXPECT_TRUE(MemoryStatsForTests().ready);
    EXPECT_EQ(ClassOf(block), 32);
}

#if defined(WEXEL_ASAN)
// The sanitizer sees overruns and stale uses of small blocks, as it does for malloc's.
TEST_F(MemoryTest, SanitizerSeesSmallBlockOverruns) {
    // The block belongs to class 32, but only the 20 requested bytes are accessible, so byte 20 is
    // already an overrun.
    auto* block = static_cast<char*>(Allocate(20));
    block[19] = 1;
    EXPECT_DEATH(block[20] = 1, "AddressSanitizer");
    // 30 fits class 32 and is above its quarter, so the block stays and only its accessible length
    // changes.
    block = static_cast<char*>(Reallocate(block, 30));  // in place, now 30 bytes
    block[29] = 1;
    EXPECT_DEATH(block[30] = 1, "AddressSanitizer");
    Free(block);
    EXPECT_DEATH(block[12] = 1, "AddressSanitizer");
}
#endif

TEST(MemoryDeathTest, OutOfMemoryEndsTheProcessWith253) {
    // The child has 64 MiB of headroom, so 1 GiB cannot be had. If the call returned, the child
    // would not exit with 253 and the test would fail.
    EXPECT_EXIT(
        {
            DestroyMemoryManager();
            LimitAddressSpace(64u << 20);
            Allocate(1 << 30);
        },
        ::testing::ExitedWithCode(253), "");
    // Here the block exists before the limit is set, so it is the growth in Reallocate that fails.
    EXPECT_EXIT(
        {
            DestroyMemoryManager();
            void* block = Allocate(8192);
            LimitAddressSpace(64u << 20);
            Reallocate(block, 1 << 30);
        },
        ::testing::ExitedWithCode(253), "");
}

#if !defined(WEXEL_ASAN)
// With no address space left for regions, small requests are served by the heap.
TEST(MemoryDeathTest, SmallBlocksFallBackToTheHeapWhenNoRegionCanBeHad) {
    // The freed 32 MiB stay in malloc's arena because mmap use and trimming are turned off. The 8
    // MiB of headroom hold at most eight regions, about 2040 blocks, so the loop reaches the
    // fallback long before its end. Exit code 0 means a heap block of the right size, 2 one of a
    // wrong size, and 1 that no fallback happened.
    EXPECT_EXIT(
        {
            DestroyMemoryManager();
            // Grow glibc's arena first, so the heap can still serve under the limit.
            mallopt(M_MMAP_MAX, 0);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            std::free(std::malloc(32u << 20));
            LimitAddressSpace(8u << 20);
            for (int i = 0; i < 100000; ++i) {
                void* block = Allocate(4096);
                std::memset(block, 7, 4096);
                MemoryBlockInfo info = MemoryBlockInfoForTests(block);
                if (info.heap_block) std::_Exit(info.heap_bytes == 4096 ? 0 : 2);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
