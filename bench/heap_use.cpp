/*
 * Counts the heap by replacing the global operator new and delete. Every form calls Take or Give,
 * which add or subtract the allocator's usable size of the block in one atomic counter and raise a
 * second atomic to the highest count seen. HeapHeld, ResetHeapPeak and HeapPeak read and rebase
 * those two counters, so a caller resets the peak, runs an operation and subtracts what was held
 * before.
 */
#include "bench/heap_use.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace qgen::bench {
namespace {

std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};

void* Take(size_t size, size_t alignment) {
  // A zero-byte request becomes one byte, so that a success never comes back as null and reads as
  // a failure.
  if (size == 0) size = 1;
  // aligned_alloc takes a size that is a multiple of the alignment, so 100 bytes at alignment 64
  // round up to (100 + 63) / 64 * 64 = 128. The plain forms pass alignment 0 and go to malloc.
  void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                  : std::malloc(size);
  if (!p) return nullptr;
  // fetch_add returns the count before the add, so adding the block size again gives the count
  // after it.
  const size_t now = held.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t high = peak.load(std::memory_order_relaxed);
  // When it fails, compare_exchange_weak reloads high. The loop therefore ends once peak is at
  // least now, whichever thread raised it.
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
  return p;
}

void Give(void* p) {
  if (!p) return;
  // The block's size is read before free, while the block is still allocated.
  held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

void* TakeOrThrow(size_t size, size_t alignment) {
  void* p = Take(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

size_t HeapHeld() { return held.load(std::memory_order_relaxed); }
void ResetHeapPeak() { peak.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed); }
size_t HeapPeak() { return peak.load(std::memory_order_relaxed); }

}  // namespace qgen::bench

using qgen::bench::Give;
using qgen::bench::Take;
using qgen::bench::TakeOrThrow;

void* operator new(size_t size) { return TakeOrThrow(size, 0); }
void* operator new[](size_t size) { return TakeOrThrow(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return TakeOrThrow(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return TakeOrThrow(size, static_cast<size_t>(a)); }
// The sized and aligned deletes ignore their extra arguments, because Give takes the size from the
// block itself.
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<size_t>(a));
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
