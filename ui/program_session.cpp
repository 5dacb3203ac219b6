/*
 * Coordinates changes to the texture program with the work that replays them on a worker thread.
 * Each change is queued through WhenIdle, and Pump runs the queue and the pending previews one at
 * a time whenever no job runs. RunJob marks the job, starts the busy timer and runs the work on
 * withBar_ (which drives the progress bar) or quiet_. ApplyChange wraps an editor call, moves the
 * selection and replays through ReplayAndShow, which uploads the changed layers and picks what the
 * preview shows. The edited row, its page and the tab to return to are set by EditRow and cleared
 * by LeaveEditing.
 */
#include "ui/program_session.h"

#include <QProgressBar>
#include <bit>

#include "program/project.h"
#include "ui/dialogs.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/views/texture_views.h"

namespace qgen::ui {
namespace {

// The layer a record writes, or -1.
int TargetOf(const Record& record) {
  // countr_zero picks the lowest layer written. A write mask of 0b1000 gives layer 3, and a record
  // that writes nothing gives -1.
  const uint64_t writes = LayersTouchedBy(record, LayerSet::kLayerCount).writes;
  return writes ? std::countr_zero(writes) : -1;
}

// The outermost tab control above `page`.
PageTabCtrl* OuterTabs(QWidget* page) {
  PageTabCtrl* outer = nullptr;
  // The walk goes all the way to the top window without stopping, so the last tab control found is
  // the outermost one.
  for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
    if (auto* tabs = qobject_cast<PageTabCtrl*>(w)) outer = tabs;
  return outer;
}

// Makes every tab control above `page` show the tab the page lies on.
void ShowPage(QWidget* page) {
  for (QWidget* w = page->parentWidget(); w; w = w->parentWidget()) {
    auto* tabs = qobject_cast<PageTabCtrl*>(w);
    if (!tabs) continue;
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->page(i) == page || tabs->page(i)->isAncestorOf(page)) {
        tabs->setCurrentIndex(i);
        break;
      }
  }
}

}  // namespace

ProgramSession::ProgramSession(Project& project, Dialogs& dialogs, QWidget* owner, QProgressBar* bar)
    : dialogs_(dialogs), owner_(owner), bar_(bar), editor_(project), withBar_(bar),
      quiet_(nullptr) {
  const LayerSet& layers = project.engine().layers;
  // shown_ is sized once, to the engine's layer dimensions. The step and edit computations write
  // their result into it.
  AllocateLayer(shown_, layers.width(), layers.height());
  busyTimer_.setSingleShot(true);
  // The timer fires only when work lasts past kBusyShownAfterMs, because RunJob stops it when the
  // work ends. Quicker work never emits busyShown.
  connect(&busyTimer_, &QTimer::timeout, this, [this] {
    busyShown_ = true;
    emit busyShown(true);
  });
}

ProgramSession::~ProgramSession() = default;

void ProgramSession::AddPage(OperationPage* page) { pages_.emplace_back(page); }

OperationPage* ProgramSession::PageFor(uint8_t opcode) const {
  for (const QPointer<OperationPage>& page : pages_)
    if (page && page->opcode() == opcode) return page;
  return nullptr;
}

// ----- Work on the worker

void ProgramSession::Stop() {
  // The queued changes and the wanted previews are dropped, so the Pump loop that started the
  // stopped work finds nothing left to run when that work returns.
  waiting_.clear();
  stepWanted_ = editPreviewWanted_ = false;
  previewWanted_ = nullptr;
  withBar_.Stop();
  quiet_.Stop();
}

void ProgramSession::WhenIdle(std::function<void()> action) {
  waiting_.push_back(std::move(action));
  // A step or an edit's preview gives way to the change and runs after it.
  if (job_ == Job::Compute) {
    // Only a computation gives way here; the replay of a change is left to finish, and the action
    // waits behind it. The stopped computation is flagged again, so Pump reruns it after the
    // queue.
    quiet_.Stop();
    (computing_ == Compute::Step ? stepWanted_ : editPreviewWanted_) = true;
  }
  Pump();
}

// Runs what waits, changes first, then the latest edit preview, step and
// page preview. Work started here runs its own event loop, in which more
// can be asked for; this loop takes it up when that work is over.
void ProgramSession::Pump() {
  // Re-entry is refused while a job runs and while a Pump loop is already active further up the
  // stack. Jobs run a nested event loop, from which WhenIdle and SelectRow call Pump again.
  if (job_ != Job::None || pumping_) return;
  pumping_ = true;
  for (;;) {
    if (!waiting_.empty()) {
      // The action is moved out and popped before it runs, since it may call WhenIdle and push
      // onto the same deque.
      const std::function<void()> action = std::move(waiting_.front());
      waiting_.pop_front();
      action();
    } else if (editPreviewWanted_) {
      editPreviewWanted_ = false;
      ShowEditPreview();
    } else if (stepWanted_) {
      stepWanted_ = false;
      ShowStep();
    } else if (previewWanted_) {
      // previewWanted_ is a QPointer, so a page destroyed while waiting tests false above and is
      // skipped.
      const QPointer<OperationPage> page = previewWanted_;
      previewWanted_ = nullptr;
      page->Preview();
    } else {
      break;
    }
  }
  pumping_ = false;
}

