/*
 * Edits the program byte stream held by the engine and keeps the engine's layers matched to it by
 * rerunning as few records as it can. Each edit is an EditStep applied to the bytes, with undo and
 * redo history, and offsets_ rebuilt after each change to index the rows. The first change after a
 * replay snapshots the stream and history in pending_, so a stopped or failed replay can withdraw
 * the changes. Evaluate walks the records and gives each layer-writing record a StateId built from
 * its bytes and its input states. Materialise runs only the records whose results are not at hand,
 * on the separate engine work_, with tag_ recording what each working layer holds. InstallFinals
 * then moves the final contents into the engine's layers and live_, while programs with too many
 * records are replayed whole.
 */
#include "program/program_editor.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "program/disassembler.h"
#include "program/record_walker.h"

namespace qgen {
namespace {

// kLayers is every layer of a LayerSet; kAllRows as a last row means the walk runs to the end of
// the program.
constexpr int kLayers = LayerSet::kLayerCount;
constexpr int64_t kAllRows = std::numeric_limits<int64_t>::max();

// A null flag never stops a run.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// These two opcodes write no layer, so Replay runs them apart from the layer records, through
// ReplayObjects.
bool IsObjectRecord(uint8_t opcode) {
  return opcode == OpcodeByte(Opcode::ObjectSelect) || opcode == OpcodeByte(Opcode::ObjectSphere);
}

// The record's bytes as replay reads them: a record cut short gets zeros
// for the bytes the program lacks.
std::string RecordBytes(const RecordView& r) {
  // Starts from a zero-filled buffer of the record's full length and copies only the bytes
  // present. A 7-byte record with 4 bytes present ends in 3 zeros.
  std::string bytes(static_cast<size_t>(r.length), '\0');
  const int64_t present = r.presentLength();
  std::memcpy(bytes.data(), r.program.data() + r.offset, static_cast<size_t>(present));
  return bytes;
}

std::vector<uint8_t> AsVector(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "program editor: %s\n", what);
  std::abort();
}

EditResult Refused(std::string why) { return {false, std::move(why), -1}; }

// Copies all four planes, sizing them by the destination; the constructor refuses engines whose
// working and live layers differ in size.
void CopyLayer(const Layer& from, Layer& to) {
  const size_t plane = static_cast<size_t>(to.width) * static_cast<size_t>(to.height);
  for (int c = 0; c < 4; ++c) std::memcpy(to.plane(c), from.plane(c), plane);
}

// The bytes of the program's first `rows` records (a record cut short at
// the end as it is).
std::span<const uint8_t> FirstRows(std::span<const uint8_t> program, int64_t rows) {
  // end becomes the end offset of the last of the first rows records. The min keeps a record cut
  // short from reaching past the data: with records of 3 and 5 bytes and rows 2, end is 8.
  int64_t end = 0;
  for (auto it = Records(program).begin(); rows > 0 && it != std::default_sentinel; ++it, --rows) end = it->end();
  return program.first(static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(program.size()))));
}

// The working copy's operations look at the replay's stop flag.
class LentStopFlag {
 public:
  // Lends the flag for as long as this object lives and clears it on every way out of the scope,
  // including a thrown exception.
  LentStopFlag(LayerSet& layers, const std::atomic<bool>* flag) : layers_(layers) { layers_.setStopFlag(flag); }
  ~LentStopFlag() { layers_.setStopFlag(nullptr); }

 private:
  LayerSet& layers_;
};

}  // namespace

// One record that writes a layer, as an evaluation of a program sees it.
struct ProgramEditor::Step {
  // The inputs include the output layer itself, because a target is both read and written.
  // inputStates are the contents before this step.
  int64_t row = 0;
  int64_t offset = 0;
  int output = 0;  // the layer it writes
  StateId result = kClearedState;
  int inputCount = 0;
  std::array<int, RunInputs::kMaxLayers> inputLayers{};
  std::array<StateId, RunInputs::kMaxLayers> inputStates{};
};

