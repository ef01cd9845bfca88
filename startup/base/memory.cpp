// The memory manager. Small blocks (at most 4096 bytes) come from ten power-of-two size
// classes whose pages are committed on demand inside 1 MiB-aligned regions of reserved address
// space; everything larger, and whatever the small-block layer cannot supply, comes from the
// private heap, which is glibc's allocator under a small header of our own.
//
// Links. On a 64-bit address space a free 8-byte block cannot hold two pointers, and a
// 16-byte page descriptor cannot hold two pointers beside its counts. So links are 32-bit:
// every region has a number in the region table (`RegionBases`), and
//   - a block link is region number << 17 | (offset of the block in its region) / 8,
//   - a descriptor link is region number << 8 | page number (the same value as the link of
//     the page's first block shifted right by 9).
// Link 0 is "none": no block or page descriptor lies at offset 0 of a region (the descriptor
// page). This caps the small-block layer at 32768 regions (32 GiB); past that the private heap
// serves small blocks too. A block's descriptor is still found from its address alone.
#include "startup/base/memory.h"

#include <sys/mman.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "startup/base/exit.h"
#include "startup/base/private/region_set.h"

#include "startup/base/asan.h"

namespace {

constexpr uintptr_t kPageBytes = 4096;
constexpr uintptr_t kRegionBytes = uintptr_t(1) << 20;
constexpr uintptr_t kRegionMask = kRegionBytes - 1;
constexpr uint32_t kPagesPerRegion = 256;  // page 0 holds the region's descriptors
constexpr int kClassCount = 10;
constexpr int32_t kLargestSmallBytes = 4096;
// Heap blocks of at most this size are moved back into the small-block layer on reallocation.
constexpr int32_t kLargestHeapShrinkBytes = 2048;
constexpr size_t kHeapGranuleBytes = 256;
constexpr uint8_t kNoClass = 0xFF;  // size class of a page that is not committed
constexpr int kBlockOffsetBits = 17;
constexpr uint32_t kBlockOffsetMask = (uint32_t(1) << kBlockOffsetBits) - 1;
constexpr uint32_t kMaxRegions = uint32_t(1) << (32 - kBlockOffsetBits);
constexpr uint32_t kNoRegion = 0xFFFFFFFF;
// Both tables start small and double: most programs never need more than a few regions.
constexpr uint32_t kFirstMapSlots = 8;
constexpr uint32_t kFirstRegionSlots = 4;

// A free small block keeps its list links in its first 8 bytes; a live block has them zeroed
// when it is handed out, so stale links never make a live block look free.
struct FreeBlock {
    uint32_t next;
    uint32_t prev;
};

// Descriptor of page k of a region, at region base + 16 * k. The links chain the descriptors
// of pages that are reserved but not committed.
struct PageDescriptor {
    uint32_t next;
    uint32_t prev;
    uint16_t in_use;     // allocated blocks of the page
    uint8_t size_class;  // owning class while committed, kNoClass otherwise
    uint8_t warm;        // released but still committed (see WarmPages)
    uint32_t warm_next;  // next page of the warm stack while warm
};

// Descriptor 0 of a region.
struct RegionHeader {
    uint32_t pages_in_use;  // committed pages of the region (cached empty pages included)
    uint32_t number;        // index in RegionBases, the base of every link into the region
    uint64_t unused;
};

static_assert(sizeof(FreeBlock) == 8);
static_assert(sizeof(PageDescriptor) == 16);
static_assert(sizeof(RegionHeader) == 16);
static_assert(kPagesPerRegion * sizeof(PageDescriptor) == kPageBytes);

struct SizeClass {
    uint32_t free_head;    // block link
    uint32_t cached_page;  // descriptor link of the one empty page kept committed, or 0
};

// Heap blocks carry this header: the rounded size answers HeapSize, and the list lets the
// manager release every heap block at once. 32 bytes keep the block 16-byte aligned.
struct HeapHeader {
    HeapHeader* prev;
    HeapHeader* next;
    size_t size_bytes;
    size_t unused;
};
static_assert(sizeof(HeapHeader) % 16 == 0);

bool Ready = false;
HeapHeader* HeapBlocks = nullptr;
int32_t HeapBlockCount = 0;
SizeClass Classes[kClassCount];
uint32_t FreeDescriptors = 0;  // descriptor link of the first page that can be committed
uint32_t PendingRegion = kNoRegion;
// Pages that a class gave back stay committed while few of them wait, on a stack that the next
// class needing a page takes from first, so a program that allocates and frees in a steady
// rhythm across page boundaries costs no system calls. Beyond the limit a released page is
// decommitted at once. Logically a warm page is released like any other: its descriptor is on
// the free list and its region does not count it.
constexpr int32_t kWarmPageLimit = 64;  // 256 KiB
int32_t WarmPageLimit = kWarmPageLimit;
int32_t WarmPages = 0;
uint32_t WarmHead = 0;  // descriptor link of the page released last that is still warm
// Where the next region is asked for: right after the last one. Regions then grow in address
// order, and a region just released is not the first place the next one is sought.
uintptr_t RegionCursor = 0;

// Region table: the base of each region by number. A free number holds (next free << 1) | 1;
// bases are 1 MiB aligned, so bit 0 tells the two apart.
uintptr_t* RegionBases = nullptr;
uint32_t RegionSlots = 0;  // numbers ever used (high-water mark)
uint32_t RegionCapacity = 0;
uint32_t FreeRegionSlot = kNoRegion;
int32_t RegionCount = 0;

// Region map: which 1 MiB region numbers belong to the small-block layer.
RegionSet Regions{};

// Under the address sanitizer the bytes of small blocks that their owner did not ask for are
// poisoned, so overruns of the run-time's values are caught as they are in malloc's blocks.
// The first 8 bytes stay addressable: they hold the links, which the manager reads to tell a
// free block from a live one.
#if defined(WEXEL_ASAN)
void Poison(const void* address, size_t size_bytes) {
    ASAN_POISON_MEMORY_REGION(address, size_bytes);
}
void Unpoison(const void* address, size_t size_bytes) {
    ASAN_UNPOISON_MEMORY_REGION(address, size_bytes);
}
#else
void Poison(const void*, size_t) {}
void Unpoison(const void*, size_t) {}
#endif

// Leaves the first max(n, 8) bytes of a small block of the class addressable.
void ExposeBlock(void* block, uint32_t class_bytes, int32_t size_bytes) {
    size_t exposed = size_bytes > 8 ? size_t(size_bytes) : 8;
    Unpoison(block, exposed);
    Poison(static_cast<char*>(block) + exposed, class_bytes - exposed);
}

// ---- The private heap

void LinkHeapBlock(HeapHeader* header) {
    header->prev = nullptr;
    header->next = HeapBlocks;
    if (HeapBlocks) HeapBlocks->prev = header;
    HeapBlocks = header;
    ++HeapBlockCount;
}

void UnlinkHeapBlock(HeapHeader* header) {
    if (header->prev) {
        header->prev->next = header->next;
    } else {
        HeapBlocks = header->next;
    }
    if (header->next) header->next->prev = header->prev;
    --HeapBlockCount;
}

void* HeapAllocate(size_t size_bytes) {
    auto* header = static_cast<HeapHeader*>(std::malloc(sizeof(HeapHeader) + size_bytes));
    if (!header) return nullptr;
    header->size_bytes = size_bytes;
    LinkHeapBlock(header);
    return header + 1;
}

// The block stays valid when the heap cannot resize it.
void* HeapReallocate(void* block, size_t size_bytes) {
    HeapHeader* header = static_cast<HeapHeader*>(block) - 1;
    UnlinkHeapBlock(header);
    auto* moved = static_cast<HeapHeader*>(std::realloc(header, sizeof(HeapHeader) + size_bytes));
    if (!moved) {
        LinkHeapBlock(header);
        return nullptr;
    }
    moved->size_bytes = size_bytes;
    LinkHeapBlock(moved);
    return moved + 1;
}

void HeapFree(void* block) {
    HeapHeader* header = static_cast<HeapHeader*>(block) - 1;
    UnlinkHeapBlock(header);
    std::free(header);
}

size_t HeapSize(const void* block) {
    return (static_cast<const HeapHeader*>(block) - 1)->size_bytes;
}

size_t HeapBytesFor(int32_t size_bytes) {
    return (size_t(size_bytes) + kHeapGranuleBytes - 1) & ~(kHeapGranuleBytes - 1);
}

// ---- The region map

bool MapContains(uint64_t region) {
    return RegionSetContains(Regions, region);
}

bool MapInsert(uint64_t region) {
    if (RegionSetIsFull(Regions)) {
        uint32_t capacity = Regions.capacity * 2;
        auto* slots = static_cast<uint64_t*>(HeapAllocate(capacity * sizeof(uint64_t)));
        if (!slots) return false;
        std::memset(slots, 0, capacity * sizeof(uint64_t));
        uint64_t* old_slots = Regions.slots;
        RegionSetMove(Regions, slots, capacity);
        HeapFree(old_slots);
    }
    RegionSetPut(Regions, region);
    return true;
}

void MapErase(uint64_t region) {
    RegionSetErase(Regions, region);
}

// ---- Addresses, links and lists

uintptr_t RegionBaseOf(const void* address) {
    return uintptr_t(address) & ~kRegionMask;
}

uint32_t PageNumberOf(const void* address) {
    return uint32_t(uintptr_t(address) >> 12) & (kPagesPerRegion - 1);
}

RegionHeader* HeaderOf(uintptr_t base) {
    return reinterpret_cast<RegionHeader*>(base);
}

PageDescriptor* DescriptorOf(const void* address) {
    return reinterpret_cast<PageDescriptor*>(RegionBaseOf(address) +
                                             sizeof(PageDescriptor) * PageNumberOf(address));
}

PageDescriptor* DescriptorAt(uint32_t link) {
    return reinterpret_cast<PageDescriptor*>(RegionBases[link >> 8] +
                                             sizeof(PageDescriptor) * (link & 255));
}

char* PageAt(uint32_t link) {
    return reinterpret_cast<char*>(RegionBases[link >> 8] + uintptr_t(link & 255) * kPageBytes);
}

FreeBlock* BlockAt(uint32_t link) {
    return reinterpret_cast<FreeBlock*>(RegionBases[link >> kBlockOffsetBits] +
                                        (uintptr_t(link & kBlockOffsetMask) << 3));
}

uint32_t BlockLink(uint32_t region, const void* block) {
    return region << kBlockOffsetBits | uint32_t((uintptr_t(block) & kRegionMask) >> 3);
}

uint32_t DescriptorLinkOfBlock(uint32_t block_link) {
    return block_link >> 9;
}

uint32_t ClassBytes(int size_class) {
    return uint32_t(8) << size_class;
}

int ClassFor(int32_t size_bytes) {
    return size_bytes <= 8 ? 0 : std::bit_width(uint32_t(size_bytes - 1)) - 3;
}

void PushFreeDescriptor(uint32_t link) {
    PageDescriptor* descriptor = DescriptorAt(link);
    descriptor->next = FreeDescriptors;
    descriptor->prev = 0;
    if (FreeDescriptors) DescriptorAt(FreeDescriptors)->prev = link;
    FreeDescriptors = link;
}

void UnlinkFreeDescriptor(uint32_t link) {
    PageDescriptor* descriptor = DescriptorAt(link);
    if (descriptor->prev) {
        DescriptorAt(descriptor->prev)->next = descriptor->next;
    } else {
        FreeDescriptors = descriptor->next;
    }
    if (descriptor->next) DescriptorAt(descriptor->next)->prev = descriptor->prev;
}

void UnlinkBlock(SizeClass& size_class, FreeBlock* block) {
    if (block->prev) {
        BlockAt(block->prev)->next = block->next;
    } else {
        size_class.free_head = block->next;
    }
    if (block->next) BlockAt(block->next)->prev = block->prev;
}

// True when the block (of a committed page of the class) is on the class's free list: its
// predecessor, or the list head, points at it. The predecessor link of a live block is
// whatever its owner wrote there, so it is checked before it is followed.
bool IsFreeBlock(int size_class, uint32_t link, const FreeBlock* block) {
    uint32_t prev = block->prev;
    if (prev == 0) return Classes[size_class].free_head == link;
    uint32_t region = prev >> kBlockOffsetBits;
    if (region >= RegionSlots || (RegionBases[region] & 1) != 0) return false;
    if (((prev >> 9) & 255) == 0) return false;
    if (DescriptorAt(DescriptorLinkOfBlock(prev))->size_class != size_class) return false;
    if (((prev & kBlockOffsetMask) << 3) & (ClassBytes(size_class) - 1)) return false;
    return BlockAt(prev)->next == link;
}

// The page descriptor of a live small block at this address of a region of ours, or null
// when the address is not one (descriptor page, free or uncommitted page, misaligned, free).
PageDescriptor* LiveSmallBlock(const void* block, uint32_t* link) {
    if (PageNumberOf(block) == 0) return nullptr;
    PageDescriptor* descriptor = DescriptorOf(block);
    if (descriptor->in_use == 0) return nullptr;
    int size_class = descriptor->size_class;
    if ((uintptr_t(block) & (ClassBytes(size_class) - 1)) != 0) return nullptr;
    *link = BlockLink(HeaderOf(RegionBaseOf(block))->number, block);
    if (IsFreeBlock(size_class, *link, static_cast<const FreeBlock*>(block))) return nullptr;
    return descriptor;
}

// ---- Regions and pages

bool TakeRegionSlot(uintptr_t base, uint32_t* number) {
    if (FreeRegionSlot != kNoRegion) {
        *number = FreeRegionSlot;
        FreeRegionSlot = uint32_t(RegionBases[FreeRegionSlot] >> 1);
    } else {
        if (RegionSlots == RegionCapacity) {
            if (RegionCapacity == kMaxRegions) return false;
            uint32_t capacity = RegionCapacity * 2;
            void* grown = HeapReallocate(RegionBases, capacity * sizeof(uintptr_t));
            if (!grown) return false;
            RegionBases = static_cast<uintptr_t*>(grown);
            RegionCapacity = capacity;
        }
        *number = RegionSlots++;
    }
    RegionBases[*number] = base;
    return true;
}

void ReturnRegionSlot(uint32_t number) {
    RegionBases[number] = uintptr_t(FreeRegionSlot) << 1 | 1;
    FreeRegionSlot = number;
}

// Reserves 1 MiB of address space aligned to 1 MiB, or returns 0.
uintptr_t ReserveAddressSpace() {
    // No MAP_NORESERVE: a PROT_NONE reservation costs no commit charge, and making a page
    // writable then charges it, so a commit the system cannot back fails in mprotect.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    void* hinted =
        mmap(reinterpret_cast<void*>(RegionCursor), kRegionBytes, PROT_NONE, flags, -1, 0);
    if (hinted == MAP_FAILED) return 0;
    if ((uintptr_t(hinted) & kRegionMask) == 0) return uintptr_t(hinted);
    munmap(hinted, kRegionBytes);
    // Twice the size always contains an aligned megabyte; the rest is given back.
    void* wide = mmap(nullptr, 2 * kRegionBytes, PROT_NONE, flags, -1, 0);
    if (wide == MAP_FAILED) return 0;
    uintptr_t start = uintptr_t(wide);
    uintptr_t base = (start + kRegionMask) & ~kRegionMask;
    uintptr_t end = start + 2 * kRegionBytes;
    if (base > start) munmap(wide, base - start);
    if (end > base + kRegionBytes) {
        munmap(reinterpret_cast<void*>(base + kRegionBytes), end - base - kRegionBytes);
    }
    return base;
}

// A new region becomes the pending empty region and puts its 255 pages at the front of the
// free descriptor list, in address order.
bool ReserveRegion() {
    uintptr_t base = ReserveAddressSpace();
    if (base == 0) return false;
    void* first_page = reinterpret_cast<void*>(base);
    uint32_t number = 0;
    if (mprotect(first_page, kPageBytes, PROT_READ | PROT_WRITE) != 0 ||
        !TakeRegionSlot(base, &number)) {
        munmap(first_page, kRegionBytes);
        return false;
    }
    if (!MapInsert(base >> 20)) {
        ReturnRegionSlot(number);
        munmap(first_page, kRegionBytes);
        return false;
    }
    ++RegionCount;
    RegionCursor = base + kRegionBytes;

    RegionHeader* header = HeaderOf(base);
    header->pages_in_use = 0;
    header->number = number;
    header->unused = 0;
    auto* descriptors = reinterpret_cast<PageDescriptor*>(base);
    uint32_t first = number << 8 | 1;
    uint32_t last = number << 8 | (kPagesPerRegion - 1);
    for (uint32_t page = 1; page < kPagesPerRegion; ++page) {
        PageDescriptor& descriptor = descriptors[page];
        descriptor.next = page + 1 < kPagesPerRegion ? (number << 8 | (page + 1)) : FreeDescriptors;
        descriptor.prev = page > 1 ? (number << 8 | (page - 1)) : 0;
        descriptor.in_use = 0;
        descriptor.size_class = kNoClass;
        descriptor.warm = 0;
        descriptor.warm_next = 0;
    }
    if (FreeDescriptors) DescriptorAt(FreeDescriptors)->prev = last;
    FreeDescriptors = first;
    PendingRegion = number;
    return true;
}

// Only the pending region is released, and it has no committed page: all its descriptors are
// on the free list.
void ReleaseRegion(uint32_t number) {
    uintptr_t base = RegionBases[number];
    for (uint32_t page = 1; page < kPagesPerRegion; ++page) {
        uint32_t link = number << 8 | page;
        UnlinkFreeDescriptor(link);
    }
    // Its warm pages leave the warm stack; the unmap below gives their memory back.
    for (uint32_t* at = &WarmHead; *at;) {
        PageDescriptor* descriptor = DescriptorAt(*at);
        if (*at >> 8 == number) {
            *at = descriptor->warm_next;
            --WarmPages;
        } else {
            at = &descriptor->warm_next;
        }
    }
    MapErase(base >> 20);
    ReturnRegionSlot(number);
    --RegionCount;
    Unpoison(reinterpret_cast<void*>(base), kRegionBytes);
    munmap(reinterpret_cast<void*>(base), kRegionBytes);
}

// Commits a page for the class and carves it into blocks linked in address order in front of
// the class's free list. The page becomes the class's cached empty page.
bool NewPage(int size_class) {
    if (FreeDescriptors == 0 && !ReserveRegion()) return false;
    uint32_t link = WarmHead ? WarmHead : FreeDescriptors;
    char* page = PageAt(link);
    PageDescriptor* descriptor = DescriptorAt(link);
    if (descriptor->warm) {
        descriptor->warm = 0;
        WarmHead = descriptor->warm_next;
        --WarmPages;
        Unpoison(page, kPageBytes);
    } else if (mprotect(page, kPageBytes, PROT_READ | PROT_WRITE) != 0) {
        return false;
    }
    UnlinkFreeDescriptor(link);
    uint32_t region = link >> 8;
    HeaderOf(RegionBases[region])->pages_in_use += 1;
    if (PendingRegion == region) PendingRegion = kNoRegion;

    SizeClass& owner = Classes[size_class];
    uint32_t block_bytes = ClassBytes(size_class);
    uint32_t count = uint32_t(kPageBytes) / block_bytes;
    uint32_t first = BlockLink(region, page);
    uint32_t step = block_bytes >> 3;
    for (uint32_t i = 0; i < count; ++i) {
        auto* block = reinterpret_cast<FreeBlock*>(page + i * block_bytes);
        block->next = i + 1 < count ? first + (i + 1) * step : owner.free_head;
        block->prev = i > 0 ? first + (i - 1) * step : 0;
    }
    if (owner.free_head) BlockAt(owner.free_head)->prev = first + (count - 1) * step;
    owner.free_head = first;
    for (uint32_t i = 0; i < count; ++i) ExposeBlock(page + i * block_bytes, block_bytes, 0);

    descriptor->size_class = uint8_t(size_class);
    descriptor->in_use = 0;
    owner.cached_page = link;
    return true;
}

// Gives the class's cached empty page back to the platform. A region left without pages
// becomes the pending one, and the region pending before it is released.
void ReleaseCachedPage(int size_class) {
    SizeClass& owner = Classes[size_class];
    uint32_t link = owner.cached_page;
    char* page = PageAt(link);
    uint32_t block_bytes = ClassBytes(size_class);
    for (uint32_t offset = 0; offset < kPageBytes; offset += block_bytes) {
        UnlinkBlock(owner, reinterpret_cast<FreeBlock*>(page + offset));
    }
    owner.cached_page = 0;
    PageDescriptor* descriptor = DescriptorAt(link);
    if (WarmPages < WarmPageLimit) {
        descriptor->warm = 1;
        descriptor->warm_next = WarmHead;
        WarmHead = link;
        ++WarmPages;
        Poison(page, kPageBytes);
    } else {
        Unpoison(page, kPageBytes);
        madvise(page, kPageBytes, MADV_DONTNEED);
        mprotect(page, kPageBytes, PROT_NONE);
    }
    descriptor->size_class = kNoClass;
    descriptor->in_use = 0;
    PushFreeDescriptor(link);

    uint32_t region = link >> 8;
    RegionHeader* header = HeaderOf(RegionBases[region]);
    header->pages_in_use -= 1;
    if (header->pages_in_use == 0) {
        if (PendingRegion != kNoRegion) ReleaseRegion(PendingRegion);
        PendingRegion = region;
    }
}

void* AllocateSmall(int32_t size_bytes) {
    int size_class = ClassFor(size_bytes);
    SizeClass& owner = Classes[size_class];
    if (owner.free_head == 0 && !NewPage(size_class)) return nullptr;
    uint32_t link = owner.free_head;
    FreeBlock* block = BlockAt(link);
    owner.free_head = block->next;
    if (block->next) BlockAt(block->next)->prev = 0;
    DescriptorOf(block)->in_use += 1;
    if (owner.cached_page == DescriptorLinkOfBlock(link)) owner.cached_page = 0;
    block->next = 0;
    block->prev = 0;
    ExposeBlock(block, ClassBytes(size_class), size_bytes);
    return block;
}

void ResetState() {
    HeapBlocks = nullptr;
    HeapBlockCount = 0;
    for (SizeClass& size_class : Classes) size_class = SizeClass{};
    FreeDescriptors = 0;
    PendingRegion = kNoRegion;
    WarmPages = 0;
    WarmHead = 0;
    RegionCursor = 0;
    RegionBases = nullptr;
    RegionSlots = 0;
    RegionCapacity = 0;
    FreeRegionSlot = kNoRegion;
    RegionCount = 0;
    Regions = RegionSet{};
}

void ReleaseEverything() {
    for (uint32_t number = 0; number < RegionSlots; ++number) {
        if ((RegionBases[number] & 1) == 0) {
            Unpoison(reinterpret_cast<void*>(RegionBases[number]), kRegionBytes);
            munmap(reinterpret_cast<void*>(RegionBases[number]), kRegionBytes);
        }
    }
    while (HeapBlocks) {
        HeapHeader* next = HeapBlocks->next;
        std::free(HeapBlocks);
        HeapBlocks = next;
    }
    ResetState();
}

}  // namespace

