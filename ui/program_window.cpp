/*
 * Lists a program's records in a table and turns the user's keys, clicks and drops into calls on a
 * ProgramSession. ProgramModel keeps its own copy of the program bytes and the offset of each
 * record, and builds each row's text, tooltip and colours from those offsets when a view asks for
 * them. Packed costs come later from a background worker, and the model takes them only if they
 * were worked out for the bytes it still holds. ProgramWindow refreshes the model, selection,
 * status line and kept-memory label from the session's signals, and sends the user's row changes
 * back to the session. A syncing flag keeps the window's own selection changes from going back to
 * the session.
 */
#include "ui/program_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "cost/background_packed_size.h"
#include "program/disassembler.h"
#include "program/record_walker.h"
#include "ui/dialogs.h"
#include "ui/program_session.h"
#include "ui/views/engine_window.h"

namespace qgen::ui {
namespace {

// Settings key under which the memory budget field's value is kept between runs.
const QString kBudgetKey = QStringLiteral("memoryBudgetMiB");

QSettings Settings() { return QSettings(QStringLiteral("quasmir_gen"), QStringLiteral("quasmir_gen")); }

// Upper-cases only the first character, so "row moved" becomes "Row moved"; an empty string comes
// back unchanged.
QString Capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

// ----- ProgramModel

void ProgramModel::Refresh(std::span<const uint8_t> program) {
  // The reset brackets the call even when the bytes are equal, so attached views query every row
  // again either way.
  beginResetModel();
  // The same program keeps its costs: they are not worked out again.
  if (!std::ranges::equal(program, program_)) {
    program_.assign(program.begin(), program.end());
    offsets_.clear();
    // Offsets come from a walk over the model's own copy, so each row indexes into program_ and
    // not the caller's span; clearing the costs blanks the packed column until costs for the new
    // bytes arrive.
    for (const RecordView& r : Records(program_)) offsets_.push_back(r.offset);
    packedCosts_.clear();
  }
  endResetModel();
}

void ProgramModel::setPackedCosts(std::span<const uint8_t> program, std::vector<int64_t> costs) {
  // A result worked out for other bytes is dropped, and so is one whose count differs from the row
  // count, so packedCost can index by row.
  if (!std::ranges::equal(program, program_) || costs.size() != offsets_.size()) return;
  packedCosts_ = std::move(costs);
  // Only the packed column is signalled; with zero rows there is no valid range to report.
  if (rowCount() > 0) emit dataChanged(index(0, kPackedColumn), index(rowCount() - 1, kPackedColumn));
}

std::optional<int64_t> ProgramModel::packedCost(int row) const {
  // An empty vector means unknown for every row; otherwise row must lie in [0, rowCount()).
  if (packedCosts_.empty()) return std::nullopt;
  return packedCosts_[static_cast<size_t>(row)];
}

// Both the old and the new edited row are repainted, so the highlight moves; -1 or an out-of-range
// row is skipped. Going from 3 to -1 repaints only row 3.
void ProgramModel::setEditedRow(int64_t row) {
  const int64_t before = editedRow_;
  editedRow_ = row;
  for (const int64_t changed : {before, row})
    if (changed >= 0 && changed < rowCount()) {
      const QModelIndex first = index(static_cast<int>(changed), 0);
      emit dataChanged(first, index(static_cast<int>(changed), kColumnCount - 1));
    }
}

int ProgramModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(offsets_.size());
}

int ProgramModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString ProgramModel::rowText(int row) const {
  // The line is formatted anew on each call from the record at the row's offset; nothing is
  // cached.
  return QString::fromStdString(FormatRecordLine(RecordAt(program_, offsets_[static_cast<size_t>(row)])));
}

bool ProgramModel::marked(int row) const {
  const RecordView r = RecordAt(program_, offsets_[static_cast<size_t>(row)]);
  // Rows are marked when the record has no info or was cut short by the end of the program; data
  // draws these in dark red.
  return !r.info || r.cutShort();
}

QVariant ProgramModel::data(const QModelIndex& index, int role) const {
  // Also turns away a stale index whose row lies past the current offsets.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int row = index.row();
  const bool packedColumn = index.column() == kPackedColumn;
  switch (role) {
    case Qt::DisplayRole:
      if (packedColumn) {
        const std::optional<int64_t> cost = packedCost(row);
        // Blank until costs for the listed bytes have arrived.
        return cost ? QString::number(*cost) : QString();
      }
      return rowText(row);
    case Qt::TextAlignmentRole:
      if (packedColumn) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ToolTipRole: {
      const RecordView r = RecordAt(program_, offsets_[static_cast<size_t>(row)]);
      QString tip;
      // No-info is tested before cut-short, so a byte without info always gets the first wording.
      if (!r.info)
        tip = QStringLiteral("A byte that is no operation: it can be deleted or moved, not edited.");
      else if (r.cutShort())
        tip = QStringLiteral("A record cut short by the end of the program: it can only be deleted.");
      else
        tip = rowText(row) + QStringLiteral("\nEnter or a double click edits it on its page.");
      // In the packed column the same record tip is prefixed with an explanation of the cost.
      if (packedColumn)
        tip = QStringLiteral("Bytes the record adds to the packed program (packed with it less packed without "
                             "it; a record can make its neighbours pack better).\n") +
              tip;
      return tip;
    }
    case Qt::ForegroundRole:
      if (marked(row)) return QColor(170, 0, 0);
      return {};
    case Qt::BackgroundRole:
      // editedRow_ is -1 when nothing is edited, which no row index matches.
      if (row == editedRow_) return QColor(255, 240, 170);
      return {};
    case Qt::FontRole:
      if (row == editedRow_) {
        QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        bold.setBold(true);
        return bold;
      }
      return {};
    default:
      return {};
  }
}

QVariant ProgramModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1, as "funkcje:" counts and `qgen render --until` takes them.
  if (orientation == Qt::Vertical) return section + 1;
  if (section == kRecordColumn) return QStringLiteral("record");
  if (section == kPackedColumn) return QStringLiteral("packed");
  return {};
}

