// The main window driven as a user would: counters, tabs and the views that
// come and go with them, the project commands with their questions and
// file dialogs, the title with the file and unsaved changes, the question
// before unsaved work is replaced, programs dropped on the windows, the
// recent programs, the right-click menu anywhere, the keyboard shortcuts,
// the About box and where the windows start.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QUrl>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "cost/packed_size.h"
#include "program/opcodes.h"
#include "program/project.h"
#include "ui/views/texture_views.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "ui/generator_pages.h"
#include "ui/main_window.h"
#include "ui/program_session.h"
#include "ui/program_window.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/texture_generator_page.h"
#include "ui/window_layout.h"

using qgen::MakeRecord;
using enum qgen::Opcode;
using qgen::test::ScriptedDialogs;
using qgen::test::TempDir;
using qgen::ui::MainWindow;
using qgen::ui::PageTabCtrl;
using qgen::ui::SaveChoice;

namespace {

// QString::fromStdString reads the narrow path as UTF-8, which is what lets the non-ASCII file
// names below reach the scripted dialogs and messages intact.
QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The state a failed or refused command must leave alone.
struct State {
  // The raw program bytes, copied out of the engine's stream so that later commands cannot change
  // a State already taken.
  std::vector<uint8_t> stream;
  // The texts of the byte counter and the command counter, kept as shown rather than as numbers,
  // so a counter that is not refreshed also makes two States differ.
  QString bytes, commands;
  // The progress bar's value, in its 0 to 1024 range.
  int progress;
  // A snapshot of every layer of the engine, so any pixel a refused command touched makes the
  // comparison fail.
  std::vector<uint8_t> layers;

  // The defaulted comparison checks all five fields member by member; the tests use it to prove
  // that a cancelled, refused or failed command changed nothing at all.
  bool operator==(const State&) const = default;
};

}  // namespace