bool CreateMemoryManager() {
    if (Ready) return true;
    ResetState();
    Regions.slots = static_cast<uint64_t*>(HeapAllocate(kFirstMapSlots * sizeof(uint64_t)));
    RegionBases = static_cast<uintptr_t*>(HeapAllocate(kFirstRegionSlots * sizeof(uintptr_t)));
    if (!Regions.slots || !RegionBases) {
        ReleaseEverything();
        return false;
    }
    std::memset(Regions.slots, 0, kFirstMapSlots * sizeof(uint64_t));
    Regions.capacity = kFirstMapSlots;
    RegionCapacity = kFirstRegionSlots;
    if (!ReserveRegion()) {
        ReleaseEverything();
        return false;
    }
    Ready = true;
    return true;
}

void* Allocate(int32_t size_bytes) {
    if (!Ready && !CreateMemoryManager()) OutOfMemory();
    if (size_bytes <= 0) size_bytes = 1;
    if (size_bytes <= kLargestSmallBytes) {
        if (void* block = AllocateSmall(size_bytes)) return block;
    }
    void* block = HeapAllocate(HeapBytesFor(size_bytes));
    if (!block) OutOfMemory();
    return block;
}

void Free(void* block) {
    // After DestroyMemoryManager nothing handed out before is live.
    if (!block || !Ready) return;
    uintptr_t base = RegionBaseOf(block);
    if (!MapContains(base >> 20)) {
        HeapFree(block);
        return;
    }
    uint32_t link = 0;
    PageDescriptor* descriptor = LiveSmallBlock(block, &link);
    if (!descriptor) return;
    int size_class = descriptor->size_class;
    SizeClass& owner = Classes[size_class];
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = owner.free_head;
    free_block->prev = 0;
    if (owner.free_head) BlockAt(owner.free_head)->prev = link;
    owner.free_head = link;
    ExposeBlock(block, ClassBytes(size_class), 0);
    descriptor->in_use -= 1;
    if (descriptor->in_use == 0) {
        uint32_t page = DescriptorLinkOfBlock(link);
        if (owner.cached_page != 0 && owner.cached_page != page) ReleaseCachedPage(size_class);
        owner.cached_page = page;
    }
}

