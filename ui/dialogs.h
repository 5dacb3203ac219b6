#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace qgen::ui {

// The caption of the program's own message boxes.
inline const QString kMessageCaption = QStringLiteral("quasmir_gen");

// How a message box presents itself.
enum class MessageKind { Plain, Information, Warning, Error };

// The answers to "save the changes first?".
enum class SaveChoice { Save, Discard, Cancel };

// What a file dialog asks for. The filter is a Qt name filter such as
// "Quasmir_gen bin (*.bin)"; the default suffix is added to a name typed
// without one.
struct FileRequest {
  QString filter;
  QString defaultSuffix;
};

// Every modal question the user interface asks, behind one interface so the
// pages and the main window can be driven in tests without real dialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The chosen path, or an empty string when the user cancels. Saving asks
  // before overwriting an existing file.
  virtual QString saveFileName(QWidget* owner, const FileRequest& request) = 0;
  virtual QString openFileName(QWidget* owner, const FileRequest& request) = 0;
  // An existing folder, or an empty string when the user cancels.
  virtual QString folderName(QWidget* owner, const QString& caption) = 0;
  // The chosen colour, or nothing when the user cancels.
  virtual std::optional<QColor> color(QWidget* owner, const QColor& initial) = 0;
  // A Yes/No question; true for Yes.
  virtual bool question(QWidget* owner, const QString& caption, const QString& text) = 0;
  // Save / Discard / Cancel, asked before unsaved work would be replaced.
  virtual SaveChoice saveChanges(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A notice with an OK button.
  virtual void message(QWidget* owner, const QString& caption, const QString& text,
                       MessageKind kind) = 0;
};

// The dialogs of the desktop: Qt's file, colour and message dialogs.
class QtDialogs : public Dialogs {
 public:
  QString saveFileName(QWidget* owner, const FileRequest& request) override;
  QString openFileName(QWidget* owner, const FileRequest& request) override;
  QString folderName(QWidget* owner, const QString& caption) override;
  std::optional<QColor> color(QWidget* owner, const QColor& initial) override;
  bool question(QWidget* owner, const QString& caption, const QString& text) override;
  SaveChoice saveChanges(QWidget* owner, const QString& caption, const QString& text) override;
  void message(QWidget* owner, const QString& caption, const QString& text,
               MessageKind kind) override;
};

// Makes fatal resource failures (no OpenGL, textures, buffers, memory) show
// their short text in a box captioned "brellix engine" through `dialogs`
// before the process ends with exit code -1. The dialogs must outlive every
// later failure; without an application object the text goes to stderr.
void InstallFatalDialogs(Dialogs* dialogs);

}  // namespace qgen::ui
