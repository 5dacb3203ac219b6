// Writes the programs of tests/data/golden: seeded random programs that use
// every operation with operands spread over their whole width, on a few
// layers so that later records work on what earlier ones made. Their layers'
// digests are kept in tests/data/layer_digests.txt; any change to the
// engine that moves a single pixel of them shows. Run: make_golden DIR
//
// The bytes are written straight from the operand widths, so the files do
// not depend on how the rest of the code builds records. Once committed the
// files are data: changing this generator means writing new files, not
// changing what the old ones hold.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/file_io.h"
#include "program/opcodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint32_t state_;
};

// A layer among the few the program works on, now and then layer 63 or one
// that does not exist.
int PickLayer(Random& r) {
  if (r.chance(3)) return 64 + r.below(192);
  if (r.chance(5)) return 63;
  return r.below(6);
}

// Operands that would make a record take seconds (a median of 255 passes,
// thousands of octaves of work) are kept to what a texture set uses, so the
// whole corpus replays in a few seconds.
int PickOperand(Random& r, const qgen::OpcodeInfo& info, const qgen::OperandInfo& op) {
  using K = qgen::OperandKind;
  using enum qgen::Opcode;
  switch (op.kind) {
    case K::Layer: return PickLayer(r);
    case K::Mask: return r.chance(5) ? r.below(256) : r.below(16);
    case K::PairMask: return r.below(256);
    case K::Channel: return r.chance(4) ? 4 + r.below(252) : r.below(4);
    case K::MapChannels: return r.chance(4) ? r.below(256) : r.below(4) | (r.below(4) << 4);
    case K::Word:
    case K::SignedWord: return r.chance(50) ? r.below(65536) : (r.below(1024) - 512) & 0xFFFF;
    case K::Text: return 0;
    case K::Byte: break;
  }
  const auto is = [&](qgen::Opcode opcode, std::string_view name) {
    return info.opcode == qgen::OpcodeByte(opcode) && op.name == name;
  };
  if (is(BlursMedian, "matrix")) return r.chance(80) ? r.below(8) : r.below(256);
  if (is(BlursNormal, "iterations") || is(BlursMedian, "iterations"))
    return r.chance(10) ? 0 : 1 + r.below(3);
  if (is(CreateText, "size")) return r.chance(80) ? 8 + r.below(56) : r.below(256);
  if (is(CreateText, "font")) return r.chance(90) ? r.below(8) : r.below(256);
  if (is(CreatePerlin, "octaves")) return r.chance(90) ? r.below(16) : r.below(256);
  return r.below(256);
}

std::string PickText(Random& r) {
  static const char* kTexts[] = {"TOP", "Ala\r\nma kota", "\xa5\xb9\xc6\xe6 zolw", "abc\rdef\nghi",
                                 "0123456789", ""};
  return kTexts[r.below(static_cast<int>(std::size(kTexts)))];
}

void AppendRecord(Bytes& out, Random& r, const qgen::OpcodeInfo& info) {
  out.push_back(info.opcode);
  for (size_t i = 0; i < info.operands.size(); ++i) {
    const qgen::OperandInfo& op = info.operands[i];
    if (op.kind == qgen::OperandKind::Text) {
      const std::string text = PickText(r);
      out.push_back(static_cast<uint8_t>(text.size() >> 8));
      out.push_back(static_cast<uint8_t>(text.size() & 0xFF));
      out.insert(out.end(), text.begin(), text.end());
      continue;
    }
    const int v = PickOperand(r, info, op);
    if (qgen::OperandWidth(op.kind) == 2) out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
  }
}

Bytes Program(uint32_t seed, int records) {
  Random r(seed);
  const auto table = qgen::Opcodes();
  Bytes out;
  // Every program starts from something to work on.
  AppendRecord(out, r, qgen::InfoOf(r.chance(50) ? qgen::Opcode::CreatePerlin : qgen::Opcode::CreateSub));
  const int firstNonOpcode = static_cast<int>(table.size()) + 1;
  for (int k = 1; k < records; ++k) {
    if (r.chance(2)) {
      out.push_back(static_cast<uint8_t>(firstNonOpcode + r.below(256 - firstNonOpcode)));
      continue;
    }
    AppendRecord(out, r, table[r.below(static_cast<int>(table.size()))]);
  }
  // Some programs end with a record cut short.
  if (r.chance(25)) {
    const size_t start = out.size();
    AppendRecord(out, r, table[r.below(static_cast<int>(table.size()))]);
    const size_t length = out.size() - start;
    if (length > 1) out.resize(start + 1 + r.below(static_cast<int>(length - 1)));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_golden DIR\n");
    return 2;
  }
  for (uint32_t seed = 1; seed <= 48; ++seed) {
    char name[32];
    std::snprintf(name, sizeof name, "random-%02u.bin", seed);
    const auto path = std::filesystem::path(argv[1]) / name;
    if (const qgen::FileResult written = qgen::WriteWholeFile(path, Program(seed, 32)); !written) {
      std::fprintf(stderr, "make_golden: %s\n", written.message.c_str());
      return 1;
    }
  }
  return 0;
}
