// What the views put on screen, read back from their frames: the wall of
// layers after opening an example program, the preview of layer 63 texel for
// texel, the camera keys of the texture window, a layer chosen with a click
// on the wall, the layer numbers, the preview's zoom and 3 x 3 tiling, and
// the texel under the mouse.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "program/project.h"
#include "ui/views/texture_views.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "ui/category_page.h"
#include "ui/main_window.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/program_session.h"
#include "ui/texture_generator_page.h"

using qgen::test::ScriptedDialogs;

namespace {

// Centre of the wall square of `layer` in a 512 x 512 frame seen by the start
// camera: the wall spans 4 / (15 tan(pi/8)) = 0.6438 of the half-window.
QPoint SquareCentre(int layer) {
  const double unit = 256.0 * 0.64377 / 4.0;
  const double x = (layer % 8) - 3.5, y = 3.5 - (layer / 8);
  return {static_cast<int>(256.0 + x * unit), static_cast<int>(256.0 - y * unit)};
}

bool IsBlack(QColor c) { return c.red() == 0 && c.green() == 0 && c.blue() == 0; }

// The colour of texel (x, y) of layer `layer`, as the views show it (opaque).
QColor Texel(const qgen::LayerSet& layers, int layer, int x, int y) {
  const int p = y * 256 + x;
  return QColor(layers.plane(layer, qgen::kRed)[p], layers.plane(layer, qgen::kGreen)[p],
                layers.plane(layer, qgen::kBlue)[p]);
}

void MoveMouse(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
}

void Wheel(QWidget* widget, int notches) {
  const QPointF at(20, 20);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &wheel);
}

}  // namespace

class ViewsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<qgen::Engine> engine_;
  std::unique_ptr<qgen::Project> project_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<qgen::ui::MainWindow> window_;

  qgen::TextureViews& views() { return window_->texturePage()->views(); }

  QImage wall() { return views().textureWindow()->grabFramebuffer(); }

 private slots:
  void init() {
    engine_ = qgen::test::NewEngine();
    project_ = std::make_unique<qgen::Project>(*engine_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    window_ = std::make_unique<qgen::ui::MainWindow>(*project_, *dialogs_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(QTest::qWaitForWindowExposed(views().textureWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(views().previewWindow()));
  }

  void cleanup() {
    window_.reset();
    project_.reset();
    engine_.reset();
  }

  void wallShowsTheOpenedProgramWithLayerZeroTopLeft() {
    dialogs_->fileNames.push_back(QString(QGEN_EXAMPLES_DIR) + "/showcase.bin");
    window_->Open();
    QCOMPARE(dialogs_->count("message"), 0);

    const QImage frame = wall();
    QCOMPARE(frame.size(), QSize(512, 512));
    // showcase.bin: a light spot on layer 0, plasmas and sines on 1 to 3,
    // layer 4 cleared; the rest stay black.
    const QColor spot = frame.pixelColor(SquareCentre(0));
    QVERIFY2(spot.red() > 200 && spot.green() > 200 && spot.blue() > 200, qPrintable(spot.name()));
    for (int layer : {1, 2, 3}) {
      const QColor c = frame.pixelColor(SquareCentre(layer));
      QVERIFY2(!IsBlack(c), qPrintable(QString("layer %1").arg(layer)));
    }
    for (int layer : {4, 7, 8, 56, 63}) {
      const QColor c = frame.pixelColor(SquareCentre(layer));
      QVERIFY2(IsBlack(c), qPrintable(QString("layer %1: %2").arg(layer).arg(c.name())));
    }
    // Around the wall the window is black, and so are the light spot's
    // corners (top left and bottom left of the first square).
    QVERIFY(IsBlack(frame.pixelColor(40, 40)));
    QVERIFY(IsBlack(frame.pixelColor(470, 256)));
    const QPoint first = SquareCentre(0);
    QVERIFY(IsBlack(frame.pixelColor(first + QPoint(-18, -18))));
    QVERIFY(IsBlack(frame.pixelColor(first + QPoint(-18, 18))));

    // The same frame again: the drawing is deterministic.
    QCOMPARE(wall(), frame);
  }

  void previewShowsLayer63TexelForTexel() {
    qgen::test::FillRandom(*engine_, 63, 1234);
    QVERIFY(views().DrawPreview());
    const QImage frame = views().previewWindow()->grabFramebuffer();
    QCOMPARE(frame.size(), QSize(256, 256));
    const qgen::LayerSet& layers = engine_->layers;
    int wrong = 0;
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 256; x += 3) {
        const int p = y * 256 + x;
        const QColor expected(layers.plane(63, qgen::kRed)[p], layers.plane(63, qgen::kGreen)[p],
                              layers.plane(63, qgen::kBlue)[p]);
        wrong += frame.pixelColor(x, y) != expected;
      }
    QCOMPARE(wrong, 0);
  }

  void arrowKeysMoveTheCameraAndTheWall() {
    engine_->layers.ClearLayer(0, 15);
    for (int c = 0; c < 3; ++c) std::fill_n(engine_->layers.plane(0, c), 256 * 256, uint8_t{255});
    views().RefreshAll();
    qgen::TextureWindow* window = views().textureWindow();
    const QPoint centre = SquareCentre(0);
    QCOMPARE(wall().pixelColor(centre), QColor(Qt::white));
    // The left edge of square 0 sits at x = 256 - 164.8 = 91.2.
    QVERIFY(IsBlack(wall().pixelColor(88, centre.y())));

    for (int i = 0; i < 5; ++i) QTest::keyClick(window, Qt::Key_Left);
    QVERIFY(qAbs(views().camera().x + 0.5f) < 1e-5f);
    // The eye moved 0.5 left, the wall moved right by 0.5 of a square's
    // 41 pixels: the old left edge is black now further in.
    QVERIFY(IsBlack(wall().pixelColor(105, centre.y())));
    QCOMPARE(wall().pixelColor(115, centre.y()), QColor(Qt::white));

    // Right held, then Up pressed: every key-down moves both ways.
    QTest::keyPress(window, Qt::Key_Right);
    QTest::keyPress(window, Qt::Key_Up);
    QTest::keyPress(window, Qt::Key_Up);
    QVERIFY(qAbs(views().camera().x + 0.2f) < 1e-5f);
    QVERIFY(qAbs(views().camera().y - 0.2f) < 1e-5f);
    QTest::keyRelease(window, Qt::Key_Right);
    QTest::keyRelease(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_A);
    QVERIFY(qAbs(views().camera().x + 0.2f) < 1e-5f);

    // Keypad plus and minus change the distance; the main keyboard's do not.
    QTest::keyClick(window, Qt::Key_Plus, Qt::KeypadModifier);
    QVERIFY(qAbs(views().camera().distance + 14.8f) < 1e-5f);
    QTest::keyClick(window, Qt::Key_Plus);
    QVERIFY(qAbs(views().camera().distance + 14.8f) < 1e-5f);
    QTest::keyClick(window, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(window, Qt::Key_Minus, Qt::KeypadModifier);
    QVERIFY(qAbs(views().camera().distance + 15.2f) < 1e-5f);

    // A key still held when the window loses the focus is forgotten.
    QTest::keyPress(window, Qt::Key_Down);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(window, &out);
    const float y = views().camera().y;
    QTest::keyClick(window, Qt::Key_A);
    QCOMPARE(views().camera().y, y);
  }

  // A click on a square shows its layer in the preview (until the next
  // preview), outlines the square and makes it the visible page's layer.
  void clickOnASquareSelectsItsLayer() {
    // Flat colours 40c + layer: color/scale takes the cleared 0 of each
    // channel to 255 x low / 256, rounded down.
    for (int layer : {5, 10})
      for (int c = 0; c < 3; ++c)
        window_->session()->Commit(nullptr, qgen::MakeRecord(qgen::Opcode::ColorScale,
                                                             {{"layer", layer}, {"mask", 1 << c},
                                                              {"low", 40 * c + layer + 1}, {"high", 255}}));
    qgen::TextureWindow* wall = views().textureWindow();
    qgen::PreviewWindow* preview = views().previewWindow();
    QTest::mouseClick(wall, Qt::LeftButton, {}, SquareCentre(10));
    QCOMPARE(preview->shownLayer(), 10);
    QCOMPARE(wall->selectedLayer(), 10);
    QCOMPARE(preview->windowTitle(), QString("podglad - layer 10"));
    QCOMPARE(preview->grabFramebuffer().pixelColor(100, 100), QColor(10, 50, 90));
    qgen::ui::OperationPage* page = window_->texturePage()->currentPage();
    QCOMPARE(page->edit("layer")->text(), QString("10"));
    QCOMPARE(page->field("layer"), 10);
    // The outline is drawn around the square, not over its middle.
    const QImage frame = wall->grabFramebuffer();
    QCOMPARE(frame.pixelColor(SquareCentre(10)), QColor(10, 50, 90));
    QVERIFY(frame.pixelColor(SquareCentre(10) + QPoint(0, -20)).red() > 200);
    // A commit on the shown layer shows in the preview too.
    page->checkBox("mask", 0)->click();
    page->actionButton()->click();  // envirotment of size 0: red 0
    QCOMPARE(preview->shownLayer(), 10);
    QCOMPARE(preview->grabFramebuffer().pixelColor(100, 100), QColor(0, 50, 90));

    // On a layer page the destination takes the number.
    qgen::ui::PageTabCtrl* categories = window_->texturePage()->categories();
    categories->setCurrentIndex(3);  // "layer", on its first page "add"
    QTest::mouseClick(wall, Qt::LeftButton, {}, SquareCentre(5));
    QCOMPARE(window_->texturePage()->currentPage()->edit("destination")->text(), QString("5"));
    QCOMPARE(preview->shownLayer(), 5);
    // A click beside the wall selects nothing.
    QTest::mouseClick(wall, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(preview->shownLayer(), 5);

    // The next preview shows layer 63 again.
    window_->texturePage()->currentPage()->Preview();
    QCOMPARE(preview->shownLayer(), -1);
    QCOMPARE(wall->selectedLayer(), -1);
    QCOMPARE(preview->windowTitle(), QString("podglad"));
    QCOMPARE(preview->grabFramebuffer().pixelColor(100, 100), Texel(engine_->layers, 63, 100, 100));
  }

  void layerNumbersComeAndGoWithN() {
    qgen::TextureWindow* window = views().textureWindow();
    const QImage plain = wall();
    QTest::keyClick(window, Qt::Key_N);
    QVERIFY(window->numbersShown());
    const QImage numbered = wall();
    // White digits in the top left corner of square 63, on black.
    const QPoint corner = SquareCentre(63) - QPoint(19, 19);
    int white = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 20; ++x) white += numbered.pixelColor(corner + QPoint(x, y)) == QColor(Qt::white);
    QVERIFY(white > 5);
    QTest::keyClick(window, Qt::Key_N);
    QVERIFY(!window->numbersShown());
    QCOMPARE(wall(), plain);
  }

  // + and - (or the wheel) zoom the preview 1x to 4x with texels as squares;
  // T shows 3 x 3 copies. The window takes the picture's size.
  void previewZoomsAndTiles() {
    qgen::test::FillRandom(*engine_, 63, 4321);
    views().DrawPreview();
    qgen::PreviewWindow* preview = views().previewWindow();
    const qgen::LayerSet& layers = engine_->layers;
    const QPoint texels[] = {{0, 0}, {17, 3}, {128, 200}, {255, 255}};

    QTest::keyClick(preview, Qt::Key_Plus);
    QCOMPARE(preview->zoom(), 2);
    QCOMPARE(preview->size(), QSize(512, 512));
    QImage frame = preview->grabFramebuffer();
    for (const QPoint t : texels)
      for (const QPoint d : {QPoint(0, 0), QPoint(1, 1), QPoint(1, 0)})
        QCOMPARE(frame.pixelColor(2 * t + d), Texel(layers, 63, t.x(), t.y()));
    QVERIFY(preview->windowTitle().endsWith(" - 2x"));

    Wheel(preview, 1);
    Wheel(preview, 1);
    Wheel(preview, 1);
    QCOMPARE(preview->zoom(), 4);
    for (int i = 0; i < 5; ++i) QTest::keyClick(preview, Qt::Key_Minus);
    QCOMPARE(preview->zoom(), 1);
    QCOMPARE(preview->size(), QSize(256, 256));

    QTest::keyClick(preview, Qt::Key_T);
    QVERIFY(preview->tiled());
    QCOMPARE(preview->size(), QSize(768, 768));
    frame = preview->grabFramebuffer();
    for (const QPoint t : texels)
      for (const QPoint copy : {QPoint(0, 0), QPoint(256, 0), QPoint(256, 256), QPoint(512, 512), QPoint(0, 512)})
        QCOMPARE(frame.pixelColor(t + copy), Texel(layers, 63, t.x(), t.y()));
    // The seams show: the last column of one copy beside the first of the next.
    QCOMPARE(frame.pixelColor(255, 300), Texel(layers, 63, 255, 44));
    QCOMPARE(frame.pixelColor(256, 300), Texel(layers, 63, 0, 44));
    QTest::keyClick(preview, Qt::Key_T);
    QVERIFY(!preview->tiled());
    QCOMPARE(preview->size(), QSize(256, 256));
  }

  // The texel under the mouse, with its values, in the preview's title.
  void hoverShowsTheTexelInTheTitle() {
    qgen::test::FillRandom(*engine_, 63, 99);
    views().DrawPreview();
    qgen::PreviewWindow* preview = views().previewWindow();
    const auto expected = [&](int x, int y) {
      const int p = y * 256 + x;
      const qgen::LayerSet& l = engine_->layers;
      return QString(" - x %1, y %2: R %3 G %4 B %5 A %6")
          .arg(x).arg(y).arg(l.plane(63, qgen::kRed)[p]).arg(l.plane(63, qgen::kGreen)[p])
          .arg(l.plane(63, qgen::kBlue)[p]).arg(l.plane(63, qgen::kAlpha)[p]);
    };
    MoveMouse(preview, QPoint(10, 20));
    QCOMPARE(preview->windowTitle(), "podglad" + expected(10, 20));
    QTest::keyClick(preview, Qt::Key_Plus);
    MoveMouse(preview, QPoint(21, 41));
    QCOMPARE(preview->windowTitle(), "podglad - 2x" + expected(10, 20));
    QTest::keyClick(preview, Qt::Key_Minus);
    QTest::keyClick(preview, Qt::Key_T);
    MoveMouse(preview, QPoint(256 + 255, 512 + 3));
    QCOMPARE(preview->windowTitle(), "podglad - 3 x 3" + expected(255, 3));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(preview, &leave);
    QCOMPARE(preview->windowTitle(), QString("podglad - 3 x 3"));
  }

  void redrawWithoutADeviceDrawsNothing() {
    qgen::TextureViews hidden(engine_->layers);
    QVERIFY(!hidden.textureWindow()->isVisible());
    QVERIFY(!hidden.previewWindow()->isVisible());
    QVERIFY(!hidden.DrawTextureWindow());
    QVERIFY(!hidden.DrawPreview());
    QVERIFY(!hidden.textureWindow()->hasDevice());
    // The geometry is in place from the start.
    QCOMPARE(hidden.wallVertices().size(), 256);
    QCOMPARE(hidden.wallIndices().capacity(), 640);
    QCOMPARE(hidden.previewIndices().size(), 6);
  }
};

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
