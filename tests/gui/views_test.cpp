// What the views put on screen, read back from their frames: the wall of
// layers after opening an example program, the preview of layer 63 texel for
// texel, and the camera keys of the texture window.
#include <QTest>

#include "program/project.h"
#include "ui/views/texture_views.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "ui/main_window.h"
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
