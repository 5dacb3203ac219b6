#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;

#include "program/engine.h"

namespace qgen {
class BackgroundPackedSize;
class Project;
}

namespace qgen::ui {

class BackgroundReplay;
class Dialogs;
class ObjectGeneratorPage;
class PageTabCtrl;
class SoundGeneratorPage;
class TextureGeneratorPage;

// "Quasmir Generator": the generator tabs, the project buttons with the byte
// and command counters and the packed size, and the replay progress bar.
// Closing it ends the program without a question.
//
// Open and Undo replay on a worker thread: the windows keep repainting, the
// bar follows the replay, and "Cancel" (or Escape) stops it and puts the
// program, the layers and the counters back as they were before the command.
// Meanwhile the tabs and the project commands wait.
class MainWindow : public QDialog {
  Q_OBJECT
 public:
  MainWindow(Project& project, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The project commands of the four buttons (also Ctrl+N, Ctrl+Z, Ctrl+S,
  // Ctrl+O).
  void New();
  void Undo();
  void Save();
  void Open();
  // Opens the program named on the command line; on failure the message is
  // shown and the project stays empty.
  void OpenAtStart(const QString& path);

  // Writes both counters into their fields and asks for the program's packed
  // size, which is packed off the window's thread and shown when ready.
  void RefreshFields();
  void ShowAbout();

  PageTabCtrl* pageTabs() const { return pageTabs_; }
  TextureGeneratorPage* texturePage() const { return texturePage_; }
  ObjectGeneratorPage* objectPage() const { return objectPage_; }
  SoundGeneratorPage* soundPage() const { return soundPage_; }
  QProgressBar* progressBar() const { return progress_; }
  QLineEdit* byteCounter() const { return bytes_; }
  QLineEdit* commandCounter() const { return commands_; }
  QLineEdit* packedCounter() const { return packed_; }
  QAction* aboutAction() const { return about_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool replaying() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void OpenPath(const QString& path);
  void RefreshViews();
  // Runs a replaying command off the window's thread; a stopped one is put
  // back. True when it ran to its end.
  bool ReplayInBackground(const std::function<ReplayEnd(const ProgressCallback&, const std::atomic<bool>*)>& work);
  QPushButton* AddButton(const QString& text, const QString& name, int dluHeight,
                         const QKeySequence& shortcut, void (MainWindow::*command)());

  Project& project_;
  Dialogs& dialogs_;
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
  QPushButton* cancel_;
  std::unique_ptr<BackgroundReplay> replay_;
  bool closeAfterReplay_ = false;
};

}  // namespace qgen::ui
