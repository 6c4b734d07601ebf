#pragma once

// The C library's allocator, tuned for a process that keeps making and dropping large buffers
// (decoded frames, window backing stores) as displays come and go.
namespace AllocatorTuning {

// Call once, first thing in main(). glibc raises its mmap threshold to the size of every large
// block freed, so after the first display goes, frames and backing stores of that size come from
// the heaps, where freed memory stays resident: the set grew by 100 MiB over the first re-plugs. A
// fixed threshold keeps them mapped, and gives them back when freed.
void returnLargeBlocksToTheSystem();

} // namespace AllocatorTuning
