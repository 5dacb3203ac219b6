// Random programs under random changes: after every step the editor's
// layers and stream are what clearing everything and replaying the whole
// program gives, its objects what the project's commands give, and its
// history what a plain list of whole programs says. Realistic programs (the
// texture set's generator, with records on layer 63, text, objects, records
// that read the layer they write and unknown bytes mixed in) and hostile
// ones (operands naming no layer or channel, cut-short ends), with budgets
// small enough that kept contents are dropped, memory that fails, and
// programs too large to follow record by record.
//
// QGEN_EDITOR_ROUNDS=N runs N times as many programs (for a longer soak).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "examples/texture_set.h"
#include "program/program_editor.h"
#include "tests/editor_support.h"

namespace qgen {
namespace {

using test::JoinRecords;
using test::SplitRecords;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kState = 256 * 256 * 4;

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool Chance(int percent) { return Between(0, 99) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) { return from[static_cast<size_t>(Between(0, static_cast<int>(from.size()) - 1))]; }

 private:
  std::mt19937 engine_;
};

// Operand values a test can afford (the heaviest blurs and noise take long
// under the sanitizers); `hostile` lets layer and channel operands name
// layers and channels that do not exist.
class RecordMaker {
 public:
  RecordMaker(Random& r, std::vector<int> layers, bool hostile) : r_(r), layers_(std::move(layers)), hostile_(hostile) {}

  int32_t Value(const OpcodeInfo& info, const OperandInfo& op) {
    const std::string_view name = op.name;
    switch (op.kind) {
      case OperandKind::Layer:
        if (hostile_ && r_.Chance(20)) return r_.Between(64, 255);
        if (r_.Chance(20)) return 63;
        return r_.Chance(80) ? r_.Pick(layers_) : r_.Between(0, 63);
      case OperandKind::Mask: return r_.Chance(50) ? 15 : r_.Between(0, 15);
      case OperandKind::PairMask: return r_.Between(0, 255);
      case OperandKind::Channel: return hostile_ && r_.Chance(20) ? r_.Between(4, 255) : r_.Between(0, 3);
      case OperandKind::MapChannels: return r_.Between(0, 3) | r_.Between(0, 3) << 4;
      case OperandKind::Word:
      case OperandKind::SignedWord: return r_.Chance(50) ? r_.Between(0, 400) : r_.Between(0, 65535);
      case OperandKind::Text: return 0;
      case OperandKind::Byte: break;
    }
    if (info.opcode == OpcodeByte(Opcode::BlursMedian) && name == "matrix") return r_.Between(0, 3);
    if (name == "matrix") return r_.Between(0, 8);
    if (name == "iterations") return r_.Between(0, 2);
    if (name == "octaves") return r_.Between(0, 8);
    if (name == "points") return r_.Between(0, 40);
    if (name == "font") return r_.Between(0, 7);
    if (info.opcode == OpcodeByte(Opcode::CreateText) && name == "size") return r_.Between(0, 48);
    return r_.Between(0, 255);
  }

  std::string Text() {
    std::string text;
    const int n = r_.Between(0, 12);
    for (int i = 0; i < n; ++i) text += r_.Chance(10) ? '\n' : static_cast<char>(r_.Between(0x20, 0xFF));
    return text;
  }

  // Changes one operand (or all) of the record.
  void Vary(Record& record, bool all) {
    const OpcodeInfo& info = *FindOpcode(record.opcode);
    const int only = r_.Between(0, static_cast<int>(info.operands.size()) - 1);
    for (int i = 0; i < static_cast<int>(info.operands.size()); ++i) {
      if (!all && i != only) continue;
      if (info.operands[i].kind == OperandKind::Text) {
        record.text = Text();
        record.args[i] = static_cast<int32_t>(record.text.size());
      } else {
        record.args[i] = Value(info, info.operands[i]);
      }
    }
  }

  Record Any() {
    Record record;
    record.opcode = static_cast<uint8_t>(r_.Between(1, OpcodeByte(Opcode::CreateText)));
    // Records that read the layer they write.
    if (r_.Chance(15)) record.opcode = OpcodeByte(r_.Chance(50) ? Opcode::LayerAdd : Opcode::DistortMap);
    Vary(record, true);
    if (r_.Chance(30) && FindOpcode(record.opcode)->operands.size() > 1 &&
        FindOpcode(record.opcode)->operands[1].kind == OperandKind::Layer)
      record.args[1] = record.args[0];
    return record;
  }