void* Reallocate(void* block, int32_t size_bytes) {
    if (!block) return size_bytes <= 0 ? nullptr : Allocate(size_bytes);
    if (size_bytes <= 0) {
        Free(block);
        return nullptr;
    }
    if (!Ready) return nullptr;
    if (MapContains(RegionBaseOf(block) >> 20)) {
        uint32_t link = 0;
        PageDescriptor* descriptor = LiveSmallBlock(block, &link);
        if (!descriptor) return nullptr;
        int32_t class_bytes = int32_t(ClassBytes(descriptor->size_class));
        if ((size_bytes <= 8 && class_bytes <= 8) ||
            (class_bytes / 4 < size_bytes && size_bytes <= class_bytes)) {
            ExposeBlock(block, uint32_t(class_bytes), size_bytes);
            return block;
        }
        void* moved = Allocate(size_bytes);
        Unpoison(block, size_t(class_bytes));  // the copy reads up to the whole class
        std::memcpy(moved, block, size_t(size_bytes < class_bytes ? size_bytes : class_bytes));
        Free(block);
        return moved;
    }
    if (size_bytes > kLargestHeapShrinkBytes) {
        // Within the granule the block already has (a text growing a few bytes at a time):
        // nothing changes.
        if (HeapBytesFor(size_bytes) == HeapSize(block)) return block;
        void* resized = HeapReallocate(block, HeapBytesFor(size_bytes));
        if (!resized) OutOfMemory();
        return resized;
    }
    size_t old_bytes = HeapSize(block);
    void* moved = Allocate(size_bytes);
    std::memcpy(moved, block, size_t(size_bytes) < old_bytes ? size_t(size_bytes) : old_bytes);
    HeapFree(block);
    return moved;
}

