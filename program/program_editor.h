#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "program/edit_history.h"
#include "program/engine.h"
#include "program/layer_states.h"
#include "program/project.h"

namespace qgen {

// One row of the program: one record as it lies in the stream.
struct ProgramRow {
  int64_t offset = 0;
  int64_t length = 1;         // as its opcode and length field say
  int64_t presentLength = 1;  // bytes the stream holds (less when cut short)
  uint8_t opcode = 0;
  bool known = false;         // an operation; false for a byte that is none
  bool cutShort = false;      // the stream ends before the record does

  // Unknown bytes and a record cut short can be deleted (and moved, an
  // unknown byte) but not edited or copied.
  bool editable() const { return known && !cutShort; }
};

// What a change did, or why it did nothing.
struct EditResult {
  bool done = false;  // false: refused (error says why) or nothing to change
  std::string error;
  int64_t row = -1;   // the row to select after the change, -1 for none
  explicit operator bool() const { return done; }
};

// What the last Replay (or Compute...) did, for tests and benchmarks.
struct ReplayStats {
  int64_t recordsRun = 0;     // records executed
  int64_t statesLoaded = 0;   // kept layer contents copied in
  uint64_t layersChanged = 0;  // live layers given new contents: bit n for layer n
};

// The program as a list of records that can be edited anywhere, with undo
// and redo, and a replay that runs only what a change touches.
//
// Changes and replays are two steps, so that a window can make the change
// on its own thread and replay on a worker:
//
//   EditResult r = editor.Replace(row, record);  // stream, rows, counters,
//                                                // history: at once
//   editor.Replay(progress, &stop);              // layers: on the worker
//
// A change (Replace, Delete, MoveUp, MoveDown, Duplicate, InsertAfter,
// Append, Undo, Redo, Load) applies to the stream, the rows, the project's
// counters and the undo history at once, and leaves the layers behind until
// Replay. Several changes may be made before one Replay. Replay brings the
// live layers (the engine's) to what clearing everything and replaying the
// whole stream gives, byte for byte, and the objects to what the project
// commands give (below). A stopped Replay withdraws every change made since
// the last finished one: stream, rows, counters, history, layers and objects
// are as they were, and Replay returns ReplayEnd::Stopped.
//
// How a replay finds what to run: every layer content is numbered
// (LayerStates), and a record's result is known by its bytes and the
// numbers of the layers it reads and writes (the opcode table's
// declarations). Replay walks the program, working out each record's result
// number from those it already knows; records whose result is new, and
// whose result some layer needs, run again, in order, on a working copy of
// the layers, starting from the kept contents their inputs had. So after a
// change at record k only the records from k on that read or write a layer
// whose contents changed run again; undoing and redoing find their results
// known. The contents are kept within a memory budget (default 512 MiB;
// 256 KiB per layer content): when it is reached the least recently used go
// first, and a replay that needs a dropped content runs the records that
// made it, from the nearest kept content of each layer, or from the start.
// If memory for a content cannot be had, nothing more is kept (statesFailed)
// and replays run from the start what they need; nothing is lost.
//
// Objects: object records (select, sphere) touch no layer and no layer
// record touches the objects. Replay runs every object record of the stream
// again in order on the engine's objects, as a full replay does, except
// after appends only, where it runs the appended object records alone, as
// committing a record does.
//
// Undo with an empty undo list drops the last record, as the project's Undo
// does (the record can be redone). New and Load clear the history.
//
// Threads: the editor is not locked. One thread at a time: a window makes
// changes and reads rows on its own thread and hands Replay (or a Compute
// call) to a worker, touching neither the editor nor the engine until it
// returns. Rows, bytes() and the counters are up to date as soon as a
// change returns.
//
// Once an editor exists, every change of the stream goes through it (not
// Project::Commit, Undo, New or Load), or it must be made anew.
class ProgramEditor {
 public:
  static constexpr int64_t kDefaultBudget = int64_t{512} << 20;

  // Takes over the project's stream as it is. The engine's layers are taken
  // as unknown: the first Replay gives all 64 of them their contents (quick
  // for an empty program).
  explicit ProgramEditor(Project& project);
  ~ProgramEditor();
  ProgramEditor(const ProgramEditor&) = delete;
  ProgramEditor& operator=(const ProgramEditor&) = delete;

