#pragma once

// Dialogs answered from a script, for driving windows in tests: every call
// takes the next scripted answer of its kind (or cancels/answers No when the
// script has none) and is logged with what it was asked.
#include <QColor>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "ui/dialogs.h"

namespace qgen::test {

class ScriptedDialogs : public ui::Dialogs {
 public:
  struct Call {
    QString kind;  // "save", "open", "folder", "color", "question", "saveChanges", "message"
    QString caption;
    QString text;  // the question or message; the filter for file dialogs
    QString defaultSuffix;
    ui::MessageKind messageKind = ui::MessageKind::Plain;
  };

  std::deque<QString> fileNames;  // an empty name cancels (folders too)
  std::deque<bool> answers;
  std::deque<ui::SaveChoice> saveChoices;  // none left: Cancel
  std::deque<std::optional<QColor>> colors;
  std::vector<Call> calls;

  QString saveFileName(QWidget*, const ui::FileRequest& request) override {
    calls.push_back({"save", {}, request.filter, request.defaultSuffix});
    return takeFileName();
  }
  QString openFileName(QWidget*, const ui::FileRequest& request) override {
    calls.push_back({"open", {}, request.filter, request.defaultSuffix});
    return takeFileName();
  }
  QString folderName(QWidget*, const QString& caption) override {
    calls.push_back({"folder", caption, {}, {}});
    return takeFileName();
  }
  std::optional<QColor> color(QWidget*, const QColor& initial) override {
    calls.push_back({"color", {}, initial.name(), {}});
    if (colors.empty()) return std::nullopt;
    const std::optional<QColor> chosen = colors.front();
    colors.pop_front();
    return chosen;
  }
  bool question(QWidget*, const QString& caption, const QString& text) override {
    calls.push_back({"question", caption, text, {}});
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  ui::SaveChoice saveChanges(QWidget*, const QString& caption, const QString& text) override {
    calls.push_back({"saveChanges", caption, text, {}});
    if (saveChoices.empty()) return ui::SaveChoice::Cancel;
    const ui::SaveChoice choice = saveChoices.front();
    saveChoices.pop_front();
    return choice;
  }
  void message(QWidget*, const QString& caption, const QString& text, ui::MessageKind kind) override {
    calls.push_back({"message", caption, text, {}, kind});
  }

  int count(const QString& kind) const {
    int n = 0;
    for (const Call& call : calls) n += call.kind == kind;
    return n;
  }

 private:
  QString takeFileName() {
    if (fileNames.empty()) return {};
    const QString name = fileNames.front();
    fileNames.pop_front();
    return name;
  }
};

}  // namespace qgen::test
