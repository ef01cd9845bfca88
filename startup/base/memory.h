// The run-time's one allocator: a small-block layer of ten power-of-two size classes carved
// from 4 KiB pages inside 1 MiB-aligned regions, over a private heap for large blocks.
// Every dynamic structure of the run-time (texts, media values, value tables, execution code)
// is allocated here. Single-threaded: only the interpreter thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the manager; a second call reports success at once. False when the heap, the
// region map or the first region cannot be had (start-up then exits with 253).
bool CreateMemoryManager();

// Never returns without a block: out of memory ends the process through OutOfMemory.
// A size of 0 or less counts as 1 byte. Blocks are not cleared. Called before
// CreateMemoryManager (or after DestroyMemoryManager) it creates the manager first, so that
// objects built before start-up's own call can allocate.
void* Allocate(int32_t size_bytes);

// A null block is ignored; so is a small block that is foreign or already free.
void Free(void* block);

// Null block: Allocate (or null for size <= 0). Size <= 0: frees and returns null.
// A small block stays in place while the new size stays within its class and above a
// quarter of it. A small-block address that is not a live block gives null.
void* Reallocate(void* block, int32_t size_bytes);

// Releases the private heap (every large block at once) and the small-block regions; every
// block handed out before is gone. Part of the exit procedure.
void DestroyMemoryManager();

// What the manager knows of one address; for tests and diagnostics only.
struct MemoryBlockInfo {
    bool small_block;     // a live block of the small-block layer
    bool heap_block;      // a live block of the private heap
    int32_t class_bytes;  // size class of a small block, else 0
    size_t heap_bytes;    // reserved (rounded) size of a heap block, else 0
    const void* page;     // the 4 KiB page of a small block, else null
};

// The manager's bookkeeping as a whole; for tests and diagnostics only.
struct MemoryStats {
    bool ready;                   // created and not destroyed
    int32_t regions;              // small-block regions reserved
    int32_t committed_pages;      // block pages committed (descriptor pages not counted)
    int32_t warm_pages;           // released pages not yet decommitted
    const void* cached_page[10];  // the cached empty page of each class, or null
    const void* pending_region;   // the one empty region kept reserved, or null
    int32_t heap_blocks;          // live blocks of the private heap
};

// Looks at a block without touching the manager's state; any address may be asked about.
MemoryBlockInfo MemoryBlockInfoForTests(const void* block);
MemoryStats MemoryStatsForTests();
// How many released pages may stay committed; negative restores the default.
void SetWarmPageLimitForTests(int32_t pages);
