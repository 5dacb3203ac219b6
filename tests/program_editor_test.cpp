// The program editor: rows, changes and their refusals, undo and redo, what
// a replay runs, stopping, the kept contents' budget, step-through and the
// objects.
#include <gtest/gtest.h>

#include "program/program_editor.h"
#include "tests/editor_support.h"

namespace qgen {
namespace {

using enum Opcode;
using test::Encoded;

// Mask 15 selects all four channels; Clear(0) encodes to 3 bytes (opcode, layer, mask), which the
// offsets in the tests below rely on.
Record Clear(int layer, int mask = 15) { return MakeRecord(CreateClear, {{"layer", layer}, {"mask", mask}}); }
Record Envirotment(int layer, int size) {
  return MakeRecord(CreateEnvirotment, {{"layer", layer}, {"mask", 15}, {"size", size}});
}
Record Sine(int layer, int px) {
  return MakeRecord(CreateSine, {{"layer", layer}, {"mask", 15}, {"periods_x", px}, {"periods_y", 2}});
}
Record Blur(int layer, int matrix) {
  return MakeRecord(BlursNormal, {{"layer", layer}, {"mask", 15}, {"matrix", matrix}, {"iterations", 1}});
}
Record Add(int destination, int source) {
  return MakeRecord(LayerAdd, {{"destination", destination}, {"source", source}, {"pairs", 0xFF}});
}
Record Text(int layer, std::string_view text) {
  return MakeRecord(CreateText, {{"layer", layer}, {"mask", 15}, {"text", text}, {"size", 24}, {"font", 0}});
}
Record SelectObject(int n) { return MakeRecord(ObjectSelect, {{"object", n}}); }
Record Sphere() { return MakeRecord(ObjectSphere, {{"segments", 0}, {"radius", 128}}); }

// Concatenates the records' encodings in order, giving the bytes a saved program would hold.
std::vector<uint8_t> Program(std::initializer_list<Record> records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    const auto e = EncodeRecord(r);
    bytes.insert(bytes.end(), e.begin(), e.end());
  }
  return bytes;
}

// Members are set up in declaration order, and each needs the one before it: the project wraps the
// engine and the editor wraps the project.
class EditorTest : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> engine_ = test::NewEngine();
  Project project_{*engine_};
  ProgramEditor editor_{project_};

  std::vector<uint8_t> Bytes() const { return {editor_.bytes().begin(), editor_.bytes().end()}; }

  void LoadAndReplay(const std::vector<uint8_t>& program) {
    ASSERT_TRUE(editor_.Load(program));
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  }

  // The layers, the stream and the counters are what the project's own
  // commands give for the program.
  void ExpectLikeFullReplay() {
    // The comparison is only meaningful once no replay is pending; the counters must match the
    // stream the engine actually holds.
    ASSERT_FALSE(editor_.replayPending());
    const auto full = test::FullReplay(editor_.bytes());
    EXPECT_EQ(Bytes(), std::vector<uint8_t>(full->stream.bytes().begin(), full->stream.bytes().end()));
    EXPECT_EQ(test::FirstDifferentLayer(engine_->layers, full->layers), -1);
    EXPECT_EQ(project_.byteCount(), engine_->stream.length());
    EXPECT_EQ(project_.commandCount(), CountRecords(engine_->stream.bytes()));
  }
};