// producer maps a result state back to the index of the step that makes it, which Materialise uses
// to find the records to run.
struct ProgramEditor::Evaluation {
  std::vector<Step> steps;
  std::array<StateId, kLayers> finals;  // each layer after the last step
  std::unordered_map<StateId, size_t> producer;  // result -> its step
  bool complete = true;  // false: a result was not known (see Evaluate)
  bool tooLarge = false;  // more layer records than the editor follows one by one
};

// states_ is sized for one layer's bytes: width times height times four planes.
ProgramEditor::ProgramEditor(Project& project)
    : project_(project),
      engine_(project.engine()),
      work_(std::make_unique<Engine>()),
      states_(static_cast<size_t>(project.engine().layers.width()) * project.engine().layers.height() * 4) {
  if (engine_.layers.layerCount() != kLayers || work_->layers.width() != engine_.layers.width() ||
      work_->layers.height() != engine_.layers.height())
    Broken("the working layers differ from the engine's");
  states_.setBudget(kDefaultBudget);
  // Neither the engine's layers nor the working layers are known to hold any numbered content yet,
  // so the first replay has to make every layer.
  live_.fill(kUnknownState);
  tag_.fill(kUnknownState);
  RebuildRows();
  Recount();
}

ProgramEditor::~ProgramEditor() = default;

// ----- The program

ProgramRow ProgramEditor::row(int64_t index) const {
  // Returns the row's record as RecordAt reads it; offsets_.at throws for an index outside the
  // rows.
  const RecordView r = RecordAt(bytes(), offsets_.at(static_cast<size_t>(index)));
  ProgramRow row;
  row.offset = r.offset;
  row.length = r.length;
  row.presentLength = r.presentLength();
  row.opcode = static_cast<uint8_t>(r.opcode());
  row.known = r.info != nullptr;
  row.cutShort = r.cutShort();
  return row;
}

Record ProgramEditor::DecodeRow(int64_t index) const {
  return RecordAt(bytes(), offsets_.at(static_cast<size_t>(index))).Decode();
}

std::string ProgramEditor::RowText(int64_t index) const {
  return FormatRecordLine(RecordAt(bytes(), offsets_.at(static_cast<size_t>(index))));
}

// Finds the last row that starts at or before offset, clamping offsets before the first row to row
// 0. With row offsets 0, 3 and 8, offset 5 gives row 1.
int64_t ProgramEditor::RowAt(int64_t offset) const {
  if (offsets_.empty()) return -1;
  const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
  return std::max<int64_t>(0, (it - offsets_.begin()) - 1);
}

// Gives the lowest layer the row writes, or -1 for a row that writes none or names a layer out of
// range.
int ProgramEditor::targetLayer(int64_t index) const {
  const uint64_t writes = LayersTouchedBy(DecodeRow(index), kLayers).writes;
  return writes ? std::countr_zero(writes) : -1;
}

std::vector<uint8_t> ProgramEditor::RowBytes(int64_t index) const {
  return AsVector(RecordBytes(RecordAt(bytes(), offsets_[static_cast<size_t>(index)])));
}

// Rows are stream offsets, so this must follow every change to the stream; SetStream does it.
void ProgramEditor::RebuildRows() {
  offsets_.clear();
  for (const RecordView& r : Records(bytes())) offsets_.push_back(r.offset);
}

void ProgramEditor::Recount() { project_.setCounters(engine_.stream.length(), rowCount()); }

void ProgramEditor::SetStream(std::span<const uint8_t> program) {
  engine_.stream.assign(program);
  RebuildRows();
  Recount();
}

// ----- Changes

