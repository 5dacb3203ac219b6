// The tab control that hosts every group of pages: which page is visible,
// disabled tabs, label colours and the hover highlight.
#include <QLabel>
#include <cmath>
#include <QSignalSpy>
#include <QTest>

#include "ui/page_tab_ctrl.h"

using qgen::ui::ColorFromColorref;
using qgen::ui::PageTabCtrl;

// Each slot gets a new control from init with three label pages, so tab index i, pages_[i] and
// image index i match for i = 0 to 2.
class PageTabCtrlTest : public QObject {
  Q_OBJECT

 private:
  // Made anew in init and dropped in cleanup, so no selection, disabled tab or hover carries over
  // from one slot to the next.
  std::unique_ptr<PageTabCtrl> tabs_;
  // The label widgets handed to AddPage, kept only to check which one is visible.
  QWidget* pages_[3] = {};

  // Clicks the centre of the tab's rectangle on the bar, so the selection goes through the bar's
  // own mouse handling rather than through setCurrentIndex.
  void clickTab(int index) {
    QTest::mouseClick(tabs_->tabBar(), Qt::LeftButton, {}, tabs_->tabBar()->tabRect(index).center());
  }

 private slots:
  void init() {
    tabs_ = std::make_unique<PageTabCtrl>();
    const char* labels[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
      pages_[i] = new QLabel(QStringLiteral("page %1").arg(i));
      // AddPage gives back the new tab's index, which on the empty control is 0, 1 and 2 in turn.
      QCOMPARE(tabs_->AddPage(pages_[i], labels[i], i), i);
    }
    // Gives the colours the later slots expect (blue when selected, red when disabled, white on
    // hover); a control without this call shows no hover at all.
    qgen::ui::SetStandardTabColors(*tabs_);
    tabs_->resize(400, 200);
    tabs_->show();
    // Hovering and grabbing pixels both need the window actually on screen, so the slot waits for
    // it here.
    QVERIFY(QTest::qWaitForWindowExposed(tabs_.get()));
  }

  void cleanup() { tabs_.reset(); }

  // A colorref keeps red in its low byte and blue in its high byte, so 0x123456 gives red 0x56,
  // green 0x34 and blue 0x12.
  void colorrefIsBlueGreenRedFromTheHighByte_data() {
    QTest::addColumn<uint>("colorref");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("0x0000FF is red") << 0x0000FFu << QColor(255, 0, 0);
    QTest::newRow("0xFF0000 is blue") << 0xFF0000u << QColor(0, 0, 255);
    QTest::newRow("0x00FF00 is green") << 0x00FF00u << QColor(0, 255, 0);
    QTest::newRow("mixed") << 0x123456u << QColor(0x56, 0x34, 0x12);
  }
  void colorrefIsBlueGreenRedFromTheHighByte() {
    QFETCH(uint, colorref);
    QFETCH(QColor, expected);
    QCOMPARE(ColorFromColorref(colorref), expected);
  }

  void onlyTheSelectedTabsPageIsVisible() {
    QVERIFY(pages_[0]->isVisible());
    QVERIFY(!pages_[1]->isVisible());
    QVERIFY(!pages_[2]->isVisible());
    QCOMPARE(tabs_->page(1), pages_[1]);
    QCOMPARE(tabs_->imageIndex(2), 2);

    // The spy starts after init's selection, so it counts only what the click below changes.
    QSignalSpy changed(tabs_.get(), &PageTabCtrl::currentChanged);
    clickTab(1);
    QCOMPARE(tabs_->currentIndex(), 1);
    QVERIFY(!pages_[0]->isVisible());
    QVERIFY(pages_[1]->isVisible());
    QCOMPARE(changed.count(), 1);
    // The signal's first argument is the newly selected index.
    QCOMPARE(changed.first().first().toInt(), 1);

    // Selecting from code must swap the visible page just as a click does.
    tabs_->setCurrentIndex(2);
    QVERIFY(pages_[2]->isVisible());
    QVERIFY(!pages_[1]->isVisible());
  }

  void aDisabledTabRefusesSelection() {
    tabs_->EnableTab(1, false);
    QVERIFY(!tabs_->IsTabEnabled(1));
    QSignalSpy changed(tabs_.get(), &PageTabCtrl::currentChanged);

    clickTab(1);
    QCOMPARE(tabs_->currentIndex(), 0);
    QCOMPARE(tabs_->tabBar()->currentIndex(), 0);
    QVERIFY(pages_[0]->isVisible());
    QVERIFY(!pages_[1]->isVisible());
    // Selecting from code is refused too: the bar stays on 0 and no change is signalled.
    tabs_->setCurrentIndex(1);
    QCOMPARE(tabs_->tabBar()->currentIndex(), 0);
    QCOMPARE(changed.count(), 0);
    // The label of the disabled tab takes the red set by SetStandardTabColors.
    QCOMPARE(tabs_->labelColor(1), QColor(Qt::red));

    // From another tab the refusal goes back to that tab, not to the first.
    clickTab(2);
    clickTab(1);
    // The click on tab 1 is refused while tab 2 is selected, so the selection returns to 2 instead
    // of falling back to 0.
    QCOMPARE(tabs_->currentIndex(), 2);
    QVERIFY(pages_[2]->isVisible());

    // Enabling the tab again lets the same click through.
    tabs_->EnableTab(1, true);
    clickTab(1);
    QCOMPARE(tabs_->currentIndex(), 1);
    QVERIFY(pages_[1]->isVisible());
  }

