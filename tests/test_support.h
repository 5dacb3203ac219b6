#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program/engine.h"

namespace qgen::test {

// A fresh engine on the heap (its layers are 16 MiB).
inline std::unique_ptr<Engine> NewEngine() { return std::make_unique<Engine>(); }

inline uint8_t Pixel(const Engine& e, int layer, int channel, int x, int y) {
  return e.layers.plane(layer, channel)[y * e.layers.width() + x];
}

// The bytes of one record built by operand names.
inline std::vector<uint8_t> Encoded(Opcode opcode, std::initializer_list<NamedOperand> operands) {
  return EncodeRecord(MakeRecord(opcode, operands));
}

// Every byte of every plane of every layer, for comparing whole results.
std::vector<uint8_t> Snapshot(const Engine& engine);

// Fills every plane of a layer with bytes from a fixed pseudo-random sequence.
void FillRandom(Engine& engine, int layer, uint32_t seed);

// A directory of its own under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// `n` bytes of noise, the same for the same seed.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A program run with its standard error on a terminal (a pseudo-terminal),
// as a user at a terminal sees it.
struct TerminalRun {
  bool exitedZero = false;  // it ran to its end and exited with 0
  std::string shown;        // what it wrote to the terminal
};
// Runs `binary` with `args` (the first is its name), standard output going
// to the file `output` (created or truncated).
TerminalRun RunOnTerminal(const std::string& binary, const std::vector<std::string>& args,
                          const std::filesystem::path& output);

}  // namespace qgen::test
