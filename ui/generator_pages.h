#pragma once

#include <QWidget>
#include <memory>

#include "ui/page_context.h"

namespace qgen {
class ObjectWindow;
}

namespace qgen::ui {

class OperationPage;
class PageTabCtrl;

// The "object generator" tab: the "standard" tab with its "sphere" page,
// and beside it the object number with the "change" button that makes it
// the current object. It owns the object window and shows it while it is the
// visible page.
class ObjectGeneratorPage : public QWidget {
  Q_OBJECT
 public:
  // The pages record through the context's project and report through its
  // dialogs; the views are not used.
  ObjectGeneratorPage(PageContext context, QWidget* parent = nullptr);
  ~ObjectGeneratorPage() override;

  ObjectWindow* objectWindow() const { return window_.get(); }
  // The "Obj nr" form with its "change" button.
  OperationPage* objectForm() const { return objectForm_; }
  PageTabCtrl* tabs() const { return tabs_; }
  // The "sphere" page of the "standard" tab, with its "Create" button.
  OperationPage* spherePage() const { return spherePage_; }

 signals:
  void viewClosed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Change(OperationPage& form);
  void Create(OperationPage& sphere);
  void PreviewSphere(OperationPage& sphere);

  PageContext context_;
  PageTabCtrl* tabs_;
  OperationPage* spherePage_;
  OperationPage* objectForm_;
  std::unique_ptr<ObjectWindow> window_;
};

// The "sound generator" tab: a placeholder with one line of text.
class SoundGeneratorPage : public QWidget {
  Q_OBJECT
 public:
  explicit SoundGeneratorPage(QWidget* parent = nullptr);
};

}  // namespace qgen::ui
