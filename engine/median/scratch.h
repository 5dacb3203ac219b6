#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qgen::median {

// Memory for the column counts, carved out of spare planes of the temporary
// layer (and a small buffer of the caller's): at 256 x 256 they hold
// everything, so a pass needs nothing beyond the temporary layer. Small
// layers lend too little and get a buffer of their own.
class Scratch {
 public:
  struct Region {
    uint8_t* data;
    size_t size;
  };
  // `total`: all that will be taken, the size of the own buffer if the
  // regions run short.
  Scratch(std::vector<Region> regions, size_t total) : regions_(std::move(regions)), total_(total) {}

  // 16-byte aligned when bytes is a multiple of 16 and the regions are.
  void* Take(size_t bytes);

 private:
  std::vector<Region> regions_;
  size_t total_;
  size_t current_ = 0, used_ = 0, ownUsed_ = 0;
  std::unique_ptr<uint8_t[]> own_;
};

}  // namespace qgen::median
