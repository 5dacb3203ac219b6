// The compact player against the engine. Its framing is the opcode table's,
// for every opcode and any byte string; it replays every kept program (the
// examples, the hostile programs, the seeded corpus) and the realistic set
// to the engine's layers with the operations of its build, and with exactly
// the operations a program uses; a left-out operation's records draw nothing
// and are counted, as text records are in a build without text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "player/compact/compact_replay.h"
#include "program/engine.h"
#include "program/record_walker.h"
#include "qgen/player.h"

namespace qgen {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kSource = QGEN_SOURCE_DIR;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seeded corpus is left out for the other builds the tests make, which
// differ from the configured one only in text or in their choice of
// operations.
std::vector<fs::path> KeptPrograms() {
  std::vector<fs::path> files;
#ifdef QGEN_COMPACT_TEST_VARIANT
  for (const char* dir : {"examples", "tests/data/hostile"})
#else
  for (const char* dir : {"examples", "tests/data/hostile", "tests/data/golden"})
#endif
    for (const auto& entry : fs::directory_iterator(kSource / dir))
      if (entry.path().extension() == ".bin") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Opcodes as bits of a mask.
using OpcodeMask = uint32_t;
constexpr OpcodeMask Bit(uint8_t opcode) { return OpcodeMask{1} << opcode; }

OpcodeMask OperationsOf(const Bytes& program) {
  OpcodeMask used = 0;
  for (const RecordView& r : Records(program))
    if (r.info) used |= Bit(r.opcode());
  return used;
}

OpcodeMask BuiltOperations() {
  OpcodeMask built = 0;
  for (uint8_t op = 1; op <= 26; ++op)
    if (compact::Includes(op)) built |= Bit(op);
  return built;
}

// The engine's layers for the program, records by records, with the records
// a compact player of `operations` (and text when it draws text) steps over
// left out, and the count of them.
struct Reference {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  compact::Skipped skipped;
};

std::unique_ptr<Reference> ReplayReference(const Bytes& program, OpcodeMask operations, bool text) {
  auto reference = std::make_unique<Reference>();
  Engine& engine = *reference->engine;
  for (const RecordView& r : Records(program)) {
    if (!r.info) continue;
    const Record record = r.Decode();
    const bool draws = OperandsInRange(record, engine.layers.layerCount());
    if (record.opcode == OpcodeByte(Opcode::CreateText) && draws && !text)
      ++reference->skipped.text;
    else if (record.opcode <= 23 && draws && !(operations & Bit(record.opcode)))
      ++reference->skipped.operations;
    else
      engine.Execute(record);
  }
  return reference;
}

// Where the player's layers first differ from the engine's, "" if nowhere.
std::string FirstDifference(const Engine& engine, const qgen_player* player) {
  std::vector<uint8_t> planes[4];
  for (auto& p : planes) p.resize(256 * 256);
  for (int n = 0; n < 64; ++n) {
    EXPECT_EQ(qgen_player_read_planes(player, n, planes[0].data(), planes[1].data(), planes[2].data(),
                                      planes[3].data()),
              QGEN_OK);
    for (int c = 0; c < 4; ++c)
      if (std::memcmp(planes[c].data(), engine.layers.plane(n, c), planes[c].size()) != 0)
        return "layer " + std::to_string(n) + " channel " + std::to_string(c);
  }
  return "";
}

std::string FirstDifference(const Engine& engine, plain::PlainLayers& layers) {
  for (int n = 0; n < 64; ++n)
    for (int c = 0; c < 4; ++c)
      if (std::memcmp(layers.plane(n, c), engine.layers.plane(n, c), layers.planeSize) != 0)
        return "layer " + std::to_string(n) + " channel " + std::to_string(c);
  return "";
}

// A choice of operations made at run time, for replaying with exactly the
// operations a program uses; text as the library was built.
struct MaskSelection {
#ifdef QGEN_COMPACT_TEXT
  static constexpr bool kText = true;
#else
  static constexpr bool kText = false;
#endif
  OpcodeMask operations;
  bool has(uint8_t opcode) const { return operations & Bit(opcode); }
};

class PlainSet {
 public:
  PlainSet() { EXPECT_TRUE(plain::CreatePlainLayers(layers_, 256, 256)); }
  ~PlainSet() { plain::ReleasePlainLayers(layers_); }
  plain::PlainLayers& layers() { return layers_; }

 private:
  plain::PlainLayers layers_;
};

compact::Skipped ReplayWith(PlainSet& set, const Bytes& program, OpcodeMask operations) {
  std::memset(set.layers().pixels, 0, 64 * 4 * set.layers().planeSize);
  compact::Skipped skipped;
  EXPECT_EQ(compact::ReplayRecords(set.layers(), program.data(), program.size(), MaskSelection{operations},
                                   skipped, [](size_t) { return true; }),
            compact::WalkEnd::Finished);
  return skipped;
}

TEST(CompactFraming, TheRecordLengthsAreTheOpcodeTables) {
  for (int opcode = 0; opcode < 256; ++opcode)
    for (int n : {0, 1, 2, 255, 256, 261, 65535}) {
      const Bytes record = {static_cast<uint8_t>(opcode), 1, 2, static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n & 255)};
      const auto byteAt = [&](int64_t k) { return k < 5 ? record[k] : 0; };
      EXPECT_EQ(static_cast<int64_t>(compact::RecordLength(record.data(), record.size(), 0)),
                RecordLengthOf(static_cast<uint8_t>(opcode), byteAt))
          << opcode << " " << n;
    }
}

TEST(CompactFraming, NamesAndOperandWidthsAreTheOpcodeTables) {
  std::vector<std::string> known;
  for (const OpcodeInfo& info : Opcodes()) {
    known.emplace_back(info.name);
    const compact::Operation& op = compact::kOperations[info.opcode];
    std::string macro(info.name);
    std::transform(macro.begin(), macro.end(), macro.begin(), [](char c) { return c == '/' ? '_' : std::toupper(c); });
    EXPECT_EQ(op.name, macro);
    std::string widths;
    for (const OperandInfo& operand : info.operands)
      widths += operand.kind == OperandKind::Text ? 'T' : OperandWidth(operand.kind) == 2 ? '2' : '1';
    EXPECT_EQ(op.widths, widths) << info.name;
  }
  EXPECT_EQ(Opcodes().size(), static_cast<size_t>(compact::kOpcodeCount));
  // The build's list of operation names is the table's.
  std::string list;
  for (const std::string& name : known) list += (list.empty() ? "" : ";") + name;
  EXPECT_EQ(list, QGEN_COMPACT_KNOWN_OPERATIONS);
}

TEST(CompactFraming, EveryByteStringIsWalkedAsTheRecordWalkerWalksIt) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    Bytes program(1 + random() % 300);
    // Mostly opcodes, text lengths kept small enough to end inside or near.
    for (uint8_t& b : program) b = static_cast<uint8_t>(random() % 4 ? random() % 28 : random());
    std::vector<int64_t> expected, walked;
    for (const RecordView& r : Records(program)) expected.push_back(r.offset);
    for (size_t p = 0; p < program.size(); p += compact::RecordLength(program.data(), program.size(), p))
      walked.push_back(static_cast<int64_t>(p));
    ASSERT_EQ(walked, expected) << round;
  }
}