std::string ProgramEditor::CheckRecord(const Record& record) {
  // Stricter than BuildRecord: a number must already fit its width instead of being truncated, and
  // the text slot must equal the text's length. Layer and channel operands must also name
  // something that exists.
  const OpcodeInfo* info = FindOpcode(record.opcode);
  if (!info) return "byte " + std::to_string(record.opcode) + " is no operation";
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const OperandInfo& op = info->operands[i];
    const int32_t v = record.args[i];
    const std::string where = std::string(info->name) + " operand \"" + std::string(op.name) + "\"";
    if (op.kind == OperandKind::Text) {
      if (record.text.size() > 65535) return where + ": a text holds at most 65535 bytes";
      if (static_cast<size_t>(v) != record.text.size()) return where + ": its length is not the text's";
    } else if (v < 0 || v > (OperandWidth(op.kind) == 2 ? 65535 : 255)) {
      return where + ": " + std::to_string(v) + " does not fit";
    }
  }
  if (!OperandsInRange(record, kLayers)) return std::string(info->name) + ": names a layer or channel that does not exist";
  return {};
}

// Any existing row may be deleted or moved, but editing and duplicating need a known and complete
// record.
std::string ProgramEditor::CheckRow(int64_t index, bool needEditable) const {
  if (index < 0 || index >= rowCount()) return "there is no row " + std::to_string(index);
  if (!needEditable) return {};
  const ProgramRow r = row(index);
  if (!r.known) return "an unknown byte can only be deleted";
  if (r.cutShort) return "a record cut short can only be deleted";
  return {};
}

// Only the first change since the last replay or withdrawal takes the snapshot, so Withdraw goes
// back past all of the changes.
void ProgramEditor::BeginChange() {
  if (pending_) return;
  const auto now = bytes();
  pending_ = Saved{{now.begin(), now.end()}, history_};
}

// Every change goes through here: the stream is rewritten, the step joins the undo list, and redo
// is dropped. Any change other than Append means ReplayObjects must rerun the whole program's
// object records.
EditResult ProgramEditor::Apply(EditStep step, int64_t selectRow, bool isAppend) {
  BeginChange();
  SetStream(ApplyStep(bytes(), step));
  history_.undo.push_back(std::move(step));
  history_.redo.clear();
  if (!isAppend) appendsOnly_ = false;
  return {true, {}, selectRow};
}

EditResult ProgramEditor::Replace(int64_t index, const Record& record) {
  if (std::string why = CheckRow(index, true); !why.empty()) return Refused(why);
  const ProgramRow r = row(index);
  // The opcode has an entry, since CheckRow has already refused unknown rows.
  if (record.opcode != r.opcode)
    return Refused("an edit keeps the operation: the row is " + std::string(FindOpcode(r.opcode)->name));
  if (std::string why = CheckRecord(record); !why.empty()) return Refused(why);
  std::vector<uint8_t> replaced = RowBytes(index);
  std::vector<uint8_t> encoded = EncodeRecord(record);
  // Unchanged bytes make no step; the result reports nothing done and keeps the row selected.
  if (encoded == replaced) return {false, {}, index};
  return Apply({{r.offset, std::move(replaced), std::move(encoded)}}, index, false);
}

EditResult ProgramEditor::Delete(std::span<const int64_t> rows) {
  std::vector<int64_t> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  // Sorting and removing duplicates means a row listed twice is deleted once; an empty list does
  // nothing.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.empty()) return {};
  for (const int64_t index : sorted)
    if (std::string why = CheckRow(index, false); !why.empty()) return Refused(why);
  EditStep step;
  // A record cut short goes whole, as replay reads it.
  for (const int64_t index : sorted) step.push_back({offsets_[static_cast<size_t>(index)], RowBytes(index), {}});
  const int64_t left = rowCount() - static_cast<int64_t>(sorted.size());
  // Selects the first deleted position, or the new last row when that position is gone. Deleting
  // rows 3 and 4 of 5 leaves 3 rows and selects row 2.
  return Apply(std::move(step), std::min(sorted.front(), left - 1), false);
}

EditResult ProgramEditor::MoveUp(int64_t index) {
  if (std::string why = CheckRow(index, false); !why.empty()) return Refused(why);
  if (index == 0) return Refused("the first row cannot move up");
  if (row(index).cutShort) return Refused("a record cut short stays at the end");
  // A single step replaces both records, at the upper one's offset, with the same bytes in swapped
  // order, so one undo restores both.
  std::vector<uint8_t> upper = RowBytes(index - 1), lower = RowBytes(index);
  std::vector<uint8_t> before = upper, after = lower;
  before.insert(before.end(), lower.begin(), lower.end());
  after.insert(after.end(), upper.begin(), upper.end());
  return Apply({{offsets_[static_cast<size_t>(index - 1)], std::move(before), std::move(after)}}, index - 1, false);
}