ReplayEnd ProgramSession::RunJob(Job job, bool followBar, const ReplayWork& work) {
  job_ = job;
  busyTimer_.start(kBusyShownAfterMs);
  // The bar's value is saved so that a stopped replay can put the bar back where it was.
  const int barBefore = bar_ ? bar_->value() : 0;
  if (followBar && bar_) bar_->setValue(0);
  const ReplayEnd end = (followBar ? withBar_ : quiet_).Run(work);
  if (end == ReplayEnd::Stopped && followBar && bar_) bar_->setValue(barBefore);
  busyTimer_.stop();
  job_ = Job::None;
  if (busyShown_) {
    busyShown_ = false;
    emit busyShown(false);
  }
  emit workEnded();
  return end;
}

// ----- Changes

void ProgramSession::ApplyChange(const std::function<EditResult()>& change, const ChangeOptions& options) {
  // Any change other than the edit itself ends editing first, so a row that is moved or deleted
  // cannot stay marked as edited.
  if (!options.keepEditing) LeaveEditing();
  // Saved so that, when the replay is stopped and the editor takes the change back, the selection
  // goes back too.
  const int64_t selectedBefore = selectedRow_;
  const EditResult result = change();
  if (result.done) {
    selectedRow_ = result.row;
    emit programChanged();
  } else {
    // A refusal with an error becomes a message box when refusalSaid is set (a page's commit) and
    // a status note otherwise. A refusal without an error says nothing.
    if (!result.error.empty()) {
      const QString why = QString::fromStdString(result.error);
      if (options.refusalSaid)
        dialogs_.message(owner_, kMessageCaption, QStringLiteral("The record was not committed: %1.").arg(why),
                         MessageKind::Warning);
      else
        emit notice(why);
    }
    // A refused change normally stops here. Undo sets replayUnchanged, so the layers are replayed
    // even when nothing was taken back.
    if (!options.replayUnchanged) return;
  }
  if (!ReplayAndShow(options.show, options.followBar)) {
    // Stopped: the editor has taken the change back.
    selectedRow_ = selectedBefore;
    emit programChanged();
  }
}

bool ProgramSession::ReplayAndShow(Show show, bool followBar) {
  const ReplayEnd end = RunJob(Job::Replay, followBar, [this](const ProgressCallback& progress,
                                                               const std::atomic<bool>* stop) {
    return editor_.Replay(progress, stop);
  });
  if (end == ReplayEnd::Stopped) return false;
  if (views_) {
    // layersChanged is a bit mask over layer indices. With bits 0 and 2 set, layers 0 and 2 are
    // uploaded to the wall.
    const uint64_t changed = editor_.lastReplay().layersChanged;
    for (int layer = 0; layer < LayerSet::kLayerCount; ++layer)
      if ((changed >> layer) & 1) views_->UploadLayer(layer);
    views_->DrawTextureWindow();
    // Wall and Preview never switch to a step. Step and StepOrPreview ask for one only when the
    // preview already shows a step. That step is left to Pump through stepWanted_, and the
    // enclosing Pump loop picks it up once this action returns.
    const bool step = previewShowsStep() && show != Show::Wall && show != Show::Preview;
    if (step)
      stepWanted_ = true;
    else if (show == Show::Preview || show == Show::StepOrPreview)
      views_->DrawPreview();
  }
  NoticeFailedStates();
  // A replay writes the missing bytes of a record cut short at the end.
  emit programChanged();
  return true;
}

void ProgramSession::Commit(OperationPage* page, const Record& record) {
  WhenIdle([this, page = QPointer<OperationPage>(page), record] {
    // The record replaces a row only when this very page is the one editing and the edited row
    // still exists. Otherwise the commit falls through to an insert or an append.
    if (page && page == editedPage_ && validRow(editedRow_)) {
      const int64_t row = editedRow_;
      ApplyChange([&] { return editor_.Replace(row, record); },
                  {.show = Show::Wall, .followBar = true, .keepEditing = true, .refusalSaid = true});
      return;
    }
    // An insert needs the option switched on and a valid selection; with no row selected the
    // record is appended. Only inserts drive the progress bar.
    const bool insert = commitAfterSelection_ && validRow(selectedRow_);
    const int64_t after = selectedRow_;
    ApplyChange([&] { return insert ? editor_.InsertAfter(after, record) : editor_.Append(record); },
                {.show = Show::Wall, .followBar = insert, .refusalSaid = true});
  });
}