// The program is Clear(0) at 0 (3 bytes), Text at 3 (9 bytes), an unknown byte 200 at 12 and the
// first 2 of a blur's 5 bytes at 13, 15 bytes in all.
TEST_F(EditorTest, RowsAreTheRecordsUnknownBytesAndACutShortEnd) {
  std::vector<uint8_t> program = Program({Clear(0), Text(1, "ab")});
  program.push_back(200);
  const auto blur = EncodeRecord(Blur(2, 3));
  program.insert(program.end(), blur.begin(), blur.begin() + 2);
  // The stream is filled before the editor is built, so the editor must take its rows from what
  // the engine already holds.
  engine_->stream.assign(program);
  ProgramEditor editor(project_);

  ASSERT_EQ(editor.rowCount(), 4);
  EXPECT_EQ(project_.commandCount(), 4);
  const ProgramRow text = editor.row(1), unknown = editor.row(2), cut = editor.row(3);
  EXPECT_EQ(text.offset, 3);
  EXPECT_EQ(text.length, 9);
  EXPECT_TRUE(text.editable());
  EXPECT_FALSE(unknown.known);
  EXPECT_EQ(unknown.opcode, 200);
  EXPECT_FALSE(unknown.editable());
  EXPECT_TRUE(cut.known && cut.cutShort);
  EXPECT_EQ(cut.presentLength, 2);
  EXPECT_FALSE(cut.editable());
  EXPECT_EQ(editor.RowText(1), "000003  create/text  layer=1 mask=15 text=\"ab\" size=24 font=0");
  // The cut-short row lists the absent operands as zero, the way replay reads bytes past the end.
  EXPECT_EQ(editor.RowText(3), "000013  blurs/normal  layer=2 mask=0 matrix=0 iterations=0  ; cut short: 2 of 5 bytes");
  EXPECT_EQ(editor.targetLayer(1), 1);
  EXPECT_EQ(editor.targetLayer(2), -1);
  // Offset 5 lies inside the text record (bytes 3..11); an offset past the end maps to the last
  // row.
  EXPECT_EQ(editor.RowAt(5), 1);
  EXPECT_EQ(editor.RowAt(1000), 3);

  // Replayed, the stream holds the missing bytes as zeros, as Open leaves it.
  ASSERT_EQ(editor.Replay(), ReplayEnd::Finished);
  EXPECT_FALSE(editor.row(3).cutShort);
  // 13 + 5 = 18: replay has padded the cut-short blur to its full length with zeros.
  EXPECT_EQ(project_.byteCount(), 18);
  EXPECT_EQ(test::FirstDifferentLayer(engine_->layers, test::FullReplay(program)->layers), -1);
}