EditResult ProgramEditor::MoveDown(int64_t index) {
  if (std::string why = CheckRow(index, false); !why.empty()) return Refused(why);
  if (index + 1 >= rowCount()) return Refused("the last row cannot move down");
  // Moving down is moving the next row up, after which the moved row's new index, index + 1, is
  // selected.
  EditResult moved = MoveUp(index + 1);
  if (moved) moved.row = index + 1;
  return moved;
}

EditResult ProgramEditor::Duplicate(int64_t index) {
  if (std::string why = CheckRow(index, true); !why.empty()) return Refused(why);
  if (std::string why = CheckRecord(DecodeRow(index)); !why.empty()) return Refused(why);
  const ProgramRow r = row(index);
  // The copy goes in as an insertion right after the original record's bytes.
  return Apply({{r.offset + r.length, {}, RowBytes(index)}}, index + 1, false);
}

EditResult ProgramEditor::InsertAfter(int64_t index, const Record& record) {
  // An index of -1 inserts at the very start of the program.
  if (index != -1)
    if (std::string why = CheckRow(index, false); !why.empty()) return Refused(why);
  if (index >= 0 && row(index).cutShort) return Refused("nothing can follow a record cut short");
  if (std::string why = CheckRecord(record); !why.empty()) return Refused(why);
  const int64_t at = index < 0 ? 0 : row(index).offset + row(index).length;
  return Apply({{at, {}, EncodeRecord(record)}}, index + 1, false);
}

EditResult ProgramEditor::Append(const Record& record) {
  if (rowCount() > 0 && row(rowCount() - 1).cutShort) return Refused("nothing can follow a record cut short");
  if (std::string why = CheckRecord(record); !why.empty()) return Refused(why);
  const int64_t at = engine_.stream.length();
  EditResult done = Apply({{at, {}, EncodeRecord(record)}}, rowCount(), true);
  // Object records appended here are kept so that ReplayObjects, while only appends have happened,
  // runs just these.
  if (IsObjectRecord(record.opcode)) appendedObjects_.push_back(record);
  return done;
}

EditResult ProgramEditor::Undo() {
  if (!history_.undo.empty()) {
    BeginChange();
    EditStep step = std::move(history_.undo.back());
    history_.undo.pop_back();
    // Applies the inverse of the step and selects the row at the step's first offset; the step
    // itself moves to redo.
    const EditStep inverse = InverseOf(step);
    SetStream(ApplyStep(bytes(), inverse));
    history_.redo.push_back(std::move(step));
    appendsOnly_ = false;
    return {true, {}, RowAt(inverse.front().offset)};
  }
  // With nothing left to undo, the last record is removed instead, and its inverse goes to redo.
  if (rowCount() == 0) return {};
  // Nothing to take back: the last record goes, as the project's Undo does.
  BeginChange();
  const int64_t last = rowCount() - 1;
  const EditStep drop{{offsets_.back(), RowBytes(last), {}}};
  SetStream(ApplyStep(bytes(), drop));
  // Redone, the record comes back.
  history_.redo.push_back(InverseOf(drop));
  appendsOnly_ = false;
  return {true, {}, rowCount() - 1};
}

EditResult ProgramEditor::Redo() {
  if (history_.redo.empty()) return {};
  BeginChange();
  EditStep step = std::move(history_.redo.back());
  history_.redo.pop_back();
  SetStream(ApplyStep(bytes(), step));
  const int64_t select = RowAt(step.front().offset);
  history_.undo.push_back(std::move(step));
  appendsOnly_ = false;
  return {true, {}, select};
}

