// The comparison networks of the small median windows (engine/median/
// networks.h), on every input of 0s and 1s they can be given: by the 0-1
// principle a network of minima and maxima that is right on all of them is
// right on all bytes (thresholding commutes with minimum and maximum, and
// keeps columns sorted).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/median/networks.h"

namespace qgen::median {
namespace {

template <int C>
void ExpectColumnsSorted() {
  constexpr int L = 2 * C + 1;
  for (uint32_t input = 0; input < (1u << L); ++input) {
    int v[L];
    for (int i = 0; i < L; ++i) v[i] = (input >> i) & 1;
    for (const Exchange& e : Networks<C>::kSortColumn) {
      const int low = std::min(v[e.low], v[e.high]), high = std::max(v[e.low], v[e.high]);
      v[e.low] = low, v[e.high] = high;
    }
    for (int i = 0; i + 1 < L; ++i) ASSERT_LE(v[i], v[i + 1]) << "radius " << C << ", input " << input;
  }
}

// Every choice of how many 0s start each sorted column, 64 choices at a
// time in the bits of a word; the selected place must hold 1 exactly where
// fewer than rank + 1 samples are 0, the rank-th smallest (from 0) of
// L^2 / 2 - 1 being 1 then.
template <int C>
void ExpectRankSelected() {
  using N = Networks<C>;
  constexpr int L = 2 * C + 1, rank = L * L / 2 - 1;
  int64_t cases = 1;
  for (int t = 0; t < L; ++t) cases *= L + 1;
  for (int64_t first = 0; first < cases; first += 64) {
    uint64_t places[N::kPlaces] = {}, expected = 0;
    for (int bit = 0; bit < 64 && first + bit < cases; ++bit) {
      int64_t k = first + bit;
      int zeros = 0;
      for (int t = 0; t < L; ++t, k /= L + 1) {
        const int z = static_cast<int>(k % (L + 1));
        zeros += z;
        for (int i = z; i < L; ++i) places[t * L + i] |= uint64_t{1} << bit;
      }
      if (zeros <= rank) expected |= uint64_t{1} << bit;
    }
    for (const Step& s : N::kSelect) places[s.to] = s.max ? places[s.a] | places[s.b] : places[s.a] & places[s.b];
    ASSERT_EQ(places[N::kResult], expected) << "radius " << C << ", inputs from " << first;
  }
}

TEST(MedianNetworks, ColumnNetworksSortEveryInput) {
  ExpectColumnsSorted<1>();
  ExpectColumnsSorted<2>();
  ExpectColumnsSorted<3>();
}

TEST(MedianNetworks, WindowNetworksSelectTheRankFromEverySortedInput) {
  ExpectRankSelected<1>();
  ExpectRankSelected<2>();
  ExpectRankSelected<3>();
}

}  // namespace
}  // namespace qgen::median