// ----- ProgramWindow

ProgramWindow::ProgramWindow(ProgramSession& session)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session),
      model_(new ProgramModel(this)),
      view_(new QTableView(this)),
      status_(new QLabel(this)),
      afterSelection_(new QCheckBox(QStringLiteral("commit after the selection"), this)),
      budget_(new QSpinBox(this)),
      kept_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("program"));
  setAcceptDrops(true);
  resize(480, 256);

  view_->setObjectName(QStringLiteral("programRows"));
  view_->setModel(model_);
  view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Cells are never edited in place; editing goes through the record's page via the session.
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->setTextElideMode(Qt::ElideNone);
  view_->setShowGrid(false);
  view_->setTabKeyNavigation(false);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows of one height: the list stays quick with many thousands of them.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // One fixed height for every row: the font's line height plus 4 pixels.
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  // Wide enough for most lines (a text record's may be longer: its tooltip
  // has it whole); the list scrolls sideways.
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The default column is 96 widths of the digit zero; the packed column is then narrowed to the
  // width of "packed " plus 8 pixels.
  view_->horizontalHeader()->setDefaultSectionSize(view_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 96);
  view_->horizontalHeader()->resizeSection(ProgramModel::kPackedColumn,
                                           view_->fontMetrics().horizontalAdvance(QStringLiteral("packed ")) + 8);
  // The right-click menu is the view's action list in the order added below: the edit actions, a
  // separator, then undo and redo.
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // A click on a long line would scroll the packed costs out of sight: the
  // window scrolls to the current row itself, from the left.
  view_->setAutoScroll(false);

  // AddAction uses WidgetWithChildrenShortcut on the view, so these keys work only while the list
  // or its children have focus.
  AddAction(QStringLiteral("Edit on its page"), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
            &ProgramWindow::EditCurrent);
  AddAction(QStringLiteral("Delete"), {QKeySequence(Qt::Key_Delete)}, &ProgramWindow::DeleteSelected);
  AddAction(QStringLiteral("Move up"), {QKeySequence(Qt::ALT | Qt::Key_Up)}, &ProgramWindow::MoveUp);
  AddAction(QStringLiteral("Move down"), {QKeySequence(Qt::ALT | Qt::Key_Down)}, &ProgramWindow::MoveDown);
  AddAction(QStringLiteral("Duplicate"), {QKeySequence(Qt::CTRL | Qt::Key_D)}, &ProgramWindow::Duplicate);
  // Escape anywhere in the window.
  QAction* escape = AddAction(QStringLiteral("Leave editing"), {QKeySequence(Qt::Key_Escape)}, &ProgramWindow::Escape);
  // Adding the same action to the window widens its shortcut to the whole window, not only the
  // list.
  addAction(escape);
  auto* separator = new QAction(view_);
  separator->setSeparator(true);
  view_->addAction(separator);
  // Undo and redo are the main window's keys, which work here too; the menu
  // names them.
  auto* undo = new QAction(QStringLiteral("Undo\tCtrl+Z"), view_);
  // The tab in the text only shows the key in the menu; these actions set no shortcut of their
  // own.
  connect(undo, &QAction::triggered, &session_, &ProgramSession::Undo);
  view_->addAction(undo);
  auto* redo = new QAction(QStringLiteral("Redo\tCtrl+Shift+Z, Ctrl+Y"), view_);
  connect(redo, &QAction::triggered, &session_, &ProgramSession::Redo);
  view_->addAction(redo);

  status_->setObjectName(QStringLiteral("programStatus"));
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);
  status_->setMinimumHeight(2 * status_->fontMetrics().lineSpacing());
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  afterSelection_->setObjectName(QStringLiteral("commitAfterSelection"));
  afterSelection_->setToolTip(
      QStringLiteral("On: a page's button puts its record right after the selected row instead of at the end"));
  // The box's state is handed to the session on each toggle.
  connect(afterSelection_, &QCheckBox::toggled, this,
          [this](bool on) { session_.setCommitAfterSelection(on); });

  budget_->setObjectName(QStringLiteral("memoryBudget"));
  // From 0 to 65536 MiB, in steps of 64.
  budget_->setRange(0, 1 << 16);
  budget_->setSingleStep(64);
  budget_->setSuffix(QStringLiteral(" MiB"));
  budget_->setToolTip(QStringLiteral("Memory kept for the layers as they stand after each record, so that an "
                                     "edit replays only what it touches and stepping through is quick"));
  // The stored value, or kDefaultBudgetMiB when none is stored, reaches the session before the
  // field's signal is connected.
  budget_->setValue(Settings().value(kBudgetKey, kDefaultBudgetMiB).toInt());
  session_.SetMemoryBudget(budget_->value());
  // editingFinished writes the setting and changes the budget once, when the user leaves the field
  // or presses Enter, not on every step.
  connect(budget_, &QSpinBox::editingFinished, this, [this] {
    Settings().setValue(kBudgetKey, budget_->value());
    session_.SetMemoryBudget(budget_->value());
    UpdateKept();
  });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(afterSelection_);
  bottom->addStretch(1);
  auto* budgetLabel = new QLabel(QStringLiteral("memory:"), this);
  budgetLabel->setToolTip(budget_->toolTip());
  bottom->addWidget(budgetLabel);
  bottom->addWidget(budget_);
  bottom->addWidget(kept_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(view_, 1);
  layout->addWidget(status_);
  layout->addLayout(bottom);

  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // syncing_ is set while ShowSelection moves the current index, so the window's own
            // moves do not call back into the session.
            if (syncing_ || !current.isValid()) return;
            // Auto-scroll is off, so the view scrolls here to column 0, the packed column, which
            // keeps the costs in sight on long lines.
            view_->scrollTo(model_->index(current.row(), ProgramModel::kPackedColumn));
            // A new row clears the last notice, so the status falls back to the key hint.
            notice_.clear();
            session_.SelectRow(current.row());
            UpdateStatus();
          });
  connect(view_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { session_.EditRow(index.row()); });
  connect(&session_, &ProgramSession::programChanged, this, &ProgramWindow::Refresh);
  // A change in editing moves the highlight, re-syncs the selection and rewrites the status line.
  connect(&session_, &ProgramSession::editingChanged, this, [this] {
    model_->setEditedRow(session_.editedRow());
    ShowSelection();
    UpdateStatus();
  });
  connect(&session_, &ProgramSession::notice, this, [this](const QString& text) {
    // The notice stays until the next row change or notice, though an edit in progress takes
    // precedence in UpdateStatus.
    notice_ = Capitalised(text);
    UpdateStatus();
  });
  // UpdateKept returns early while the session is busy, so the kept figure is read again here once
  // the work ends.
  connect(&session_, &ProgramSession::workEnded, this, &ProgramWindow::UpdateKept);
  // Handed over on the measuring thread; the model takes them on its own
  // thread, if they are still its program's.
  packedCosts_ = std::make_unique<BackgroundRecordCosts>(
      [model = model_](std::vector<uint8_t> program, std::vector<int64_t> costs) {
        // The program and costs are moved into the queued lambda, and the model pointer is
        // captured by value, so the measuring thread touches no model state itself.
        QMetaObject::invokeMethod(
            model,
            [model, program = std::move(program), costs = std::move(costs)]() mutable {
              model->setPackedCosts(program, std::move(costs));
            },
            Qt::QueuedConnection);
      });
  // Fills the list from the session's program before the window is first shown.
  Refresh();
}