void ProgramEditor::New() {
  pending_.reset();
  appendsOnly_ = true;
  appendedObjects_.clear();
  history_.Clear();
  engine_.stream.clear();
  RebuildRows();
  Recount();
  engine_.ClearAllLayers();
  // The engine's layers were just cleared, so each live layer holds exactly the cleared state.
  live_.fill(kClearedState);
}

EditResult ProgramEditor::Load(std::span<const uint8_t> program) {
  // An empty program is ignored. The snapshot is taken before the history is cleared, so Withdraw
  // can restore the old history.
  if (program.empty()) return {};
  BeginChange();
  history_.Clear();
  SetStream(program);
  appendsOnly_ = false;
  appendedObjects_.clear();
  return {true, {}, -1};
}

// ----- Working out and running

ProgramEditor::Evaluation ProgramEditor::Evaluate(std::span<const uint8_t> program, int64_t lastRow,
                                                  LayerStates* learn) const {
  Evaluation ev;
  // A replay starts from cleared layers, so each layer's content begins as the cleared state.
  ev.finals.fill(kClearedState);
  int64_t index = -1;
  for (const RecordView& r : Records(program)) {
    // Rows after lastRow are not walked; a lastRow of -1 walks none.
    if (++index > lastRow) break;
    if (!r.info) continue;
    // Beyond trackedLimit_ layer records the walk gives up, and callers replay the records
    // directly.
    if (static_cast<int64_t>(ev.steps.size()) >= trackedLimit_) {
      ev.complete = false;
      ev.tooLarge = true;
      break;
    }
    const LayersTouched touched = LayersTouchedBy(r.Decode(), kLayers);
    if (!touched.writes) continue;  // object records; operands naming no layer
    // Every operation writes one layer and reads at most three.
    if (std::popcount(touched.writes) != 1 || std::popcount(touched.reads | touched.writes) > RunInputs::kMaxLayers)
      Broken("an operation touches more layers than a run's inputs hold");
    Step step;
    step.row = index;
    step.offset = r.offset;
    step.output = std::countr_zero(touched.writes);
    RunInputs inputs;
    inputs.record = RecordBytes(r);
    // Visits the touched layers lowest first, clearing one set bit per pass.
    for (uint64_t m = touched.reads | touched.writes; m; m &= m - 1) {
      const int layer = std::countr_zero(m);
      step.inputLayers[inputs.count] = layer;
      step.inputStates[inputs.count] = ev.finals[layer];
      inputs.layers[inputs.count++] = ev.finals[layer];
    }
    step.inputCount = inputs.count;
    // With learn, the content number is looked up or made, marked with mark_. Without it, states_
    // is only searched, and an unknown result comes back as the cleared state, ending the walk as
    // incomplete.
    step.result = learn ? learn->ResultOf(inputs, mark_) : states_.Find(inputs);
    if (step.result == kClearedState) {
      ev.complete = false;
      break;
    }
    ev.finals[step.output] = step.result;
    ev.producer[step.result] = ev.steps.size();
    ev.steps.push_back(step);
  }
  return ev;
}

// Content is at hand if it is the cleared state, is in the engine's layer now, or has a kept copy
// in states_.
bool ProgramEditor::AtHand(int layer, StateId state) const {
  return state == kClearedState || live_[layer] == state || states_.kept(state);
}