// Each private slot is one test; QTest runs init before and cleanup after each, so every test
// starts from an empty program, new dialogs, a new window and a new temporary directory.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // The window, project and dialogs below hold references into one another, so these are reset in
  // a fixed order in cleanup rather than left to the destructor.
  std::unique_ptr<qgen::Engine> engine_;
  // Built on the engine above.
  std::unique_ptr<qgen::Project> project_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  // Built last, on the project and the dialogs.
  std::unique_ptr<MainWindow> window_;
  // A fresh directory per test for the program files the tests write.
  std::unique_ptr<TempDir> temp_;
  // The settings (recent programs) of the whole run live here.
  TempDir settings_;

  // The views (wall and preview) belong to the texture generator page.
  qgen::TextureViews& views() { return window_->texturePage()->views(); }

  // Reads all five parts at once from the engine and the window's widgets, in the field order of
  // State.
  State state() const {
    const auto bytes = project_->engine().stream.bytes();
    return {{bytes.begin(), bytes.end()},
            window_->byteCounter()->text(),
            window_->commandCounter()->text(),
            window_->progressBar()->value(),
            qgen::test::Snapshot(project_->engine())};
  }

  // Commits records as a page does.
  void commit(std::initializer_list<qgen::Record> records) {
    // Records go in list order, so later ones work on what earlier ones made; no page is passed.
    for (const qgen::Record& r : records) window_->session()->Commit(nullptr, r);
  }

  void click(const char* button) {
    // Buttons are found by object name, e.g. "new", "open", "save" or "undo".
    auto* b = window_->findChild<QPushButton*>(button);
    // Fails the running test when no button has that name.
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Files go under the per-test directory, so each test sees only the files it wrote.
  std::filesystem::path writeProgram(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = *temp_ / name;
    qgen::test::WriteBytes(path, bytes);
    return path;
  }

  // The name is queued before the click, so the scripted open dialog has it to return when the
  // window asks; an empty path stands for a cancelled dialog.
  void openFile(const std::filesystem::path& path) {
    dialogs_->fileNames.push_back(Path(path));
    click("open");
  }

  // A file dragged onto a widget and dropped there.
  static void dropFile(QWidget* target, const QString& path) {
    // The drag carries the file as a local-file URL, as a file manager would send it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A target that does not accept the enter event would never be offered the drop in a real
    // drag, so the test fails here first.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
  }

  // The entries of the menu a right click on `widget` opens ("-" for a
  // separator); none when no menu opens.
  static QStringList contextMenuOf(QWidget* widget) {
    // Shared so the list outlives this call even if the timer fires later.
    auto entries = std::make_shared<QStringList>();
    // A zero timer runs on the next pass of an event loop: the menu's own loop if the event opens
    // it modally, otherwise the processEvents below; either way it reads the popup while it is
    // active and closes it so the test does not stall.
    QTimer::singleShot(0, [entries] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions()) *entries << (action->isSeparator() ? "-" : action->text());
      menu->close();
    });
    // The event is sent with the position both in widget and in screen coordinates, as a real
    // right click at (2, 2) would carry them.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
    return *entries;
  }

  QString title() const { return window_->windowTitle(); }

 private slots:
  void initTestCase() {
    // Both user-scope formats are pointed at the run's temporary directory, so no test reads or
    // writes the real user's recent programs; recentProgramsKeepTheLastEight checks that the
    // redirection holds.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Path(settings_.path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path(settings_.path()));
  }

  void init() {
    // Cleared before each test so recent programs opened by one test do not show up in the next.
    QSettings(QStringLiteral("quasmir_gen"), QStringLiteral("quasmir_gen")).clear();
    temp_ = std::make_unique<TempDir>();
    engine_ = qgen::test::NewEngine();
    project_ = std::make_unique<qgen::Project>(*engine_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    window_ = std::make_unique<MainWindow>(*project_, *dialogs_);
    // The window must be shown and exposed before visibility, focus and the views' device can be
    // checked.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    // Reverse order of construction: the window first, as it refers to the project and the
    // dialogs; then the project, which refers to the engine.
    window_.reset();
    project_.reset();
    engine_.reset();
    dialogs_.reset();
    temp_.reset();
  }

  // Checks the whole start state: counters at zero, the three generator tabs with only the first
  // page shown, the six texture categories with the first one shown and coloured, and the button
  // defaults.
  void startsEmptyWithTheFirstPageOfEveryTabControl() {
    QCOMPARE(window_->windowTitle(), QString("Quasmir Generator"));
    QCOMPARE(window_->byteCounter()->text(), QString("0"));
    QCOMPARE(window_->commandCounter()->text(), QString("0"));
    QVERIFY(window_->byteCounter()->isReadOnly());
    QCOMPARE(window_->progressBar()->minimum(), 0);
    // The bar counts replay progress in 1024 steps, whatever the program's length.
    QCOMPARE(window_->progressBar()->maximum(), 1024);
    QCOMPARE(window_->progressBar()->value(), 0);

    PageTabCtrl* tabs = window_->pageTabs();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabBar()->tabText(0), QString("texture generator"));
    QCOMPARE(tabs->tabBar()->tabText(1), QString("object generator"));
    QCOMPARE(tabs->tabBar()->tabText(2), QString("sound generator"));
    QVERIFY(window_->texturePage()->isVisible());
    QVERIFY(!window_->objectPage()->isVisible());
    QVERIFY(!window_->soundPage()->isVisible());
    // The sound page holds only a label with fixed text.
    QVERIFY(window_->soundPage()->findChild<QLabel*>());
    QCOMPARE(window_->soundPage()->findChild<QLabel*>()->text(), QString("tutaj bedzie generator sampli"));

    PageTabCtrl* categories = window_->texturePage()->categories();
    const QStringList expected = {"create", "color", "distort", "layer", "blurs", "export"};
    QCOMPARE(categories->count(), expected.size());
    for (int i = 0; i < categories->count(); ++i) {
      QCOMPARE(categories->tabBar()->tabText(i), expected[i]);
      // Only the first category page is visible; all six tabs start enabled.
      QCOMPARE(categories->page(i)->isVisible(), i == 0);
      QVERIFY(categories->IsTabEnabled(i));
    }
    QCOMPARE(categories->labelColor(0), QColor(Qt::blue));
    QCOMPARE(window_->texturePage()->refreshButton()->text(), QString("Refresh"));
    // The main window is a QDialog (its finished signal is used below), where an auto-default or
    // default button would be pressed by Enter typed into any field.
    for (QPushButton* button : window_->findChildren<QPushButton*>())
      QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->text()));
  }

  void viewsAreShownAndHiddenWithTheirTab() {
    qgen::TextureViews& v = views();
    qgen::ObjectWindow* object = window_->objectPage()->objectWindow();
    QCOMPARE(v.textureWindow()->windowTitle(), QString("okno textur"));
    QCOMPARE(v.previewWindow()->windowTitle(), QString("podglad"));
    QCOMPARE(object->windowTitle(), QString("object window"));
    QCOMPARE(v.textureWindow()->size(), QSize(512, 512));
    QCOMPARE(v.previewWindow()->size(), QSize(256, 256));
    QCOMPARE(object->size(), QSize(512, 512));
    // None of the three views can be closed from its own title bar.
    for (QWidget* view : {static_cast<QWidget*>(v.textureWindow()), static_cast<QWidget*>(v.previewWindow()),
                          static_cast<QWidget*>(object)})
      QVERIFY(!(view->windowFlags() & Qt::WindowCloseButtonHint));

    QVERIFY(v.textureWindow()->isVisible());
    QVERIFY(v.previewWindow()->isVisible());
    QVERIFY(!object->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(v.textureWindow()));
    // The wall has its drawing device once it is exposed.
    QVERIFY(v.textureWindow()->hasDevice());

    // The keyboard focus stays where it was while the views come and go.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->byteCounter()->setFocus();
    QCOMPARE(QApplication::focusWidget(), window_->byteCounter());

    // Switching to the object generator hides both texture views and shows the object window.
    window_->pageTabs()->setCurrentIndex(1);
    QVERIFY(!v.textureWindow()->isVisible());
    QVERIFY(!v.previewWindow()->isVisible());
    QVERIFY(object->isVisible());
    QCOMPARE(QApplication::focusWidget(), window_->byteCounter());

    // The sound generator shows no view at all.
    window_->pageTabs()->setCurrentIndex(2);
    QVERIFY(!object->isVisible());
    QVERIFY(!v.textureWindow()->isVisible());

    window_->pageTabs()->setCurrentIndex(0);
    QVERIFY(v.textureWindow()->isVisible());
    QVERIFY(v.previewWindow()->isVisible());
    QVERIFY(!object->isVisible());
    QCOMPARE(QApplication::focusWidget(), window_->byteCounter());
    // Activation comes back asynchronously after the views reappear, hence the retrying check.
    QTRY_VERIFY(QApplication::activeWindow() == window_.get());

    // Closing the main window with nothing unsaved takes the views with it
    // and finishes the dialog (which ends the program) without a question.
    QSignalSpy finished(window_.get(), &QDialog::finished);
    // With no unsaved work no saveChanges question is asked, so the dialogs record no call.
    window_->close();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialogs_->calls.size(), size_t{0});
    QVERIFY(!v.textureWindow()->isVisible());
    QVERIFY(!v.previewWindow()->isVisible());
  }

  void closingAViewEndsTheProgramToo() {
    QSignalSpy finished(window_.get(), &QDialog::finished);
    // Closing the wall alone finishes the main dialog and hides the window.
    views().textureWindow()->close();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window_->isVisible());
  }

  void aDisabledGeneratorTabRefusesSelection() {
    PageTabCtrl* tabs = window_->pageTabs();
    // The click lands on the centre of the disabled tab's rectangle; the index stays 0 and every
    // view stays as it was.
    tabs->EnableTab(1, false);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(window_->texturePage()->isVisible());
    QVERIFY(!window_->objectPage()->isVisible());
    QVERIFY(views().textureWindow()->isVisible());
    QVERIFY(!window_->objectPage()->objectWindow()->isVisible());
  }

  void newAnsweredNoChangesNothingAndYesEmptiesEverything() {
    // Three records on layers 0, 1 and 63, so the later check can see all three cleared.
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
            MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 8}, {"seed", 3}}),
            MakeRecord(CreateEnvirotment, {{"layer", 63}, {"mask", 15}, {"size", 100}})});
    // Uploads the layers to the views first, so the all-zero textures after New prove the views
    // were given the cleared layers rather than never filled.
    views().RefreshAll();
    // Saved, so nothing is unsaved: New asks its own question.
    dialogs_->fileNames.push_back(Path(*temp_ / "three.bin"));
    click("save");
    QCOMPARE(title(), QString("Quasmir Generator - three.bin"));
    const State before = state();
    QCOMPARE(before.commands, QString("3"));

    // The queued false answers the question with No.
    dialogs_->answers = {false};
    click("new");
    QCOMPARE(dialogs_->count("question"), 1);
    QCOMPARE(dialogs_->calls.back().caption, QString("pytanie"));
    QCOMPARE(dialogs_->calls.back().text, QString("Czy na pewno chcesz zaczac od nowa?"));
    QVERIFY(state() == before);

    dialogs_->answers = {true};
    click("new");
    // Yes empties the stream, both counters and every layer.
    QCOMPARE(project_->engine().stream.length(), 0);
    QCOMPARE(window_->byteCounter()->text(), QString("0"));
    QCOMPARE(window_->commandCounter()->text(), QString("0"));
    const std::vector<uint8_t> snapshot = qgen::test::Snapshot(project_->engine());
    QVERIFY(std::all_of(snapshot.begin(), snapshot.end(), [](uint8_t b) { return b == 0; }));
    // The views were given the cleared layers.
    for (int layer : {0, 1, 63}) {
      // Each layer texture is 256 by 256 pixels of 4 bytes: 262144 bytes checked.
      const uint8_t* t = views().layerTexture(layer).texels();
      QVERIFY(std::all_of(t, t + 256 * 256 * 4, [](uint8_t b) { return b == 0; }));
    }
    const uint8_t* preview = views().previewTexture().texels();
    QVERIFY(std::all_of(preview, preview + 256 * 256 * 4, [](uint8_t b) { return b == 0; }));
    // A new program has no file.
    QCOMPARE(title(), QString("Quasmir Generator"));
    QVERIFY(window_->programPath().isEmpty());
  }

  void undoDropsTheLastCommandAndStopsAtEmpty() {
    // One CreateEnvirotment record is 4 bytes: its opcode and the layer, mask and size operands.
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}})});
    QCOMPARE(window_->commandCounter()->text(), QString("1"));
    QCOMPARE(window_->byteCounter()->text(), QString("4"));

    click("undo");
    QCOMPARE(project_->engine().stream.length(), 0);
    QCOMPARE(window_->byteCounter()->text(), QString("0"));
    QCOMPARE(window_->commandCounter()->text(), QString("0"));
    // The pixel filled by the record is back to zero once it is undone.
    QCOMPARE(qgen::test::Pixel(project_->engine(), 0, 0, 128, 128), 0);

    // A second undo on an empty program must change nothing.
    const State empty = state();
    click("undo");
    QVERIFY(state() == empty);
    QCOMPARE(dialogs_->calls.size(), size_t{0});  // undo asks nothing
  }

  void undoReplaysTheRestIntoTheViews() {
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
            MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}})});
    // CreateClear wiped layer 0, so its pixel reads zero before the undo.
    QCOMPARE(qgen::test::Pixel(project_->engine(), 0, 0, 128, 128), 0);
    click("undo");
    QCOMPARE(window_->commandCounter()->text(), QString("1"));
    QCOMPARE(window_->byteCounter()->text(), QString("4"));
    QCOMPARE(window_->progressBar()->value(), 1024);
    // Replaying the first record alone refills the pixel.
    const uint8_t red = qgen::test::Pixel(project_->engine(), 0, 0, 128, 128);
    QVERIFY(red > 0);
    // The layer texture holds the replayed layer: B, G, R, A at pixel (128, 128).
    const uint8_t* texel = views().layerTexture(0).texels() + 4 * (128 * 256 + 128);
    QCOMPARE(texel[2], red);
  }

  // The packed size is worked out off the window's thread after every change
  // of the stream and shown when it is ready.
  void packedSizeFollowsEveryChangeOfTheStream() {
    // The counter shown in the window, against the packed size worked out here on the same bytes.
    const auto shown = [this] { return window_->packedCounter()->text(); };
    const auto packed = [this] { return QString::number(qgen::PackedSize(project_->engine().stream.bytes())); };
    const QList<QLabel*> labels = window_->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "spakowane:"; }));
    QVERIFY(window_->packedCounter()->isReadOnly());
    QCOMPARE(shown(), QString("0"));

    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
            MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 8}, {"seed", 3}})});
    // The size comes from another thread, so the check retries until it arrives.
    QTRY_COMPARE(shown(), packed());
    QVERIFY(shown().toInt() > 0);
    click("undo");
    // Undo leaves only the 4-byte CreateEnvirotment record.
    QCOMPARE(project_->engine().stream.length(), 4);
    QTRY_COMPARE(shown(), packed());
    // The committed records are unsaved, so Open asks; Discard lets it go on.
    dialogs_->saveChoices = {qgen::ui::SaveChoice::Discard};
    openFile(QGEN_EXAMPLES_DIR "/texture_set.bin");
    // The example program is 2467 bytes long.
    QCOMPARE(project_->engine().stream.length(), 2467);
    QTRY_COMPARE(shown(), packed());
    // After an Open nothing is unsaved, so New asks its own yes/no question instead.
    dialogs_->answers = {true};
    click("new");
    QTRY_COMPARE(shown(), QString("0"));
  }

  void openReplaysWithProgressAndCountsTheRecords() {
    // Opcode byte 4 followed by layer 0 and mask 15: one CreateClear record of 3 bytes.
    openFile(writeProgram("clear.bin", {4, 0, 15}));
    QCOMPARE(dialogs_->calls.front().kind, QString("open"));
    // The open dialog is given the filter text and default suffix checked here.
    QCOMPARE(dialogs_->calls.front().text, QString("Quasmir_gen bin (*.bin)"));
    QCOMPARE(dialogs_->calls.front().defaultSuffix, QString("bin"));
    QCOMPARE(project_->engine().stream.length(), 3);
    QCOMPARE(window_->byteCounter()->text(), QString("3"));
    QCOMPARE(window_->commandCounter()->text(), QString("1"));
    QCOMPARE(window_->progressBar()->value(), 1024);
    QCOMPARE(dialogs_->count("message"), 0);

    // The bar starts again and follows the records (4 of 9 bytes, then all
    // of them; the window may skip a value the replay has already passed).
    QSignalSpy progress(window_->progressBar(), &QProgressBar::valueChanged);
    // Nine bytes: a 4-byte record then a 5-byte one, so the bar can pass 0, 4 * 1024 / 9 = 455 and
    // 1024.
    openFile(writeProgram("two.bin", {1, 0, 15, 255, 2, 1, 15, 8, 3}));
    QVERIFY(progress.count() >= 2);
    QCOMPARE(progress.first().first().toInt(), 0);
    // Whatever values are skipped, the bar starts at 0 and ends full.
    QCOMPARE(progress.last().first().toInt(), 1024);
    for (const QList<QVariant>& value : progress)
      QVERIFY(QList<int>({0, 4 * 1024 / 9, 1024}).contains(value.first().toInt()));
  }

  // A program that takes long to replay: the same heavy records over and
  // over on a plasma (5000 of them take seconds).
  std::vector<uint8_t> slowProgram(int perlins = 5000) {
    // A CreateSub plasma on layer 0 comes first, so each CreatePerlin record on layer 1 has
    // something to work beside.
    std::vector<uint8_t> bytes = qgen::EncodeRecord(MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 16}, {"seed", 7}}));
    const std::vector<uint8_t> perlin = qgen::EncodeRecord(MakeRecord(CreatePerlin, {{"layer", 1}, {"mask", 15}, {"octaves", 40}, {"multiplier", 200}, {"seed", 3}}));
    // The same encoded record appended perlins times; with 40 octaves each, 5000 of them take
    // seconds to replay.
    for (int i = 0; i < perlins; ++i) bytes.insert(bytes.end(), perlin.begin(), perlin.end());
    return bytes;
  }

  // Presses Cancel (or Escape) once the replay has shown some progress and
  // the window says that it is busy.
  void stopReplaySoon(bool escape) {
    // Parented to the window, so it goes with the window if the replay never gets far enough.
    auto* poll = new QTimer(window_.get());
    connect(poll, &QTimer::timeout, window_.get(), [this, poll, escape] {
      // Waits until a replay is running, has moved the bar and shows its Cancel button; earlier
      // ticks do nothing.
      if (!window_->replaying() || window_->progressBar()->value() == 0 || !window_->cancelButton()->isVisible())
        return;
      // While the replay runs the generator tabs are disabled.
      QVERIFY(!window_->pageTabs()->isEnabled());
      if (escape)
        QTest::keyClick(window_.get(), Qt::Key_Escape);
      else
        QTest::mouseClick(window_->cancelButton(), Qt::LeftButton);
      // Deleted after its one press, so no later replay is stopped too.
      poll->deleteLater();
    });
    // Polls every 20 ms from inside the replay's event processing.
    poll->start(20);
  }

  void cancelledOpenAndUndoPutEverythingBack() {
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}), MakeRecord(CreateSub, {{"layer", 3}, {"mask", 15}, {"lattice", 8}, {"seed", 1}})});
    // Taken after the commits, so it is the state every cancelled replay must restore.
    const State before = state();

    stopReplaySoon(false);
    dialogs_->saveChoices = {SaveChoice::Discard};
    openFile(writeProgram("slow.bin", slowProgram()));
    // The question about unsaved work is asked once, before the replay that is then cancelled.
    QCOMPARE(dialogs_->count("saveChanges"), 1);
    QVERIFY2(state() == before, "Cancel during Open");
    // After the cancel the Cancel button is hidden again and the tabs are enabled.
    QVERIFY(!window_->cancelButton()->isVisible());
    QVERIFY(window_->pageTabs()->isEnabled());

    // Undo in a program whose layer states are not kept, so that it replays
    // the records before the last one, stopped with Escape.
    window_->session()->SetMemoryBudget(0);
    dialogs_->saveChoices = {SaveChoice::Discard};
    openFile(writeProgram("slower.bin", slowProgram(300)));
    // One CreateSub and 300 CreatePerlin records.
    QCOMPARE(window_->commandCounter()->text(), QString("301"));
    const State loaded = state();
    stopReplaySoon(true);
    click("undo");
    // An undo stopped part way must leave the full 301-record program with its layers.
    QVERIFY2(state() == loaded, "Escape during Undo");

    // Nothing is left behind: a command after a cancel runs normally.
    click("undo");
    // Run to the end this time, the undo drops one record.
    QCOMPARE(window_->commandCounter()->text(), QString("300"));
    // A fresh engine loading the remaining stream from scratch must give the same layers, so no
    // half-replayed layer is left over from the cancelled runs.
    auto replayed = qgen::test::NewEngine();
    qgen::Project(*replayed).Load(project_->engine().stream.bytes());
    QVERIFY(qgen::test::Snapshot(*replayed) == qgen::test::Snapshot(project_->engine()));
  }

  void failedOrCancelledOpenLeavesEverythingAsItWas() {
    // A 4-byte and a 5-byte record, hence two commands.
    openFile(writeProgram("two.bin", {1, 0, 15, 255, 2, 1, 15, 8, 3}));
    QCOMPARE(window_->commandCounter()->text(), QString("2"));
    const State before = state();

    struct Case {
      const char* name;
      QString path;
      int messages;
    };
    const Case cases[] = {
        {"cancelled", QString(), 0},
        {"missing file", Path(*temp_ / "missing.bin"), 1},
        {"a directory", Path(temp_->path()), 1},
        {"empty file", Path(writeProgram("empty.bin", {})), 1},
    };
    for (const Case& c : cases) {
      // Cleared per case so the message count and the last call belong to this case alone.
      dialogs_->calls.clear();
      openFile(c.path.isEmpty() ? std::filesystem::path() : std::filesystem::path(c.path.toStdString()));
      QVERIFY2(state() == before, c.name);
      QCOMPARE(dialogs_->count("message"), c.messages);
      // The message must name the path that failed.
      if (c.messages) QVERIFY2(dialogs_->calls.back().text.contains(c.path), c.name);
    }
  }

  void saveWritesTheStreamAndAFailedSaveSaysSo() {
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
            MakeRecord(CreateSine, {{"layer", 2}, {"mask", 7}, {"periods_x", 4}, {"periods_y", 2}})});
    const auto path = *temp_ / "saved.bin";
    dialogs_->fileNames.push_back(Path(path));
    click("save");
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));
    QCOMPARE(dialogs_->calls.back().text, QString("Quasmir_gen bin (*.bin)"));
    QCOMPARE(dialogs_->calls.back().defaultSuffix, QString("bin"));
    const auto stream = project_->engine().stream.bytes();
    // The file holds exactly the stream's bytes.
    QCOMPARE(qgen::test::ReadBytes(path), std::vector<uint8_t>(stream.begin(), stream.end()));

    // Saved and opened again: the same stream, layers and count.
    const State saved = state();
    // Nothing is unsaved after the save, so New asks its yes/no question, answered Yes.
    dialogs_->answers = {true};
    click("new");
    openFile(path);
    // Reopening gives back the stream and every layer of the saved program.
    QCOMPARE(state().stream, saved.stream);
    QCOMPARE(state().layers, saved.layers);
    QCOMPARE(window_->commandCounter()->text(), QString("2"));

    // Into a directory (Save as: the program has its file now): a message,
    // nothing written, nothing changed.
    const State before = state();
    // Writing into a directory fails, which the window reports with a message naming it.
    dialogs_->fileNames.push_back(Path(temp_->path()));
    window_->SaveAs();
    QCOMPARE(dialogs_->calls.back().kind, QString("message"));
    QVERIFY(dialogs_->calls.back().text.contains(Path(temp_->path())));
    QVERIFY(state() == before);

    // Cancelled: nothing asked beyond the dialog.
    const size_t calls = dialogs_->calls.size();
    window_->SaveAs();
    // With no file name queued, the save dialog is the only call added and the program keeps its
    // file.
    QCOMPARE(dialogs_->calls.size(), calls + 1);
    QCOMPARE(window_->programPath(), Path(path));
  }

  void fullDiskAndNonAsciiPaths() {
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}})});
    const State before = state();
    // Writing to /dev/full fails with ENOSPC on Linux; the message must carry both the path and
    // the system's text for that error.
    dialogs_->fileNames.push_back("/dev/full");
    click("save");
    QCOMPARE(dialogs_->calls.back().kind, QString("message"));
    QVERIFY(dialogs_->calls.back().text.contains("/dev/full"));
    QVERIFY(dialogs_->calls.back().text.contains("No space left on device"));
    QVERIFY(state() == before);

    // A name with Polish letters must survive the save and be opened back as the same program.
    const QString path = Path(*temp_ / "zażółć gęślą jaźń.bin");
    dialogs_->fileNames.push_back(path);
    click("save");
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));
    dialogs_->answers = {true};
    click("new");
    dialogs_->fileNames.push_back(path);
    click("open");
    QCOMPARE(state().stream, before.stream);
    QCOMPARE(state().layers, before.layers);
    // A missing file with a non-ASCII name: the message must show the name decoded, not as raw
    // bytes.
    dialogs_->fileNames.push_back(Path(*temp_ / "brak ó.bin"));
    click("open");
    QVERIFY(dialogs_->calls.back().text.contains(QString::fromUtf8("brak ó.bin")));
  }

  void keyboardShortcutsRunTheFourCommands() {
    // Shortcuts reach the window only while it is the active one.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
            MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}})});

    // Ctrl+Z undoes the CreateClear.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window_->commandCounter()->text(), QString("1"));

    // The program has no file yet, so Ctrl+S shows the save dialog; nothing is queued, so it is
    // cancelled.
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));
    // Ctrl+Shift+S always shows a save dialog: two in all.
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dialogs_->count("save"), 2);
    // Open shows its file dialog before any question, so the last call is the open dialog.
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs_->calls.back().kind, QString("open"));
    // The program has unsaved changes: New asks whether to save them.
    QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(dialogs_->calls.back().kind, QString("saveChanges"));
    QCOMPARE(window_->commandCounter()->text(), QString("1"));  // answered Cancel

    // Escape does not close the window (that would end the program).
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(window_->isVisible());
  }

  void refreshUploadsEveryLayer() {
    // Written straight into the engine's green plane, bypassing the views, so the texture stays
    // zero until Refresh.
    project_->engine().layers.plane(9, qgen::kGreen)[0] = 77;
    QCOMPARE(views().layerTexture(9).texels()[1], 0);
    QTest::mouseClick(window_->texturePage()->refreshButton(), Qt::LeftButton);
    // The textures hold B, G, R, A, so green of the first pixel is byte 1.
    QCOMPARE(views().layerTexture(9).texels()[1], 77);
  }

  void openAtStartShowsAFailureAndStartsEmpty() {
    // A missing start-up file gives one message and leaves the program empty.
    window_->OpenAtStart(Path(*temp_ / "nothing.bin"));
    QCOMPARE(dialogs_->count("message"), 1);
    QCOMPARE(project_->engine().stream.length(), 0);
    QCOMPARE(window_->commandCounter()->text(), QString("0"));

    // The showcase example has nine records; the message count stays at one.
    window_->OpenAtStart(QString(QGEN_EXAMPLES_DIR) + "/showcase.bin");
    QCOMPARE(dialogs_->count("message"), 1);
    QCOMPARE(window_->commandCounter()->text(), QString("9"));
  }

  // The title names the program's file and marks changes not saved: a
  // commit or undo that makes the program differ from what was last saved,
  // opened or made new. Save writes to the program's file once it has one.
  void titleNamesTheFileAndMarksUnsavedChanges() {
    QCOMPARE(title(), QString("Quasmir Generator"));
    QVERIFY(!window_->unsavedChanges());
    // Undo with nothing to undo does not mark the title.
    click("undo");  // nothing to undo: nothing changed
    QCOMPARE(title(), QString("Quasmir Generator"));

    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 200}})});
    QCOMPARE(title(), QString("Quasmir Generator *"));
    const auto plasma = *temp_ / "plasma.bin";
    dialogs_->fileNames.push_back(Path(plasma));
    click("save");
    QCOMPARE(title(), QString("Quasmir Generator - plasma.bin"));

    // A commit through a page marks it; undoing back to the saved program
    // clears the mark again.
    auto* page = window_->texturePage()->currentPage();
    // The current page's action button commits one record as a user would.
    page->actionButton()->click();
    QCOMPARE(title(), QString("Quasmir Generator - plasma.bin *"));
    // Back to the one saved record: the mark goes.
    click("undo");
    QCOMPARE(title(), QString("Quasmir Generator - plasma.bin"));
    // One record fewer than saved: marked again.
    click("undo");
    QCOMPARE(title(), QString("Quasmir Generator - plasma.bin *"));

    // Save writes to the file without asking; Save as asks for another.
    const int saveDialogs = dialogs_->count("save");
    click("save");
    QCOMPARE(dialogs_->count("save"), saveDialogs);
    // After the two undos the stream is empty, so the file is overwritten with zero bytes.
    QVERIFY(qgen::test::ReadBytes(plasma).empty());
    QCOMPARE(title(), QString("Quasmir Generator - plasma.bin"));
    commit({MakeRecord(CreateClear, {{"layer", 1}, {"mask", 15}})});
    dialogs_->fileNames.push_back(Path(*temp_ / "copy.bin"));
    window_->saveAsAction()->trigger();
    QCOMPARE(title(), QString("Quasmir Generator - copy.bin"));
    // The stream was empty before the commit, so the copy holds just the CreateClear record on
    // layer 1.
    QCOMPARE(qgen::test::ReadBytes(*temp_ / "copy.bin"), (std::vector<uint8_t>{4, 1, 15}));

    // Opening names the opened file, with nothing unsaved.
    openFile(writeProgram("other.bin", {4, 0, 15}));
    QCOMPARE(title(), QString("Quasmir Generator - other.bin"));
    QVERIFY(!window_->unsavedChanges());
  }

  // New, Open and closing ask before unsaved changes are lost: Cancel keeps
  // everything, Discard goes on, Save writes and goes on; a failed save
  // keeps everything and does not go on.
  void unsavedChangesAreAskedAbout_data() {
    // Twelve rows: each of the three commands with each of the four outcomes.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("saveFails");
    for (const char* command : {"new", "open", "close"}) {
      QTest::addRow("%s, cancel", command) << QString(command) << int(SaveChoice::Cancel) << false;
      QTest::addRow("%s, discard", command) << QString(command) << int(SaveChoice::Discard) << false;
      QTest::addRow("%s, save", command) << QString(command) << int(SaveChoice::Save) << false;
      QTest::addRow("%s, save fails", command) << QString(command) << int(SaveChoice::Save) << true;
    }
  }
  void unsavedChangesAreAskedAbout() {
    QFETCH(QString, command);
    QFETCH(int, choice);
    QFETCH(bool, saveFails);
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
            MakeRecord(CreateSine, {{"layer", 2}, {"mask", 7}, {"periods_x", 4}, {"periods_y", 2}})});
    const State before = state();
    const auto other = writeProgram("other.bin", {4, 0, 15});
    const auto kept = *temp_ / "kept.bin";
    // Open takes its file name first, so it is queued before the name the save dialog gets.
    if (command == "open") dialogs_->fileNames.push_back(Path(other));
    // Saving into the temporary directory itself fails, which is how a failed save is made.
    dialogs_->fileNames.push_back(saveFails ? Path(temp_->path()) : Path(kept));
    dialogs_->saveChoices = {SaveChoice(choice)};
    QSignalSpy finished(window_.get(), &QDialog::finished);

    if (command == "new") click("new");
    if (command == "open") click("open");
    if (command == "close") window_->close();

    QCOMPARE(dialogs_->count("saveChanges"), 1);
    // For Open the file dialog comes first, so the question is the second call.
    QVERIFY(dialogs_->calls[command == "open" ? 1 : 0].text.contains("not saved"));
    // Unsaved work gets the save question only, never the plain yes/no one.
    QCOMPARE(dialogs_->count("question"), 0);
    // Only Discard and a Save that succeeds let the command go on.
    const bool goesOn = SaveChoice(choice) == SaveChoice::Discard || (SaveChoice(choice) == SaveChoice::Save && !saveFails);
    if (SaveChoice(choice) == SaveChoice::Save) {
      QCOMPARE(dialogs_->count("save"), 1);
      QCOMPARE(dialogs_->count("message"), saveFails ? 1 : 0);
      // A successful save writes exactly the program as it was before the command.
      if (!saveFails) QCOMPARE(qgen::test::ReadBytes(kept), before.stream);
    }
    if (!goesOn) {
      // Cancel and a failed save keep the program, its mark, and the open window.
      QVERIFY(state() == before);
      QCOMPARE(title(), QString("Quasmir Generator *"));
      QVERIFY(window_->isVisible());
      QCOMPARE(finished.count(), 0);
      return;
    }
    if (command == "new") {
      QCOMPARE(state().stream, std::vector<uint8_t>());
      QCOMPARE(title(), QString("Quasmir Generator"));
    }
    if (command == "open") {
      QCOMPARE(state().stream, (std::vector<uint8_t>{4, 0, 15}));
      QCOMPARE(title(), QString("Quasmir Generator - other.bin"));
    }
    if (command == "close") {
      QCOMPARE(finished.count(), 1);
      QVERIFY(!window_->isVisible());
    }
  }

  // A program dropped on any of the three windows is opened (after the
  // question about unsaved changes); a file that is not a readable program
  // is refused with a message and changes nothing, without a question.
  void droppedProgramsOpenAndOtherFilesAreRefused() {
    // The committed record is unsaved, so any program that opens asks about it first.
    commit({MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}})});
    const State before = state();
    std::filesystem::create_directory(*temp_ / "folder.bin");
    const auto big = *temp_ / "big.bin";
    writeProgram("big.bin", {4, 0, 15});
    // One byte over 64 MiB: 67108865 bytes, which the drop must refuse as too large.
    std::filesystem::resize_file(big, (std::uintmax_t{64} << 20) + 1);
    struct Case {
      const char* name;
      std::filesystem::path path;
      QString says;
    };
    const Case cases[] = {
        {"not a .bin file", writeProgram("picture.png", {4, 0, 15}), "not a program"},
        {"a folder", *temp_ / "folder.bin", "folder.bin"},
        {"missing", *temp_ / "missing.bin", "missing.bin"},
        {"empty", writeProgram("empty.bin", {}), "empty"},
        {"too large", big, "big.bin"},
    };
    for (const Case& c : cases) {
      dialogs_->calls.clear();
      dropFile(window_->byteCounter(), Path(c.path));
      // Every refused drop gives exactly one message, with the text given in its case.
      QCOMPARE(dialogs_->count("message"), 1);
      QVERIFY2(dialogs_->calls.back().text.contains(c.says), qPrintable(dialogs_->calls.back().text));
      // The file is checked before the question, so a refused file asks nothing about unsaved
      // work.
      QCOMPARE(dialogs_->count("saveChanges"), 0);
      QVERIFY2(state() == before, c.name);
    }

    // Programs dropped on the main window, the wall and the preview.
    QWidget* targets[] = {window_->texturePage(), views().textureWindow(), views().previewWindow()};
    // The main window's page, the wall and the preview each get one drop.
    for (int i = 0; i < 3; ++i) {
      dialogs_->calls.clear();
      dialogs_->saveChoices = {SaveChoice::Discard};
      const auto program = writeProgram("drop" + std::to_string(i) + ".bin", {4, uint8_t(i), 15});
      dropFile(targets[i], Path(program));
      // After the first program opens nothing is unsaved, so the later drops ask nothing.
      QCOMPARE(dialogs_->count("saveChanges"), i == 0 ? 1 : 0);  // unsaved only before the first
      QCOMPARE(state().stream, (std::vector<uint8_t>{4, uint8_t(i), 15}));
      QCOMPARE(title(), QString("Quasmir Generator - drop%1.bin").arg(i));
      QCOMPARE(window_->commandCounter()->text(), QString("1"));
    }
  }

  // The last eight programs opened or saved, most recent first, kept in the
  // settings; a missing one is said so and leaves the list.
  void recentProgramsKeepTheLastEight() {
    // Confirms the settings were redirected to the run's temporary directory.
    QVERIFY(QSettings("quasmir_gen", "quasmir_gen").fileName().startsWith(Path(settings_.path())));
    std::vector<QString> paths;
    for (int i = 0; i < 10; ++i) {
      paths.push_back(QDir::cleanPath(Path(writeProgram("p" + std::to_string(i) + ".bin", {4, uint8_t(i), 15}))));
      // Ten programs opened one after another; only the last eight stay.
      openFile(paths.back().toStdString());
    }
    QStringList expected;
    // Most recent first: p9 down to p2, with p1 and p0 pushed off.
    for (int i = 9; i >= 2; --i) expected << paths[i];
    QCOMPARE(window_->recentPrograms().paths(), expected);

    // Saving puts a program first, once.
    dialogs_->fileNames.push_back(paths[5]);
    // Saving as p5 moves it from the middle to the front without a duplicate.
    window_->SaveAs();
    expected.removeAll(paths[5]);
    expected.prepend(paths[5]);
    QCOMPARE(window_->recentPrograms().paths(), expected);
    // The next run reads the same list.
    QCOMPARE(qgen::ui::RecentPrograms().paths(), expected);

    // The right-click menu shows them.
    const QList<QAction*> entries = window_->recentMenu()->actions();
    QCOMPARE(entries.size(), 8);
    for (int i = 0; i < 8; ++i) QCOMPARE(entries[i]->data().toString(), expected[i]);
    // p5 is first after the save, so p9 is second and p8 third.
    QVERIFY(entries[1]->text().contains("p9.bin"));
    entries[2]->trigger();  // p8
    QCOMPARE(state().stream, (std::vector<uint8_t>{4, 8, 15}));
    // Opening from the menu moves p8 to the front.
    QCOMPARE(window_->recentPrograms().paths().front(), paths[8]);

    // A program gone since: a message naming it, off the list, nothing
    // changed.
    std::filesystem::remove(paths[6].toStdString());
    const State before = state();
    window_->OpenRecent(paths[6]);
    QCOMPARE(dialogs_->calls.back().kind, QString("message"));
    QVERIFY(dialogs_->calls.back().text.contains("p6.bin"));
    QVERIFY(dialogs_->calls.back().text.contains("taken off the recent programs"));
    QVERIFY(!window_->recentPrograms().paths().contains(paths[6]));
    // Seven entries remain once the missing p6 is taken off.
    QCOMPARE(window_->recentMenu()->actions().size(), 7);
    QVERIFY(state() == before);
  }

  // The menu opens wherever the right click lands on the main window, pages
  // included; a field's own entries come first.
  void rightClickMenuOpensAnywhere() {
    auto* page = window_->texturePage()->currentPage();
    QVERIFY(page);
    // The window, its page, a slider, a caption, both tab bars, a button, the bar and an edit.
    QWidget* places[] = {window_.get(),
                         page,
                         page->slider("size"),
                         page->caption("size"),
                         window_->texturePage()->categories()->tabBar(),
                         window_->pageTabs()->tabBar(),
                         window_->findChild<QPushButton*>("undo"),
                         window_->progressBar(),
                         page->edit("size")};
    for (QWidget* place : places) {
      const QStringList entries = contextMenuOf(place);
      const QString name = place->metaObject()->className();
      // Each menu carries at least the window's own entries, with the About entry last.
      QVERIFY2(entries.size() >= 4, qPrintable(name));
      QCOMPARE(entries.back(), QString("&About quasmir_gen..."));
      QVERIFY2(entries.contains("Save as...") && entries.contains("Recent programs"), qPrintable(name));
    }
    // An edit keeps its own entries (copy, paste ...) before ours.
    QVERIFY(contextMenuOf(page->edit("size")).front() != "Save as...");
    // On a plain widget the window's entries come first.
    QCOMPARE(contextMenuOf(page).front(), QString("Save as..."));
  }

  // At start the windows stand side by side: none covers another and all
  // are on the screen, here and on a 1280 x 800 screen.
  void windowsStartSideBySide() {
    QWidget* wall = views().textureWindow();
    QWidget* preview = views().previewWindow();
    QWidget* program = window_->texturePage()->programWindow();
    QVERIFY(program->isVisible());
    // Checked against the available area of the screen the window is on.
    const QRect screen = window_->screen()->availableGeometry();
    const QRect frames[] = {window_->frameGeometry(), wall->frameGeometry(), preview->frameGeometry(),
                            program->frameGeometry()};
    for (int i = 0; i < 4; ++i) {
      QVERIFY2(screen.contains(frames[i]), qPrintable(QString::number(i)));
      for (int j = i + 1; j < 4; ++j) QVERIFY2(!frames[i].intersects(frames[j]), qPrintable(QString("%1 %2").arg(i).arg(j)));
    }
    // Horizontal and vertical frame thickness, added to client sizes so the layout works on whole
    // frames.
    const QSize frame(qgen::ui::kAssumedFrame.left() + qgen::ui::kAssumedFrame.right(),
                      qgen::ui::kAssumedFrame.top() + qgen::ui::kAssumedFrame.bottom());
    // Four rooms, two of them offset as by a panel on the screen's edge.
    for (const QRect room : {QRect(0, 0, 1280, 800), QRect(0, 0, 1920, 1080), QRect(0, 30, 1280, 770), QRect(60, 27, 1440, 873)}) {
      const auto layout = qgen::ui::PlaceAtStart(room, wall->size() + frame, preview->size() + frame,
                                                 window_->sizeHint() + frame, window_->minimumSizeHint() + frame,
                                                 program->sizeHint() + frame, program->minimumSizeHint() + frame);
      const QRect placed[] = {QRect(layout.wall, wall->size() + frame), QRect(layout.preview, preview->size() + frame),
                              layout.main, layout.program};
      for (int i = 0; i < 4; ++i) {
        QVERIFY2(room.contains(placed[i]), qPrintable(QString::number(i)));
        for (int j = i + 1; j < 4; ++j) QVERIFY2(!placed[i].intersects(placed[j]), qPrintable(QString("%1 %2").arg(i).arg(j)));
      }
      // The main and program windows may shrink to fit, but never below their minimum hints plus
      // the frame.
      QVERIFY(layout.main.width() >= window_->minimumSizeHint().width() + frame.width());
      QVERIFY(layout.program.width() >= program->minimumSizeHint().width() + frame.width());
      QVERIFY(layout.program.height() >= program->minimumSizeHint().height() + frame.height());
    }
  }

  void aboutEntryOpensTheAboutBoxWithTheBuildStamp() {
    const QList<QAction*> actions = window_->actions();
    QVERIFY(actions.size() >= 2);
    // The About entry comes last, after a separator.
    QVERIFY(actions[actions.size() - 2]->isSeparator());
    QCOMPARE(actions.back()->text(), QString("&About quasmir_gen..."));
    // The right-click menu is built from the window's own actions.
    QCOMPARE(window_->contextMenuPolicy(), Qt::ActionsContextMenu);

    QString title, stamp;
    // The zero timer runs inside the modal box's event loop, reads its title and stamp, and closes
    // it so trigger returns.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      title = box->windowTitle();
      if (auto* label = box->findChild<QLabel*>("buildStamp")) stamp = label->text();
      box->close();
    });
    window_->aboutAction()->trigger();
    QCOMPARE(title, QString("About quasmir_gen"));
    // The stamp starts with a fixed prefix and has a separator between its two parts.
    QVERIFY2(stamp.startsWith("Data kompilacji: "), qPrintable(stamp));
    QVERIFY2(stamp.contains(" o "), qPrintable(stamp));
    // The stamp stays short enough for one label line.
    QVERIFY(stamp.size() <= 100);
  }
};

// Creates the application the widgets need and runs every private slot in order.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
