#include "program/edit_history.h"

#include <algorithm>

namespace qgen {

std::vector<uint8_t> ApplyStep(std::span<const uint8_t> program, const EditStep& step) {
  std::vector<uint8_t> out;
  int64_t grown = 0;
  for (const Splice& s : step) grown += static_cast<int64_t>(s.inserted.size()) - static_cast<int64_t>(s.removed.size());
  out.reserve(static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(program.size()) + grown)));
  size_t from = 0;
  for (const Splice& s : step) {
    const auto at = static_cast<size_t>(s.offset);
    out.insert(out.end(), program.begin() + static_cast<std::ptrdiff_t>(from),
               program.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), s.inserted.begin(), s.inserted.end());
    // A record cut short at the end is removed whole, as replay reads it.
    from = std::min(at + s.removed.size(), program.size());
  }
  out.insert(out.end(), program.begin() + static_cast<std::ptrdiff_t>(from), program.end());
  return out;
}

EditStep InverseOf(const EditStep& step) {
  EditStep inverse;
  inverse.reserve(step.size());
  // Each splice moves the ones after it by what it adds.
  int64_t shift = 0;
  for (const Splice& s : step) {
    inverse.push_back({s.offset + shift, s.inserted, s.removed});
    shift += static_cast<int64_t>(s.inserted.size()) - static_cast<int64_t>(s.removed.size());
  }
  return inverse;
}

}  // namespace qgen