ReplayEnd ProgramEditor::Materialise(std::span<const uint8_t> program, const Evaluation& ev,
                                     std::span<const Demand> demands, const ProgressCallback& progress,
                                     const std::atomic<bool>* stop) {
  // Which records run: those whose result is needed and not at hand, and,
  // going back, those whose results they need.
  std::vector<char> runs(ev.steps.size(), 0);
  const auto need = [&](int layer, StateId state) {
    if (AtHand(layer, state)) {
      // Kept content is pinned for this run; Replay and ComputeLayer unpin it all afterwards.
      states_.Pin(state);
    } else {
      // Content not at hand must be made by some step; at() throws if no step makes it.
      runs[ev.producer.at(state)] = 1;
    }
  };
  for (const Demand& d : demands) need(d.layer, d.state);
  // A producer always comes before its users, so one backward pass marks every record that a
  // marked record depends on.
  for (size_t i = runs.size(); i-- > 0;)
    if (runs[i])
      for (int k = 0; k < ev.steps[i].inputCount; ++k) need(ev.steps[i].inputLayers[k], ev.steps[i].inputStates[k]);

  const int64_t total = std::count(runs.begin(), runs.end(), 1);
  int64_t done = 0;
  LentStopFlag lent(work_->layers, stop);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i]) continue;
    if (Stopped(stop)) return ReplayEnd::Stopped;
    const Step& step = ev.steps[i];
    // A produced content stays in its working layer until the next record
    // writing that layer runs: the records in between need that content
    // too, so they find it there.
    for (int k = 0; k < step.inputCount; ++k) {
      const int layer = step.inputLayers[k];
      // The working layer already holds this content, so no copy is made.
      if (tag_[layer] == step.inputStates[k]) continue;
      LoadInto(work_->layers.layer(layer), layer, step.inputStates[k]);
      tag_[layer] = step.inputStates[k];
    }
    // While the record runs, the layer's content is unknown, so a stop part-way leaves no wrong
    // tag behind.
    tag_[step.output] = kUnknownState;
    work_->Execute(RecordAt(program, step.offset).Decode());
    if (Stopped(stop)) return ReplayEnd::Stopped;  // the operation may have ended part-way
    tag_[step.output] = step.result;
    states_.Keep(step.result, work_->layers.layer(step.output));
    ++stats_.recordsRun;
    ++done;
    // Progress runs to 1024: 3 of 4 runs report 768.
    if (progress) progress(static_cast<int32_t>(done * 1024 / total));
  }
  return Stopped(stop) ? ReplayEnd::Stopped : ReplayEnd::Finished;
}

void ProgramEditor::LoadInto(Layer& to, int layer, StateId state) {
  const size_t plane = static_cast<size_t>(to.width) * static_cast<size_t>(to.height);
  // Checked in this order: the cleared state is written as zeros, then a kept copy, then the
  // engine's live layer. Any other content aborts.
  if (state == kClearedState) {
    for (int c = 0; c < 4; ++c) std::memset(to.plane(c), 0, plane);
  } else if (states_.kept(state)) {
    states_.CopyTo(state, to);
    ++stats_.statesLoaded;
  } else if (live_[layer] == state) {
    CopyLayer(engine_.layers.layer(layer), to);
  } else {
    Broken("a layer content needed is neither kept nor made");
  }
}

void ProgramEditor::Deliver(int layer, StateId state, Layer& out) {
  // If the working layer holds the content, it is copied from there without going through states_.
  if (tag_[layer] == state) {
    CopyLayer(work_->layers.layer(layer), out);
  } else {
    LoadInto(out, layer, state);
  }
}

void ProgramEditor::InstallFinals(const Evaluation& ev) {
  for (int layer = 0; layer < kLayers; ++layer) {
    const StateId state = ev.finals[layer];
    if (live_[layer] == state) continue;
    Layer& live = engine_.layers.layer(layer);
    if (tag_[layer] == state) {
      // The working layer has it: trade planes, the old content stays
      // there under its own number.
      std::swap(live.planes, work_->layers.layer(layer).planes);
      tag_[layer] = live_[layer];
    } else {
      LoadInto(live, layer, state);
    }
    live_[layer] = state;
    stats_.layersChanged |= uint64_t{1} << layer;
  }
}

void ProgramEditor::ReplayObjects() {
  // When only Append has changed the program since the last replay, the engine has already run the
  // earlier object records, so only the appended ones run.
  if (appendsOnly_) {
    for (const Record& record : appendedObjects_) engine_.Execute(record);
    return;
  }
  for (const RecordView& r : Records(bytes()))
    if (r.info && IsObjectRecord(static_cast<uint8_t>(r.opcode()))) engine_.Execute(r.Decode());
}