 private:
  Random& r_;
  std::vector<int> layers_;
  bool hostile_;
};

// A window of a realistic texture set, or hostile records, with extra
// records, unknown bytes and perhaps a cut-short end mixed in.
Bytes MakeProgram(Random& r, bool hostile, std::vector<int>& layers) {
  std::vector<Bytes> records;
  if (!hostile) {
    const auto set = SplitRecords(RealisticTextureSet(static_cast<uint32_t>(r.Between(1, 1 << 30))));
    const int count = r.Between(8, 18);
    const int start = r.Between(0, static_cast<int>(set.size()) - count);
    records.assign(set.begin() + start, set.begin() + start + count);
    for (const Bytes& b : records) layers.push_back(b[1]);
  } else {
    layers = {0, 1, 2, 3};
  }
  RecordMaker make(r, layers, hostile);
  for (int extra = hostile ? r.Between(6, 14) : r.Between(2, 5); extra > 0; --extra) {
    const auto at = records.begin() + r.Between(0, static_cast<int>(records.size()));
    records.insert(at, EncodeRecord(make.Any()));
  }
  for (int unknown = r.Between(0, 2); unknown > 0; --unknown)
    records.insert(records.begin() + r.Between(0, static_cast<int>(records.size())),
                   Bytes{static_cast<uint8_t>(r.Pick(std::vector<int>{0, 27, 200, 255}))});
  if (r.Chance(hostile ? 60 : 30)) {
    Bytes cut = EncodeRecord(make.Any());
    cut.resize(static_cast<size_t>(r.Between(1, static_cast<int>(cut.size()) - 1 + (cut.size() == 1))));
    records.push_back(cut);
  }
  return JoinRecords(records);
}

struct Scenario {
  uint32_t seed;
  bool hostile;
  int64_t budget;
  bool memoryFails;  // half-way
  // Programs with more layer records than this replay in full (0: the
  // editor's own limit).
  int64_t trackedLimit = 0;
};

// The history as whole programs (each as the replay after its change left
// it): what undo and redo must give.
struct PlainHistory {
  std::vector<Bytes> undo, redo;
};

class Differential {
 public:
  explicit Differential(const Scenario& s) : s_(s), r_(s.seed) {}

  void Run(int steps) {
    editor_.setMemoryBudget(s_.budget);
    if (s_.trackedLimit) editor_.setTrackedRecordLimitForTesting(s_.trackedLimit);
    Load();
    for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      if (s_.memoryFails && step == steps / 2) editor_.statesForTesting().setAllocationFailsForTesting(true);
      Step();
    }
    if (s_.memoryFails) {
      EXPECT_TRUE(editor_.statesFailed());
    }
    EXPECT_LE(editor_.keptBytes(), std::max<int64_t>(s_.budget, 0));
  }

 private:
  Bytes Current() const { return {editor_.bytes().begin(), editor_.bytes().end()}; }
  std::vector<Bytes> Rows() const { return SplitRecords(editor_.bytes()); }
  int64_t AnyRow() { return r_.Between(0, static_cast<int>(std::max<int64_t>(editor_.rowCount(), 1)) - 1); }

  void Load() {
    std::vector<int> layers;
    const Bytes program = MakeProgram(r_, s_.hostile, layers);
    maker_ = std::make_unique<RecordMaker>(r_, layers, s_.hostile);
    ASSERT_TRUE(editor_.Load(program));
    history_ = PlainHistory{};
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    ExpectLikeFullReplay(program, nullptr, true);
  }