  // ----- The program
  std::span<const uint8_t> bytes() const { return engine_.stream.bytes(); }
  int64_t rowCount() const { return static_cast<int64_t>(offsets_.size()); }
  ProgramRow row(int64_t index) const;
  // The record of a row (an unknown byte decodes to its byte, no operands;
  // a record cut short reads its missing bytes as zero).
  Record DecodeRow(int64_t index) const;
  // The row as `qgen dump` lists it.
  std::string RowText(int64_t index) const;
  // The row holding the byte at `offset` (the last row past the end).
  int64_t RowAt(int64_t offset) const;
  // The layer the row's record writes, or -1 (object records, unknown
  // bytes, operands naming no layer or channel).
  int targetLayer(int64_t index) const;

  // ----- Changes. Records given are checked: see CheckRecord.
  // The row's record gets new operands (same operation; a text may change
  // length).
  EditResult Replace(int64_t row, const Record& record);
  // Removes the rows (any order, repeats ignored).
  EditResult Delete(std::span<const int64_t> rows);
  EditResult MoveUp(int64_t row);
  EditResult MoveDown(int64_t row);
  // Inserts a copy of the row's record after it.
  EditResult Duplicate(int64_t row);
  // Inserts the record after `row`; -1 puts it first.
  EditResult InsertAfter(int64_t row, const Record& record);
  // Appends the record, as a page's commit does.
  EditResult Append(const Record& record);
  // Takes back the last change; with none, drops the last record (on an
  // empty program nothing changes).
  EditResult Undo();
  EditResult Redo();
  bool canUndo() const { return !history_.undo.empty() || rowCount() > 0; }
  bool canRedo() const { return !history_.redo.empty(); }
  // Empties the stream, clears the history, the counters and all layers;
  // objects stay. Takes effect at once (nothing to replay); drops changes
  // not yet replayed.
  void New();
  // Replaces the stream by the program (as Open does) and clears the
  // history; an empty program changes nothing.
  EditResult Load(std::span<const uint8_t> program);

  // Why a record cannot be put into the program, or "": it must be an
  // operation, its numbers must fit their operands (a text at most 65535
  // bytes), and its layer and channel operands must name a layer and a
  // channel, as a page's fields only allow.
  static std::string CheckRecord(const Record& record);

  // ----- Replay
  // True when changes wait for Replay (or the layers are not yet known).
  bool replayPending() const { return pending_.has_value() || !liveKnown(); }
  // Brings the layers and objects up to date with the stream. Stopped (the
  // flag set from any thread, or by the progress callback), it withdraws
  // the changes since the last finished Replay and leaves the layers as
  // they were. Progress is in 1024ths of the records that need to run.
  ReplayEnd Replay(const ProgressCallback& progress = {}, const std::atomic<bool>* stop = nullptr);
  // Something other than Replay changed these live layers (bit n for layer
  // n), e.g. a page's preview drew into layer 63: the next Replay gives
  // them their contents again.
  void LayersChangedOutside(uint64_t layers);
  const ReplayStats& lastReplay() const { return stats_; }

  // ----- Step through: a layer as it stands right after a row's record
  // (row -1: before the first record: cleared), in the program as it is
  // (changes not yet replayed included).
  // True when the content is at hand (kept, live or cleared): quick.
  bool LayerAfterKept(int64_t row, int layer) const;
  // Copies the content into `out` (planes allocated, the layers' size) when
  // it is at hand; false otherwise, and `out` is left alone.
  bool CopyLayerAfter(int64_t row, int layer, Layer& out);
  // Copies the content into `out`, running what it needs (and keeping what
  // it makes). Stopped, `out` is left alone.
  ReplayEnd ComputeLayerAfter(int64_t row, int layer, Layer& out, const ProgressCallback& progress = {},
                              const std::atomic<bool>* stop = nullptr);
  // The layer the record would write, as the whole program would leave it
  // if the row's record were `record` (same operation), without changing
  // the program: the preview of an edit. Committing that edit afterwards
  // finds the results known. An edit CheckRecord refuses leaves `out` alone
  // and finishes.
  ReplayEnd ComputeEditedLayer(int64_t row, const Record& record, Layer& out,
                               const ProgressCallback& progress = {}, const std::atomic<bool>* stop = nullptr);