TEST(CompactPlayer, ReplaysEveryKeptProgramAsTheEngineDoes) {
  qgen_player* player = qgen_player_create();
  ASSERT_NE(player, nullptr);
  PlainSet exact;
  const OpcodeMask built = BuiltOperations();
  const bool text = qgen_player_has_text() != 0;
  std::vector<fs::path> programs = KeptPrograms();
  programs.push_back(kSource / "examples/texture_set.bin");
  int comparedWhole = 0;
  for (const fs::path& file : programs) {
    const Bytes program = ReadBytes(file);
    // With the operations of this build.
    const auto reference = ReplayReference(program, built, text);
    ASSERT_EQ(qgen_player_replay(player, program.data(), program.size(), nullptr, nullptr), QGEN_OK);
    EXPECT_EQ(FirstDifference(*reference->engine, player), "") << file.filename();
    EXPECT_EQ(qgen_player_skipped_text_records(player), reference->skipped.text) << file.filename();
    EXPECT_EQ(qgen_player_skipped_operation_records(player), reference->skipped.operations) << file.filename();
    // With exactly the operations the program uses: nothing is left out.
    const OpcodeMask used = OperationsOf(program);
    const compact::Skipped skipped = ReplayWith(exact, program, used);
    EXPECT_EQ(skipped.operations, 0u) << file.filename();
    if (reference->skipped.operations == 0) {
      EXPECT_EQ(FirstDifference(*reference->engine, exact.layers()), "") << file.filename();
      ++comparedWhole;
    } else {
      const auto whole = ReplayReference(program, used, text);
      EXPECT_EQ(FirstDifference(*whole->engine, exact.layers()), "") << file.filename();
    }
  }
  EXPECT_GT(comparedWhole, 0);
  qgen_player_free(player);
}