  // One random change, or a look at the layers.
  void Step() {
    const int what = r_.Between(0, 99);
    if (what < 6) return CheckStepThrough();
    if (what < 9) return CheckEditPreview();
    if (what < 11) return ScribbleOnLiveLayers();
    if (what < 12) return Load();

    const Bytes before = Current();
    const PlainHistory previous = history_;
    std::vector<Bytes> rows = Rows();
    const Record* appended = nullptr;
    Record record;
    EditResult done;
    if (what < 40) {
      const int64_t row = AnyRow();
      if (editor_.rowCount()) record = editor_.DecodeRow(row);
      if (FindOpcode(record.opcode)) maker_->Vary(record, r_.Chance(30));
      done = editor_.Replace(row, record);
      if (done) rows[static_cast<size_t>(row)] = EncodeRecord(record);
    } else if (what < 50) {
      std::vector<int64_t> gone;
      for (int n = r_.Between(1, 3); n > 0; --n) gone.push_back(AnyRow());
      done = editor_.Delete(gone);
      std::sort(gone.begin(), gone.end(), std::greater<>());
      gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
      if (done)
        for (int64_t row : gone) rows.erase(rows.begin() + row);
    } else if (what < 60) {
      const int64_t row = AnyRow();
      const bool up = r_.Chance(50);
      done = up ? editor_.MoveUp(row) : editor_.MoveDown(row);
      if (done) std::swap(rows[static_cast<size_t>(up ? row - 1 : row)], rows[static_cast<size_t>(up ? row : row + 1)]);
    } else if (what < 66) {
      const int64_t row = AnyRow();
      done = editor_.Duplicate(row);
      if (done) rows.insert(rows.begin() + row + 1, rows[static_cast<size_t>(row)]);
    } else if (what < 74) {
      const int64_t row = r_.Between(-1, static_cast<int>(editor_.rowCount()) - 1);
      record = maker_->Any();
      done = editor_.InsertAfter(row, record);
      if (done) rows.insert(rows.begin() + row + 1, EncodeRecord(record));
    } else if (what < 82) {
      record = maker_->Any();
      done = editor_.Append(record);
      if (done) {
        rows.push_back(EncodeRecord(record));
        appended = &record;
      }
    }
    Bytes expected = done ? JoinRecords(rows) : before;
    if (what >= 82) {
      // Undo takes back a change, or with none drops the last record; redo
      // gives back what undo took.
      const bool undo = what < 94;
      std::vector<Bytes>& from = undo ? history_.undo : history_.redo;
      std::vector<Bytes>& to = undo ? history_.redo : history_.undo;
      const bool possible = !from.empty() || (undo && !rows.empty());
      done = undo ? editor_.Undo() : editor_.Redo();
      EXPECT_EQ(static_cast<bool>(done), possible);
      if (!from.empty()) {
        to.push_back(before);
        expected = from.back();
        from.pop_back();
      } else if (undo && !rows.empty()) {
        to.push_back(before);
        rows.pop_back();
        expected = JoinRecords(rows);
      }
    } else if (done) {
      history_.undo.push_back(before);
      history_.redo.clear();
    }
    ASSERT_EQ(Current(), expected);
    EXPECT_EQ(project_.byteCount(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(editor_.canUndo(), !history_.undo.empty() || editor_.rowCount() > 0);
    EXPECT_EQ(editor_.canRedo(), !history_.redo.empty());
    if (done && r_.Chance(12) && StoppedReplayWithdraws(before, previous)) return;
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    ExpectLikeFullReplay(expected, appended, done && !appended);
  }

  // A replay stopped at once or after its first record puts back the
  // program, the history, the layers and the objects as they were before
  // the change. False if it finished first (nothing needed to run).
  bool StoppedReplayWithdraws(const Bytes& before, const PlainHistory& previous) {
    const std::vector<uint8_t> layers = test::Snapshot(engine_);
    auto objects = test::NewEngine();
    objects->objects = engine_.objects;
    objects->currentObject = engine_.currentObject;
    std::atomic<bool> stop{r_.Chance(50)};
    if (editor_.Replay([&](int32_t) { stop = true; }, &stop) == ReplayEnd::Finished) return false;
    EXPECT_FALSE(editor_.replayPending());
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(project_.byteCount(), static_cast<int64_t>(before.size()));
    EXPECT_EQ(project_.commandCount(), CountRecords(before));
    EXPECT_TRUE(test::Snapshot(engine_) == layers);
    EXPECT_TRUE(test::SameObjects(engine_, *objects));
    history_ = previous;
    EXPECT_EQ(editor_.canUndo(), !history_.undo.empty() || editor_.rowCount() > 0);
    EXPECT_EQ(editor_.canRedo(), !history_.redo.empty());
    return true;
  }

  // The layers and stream are a full replay's of `program`; the objects as
  // the project's commands leave them: an appended object record runs
  // alone, any other change replays them all.
  void ExpectLikeFullReplay(const Bytes& program, const Record* appended, bool replayObjects) {
    const auto full = test::FullReplay(program);
    const Bytes replayed(full->stream.bytes().begin(), full->stream.bytes().end());
    ASSERT_EQ(Current(), replayed);
    ASSERT_EQ(test::FirstDifferentLayer(engine_.layers, full->layers), -1);
    EXPECT_EQ(project_.byteCount(), static_cast<int64_t>(replayed.size()));
    EXPECT_EQ(project_.commandCount(), CountRecords(replayed));
    const auto isObject = [](uint8_t op) {
      return op == OpcodeByte(Opcode::ObjectSelect) || op == OpcodeByte(Opcode::ObjectSphere);
    };
    if (appended) {
      if (isObject(appended->opcode)) objects_->Execute(*appended);
    } else if (replayObjects) {
      for (const RecordView& r : Records(replayed))
        if (isObject(static_cast<uint8_t>(r.opcode()))) objects_->Execute(r.Decode());
    }
    EXPECT_TRUE(test::SameObjects(engine_, *objects_));
  }

  void CheckStepThrough() {
    const int64_t row = r_.Between(-1, static_cast<int>(editor_.rowCount()) - 1);
    int layer = row >= 0 ? editor_.targetLayer(row) : -1;
    if (layer < 0) layer = r_.Chance(50) ? 63 : r_.Between(0, 63);
    SCOPED_TRACE(testing::Message() << "step through row " << row << " layer " << layer);
    std::vector<Bytes> rows = Rows();
    rows.resize(static_cast<size_t>(row + 1));
    const auto expected = test::FullReplay(JoinRecords(rows));
    if (!editor_.CopyLayerAfter(row, layer, out_.layer)) {
      ASSERT_EQ(editor_.ComputeLayerAfter(row, layer, out_.layer), ReplayEnd::Finished);
    }
    EXPECT_TRUE(test::SameLayer(out_.layer, expected->layers.layer(layer)));
  }

  void CheckEditPreview() {
    if (editor_.rowCount() == 0) return;
    const int64_t row = AnyRow();
    if (!editor_.row(row).editable()) return;
    Record record = editor_.DecodeRow(row);
    maker_->Vary(record, false);
    const int layer = LayersTouchedBy(record, 64).writes ? std::countr_zero(LayersTouchedBy(record, 64).writes) : -1;
    if (!ProgramEditor::CheckRecord(record).empty() || layer < 0) return;
    SCOPED_TRACE(testing::Message() << "preview of row " << row);
    const Bytes before = Current();
    std::vector<Bytes> rows = Rows();
    rows[static_cast<size_t>(row)] = EncodeRecord(record);
    const auto expected = test::FullReplay(JoinRecords(rows));
    ASSERT_EQ(editor_.ComputeEditedLayer(row, record, out_.layer), ReplayEnd::Finished);
    EXPECT_TRUE(test::SameLayer(out_.layer, expected->layers.layer(layer)));
    EXPECT_EQ(Current(), before);
  }

  // A preview drew into live layers behind the editor's back.
  void ScribbleOnLiveLayers() {
    const int other = r_.Between(0, 62);
    test::FillRandom(engine_, 63, static_cast<uint32_t>(r_.Between(0, 1000)));
    test::FillRandom(engine_, other, static_cast<uint32_t>(r_.Between(0, 1000)));
    editor_.LayersChangedOutside((uint64_t{1} << 63) | (uint64_t{1} << other));
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    ExpectLikeFullReplay(Current(), nullptr, false);
  }

  Scenario s_;
  Random r_;
  std::unique_ptr<Engine> engineOwner_ = test::NewEngine();
  Engine& engine_ = *engineOwner_;
  Project project_{engine_};
  ProgramEditor editor_{project_};
  std::unique_ptr<Engine> objects_ = test::NewEngine();  // objects as the project's commands leave them
  std::unique_ptr<RecordMaker> maker_;
  PlainHistory history_;
  test::OwnLayer out_;
};

int Rounds() {
  const char* rounds = std::getenv("QGEN_EDITOR_ROUNDS");
  return rounds ? std::max(1, std::atoi(rounds)) : 1;
}

TEST(EditorDifferential, EveryStepEqualsAFullReplay) {
  const Scenario scenarios[] = {
      {1, false, ProgramEditor::kDefaultBudget, false},
      {2, false, 6 * kState, false},
      {3, false, 1 * kState, false},
      {4, false, 0, false},
      {5, false, ProgramEditor::kDefaultBudget, true},
      {6, true, ProgramEditor::kDefaultBudget, false},
      {7, true, 3 * kState, false},
      {8, true, 2 * kState, true},
      {9, false, ProgramEditor::kDefaultBudget, false, 8},
      {10, true, 4 * kState, false, 5},
  };
  for (int round = 0; round < Rounds(); ++round)
    for (Scenario s : scenarios) {
      s.seed += static_cast<uint32_t>(round) * 1000;
      SCOPED_TRACE(testing::Message() << "seed " << s.seed << (s.hostile ? " hostile" : "") << ", budget "
                                      << s.budget / kState << " contents, limit " << s.trackedLimit);
      Differential(s).Run(24);
      if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace qgen