  // ----- Kept layer contents
  int64_t memoryBudget() const { return states_.budget(); }
  void setMemoryBudget(int64_t bytes) { states_.setBudget(bytes); }
  int64_t keptBytes() const { return states_.keptBytes(); }
  // Memory for a content could not be had: replays run from the start what
  // they need. TakeStatesFailedNotice is true once after that happened, to
  // say so once.
  bool statesFailed() const { return states_.failed(); }
  bool TakeStatesFailedNotice();
  LayerStates& statesForTesting() { return states_; }

  // A program with more records that write layers than this (a few hours
  // of replay at least) is not followed record by record: what that needs
  // (some 250 bytes a record) would outgrow the layer contents. Its
  // replays and step-throughs are full ones, on the working copy.
  static constexpr int64_t kTrackedRecordLimit = int64_t{1} << 18;
  void setTrackedRecordLimitForTesting(int64_t limit) { trackedLimit_ = limit; }

 private:
  struct Step;
  struct Evaluation;
  struct Demand {
    int layer;
    StateId state;
  };

  void RebuildRows();
  void Recount();
  void SetStream(std::span<const uint8_t> program);
  void BeginChange();
  EditResult Apply(EditStep step, int64_t selectRow, bool isAppend);
  std::vector<uint8_t> RowBytes(int64_t index) const;
  std::string CheckRow(int64_t index, bool needEditable) const;

  // Works out every layer-writing record's result up to `lastRow`, numbering
  // new results in `learn`. Without it nothing new is numbered: the walk
  // ends (incomplete) at the first result not known.
  Evaluation Evaluate(std::span<const uint8_t> program, int64_t lastRow, LayerStates* learn) const;
  bool AtHand(int layer, StateId state) const;
  // Runs, on the working layers, what it takes to have every demanded
  // content at hand or in its working layer. Leaves the contents it relies
  // on pinned.
  ReplayEnd Materialise(std::span<const uint8_t> program, const Evaluation& ev, std::span<const Demand> demands,
                        const ProgressCallback& progress, const std::atomic<bool>* stop);
  void LoadInto(Layer& to, int layer, StateId state);
  void Deliver(int layer, StateId state, Layer& out);
  ReplayEnd ComputeLayer(std::span<const uint8_t> program, int64_t lastRow, int layer, Layer& out,
                         const ProgressCallback& progress, const std::atomic<bool>* stop);
  void InstallFinals(const Evaluation& ev);
  // Replays of a program too large to follow record by record.
  ReplayEnd ReplayWhole(const ProgressCallback& progress, const std::atomic<bool>* stop);
  // Clears the working layers and replays the program on them.
  ReplayEnd ReplayPrefix(std::span<const uint8_t> program, const ProgressCallback& progress,
                         const std::atomic<bool>* stop);
  void ReplayObjects();
  void PadCutShortEnd();
  void Withdraw();
  bool liveKnown() const;

  Project& project_;
  Engine& engine_;
  std::unique_ptr<Engine> work_;  // the working copy of the layers replays run on
  LayerStates states_;
  std::vector<int64_t> offsets_;  // of every row
  EditHistory history_;

  // Everything a stopped replay puts back.
  struct Saved {
    std::vector<uint8_t> stream;
    EditHistory history;
  };
  std::optional<Saved> pending_;
  bool appendsOnly_ = true;                  // the pending changes are appends
  std::vector<Record> appendedObjects_;      // object records they appended

  std::array<StateId, LayerSet::kLayerCount> live_;  // content of each live layer
  std::array<StateId, LayerSet::kLayerCount> tag_;   // content of each working layer
  uint64_t mark_ = 0;  // tags the results of the replayed program
  int64_t trackedLimit_ = kTrackedRecordLimit;
  bool failureNoticed_ = false;
  ReplayStats stats_;
};

}  // namespace qgen
