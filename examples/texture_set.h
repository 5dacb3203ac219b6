#pragma once

#include <cstdint>
#include <vector>

namespace qgen {

// A realistic texture set, as an artist would build one for a production:
// 60 layers of 5 to 10 records each (a generator, then colour changes,
// distortions, blurs at typical radii and combinations with earlier layers),
// about 450 records in all, made from a seed. The benchmarks replay it, the
// tests compare players on it, and examples/texture_set.bin is the one of
// seed 1.
std::vector<uint8_t> RealisticTextureSet(uint32_t seed = 1);

}  // namespace qgen