void ProgramEditor::PadCutShortEnd() {
  if (rowCount() == 0 || !row(rowCount() - 1).cutShort) return;
  // As a replay does: the stream then holds the missing bytes as zeros.
  const ProgramRow last = row(rowCount() - 1);
  engine_.stream.at(last.offset + last.length - 1);
  engine_.stream.setLength(last.offset + last.length);
  Recount();
}

void ProgramEditor::Withdraw() {
  // Puts back the stream and history as they were before the first change since the last replay.
  if (!pending_) return;
  Saved saved = std::move(*pending_);
  pending_.reset();
  SetStream(saved.stream);
  history_ = std::move(saved.history);
  appendsOnly_ = true;
  appendedObjects_.clear();
}

bool ProgramEditor::liveKnown() const {
  return std::none_of(live_.begin(), live_.end(), [](StateId s) { return s == kUnknownState; });
}

ReplayEnd ProgramEditor::Replay(const ProgressCallback& progress, const std::atomic<bool>* stop) {
  stats_ = {};
  if (!replayPending()) {
    if (progress) progress(1024);
    return ReplayEnd::Finished;
  }
  // A new mark: every content this replay's evaluation learns or finds is marked with it, and
  // ForgetUnmarked later drops the rest.
  ++mark_;
  ReplayEnd end = ReplayEnd::Finished;
  Evaluation ev;
  try {
    ev = Evaluate(bytes(), kAllRows, &states_);
    if (ev.tooLarge) return ReplayWhole(progress, stop);
    std::vector<Demand> demands;
    for (int layer = 0; layer < kLayers; ++layer)
      if (live_[layer] != ev.finals[layer]) demands.push_back({layer, ev.finals[layer]});
    end = Materialise(bytes(), ev, demands, progress, stop);
  } catch (...) {
    states_.UnpinAll();
    Withdraw();
    throw;
  }
  // A stopped run leaves the live layers untouched, since InstallFinals has not run, and takes the
  // pending edits back.
  if (end == ReplayEnd::Stopped) {
    states_.UnpinAll();
    Withdraw();
    return end;
  }
  InstallFinals(ev);
  states_.UnpinAll();
  ReplayObjects();
  PadCutShortEnd();
  pending_.reset();
  appendsOnly_ = true;
  appendedObjects_.clear();
  // The program's own contents are the last to go when the budget is
  // reached, its first records' first; runs it does not need are forgotten
  // unless their contents are kept.
  for (const Step& step : ev.steps) states_.Touch(step.result);
  states_.ForgetUnmarked(mark_);
  if (progress) progress(1024);
  return ReplayEnd::Finished;
}

ReplayEnd ProgramEditor::ReplayWhole(const ProgressCallback& progress, const std::atomic<bool>* stop) {
  // Numbered contents of this program are of no use again.
  ++mark_;
  states_.ForgetUnmarked(mark_);
  tag_.fill(kUnknownState);
  const ReplayEnd end = ReplayPrefix(bytes(), progress, stop);
  if (end == ReplayEnd::Stopped) {
    Withdraw();
    return end;
  }
  for (int layer = 0; layer < kLayers; ++layer) {
    std::swap(engine_.layers.layer(layer).planes, work_->layers.layer(layer).planes);
    // The swapped-in contents came from no evaluation, so each layer gets a fresh number.
    live_[layer] = states_.NewState();
  }
  // Every layer is reported as changed.
  stats_.layersChanged = ~uint64_t{0};
  ReplayObjects();
  PadCutShortEnd();
  pending_.reset();
  appendsOnly_ = true;
  appendedObjects_.clear();
  if (progress) progress(1024);
  return ReplayEnd::Finished;
}

ReplayEnd ProgramEditor::ReplayPrefix(std::span<const uint8_t> program, const ProgressCallback& progress,
                                      const std::atomic<bool>* stop) {
  // The working layers are cleared and rerun, so none holds any numbered content afterwards.
  tag_.fill(kUnknownState);
  work_->stream.assign(program);
  work_->ClearAllLayers();
  const ReplayEnd end = work_->replay(progress, stop);
  // The count is every record in the program, not just those that wrote a layer.
  stats_.recordsRun += CountRecords(program);
  return end;
}