// The regions go too, not only the heap: the manager can be created again afterwards (the
// first Allocate does so), and a new region map would not know the old regions' blocks.
void DestroyMemoryManager() {
    if (!Ready) return;
    Ready = false;
    ReleaseEverything();
}

MemoryBlockInfo MemoryBlockInfoForTests(const void* block) {
    MemoryBlockInfo info{};
    if (!block || !Ready) return info;
    if (MapContains(RegionBaseOf(block) >> 20)) {
        uint32_t link = 0;
        if (PageDescriptor* descriptor = LiveSmallBlock(block, &link)) {
            info.small_block = true;
            info.class_bytes = int32_t(ClassBytes(descriptor->size_class));
            info.page = reinterpret_cast<const void*>(uintptr_t(block) & ~(kPageBytes - 1));
        }
        return info;
    }
    for (const HeapHeader* header = HeapBlocks; header; header = header->next) {
        if (header + 1 == block) {
            info.heap_block = true;
            info.heap_bytes = header->size_bytes;
            break;
        }
    }
    return info;
}

MemoryStats MemoryStatsForTests() {
    MemoryStats stats{};
    stats.ready = Ready;
    if (!Ready) return stats;
    stats.regions = RegionCount;
    stats.warm_pages = WarmPages;
    for (uint32_t number = 0; number < RegionSlots; ++number) {
        if ((RegionBases[number] & 1) == 0) {
            stats.committed_pages += int32_t(HeaderOf(RegionBases[number])->pages_in_use);
        }
    }
    for (int size_class = 0; size_class < kClassCount; ++size_class) {
        uint32_t page = Classes[size_class].cached_page;
        stats.cached_page[size_class] = page ? PageAt(page) : nullptr;
    }
    stats.pending_region = PendingRegion != kNoRegion
                               ? reinterpret_cast<const void*>(RegionBases[PendingRegion])
                               : nullptr;
    // The region map and the region table are heap blocks of the manager itself.
    stats.heap_blocks = HeapBlockCount - 2;
    return stats;
}

void SetWarmPageLimitForTests(int32_t pages) {
    WarmPageLimit = pages < 0 ? kWarmPageLimit : pages;
}
