#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

#include "program/engine.h"
#include "ui/recent_programs.h"

namespace qgen {
class BackgroundPackedSize;
class Project;
}

namespace qgen::ui {

class Dialogs;
class ObjectGeneratorPage;
class PageTabCtrl;
class ProgramSession;
class SoundGeneratorPage;
class TextureGeneratorPage;

// "Quasmir Generator": the generator tabs, the project buttons with the byte
// and command counters and the packed size, and the replay progress bar. Its
// title names the program's file and marks changes not saved yet ("Quasmir
// Generator - plasma.bin *"); New, Open, a program dropped on any window and
// closing the window ask first whether to save them. Its right-click menu
// (anywhere on the window) holds "Save as...", the recent programs and the
// About box.
//
// Every change of the program goes through the program session (pages'
// commits, "Cofnij", redo, the program window's edits, New, Open) and is
// replayed on a worker thread: the windows keep repainting, the bar follows
// the replay, and "Cancel" (or Escape) stops it and puts the program, the
// layers and the counters back as they were before the change. Meanwhile
// the window takes no input, and once the replay has gone on for a moment
// the tabs and the project buttons are greyed and "Cancel" is shown. (A
// step or an edit's preview worked out on the worker takes input; what it
// would change waits for it.)
class MainWindow : public QDialog {
  Q_OBJECT
 public:
  MainWindow(Project& project, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The project commands of the four buttons (also Ctrl+N, Ctrl+Z, Ctrl+S,
  // Ctrl+O). Save writes to the program's file, asking for one only when the
  // program has none yet.
  void New();
  void Undo();
  void Save();
  void Open();
  // Takes the last undone change up again (Ctrl+Shift+Z, Ctrl+Y).
  void Redo();
  // Save under a name asked for (Ctrl+Shift+S).
  void SaveAs();
  // Opens the program named on the command line; on failure the message is
  // shown and the project stays empty.
  void OpenAtStart(const QString& path);
  // Opens a program dropped on one of the windows: anything but a readable
  // .bin file of at most 64 MiB is refused with a message and changes
  // nothing; otherwise unsaved changes are asked about first.
  void OpenDropped(const QString& path);
  // Opens a program of the recent list; one that cannot be opened any more
  // is said so and taken off the list.
  void OpenRecent(const QString& path);

  // Whether the program differs from what was last saved, opened or made new.
  bool unsavedChanges() const;
  // The program's file, empty for a program never saved or opened.
  const QString& programPath() const { return programPath_; }
  const RecentPrograms& recentPrograms() const { return recent_; }

  // Writes both counters into their fields and asks for the program's packed
  // size, which is packed off the window's thread and shown when ready.
  void RefreshFields();
  void ShowAbout();

  ProgramSession* session() const { return session_.get(); }
  PageTabCtrl* pageTabs() const { return pageTabs_; }
  TextureGeneratorPage* texturePage() const { return texturePage_; }
  ObjectGeneratorPage* objectPage() const { return objectPage_; }
  SoundGeneratorPage* soundPage() const { return soundPage_; }
  QProgressBar* progressBar() const { return progress_; }
  QLineEdit* byteCounter() const { return bytes_; }
  QLineEdit* commandCounter() const { return commands_; }
  QLineEdit* packedCounter() const { return packed_; }
  QAction* aboutAction() const { return about_; }
  QAction* saveAsAction() const { return saveAs_; }
  // The "Recent programs" submenu of the right-click menu, as shown.
  QMenu* recentMenu() const { return recentMenu_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool replaying() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // How a program to open was named; a recent one that fails leaves the list.
  enum class Origin { Chosen, Dropped, Recent };
  void OpenPath(const QString& path, Origin origin = Origin::Chosen);
  // Asks about unsaved changes: true when the program may be replaced
  // (nothing unsaved, saved now, or discarded).
  bool MayReplaceProgram();
  // Writes the program to its file or one asked for; false when the user
  // cancelled or the write failed (with a message).
  bool SaveProgram(bool askForName);
  // The program now is what its file holds.
  void MarkSaved(const QString& path);
  void UpdateTitle();
  void FillRecentMenu();
  void PlaceWindowsAtStart();
  // Work on the worker has gone on for a moment (or is over): the tabs and
  // the buttons wait, "Cancel" shows.
  void ShowBusy(bool busy);
  QPushButton* AddButton(const QString& text, const QString& name, int dluHeight,
                         const QKeySequence& shortcut, void (MainWindow::*command)());

  Project& project_;
  Dialogs& dialogs_;
  std::unique_ptr<ProgramSession> session_;
  PageTabCtrl* pageTabs_;
  TextureGeneratorPage* texturePage_;
  ObjectGeneratorPage* objectPage_;
  SoundGeneratorPage* soundPage_;
  QProgressBar* progress_;
  QLineEdit* bytes_;
  QLineEdit* commands_;
  QLineEdit* packed_;
  std::unique_ptr<BackgroundPackedSize> packedSize_;
  QAction* about_;
  QAction* saveAs_;
  QMenu* recentMenu_;
  QPushButton* cancel_;
  bool closeAfterReplay_ = false;
  QString programPath_;
  // The program as last saved, opened or made new.
  std::vector<uint8_t> savedProgram_;
  RecentPrograms recent_;
  bool placed_ = false;
};

}  // namespace qgen::ui
