#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "engine/layer_set.h"
#include "program/program_editor.h"
#include "ui/background_replay.h"

class QProgressBar;
class QWidget;

namespace qgen {
class Project;
class TextureViews;
}  // namespace qgen

namespace qgen::ui {

class Dialogs;
class OperationPage;
class PageTabCtrl;

// The program as the generator edits it. Every change of the stream goes
// through here and is one step of the editor's undo history: a page's
// commit (appended, inserted after the selected row, or replacing the
// record the page edits), "Cofnij" and redo, the program window's deletes,
// moves and duplicates, New and Open. The rows and the counters follow a
// change at once; its replay (only what the change touches) runs on a
// worker thread and can be stopped, which takes the change back.
//
// It also keeps the program window's selection and what the preview shows
// of it: selecting a row shows its record's target layer as it stands right
// after that record (the step-through), and while a page edits a record the
// page's previews show the layer as the whole program would leave it with
// the page's operands.
//
// While work runs on the worker the editor and the engine are the worker's:
// changes asked for meanwhile wait for it and then run in order; a newer
// step or edit preview stops an older one and runs instead; a page's preview
// into layer 63 runs once the work is over (the latest one). After
// kBusyShownAfterMs the windows are told (busyShown) so that they can offer
// Cancel; quicker work shows nothing.
class ProgramSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBusyShownAfterMs = 150;

  // `owner` owns the messages; the bar follows the replays of changes other
  // than appends, as it follows "Cofnij" and Open.
  ProgramSession(Project& project, Dialogs& dialogs, QWidget* owner, QProgressBar* bar);
  ~ProgramSession() override;

  void setViews(TextureViews* views) { views_ = views; }
  // A page the program's records can be edited on (each page announces
  // itself when it is made).
  void AddPage(OperationPage* page);

  ProgramEditor& editor() { return editor_; }
  const ProgramEditor& editor() const { return editor_; }

  // ----- Work on the worker
  bool busy() const { return job_ != Job::None; }
  bool replaying() const { return job_ == Job::Replay; }
  // Stops the work running now and drops the changes waiting for it.
  void Stop();
  // Runs `action` now, or once the work running now is over (a step or an
  // edit's preview being worked out is stopped for it).
  void WhenIdle(std::function<void()> action);

  // ----- Changes
  // A page's button: replaces the record the page edits, inserts after the
  // selected row when "commit after the selection" is on, or appends.
  void Commit(OperationPage* page, const Record& record);
  // "Cofnij": takes back the last change, or drops the last record when
  // there is none; either way the layers are replayed and both views shown
  // anew, as "Cofnij" always has.
  void Undo();
  void Redo();
  void Delete(std::vector<int64_t> rows);
  // The selected row moves, or is duplicated.
  void MoveSelectedUp();
  void MoveSelectedDown();
  void DuplicateSelected();
  // Empties the program at once. Refused (false) while work runs.
  bool New();
  // Replaces the program and replays it; false when it was stopped (nothing
  // changed then) or refused while work runs. An empty program changes
  // nothing.
  bool Open(std::span<const uint8_t> program);

  // ----- Selection and step-through
  int64_t selectedRow() const { return selectedRow_; }
  // The user selected a row: the preview steps to it (records without a
  // target layer leave it as it is), and editing another row ends.
  void SelectRow(int64_t row);
  bool commitAfterSelection() const { return commitAfterSelection_; }
  void setCommitAfterSelection(bool on) { commitAfterSelection_ = on; }

  // ----- Editing a record on its page
  // Shows the row's page with the record loaded into its fields; the page's
  // button then replaces the record. A row that cannot be edited (an
  // unknown byte, a record cut short) is refused with a message.
  bool EditRow(int64_t row);
  // Ends editing without a change.
  void LeaveEditing();
  int64_t editedRow() const { return editedRow_; }
  OperationPage* editedPage() const;
  // What the page could not show of the record being edited (empty when it
  // shows it exactly).
  const QString& editWarning() const { return editWarning_; }

  // ----- What a page's preview asks
  // False while work runs: the page's preview runs once it is over.
  bool MayPreview(OperationPage& page);
  // True when the page edits a record: the preview shows the edited
  // program's layer (computed on the worker) and the page draws nothing.
  bool PreviewEdit(OperationPage& page);
  // The page drew a preview into layer 63.
  void ScratchDrawn();

  // The memory the editor keeps layer states in (MiB); takes effect once
  // the work running now is over.
  void SetMemoryBudget(int64_t mebibytes);

  // Whether the preview shows a step of the program (or an edit's layer)
  // rather than layer 63 or a layer of the wall.
  bool previewShowsStep() const;

 signals:
  // The rows or the counters changed (a change, its replay, a stopped
  // replay taking it back, New, Open).
  void programChanged();
  // Editing began, ended or moved to another row.
  void editingChanged();
  // Work has run for kBusyShownAfterMs (true), or the work shown is over.
  void busyShown(bool shown);
  // A piece of work on the worker ended.
  void workEnded();
  // A short note for the program window's status line.
  void notice(const QString& text);

 private:
  enum class Job { None, Replay, Compute };
  enum class Compute { Step, Edit };
  // What the views show after a change's replay, beside the changed layers
  // on the wall.
  enum class Show {
    Wall,           // nothing more (a page's commit)
    Step,           // the selected row's step, if the preview shows a step
    StepOrPreview,  // that, or else layer 63 in the preview, as "Cofnij" does
    Preview,        // layer 63 in the preview (Open)
  };
  struct ChangeOptions {
    Show show = Show::Step;
    bool followBar = true;     // the progress bar follows the replay
    bool keepEditing = false;  // the change is the edit itself
    bool refusalSaid = false;  // a refusal is a message, not a note
    bool replayUnchanged = false;  // replay even when nothing changed
  };

  void Pump();
  ReplayEnd RunJob(Job job, bool followBar, const ReplayWork& work);
  // Makes a change and replays it.
  void ApplyChange(const std::function<EditResult()>& change, const ChangeOptions& options);
  bool ReplayAndShow(Show show, bool followBar);
  void ShowStep();
  void ShowEditPreview();
  void NoticeFailedStates();
  OperationPage* PageFor(uint8_t opcode) const;
  bool validRow(int64_t row) const { return row >= 0 && row < editor_.rowCount(); }

  Dialogs& dialogs_;
  QWidget* owner_;
  QProgressBar* bar_;
  TextureViews* views_ = nullptr;
  ProgramEditor editor_;
  std::vector<QPointer<OperationPage>> pages_;

  BackgroundReplay withBar_;
  BackgroundReplay quiet_;
  Job job_ = Job::None;
  Compute computing_ = Compute::Step;
  bool pumping_ = false;
  std::deque<std::function<void()>> waiting_;
  bool stepWanted_ = false;
  bool editPreviewWanted_ = false;
  QPointer<OperationPage> previewWanted_;
  QTimer busyTimer_;
  bool busyShown_ = false;

  int64_t selectedRow_ = -1;
  bool commitAfterSelection_ = false;
  int64_t editedRow_ = -1;
  QPointer<OperationPage> editedPage_;
  // The generator tab to go back to when the edit ends.
  QPointer<PageTabCtrl> returnTabs_;
  int returnTab_ = -1;
  QString editWarning_;

  // The layer the preview shows of a step or an edit; the worker fills it.
  Layer shown_;
};

}  // namespace qgen::ui
