// Writes the hostile programs of tests/data/hostile: operands the pages never
// produce, records cut short, lengths that run past the end. Every one must
// replay to completion, the same way every time. Run: make_hostile DIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/file_io.h"
#include "program/opcodes.h"

namespace {

using qgen::OperandKind;
using Bytes = std::vector<uint8_t>;
using enum qgen::Opcode;

// Appends the encoded bytes of `record` to the end of `program`, so records land in the file in
// call order.
void Add(Bytes& program, const qgen::Record& record) {
  const Bytes bytes = qgen::EncodeRecord(record);
  program.insert(program.end(), bytes.begin(), bytes.end());
}

// One record of every opcode whose operands are chosen by their kind.
Bytes EveryOpcode(int (*value)(OperandKind, int index)) {
  // Each opcode listed by `qgen::Opcodes()` gives exactly one record, in that list's order;
  // operands past `info.operands.size()` keep whatever a default `Record` holds.
  Bytes program;
  for (const qgen::OpcodeInfo& info : qgen::Opcodes()) {
    qgen::Record r;
    r.opcode = info.opcode;
    for (size_t i = 0; i < info.operands.size(); ++i) {
      // A text operand gets a fixed text with a CR LF inside and its own length as the value, here
      // 13, so the record's length agrees with the text that follows it; a second text operand
      // would reuse the same text.
      if (info.operands[i].kind == OperandKind::Text) {
        r.text = "Hostile\r\ntext";
        r.args[i] = static_cast<int32_t>(r.text.size());
      } else {
        // Every other operand comes from the caller's rule, which sees its kind and its index in
        // the record.
        r.args[i] = value(info.operands[i].kind, static_cast<int>(i));
      }
    }
    Add(program, r);
  }
  return program;
}

// Records of `opcode` with the operand called `name` set to each of
// `values`, the other operands valid.
Bytes Varying(qgen::Opcode opcode, std::string_view name, std::initializer_list<int> values) {
  // The name is looked up among the opcode's operands; a name it does not have yields a negative
  // index.
  const qgen::OpcodeInfo& info = qgen::InfoOf(opcode);
  const int index = qgen::OperandIndex(info, name);
  // An unknown operand name stops the builder outright, so a misspelt name cannot write a file
  // that quietly varies nothing.
  if (index < 0) {
    std::fprintf(stderr, "make_hostile: %s has no operand %.*s\n", info.name.data(),
                 static_cast<int>(name.size()), name.data());
    std::abort();
  }
  Bytes program;
  for (int v : values) {
    qgen::Record r;
    r.opcode = info.opcode;
    for (size_t i = 0; i < info.operands.size(); ++i) {
      const OperandKind kind = info.operands[i].kind;
      // Defaults that fit each kind: layer 1, mask 15, and 100 for every other kind except the
      // ones reset just below.
      r.args[i] = kind == OperandKind::Layer ? 1 : kind == OperandKind::Mask ? 15 : 100;
      // Channel and map-channel operands start at channel 0.
      if (kind == OperandKind::Channel || kind == OperandKind::MapChannels) r.args[i] = 0;
      // A text operand gets length 0 and `r.text` stays empty, so no text bytes follow.
      if (kind == OperandKind::Text) r.args[i] = 0;
    }
    // Only the named operand takes `v`; one record is emitted for each value, in the order given.
    r.args[index] = v;
    Add(program, r);
  }
  return program;
}

// Builds one record from named operands and encodes it, for records that need a hand-picked set of
// values.
Bytes Encoded(qgen::Opcode opcode, std::initializer_list<qgen::NamedOperand> operands) {
  return qgen::EncodeRecord(qgen::MakeRecord(opcode, operands));
}

// Joins byte runs in order, e.g. `base` followed by the records under test.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A text record whose length field says `length` but only `present` text
// bytes follow before the file ends.
Bytes TextPastTheEnd(int length, int present) {
  // The length goes into two bytes, high byte first: 300 gives 0x01 then 0x2C, and 65535 gives
  // 0xFF 0xFF.
  Bytes b = {qgen::OpcodeByte(CreateText), 2, 15, static_cast<uint8_t>(length >> 8),
             static_cast<uint8_t>(length & 0xFF)};
  // Appends `present` letters cycling from A to Z, fewer than `length` claims, so the stream ends
  // mid-text.
  for (int i = 0; i < present; ++i) b.push_back(static_cast<uint8_t>('A' + i % 26));
  return b;
}

// One file to write: its name inside the target directory and its full contents.
struct Program {
  const char* file;
  Bytes bytes;
};

// Every program except the last three starts with `base`; `all-ff.bin`, `one-byte-26.bin` and
// `empty.bin` stand alone, the last being a file of zero bytes.
std::vector<Program> Programs() {
  // A plasma to work on first, so the hostile records have something to move.
  const Bytes base = Concat({
      Encoded(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 8}, {"seed", 1}}),
      Encoded(CreatePerlin, {{"layer", 2}, {"mask", 15}, {"octaves", 6}, {"multiplier", 200}, {"seed", 3}}),
      Encoded(LayerCopy, {{"destination", 62}, {"source", 1}, {"pairs", 0xFF}}),
  });
  // The file names here must match the committed corpus one for one, which
  // `CommittedProgramsAreWhatTheBuilderWrites` checks.
  std::vector<Program> programs = {
      {"zero-operands.bin", Concat({base, EveryOpcode([](OperandKind, int) { return 0; })})},
      {"ff-operands.bin", Concat({base, EveryOpcode([](OperandKind k, int) {
                                    // Word and signed-word operands get 0xFFFF, every other
                                    // non-text kind 0xFF.
                                    return k == OperandKind::Word || k == OperandKind::SignedWord ? 0xFFFF : 0xFF;
                                  })})},
      // The largest operands that still name layers and channels: the
      // heaviest work a record can ask for.
      {"heaviest-in-range.bin", Concat({base, EveryOpcode([](OperandKind k, int i) {
                                          switch (k) {
                                            // The operand at index 0 gets layer 63 and every other
                                            // layer operand layer 62, so a record with several
                                            // layer operands works across two different layers.
                                            case OperandKind::Layer: return i == 0 ? 63 : 62;
                                            case OperandKind::Channel: return 3;
                                            case OperandKind::MapChannels: return 0x33;
                                            case OperandKind::Word: return 0xFFFF;
                                            // 0x7FFF is the largest positive value of a signed
                                            // 16-bit word.
                                            case OperandKind::SignedWord: return 0x7FFF;
                                            default: return 0xFF;
                                          }
                                        })})},
      {"layers-out-of-range.bin",
       Concat({base, Varying(CreateEnvirotment, "layer", {64, 255}), Varying(DistortMap, "map_x", {64, 200}),
               Varying(DistortMap, "map_y", {64, 255}), Varying(LayerCopy, "destination", {64, 255}),
               Varying(LayerCopy, "source", {64, 255}), Varying(ColorMapHsv, "hue_layer", {64}),
               Varying(ColorMapHsv, "saturation_layer", {255}), Varying(BlursDirect, "source", {64, 255}),
               Varying(CreateText, "layer", {64, 255})})},
      {"channels-out-of-range.bin",
       Concat({base, Varying(LayerShade, "channel", {4, 255}), Varying(ColorColorize, "channel", {4, 255}),
               Varying(ColorMapHsv, "hue_channel", {4, 255}), Varying(ColorMapHsv, "saturation_channel", {4, 255}),
               Varying(DistortMap, "channels", {0x04, 0x40, 0x4F, 0xF4, 0xFF})})},
      {"perlin-octaves.bin", Concat({base, Varying(CreatePerlin, "octaves", {31, 32, 33, 100, 255})})},
      {"twirl-radius.bin",
       Concat({base, Varying(DistortTwirl, "radius", {0, 1}), Varying(DistortTwirl, "angle", {0, 255}),
               Encoded(DistortTwirl, {{"layer", 1}, {"radius", 0}, {"angle", 0}}),
               Encoded(DistortTwirl, {{"layer", 1}, {"radius", 1}, {"angle", 255}})})},
      {"direct-distance-zero.bin", Concat({base, Varying(BlursDirect, "distance_channel", {0, 1, 2, 3})})},
      {"font-index.bin",
       Concat({base,
               Encoded(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "eight"}, {"size", 30}, {"font", 8}}),
               Encoded(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "many"}, {"size", 30}, {"font", 255}})})},
      {"scale-extremes.bin",
       Concat({base, Encoded(ColorScale, {{"layer", 1}, {"mask", 15}, {"low", -32768}, {"high", 32767}}),
               Encoded(ColorScale, {{"layer", 1}, {"mask", 15}, {"low", 32767}, {"high", -32768}}),
               Encoded(ColorScale, {{"layer", 1}, {"mask", 15}, {"low", -32768}, {"high", -32768}})})},
      {"text-65535-past-the-end.bin", Concat({base, TextPastTheEnd(65535, 40)})},
      {"text-300-past-the-end.bin", Concat({base, TextPastTheEnd(300, 299)})},
      {"text-length-cut.bin", Concat({base, Bytes{26, 1, 15, 0xFF}})},
      {"cut-scale.bin", Concat({base, Bytes{16, 1, 15, 0x80}})},
      {"all-ff.bin", Bytes(4096, 0xFF)},
      {"one-byte-26.bin", Bytes{26}},
      {"empty.bin", Bytes{}},
  };
  return programs;
}

}  // namespace

// Exits 2 on wrong usage, 1 at the first file that cannot be written (files after it are not
// attempted), and 0 once every program is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile DIR\n");
    return 2;
  }
  for (const Program& p : Programs()) {
    // Each file goes straight into DIR under its fixed name.
    const auto path = std::filesystem::path(argv[1]) / p.file;
    if (const qgen::FileResult written = qgen::WriteWholeFile(path, p.bytes); !written) {
      std::fprintf(stderr, "make_hostile: %s\n", written.message.c_str());
      return 1;
    }
  }
  return 0;
}
