/*
 * Implements a tab control made of a bar that paints each label itself and a stacked widget that
 * shows the selected tab's page. PageTabBar keeps the hovered index and asks its owner PageTabCtrl
 * for each label's colour and background. PageTabCtrl keeps a per-tab record (page, image,
 * enabled) in step with the bar's tabs and the stack's pages, plus its own current_ index. A
 * selection goes from the bar's currentChanged signal into onBarChanged, which either puts the bar
 * back or switches the stack and emits again. Colours arrive as COLORREF values and are converted
 * on the way in.
 */
#include "ui/page_tab_ctrl.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

namespace qgen::ui {

// Red sits in the lowest byte, so 0x0000FF gives QColor(255, 0, 0) and 0xFF0000 gives QColor(0, 0,
// 255). The top byte is ignored.
QColor ColorFromColorref(uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

PageTabBar::PageTabBar(PageTabCtrl* owner) : QTabBar(owner), owner_(owner) {
  // Mouse tracking makes mouseMoveEvent arrive without a button held, which the hover highlight
  // depends on.
  setMouseTracking(true);
  setDrawBase(true);
  setExpanding(false);
}

void PageTabBar::setHoverTab(int index) {
  if (index == hoverTab_) return;
  hoverTab_ = index;
  update();
}

void PageTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  // The selected tab overlaps its neighbours, so it is drawn last.
  auto drawTab = [&](int i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    // The style draws only the tab's shape. The text is cleared so that the style does not draw a
    // label of its own under the coloured one drawn below.
    option.text.clear();
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    // The hover background is inset from the tab rectangle, 3 pixels on three sides and 1 at the
    // bottom, so that the style's tab border stays visible around it.
    if (const std::optional<QColor> back = owner_->labelBackground(i))
      painter.fillRect(tabRect(i).adjusted(3, 3, -3, -1), *back);
    painter.setPen(owner_->labelColor(i));
    painter.drawText(tabRect(i), Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
  };
  for (int i = 0; i < count(); ++i)
    if (i != currentIndex()) drawTab(i);
  // currentIndex() is -1 while the bar has no tabs, so nothing is drawn last then.
  if (currentIndex() >= 0) drawTab(currentIndex());
}

// The highlight follows the mouse from tab to tab and goes as soon as the
// mouse leaves the row (Qt also sends the leave when the row is hidden
// under the mouse).
void PageTabBar::mouseMoveEvent(QMouseEvent* event) {
  if (owner_->hoverEnabled()) {
    const int tab = tabAt(event->position().toPoint());
    // Empty space and disabled tabs both map to -1, so they never get the hover highlight.
    setHoverTab(tab >= 0 && owner_->IsTabEnabled(tab) ? tab : -1);
  }
  QTabBar::mouseMoveEvent(event);
}

void PageTabBar::leaveEvent(QEvent* event) {
  setHoverTab(-1);
  QTabBar::leaveEvent(event);
}

PageTabCtrl::PageTabCtrl(QWidget* parent)
    : QWidget(parent), bar_(new PageTabBar(this)), stack_(new QStackedWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(stack_, 1);
  stack_->setFrameShape(QFrame::StyledPanel);
  connect(bar_, &QTabBar::currentChanged, this, &PageTabCtrl::onBarChanged);
}

int PageTabCtrl::AddPage(QWidget* page, const QString& label, int image) {
  // tabs_, the bar's tabs and the stack's pages stay index-aligned because all three grow only
  // here, in the same order.
  tabs_.push_back({page, image, true});
  stack_->addWidget(page);
  {
    // Blocked so that the bar selecting its first tab on its own emits no currentChanged. The
    // state for the first tab is set directly below instead.
    const QSignalBlocker block(bar_);
    bar_->addTab(label);
  }
  if (tabs_.size() == 1) {
    current_ = 0;
    bar_->setCurrentIndex(0);
    stack_->setCurrentWidget(page);
  }
  return static_cast<int>(tabs_.size()) - 1;
}

void PageTabCtrl::EnableTab(int index, bool enabled) {
  if (index < 0 || index >= count() || tabs_[index].enabled == enabled) return;
  tabs_[index].enabled = enabled;
  // A tab being disabled loses the hover highlight at once, since mouseMoveEvent would clear it
  // only on the next mouse move.
  if (!enabled && bar_->hoverTab() == index) bar_->setHoverTab(-1);
  bar_->update(bar_->tabRect(index));
}

bool PageTabCtrl::IsTabEnabled(int index) const {
  return index >= 0 && index < count() && tabs_[index].enabled;
}

void PageTabCtrl::SetSelectedColor(uint32_t colorref) {
  selected_ = ColorFromColorref(colorref);
  selectedSet_ = true;
  bar_->update();
}

void PageTabCtrl::SetDisabledColor(uint32_t colorref) {
  disabled_ = ColorFromColorref(colorref);
  disabledSet_ = true;
  bar_->update();
}

void PageTabCtrl::SetHoverColor(uint32_t colorref) {
  hover_ = ColorFromColorref(colorref);
  hoverSet_ = true;
  bar_->update();
}

int PageTabCtrl::count() const { return static_cast<int>(tabs_.size()); }

void PageTabCtrl::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }

QWidget* PageTabCtrl::page(int index) const {
  return index >= 0 && index < count() ? tabs_[index].page : nullptr;
}

int PageTabCtrl::imageIndex(int index) const {
  return index >= 0 && index < count() ? tabs_[index].image : -1;
}

QColor PageTabCtrl::labelColor(int index) const {
  const QColor text = palette().color(QPalette::ButtonText);
  // Precedence is disabled, then selected, then hovered, then plain, so a disabled tab under the
  // mouse keeps the disabled colour. Each colour that was never set falls back to the palette.
  if (!IsTabEnabled(index))
    return disabledSet_ ? disabled_ : palette().color(QPalette::Disabled, QPalette::ButtonText);
  if (index == current_) return selectedSet_ ? selected_ : text;
  if (hoverSet_ && index == bar_->hoverTab()) return hover_;
  return text;
}

// The hovered tab gets a background its label reads on: dark under a light
// hover colour (the standard white), light under a dark one.
std::optional<QColor> PageTabCtrl::labelBackground(int index) const {
  if (!hoverSet_ || index != bar_->hoverTab() || index == current_ || !IsTabEnabled(index))
    return std::nullopt;
  // With the standard white hover colour, lightnessF() is 1.0, which is above 0.5, so the dark
  // blue background is chosen.
  return hover_.lightnessF() > 0.5 ? QColor(0x2b, 0x4a, 0x7a) : QColor(0xdd, 0xe6, 0xf2);
}

void PageTabCtrl::onBarChanged(int index) {
  // Re-selecting the current tab, or an index outside the tabs, does nothing.
  if (index < 0 || index >= count() || index == current_) return;
  if (!IsTabEnabled(index)) {
    // The bar is put back on the previous tab with its signals blocked, so the refusal neither
    // re-enters this method nor emits currentChanged.
    const QSignalBlocker block(bar_);
    bar_->setCurrentIndex(current_);
    return;
  }
  current_ = index;
  stack_->setCurrentWidget(tabs_[index].page);
  bar_->update();
  emit currentChanged(index);
}

void SetStandardTabColors(PageTabCtrl& tabs) {
  tabs.SetDisabledColor(0x0000FF);
  tabs.SetSelectedColor(0xFF0000);
  tabs.SetHoverColor(0xFFFFFF);
  for (int i = 0; i < tabs.count(); ++i) tabs.EnableTab(i, true);
}

}  // namespace qgen::ui
