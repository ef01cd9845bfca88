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
// A size of 0 or less counts as 1 byte. Blocks are not cleared.
void* Allocate(int32_t size_bytes);

// A null block is ignored; so is a small block that is foreign or already free.
void Free(void* block);

// Null block: Allocate (or null for size <= 0). Size <= 0: frees and returns null.
// A small block stays in place while the new size stays within its class and above a
// quarter of it.
void* Reallocate(void* block, int32_t size_bytes);

// Releases the private heap (every large block at once); small-block regions are left to
// the process end.
void DestroyMemoryManager();
