/*
 * Implements Dialogs with Qt's modal dialogs. The save and open choosers share one helper that
 * differs only in accept mode and file mode. The colour dialog reports a cancel as an empty
 * optional. The Yes/No question defaults to No, and the save-changes box maps Escape and any
 * unlisted result to Cancel. InstallFatalDialogs keeps the dialogs in a file-level pointer and
 * hooks ShowFatal in as the fatal handler. ShowFatal falls back to PrintFatal when no dialogs are
 * installed or no application object exists.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

#include "engine/fatal.h"

namespace qgen::ui {
namespace {

QString AskFileName(QWidget* owner, const FileRequest& request, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(mode);
  // Saving accepts a name that does not exist yet, while opening accepts only an existing file.
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
  dialog.setNameFilter(request.filter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  // An empty string covers both a rejected dialog and an accepted one with nothing selected, which
  // is the cancel result Dialogs promises.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

Dialogs* g_fatalDialogs = nullptr;

void ShowFatal(const char* what) {
  // qApp is null before the QApplication exists and after it is destroyed. In those cases the
  // fatal text is printed instead of shown.
  if (g_fatalDialogs && qApp) {
    g_fatalDialogs->message(nullptr, QString::fromUtf8(kFatalCaption), QString::fromUtf8(what),
                            MessageKind::Plain);
  } else {
    PrintFatal(what);
  }
}

}  // namespace

QString QtDialogs::saveFileName(QWidget* owner, const FileRequest& request) {
  return AskFileName(owner, request, QFileDialog::AcceptSave);
}

QString QtDialogs::openFileName(QWidget* owner, const FileRequest& request) {
  return AskFileName(owner, request, QFileDialog::AcceptOpen);
}

QString QtDialogs::folderName(QWidget* owner, const QString& caption) {
  return QFileDialog::getExistingDirectory(owner, caption);
}

std::optional<QColor> QtDialogs::color(QWidget* owner, const QColor& initial) {
  const QColor chosen = QColorDialog::getColor(initial, owner);
  // QColorDialog::getColor returns an invalid colour when the user cancels. That case becomes the
  // empty optional.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

bool QtDialogs::question(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  // With No as the default, pressing Enter answers no.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

SaveChoice QtDialogs::saveChanges(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    // The default case catches Cancel, closing the box by Escape, and any other return value.
    default: return SaveChoice::Cancel;
  }
}

void QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                        MessageKind kind) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (kind) {
    case MessageKind::Plain: icon = QMessageBox::NoIcon; break;
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Error: icon = QMessageBox::Critical; break;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

void InstallFatalDialogs(Dialogs* dialogs) {
  g_fatalDialogs = dialogs;
  // Passing null clears both the stored pointer and the handler, so later failures go through
  // whatever the engine does without a handler.
  SetFatalHandler(dialogs ? ShowFatal : nullptr);
}

}  // namespace qgen::ui