TEST(CompactPlayer, ALayerThatDoesNotExistIsNamedAsTheFastPlayerNamesIt) {
  qgen_player* player = qgen_player_create();
  ASSERT_NE(player, nullptr);
  uint8_t rgba[256 * 256 * 4];
  for (int layer : {64, 255, 1000, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(qgen_player_read_rgba(player, layer, rgba), QGEN_ERROR_NO_LAYER) << layer;
    EXPECT_EQ(std::string(qgen_player_last_error(player)),
              "layer " + std::to_string(layer) + " does not exist: the layers are numbered 0 to 63");
  }
  EXPECT_EQ(qgen_player_read_rgba(player, 63, rgba), QGEN_OK);
  EXPECT_STREQ(qgen_player_last_error(player), "");
  qgen_player_free(player);
}

// The choice made at run time is the same in every build: tested once.
#ifndef QGEN_COMPACT_TEST_VARIANT
TEST(CompactPlayer, ALeftOutOperationsRecordsDrawNothingAndAreCounted) {
  PlainSet set;
  const bool text = MaskSelection::kText;
  struct Case {
    const char* program;
    std::vector<uint8_t> leftOut;  // empty: each operation the program uses in turn
  };
  const Case cases[] = {
      {"examples/showcase.bin", {}},
      {"examples/distort.bin", {}},
      {"examples/noise.bin", {}},
      {"examples/texture_set.bin", {OpcodeByte(Opcode::BlursMedian), OpcodeByte(Opcode::DistortMap)}},
  };
  for (const Case& c : cases) {
    const Bytes program = ReadBytes(kSource / c.program);
    const OpcodeMask used = OperationsOf(program);
    std::vector<uint8_t> leftOut = c.leftOut;
    if (leftOut.empty())
      for (uint8_t op = 1; op <= 23; ++op)
        if (used & Bit(op)) leftOut.push_back(op);
    for (uint8_t op : leftOut) {
      const OpcodeMask kept = used & ~Bit(op);
      const auto reference = ReplayReference(program, kept, text);
      const compact::Skipped skipped = ReplayWith(set, program, kept);
      EXPECT_GT(reference->skipped.operations, 0u) << c.program << " " << int{op};
      EXPECT_EQ(skipped.operations, reference->skipped.operations) << c.program << " " << int{op};
      EXPECT_EQ(FirstDifference(*reference->engine, set.layers()), "") << c.program << " " << int{op};
    }
  }
}
#endif

}  // namespace
}  // namespace qgen