  void disabledLabelIsPaintedRed() {
    tabs_->EnableTab(2, false);
    // Grabs the painted bar and counts strongly red pixels inside tab 2's rectangle; the limits of
    // 180 and 80 also let anti-aliased text pixels count.
    const QImage image = tabs_->tabBar()->grab().toImage();
    const QRect rect = tabs_->tabBar()->tabRect(2);
    int red = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The comparison adds 1 for each red pixel and 0 otherwise.
        red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
      }
    QVERIFY2(red > 0, "no red label pixels in the disabled tab");
  }

  void labelColoursFollowSelectionAndHover() {
    // An unselected tab that is not hovered uses the palette's ButtonText colour.
    const QColor normal = tabs_->palette().color(QPalette::ButtonText);
    QCOMPARE(tabs_->labelColor(0), QColor(Qt::blue));
    QCOMPARE(tabs_->labelColor(1), normal);
    // A hoverTab of -1 means no tab is highlighted.
    QCOMPARE(tabs_->hoverTab(), -1);

    QTabBar* bar = tabs_->tabBar();
    QTest::mouseMove(bar, bar->tabRect(1).center());
    QCOMPARE(tabs_->hoverTab(), 1);
    QCOMPARE(tabs_->labelColor(1), QColor(Qt::white));
    // It stays while the mouse stays.
    QTest::qWait(60);
    QCOMPARE(tabs_->hoverTab(), 1);

    // The highlight follows the mouse; the selected tab stays blue.
    QTest::mouseMove(bar, bar->tabRect(0).center());
    QCOMPARE(tabs_->hoverTab(), 0);
    QCOMPARE(tabs_->labelColor(0), QColor(Qt::blue));
    QCOMPARE(tabs_->labelColor(1), normal);
    // Off the tabs but still on the row.
    QTest::mouseMove(bar, QPoint(bar->width() - 2, bar->height() / 2));
    QCOMPARE(tabs_->hoverTab(), -1);

    // A disabled tab is never highlighted.
    tabs_->EnableTab(2, false);
    QTest::mouseMove(bar, bar->tabRect(2).center());
    // Hovering a disabled tab sets no highlight, and its label stays red.
    QCOMPARE(tabs_->hoverTab(), -1);
    QCOMPARE(tabs_->labelColor(2), QColor(Qt::red));

    // Leaving the row clears the highlight.
    QTest::mouseMove(bar, bar->tabRect(1).center());
    QCOMPARE(tabs_->hoverTab(), 1);
    // A mouse move cannot make the pointer leave the widget, so the Leave event is sent directly;
    // the 10 ms retry also covers a clear that is queued.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    QTRY_COMPARE_WITH_TIMEOUT(tabs_->hoverTab(), -1, 10);
    QCOMPARE(tabs_->labelColor(1), normal);
  }

  // The white hover label sits on a background it reads on (a contrast of
  // at least 4.5 to 1), in the picture as well as in the colours chosen.
  void hoveredLabelReadsOnItsBackground() {
    // sRGB relative luminance: each channel is linearised and then weighted, so white gives 1 and
    // black gives 0.
    auto luminance = [](QColor c) {
      auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The ratio is always at least 1; white against black gives 1.05 / 0.05 = 21.
    auto contrast = [&](QColor a, QColor b) {
      const double la = luminance(a), lb = luminance(b);
      return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    QTabBar* bar = tabs_->tabBar();
    // No tab has a label background of its own until it is hovered.
    QVERIFY(!tabs_->labelBackground(1));
    // The mouse goes to tab 2 first, so the move to tab 1 is a real change of hovered tab.
    QTest::mouseMove(bar, bar->tabRect(2).center());
    QTest::mouseMove(bar, bar->tabRect(1).center());
    QCOMPARE(tabs_->hoverTab(), 1);
    const std::optional<QColor> back = tabs_->labelBackground(1);
    QVERIFY(back);
    QVERIFY2(contrast(tabs_->labelColor(1), *back) >= 4.5, qPrintable(back->name()));
    // The pixel beside the label, inside the tab, is that background.
    const QImage image = bar->grab().toImage();
    const QRect rect = bar->tabRect(1);
    // This pixel is 5 px in from the tab's left edge at mid height, beside the label text and not
    // on it.
    const QColor drawn = image.pixelColor(rect.left() + 5, rect.center().y());
    QVERIFY2(contrast(Qt::white, drawn) >= 4.5, qPrintable(drawn.name()));
    // The selected tab and the others keep the style's background.
    QVERIFY(!tabs_->labelBackground(0));
    QVERIFY(!tabs_->labelBackground(2));
  }

  // A control that never got SetStandardTabColors, so it has no hover colour and no selected
  // colour.
  void withoutAHoverColourNothingIsHighlighted() {
    PageTabCtrl plain;
    plain.AddPage(new QWidget, "a", 0);
    plain.AddPage(new QWidget, "b", 1);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QTest::mouseMove(plain.tabBar(), plain.tabBar()->tabRect(1).center());
    QCOMPARE(plain.hoverTab(), -1);
    // Even the selected tab 0 keeps ButtonText, because no selected colour was set.
    QCOMPARE(plain.labelColor(0), plain.palette().color(QPalette::ButtonText));
  }
};

QTEST_MAIN(PageTabCtrlTest)
#include "page_tab_ctrl_test.moc"
