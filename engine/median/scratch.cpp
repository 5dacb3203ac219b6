/*
 * Hands out requests in order from the lent regions, skipping any region too small for the next
 * one, then from one buffer of its own.
 */
#include "engine/median/scratch.h"

#include <new>

#include "engine/fatal.h"

namespace qgen::median {

void* Scratch::Take(size_t bytes) {
  while (current_ < regions_.size() && used_ + bytes > regions_[current_].size) ++current_, used_ = 0;
  if (current_ < regions_.size()) {
    void* p = regions_[current_].data + used_;
    used_ += bytes;
    return p;
  }
  // Allocated once, at `total_` bytes, on the first request the regions cannot hold; later
  // requests are carved from it in turn.
  if (!own_) {
    own_.reset(new (std::nothrow) uint8_t[total_]);
    if (!own_) Fatal("tex_gen memory");
  }
  void* p = own_.get() + ownUsed_;
  ownUsed_ += bytes;
  return p;
}

}  // namespace qgen::median