ProgramWindow::~ProgramWindow() = default;

QAction* ProgramWindow::AddAction(const QString& text, const QList<QKeySequence>& keys,
                                  void (ProgramWindow::*slot)()) {
  // Each action is a child of the view, which owns it.
  auto* action = new QAction(text, view_);
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(action, &QAction::triggered, this, slot);
  view_->addAction(action);
  return action;
}

std::vector<int64_t> ProgramWindow::selectedRows() const {
  std::vector<int64_t> rows;
  // selectedRows yields one index per fully selected row in selection order; sorting makes them
  // rising, so selecting row 5 and then row 2 gives {2, 5}.
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ProgramWindow::Refresh() {
  // The model takes the new bytes first, which clears stale costs, then costs are requested for
  // them, then the edited row and selection are laid onto the new rows.
  model_->Refresh(session_.editor().bytes());
  RequestPackedCosts();
  model_->setEditedRow(session_.editedRow());
  ShowSelection();
  UpdateStatus();
  UpdateKept();
}

// Costs are worked out only for a window someone can see.
void ProgramWindow::RequestPackedCosts() {
  // A hidden window requests nothing; showEvent requests again when it appears.
  if (isVisible()) packedCosts_->Request(model_->program());
}

void ProgramWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RequestPackedCosts();
}

