#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qgen {

// One replacement of bytes in a program: at `offset`, `removed` gives way to
// `inserted`.
struct Splice {
  int64_t offset = 0;
  std::vector<uint8_t> removed;
  std::vector<uint8_t> inserted;
};

// One change of a program as the undo history keeps it: splices in rising
// offset order, none overlapping another, offsets counted in the program
// before the change.
using EditStep = std::vector<Splice>;

// The program after the step. Each splice's `removed` bytes must be the
// program's bytes at its offset; at the end of the program they may go on
// past it (a record cut short, removed as replay reads it).
std::vector<uint8_t> ApplyStep(std::span<const uint8_t> program, const EditStep& step);

// The step that takes the program after `step` back to the one before it.
EditStep InverseOf(const EditStep& step);

// The changes that can be undone and redone. A new change after an undo
// drops what could have been redone.
struct EditHistory {
  std::vector<EditStep> undo;
  std::vector<EditStep> redo;

  void Clear() {
    undo.clear();
    redo.clear();
  }
};

}  // namespace qgen
