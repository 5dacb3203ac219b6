#pragma once

#include <cstdint>

namespace qgen {

// The pseudo-random generator of create/cells. Its sequence is part of the
// .bin format (a recorded seed must give the same points everywhere), so it is
// this fixed linear congruential generator, never the C library's.
class RandGenerator {
 public:
  void srand(uint32_t seed) { state_ = seed; }

  // Next value, 0..32767.
  int32_t rand() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
  }

 private:
  uint32_t state_ = 1;
};

}  // namespace qgen