// The session's selected row becomes the list's, without stepping to it.
void ProgramWindow::ShowSelection() {
  syncing_ = true;
  const int64_t row = session_.selectedRow();
  // A session row of -1 or past the end clears both the selection and the current index.
  if (row >= 0 && row < model_->rowCount()) {
    const QModelIndex index = model_->index(static_cast<int>(row), 0);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    // Column 0 is the packed column, so this scroll also keeps the costs in sight.
    view_->scrollTo(index);
  } else {
    view_->selectionModel()->clearSelection();
    view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  syncing_ = false;
}

void ProgramWindow::UpdateStatus() {
  QString text;
  QPalette palette = this->palette();
  // Precedence: the editing message, then a notice, then the key hint when there are rows; an
  // empty program with no notice gets empty text.
  if (const int64_t row = session_.editedRow(); row >= 0) {
    text = QStringLiteral("Editing record %1 on its page: Apply replaces it, Escape leaves it as it is.").arg(row + 1);
    if (!session_.editWarning().isEmpty()) {
      text += QStringLiteral(" The page cannot show it exactly: %1.").arg(session_.editWarning());
      // Only the label's palette turns red; since each call starts from the window's palette, the
      // red goes once the warning does.
      palette.setColor(QPalette::WindowText, QColor(170, 0, 0));
    }
  } else if (!notice_.isEmpty()) {
    text = notice_;
  } else if (model_->rowCount() > 0) {
    text = QStringLiteral("Enter edits a record, Del deletes, Alt+Up/Down moves, Ctrl+D duplicates.");
  }
  status_->setPalette(palette);
  status_->setText(text);
}

void ProgramWindow::UpdateKept() {
  // While the session is busy the label keeps its last value until workEnded.
  if (session_.busy()) return;
  // Shifting by 20 gives whole MiB, rounded down: 1572864 bytes shows as 1.
  const int64_t kept = session_.editor().keptBytes() >> 20;
  kept_->setText(QStringLiteral("(%1 MiB kept)").arg(kept));
}

void ProgramWindow::EditCurrent() {
  const QModelIndex current = view_->currentIndex();
  // Acts on the current row only, not the whole selection.
  if (current.isValid()) session_.EditRow(current.row());
}

void ProgramWindow::DeleteSelected() {
  const std::vector<int64_t> rows = selectedRows();
  // With nothing selected nothing happens; the rows go to the session in rising order.
  if (!rows.empty()) session_.Delete(rows);
}

void ProgramWindow::MoveUp() { session_.MoveSelectedUp(); }
void ProgramWindow::MoveDown() { session_.MoveSelectedDown(); }
void ProgramWindow::Duplicate() { session_.DuplicateSelected(); }

void ProgramWindow::Escape() {
  // While a replay runs, Escape stops it; only when idle does it leave editing.
  if (session_.busy())
    session_.Stop();
  else
    session_.LeaveEditing();
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
  // The close is accepted and announced; what follows is up to whoever listens to closed.
  event->accept();
  emit closed();
}

void ProgramWindow::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is accepted only when DroppedFile finds a path; otherwise no drop follows.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ProgramWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  emit fileDropped(path);
}

}  // namespace qgen::ui
