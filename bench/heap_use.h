#pragma once

// The heap an operation takes while it runs: ops_bench replaces the global
// allocation functions with counting ones, so that the bytes held at once
// above a starting point can be read after a call.
#include <cstddef>

namespace qgen::bench {

// Bytes the heap holds now (as the allocator sizes its blocks).
size_t HeapHeld();
// Forgets the highest figure seen so far: from now on it starts at HeapHeld().
void ResetHeapPeak();
// The most the heap held at once since ResetHeapPeak.
size_t HeapPeak();

}  // namespace qgen::bench
