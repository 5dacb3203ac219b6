#pragma once

#include <QColor>
#include <QTabBar>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QStackedWidget;

namespace qgen::ui {

// Colours are given as Windows-style COLORREF values, 0x00BBGGRR: 0x0000FF
// is red and 0xFF0000 blue.
QColor ColorFromColorref(uint32_t colorref);

class PageTabCtrl;

// The row of tabs: draws every label itself in the colour its state asks for
// and tracks which enabled tab the mouse is over.
class PageTabBar : public QTabBar {
  Q_OBJECT
 public:
  explicit PageTabBar(PageTabCtrl* owner);

  int hoverTab() const { return hoverTab_; }
  void setHoverTab(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  PageTabCtrl* owner_;
  int hoverTab_ = -1;
};

// A tab control hosting one child page per tab and showing only the page of
// the selected tab. Single tabs can be disabled: selecting one goes back to
// the tab selected before, and its label is drawn in the disabled colour.
// Labels are drawn in the selected colour for the selected tab, the hover
// colour for the enabled tab under the mouse and the palette's button text
// otherwise. The control does not own the page objects' lifetimes beyond Qt
// parenthood: pages become its children.
class PageTabCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit PageTabCtrl(QWidget* parent = nullptr);

  // Appends a tab with the label showing `page`; the first page added is
  // shown, every later one hidden. `image` is kept as the tab's image index
  // (no image list is attached, so it shows nothing). Returns the tab index.
  int AddPage(QWidget* page, const QString& label, int image);
  void EnableTab(int index, bool enabled);
  bool IsTabEnabled(int index) const;

  void SetSelectedColor(uint32_t colorref);
  void SetDisabledColor(uint32_t colorref);
  // Also switches the hover highlight on.
  void SetHoverColor(uint32_t colorref);

  int count() const;
  int currentIndex() const { return current_; }
  // Selects a tab as a click would: a disabled tab is refused.
  void setCurrentIndex(int index);
  QWidget* page(int index) const;
  int imageIndex(int index) const;
  PageTabBar* tabBar() const { return bar_; }
  // The tab drawn as hovered, -1 for none.
  int hoverTab() const { return bar_->hoverTab(); }
  // The colour the label of tab `index` is drawn in now.
  QColor labelColor(int index) const;
  // The background drawn behind that label, where it is not the style's own
  // (the hovered tab's).
  std::optional<QColor> labelBackground(int index) const;
  bool hoverEnabled() const { return hoverSet_; }

 signals:
  // A new enabled tab became the selected one.
  void currentChanged(int index);

 private:
  void onBarChanged(int index);

  struct Tab {
    QWidget* page;
    int image;
    bool enabled;
  };

  PageTabBar* bar_;
  QStackedWidget* stack_;
  std::vector<Tab> tabs_;
  int current_ = 0;
  QColor selected_, disabled_, hover_;
  bool selectedSet_ = false, disabledSet_ = false, hoverSet_ = false;
};

// The colours every tab control of the program uses (disabled red, selected
// blue, hover white), with all its tabs enabled.
void SetStandardTabColors(PageTabCtrl& tabs);

}  // namespace qgen::ui
