#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QSpinBox;
class QTableView;

namespace qgen {
class BackgroundRecordCosts;
}

namespace qgen::ui {

class ProgramSession;

// The rows of the program window: one per record, in the words of `qgen
// dump`. It lists a copy of the program taken after each change, so that it
// can repaint while a replay has the editor; a row's line is made only when
// it is shown.
class ProgramModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The columns of the list: what the record costs once packed (worked out
  // in the background, blank until it is known), and the record.
  enum Column { kPackedColumn = 0, kRecordColumn, kColumnCount };

  explicit ProgramModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // The program changed: every row anew.
  void Refresh(std::span<const uint8_t> program);
  // The row being edited is drawn bold on a light ground; -1 for none.
  void setEditedRow(int64_t row);
  // Each record's packed cost, worked out for `program`: taken only while
  // that is still the program listed.
  void setPackedCosts(std::span<const uint8_t> program, std::vector<int64_t> costs);
  const std::vector<uint8_t>& program() const { return program_; }
  // The row's packed cost, if known.
  std::optional<int64_t> packedCost(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The row's line as `qgen dump` writes it.
  QString rowText(int row) const;
  // An unknown byte, or a record cut short by the end of the program.
  bool marked(int row) const;

 private:
  std::vector<uint8_t> program_;
  std::vector<int64_t> offsets_;
  std::vector<int64_t> packedCosts_;  // empty while not known
  int64_t editedRow_ = -1;
};

// "program": the program's records as a list, shown and hidden with the
// texture generator page. Selecting a row shows in the preview the layer
// its record writes as it stands right after it (Up and Down walk through
// the program); Enter or a double click edits the record on its page;
// Delete removes the selected rows, Alt+Up and Alt+Down move a row, Ctrl+D
// duplicates it, Escape leaves editing (or stops a replay). With "commit
// after the selection" on, the pages' commits go in after the selected row
// instead of at the end. The first column shows what each record adds to
// the packed program, worked out in the background while the window is
// shown. The status line says what is being edited and
// what a key could not do; the memory budget is the editor's room for the
// layers as they stand after each record.
class ProgramWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultBudgetMiB = 512;

  explicit ProgramWindow(ProgramSession& session);
  ~ProgramWindow() override;

  QTableView* view() const { return view_; }
  ProgramModel* model() const { return model_; }
  QCheckBox* commitAfterSelectionBox() const { return afterSelection_; }
  QLabel* statusLine() const { return status_; }
  QSpinBox* budgetField() const { return budget_; }
  QLabel* keptLabel() const { return kept_; }
  // The selected rows in rising order.
  std::vector<int64_t> selectedRows() const;

 signals:
  // The user closed the window through the window manager.
  void closed();
  // The user dropped one local file on the window.
  void fileDropped(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* AddAction(const QString& text, const QList<QKeySequence>& keys, void (ProgramWindow::*slot)());
  void Refresh();
  void RequestPackedCosts();
  void ShowSelection();
  void UpdateStatus();
  void UpdateKept();
  void EditCurrent();
  void DeleteSelected();
  void MoveUp();
  void MoveDown();
  void Duplicate();
  void Escape();

  ProgramSession& session_;
  ProgramModel* model_;
  QTableView* view_;
  QLabel* status_;
  QCheckBox* afterSelection_;
  QSpinBox* budget_;
  QLabel* kept_;
  QString notice_;
  bool syncing_ = false;
  std::unique_ptr<BackgroundRecordCosts> packedCosts_;
};

}  // namespace qgen::ui
