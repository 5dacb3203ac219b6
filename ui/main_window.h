#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qgen {
class Project;
}

namespace qgen::ui {

class Dialogs;
class ObjectGeneratorPage;
class PageTabCtrl;
class SoundGeneratorPage;
class TextureGeneratorPage;

// "Quasmir Generator": the generator tabs, the project buttons with the byte
// and command counters, and the replay progress bar. Closing it ends the
// program without a question.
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

  // Writes both counters into their fields.
  void refreshFields();
  void showAbout();

  PageTabCtrl* pageTabs() const { return pageTabs_; }
  TextureGeneratorPage* texturePage() const { return texturePage_; }
  ObjectGeneratorPage* objectPage() const { return objectPage_; }
  SoundGeneratorPage* soundPage() const { return soundPage_; }
  QProgressBar* progressBar() const { return progress_; }
  QLineEdit* byteCounter() const { return bytes_; }
  QLineEdit* commandCounter() const { return commands_; }
  QAction* aboutAction() const { return about_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void openPath(const QString& path);
  void refreshViews();
  void setProgress(int value);
  QPushButton* addButton(const QString& text, const QString& name, int dluHeight,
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
  QAction* about_;
};

}  // namespace qgen::ui