// Those layers' contents no longer match any number, so the next replay remakes them.
void ProgramEditor::LayersChangedOutside(uint64_t layers) {
  for (int layer = 0; layer < kLayers; ++layer)
    if ((layers >> layer) & 1) live_[layer] = kUnknownState;
}

bool ProgramEditor::TakeStatesFailedNotice() {
  // Reports a failure of states_ only once.
  if (!states_.failed() || failureNoticed_) return false;
  failureNoticed_ = true;
  return true;
}

// ----- Step through

bool ProgramEditor::LayerAfterKept(int64_t index, int layer) const {
  // Index -1 means the state before any record, where every layer is cleared and so at hand.
  // Without learning, an unknown result makes the evaluation incomplete and gives false.
  if (layer < 0 || layer >= kLayers || index < -1 || index >= rowCount()) return false;
  const Evaluation ev = Evaluate(bytes(), index, nullptr);
  return ev.complete && AtHand(layer, ev.finals[layer]);
}

bool ProgramEditor::CopyLayerAfter(int64_t index, int layer, Layer& out) {
  if (!LayerAfterKept(index, layer)) return false;
  stats_ = {};
  // The evaluation is repeated because LayerAfterKept returns only its answer.
  const Evaluation ev = Evaluate(bytes(), index, nullptr);
  LoadInto(out, layer, ev.finals[layer]);
  return true;
}

ReplayEnd ProgramEditor::ComputeLayer(std::span<const uint8_t> program, int64_t lastRow, int layer, Layer& out,
                                      const ProgressCallback& progress, const std::atomic<bool>* stop) {
  stats_ = {};
  const Evaluation ev = Evaluate(program, lastRow, &states_);
  if (ev.tooLarge) {
    const ReplayEnd ended =
        ReplayPrefix(lastRow == kAllRows ? program : FirstRows(program, lastRow + 1), progress, stop);
    // Copying happens only after a finished run; a stopped one leaves out untouched.
    if (ended == ReplayEnd::Finished) CopyLayer(work_->layers.layer(layer), out);
    return ended;
  }
  const Demand demand{layer, ev.finals[layer]};
  ReplayEnd end = ReplayEnd::Finished;
  try {
    // Only the one requested layer is demanded, so only its dependencies run.
    end = Materialise(program, ev, {&demand, 1}, progress, stop);
    if (end == ReplayEnd::Finished) Deliver(layer, demand.state, out);
  } catch (...) {
    states_.UnpinAll();
    throw;
  }
  states_.UnpinAll();
  return end;
}

ReplayEnd ProgramEditor::ComputeLayerAfter(int64_t index, int layer, Layer& out, const ProgressCallback& progress,
                                           const std::atomic<bool>* stop) {
  if (layer < 0 || layer >= kLayers || index < -1 || index >= rowCount()) return ReplayEnd::Finished;
  return ComputeLayer(bytes(), index, layer, out, progress, stop);
}

ReplayEnd ProgramEditor::ComputeEditedLayer(int64_t index, const Record& record, Layer& out,
                                            const ProgressCallback& progress, const std::atomic<bool>* stop) {
  // A row or record that could not be edited leaves out unwritten.
  if (!CheckRow(index, true).empty() || record.opcode != row(index).opcode || !CheckRecord(record).empty())
    return ReplayEnd::Finished;
  const uint64_t writes = LayersTouchedBy(record, kLayers).writes;
  if (!writes) return ReplayEnd::Finished;
  // The edit is applied to a copy of the bytes only; the stream and history stay as they are, and
  // the layer is computed after the whole edited program.
  const std::vector<uint8_t> edited =
      ApplyStep(bytes(), {{row(index).offset, RowBytes(index), EncodeRecord(record)}});
  return ComputeLayer(edited, kAllRows, std::countr_zero(writes), out, progress, stop);
}

}  // namespace qgen