void ProgramSession::Undo() {
  WhenIdle([this] {
    ApplyChange([this] { return editor_.Undo(); }, {.show = Show::StepOrPreview, .replayUnchanged = true});
  });
}

void ProgramSession::Redo() {
  WhenIdle([this] { ApplyChange([this] { return editor_.Redo(); }, {.show = Show::StepOrPreview}); });
}

void ProgramSession::Delete(std::vector<int64_t> rows) {
  WhenIdle([this, rows = std::move(rows)] {
    ApplyChange([&] { return editor_.Delete(rows); }, {.show = Show::Step});
  });
}

void ProgramSession::MoveSelectedUp() {
  WhenIdle([this] {
    // The selection is checked when the action runs, not when it is asked for, since it may change
    // while the action waits.
    if (!validRow(selectedRow_)) return;
    ApplyChange([this] { return editor_.MoveUp(selectedRow_); }, {.show = Show::Step});
  });
}

void ProgramSession::MoveSelectedDown() {
  WhenIdle([this] {
    if (!validRow(selectedRow_)) return;
    ApplyChange([this] { return editor_.MoveDown(selectedRow_); }, {.show = Show::Step});
  });
}

void ProgramSession::DuplicateSelected() {
  WhenIdle([this] {
    if (!validRow(selectedRow_)) return;
    ApplyChange([this] { return editor_.Duplicate(selectedRow_); }, {.show = Show::Step});
  });
}

bool ProgramSession::New() {
  // New and Open are not queued: they refuse while a job runs, so their callers must check the
  // result.
  if (busy()) return false;
  LeaveEditing();
  editor_.New();
  selectedRow_ = -1;
  if (views_) views_->RefreshAll();
  emit programChanged();
  return true;
}

bool ProgramSession::Open(std::span<const uint8_t> program) {
  if (busy() || program.empty()) return false;
  LeaveEditing();
  const int64_t selectedBefore = selectedRow_;
  // When the editor refuses the load, the method returns before the selection or the signals are
  // touched.
  if (!editor_.Load(program)) return false;
  selectedRow_ = -1;
  emit programChanged();
  if (!ReplayAndShow(Show::Preview, true)) {
    selectedRow_ = selectedBefore;
    emit programChanged();
    return false;
  }
  return true;
}

// ----- Selection and step-through

void ProgramSession::SelectRow(int64_t row) {
  // Selecting the edited row again keeps editing; selecting any other row ends it.
  if (editedRow_ >= 0 && row != editedRow_) LeaveEditing();
  selectedRow_ = row;
  // The row being edited shows the edit's layer, every other its step.
  (editedRow_ >= 0 ? editPreviewWanted_ : stepWanted_) = true;
  // A running step or edit computation is stopped so that the newer request replaces it. A running
  // replay is left alone, and Pump takes up the wanted view when it ends.
  if (job_ == Job::Compute) quiet_.Stop();
  Pump();
}

bool ProgramSession::previewShowsStep() const {
  return views_ && !views_->previewWindow()->note().isEmpty();
}

void ProgramSession::ShowStep() {
  const int64_t row = selectedRow_;
  if (!views_ || !validRow(row)) return;
  const int layer = editor_.targetLayer(row);
  if (layer < 0) {
    emit notice(QStringLiteral("Record %1 writes no layer: the preview stays as it was.").arg(row + 1));
    return;
  }
  // When the editor can copy the layer as it stands after the row, no worker job is needed.
  // Otherwise the layer is computed on the worker, and a stopped computation leaves the preview as
  // it was.
  if (!editor_.CopyLayerAfter(row, layer, shown_)) {
    computing_ = Compute::Step;
    const ReplayEnd end = RunJob(Job::Compute, false, [this, row, layer](const ProgressCallback& progress,
                                                                         const std::atomic<bool>* stop) {
      return editor_.ComputeLayerAfter(row, layer, shown_, progress, stop);
    });
    if (end == ReplayEnd::Stopped) return;
  }
  // Rows show one-based: for row 0, layer 2, the note reads "layer 2 after record 1".
  views_->ShowLayerContent(shown_, layer, QStringLiteral("layer %1 after record %2").arg(layer).arg(row + 1));
  NoticeFailedStates();
}

// ----- Editing

