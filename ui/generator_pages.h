#pragma once

#include <QWidget>
#include <memory>

namespace qgen {
class ObjectWindow;
}

namespace qgen::ui {

// The "object generator" tab. It owns the object window and shows it while
// it is the visible page; its own controls come with the object generator.
class ObjectGeneratorPage : public QWidget {
  Q_OBJECT
 public:
  explicit ObjectGeneratorPage(QWidget* parent = nullptr);
  ~ObjectGeneratorPage() override;

  ObjectWindow* objectWindow() const { return window_.get(); }

 signals:
  void viewClosed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<ObjectWindow> window_;
};

// The "sound generator" tab: a placeholder with one line of text.
class SoundGeneratorPage : public QWidget {
  Q_OBJECT
 public:
  explicit SoundGeneratorPage(QWidget* parent = nullptr);
};

}  // namespace qgen::ui