TEST_F(EditorTest, EveryChangeGivesItsStreamCountersAndRow) {
  // Every case starts from the same three rows; row -2 marks the text case, whose expected stream
  // and row are checked separately below.
  const Record c0 = Clear(0), e1 = Envirotment(1, 200), s2 = Sine(2, 3);
  struct Case {
    const char* name;
    std::function<EditResult(ProgramEditor&)> change;
    std::vector<uint8_t> stream;
    int64_t row;
  };
  // "delete two" passes row 2 twice and out of order: duplicates are ignored, rows 0 and 2 go, and
  // the result points at row 0.
  const Case cases[] = {
      {"replace", [&](ProgramEditor& e) { return e.Replace(1, Envirotment(1, 90)); }, Program({c0, Envirotment(1, 90), s2}), 1},
      {"text grows", [&](ProgramEditor& e) { return e.Replace(1, Text(5, "longer text")); }, {}, -2},
      {"delete two", [&](ProgramEditor& e) { return e.Delete(std::vector<int64_t>{2, 0, 2}); }, Program({e1}), 0},
      {"delete last", [&](ProgramEditor& e) { return e.Delete(std::vector<int64_t>{2}); }, Program({c0, e1}), 1},
      {"move up", [&](ProgramEditor& e) { return e.MoveUp(2); }, Program({c0, s2, e1}), 1},
      {"move down", [&](ProgramEditor& e) { return e.MoveDown(0); }, Program({e1, c0, s2}), 1},
      {"duplicate", [&](ProgramEditor& e) { return e.Duplicate(1); }, Program({c0, e1, e1, s2}), 2},
      {"insert after", [&](ProgramEditor& e) { return e.InsertAfter(0, Blur(0, 2)); }, Program({c0, Blur(0, 2), e1, s2}), 1},
      {"insert first", [&](ProgramEditor& e) { return e.InsertAfter(-1, Blur(0, 2)); }, Program({Blur(0, 2), c0, e1, s2}), 0},
      {"append", [&](ProgramEditor& e) { return e.Append(Add(3, 1)); }, Program({c0, e1, s2, Add(3, 1)}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text case loads a text record in row 1 so that Replace makes the stream longer.
    const bool text = c.row == -2;
    LoadAndReplay(Program({c0, text ? Text(5, "ab") : e1, s2}));
    const EditResult r = c.change(editor_);
    ASSERT_TRUE(r) << r.error;
    if (text) {
      EXPECT_EQ(Bytes(), Program({c0, Text(5, "longer text"), s2}));
      EXPECT_EQ(r.row, 1);
    } else {
      EXPECT_EQ(Bytes(), c.stream);
      EXPECT_EQ(r.row, c.row);
    }
    // The counters follow a change at once, before any replay, while the layers wait for Replay.
    EXPECT_EQ(project_.byteCount(), static_cast<int64_t>(Bytes().size()));
    EXPECT_EQ(project_.commandCount(), editor_.rowCount());
    EXPECT_TRUE(editor_.replayPending());
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    ExpectLikeFullReplay();
  }
}

TEST_F(EditorTest, RefusesWhatNoPageCouldHaveMade) {
  // Rows: 0 Clear, 1 Text, 2 an unknown byte, 3 a clear naming layer 99, 4 a blur opcode with no
  // operands.
  std::vector<uint8_t> program = Program({Clear(0), Text(1, "x")});
  program.push_back(0);                                       // row 2: unknown byte
  const auto hostile = Encoded(CreateClear, {{"layer", 99}, {"mask", 15}});  // row 3: no such layer
  program.insert(program.end(), hostile.begin(), hostile.end());
  program.push_back(OpcodeByte(BlursNormal));                 // row 4: cut short
  engine_->stream.assign(program);
  ProgramEditor editor(project_);

  Record wide = Envirotment(0, 10);
  // An operand of 256 does not fit its byte; the length field of 2 disagrees with the 3-character
  // text; 65536 characters are too many for a text.
  wide.args[2] = 256;
  Record badLength = Text(1, "abc");
  badLength.args[2] = 2;
  Record channel = MakeRecord(LayerShade, {{"destination", 0}, {"source", 1}, {"channel", 4}});
  Record tooLong = Text(1, "a");
  tooLong.text.assign(65536, 'a');
  tooLong.args[2] = 65536;
  const struct {
    const char* name;
    std::function<EditResult()> change;
  } cases[] = {
      {"edit unknown byte", [&] { return editor.Replace(2, Clear(0)); }},
      {"edit cut short", [&] { return editor.Replace(4, Blur(0, 1)); }},
      {"other operation", [&] { return editor.Replace(0, Envirotment(0, 5)); }},
      {"layer 64", [&] { return editor.Replace(0, Clear(64)); }},
      {"byte 256", [&] { return editor.InsertAfter(0, wide); }},
      {"text length", [&] { return editor.Replace(1, badLength); }},
      {"text too long", [&] { return editor.Replace(1, tooLong); }},
      {"channel 4", [&] { return editor.InsertAfter(0, channel); }},
      {"not an operation", [&] { return editor.InsertAfter(0, Record{0, {}, {}}); }},
      {"copy unknown byte", [&] { return editor.Duplicate(2); }},
      {"copy hostile record", [&] { return editor.Duplicate(3); }},
      {"after cut short", [&] { return editor.InsertAfter(4, Clear(0)); }},
      {"append after cut short", [&] { return editor.Append(Clear(0)); }},
      {"move cut short", [&] { return editor.MoveUp(4); }},
      {"first up", [&] { return editor.MoveUp(0); }},
      {"last down", [&] { return editor.MoveDown(4); }},
      {"no such row", [&] { return editor.Delete(std::vector<int64_t>{1, 5}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditResult r = c.change();
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
    // A refusal leaves the bytes as loaded and adds no redo step.
    EXPECT_EQ(std::vector<uint8_t>(editor.bytes().begin(), editor.bytes().end()), program);
    EXPECT_FALSE(editor.canRedo());
  }
  // Unknown bytes and a record cut short can go; an unknown byte can move.
  EXPECT_TRUE(editor.MoveUp(2));
  EXPECT_TRUE(editor.Delete(std::vector<int64_t>{1, 4}));
  EXPECT_EQ(editor.rowCount(), 3);
  // The same operands again change nothing and make no step.
  const int64_t undoable = editor.canUndo();
  EXPECT_FALSE(editor.Replace(0, Clear(0)));
  EXPECT_EQ(editor.canUndo(), undoable);
}

TEST_F(EditorTest, UndoAndRedoWalkTheHistory) {
  LoadAndReplay(Program({Clear(0), Envirotment(1, 200)}));
  const std::vector<uint8_t> loaded = Bytes();
  ASSERT_TRUE(editor_.Replace(1, Envirotment(1, 100)));
  const std::vector<uint8_t> edited = Bytes();
  ASSERT_TRUE(editor_.Delete(std::vector<int64_t>{0}));
  ASSERT_TRUE(editor_.Undo());
  EXPECT_EQ(Bytes(), edited);
  ASSERT_TRUE(editor_.Undo());
  EXPECT_EQ(Bytes(), loaded);
  ASSERT_TRUE(editor_.Redo());
  EXPECT_EQ(Bytes(), edited);
  // A new change drops what could have been redone.
  ASSERT_TRUE(editor_.Append(Sine(2, 1)));
  EXPECT_FALSE(editor_.canRedo());
  EXPECT_FALSE(editor_.Redo());
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  ExpectLikeFullReplay();

  // Past the history, undo drops the last record, as the project's Undo
  // does, and that can be redone.
  ASSERT_TRUE(editor_.Undo());
  ASSERT_TRUE(editor_.Undo());
  EXPECT_EQ(Bytes(), loaded);
  // With no history left, undo drops the last record instead (the Envirotment), leaving Clear(0)
  // in 3 bytes as row 0.
  const EditResult dropped = editor_.Undo();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(Bytes(), Program({Clear(0)}));
  EXPECT_EQ(dropped.row, 0);
  EXPECT_EQ(project_.commandCount(), 1);
  EXPECT_EQ(project_.byteCount(), 3);
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  ExpectLikeFullReplay();
  ASSERT_TRUE(editor_.Redo());
  EXPECT_EQ(Bytes(), loaded);
  // The first undo takes back the drop, giving Clear(0) again; the second drops that last record
  // too, emptying the program.
  ASSERT_TRUE(editor_.Undo());
  ASSERT_TRUE(editor_.Undo());
  EXPECT_FALSE(editor_.Undo());  // empty: nothing to do
  EXPECT_EQ(editor_.Replay(), ReplayEnd::Finished);
  ExpectLikeFullReplay();

  // New and Load clear the history.
  editor_.New();
  EXPECT_FALSE(editor_.canUndo());
  EXPECT_FALSE(editor_.canRedo());
  EXPECT_FALSE(editor_.replayPending());
  EXPECT_EQ(project_.commandCount(), 0);
  ExpectLikeFullReplay();
  ASSERT_TRUE(editor_.Append(Clear(3)));
  ASSERT_TRUE(editor_.Undo());
  // Load clears the redo step left by the undone Append; the undo after it is the project's own,
  // dropping the only record.
  LoadAndReplay(Program({Sine(0, 1)}));
  EXPECT_FALSE(editor_.canRedo());
  ASSERT_TRUE(editor_.Undo());  // the project's undo again
  EXPECT_EQ(editor_.rowCount(), 0);
  EXPECT_FALSE(editor_.Load({}));  // an empty program changes nothing
}

// Ten layers of three records each; layer 9 then adds layer 2 into itself.
std::vector<Record> TenLayers() {
  std::vector<Record> records;
  for (int layer = 0; layer < 10; ++layer) {
    records.push_back(Sine(layer, layer + 1));
    records.push_back(Blur(layer, 2));
    records.push_back(MakeRecord(ColorSinus, {{"layer", layer}, {"mask", 7}, {"okres", 2}}));
  }
  records.push_back(Add(9, 2));
  return records;
}

TEST_F(EditorTest, ReplayRunsOnlyWhatAChangeTouches) {
  std::vector<uint8_t> program;
  for (const Record& r : TenLayers()) {
    const auto e = EncodeRecord(r);
    program.insert(program.end(), e.begin(), e.end());
  }
  LoadAndReplay(program);
  // A fresh load runs all 31 records.
  EXPECT_EQ(editor_.lastReplay().recordsRun, 31);

  const struct {
    const char* name;
    std::function<EditResult()> change;
    int64_t runs;
  } cases[] = {
      // Layer 5's blur and what follows it on layer 5.
      {"edit", [&] { return editor_.Replace(16, Blur(5, 4)); }, 2},
      // Its results are known: nothing runs.
      {"undo", [&] { return editor_.Undo(); }, 0},
      {"redo", [&] { return editor_.Redo(); }, 0},
      // Layer 2 is read by the last record: it runs too.
      {"edit a layer read later", [&] { return editor_.Replace(7, Blur(2, 5)); }, 3},
      // Two independent records change places: same results.
      {"move", [&] { return editor_.MoveUp(3); }, 0},
      {"retarget", [&] { return editor_.Replace(29, MakeRecord(ColorSinus, {{"layer", 63}, {"mask", 7}, {"okres", 2}})); }, 2},
      // Layer 0 loses all its records: cleared, nothing to run.
      {"delete", [&] { return editor_.Delete(std::vector<int64_t>{0, 1, 3}); }, 0},
      {"append", [&] { return editor_.Append(Blur(63, 1)); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.change());
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    EXPECT_EQ(editor_.lastReplay().recordsRun, c.runs);
    ExpectLikeFullReplay();
  }
}

TEST_F(EditorTest, AStoppedReplayWithdrawsTheChanges) {
  LoadAndReplay(Program({Sine(0, 2), Blur(0, 3), Sine(1, 1), Add(1, 0), SelectObject(7), Sphere()}));
  ASSERT_TRUE(editor_.Replace(0, Sine(0, 5)));
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  const std::vector<uint8_t> bytes = Bytes();
  const std::vector<uint8_t> layers = test::Snapshot(*engine_);
  auto objects = test::NewEngine();
  objects->objects = engine_->objects;
  objects->currentObject = engine_->currentObject;

  const struct {
    const char* name;
    std::function<void()> changes;
    int stopAfter;  // progress reports before stopping; 0: stopped at once
  } cases[] = {
      {"edit", [&] { editor_.Replace(1, Blur(0, 6)); }, 0},
      {"two changes", [&] { editor_.Delete(std::vector<int64_t>{4}); editor_.MoveUp(3); }, 1},
      {"undo", [&] { editor_.Undo(); }, 0},
      {"load", [&] { editor_.Load(Program({SelectObject(300), Sphere(), Clear(0, 3)})); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.changes();
    // With stopAfter 0 the flag is set before Replay starts; otherwise it is set on the given
    // progress report.
    std::atomic<bool> stop{c.stopAfter == 0};
    int reports = 0;
    const auto progress = [&](int32_t) {
      if (++reports == c.stopAfter) stop = true;
    };
    // After any stop, the bytes, the 6 records, the layers and the objects match the state saved
    // before the cases, and the undo history is kept without redo.
    ASSERT_EQ(editor_.Replay(progress, &stop), ReplayEnd::Stopped);
    EXPECT_FALSE(editor_.replayPending());
    EXPECT_EQ(Bytes(), bytes);
    EXPECT_EQ(project_.byteCount(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(project_.commandCount(), 6);
    EXPECT_TRUE(test::Snapshot(*engine_) == layers);
    EXPECT_TRUE(test::SameObjects(*engine_, *objects));
    EXPECT_TRUE(editor_.canUndo());
    EXPECT_FALSE(editor_.canRedo());
  }
  // The history is as it was: undo takes back the first edit.
  ASSERT_TRUE(editor_.Undo());
  EXPECT_EQ(editor_.DecodeRow(0).args, Sine(0, 2).args);
}

TEST_F(EditorTest, KeptContentsStayWithinTheBudget) {
  std::vector<uint8_t> program;
  for (const Record& r : TenLayers()) {
    const auto e = EncodeRecord(r);
    program.insert(program.end(), e.begin(), e.end());
  }
  // One kept content is one layer's four 256 x 256 channels; after the load one is kept per
  // record.
  const int64_t state = 256 * 256 * 4;
  LoadAndReplay(program);
  EXPECT_EQ(editor_.keptBytes(), 31 * state);

  // Six contents: older ones go, and what is dropped is made again.
  editor_.setMemoryBudget(6 * state);
  EXPECT_EQ(editor_.keptBytes(), 6 * state);
  for (int64_t row : {1, 16, 28, 4}) {
    SCOPED_TRACE(row);
    // Each edit replaces a blur-row or colour-row record with a blur on the layer that row already
    // writes, so only that layer changes.
    ASSERT_TRUE(editor_.Replace(row, Blur(editor_.targetLayer(row), 7)));
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    EXPECT_LE(editor_.keptBytes(), 6 * state);
    ExpectLikeFullReplay();
  }
  // Nothing kept at all: replays run from the start what they need.
  editor_.setMemoryBudget(0);
  ASSERT_TRUE(editor_.Undo());
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  // The undo takes back the row 4 edit on layer 1; with nothing kept, layer 1's three records run
  // from the start.
  EXPECT_EQ(editor_.lastReplay().recordsRun, 3);  // layer 1's three records, from the start
  EXPECT_EQ(editor_.keptBytes(), 0);
  ExpectLikeFullReplay();
}

TEST_F(EditorTest, MemoryThatCannotBeHadEndsKeepingAndIsSaidOnce) {
  std::vector<uint8_t> program;
  for (const Record& r : TenLayers()) {
    const auto e = EncodeRecord(r);
    program.insert(program.end(), e.begin(), e.end());
  }
  LoadAndReplay(program);
  EXPECT_FALSE(editor_.TakeStatesFailedNotice());
  // Every later allocation for kept contents fails, yet replays must still give full-replay
  // results.
  editor_.statesForTesting().setAllocationFailsForTesting(true);
  ASSERT_TRUE(editor_.Replace(5, MakeRecord(ColorSinus, {{"layer", 1}, {"mask", 7}, {"okres", 9}})));
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  ExpectLikeFullReplay();
  EXPECT_TRUE(editor_.statesFailed());
  EXPECT_EQ(editor_.keptBytes(), 0);
  // The notice is reported once and then cleared.
  EXPECT_TRUE(editor_.TakeStatesFailedNotice());
  EXPECT_FALSE(editor_.TakeStatesFailedNotice());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(editor_.Undo());
    ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
    ExpectLikeFullReplay();
  }
}

TEST_F(EditorTest, StepThroughShowsALayerAfterARecord) {
  const std::vector<uint8_t> program =
      Program({Sine(0, 2), Blur(0, 3), Sine(1, 1), Add(1, 0), Add(0, 0), Text(63, "Ala"), SelectObject(2)});
  LoadAndReplay(program);
  test::OwnLayer out;
  const auto records = test::SplitRecords(program);
  // Row -1 is the state before any record; row r compares with a full replay of the first r + 1
  // records.
  for (int64_t row = -1; row < static_cast<int64_t>(records.size()); ++row) {
    const std::vector<std::vector<uint8_t>> prefix(records.begin(), records.begin() + (row + 1));
    const auto expected = test::FullReplay(test::JoinRecords(prefix));
    for (int layer : {0, 1, 63}) {
      SCOPED_TRACE(testing::Message() << "row " << row << " layer " << layer);
      ASSERT_TRUE(editor_.LayerAfterKept(row, layer));
      ASSERT_TRUE(editor_.CopyLayerAfter(row, layer, out.layer));
      EXPECT_TRUE(test::SameLayer(out.layer, expected->layers.layer(layer)));
    }
  }

  // Dropped contents are made again on demand, and kept.
  editor_.setMemoryBudget(0);
  // With nothing kept and every live layer marked changed, there is no source to copy the layer
  // from.
  editor_.LayersChangedOutside(~uint64_t{0});  // and the live layers are not trusted
  EXPECT_FALSE(editor_.CopyLayerAfter(1, 0, out.layer));
  editor_.setMemoryBudget(ProgramEditor::kDefaultBudget);
  ASSERT_EQ(editor_.ComputeLayerAfter(3, 1, out.layer), ReplayEnd::Finished);
  // Nothing is kept, so rows 0 to 3 all run to rebuild layer 1 after row 3.
  EXPECT_EQ(editor_.lastReplay().recordsRun, 4);
  EXPECT_TRUE(test::SameLayer(out.layer, test::FullReplay(Program({Sine(0, 2), Blur(0, 3), Sine(1, 1), Add(1, 0)}))->layers.layer(1)));
  EXPECT_TRUE(editor_.LayerAfterKept(1, 0));

  // The preview of an edit: the program stays; committing finds it known.
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  const std::vector<uint8_t> before = Bytes();
  // The preview computes layer 0 as it would be with row 0 replaced, without changing the program.
  ASSERT_EQ(editor_.ComputeEditedLayer(0, Sine(0, 7), out.layer), ReplayEnd::Finished);
  EXPECT_EQ(Bytes(), before);
  std::vector<uint8_t> edited = Program({Sine(0, 7)});
  // The Sine record is 5 bytes, so the rest of the program starts at byte 5.
  edited.insert(edited.end(), before.begin() + 5, before.end());
  EXPECT_TRUE(test::SameLayer(out.layer, test::FullReplay(edited)->layers.layer(0)));
  ASSERT_TRUE(editor_.Replace(0, Sine(0, 7)));
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  EXPECT_EQ(editor_.lastReplay().recordsRun, 1);  // only layer 1's add, which reads layer 0
  ExpectLikeFullReplay();
}

TEST_F(EditorTest, ObjectsFollowTheProjectCommands) {
  // Appends run just the appended object records, as a commit does.
  engine_->currentObject = 9;
  ASSERT_TRUE(editor_.Append(Sphere()));
  ASSERT_TRUE(editor_.Append(SelectObject(12)));
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  EXPECT_EQ(engine_->currentObject, 12);
  // Capacity 10 means the sphere made room up to object 9, while the select of 12 alone did not.
  EXPECT_EQ(engine_->objects.capacity(), 10);
  EXPECT_EQ(engine_->objects.at(9).vertices[1].x, 1.0f);

  // Any other change replays every object record, as a full replay does:
  // the sphere before the first select goes to the current object, 12.
  ASSERT_TRUE(editor_.InsertAfter(1, Clear(0)));
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  EXPECT_EQ(engine_->objects.at(12).vertices[1].x, 1.0f);
  EXPECT_EQ(engine_->currentObject, 12);

  // New leaves the objects alone.
  editor_.New();
  EXPECT_EQ(engine_->currentObject, 12);
  EXPECT_EQ(engine_->objects.capacity(), 20);
}

TEST_F(EditorTest, LayersChangedOutsideAreGivenTheirContentsAgain) {
  LoadAndReplay(Program({Sine(63, 2), Sine(0, 1)}));
  // Layer 4 holds no record, so replay must give it back the content it has after the program.
  test::FillRandom(*engine_, 63, 5);  // a page's preview drew there
  test::FillRandom(*engine_, 4, 6);
  editor_.LayersChangedOutside((uint64_t{1} << 63) | (uint64_t{1} << 4));
  EXPECT_TRUE(editor_.replayPending());
  ASSERT_EQ(editor_.Replay(), ReplayEnd::Finished);
  // Both marked layers are reported as changed by the replay.
  EXPECT_EQ(editor_.lastReplay().layersChanged, (uint64_t{1} << 63) | (uint64_t{1} << 4));
  ExpectLikeFullReplay();
}

}  // namespace
}  // namespace qgen

namespace qgen {
namespace {

// Programs from untrusted files (unknown bytes, records cut short, operands
// naming no layer or channel, lengths past the end) list, step through,
// edit and replay as a full replay does, and undo back to where they were.
TEST(EditorHostile, EveryHostileProgramListsStepsThroughAndEdits) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(HOSTILE_DIR))
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // The directory must hold at least ten files; they are sorted so failures name the same file on
  // every run.
  ASSERT_GE(files.size(), 10u);
  auto engine = test::NewEngine();
  Project project(*engine);
  test::OwnLayer out;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<uint8_t> program = test::ReadBytes(file);
    // A fresh editor per file, whose New empties the shared project; an empty file must be refused
    // by Load.
    ProgramEditor editor(project);
    editor.New();
    if (program.empty()) {
      EXPECT_FALSE(editor.Load(program));
      continue;
    }
    ASSERT_TRUE(editor.Load(program));
    ASSERT_EQ(editor.Replay(), ReplayEnd::Finished);
    const std::vector<uint8_t> opened(editor.bytes().begin(), editor.bytes().end());
    const auto full = test::FullReplay(program);
    ASSERT_EQ(test::FirstDifferentLayer(engine->layers, full->layers), -1);

    const int64_t rows = editor.rowCount();
    // About four sampled rows per file: 10 rows give a stride of 3 and check rows 0, 3, 6 and 9.
    const int64_t stride = std::max<int64_t>(1, (rows + 3) / 4);
    std::vector<int64_t> others;
    int changes = 0;
    for (int64_t row = 0; row < rows; row += stride) {
      SCOPED_TRACE(row);
      EXPECT_FALSE(editor.RowText(row).empty());
      // The layer the record wrote, as it stood then (edits before it
      // included, replayed or not).
      const int layer = std::max(0, editor.targetLayer(row));
      // The end is clamped because a cut-short row's length reaches past the stream's last byte.
      const size_t end = std::min<size_t>(editor.bytes().size(), editor.row(row).offset + editor.row(row).length);
      const auto prefix = test::FullReplay(editor.bytes().first(end));
      // When the state after the row is not kept, it is computed instead, which must succeed.
      if (!editor.CopyLayerAfter(row, layer, out.layer)) {
        ASSERT_EQ(editor.ComputeLayerAfter(row, layer, out.layer), ReplayEnd::Finished);
      }
      EXPECT_TRUE(test::SameLayer(out.layer, prefix->layers.layer(layer)));
      // An edit goes in only if a page could have made it.
      if (!editor.row(row).editable()) {
        others.push_back(row);
        // A row no page could have made is refused even unchanged, and is saved for the delete
        // below.
        EXPECT_FALSE(editor.Replace(row, editor.DecodeRow(row)));
        continue;
      }
      Record record = editor.DecodeRow(row);
      // Flipping the lowest bit of the first operand makes the record differ, so acceptance hangs
      // only on whether CheckRecord finds it valid.
      record.args[0] ^= 1;
      const bool fits = ProgramEditor::CheckRecord(record).empty();
      const bool done = static_cast<bool>(editor.Replace(row, record));
      EXPECT_EQ(done, fits);
      changes += done;
    }
    // At most three of the refused rows are deleted, in one step that counts as one change if it
    // goes in.
    if (others.size() > 3) others.resize(3);
    changes += static_cast<bool>(editor.Delete(others));
    ASSERT_EQ(editor.Replay(), ReplayEnd::Finished);
    const auto edited = test::FullReplay(editor.bytes());
    EXPECT_EQ(test::FirstDifferentLayer(engine->layers, edited->layers), -1);
    // One undo per accepted step must bring back the bytes and layers the file opened with.
    for (int i = 0; i < changes; ++i) ASSERT_TRUE(editor.Undo());
    ASSERT_EQ(editor.Replay(), ReplayEnd::Finished);
    EXPECT_EQ(std::vector<uint8_t>(editor.bytes().begin(), editor.bytes().end()), opened);
    EXPECT_EQ(test::FirstDifferentLayer(engine->layers, full->layers), -1);
  }
}

}  // namespace
}  // namespace qgen