bool ProgramSession::EditRow(int64_t row) {
  if (busy()) {
    // While busy, the edit is queued and reported as accepted. Any refusal of the queued call
    // arrives later, as a notice.
    WhenIdle([this, row] { EditRow(row); });
    return true;
  }
  if (!validRow(row)) return false;
  const ProgramRow r = editor_.row(row);
  OperationPage* page = r.editable() ? PageFor(r.opcode) : nullptr;
  if (!page) {
    emit notice(QStringLiteral("Record %1 is %2: it can be deleted but not edited.")
                    .arg(row + 1)
                    .arg(r.known ? QStringLiteral("cut short") : QStringLiteral("an unknown byte")));
    return false;
  }
  LeaveEditing();
  selectedRow_ = row;
  editedRow_ = row;
  editedPage_ = page;
  // Loaded first: a page shown for the first time would otherwise set its
  // values from its sliders' positions.
  editWarning_ = page->LoadRecord(editor_.DecodeRow(row));
  // The outer tab control and its tab are saved before ShowPage switches tabs, so that
  // LeaveEditing can return to the tab the user was on.
  returnTabs_ = OuterTabs(page);
  returnTab_ = returnTabs_ ? returnTabs_->currentIndex() : -1;
  ShowPage(page);
  page->setEditing(true);
  emit editingChanged();
  // The preview is asked for through Pump rather than computed here, so that work already waiting
  // runs first.
  editPreviewWanted_ = true;
  Pump();
  return true;
}

OperationPage* ProgramSession::editedPage() const { return editedPage_; }

void ProgramSession::LeaveEditing() {
  // When nothing is being edited, this returns at once and emits no editingChanged.
  if (editedRow_ < 0 && !editedPage_) return;
  // An object record is edited on another generator tab than the program
  // window's: leaving it goes back there.
  if (returnTabs_ && returnTabs_->currentIndex() != returnTab_ && editedPage_ && editedPage_->isVisible())
    returnTabs_->setCurrentIndex(returnTab_);
  returnTabs_ = nullptr;
  if (editedPage_) editedPage_->setEditing(false);
  editedPage_ = nullptr;
  editedRow_ = -1;
  editWarning_.clear();
  editPreviewWanted_ = false;
  // Only a computation of the edit's preview is stopped; a running step computation goes on.
  if (job_ == Job::Compute && computing_ == Compute::Edit) quiet_.Stop();
  emit editingChanged();
}

void ProgramSession::ShowEditPreview() {
  OperationPage* page = editedPage_;
  const int64_t row = editedRow_;
  if (!page || !views_ || !validRow(row)) return;
  const Record record = page->BuildRecord();
  const int layer = TargetOf(record);
  // A record that writes no layer, or that CheckRecord rejects, gives no preview, and the view
  // keeps what it showed.
  if (layer < 0 || !ProgramEditor::CheckRecord(record).empty()) return;
  computing_ = Compute::Edit;
  const ReplayEnd end = RunJob(Job::Compute, false, [this, row, &record](const ProgressCallback& progress,
                                                                         const std::atomic<bool>* stop) {
    return editor_.ComputeEditedLayer(row, record, shown_, progress, stop);
  });
  if (end == ReplayEnd::Stopped) return;
  views_->ShowLayerContent(shown_, layer,
                           QStringLiteral("layer %1 with record %2 edited").arg(layer).arg(row + 1));
  NoticeFailedStates();
}

// ----- Pages

bool ProgramSession::MayPreview(OperationPage& page) {
  if (!busy()) return true;
  // Only the latest page that asks is kept; an earlier page's request is replaced.
  previewWanted_ = &page;
  return false;
}

bool ProgramSession::PreviewEdit(OperationPage& page) {
  if (&page != editedPage_) return false;
  editPreviewWanted_ = true;
  if (job_ == Job::Compute) quiet_.Stop();
  // Asked from the page's fields, maybe while a mouse press is delivered (a
  // field losing its focus to the button pressed): the preview, which runs
  // an event loop of its own, starts once that event is done, so that the
  // press's release finds its button down.
  QMetaObject::invokeMethod(this, [this] { Pump(); }, Qt::QueuedConnection);
  return true;
}

// The mask has only the scratch layer's bit set, so the editor treats just that layer as changed
// outside its replays.
void ProgramSession::ScratchDrawn() { editor_.LayersChangedOutside(uint64_t{1} << LayerSet::kScratchLayer); }

void ProgramSession::SetMemoryBudget(int64_t mebibytes) {
  // Shifting by 20 turns MiB into bytes: 256 becomes 268435456.
  WhenIdle([this, mebibytes] { editor_.setMemoryBudget(mebibytes << 20); });
}

void ProgramSession::NoticeFailedStates() {
  if (!editor_.TakeStatesFailedNotice()) return;
  dialogs_.message(owner_, kMessageCaption,
                   QStringLiteral("There was not memory enough to keep the layers as they stand after each "
                                  "record. Edits now replay from the start what they need, which takes "
                                  "longer; nothing is lost."),
                   MessageKind::Warning);
}

}  // namespace qgen::ui
