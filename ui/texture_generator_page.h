#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/page_context.h"

class QPushButton;

namespace qgen {
class Project;
class TextureViews;
}  // namespace qgen

namespace qgen::ui {

class Dialogs;
class OperationPage;
class PageTabCtrl;
class ProgramSession;
class ProgramWindow;

// The "texture generator" tab: the category tab control ("create", "color",
// "distort", "layer", "blurs", "export") and the "Refresh" button. It owns
// the texture window, the preview window and the program window and shows
// them while it is the visible page. A square clicked on the wall names the
// layer of the visible page.
class TextureGeneratorPage : public QWidget {
  Q_OBJECT
 public:
  // The views show the session's program; its changes go through it.
  TextureGeneratorPage(Project& project, Dialogs& dialogs, ProgramSession& session, QWidget* parent = nullptr);
  ~TextureGeneratorPage() override;

  TextureViews& views() { return *views_; }
  ProgramWindow* programWindow() const { return program_.get(); }
  PageTabCtrl* categories() const { return categories_; }
  // The operation page (or the export page) now visible, if any.
  OperationPage* currentPage() const;
  QPushButton* refreshButton() const { return refresh_; }

 signals:
  // The user closed one of the views (or the program window).
  void viewClosed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowWindows(bool shown);

  std::unique_ptr<TextureViews> views_;
  std::unique_ptr<ProgramWindow> program_;
  std::unique_ptr<PageContext> context_;
  PageTabCtrl* categories_;
  QPushButton* refresh_;
};

}  // namespace qgen::ui
